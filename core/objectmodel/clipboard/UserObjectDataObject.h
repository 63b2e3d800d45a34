// The data object of a tree object being dragged: offers the object in the
// "UserObject" format and lets a drop target of this program reach the object
// itself (IUserObjectHolder).
#pragma once

#include "Kinovane_h.h"
#include "UserObjectHolder.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

namespace kinovane {

class CUserObjectDataObject final : public CComObject<IDataObject, IUserObjectHolder> {
public:
    explicit CUserObjectDataObject(IUserObject* object) noexcept : object_(object) {}

    // ---- IDataObject ----
    // Each call writes a fresh stream of the object's present state into a
    // block that the receiver owns.
    STDMETHODIMP GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) noexcept override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* pformatetc) noexcept override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pformatetcOut) noexcept override;
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) noexcept override;
    STDMETHODIMP DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                         DWORD* pdwConnection) noexcept override;
    STDMETHODIMP DUnadvise(DWORD dwConnection) noexcept override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** ppenumAdvise) noexcept override;

    // ---- IUserObjectHolder ----
    STDMETHODIMP GetUserObject(IUserObject** ppObj) noexcept override;

private:
    ~CUserObjectDataObject() override = default;

    ComPtr<IUserObject> object_;
    ComPtr<IDataAdviseHolder> adviseHolder_;
};

// A new data object holding `object`, with one reference for the caller.
HRESULT CreateUserObjectDataObject(IUserObject* object, IDataObject** out) noexcept;

} // namespace kinovane
