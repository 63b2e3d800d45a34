/*
 * Implements a scripted property type whose answers come from a few public fields or are fixed.
 * Text goes round in two steps: SetTextValue turns typed text into a string value unless it equals
 * the refused text, and GetTextValue turns a value back into text, which Draw paints. The storage,
 * user and formatted values are plain copies of the value passed in. EditValue and IncrementValue
 * change no value and only add a line to calls, so a test reads there what was asked and in which
 * order. Enumerations, drop-downs and popups are reported as absent.
 */
#include "ScriptedType.h"

namespace kinovane::testing {

namespace {

// Shared answer of the methods that would hand out an object: the out pointer is nulled before
// failing, so a caller that releases it anyway finds null. A null out is accepted.
HRESULT NoObject(void** out) noexcept
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

// Hands out a new BSTR that the caller must free. The length is passed explicitly, so the copy
// does not stop at a null character inside the text.
HRESULT TextOut(const std::wstring& text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return S_OK;
}

} // namespace

ComPtr<CScriptedType> CScriptedType::Make(const wchar_t* name, LONG guiType)
{
    ComPtr<CScriptedType> made;
    made.Attach(new CScriptedType());
    made->name = name;
    made->guiType = guiType;
    return made;
}

STDMETHODIMP CScriptedType::GetTypeInfoCount(UINT* count) noexcept
{
    // Zero type infos agrees with GetTypeInfo, which answers E_NOTIMPL.
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CScriptedType::get_Name(BSTR* value) noexcept
{
    return TextOut(name, value);
}

STDMETHODIMP CScriptedType::get_BaseClass(BSTR* value) noexcept
{
    return TextOut(L"Text", value);
}

STDMETHODIMP CScriptedType::get_GUIType(LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = guiType;
    return S_OK;
}

STDMETHODIMP CScriptedType::put_GUIType(LONG value) noexcept
{
    // Any number is accepted and get_GUIType gives it back unchanged; a test can set the field
    // directly to the same effect.
    guiType = value;
    return S_OK;
}

STDMETHODIMP CScriptedType::get_TextFormat(BSTR* value) noexcept
{
    return TextOut(L"", value);
}

STDMETHODIMP CScriptedType::Draw(LONG_PTR hdc, IQdProperty*, VARIANT* value, LONG, RECT* rect) noexcept
{
    CBstr text;
    // Asks this object's own text conversion, so what is drawn matches what GetTextValue reports.
    // The property is passed as null because that method ignores it.
    GetTextValue(nullptr, value, text.put());
    // A value with no text form leaves the string null; nothing is painted then and the call still
    // succeeds. DT_NOPREFIX keeps an ampersand in the value visible instead of underlining the
    // next letter.
    if (rect && text.Get())
        DrawTextW(HDC(hdc), text.Get(), -1, rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return S_OK;
}

STDMETHODIMP CScriptedType::EditValue(LONG_PTR, IQdProperty*, LONG button, LONG delta, RECT*) noexcept
{
    // The line is written before the scripted result is returned, so failing edits are recorded
    // too. Button 1 with delta -1 gives "edit 1 -1".
    calls.push_back(L"edit " + std::to_wstring(button) + L" " + std::to_wstring(delta));
    return editResult;
}

STDMETHODIMP CScriptedType::GetStorageValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept
{
    // VariantCopy clears the destination first, so result must arrive as an initialised VARIANT.
    // SetTextValue differs: it overwrites its output without clearing it.
    return value && result ? VariantCopy(result, value) : E_POINTER;
}

STDMETHODIMP CScriptedType::GetUserValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept
{
    return value && result ? VariantCopy(result, value) : E_POINTER;
}

STDMETHODIMP CScriptedType::GetTextValue(IQdProperty*, VARIANT* value, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    VARIANT converted;
    VariantInit(&converted);
    // A number 42 becomes "42". When the conversion fails the text stays null and the call still
    // answers S_OK, so callers must check the pointer as well as the result.
    if (value && SUCCEEDED(VariantChangeType(&converted, value, 0, VT_BSTR)))
        *text = V_BSTR(&converted);
    // The converted string now belongs to the caller, which is why the local variant is not
    // cleared here; clearing it would free the text just handed out.
    return S_OK;
}

STDMETHODIMP CScriptedType::SetTextValue(IQdProperty*, BSTR text, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    // Emptied before the refusal check, so a refused text leaves an empty value behind and not
    // leftover bytes.
    VariantInit(value);
    // A null text counts as an empty one, both in the comparison with refused and in the value
    // stored.
    const std::wstring typed = text ? text : L"";
    if (typed == refused)
        return E_INVALIDARG;
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = SysAllocString(typed.c_str());
    return S_OK;
}

STDMETHODIMP CScriptedType::GetPropertyHeight(IQdProperty*, LONG line, LONG* height) noexcept
{
    if (!height)
        return E_POINTER;
    *height = line;
    return S_OK;
}

STDMETHODIMP CScriptedType::get_Enums(IQdCollection** enums) noexcept
{
    if (!enums)
        return E_POINTER;
    *enums = nullptr;
    return S_OK;
}

STDMETHODIMP CScriptedType::get_VarType(VARTYPE* type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = VT_BSTR;
    return S_OK;
}

STDMETHODIMP CScriptedType::IncrementValue(IQdProperty*, LONG increments) noexcept
{
    // Only the request is recorded; the property is not touched. A step of 3 gives "increment 3".
    calls.push_back(L"increment " + std::to_wstring(increments));
    return S_OK;
}

STDMETHODIMP CScriptedType::GetFormattedValue(IQdProperty*, VARIANT* value, VARIANT* result) noexcept
{
    return value && result ? VariantCopy(result, value) : E_POINTER;
}

STDMETHODIMP CScriptedType::get_FormatObject(IDispatch** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return S_OK;
}

STDMETHODIMP CScriptedType::AddEnum(BSTR, VARIANT*, IPictureDisp*, IQdEnum** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::GetDropDownCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CScriptedType::AddDropDown(BSTR, BSTR, BSTR, BSTR, IQdDropDownInfo** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::GetDropDown(LONG, IQdDropDownInfo** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::GetDropDownByName(BSTR, IQdDropDownInfo** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::FindDropDown(IQdDropDownInfo*, LONG* index) noexcept
{
    // S_FALSE passes a SUCCEEDED check, so the index of -1 is what tells the caller that nothing
    // was found.
    if (index)
        *index = -1;
    return S_FALSE;
}

STDMETHODIMP CScriptedType::GetPopupCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CScriptedType::AddPopup(BSTR, BSTR, IQdPopupInfo** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::GetPopup(LONG, IQdPopupInfo** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::GetPopupByName(BSTR, IQdPopupInfo** out) noexcept
{
    return NoObject(reinterpret_cast<void**>(out));
}

STDMETHODIMP CScriptedType::FindPopup(IQdPopupInfo*, LONG* index) noexcept
{
    // Same answer as FindDropDown, in keeping with the popup count of zero.
    if (index)
        *index = -1;
    return S_FALSE;
}

} // namespace kinovane::testing
