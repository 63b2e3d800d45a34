/*
 * Implements one tool box entry as a COM object that holds a name, tip, picture and VARIANT and
 * acts as the data object of its own drag. Each setter stores its value and then goes through
 * Changed, which marks the tool dirty and asks the attached tool box to repaint. Data requests go
 * first to an object held in the VARIANT if that is itself a data object; otherwise the VARIANT is
 * offered as ANSI text. Persistence writes a version record and none of these fields.
 */
#include "ToolInfo.h"

#include "ToolRow.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "com/EnumSnapshot.h"
#include "GlobalMemory.h"

#include <cstring>

namespace kinovane {

// The explicit length keeps embedded null characters. Empty text still yields a non-null BSTR, so
// a null result means that the allocation failed.
HRESULT CopyToBstr(const std::wstring& text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

CToolInfo::CToolInfo() noexcept
{
    // The type must be valid before first use, because VariantCopy and VariantClear read it to
    // decide what to free.
    VariantInit(&data_);
}

CToolInfo::~CToolInfo()
{
    VariantClear(&data_);
}

HRESULT CToolInfo::Init(const wchar_t* name, IPictureDisp* image, const VARIANT* data) noexcept
{
    return ComBoundary([&] {
        // A std::wstring must not be built from a null pointer, so a null name becomes empty text.
        name_ = name ? name : L"";
        image_ = ComPtr<IPictureDisp>(image);
        return data ? VariantCopy(&data_, const_cast<VARIANT*>(data)) : S_OK;
    });
}

void CToolInfo::Changed() noexcept
{
    dirty_ = true;
    // The pointer is null until SetToolBox is called and again after a detach; the tool then only
    // marks itself dirty.
    if (box_)
        box_->RepaintToolBox();
}

STDMETHODIMP CToolInfo::get_Name(BSTR* pVal) noexcept
{
    return CopyToBstr(name_, pVal);
}

STDMETHODIMP CToolInfo::put_Name(BSTR newVal) noexcept
{
    return ComBoundary([&] {
        // A null BSTR counts as empty text. If the assignment throws, Changed is skipped and
        // ComBoundary turns the exception into an HRESULT.
        name_.assign(newVal ? newVal : L"", newVal ? SysStringLen(newVal) : 0);
        Changed();
        return S_OK;
    });
}

STDMETHODIMP CToolInfo::get_ToolTip(BSTR* pVal) noexcept
{
    return CopyToBstr(toolTip_, pVal);
}

STDMETHODIMP CToolInfo::put_ToolTip(BSTR newVal) noexcept
{
    return ComBoundary([&] {
        toolTip_.assign(newVal ? newVal : L"", newVal ? SysStringLen(newVal) : 0);
        Changed();
        return S_OK;
    });
}

STDMETHODIMP CToolInfo::get_Image(IPictureDisp** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = image_.CopyOut();
    return S_OK;
}

STDMETHODIMP CToolInfo::putref_Image(IPictureDisp* newVal) noexcept
{
    // Setting the same pointer again neither marks the tool dirty nor repaints.
    if (newVal == image_.Get())
        return S_OK;
    image_ = ComPtr<IPictureDisp>(newVal);
    Changed();
    return S_OK;
}

STDMETHODIMP CToolInfo::get_Data(VARIANT* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // The caller's out value may be uninitialised, and VariantCopy clears its destination before
    // writing to it.
    VariantInit(pVal);
    return VariantCopy(pVal, &data_);
}

STDMETHODIMP CToolInfo::put_Data(VARIANT newVal) noexcept
{
    VARIANT copy;
    VariantInit(&copy);
    // Copying before the old value is cleared means that a failed copy leaves data_ as it was.
    if (HRESULT hr = VariantCopy(&copy, &newVal); FAILED(hr))
        return hr;
    VariantClear(&data_);
    // This plain struct assignment hands the copy's string or reference to data_. The local must
    // not be cleared afterwards, or the content would be released twice.
    data_ = copy;
    Changed();
    return S_OK;
}

STDMETHODIMP CToolInfo::Draw(hyper hdc, RECT* rect) noexcept
{
    if (!rect || !hdc)
        return E_POINTER;
    // The handle travels as a 64-bit integer and is cast back here; a tool without a picture
    // passes null.
    DrawToolRow(reinterpret_cast<HDC>(hdc), *rect, image_.Get(), name_.c_str());
    return S_OK;
}

STDMETHODIMP CToolInfo::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CToolInfo::FindConnectionPoint(REFIID, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CToolInfo::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_QdToolInfo;
    return S_OK;
}

STDMETHODIMP CToolInfo::Save(IStream* stream, BOOL clearDirty) noexcept
{
    const HRESULT hr = WriteStreamVersion(stream);
    // A failed write leaves the tool dirty, so the host can still see that a save is due.
    if (SUCCEEDED(hr) && clearDirty)
        dirty_ = false;
    return hr;
}

STDMETHODIMP CToolInfo::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    size->QuadPart = sizeof(DWORD);
    return S_OK;
}

// IDispatch derives from IUnknown, so V_UNKNOWN reads either kind of object pointer. Null means
// that the data is a plain value, an empty object pointer or an object without IDataObject.
ComPtr<IDataObject> CToolInfo::DataObjectInData() const noexcept
{
    ComPtr<IDataObject> inner;
    if ((V_VT(&data_) == VT_UNKNOWN || V_VT(&data_) == VT_DISPATCH) && V_UNKNOWN(&data_))
        BestEffort(V_UNKNOWN(&data_)->QueryInterface(IID_IDataObject, inner.put_void()));
    return inner;
}

ComPtr<IDataObject> CToolInfo::DragData() noexcept
{
    if (ComPtr<IDataObject> inner = DataObjectInData())
        return inner;
    return ComPtr<IDataObject>(static_cast<IDataObject*>(this));
}

STDMETHODIMP CToolInfo::GetData(FORMATETC* format, STGMEDIUM* medium) noexcept
{
    if (!format || !medium)
        return E_POINTER;
    if (ComPtr<IDataObject> inner = DataObjectInData())
        return inner->GetData(format, medium);
    // Zeroing makes the medium TYMED_NULL with no release object, so the early returns below hand
    // back nothing to free.
    memset(medium, 0, sizeof(*medium));
    // tymed is a bit mask, so a caller that accepts several media passes as long as global memory
    // is among them.
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_FORMATETC;
    VARIANT text;
    VariantInit(&text);
    // Converts a copy and leaves data_ untouched: a VT_I4 of 42 becomes "42", while VT_EMPTY
    // becomes empty text and takes the branch below.
    if (FAILED(VariantChangeType(&text, &data_, VARIANT_LOCALBOOL, VT_BSTR)) || SysStringLen(V_BSTR(&text)) == 0) {
        VariantClear(&text);
        return S_OK; // nothing to carry: an empty medium
    }
    return ComBoundary([&] {
        std::string ansi;
        try {
            // A VARIANT has no destructor, so the text has to be cleared on the throwing path as
            // well as on the normal one.
            ansi = BstrToAnsi(V_BSTR(&text));
        } catch (...) {
            VariantClear(&text);
            throw;
        }
        VariantClear(&text);
        // CF_TEXT ends with a null character, hence the extra byte: "42" takes 3 bytes.
        HGLOBAL block = NewGlobalBlock(ansi.c_str(), ansi.size() + 1);
        if (!block)
            return STG_E_MEDIUMFULL;
        medium->tymed = TYMED_HGLOBAL;
        // The block now belongs to the receiver, whose ReleaseStgMedium frees it because
        // pUnkForRelease is still null.
        medium->hGlobal = block;
        return S_OK;
    });
}

STDMETHODIMP CToolInfo::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) noexcept
{
    if (out)
        out->ptd = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CToolInfo::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) noexcept
{
    if (!formats)
        return E_POINTER;
    *formats = nullptr;
    if (ComPtr<IDataObject> inner = DataObjectInData())
        return inner->EnumFormatEtc(direction, formats);
    // One format is offered: ANSI text in global memory, with lindex -1 standing for the whole
    // content.
    const FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return CEnumSnapshot<IEnumFORMATETC, FORMATETC>::Create(&text, 1, nullptr, formats);
}

STDMETHODIMP CToolInfo::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) noexcept
{
    return adviseSinks_.Advise(static_cast<IDataObject*>(this), format, flags, sink, connection);
}

STDMETHODIMP CToolInfo::DUnadvise(DWORD connection) noexcept
{
    return adviseSinks_.Unadvise(connection);
}

STDMETHODIMP CToolInfo::EnumDAdvise(IEnumSTATDATA** advise) noexcept
{
    return adviseSinks_.Enum(advise);
}

} // namespace kinovane
