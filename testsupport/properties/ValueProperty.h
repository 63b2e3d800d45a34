// A property that holds its value itself: the value types read and write it
// in the tests, and it writes down every value written ("VT=value" as text).
// Its enumeration values are a collection the test hands it (none by default).
#pragma once

#include "OleValues.h"
#include "Properties_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::testing {

class CValueProperty final : public CComObject<IQdProperty> {
public:
    static ComPtr<CValueProperty> Make();

    CVariant value;
    ComPtr<IQdCollection> entries;
    std::vector<std::wstring> writes; // "<vartype>:<value as text>"

    void Set(const VARIANT& v) { VariantCopy(value.put(), const_cast<VARIANT*>(&v)); }

    STDMETHODIMP get_Name(BSTR* name) noexcept override;
    STDMETHODIMP put_Name(BSTR) noexcept override { return S_OK; }
    STDMETHODIMP get_Description(BSTR* text) noexcept override;
    STDMETHODIMP put_Description(BSTR) noexcept override { return S_OK; }
    STDMETHODIMP get_ID(LONG* id) noexcept override;
    STDMETHODIMP put_ID(LONG) noexcept override { return S_OK; }
    STDMETHODIMP get_Flags(LONG* flags) noexcept override;
    STDMETHODIMP put_Flags(LONG) noexcept override { return S_OK; }
    STDMETHODIMP get_TypeName(BSTR* name) noexcept override;
    STDMETHODIMP put_TypeName(BSTR) noexcept override { return S_OK; }
    STDMETHODIMP get_Value(VARIANT* out) noexcept override;
    STDMETHODIMP put_Value(VARIANT in) noexcept override;
    STDMETHODIMP get_Enums(IQdCollection** out) noexcept override;
    STDMETHODIMP get_Picture(IPictureDisp** picture) noexcept override;
    STDMETHODIMP putref_Picture(IPictureDisp*) noexcept override { return S_OK; }
    STDMETHODIMP get_Properties(IQdCollection** out) noexcept override;
    STDMETHODIMP get_CategoryID(LONG* id) noexcept override;
    STDMETHODIMP put_CategoryID(LONG) noexcept override { return S_OK; }
    STDMETHODIMP get_SourceObject(IUnknown** source) noexcept override;
    STDMETHODIMP get_PropertyPage(BSTR* page) noexcept override;
    STDMETHODIMP put_PropertyPage(BSTR) noexcept override { return S_OK; }
    STDMETHODIMP GetEnumCount(LONG* count) noexcept override;
    STDMETHODIMP GetEnum(LONG, IQdEnum** entry) noexcept override;
    STDMETHODIMP CreateEnum(BSTR, VARIANT*, IQdEnum** entry) noexcept override;
    STDMETHODIMP RemoveEnum(IQdEnum*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RemoveAllEnums() noexcept override { return E_NOTIMPL; }

private:
    CValueProperty() = default;
    ~CValueProperty() override = default;
};

// A variant's type and text, as the writes are written down: "3:7".
std::wstring DescribeValue(const VARIANT& value);

} // namespace kinovane::testing
