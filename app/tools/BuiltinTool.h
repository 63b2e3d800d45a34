// What a built-in tool adds to the tool frame: its tables, set when it is
// made; its class identifier; and one count of the module lock while it
// lives.
#pragma once

#include "Module.h"
#include "PropertyChoices.h"
#include "ToolFrame.h"
#include "ToolHelpers.h"

#include <new>
#include <span>
#include <vector>

namespace kinovane {

// What several tools share in the property browser: the axis locks (LockX,
// LockY, LockZ) under "Constraints", and the two coordinate spaces.
inline constexpr PROPCAT kConstraintsCategory = 31900;
inline constexpr DISPID kAxisLockMembers[] = {100, 101, 102};
inline constexpr PropertyChoice kCoordSpaceChoices[] = {{L"Local Space", 0}, {L"World Space", 1}};

// The named values of one setting, handed out as `type`.
struct ToolValueList {
    DISPID id;
    VARTYPE type;
    PropertyChoices values;
};

// Every built-in tool's Key setting takes a key; tools without editors of
// their own answer this table.
inline constexpr ToolDataType kKeyDataType[] = {{L"Key", kVirtualKeyType}};

// `Browsing` false: the tool offers no named values and does not answer
// IPerPropertyBrowsing.
template <class Base, class Dual, class Coclass, bool Browsing = true>
class CBuiltinTool : public CToolFrame<Base, Dual> {
public:
    using CToolFrame<Base, Dual>::CToolFrame;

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
    // tables when it is made. A category's name is the program's string of
    // its nameId; a table of editors lists "Key" too.
    std::span<const ToolCategory> categories_;
    std::span<const ToolValueList> valueLists_;
    std::span<const ToolDataType> dataTypes_ = kKeyDataType;

    std::span<const ToolCategory> Categories() const noexcept override { return categories_; }
    std::span<const ToolDataType> DataTypes() const noexcept override { return dataTypes_; }
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override
    {
        for (const ToolValueList& named : valueLists_)
            if (named.id == id) {
                for (const PropertyChoice& choice : named.values)
                    list.push_back({choice.name, LONG(choice.value), named.type});
                return true;
            }
        return false;
    }
    bool OffersChoices() const noexcept override { return Browsing; }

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
