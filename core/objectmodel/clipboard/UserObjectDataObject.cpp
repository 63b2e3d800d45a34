/*
 * Offers one object for drag and drop as a standard data object. It keeps a reference to the
 * object, not a stream: each GetData call writes a new block, so the receiver gets the object's
 * state at that moment. Format queries and GetData share one test and therefore accept the same
 * requests. Change notifications are passed to an OLE advise holder that exists only after the
 * first DAdvise.
 */
#include "clipboard/UserObjectDataObject.h"

#include "clipboard/UserObjectClipboard.h"

#include <urlmon.h>

namespace kinovane {

namespace {

FORMATETC UserObjectFormat() noexcept
{
    return {CLIPFORMAT(UserObjectClipboardFormat()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

} // namespace

namespace {
// The one format these objects offer: a "UserObject" block in global memory.
bool OffersFormat(const FORMATETC* format) noexcept
{
    // tymed is a set of bits: a caller may accept several media, and global memory only has to be
    // among them.
    return format && format->cfFormat == UserObjectClipboardFormat() && (format->tymed & TYMED_HGLOBAL);
}
} // namespace

STDMETHODIMP CUserObjectDataObject::QueryGetData(FORMATETC* pformatetc) noexcept
{
    return OffersFormat(pformatetc) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP CUserObjectDataObject::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) noexcept
{
    if (!object_)
        return E_FAIL;
    if (!pmedium)
        return E_POINTER;
    *pmedium = STGMEDIUM{};
    if (!OffersFormat(pformatetcIn))
        return DV_E_FORMATETC;
    HGLOBAL block = nullptr;
    // On failure no block was handed out, and the medium stays empty as reset above.
    if (HRESULT hr = SaveObjectToGlobal(object_.Get(), &block); FAILED(hr))
        return hr;
    pmedium->tymed = TYMED_HGLOBAL;
    pmedium->hGlobal = block;
    pmedium->pUnkForRelease = nullptr; // the receiver owns the block
    return S_OK;
}

// Data objects of this kind have one format only; the canonical one is unknown.
STDMETHODIMP CUserObjectDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pformatetcOut) noexcept
{
    // The interface asks for a null ptd even when the method is not implemented.
    if (pformatetcOut)
        pformatetcOut->ptd = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CUserObjectDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** ppenumFormatEtc) noexcept
{
    if (!ppenumFormatEtc)
        return E_POINTER;
    *ppenumFormatEtc = nullptr;
    FORMATETC format = UserObjectFormat();
    return CreateFormatEnumerator(1, &format, ppenumFormatEtc);
}

STDMETHODIMP CUserObjectDataObject::DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                            DWORD* pdwConnection) noexcept
{
    // Created on first use, since many drags never ask for notifications.
    if (!adviseHolder_) {
        if (HRESULT hr = CreateDataAdviseHolder(adviseHolder_.put()); FAILED(hr))
            return hr;
    }
    return adviseHolder_->Advise(this, pformatetc, advf, pAdvSink, pdwConnection);
}

STDMETHODIMP CUserObjectDataObject::DUnadvise(DWORD dwConnection) noexcept
{
    // Without a holder no connection number can be valid.
    return adviseHolder_ ? adviseHolder_->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CUserObjectDataObject::EnumDAdvise(IEnumSTATDATA** ppenumAdvise) noexcept
{
    if (ppenumAdvise)
        *ppenumAdvise = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(ppenumAdvise) : E_FAIL;
}

STDMETHODIMP CUserObjectDataObject::GetUserObject(IUserObject** ppObj) noexcept
{
    // The caller receives its own reference and must release it.
    if (!ppObj)
        return E_POINTER;
    *ppObj = object_.CopyOut();
    return *ppObj ? S_OK : E_FAIL;
}

HRESULT CreateUserObjectDataObject(IUserObject* object, IDataObject** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CUserObjectDataObject(object);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace kinovane
