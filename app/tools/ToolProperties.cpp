/*
 * Answers the property browser's questions from tables that the caller passes in, keeping no state
 * of its own. The category functions search by member or category number and fall back to the
 * default record. The value functions first find a setting's list by its DISPID and then work on
 * the choices in it; ToolDisplayString alone also calls the tool, to read the current value.
 */
#include "ToolProperties.h"

#include "ToolHelpers.h"

#include <algorithm>
#include <cwchar>
#include <optional>

namespace kinovane {

namespace {

const ToolValueList* FindList(std::span<const ToolValueList> lists, DISPID id) noexcept
{
    // The result points into the caller's table, so it is valid only as long as that table. With
    // duplicate IDs the first list wins.
    const auto found = std::find_if(lists.begin(), lists.end(), [id](const ToolValueList& l) { return l.id == id; });
    return found == lists.end() ? nullptr : &*found;
}

const ToolCategory* DefaultCategory(std::span<const ToolCategory> table) noexcept
{
    const auto found = std::find_if(table.begin(), table.end(), [](const ToolCategory& c) { return c.isDefault; });
    return found == table.end() ? nullptr : &*found;
}

// An integer value's 32 bits, however wide and signed it was stored.
std::optional<ULONG> IntegerBits(const VARIANT& value) noexcept
{
    switch (V_VT(&value)) {
    case VT_I2:
        // Widening through LONG keeps the sign: a VT_I2 of -1 becomes 0xFFFFFFFF and so matches a
        // choice of -1. A VT_UI2 of 0xFFFF stays 65535 and does not.
        return ULONG(LONG(V_I2(&value)));
    case VT_UI2:
        return ULONG(V_UI2(&value));
    case VT_I4:
        return ULONG(V_I4(&value));
    case VT_UI4:
        return V_UI4(&value);
    default:
        return std::nullopt;
    }
}

} // namespace

HRESULT MapToolCategory(std::span<const ToolCategory> table, DISPID id, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    // Table order decides when several categories list the same setting: the first one is taken.
    for (const ToolCategory& record : table)
        if (std::find(record.members.begin(), record.members.end(), id) != record.members.end()) {
            *category = record.category;
            return S_OK;
        }
    if (const ToolCategory* fallback = DefaultCategory(table))
        *category = fallback->category;
    // Also S_OK when nothing was assigned, so a caller has to set the output beforehand to tell
    // that case apart.
    return S_OK;
}

HRESULT ToolCategoryName(std::span<const ToolCategory> table, PROPCAT category, BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    const auto found =
        std::find_if(table.begin(), table.end(), [category](const ToolCategory& c) { return c.category == category; });
    const ToolCategory* record = found != table.end() ? &*found : DefaultCategory(table);
    if (!record)
        return E_FAIL;
    wchar_t text[256] = L"";
    // The null module name means the executable of the process, so the names must be in its string
    // table. The record's number is used, not the argument, which may be a category that the table
    // lacks.
    if (LoadStringW(GetModuleHandleW(nullptr), UINT(record->category), text, 256) <= 0)
        return E_FAIL;
    return CopyTextOut(text, name);
}

HRESULT ToolDisplayString(IDispatch* tool, std::span<const ToolValueList> lists, DISPID id, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (!tool)
        return E_FAIL;
    VARIANT current;
    VariantInit(&current);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(
            tool->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &current, nullptr, nullptr)))
        return E_FAIL;
    const ToolValueList* list = FindList(lists, id);
    // Stays the answer in three cases: no list for the setting, a value of a type IntegerBits does
    // not take, or a number that no choice has.
    HRESULT result = E_INVALIDARG;
    if (const std::optional<ULONG> value = IntegerBits(current); list && value) {
        for (const PropertyChoice& choice : list->values)
            if (ULONG(LONG(choice.value)) == *value) {
                result = CopyTextOut(choice.name, text);
                break;
            }
    }
    // The loop breaks rather than returns so that this also runs after a match and frees whatever
    // the property read handed over.
    VariantClear(&current);
    return result;
}

HRESULT ToolPredefinedStrings(std::span<const ToolValueList> lists, DISPID id, CALPOLESTR* strings,
                              CADWORD* cookies) noexcept
{
    const ToolValueList* list = FindList(lists, id);
    if (!list)
        return E_INVALIDARG;
    return ChoiceStrings(list->values, strings, cookies);
}

HRESULT ToolPredefinedValue(std::span<const ToolValueList> lists, DISPID id, DWORD cookie, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    const ToolValueList* list = FindList(lists, id);
    if (!list)
        return E_INVALIDARG;
    if (const HRESULT hr = ChoiceValue(list->values, cookie, value); FAILED(hr))
        return hr;
    // Converts in place, which VariantChangeType permits. A number that does not fit the list's
    // type fails here, such as 70000 for VT_I2.
    return VariantChangeType(value, value, 0, list->type);
}

HRESULT ToolDataTypeOf(std::span<const ToolDataType> answers, BSTR property, BSTR* type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!property)
        return S_OK;
    // Tested before the table, so an entry for "Key" in `answers` would have no effect.
    if (_wcsicmp(property, L"Key") == 0)
        return CopyTextOut(L"VirtualKey", type);
    for (const ToolDataType& answer : answers)
        if (_wcsicmp(property, answer.property) == 0)
            return CopyTextOut(answer.type, type);
    return S_OK;
}

} // namespace kinovane
