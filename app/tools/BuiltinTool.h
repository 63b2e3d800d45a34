// The shape every built-in tool shares beside the tool base: its dual
// interface (IDispatch served from the type library), the property browser's
// categories and named values of its settings, the editor each setting needs,
// its class identifier and one count of the module lock while it lives.
#pragma once

#include "Module.h"
#include "ToolHelpers.h"
#include "ToolProperties.h"
#include "VisualPluginBase.h"
#include "com/ComObject.h"
#include "com/TypeInfo.h"

#include <ocidl.h>

#include <new>
#include <span>

namespace kinovane {

// What several tools share in the property browser: the axis locks (LockX,
// LockY, LockZ) under "Constraints", and the two coordinate spaces.
inline constexpr PROPCAT kConstraintsCategory = 31900;
inline constexpr DISPID kAxisLockMembers[] = {100, 101, 102};
inline constexpr PropertyChoice kCoordSpaceChoices[] = {{L"Local Space", 0}, {L"World Space", 1}};

// `Browsing` false: the tool offers no named values and does not answer
// IPerPropertyBrowsing.
template <class Base, class Dual, class Coclass, bool Browsing = true>
class CBuiltinTool
    : public CComInterfaces<Base, Dual, Alias<IDispatch, Dual>, ICategorizeProperties, IPerPropertyBrowsing> {
    using Interfaces = CComInterfaces<Base, Dual, Alias<IDispatch, Dual>, ICategorizeProperties, IPerPropertyBrowsing>;

public:
    using CComInterfaces<Base, Dual, Alias<IDispatch, Dual>, ICategorizeProperties,
                         IPerPropertyBrowsing>::CComInterfaces;

    KINOVANE_IMPLEMENT_DISPATCH(Dual)

    STDMETHODIMP GetDataType(BSTR propertyName, BSTR* dataType) noexcept override
    {
        return ToolDataTypeOf(dataTypes_, propertyName, dataType);
    }

    // ---- ICategorizeProperties ----
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        return MapToolCategory(categories_, id, category);
    }
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        return ToolCategoryName(categories_, category, name);
    }

    // ---- IPerPropertyBrowsing: no tool names a property page ----
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override
    {
        return ToolDisplayString(static_cast<Dual*>(this), valueLists_, id, text);
    }
    STDMETHODIMP MapPropertyToPage(DISPID, CLSID* page) noexcept override
    {
        if (page)
            *page = CLSID_NULL;
        return E_INVALIDARG;
    }
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) noexcept override
    {
        return ToolPredefinedStrings(valueLists_, id, strings, cookies);
    }
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override
    {
        return ToolPredefinedValue(valueLists_, id, cookie, value);
    }

    // Both modes of one class answer the same identifier.
    HRESULT GetClassID(CLSID* id) noexcept override
    {
        if (!id)
            return E_POINTER;
        *id = __uuidof(Coclass);
        return S_OK;
    }

protected:
    // What the property browser is told of the settings; each tool sets its
    // tables when it is made.
    std::span<const ToolCategory> categories_;
    std::span<const ToolValueList> valueLists_;
    std::span<const ToolDataType> dataTypes_;

    void* FindInterface(REFIID iid) noexcept override
    {
        if (!Browsing && iid == __uuidof(IPerPropertyBrowsing))
            return nullptr;
        return Interfaces::FindInterface(iid);
    }

private:
    CModuleLock lock_;
};

// A new tool for a creator: the caller holds its one reference; null and
// E_OUTOFMEMORY when the memory is not there.
template <typename Tool, typename... Args>
HRESULT MakeBuiltinTool(IVisualPlugin** tool, Args... args) noexcept
{
    if (!tool)
        return E_POINTER;
    auto* made = new (std::nothrow) Tool(args...);
    *tool = made;
    return made ? S_OK : E_OUTOFMEMORY;
}

// A setting of a built-in tool kept in a member, read and written through
// its dual interface.
#define KINOVANE_TOOL_SETTING(Type, Name, member)                                                                      \
    STDMETHODIMP get_##Name(Type* pVal) noexcept override                                                              \
    {                                                                                                                  \
        if (!pVal)                                                                                                     \
            return E_POINTER;                                                                                          \
        *pVal = member;                                                                                                \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(Type newVal) noexcept override                                                             \
    {                                                                                                                  \
        member = newVal;                                                                                               \
        return S_OK;                                                                                                   \
    }

// The action of a tool: it reads false, and setting it runs `run()`.
#define KINOVANE_TOOL_ACTION(Name, run)                                                                                \
    STDMETHODIMP get_##Name(VARIANT_BOOL* pVal) noexcept override                                                      \
    {                                                                                                                  \
        if (!pVal)                                                                                                     \
            return E_POINTER;                                                                                          \
        *pVal = VARIANT_FALSE;                                                                                         \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(VARIANT_BOOL) noexcept override                                                            \
    {                                                                                                                  \
        return run();                                                                                                  \
    }

// The action of a tool whose action is not built yet: it reads false and
// setting it says so.
#define KINOVANE_TOOL_ACTION_TO_COME(Name)                                                                             \
    STDMETHODIMP get_##Name(VARIANT_BOOL* pVal) noexcept override                                                      \
    {                                                                                                                  \
        if (!pVal)                                                                                                     \
            return E_POINTER;                                                                                          \
        *pVal = VARIANT_FALSE;                                                                                         \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(VARIANT_BOOL) noexcept override                                                            \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

// The three axis locks of the tools that move, turn or scale.
#define KINOVANE_TOOL_LOCKS(member)                                                                                    \
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, LockX, member[0])                                                              \
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, LockY, member[1])                                                              \
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, LockZ, member[2])

} // namespace kinovane
