/*
 * Attaches editor drop-downs to property types and gives the Variant and Date kinds their own
 * behaviour. The Variant kind offers the manager's other named types as its values; the Date kind
 * formats its value for drawing and passes F4 and double clicks to EditValue.
 */
#include "KindTypes.h"

#include "Records.h"
#include "TypeActions.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"

namespace kinovane::properties {
ComPtr<IQdDropDownInfo> AddEditor(IQdPropertyType* type, const wchar_t* name, const wchar_t* clsid,
                                  const wchar_t* eventName, const wchar_t* hideEvent, const wchar_t* valueName,
                                  const VARIANT* value) noexcept
{
    // Only a failed AddDropDown gives null; the result of AddValue is not checked, so a drop-down
    // can come back without its value.
    ComPtr<IQdDropDownInfo> dropDown;
    CBstr nameText = Text(name), clsidText = Text(clsid), eventText = Text(eventName), hideText = Text(hideEvent);
    if (FAILED(type->AddDropDown(nameText.Get(), clsidText.Get(), eventText.Get(), hideText.Get(), dropDown.put())))
        return nullptr;
    if (valueName) {
        CBstr valueText = Text(valueName);
        dropDown->AddValue(valueText.Get(), const_cast<VARIANT*>(value), nullptr);
    }
    return dropDown;
}

// ----- Variant -----

CVariantType::CVariantType() noexcept : CPropertyType<IQdPropertyTypeVariant>(kVariantClass)
{
    AddEditor(this, L"Enum", kFlagPickerClsid, L"Value", nullptr);
}

STDMETHODIMP CVariantType::get_Enums(IQdCollection** entries) noexcept
{
    if (!entries)
        return E_POINTER;
    *entries = nullptr;
    IQdCollection* own = core_.Enums();
    if (!own)
        return S_OK;
    if (IQdEditManager* manager = core_.Manager()) {
        // Emptied first, since each read adds the types again and would otherwise double the
        // entries. Without a manager the list is returned as it stands.
        own->RemoveAll();
        LONG count = 0;
        manager->GetTypeCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdPropertyType> type;
            if (FAILED(manager->GetType(i, type.put())) || !type)
                continue;
            ComPtr<IQdPropertyTypeVariant> variant;
            // Variant types are left out, this one included, so the list cannot offer the kind it
            // belongs to.
            if (SUCCEEDED(type.As(&variant)))
                continue;
            CBstr name;
            BestEffort(type->get_Name(name.put()));
            // Types without a name, or with one that starts with a brace, are not offered.
            if (!name.Get() || name.Get()[0] == L'{')
                continue;
            VARIANT value;
            // The variant borrows the pointer; `type` releases it at the end of the pass, so no
            // VariantClear belongs here.
            V_VT(&value) = VT_DISPATCH;
            V_DISPATCH(&value) = type.Get();
            core_.AddEnum(name.Get(), &value, nullptr, nullptr);
        }
    }
    *entries = NewReference(own);
    return S_OK;
}

// ----- Date -----

STDMETHODIMP CDateType::Draw(LONG_PTR dc, IQdProperty*, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    // The payload is read as a date whatever the value's type says.
    SYSTEMTIME time{};
    // Stays empty when the conversion fails, so nothing is drawn. The date 45000 gives "Wed, Mar
    // 15 23" in an English locale.
    wchar_t text[256] = L"";
    if (VariantTimeToSystemTime(V_DATE(value), &time))
        GetDateFormatW(GetThreadLocale(), 0, &time, L"ddd',' MMM dd yy", text, 256);
    DrawTextW(reinterpret_cast<HDC>(dc), text, -1, rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return S_OK;
}

STDMETHODIMP CDateType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR, IQdProperty* property,
                                        LONG, RECT* rect) noexcept
{
    if ((message == WM_KEYDOWN && wParam == VK_F4) || message == WM_LBUTTONDBLCLK)
        return EditValue(hwnd, property, 0, 0, rect);
    return S_FALSE;
}

} // namespace kinovane::properties
