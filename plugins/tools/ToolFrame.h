// The frame that every tool plug-in shares: the bodies of the library's
// exports over the plug-in's table of tool classes, and the base of its tool
// objects (the tool's identity texts, its dual interface served from the
// plug-in's own type library, its property categories, editor types and
// drop-down lists, and the announcements of its own property changes).
#pragma once

#include "CategorizeProperties.h"
#include "ConnectionPoint.h"
#include "Module.h"
#include "PointContainer.h"
#include "ToolHelpers.h"
#include "VisualPluginBase.h"
#include "com/TypeInfo.h"

#include <ocidl.h>

#include <new>
#include <span>
#include <string>
#include <vector>

namespace kinovane::tools {

// A tool class of the plug-in: the identifier text by which
// CreateVisualPluginByName makes it (null: not by name), and its creation.
struct ToolClass {
    const char* identifier;
    HRESULT (*create)(IVisualPlugin** tool) noexcept;
};

// CreateVisualPlugins: always writes the count; with a null array returns 0
// at once, else creates every class in order into the array and returns 0,
// or 1 at the first failure (the elements filled before it stay filled).
LONG CreateToolsFrom(std::span<const ToolClass> classes, IVisualPlugin** tools, ULONG* count) noexcept;
// CreateVisualPluginByName: the first class whose identifier equals the text
// in any letter case; E_FAIL when none does, E_OUTOFMEMORY when it cannot
// be made. The out pointer is null on failure.
HRESULT CreateToolByNameFrom(std::span<const ToolClass> classes, const char* identifier, IVisualPlugin** tool) noexcept;
// DllGetClassObject of a plug-in whose class table is empty.
HRESULT GetNoClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;
// DllCanUnloadNow: S_OK once no tool object of the library lives.
HRESULT CanUnloadToolModule() noexcept;

// The object of the user interface at the path ("./Schema/Preferences/View"
// ...), or null when the host or the object cannot be reached.
ComPtr<IUserObject> PreferenceObject(IEditCharacter2* host, const wchar_t* path) noexcept;
// The view preferences' "AnimationType": 0 skeletal animation shown, 1
// vertex animation; 0 when it cannot be read.
LONG ShownAnimationType(IEditCharacter2* host) noexcept;

// The exports every tool plug-in shares beside its own: no class objects,
// unloading once no tool object lives, and a registration that writes
// nothing (the library is loaded by file name from "Plugins"), exported as
// DllRegisterServer and DllUnregisterServer under `registration`.
#define KINOVANE_TOOL_PLUGIN_EXPORTS(registration)                                                                     \
    extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)                        \
    {                                                                                                                  \
        return ::kinovane::tools::GetNoClassObject(clsid, iid, out);                                                   \
    }                                                                                                                  \
    extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()                                                                \
    {                                                                                                                  \
        return ::kinovane::tools::CanUnloadToolModule();                                                               \
    }                                                                                                                  \
    extern "C" HRESULT STDAPICALLTYPE registration()                                                                   \
    {                                                                                                                  \
        return S_OK;                                                                                                   \
    }

// One category of a class's property map: its ID, the string resource of
// its name, whether it takes every property listed nowhere, and the
// dispatch identifiers it lists.
struct CategoryEntry {
    PROPCAT id;
    UINT nameId;
    bool isDefault;
    std::span<const DISPID> properties;
};

// A property that needs a special editor, by name (any letter case).
struct DataTypeEntry {
    const wchar_t* property;
    const wchar_t* type;
};

// One value of a property's drop-down list: its text, its value and the
// value's variant type (VT_BSTR entries hand out the text itself).
struct EnumEntry {
    std::wstring text;
    LONG value;
    VARTYPE type;
};

// Editor type names of the tools.
inline constexpr wchar_t kInvokeType[] = L"Invoke";
inline constexpr wchar_t kVirtualKeyType[] = L"VirtualKey";
inline constexpr wchar_t kDropDownType[] = L"DropDownEnums";
inline constexpr wchar_t kPercentType[] = L"Percent";

namespace frame_detail {

HRESULT MapPropertyToCategory(std::span<const CategoryEntry> map, DISPID id, PROPCAT* category) noexcept;
HRESULT GetCategoryName(std::span<const CategoryEntry> map, PROPCAT category, BSTR* name) noexcept;
HRESULT GetDataType(std::span<const DataTypeEntry> types, BSTR property, BSTR* type) noexcept;
// The entry whose value equals the property's current one, or null.
const EnumEntry* FindCurrentEntry(const std::vector<EnumEntry>& list, const VARIANT& current) noexcept;
HRESULT PredefinedStrings(const std::vector<EnumEntry>& list, CALPOLESTR* strings, CADWORD* cookies) noexcept;
HRESULT PredefinedValue(const std::vector<EnumEntry>& list, DWORD cookie, VARIANT* value) noexcept;
HRESULT ReadProperty(IDispatch* self, DISPID id, VARIANT* value) noexcept;

} // namespace frame_detail

