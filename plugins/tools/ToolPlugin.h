// What the tool plug-ins share beside the tool frame: the library's exports
// over its table of tool classes, and the base of their tool objects (the
// tool's identity texts and icon, one count of the module lock while it
// lives, and the announcements of its own property changes).
#pragma once

#include "ConnectionPoint.h"
#include "Module.h"
#include "PointContainer.h"
#include "ToolFrame.h"
#include "ToolHelpers.h"

#include <ocidl.h>

#include <new>

namespace kinovane::tools {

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

// The exports of a tool plug-in over its table of tool classes (a
// std::span<const ToolClass> or an array of them): CreateVisualPlugins and
// CreateVisualPluginByName, no class objects, unloading once no tool object
// lives, and a registration that writes nothing (the library is loaded by
// file name from "Plugins") under the name `registration`. The library's
// .def file names which of them it exports.
#define KINOVANE_TOOL_PLUGIN_ENTRY(table, registration)                                                                \
    extern "C" LONG STDAPICALLTYPE CreateVisualPlugins(IVisualPlugin** tools, ULONG* count)                            \
    {                                                                                                                  \
        return ::kinovane::CreateToolsFrom(table, tools, count);                                                       \
    }                                                                                                                  \
    extern "C" HRESULT STDAPICALLTYPE CreateVisualPluginByName(const char* identifier, IVisualPlugin** tool)           \
    {                                                                                                                  \
        return ::kinovane::CreateToolByNameFrom(table, identifier, tool);                                              \
    }                                                                                                                  \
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

// What a tool answers for an operation it does not have: a zero out value and E_NOTIMPL.
inline HRESULT ZeroNotImplemented(ULONG* out) noexcept
{
    if (out)
        *out = 0;
    return E_NOTIMPL;
}

// The base of a plug-in's tool classes. Dual is the class's automation
// interface, More the further entries of its interface list; the class
// supplies its texts and icon through the virtual operations below and its
// tables through the frame's.
template <class Dual, class... More>
class CTool : public CToolFrame<CVisualPluginBase, Dual, Implementation<CPointContainer>,
                                Inherited<IConnectionPointContainer>, More...> {
public:
    CTool() noexcept { notify_ = this->AddPoint(IID_IPropertyNotifySink); }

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

protected:
    virtual const wchar_t* Name() const noexcept = 0;
    virtual const wchar_t* Desc() const noexcept = 0;
    virtual HICON Icon() const noexcept = 0;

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
