// A property of a class (and the "Parameter" and "ReturnValue" members of
// methods): its data type, enumeration list, limits, default and flags, and
// the conversion of values through its data type.
#pragma once

#include "com/ComPtr.h"
#include "com/TypeInfo.h"
#include "tree/UserObject.h"

namespace kinovane {

class CUserProperty : public CComInterfaces<CUserObject, IUserProperty, Alias<IDispatch, IUserProperty>> {
public:
    CUserProperty() noexcept = default;
    KINOVANE_IMPLEMENT_DISPATCH(IUserProperty)

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Name(BSTR newVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP put_Desc(BSTR newVal) noexcept override;
    STDMETHODIMP get_DataType(IUserDataType** pVal) noexcept override;
    STDMETHODIMP putref_DataType(IUserDataType* newVal) noexcept override;
    STDMETHODIMP get_EnumValues(IUserObject** pVal) noexcept override;
    STDMETHODIMP putref_EnumValues(IUserObject* newVal) noexcept override;
    STDMETHODIMP get_MinValue(BSTR* pVal) noexcept override;
    STDMETHODIMP put_MinValue(BSTR newVal) noexcept override;
    STDMETHODIMP get_MaxValue(BSTR* pVal) noexcept override;
    STDMETHODIMP put_MaxValue(BSTR newVal) noexcept override;
    STDMETHODIMP get_DefaultValue(BSTR* pVal) noexcept override;
    STDMETHODIMP put_DefaultValue(BSTR newVal) noexcept override;
    STDMETHODIMP get_PropFlags(DWORD* pVal) noexcept override;
    STDMETHODIMP put_PropFlags(DWORD newVal) noexcept override;
    STDMETHODIMP get_Dispid(LONG* pVal) noexcept override;
    STDMETHODIMP put_Dispid(LONG newVal) noexcept override;
    STDMETHODIMP CoerceValue(IUserObject* pobj, VARIANT* psrc, VARIANT* pdest) noexcept override;
    STDMETHODIMP EditValue(HWND hwnd, IUserObject* pobj) noexcept override;

    // Sets up a property without announcing anything (built-in members, the bootstrap).
    void InitQuietly(IUserDataType* dataType, DWORD propFlags, IUserObject* enumValues = nullptr,
                     const wchar_t* defaultValue = nullptr);

    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;
    // A member of a class takes its value from every instance as it goes:
    // those resets and the removal are one undo step.
    bool IsPropertyObject() const noexcept override { return true; }
    bool RecordsUndoWhenRemoved() const noexcept override { return Parent() && Parent()->IsClassObject(); }
    void ReleaseObjectRefs() noexcept override;
    HRESULT ClearReferencesTo(CUserObject* object) noexcept override;
    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;

private:
    HRESULT GetText(const std::wstring& field, BSTR* out) noexcept;
    // Stores a text and announces the change of the attribute `name`.
    HRESULT PutText(std::wstring& field, BSTR value, const wchar_t* name) noexcept;
    // The default of one of the property's own attributes, as an interface.
    HRESULT DefaultAttributeAs(const wchar_t* name, REFIID iid, void** out) noexcept;
    HRESULT AnnounceChange(const wchar_t* name, VARIANT* newValue, VARIANT* oldValue) noexcept;

    LONG dispid_ = -1;
    DWORD propFlags_ = 0;
    std::wstring desc_, minValue_, maxValue_, defaultValue_;
    ComPtr<IUserDataType> dataType_;
    ComPtr<IUserObject> enumValues_;
};

} // namespace kinovane