// A property getter's out value.
template <class T>
HRESULT ValueOut(T value, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// What a tool answers for an operation it does not have: a zero out value and E_NOTIMPL.
inline HRESULT ZeroNotImplemented(ULONG* out) noexcept
{
    if (out)
        *out = 0;
    return E_NOTIMPL;
}

// A new tool of the class, asked for IVisualPlugin: the creation of every
// row of a plug-in's table of tool classes.
template <class Tool>
HRESULT MakeTool(IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    ComPtr<Tool> made;
    made.Attach(new (std::nothrow) Tool());
    if (!made)
        return E_OUTOFMEMORY;
    return made->QueryInterface(__uuidof(IVisualPlugin), reinterpret_cast<void**>(tool));
}

// What a tool class of a plug-in answers besides its own operations.
// Dual is the class's automation interface, More the further entries of its
// interface list (CComObject's kinds); the class supplies the texts and
// tables through the virtual operations below.
template <class Dual, class... More>
class CTool : public CComInterfaces<CVisualPluginBase, Dual, Alias<IDispatch, Dual>, ICategorizeProperties,
                                    IPerPropertyBrowsing, Implementation<CPointContainer>,
                                    Inherited<IConnectionPointContainer>, More...> {
public:
    CTool() noexcept { notify_ = this->AddPoint(IID_IPropertyNotifySink); }

    KINOVANE_IMPLEMENT_DISPATCH(Dual)

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyTextOut(Name(), pVal); }
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override { return CopyTextOut(Desc(), pVal); }
    STDMETHODIMP GetIcon(HICON* icon) noexcept override
    {
        if (!icon)
            return E_POINTER;
        *icon = Icon();
        return S_OK;
    }

    // ---- the dual interface's GetDataType ----
    STDMETHODIMP GetDataType(BSTR property, BSTR* type) noexcept override
    {
        return frame_detail::GetDataType(DataTypes(), property, type);
    }

    // ---- ICategorizeProperties ----
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        return frame_detail::MapPropertyToCategory(Categories(), id, category);
    }
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        return frame_detail::GetCategoryName(Categories(), category, name);
    }

    // ---- IPerPropertyBrowsing ----
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        VARIANT current;
        VariantInit(&current);
        if (FAILED(frame_detail::ReadProperty(static_cast<Dual*>(this), id, &current)))
            return E_FAIL;
        HRESULT hr = E_INVALIDARG;
        try {
            std::vector<EnumEntry> list;
            if (EnumList(id, list))
                if (const EnumEntry* entry = frame_detail::FindCurrentEntry(list, current))
                    hr = CopyTextOut(entry->text.c_str(), text);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        VariantClear(&current);
        return hr;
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
            std::vector<EnumEntry> list;
            if (!EnumList(id, list))
                return E_INVALIDARG;
            return frame_detail::PredefinedStrings(list, strings, cookies);
        });
    }
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override
    {
        if (!value)
            return E_POINTER;
        VariantClear(value);
        return ComBoundary([&]() -> HRESULT {
            std::vector<EnumEntry> list;
            if (!EnumList(id, list))
                return E_INVALIDARG;
            return frame_detail::PredefinedValue(list, cookie, value);
        });
    }

protected:
    virtual const wchar_t* Name() const noexcept = 0;
    virtual const wchar_t* Desc() const noexcept = 0;
    virtual HICON Icon() const noexcept = 0;
    virtual std::span<const CategoryEntry> Categories() const noexcept = 0;
    virtual std::span<const DataTypeEntry> DataTypes() const noexcept { return {}; }
    // Fills the drop-down list of the property; false when it has none.
    virtual bool EnumList(DISPID, std::vector<EnumEntry>&) { return false; }

    // Tells the property browser that the tool changed the property itself.
    void Announce(DISPID id) noexcept
    {
        try {
            NotifyChanged(notify_, id);
        } catch (const std::bad_alloc&) {
            // Without memory for the list of sinks the browser shows the old value until it refreshes.
        }
    }

private:
    CModuleLock lock_;
    CConnectionPoint* notify_ = nullptr;
};

} // namespace kinovane::tools
