// One named value of an enumeration (QdEnum): the entries of enumerated
// properties and of property types.
#pragma once

#include "DualDispatch.h"
#include "Module.h"
#include "OleValues.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

namespace kinovane::properties {

class CEnumEntry : public CDualDispatch<CComObject<IQdEnum>, IQdEnum> {
public:
    // A new entry with copies of the name and value (a value that cannot be
    // copied is kept as VT_ERROR holding the failure) and the picture.
    static HRESULT Create(BSTR name, const VARIANT* value, IPictureDisp* picture, IQdEnum** out) noexcept;

    STDMETHODIMP get_Name(BSTR* name) noexcept override;
    STDMETHODIMP put_Name(BSTR name) noexcept override;
    STDMETHODIMP get_Value(VARIANT* value) noexcept override;
    STDMETHODIMP put_Value(VARIANT value) noexcept override;
    STDMETHODIMP get_Picture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_Picture(IPictureDisp* picture) noexcept override;
    // The height of an entry's row is the list's own: always -1.
    STDMETHODIMP get_Height(LONG* height) noexcept override;
    STDMETHODIMP put_Height(LONG height) noexcept override;

private:
    CModuleLock moduleLock_;
    CBstr name_;
    CVariant value_;
    ComPtr<IPictureDisp> picture_;
};

// A copy of value into target; when the copy fails, target holds VT_ERROR
// with the failure code (what the library's lists keep for such values).
void CopyValueOrError(VARIANT& target, const VARIANT& value) noexcept;

} // namespace kinovane::properties
