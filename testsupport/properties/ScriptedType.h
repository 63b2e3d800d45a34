// A property type the tests script: its name and GUIType are set by the
// test, it writes down what the browser asks of it, refuses the texts it is
// told to refuse, and shows values as their plain text. Joined to a browser
// through RefreshPropertyType, which caches any type by its name.
#pragma once

#include "OleValues.h"
#include "Properties_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::testing {

// A property type made of public fields the test sets and reads, and interface methods that answer
// from them. The test makes one with Make, fills in refused and editResult as needed, lets the
// code under test call the interface, then looks at calls. Simple refusals and constant answers
// are written inline here, while methods that fill outputs or record something have their bodies
// in the source file. Nothing guards the fields, so the test must not change them while another
// thread is calling in.
class CScriptedType final : public CComObject<IQdPropertyType, Alias<IDispatch, IQdPropertyType>> {
public:
    // The only way to get an instance, since the constructor is private. Name and GUIType are set
    // before the pointer is returned, so no caller sees a half-filled type.
    static ComPtr<CScriptedType> Make(const wchar_t* name, LONG guiType);

    // Returned by get_Name. put_Name refuses, so the name changes only when the test assigns this
    // field.
    std::wstring name;
    LONG guiType = 0;
    // Compared with the whole text, case included; a text that merely contains it is accepted.
    std::wstring refused;            // SetTextValue fails for this text
    // In call order, and written only by EditValue and IncrementValue. It is never emptied here,
    // so a test that checks several steps clears it between them.
    std::vector<std::wstring> calls; // "edit <button> <delta>", "increment <n>"
    // Set it to S_OK to play an edit that succeeded; the value itself stays as it was either way.
    HRESULT editResult = E_NOTIMPL;  // what EditValue answers

    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    // With this and Invoke both refusing, the type cannot be used by name through IDispatch, only
    // through the interface's own methods.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP get_Name(BSTR* value) noexcept override;
    STDMETHODIMP put_Name(BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_BaseClass(BSTR* value) noexcept override;
    STDMETHODIMP get_GUIType(LONG* value) noexcept override;
    STDMETHODIMP put_GUIType(LONG value) noexcept override;
    STDMETHODIMP get_TextFormat(BSTR* value) noexcept override;
    STDMETHODIMP put_TextFormat(BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Draw(LONG_PTR hdc, IQdProperty*, VARIANT* value, LONG, RECT* rect) noexcept override;
    STDMETHODIMP OnWindowMessage(LONG_PTR, UINT, UINT_PTR, LONG_PTR, IQdProperty*, LONG, RECT*) noexcept override
    {
        // S_FALSE is a success code, so a caller cannot take it for an error; the rectangle and
        // the message are left alone.
        return S_FALSE;
    }
    // The rectangle is left exactly as the caller passed it, so the whole of it stays the edit
    // area.
    STDMETHODIMP GetEditRect(RECT* rect) noexcept override { return rect ? S_OK : E_POINTER; }
    STDMETHODIMP EditValue(LONG_PTR, IQdProperty*, LONG button, LONG delta, RECT*) noexcept override;
    STDMETHODIMP GetStorageValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept override;
    STDMETHODIMP GetUserValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept override;
    STDMETHODIMP GetTextValue(IQdProperty*, VARIANT* value, BSTR* text) noexcept override;
    STDMETHODIMP SetTextValue(IQdProperty*, BSTR text, VARIANT* value) noexcept override;
    STDMETHODIMP GetPropertyHeight(IQdProperty*, LONG line, LONG* height) noexcept override;
    STDMETHODIMP get_Enums(IQdCollection** enums) noexcept override;
    STDMETHODIMP get_VarType(VARTYPE* type) noexcept override;
    // Refused, so get_VarType keeps answering VT_BSTR, the kind of value SetTextValue makes.
    STDMETHODIMP put_VarType(VARTYPE) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP IncrementValue(IQdProperty*, LONG increments) noexcept override;
    STDMETHODIMP GetFormattedValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept override;
    STDMETHODIMP get_FormatObject(IDispatch** object) noexcept override;
    STDMETHODIMP putref_FormatObject(IDispatch*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP AddEnum(BSTR, VARIANT*, IPictureDisp*, IQdEnum** out) noexcept override;
    STDMETHODIMP GetDropDownCount(LONG* count) noexcept override;
    STDMETHODIMP AddDropDown(BSTR, BSTR, BSTR, BSTR, IQdDropDownInfo** out) noexcept override;
    STDMETHODIMP GetDropDown(LONG, IQdDropDownInfo** out) noexcept override;
    STDMETHODIMP GetDropDownByName(BSTR, IQdDropDownInfo** out) noexcept override;
    STDMETHODIMP FindDropDown(IQdDropDownInfo*, LONG* index) noexcept override;
    STDMETHODIMP RemoveDropDown(IQdDropDownInfo*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RemoveDropDownByName(BSTR) noexcept override { return E_NOTIMPL; }
    // Removals fail even though there is nothing to remove; a caller must not expect S_OK for an
    // empty list.
    STDMETHODIMP RemoveAllDropDowns() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetPopupCount(LONG* count) noexcept override;
    STDMETHODIMP AddPopup(BSTR, BSTR, IQdPopupInfo** out) noexcept override;
    STDMETHODIMP GetPopup(LONG, IQdPopupInfo** out) noexcept override;
    STDMETHODIMP GetPopupByName(BSTR, IQdPopupInfo** out) noexcept override;
    STDMETHODIMP FindPopup(IQdPopupInfo*, LONG* index) noexcept override;
    STDMETHODIMP RemovePopup(IQdPopupInfo*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RemovePopupByName(BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RemoveAllPopups() noexcept override { return E_NOTIMPL; }

private:
    CScriptedType() = default;
    // Private, so an instance cannot live on the stack or be deleted from outside; its life ends
    // through its reference count.
    ~CScriptedType() override = default;
};

} // namespace kinovane::testing
