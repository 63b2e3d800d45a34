/*
 * Connects the main frame to the scripted menus, toolbar and accelerators of a class root. Bind
 * builds them from the root's schema objects and Unbind takes them down again, while HandleMessage
 * passes the window's messages to the menu manager. Commands go to a replaceable dispatcher when
 * one is set, otherwise to the frame.
 */
#include "FrameCommands.h"

#include "CommandObjects.h"
#include "MainFrame.h"
#include "Replaceable.h"

namespace kinovane::shell {

namespace {

CReplaceable<CommandDispatcher>& Dispatcher()
{
    static CReplaceable<CommandDispatcher> dispatcher;
    return dispatcher;
}

} // namespace

CommandDispatcher SetCommandDispatcher(CommandDispatcher dispatcher)
{
    return Dispatcher().Replace(std::move(dispatcher));
}

void CFrameCommands::RunCommand(UINT id) noexcept
{
    // A dispatcher that is set takes the command entirely: even if it throws, the frame does not
    // run the command as well.
    if (const CommandDispatcher dispatcher = Dispatcher().Current()) {
        try {
            dispatcher(id);
        } catch (...) {
        }
        return;
    }
    frame_.OnCommand(id);
}

bool CFrameCommands::OpenRecentFile(size_t index) noexcept
{
    return frame_.OpenRecentFile(index);
}

// Unbinding first makes a repeated call replace the old menus instead of adding to them. A null
// root therefore just clears.
void CFrameCommands::Bind(IUserClassRoot* root) noexcept
{
    Unbind();
    if (!root || FAILED(root->QueryInterface(IID_PPV_ARGS(root_.put()))))
        return;
    mainMenu_ = ObjectAt(root_.Get(), L"./Schema/MainMenu");
    menus_.AttachToolbar(frame_.ToolBar());
    // The toolbar is attached above, before its items are added. A missing toolbar or menu object
    // is skipped and the rest is still built.
    if (const ComPtr<IUserObject> toolbar = ObjectAt(root_.Get(), L"./Schema/MainToolbar"))
        menus_.AddToolbarItems(toolbar.Get(), true);
    if (HWND window = frame_.Window()) {
        HMENU bar = GetMenu(window);
        if (bar && mainMenu_)
            menus_.FillMenu(bar, mainMenu_.Get(), true, false);
        DrawMenuBar(window);
    }
    CAcceleratorTable::Create(*this, root_.Get(), table_);
    ToolbarChanged();
}

// Can be called when nothing is bound. The accelerator table is terminated before its reference is
// released, and the root goes last.
void CFrameCommands::Unbind() noexcept
{
    if (table_) {
        table_->Term();
        table_.Reset();
    }
    menus_.DetachToolbar();
    if (HWND window = frame_.Window())
        CMenuManager::ClearMenu(GetMenu(window));
    mainMenu_.Reset();
    root_.Reset();
}

bool CFrameCommands::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    if (message == WM_COMMAND)
        return menus_.OnCommand(wParam, lParam);
    return menus_.OnOwnerMessage(message, wParam, lParam, result);
}

void CFrameCommands::RequestCommandStateUpdate(bool now) noexcept
{
    if (now)
        frame_.UpdateCommandStates();
    else
        frame_.RequestCommandStateUpdate();
}

HWND CFrameCommands::OwnerWindow() noexcept
{
    return frame_.Window();
}

ComPtr<IUserObject> CFrameCommands::OwnerMainMenu() noexcept
{
    return mainMenu_;
}

void CFrameCommands::ToolbarChanged() noexcept
{
    HWND window = frame_.Window();
    RECT client;
    // Sends the window its present client size, so that its WM_SIZE handling runs again although
    // the window itself has not changed size.
    if (window && GetClientRect(window, &client))
        SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void CFrameCommands::PreferenceChanged(IUserObject* object, const wchar_t* name, const VARIANT& value) noexcept
{
    frame_.OnPreferenceChanged(object, name, value);
}

void CFrameCommands::ShowObjectContextMenu(IUserObject* object, int x, int y, bool showDefault) noexcept
{
    // The root is the only folder offered, matching the count of 1 below. Without a bound root no
    // menu is shown.
    IUserObject* folders[] = {root_.Get()};
    if (root_)
        menus_.ShowContextMenu(frame_.Window(), x, y, object, folders, 1, showDefault);
}

} // namespace kinovane::shell
