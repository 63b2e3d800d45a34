// The kinds of root that differ in their start-up: the user-interface root
// (commands, tools, menus, preferences, importers and exporters) and the
// dialog root (windows and dialogs). The generic root is CUserClassRoot.
#pragma once

#include "HostWindow.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

class CUserInterfaceRoot : public CUserClassRoot {
public:
    STDMETHODIMP Startup() noexcept override;
};

// The dialog root remembers the window it belongs to: stored once, read at any time.
class CDialogRoot : public CComInterfaces<CUserClassRoot, IHostWindow> {
public:
    STDMETHODIMP Startup() noexcept override;
    STDMETHODIMP GetWindow(HWND* phwnd) noexcept override;
    STDMETHODIMP SetWindow(HWND hwnd) noexcept override;

private:
    HWND window_ = nullptr;
};

} // namespace kinovane
