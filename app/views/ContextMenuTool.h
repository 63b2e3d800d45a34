// The tool that opens a context menu from the 3D view: when its button is
// released it picks the bone under the cursor and raises the custom event
// "ContextMenu" on it, or, over anything else, on the viewer's schema object
// "./Schema/Viewer"; the event's handlers show the menu. Mouse
// configurations reach it through the tool wrapper "ContextMenu".
#pragma once

#include "VisualPlugin.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "Module.h"

namespace kinovane {

class CContextMenuTool final : public CComObject<IVisualPlugin> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Key(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP get_flags(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP SetActive(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    // Raises the menu; always S_OK, so the pane ends the drag.
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    // The program's default tool icon (entry 12 of its icon table).
    STDMETHODIMP GetIcon(HICON* icon) noexcept override;

    POINT StartPoint() const noexcept { return start_; }
    POINT CurrentPoint() const noexcept { return current_; }

private:
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    POINT start_{0, 0};
    POINT current_{0, 0};
    CModuleLock lock_;
};

// The built-in tools the view carries, by the class text the plug-in loader
// asks for ("ContextMenu"): a new tool with one reference, or E_INVALIDARG
// for a name it does not make.
HRESULT CreateViewBuiltinTool(const wchar_t* name, IVisualPlugin** tool) noexcept;

} // namespace kinovane
