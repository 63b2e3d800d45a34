// The frame of every tool object, the program's built-in tools and the tool
// plug-ins' alike: its dual interface served from the type library of the
// module that holds the tool's code, its property categories, the editor
// each property needs, and the drop-down lists of its enumerated properties.
// Also the table of a library's tool classes and its two factories.
#pragma once

#include "CategorizeProperties.h"
#include "VisualPluginBase.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/TypeInfo.h"

#include <ocidl.h>

#include <new>
#include <span>
#include <string>
#include <vector>

namespace kinovane {

// One category of a tool's property map: the ID handed out for its
// properties, the string resource of its name in the module that holds the
// tool's code, whether it takes every property listed nowhere, and the
// dispatch identifiers it lists.
struct ToolCategory {
    PROPCAT category;
    UINT nameId;
    bool isDefault;
    std::span<const DISPID> members;
};

// A property that needs a special editor, by its name in any letter case.
struct ToolDataType {
    const wchar_t* property;
    const wchar_t* type;
};

// One value of a property's drop-down list: its text, its value and the
// value's variant type (VT_BSTR entries hand out the text itself).
struct ToolChoice {
    std::wstring text;
    LONG value;
    VARTYPE type;
};

// Editor type names of the tools.
inline constexpr wchar_t kInvokeType[] = L"Invoke";
inline constexpr wchar_t kVirtualKeyType[] = L"VirtualKey";
inline constexpr wchar_t kDropDownType[] = L"DropDownEnums";
inline constexpr wchar_t kPercentType[] = L"Percent";

namespace toolframe {

// The category listing the property, else the last default one before it;
// nothing is written when there is neither. Always S_OK.
HRESULT MapPropertyToCategory(std::span<const ToolCategory> map, DISPID id, PROPCAT* category) noexcept;
// The name of the category, else of the default one; nothing is written when
// there is neither. Always S_OK.
HRESULT GetCategoryName(std::span<const ToolCategory> map, PROPCAT category, BSTR* name) noexcept;
// The editor type of the property: a null text and S_OK when none is listed.
HRESULT GetDataType(std::span<const ToolDataType> types, BSTR property, BSTR* type) noexcept;
// The entry whose value equals the property's current one, or null:
// integers compare as unsigned 32-bit numbers, texts as texts.
const ToolChoice* FindCurrentChoice(const std::vector<ToolChoice>& list, const VARIANT& current) noexcept;
HRESULT PredefinedStrings(const std::vector<ToolChoice>& list, CALPOLESTR* strings, CADWORD* cookies) noexcept;
HRESULT PredefinedValue(const std::vector<ToolChoice>& list, DWORD cookie, VARIANT* value) noexcept;
HRESULT DisplayString(IDispatch* self, const std::vector<ToolChoice>* list, DISPID id, BSTR* text) noexcept;

} // namespace toolframe

// A property getter's out value.
template <class T>
HRESULT ValueOut(T value, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// What every tool class answers besides its own operations. Base is the
// tool base it builds on (CVisualPluginBase or one derived from it), Dual
// the class's automation interface, More the further entries of its
// interface list; the class supplies its tables through the virtual
// operations below.
template <class Base, class Dual, class... More>
class CToolFrame
    : public CComInterfaces<Base, Dual, Alias<IDispatch, Dual>, ICategorizeProperties, IPerPropertyBrowsing, More...> {
    using Interfaces =
        CComInterfaces<Base, Dual, Alias<IDispatch, Dual>, ICategorizeProperties, IPerPropertyBrowsing, More...>;

public:
    using Interfaces::Interfaces;

    KINOVANE_IMPLEMENT_DISPATCH(Dual)

    // ---- the dual interface's GetDataType ----
    STDMETHODIMP GetDataType(BSTR property, BSTR* type) noexcept override
    {
        return toolframe::GetDataType(DataTypes(), property, type);
    }

    // ---- ICategorizeProperties ----
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        return toolframe::MapPropertyToCategory(Categories(), id, category);
    }
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        return toolframe::GetCategoryName(Categories(), category, name);
    }

    // ---- IPerPropertyBrowsing: no tool names a property page ----
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        return ComBoundary([&]() -> HRESULT {
            std::vector<ToolChoice> list;
            const bool listed = EnumList(id, list);
            return toolframe::DisplayString(static_cast<Dual*>(this), listed ? &list : nullptr, id, text);
        });
    }
    STDMETHODIMP MapPropertyToPage(DISPID, CLSID* page) noexcept override
    {
        if (page)
            *page = CLSID_NULL;
        return E_INVALIDARG;
    }
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override
    {
        if (!strings || !cookies)
            return E_POINTER;
        return ComBoundary([&]() -> HRESULT {
            std::vector<ToolChoice> list;
            if (!EnumList(id, list))
                return E_INVALIDARG;
            return toolframe::PredefinedStrings(list, strings, cookies);
        });
    }
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override
    {
        if (!value)
            return E_POINTER;
        VariantClear(value);
        return ComBoundary([&]() -> HRESULT {
            std::vector<ToolChoice> list;
            if (!EnumList(id, list))
                return E_INVALIDARG;
            return toolframe::PredefinedValue(list, cookie, value);
        });
    }

protected:
    virtual std::span<const ToolCategory> Categories() const noexcept { return {}; }
    virtual std::span<const ToolDataType> DataTypes() const noexcept { return {}; }
    // Fills the drop-down list of the property; false when it has none.
    virtual bool EnumList(DISPID, std::vector<ToolChoice>&) { return false; }
    // False: the tool offers no drop-down lists and does not answer
    // IPerPropertyBrowsing at all.
    virtual bool OffersChoices() const noexcept { return true; }

    void* FindInterface(REFIID iid) noexcept override
    {
        if (iid == __uuidof(IPerPropertyBrowsing) && !OffersChoices())
            return nullptr;
        return Interfaces::FindInterface(iid);
    }
};

// A tool class of a library: the identifier text by which it is made by name
// (null: not by name), and its creation.
struct ToolClass {
    const char* identifier;
    HRESULT (*create)(IVisualPlugin** tool) noexcept;
};

// The count-then-fill factory: always writes the count; with a null array
// returns 0 at once, else creates every class in order into the array and
// returns 0, or 1 at the first failure (the elements filled before it stay
// filled and belong to the caller).
LONG CreateToolsFrom(std::span<const ToolClass> classes, IVisualPlugin** tools, ULONG* count) noexcept;
// The factory by name: the first class whose identifier equals the text in
// any letter case; E_FAIL when none does, else the creation's result. The
// out pointer is null on failure.
HRESULT CreateToolByNameFrom(std::span<const ToolClass> classes, const char* identifier, IVisualPlugin** tool) noexcept;

// A new tool of the class, made from the constant arguments and asked for
// IVisualPlugin: the creation of a row of a table of tool classes.
// E_OUTOFMEMORY and null when it cannot be made.
template <class Tool, const auto&... arguments>
HRESULT MakeTool(IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    ComPtr<Tool> made;
    made.Attach(new (std::nothrow) Tool(arguments...));
    if (!made)
        return E_OUTOFMEMORY;
    return made->QueryInterface(__uuidof(IVisualPlugin), reinterpret_cast<void**>(tool));
}

} // namespace kinovane
