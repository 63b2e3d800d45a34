/*
 * Carries out the work behind the tool plug-ins' exports and the CTool template, driven by tables
 * that each plug-in passes in. The creation functions walk the class table, while the frame_detail
 * functions serve the property browser from the category, editor type and drop-down tables. For a
 * drop-down list, PredefinedStrings hands out texts with cookies and PredefinedValue turns a
 * cookie back into a value, so both need the list in the same order.
 */
#include "ToolFrame.h"

#include "ClassTable.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane::tools {

namespace {

// The invariant locale keeps the result independent of the user's language settings; -1 means that
// the texts end at their null.
bool SameTextAnyCase(const char* a, const char* b) noexcept
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

// A match wins at once, wherever the default stands in the map. Without a match the last default
// entry is returned, or null if the map has none.
const CategoryEntry* FindCategory(std::span<const CategoryEntry> map, auto matches) noexcept
{
    const CategoryEntry* fallback = nullptr;
    for (const CategoryEntry& entry : map) {
        if (entry.isDefault)
            fallback = &entry;
        if (matches(entry))
            return &entry;
    }
    return fallback;
}

} // namespace

LONG CreateToolsFrom(std::span<const ToolClass> classes, IVisualPlugin** tools, ULONG* count) noexcept
{
    if (count)
        *count = ULONG(classes.size());
    if (!tools)
        return 0;
    // A creation that reports success but leaves its element null also ends the loop with 1.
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

HRESULT GetNoClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept
{
    return GetClassObjectFrom({}, clsid, iid, out);
}

HRESULT CanUnloadToolModule() noexcept
{
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

ComPtr<IUserObject> PreferenceObject(IEditCharacter2* host, const wchar_t* path) noexcept
{
    ComPtr<IUserObject> ui;
    ComPtr<IUserObject> found;
    // The order matters: the path is looked up only once the user interface is known to be there.
    if (!host || FAILED(host->GetUserInterface(ui.put())) || !ui || FAILED(ui->GetObjectByPath(path, found.put())))
        return nullptr;
    return found;
}

LONG ShownAnimationType(IEditCharacter2* host) noexcept
{
    const ComPtr<IUserObject> view = PreferenceObject(host, L"./schema/preferences/view");
    VARIANT value;
    // Initialized before the first early way out of the condition, because VariantClear below runs
    // on every path.
    VariantInit(&value);
    LONG type = 0;
    if (view && SUCCEEDED(view->GetValueByName(L"AnimationType", &value)) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
        type = V_I4(&value);
    VariantClear(&value);
    return type;
}

namespace frame_detail {

HRESULT MapPropertyToCategory(std::span<const CategoryEntry> map, DISPID id, PROPCAT* category) noexcept
{
    const CategoryEntry* entry = FindCategory(map, [id](const CategoryEntry& e) {
        return std::find(e.properties.begin(), e.properties.end(), id) != e.properties.end();
    });
    // With neither a match nor a default entry, the category is left unwritten and the answer is
    // still S_OK.
    if (entry && category)
        *category = entry->id;
    return S_OK;
}

HRESULT GetCategoryName(std::span<const CategoryEntry> map, PROPCAT category, BSTR* name) noexcept
{
    const CategoryEntry* entry = FindCategory(map, [category](const CategoryEntry& e) { return e.id == category; });
    if (!entry || !name)
        return S_OK;
    // Zeroed, so a string resource that cannot be loaded gives an empty name.
    char text[256] = {};
    LoadStringA(ModuleInstance(), entry->nameId, text, int(sizeof text));
    *name = AnsiToBstr(text);
    return S_OK;
}

HRESULT GetDataType(std::span<const DataTypeEntry> types, BSTR property, BSTR* type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    // Success with a null type means that the property needs no special editor.
    if (!property)
        return S_OK;
    for (const DataTypeEntry& entry : types)
        if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, entry.property, -1, property, -1) == CSTR_EQUAL) {
            *type = SysAllocString(entry.type);
            return *type ? S_OK : E_OUTOFMEMORY;
        }
    return S_OK;
}

const EnumEntry* FindCurrentEntry(const std::vector<EnumEntry>& list, const VARIANT& current) noexcept
{
    for (const EnumEntry& entry : list) {
        if (entry.type == VT_BSTR) {
            // Text entries match by exact letter case, and a null BSTR counts as empty text. They
            // skip the numeric comparison below.
            if (V_VT(&current) == VT_BSTR && entry.text == (V_BSTR(&current) ? V_BSTR(&current) : L""))
                return &entry;
            continue;
        }
        VARIANT number;
        VariantInit(&number);
        // The current value is converted to VT_I4 first, so a VT_I2 of 3 matches an entry whose
        // value is 3.
        if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(&current), 0, VT_I4)) &&
            ULONG(V_I4(&number)) == ULONG(entry.value))
            return &entry;
    }
    return nullptr;
}

