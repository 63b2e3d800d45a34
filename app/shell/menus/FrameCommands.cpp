/*
 * Ties the main frame to one user-interface root: Bind takes the root, creates the accelerator
 * table and fills the tool bar and menu bar from its Schema objects, and Unbind undoes this. In
 * between, the frame's window messages pass through HandleMessage to the menu manager, while the
 * manager and the listener call back through the two owner interfaces, whose methods mostly
 * forward to the frame. Right clicks on the tool bar take another path, a window subclass that
 * holds a raw pointer to the CFrameCommands object and opens the tool bar's own menu.
 */
#include "FrameCommands.h"

#include "CommandObjects.h"
#include "DialogStandIns.h"
#include "MainFrame.h"
#include "PopupMenus.h"
#include "Replaceable.h"
#include "com/ComIdentity.h"
#include "tree/ProgramServices.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace kinovane::shell {

namespace {

// Windows identifies a subclass by procedure and ID together, so installing and removing must both
// use this value.
constexpr UINT_PTR kToolbarSubclass = 1;

// A function-local static is built on first use, so code that runs during static initialisation
// can already reach it.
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

// The local copy keeps the function alive for the whole call, even if the command itself replaces
// the dispatcher. Exceptions stop here because leaving a noexcept function would end the program.
// An empty dispatcher falls through to the frame.
void CFrameCommands::RunCommand(UINT id) noexcept
{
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
    // The list is the document's: an entry that did not open has left it
    // already, and the menus were given the new list, so the manager has
    // nothing left to drop.
    frame_.OpenRecentFile(index);
    return true;
}

// The subclass carries this object's address, so it has to go before the object does. The tool bar
// window may already have been destroyed, hence the IsWindow test.
CFrameCommands::~CFrameCommands()
{
    Unbind();
    if (subclassed_ && IsWindow(subclassed_))
        RemoveWindowSubclass(subclassed_, &ToolbarProc, kToolbarSubclass);
}

IEditCharacter* CFrameCommands::Host() noexcept
{
    return static_cast<CHostPart*>(&frame_);
}

void CFrameCommands::Bind(IUserClassRoot* root) noexcept
{
    // Clearing first keeps a second Bind from adding to the old contents, and leaves everything
    // empty if the root is null or the query fails. The tool bar's subclass survives Unbind, so it
    // is installed only when the tool bar window differs from the one remembered.
    Unbind();
    // The frame hears the tool bar's right clicks.
    if (HWND toolbar = frame_.ToolBar();
        toolbar && toolbar != subclassed_ &&
        SetWindowSubclass(toolbar, &ToolbarProc, kToolbarSubclass, reinterpret_cast<DWORD_PTR>(this)))
        subclassed_ = toolbar;
    if (!root || FAILED(root->QueryInterface(IID_PPV_ARGS(root_.put()))))
        return;
    WriteLog(L"Creating accelerator table...");
    CAcceleratorTable::Create(*this, root_.Get(), table_);
    mainMenu_ = ObjectAt(root_.Get(), L"./Schema/MainMenu");
    WriteLog(L"Creating toolbar...");
    menus_.AttachToolbar(frame_.ToolBar());
    if (const ComPtr<IUserObject> toolbar = ObjectAt(root_.Get(), L"./Schema/MainToolbar"))
        menus_.AddToolbarItems(toolbar.Get(), true);
    WriteLog(L"Creating main menu...");
    if (HWND window = frame_.Window()) {
        HMENU bar = GetMenu(window);
        if (bar && mainMenu_)
            menus_.FillMenu(bar, mainMenu_.Get(), true, false);
        // Windows does not repaint a menu bar when its items change. This runs even when nothing
        // was filled, since Unbind has just cleared the bar.
        DrawMenuBar(window);
    }
    ToolbarChanged();
}

// Safe to repeat: Bind and the destructor both call it, whether or not anything is bound. The
// table gets Term before its release because dropping this reference need not destroy it if others
// hold one.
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
    // The WM_COMMAND path never passes result on, so zero is what a handled command answers.
    result = 0;
    if (message == WM_COMMAND)
        return menus_.OnCommand(wParam, lParam);
    // The pop-up is filled from the scripts' states as it opens: they are
    // brought up to date first.
    if (message == WM_INITMENUPOPUP)
        frame_.UpdatePendingCommandStates();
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

// The caller gets its own reference, which outlives a later Unbind; it is null while no main menu
// is bound.
ComPtr<IUserObject> CFrameCommands::OwnerMainMenu() noexcept
{
    return mainMenu_;
}

// Sends the frame its present client size, so its size handling runs again although nothing was
// resized. A client rectangle starts at 0,0, so right and bottom are the width and height: an 800
// by 600 area sends 800 and 600. SendMessageW returns only after the frame has handled it.
void CFrameCommands::ToolbarChanged() noexcept
{
    HWND window = frame_.Window();
    RECT client;
    if (window && GetClientRect(window, &client))
        SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void CFrameCommands::PreferenceChanged(IUserObject* object, const wchar_t* name, const VARIANT& value) noexcept
{
    frame_.OnPreferenceChanged(object, name, value);
}

void CFrameCommands::ShowObjectContextMenu(IUserObject* object, int x, int y, bool showDefault) noexcept
{
    IUserObject* folders[] = {root_.Get()};
    if (root_)
        menus_.ShowContextMenu(frame_.Window(), x, y, object, folders, 1, showDefault);
}

void CFrameCommands::StartTool(IVisualPlugin* tool) noexcept
{
    pluginhost::CPluginLoader* plugins = frame_.Plugins();
    if (!plugins || !tool)
        return;
    // A tool starts once however often its object comes back.
    const auto& tools = plugins->Tools();
    // One COM object can be reached through interface pointers of different values, so held tools
    // are compared by identity.
    if (std::none_of(tools.begin(), tools.end(), [tool](const auto& held) { return SameComObject(held.Get(), tool); }))
        plugins->StartTool(tool);
}

void CFrameCommands::StopTool(IVisualPlugin* tool) noexcept
{
    pluginhost::CPluginLoader* plugins = frame_.Plugins();
    if (!plugins || !tool)
        return;
    // Only a tool the loader lists is stopped; any other is ignored.
    const auto& tools = plugins->Tools();
    if (std::any_of(tools.begin(), tools.end(), [tool](const auto& held) { return SameComObject(held.Get(), tool); }))
        plugins->StopTool(tool);
}

int CFrameCommands::DebugScript(IUserObject* script, IUserObject* debugInfo) noexcept
{
    return EditScriptText(Host(), script, L"ScriptCode", debugInfo);
}

// The data argument is the this pointer that Bind registered. A right click ends here and does not
// reach the tool bar's own procedure. The GET_X_LPARAM and GET_Y_LPARAM macros keep the sign: a
// low word of 0xFFFB gives -5, where LOWORD would give 65531.
LRESULT CALLBACK CFrameCommands::ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR data)
{
    if (message == WM_RBUTTONDOWN) {
        auto* self = reinterpret_cast<CFrameCommands*>(data);
        self->OnToolbarContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

HRESULT CFrameCommands::OnToolbarContextMenu(POINT point) noexcept
{
    HWND toolbar = menus_.Toolbar();
    if (!toolbar)
        return E_FAIL;
    const ComPtr<IUserObject> button(menus_.ButtonObjectAt(point));
    // With no button under the point the tool bar object stands in; target only decides whether a
    // menu is shown at all.
    const ComPtr<IUserObject> target = button ? button : ObjectAt(root_.Get(), L"./Schema/MainToolbar");
    if (!target)
        return E_FAIL;
    // The references in button and script keep both objects alive while the menu is open, even if
    // the interface is bound anew meanwhile.
    const ComPtr<IUserObject> script = button ? ScriptOf(button.Get()) : nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return E_OUTOFMEMORY;
    if (button) {
        AppendMenuW(menu, MF_STRING, kCommandRemoveButton, L"Remove Button");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    AppendMenuW(menu, MF_STRING, kCommandEditToolbar, L"Edit Toolbar...");
    if (script && HasProperty(script.Get(), L"ScriptCode"))
        AppendMenuW(menu, MF_STRING, kCommandEditButtonScript, L"Edit Script...");
    // The point is relative to the tool bar, but a pop-up is placed in screen coordinates: with
    // the tool bar's origin at 100,50, the point 30,10 becomes 130,60.
    POINT screen = point;
    ClientToScreen(toolbar, &screen);
    const UINT chosen = TrackMenu(menu, screen, frame_.Window());
    DestroyMenu(menu);
    switch (chosen) {
    case kCommandEditToolbar:
        // Goes through RunCommand so that a replaced dispatcher receives it too; the other two
        // choices act on the clicked button's objects and are carried out here.
        RunCommand(kCommandEditToolbar);
        break;
    case kCommandEditButtonScript:
        if (script)
            EditScriptText(Host(), script.Get(), L"ScriptCode", nullptr);
        break;
    case kCommandRemoveButton:
        // The button goes with its object, through the removal event.
        if (button)
            button->RemoveSelf();
        break;
    default:
        break;
    }
    return S_OK;
}

} // namespace kinovane::shell
