// The frame's private messages (redraw, delete, the closing of its modeless
// tool windows) and the Output window's context menu.
#include "MainFrame.h"

#include "CommandIds.h"
#include "PictureWindow.h"
#include "PopupMenus.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace kinovane::shell {

bool CMainFrame::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM) noexcept
{
    if (message == kMsgRedrawView) {
        ComPtr<ICharacterView> view;
        if (SUCCEEDED(GetViewer(view.put())) && view)
            view->Redraw(FALSE);
        return true;
    }
    if (message == kMsgRunDelete) {
        OnCommand(commandids::kDelete);
        return true;
    }
    if (message >= kMsgModelessClosed && message < kMsgModelessClosed + modeless_.size()) {
        // The window is gone already; only its object is let go. The message
        // names the window that closed: one closed and opened again before
        // its message came keeps the slot for the new window.
        HeldWindow& held = modeless_[message - kMsgModelessClosed];
        if (held.window && held.window != reinterpret_cast<HWND>(wParam) && IsWindow(held.window))
            return true;
        held.window = nullptr;
        held.object = nullptr;
        if (message == kMsgModelessClosed + UINT(ModelessWindow::ShowTexture))
            pictureWindow_ = nullptr;
        // The menus check the windows that are open.
        RequestCommandStateUpdate();
        return true;
    }
    return false;
}

void CMainFrame::AttachModelessWindow(ModelessWindow which, IUnknown* object, HWND window) noexcept
{
    if (which >= ModelessWindow::Count)
        return;
    HeldWindow& held = modeless_[size_t(which)];
    if (held.window && held.window != window && IsWindow(held.window))
        DestroyWindow(held.window);
    held.object = ComPtr<IUnknown>(object);
    held.window = window;
}

IUnknown* CMainFrame::HeldModelessWindow(ModelessWindow which) const noexcept
{
    return which < ModelessWindow::Count ? modeless_[size_t(which)].object.Get() : nullptr;
}

HWND CMainFrame::HeldModelessWindowHandle(ModelessWindow which) const noexcept
{
    return which < ModelessWindow::Count ? modeless_[size_t(which)].window : nullptr;
}

void CMainFrame::CloseModelessWindows() noexcept
{
    for (HeldWindow& held : modeless_) {
        // A window that closes posts its message to a frame that is going: the object is let go here.
        if (held.window && IsWindow(held.window))
            DestroyWindow(held.window);
        held.window = nullptr;
        held.object = nullptr;
    }
    pictureWindow_ = nullptr;
}

LRESULT CALLBACK CMainFrame::OutputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR frame)
{
    if (message == WM_CONTEXTMENU) {
        reinterpret_cast<CMainFrame*>(frame)->OnOutputContextMenu(lParam);
        return 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, &CMainFrame::OutputProc, id);
    return DefSubclassProc(window, message, wParam, lParam);
}

void CMainFrame::OnOutputContextMenu(LPARAM point) noexcept
{
    // A menu opened from the keyboard comes with (-1, -1) and shows at (1, 1).
    const POINT at{std::max<LONG>(GET_X_LPARAM(point), 1), std::max<LONG>(GET_Y_LPARAM(point), 1)};
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kOutputMenu));
    if (!menu)
        return;
    const UINT chosen = TrackMenu(GetSubMenu(menu, 0), at, window_);
    DestroyMenu(menu);
    if (chosen == commandids::kCopy)
        SendMessageW(output_, WM_COPY, 0, 0);
    else if (chosen == kCommandClearOutput)
        ClearOutput();
}

void CMainFrame::ShowJointsMenu() noexcept
{
    POINT at{};
    GetCursorPos(&at);
    at = {std::max<LONG>(at.x, 1), std::max<LONG>(at.y, 1)};
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kJointsMenu));
    if (!menu)
        return;
    // The joints show until the Skeleton tree's hide filters hold their class.
    IQdObjectTree* skeletonTree = Tree(1);
    BSTR joint = SysAllocString(L"Joint");
    LONG index = -1;
    const bool shown = !skeletonTree || !joint || skeletonTree->FindHideFilter(joint, &index) != S_OK;
    HMENU popup = GetSubMenu(menu, 0);
    CheckMenuItem(popup, kCommandShowJoints, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
    const UINT chosen = TrackMenu(popup, at, window_);
    DestroyMenu(menu);
    if (chosen == kCommandShowJoints && skeletonTree && joint) {
        if (shown)
            skeletonTree->AddHideFilter(joint);
        else
            skeletonTree->RemoveHideFilter(joint);
    }
    SysFreeString(joint);
}

} // namespace kinovane::shell