HRESULT PredefinedStrings(const std::vector<EnumEntry>& list, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    // Both results are empty until everything has been allocated, so a failure leaves the caller
    // nothing to free.
    strings->cElems = 0;
    strings->pElems = nullptr;
    cookies->cElems = 0;
    cookies->pElems = nullptr;
    const std::size_t n = list.size();
    // At least one element is requested, so that an empty list does not depend on a zero-byte
    // allocation.
    auto* texts = static_cast<LPOLESTR*>(CoTaskMemAlloc(std::max<std::size_t>(n, 1) * sizeof(LPOLESTR)));
    auto* numbers = static_cast<DWORD*>(CoTaskMemAlloc(std::max<std::size_t>(n, 1) * sizeof(DWORD)));
    bool complete = texts && numbers;
    for (std::size_t i = 0; complete && i < n; ++i) {
        // One more character for the terminator: "Off" takes (3 + 1) * 2 = 8 bytes.
        const std::size_t bytes = (list[i].text.size() + 1) * sizeof(wchar_t);
        texts[i] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!texts[i]) {
            // Only the texts before i are freed; the elements from i + 1 on are still
            // uninitialized.
            for (std::size_t j = 0; j < i; ++j)
                CoTaskMemFree(texts[j]);
            complete = false;
            break;
        }
        std::memcpy(texts[i], list[i].text.c_str(), bytes);
        // The cookie is the entry's index, which PredefinedValue uses to find it again.
        numbers[i] = DWORD(i);
    }
    if (!complete) {
        CoTaskMemFree(texts);
        CoTaskMemFree(numbers);
        return E_OUTOFMEMORY;
    }
    // From here the caller owns both arrays and each text, and frees them with CoTaskMemFree.
    strings->cElems = ULONG(n);
    strings->pElems = texts;
    cookies->cElems = ULONG(n);
    cookies->pElems = numbers;
    return S_OK;
}

HRESULT PredefinedValue(const std::vector<EnumEntry>& list, DWORD cookie, VARIANT* value) noexcept
{
    if (cookie >= list.size())
        return E_INVALIDARG;
    const EnumEntry& entry = list[cookie];
    if (entry.type == VT_BSTR) {
        // The old content is overwritten without being released, so the caller must pass a cleared
        // variant, as GetPredefinedValue does. The type is set only once the string exists.
        V_BSTR(value) = SysAllocString(entry.text.c_str());
        if (!V_BSTR(value))
            return E_OUTOFMEMORY;
        V_VT(value) = VT_BSTR;
        return S_OK;
    }
    VARIANT number;
    VariantInit(&number);
    V_VT(&number) = VT_I4;
    V_I4(&number) = entry.value;
    // The number takes the entry's own type: 1 with VT_I2 is handed out as a VT_I2 of 1.
    return VariantChangeType(value, &number, 0, entry.type);
}

HRESULT ReadProperty(IDispatch* self, DISPID id, VARIANT* value) noexcept
{
    DISPPARAMS none{};
    // Reading through Invoke lets one function serve every property by its identifier, without
    // knowing the getter.
    return self->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
}

} // namespace frame_detail

} // namespace kinovane::tools
