/*
 * Holds the parts of the tool frame that do not depend on the tool's class, so the templates in
 * the header only pass in their tables and lists. Categories and editor types are looked up in
 * constant tables. Drop-down lists are handed out as texts with cookies, and a cookie is later
 * turned back into a value by its index. The two factories at the end create tools from a table of
 * classes.
 */
#include "ToolFrame.h"

#include "ToolHelpers.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kinovane {

namespace {

bool SameTextAnyCase(const char* a, const char* b) noexcept
{
    // The invariant locale keeps the result independent of the user's settings; a failed
    // comparison returns 0 and so counts as different.
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

// The first entry that matches, else the last default entry before the end.
const ToolCategory* FindCategory(std::span<const ToolCategory> map, auto matches) noexcept
{
    const ToolCategory* fallback = nullptr;
    for (const ToolCategory& entry : map) {
        if (entry.isDefault)
            fallback = &entry;
        if (matches(entry))
            return &entry;
    }
    return fallback;
}

// The category names are resources of the module that holds the tool's
// code: the program for its built-in tools, each plug-in for its own.
HMODULE StringModule() noexcept
{
    HMODULE module = nullptr;
    // The address of this function picks out the module it is linked into. The reference count
    // stays unchanged, so there is no handle to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&StringModule), &module);
    return module;
}

// An integer value's 32 bits, however wide and signed it was stored.
std::optional<ULONG> IntegerBits(const VARIANT& value) noexcept
{
    switch (V_VT(&value)) {
    case VT_I2:
        // Going through LONG keeps the sign: a 16-bit -1 becomes 0xFFFFFFFF, the same bits as a
        // list entry of -1, while an unsigned 0xFFFF stays 0x0000FFFF.
        return ULONG(LONG(V_I2(&value)));
    case VT_UI2:
        return ULONG(V_UI2(&value));
    case VT_I4:
        return ULONG(V_I4(&value));
    case VT_UI4:
        return V_UI4(&value);
    default:
        break;
    }
    VARIANT number;
    VariantInit(&number);
    // Other types are converted first, so a text "5" matches an integer entry of 5. A VT_I4 result
    // owns no memory and needs no clearing.
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_I4)))
        return std::nullopt;
    return ULONG(V_I4(&number));
}

} // namespace

namespace toolframe {

HRESULT MapPropertyToCategory(std::span<const ToolCategory> map, DISPID id, PROPCAT* category) noexcept
{
    const ToolCategory* entry = FindCategory(map, [id](const ToolCategory& e) {
        return std::find(e.members.begin(), e.members.end(), id) != e.members.end();
    });
    if (entry && category)
        *category = entry->category;
    return S_OK;
}

HRESULT GetCategoryName(std::span<const ToolCategory> map, PROPCAT category, BSTR* name) noexcept
{
    const ToolCategory* entry = FindCategory(map, [category](const ToolCategory& e) { return e.category == category; });
    if (!entry || !name)
        return S_OK;
    wchar_t text[256] = L"";
    // The buffer starts empty, so a missing resource gives an empty name; a name longer than 255
    // characters is cut.
    LoadStringW(StringModule(), entry->nameId, text, int(std::size(text)));
    *name = SysAllocString(text);
    return S_OK;
}

HRESULT GetDataType(std::span<const ToolDataType> types, BSTR property, BSTR* type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!property)
        return S_OK;
    for (const ToolDataType& entry : types)
        if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, entry.property, -1, property, -1) == CSTR_EQUAL)
            return CopyTextOut(entry.type, type);
    return S_OK;
}

const ToolChoice* FindCurrentChoice(const std::vector<ToolChoice>& list, const VARIANT& current) noexcept
{
    const std::optional<ULONG> bits = IntegerBits(current);
    for (const ToolChoice& entry : list) {
        if (entry.type == VT_BSTR) {
            // A null BSTR stands for the empty text, as is usual in COM, and so matches an entry
            // with no text.
            if (V_VT(&current) == VT_BSTR && entry.text == (V_BSTR(&current) ? V_BSTR(&current) : L""))
                return &entry;
        } else if (bits && *bits == ULONG(entry.value)) {
            return &entry;
        }
    }
    return nullptr;
}

HRESULT PredefinedStrings(const std::vector<ToolChoice>& list, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    // Both results are emptied first and filled only at the end, so after a failure the caller has
    // nothing to free.
    strings->cElems = 0;
    strings->pElems = nullptr;
    cookies->cElems = 0;
    cookies->pElems = nullptr;
    const std::size_t n = list.size();
    // At least one element is requested, so that a null pointer means lack of memory even for an
    // empty list.
    auto* texts = static_cast<LPOLESTR*>(CoTaskMemAlloc(std::max<std::size_t>(n, 1) * sizeof(LPOLESTR)));
    auto* numbers = static_cast<DWORD*>(CoTaskMemAlloc(std::max<std::size_t>(n, 1) * sizeof(DWORD)));
    bool complete = texts && numbers;
    for (std::size_t i = 0; complete && i < n; ++i) {
        const std::size_t bytes = (list[i].text.size() + 1) * sizeof(wchar_t);
        texts[i] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!texts[i]) {
            // Frees only the texts already copied: when the third allocation fails, i is 2 and
            // entries 0 and 1 go. The two arrays are freed below.
            for (std::size_t j = 0; j < i; ++j)
                CoTaskMemFree(texts[j]);
            complete = false;
            break;
        }
        std::memcpy(texts[i], list[i].text.c_str(), bytes);
        // The cookie is the entry's index. PredefinedValue applies it to a list built anew, so
        // EnumList must give the same order in both calls.
        numbers[i] = DWORD(i);
    }
    if (!complete) {
        CoTaskMemFree(texts);
        CoTaskMemFree(numbers);
        return E_OUTOFMEMORY;
    }
    strings->cElems = ULONG(n);
    strings->pElems = texts;
    cookies->cElems = ULONG(n);
    cookies->pElems = numbers;
    return S_OK;
}

HRESULT PredefinedValue(const std::vector<ToolChoice>& list, DWORD cookie, VARIANT* value) noexcept
{
    if (cookie >= list.size())
        return E_INVALIDARG;
    const ToolChoice& entry = list[cookie];
    if (entry.type == VT_BSTR) {
        V_BSTR(value) = SysAllocString(entry.text.c_str());
        if (!V_BSTR(value))
            return E_OUTOFMEMORY;
        // The type is set only once the text exists, so a failed allocation does not leave a
        // VT_BSTR behind.
        V_VT(value) = VT_BSTR;
        return S_OK;
    }
    VARIANT number;
    VariantInit(&number);
    V_VT(&number) = VT_I4;
    V_I4(&number) = entry.value;
    // The stored LONG is converted to the property's own type: 3 with VT_I2 becomes a 16-bit 3,
    // while 70000 does not fit and the conversion's error is returned. The target must already be
    // a valid VARIANT, because the conversion clears it.
    return VariantChangeType(value, &number, 0, entry.type);
}

HRESULT DisplayString(IDispatch* self, const std::vector<ToolChoice>* list, DISPID id, BSTR* text) noexcept
{
    VARIANT current;
    VariantInit(&current);
    DISPPARAMS none{};
    if (FAILED(self->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &current, nullptr, nullptr)))
        return E_FAIL;
    // This result stays when the property has no list or its current value equals no entry.
    HRESULT hr = E_INVALIDARG;
    if (list)
        if (const ToolChoice* entry = FindCurrentChoice(*list, current))
            hr = CopyTextOut(entry->text.c_str(), text);
    VariantClear(&current);
    return hr;
}

} // namespace toolframe

LONG CreateToolsFrom(std::span<const ToolClass> classes, IVisualPlugin** tools, ULONG* count) noexcept
{
    if (count)
        *count = ULONG(classes.size());
    if (!tools)
        return 0;
    // The array needs room for as many pointers as there are classes. If the second of three
    // fails, the third element is never written, so a caller should clear the array beforehand.
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (FAILED(classes[i].create(&tools[i])) || !tools[i])
            return 1;
    return 0;
}

HRESULT CreateToolByNameFrom(std::span<const ToolClass> classes, const char* identifier, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    if (!identifier)
        return E_FAIL;
    for (const ToolClass& c : classes)
        if (c.identifier && SameTextAnyCase(c.identifier, identifier))
            return c.create(tool);
    return E_FAIL;
}

} // namespace kinovane
