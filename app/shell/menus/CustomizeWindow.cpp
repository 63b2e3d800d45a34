/*
 * Runs the window in which the user interface is customized, with a shortcut tree, a property
 * browser and a menu bar and tool bar of its own. Two object trees are involved: the program's
 * interface, which is edited, and a private one that supplies this window's commands. A selection
 * in the tree is passed to the browser and schedules a refresh of the command states, while a
 * command's script reports back through onEvent, which runs the matching action. The undo history,
 * clipboard and mirror are tied to the edited root, so they are unbound before that root is reset
 * and when the window is destroyed.
 */
#include "CustomizeWindow.h"

#include "BindingsDialog.h"
#include "CommandObjects.h"
#include "ControlHost.h"
#include "DialogStandIns.h"
#include "ModalWindow.h"
#include "ObjectTree.h"
#include "ProgramServicesSetup.h"
#include "PropertyProvider.h"
#include "SchemaMirror.h"
#include "SchemaExport.h"
#include "SchemaResource.h"
#include "ShortcutTree.h"
#include "SinkAdvise.h"
#include "TextConversion.h"
#include "UserEventRaiser.h"
#include "classes/BuiltinClassIDs.h"
#include "classes/UserClassRoot.h"
#include "clipboard/ObjectClipboard.h"
#include "clipboard/UserObjectClipboard.h"
#include "FileDialogs.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"
#include "com/BestEffort.h"

#include <commctrl.h>

namespace kinovane::shell {

namespace {

constexpr const wchar_t* kBrowserClass = L"local@properties.dll/{30EB490E-6FFE-11D5-A1ED-0020781851AC}";
// Pairs of a label and a pattern, each ended by a null. The null that the compiler adds after the
// last one forms the double null that ends the list.
constexpr char kSchemaFilters[] = "XML Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";
constexpr size_t kPathSize = 260;
constexpr LONG kUndoDepth = 100;
constexpr UINT kStateDelayMs = 100;
constexpr UINT kLockRetryMs = 10;
constexpr UINT_PTR kToolbarSubclass = 1;
constexpr int kMargin = 5;
// Everything below the tool bar starts here.
constexpr int kPanesTop = 30;
// The shortcut bar's column and where the browser's begins.
constexpr int kBarLeft = 10;
// The bar keeps a fixed width of 230 - 10 = 220 pixels; the browser takes the rest of the window.
constexpr int kBarRight = 230;
constexpr int kBrowserLeft = 239;
constexpr int kPaneGap = 10;
// Edit commands the shortcut bar's tree runs, as Exec numbers them.
constexpr DWORD kExecCut = 11;
constexpr DWORD kExecCopy = 12;
constexpr DWORD kExecPaste = 13;
constexpr DWORD kExecDelete = 18;
constexpr DWORD kExecRename = 28;

// The root answers for its top object through QueryInterface. A null root, or one that does not
// answer, gives null, so callers test only the result.
ComPtr<IUserObject> TopOf(IUserClassRoot* root) noexcept
{
    ComPtr<IUserObject> top;
    if (root)
        BestEffort(root->QueryInterface(IID_PPV_ARGS(top.put())));
    return top;
}

// Tells whether the history has a step to undo or redo. The member pointer lets both questions
// share this code, and a call that succeeds without a text counts as no step.
bool HasText(HRESULT (CUndoHandler::*last)(BSTR*) noexcept, CUndoHandler* handler) noexcept
{
    if (!handler)
        return false;
    BSTR text = nullptr;
    const bool has = SUCCEEDED((handler->*last)(&text)) && text;
    SysFreeString(text);
    return has;
}

} // namespace

// Attach takes over the reference the new object starts with, so the caller's pointer is its only
// owner. On failure the pointer is null.
HRESULT CCustomizeWindow::Create(ICustomizeOwner& owner, IEditCharacter* host, ComPtr<CCustomizeWindow>& out) noexcept
{
    out = nullptr;
    auto* made = new (std::nothrow) CCustomizeWindow(owner, host);
    if (!made)
        return E_OUTOFMEMORY;
    out.Attach(made);
    return S_OK;
}

CCustomizeWindow::CCustomizeWindow(ICustomizeOwner& owner, IEditCharacter* host) noexcept
    : owner_(owner), host_(host), menus_(*this)
{
}

CCustomizeWindow::~CCustomizeWindow()
{
    // OnDestroy leaves window_ set, so the handle may belong to a window that is already gone.
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

CUndoHandler* CCustomizeWindow::UndoHandler() const noexcept
{
    return undoHandler_.Get();
}

HWND CCustomizeWindow::BrowserWindow() const noexcept
{
    return browserHost_ ? browserHost_->ControlWindow() : nullptr;
}

HWND CCustomizeWindow::CreateCustomizeWindow() noexcept
{
    // A second call returns the window that is there instead of creating another.
    if (window_)
        return window_;
    window_ = uikit::CreateHeldDialog(this, kCustomizeWindowTemplate, owner_.OwnerWindow());
    return window_;
}

INT_PTR CCustomizeWindow::RunModal() noexcept
{
    if (!CreateCustomizeWindow())
        return 0;
    // The loop destroys the window; the object may go with it.
    const ComPtr<CCustomizeWindow> keep(this);
    return uikit::RunModalWindow(window_);
}

BOOL CCustomizeWindow::OnDialogInit(HWND window) noexcept
{
    // This runs while the dialog is still being created, before CreateCustomizeWindow has its
    // return value. The handle must be stored first, because the child windows made next use it as
    // their parent.
    window_ = window;
    OnInitDialog();
    return TRUE;
}

// Returns true when the message is done with and result holds the answer, false to leave it to the
// default processing. Messages not listed here are offered to the menu manager.
bool CCustomizeWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (message) {
    case WM_DESTROY:
        OnDestroy();
        return false;
    case WM_SIZE:
        OnSize();
        return true;
    case WM_CLOSE:
        // Only ends the modal loop; the window is destroyed by that loop and the clean-up happens
        // in WM_DESTROY.
        uikit::EndModalWindow(window_, 0);
        return true;
    case WM_TIMER:
        if (wParam != kTimerCustomizeStates)
            return false;
        // Windows timers repeat, so this one is stopped to give one refresh per request. It has to
        // be stopped before the refresh, which may start it again when the tree is locked.
        KillTimer(window_, kTimerCustomizeStates);
        UpdateCustomizeStates();
        return true;
    case WM_COMMAND:
        OnMenuCommand(wParam, lParam);
        // Left to the default processing as well.
        return false;
    case uikit::kMsgModalKeyQuery:
        // Every key goes to the focused control: no binding fires here.
        result = 1;
        return true;
    default:
        return menus_.OnOwnerMessage(message, wParam, lParam, result);
    }
}

LRESULT CALLBACK CCustomizeWindow::ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR)
{
    // The tool bar never takes the focus from the tree or the browser.
    if (message == WM_SETFOCUS)
        return 0;
    return DefSubclassProc(window, message, wParam, lParam);
}

// The order matters. The browser and the shortcut bar must exist before BindToUIRoot connects
// them, and the menu and the tool bar before CreateCustomizeRoot fills them.
void CCustomizeWindow::OnInitDialog() noexcept
{
    if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(201)))
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SetMenu(window_, CreateMenu());
    CreateBrowser();
    CreateShortcutBar();
    CreateToolbar();
    OnSize();
    // Comes before the binding because BindToUIRoot sets up the mirror only when there is an edit
    // manager.
    panes::PrepareBrowser(browser_.Get(), 0, 135, editManager_, provider_);
    BindToUIRoot();
    CreateCustomizeRoot();
    if (shortcuts_) {
        try {
            // Two sinks on the same tree, one for each event interface. The list owns both
            // connections, and OnDestroy ends them by clearing it.
            shortcutAdvises_.push_back(std::make_unique<CSinkAdvise>(static_cast<IShortcutTree*>(shortcuts_.Get()),
                                                                     static_cast<IQdCollectionEvents*>(this),
                                                                     __uuidof(IQdCollectionEvents)));
            shortcutAdvises_.push_back(std::make_unique<CSinkAdvise>(static_cast<IShortcutTree*>(shortcuts_.Get()),
                                                                     static_cast<ITreeEventSink*>(this),
                                                                     __uuidof(ITreeEventSink)));
        } catch (...) {
            // Out of memory: the tree's selections stay unheard.
        }
        // An object selected before the window opened is selected in the tree only now, when the
        // sinks can hear of it.
        if (selected_) {
            IUnknown* objects[1] = {selected_.Get()};
            shortcuts_->SelectObjects(1, objects, kTreeSelected);
        }
    }
    // The setting may be older than the window, so it is applied once the script and the tree that
    // show it exist.
    SetShowHidden(showHidden_);
    UpdateCustomizeStates();
}

// On failure the pointers stay null and the window opens without a browser; the layout, selection
// and clean-up code test for that. The size of 5 by 5 lasts only until OnSize.
void CCustomizeWindow::CreateBrowser() noexcept
{
    CControlHost* host = nullptr;
    if (FAILED(CControlHost::CreateInstance(&host)) || !host)
        return;
    browserHost_.Attach(host);
    ComPtr<IDispatch> control;
    if (FAILED(CreateHostedControl(host, window_, nullptr, kBrowserClass, 0, 0, 5, 5, control.put(), TRUE)) ||
        !control) {
        browserHost_ = nullptr;
        return;
    }
    control.As(&browserSelection_);
    control.As(&browser_);
}

void CCustomizeWindow::CreateShortcutBar() noexcept
{
    panes::CShortcutTree* made = nullptr;
    if (FAILED(panes::CShortcutTree::Create(&made)) || !made)
        return;
    shortcuts_.Attach(made);
    // A tree without its window is dropped, so a tree that is kept had its bar created.
    if (!made->CreateBarWindow(window_, RECT{0, 0, 250, 250}, WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS))
        shortcuts_ = nullptr;
}

void CCustomizeWindow::CreateToolbar() noexcept
{
    toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | TBSTYLE_TRANSPARENT, 0, 0, 5,
                               5, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!toolbar_)
        return;
    SetWindowSubclass(toolbar_, &ToolbarProc, kToolbarSubclass, 0);
    menus_.AttachToolbar(toolbar_);
}

// Builds the private tree with this window's menu, tool bar and scripts. If the root can't be
// made, the window stays usable for editing but has no commands.
void CCustomizeWindow::CreateCustomizeRoot() noexcept
{
    if (!host_ ||
        FAILED(host_->CreateUserInterface(L"CustomizeUI", L"UserInterface", nullptr, customClassRoot_.put())) ||
        !customClassRoot_)
        return;
    customRoot_ = TopOf(customClassRoot_.Get());
    if (!customRoot_)
        return;
    ComPtr<IUserClass> commandClass;
    ComPtr<IUserObject> commandObject;
    // Listening on the class object before the schema is loaded means that no script has to be
    // connected by itself. onEvent then picks out the objects it wants.
    if (SUCCEEDED(customRoot_->GetClassByName(L"Command", commandClass.put())) && commandClass &&
        SUCCEEDED(commandClass.As(&commandObject))) {
        try {
            commandEvents_ =
                std::make_unique<CEventConnection>(commandObject.Get(), static_cast<IKinovaneEvents*>(this),
                                                   eventProperty | eventMethodCall, SOURCE_PHASE, nullptr, ltClass);
        } catch (...) {
            // Out of memory: the window's commands do nothing.
        }
    }
    // A program without the resource gets an empty menu bar and tool bar.
    LoadSchemaResource(kCustomizeSchemaResource, customClassRoot_.Get());
    if (const ComPtr<IUserObject> toolbar = ObjectAt(customRoot_.Get(), L"./Schema/MainToolbar"))
        menus_.AddToolbarItems(toolbar.Get(), true);
    if (const ComPtr<IUserObject> bar = OwnerMainMenu())
        menus_.FillMenu(GetMenu(window_), bar.Get(), true, false);
    RequestCommandStateUpdate(true);
    // Windows does not redraw a menu bar by itself when its items change after the window was
    // created.
    DrawMenuBar(window_);
}

// Ties the window's helpers to the root the owner has at this moment. It runs at start and again
// after a reset, each time matched by UnbindFromUIRoot.
void CCustomizeWindow::BindToUIRoot() noexcept
{
    uiRoot_ = owner_.UserInterfaceRoot();
    const ComPtr<IUserObject> top = TopOf(uiRoot_.Get());
    if (!top)
        return;
    // The undo handler comes first because the menus, the clipboard and the root are all handed
    // this one, so their changes end up in the same history.
    if (SUCCEEDED(CUndoHandler::Create(ComponentUndoManagers(), undoHandler_)) && undoHandler_) {
        undoHandler_->Init(this, host_.Get(), top.Get(), kUndoDepth);
        menus_.SetUndoHandler(undoHandler_.Get());
    }
    if (editManager_) {
        mirror_.Attach(new (std::nothrow) CSchemaMirror());
        if (mirror_)
            mirror_->Attach(uiRoot_.Get(), editManager_.Get(), host_.Get());
    }
    if (SUCCEEDED(CObjectClipboard::Create(clipboard_)) && clipboard_)
        clipboard_->Attach(window_, top.Get(), undoHandler_.Get());
    // The tree gets the clipboard as well as the root, since it carries out Cut, Copy and Paste
    // for this window.
    if (shortcuts_) {
        shortcuts_->SetRoot(top.Get());
        ComPtr<IUnknown> clipboard;
        if (clipboard_)
            BestEffort(clipboard_->QueryInterface(IID_PPV_ARGS(clipboard.put())));
        BestEffort(shortcuts_->putref_Clipboard(clipboard.Get()));
    }
    // From here on every change of user-interface objects is a step of this window's history.
    uiRoot_->SetUndoEventHandler(undoHandler_.Get());
}

// Takes apart what BindToUIRoot set up. Each part is tested first, so it also works after a
// binding that was only partly made, or when called a second time.
void CCustomizeWindow::UnbindFromUIRoot() noexcept
{
    // The browser and the tree let go of their objects first, while the root is still there.
    if (browserSelection_)
        browserSelection_->SelectObjects(0, nullptr, kTreeSelected);
    if (shortcuts_) {
        shortcuts_->SetRoot(nullptr);
        BestEffort(shortcuts_->putref_Clipboard(nullptr));
    }
    // Cut off before the history is cleared, so no new step can reach it from the root during the
    // clean-up.
    if (uiRoot_)
        uiRoot_->SetUndoEventHandler(nullptr);
    selected_ = nullptr;
    if (clipboard_) {
        clipboard_->Detach();
        clipboard_ = nullptr;
    }
    if (mirror_) {
        mirror_->Detach();
        mirror_ = nullptr;
    }
    // The menu manager gives up the handler before this window releases its own reference.
    menus_.SetUndoHandler(nullptr);
    if (undoHandler_) {
        // Units hold objects of the root: the history goes with the binding.
        undoHandler_->Clear();
        undoHandler_ = nullptr;
    }
    uiRoot_ = nullptr;
}

// Goes from the outside inwards: the timer and the event connections end first, so nothing calls
// back into a half-dismantled window, and the private root goes last because the menu still holds
// its objects.
void CCustomizeWindow::OnDestroy() noexcept
{
    KillTimer(window_, kTimerCustomizeStates);
    shortcutAdvises_.clear();
    commandEvents_.reset();
    UnbindFromUIRoot();
    if (provider_) {
        provider_->Disconnect();
        provider_ = nullptr;
    }
    // The window's own pointers to the control are released before its host detaches it.
    browser_ = nullptr;
    browserSelection_ = nullptr;
    editManager_ = nullptr;
    if (browserHost_) {
        browserHost_->DetachControl();
        browserHost_ = nullptr;
    }
    if (shortcuts_) {
        if (HWND bar = shortcuts_->Handle())
            DestroyWindow(bar);
        shortcuts_ = nullptr;
    }
    menus_.DetachToolbar();
    if (toolbar_)
        RemoveWindowSubclass(toolbar_, &ToolbarProc, kToolbarSubclass);
    toolbar_ = nullptr;
    // The items' objects belong to the private root, so the menu goes before that root does.
    // Taking it off the window afterwards keeps Windows from destroying it a second time along
    // with the window.
    CMenuManager::DestroyMenuAndObjects(GetMenu(window_));
    SetMenu(window_, nullptr);
    customMainMenu_ = nullptr;
    customRoot_ = nullptr;
    if (customClassRoot_ && host_)
        host_->DestroyRoot(customClassRoot_.Get());
    customClassRoot_ = nullptr;
}

// With a client area of 800 by 600 the margin leaves 5 to 795 and 5 to 595, so bottom becomes 585.
// The bar then stands at 10, 30 with a size of 220 by 555, and the browser reaches from 239 to 785
// and from 30 to 585.
void CCustomizeWindow::OnSize() noexcept
{
    RECT client{};
    GetClientRect(window_, &client);
    InflateRect(&client, -kMargin, -kMargin);
    const int bottom = client.bottom - kPaneGap;
    if (shortcuts_ && shortcuts_->Handle())
        MoveWindow(shortcuts_->Handle(), kBarLeft, kPanesTop, kBarRight - kBarLeft, bottom - kPanesTop, TRUE);
    if (browserHost_) {
        const RECT place{kBrowserLeft, kPanesTop, client.right - kPaneGap, bottom};
        browserHost_->OnPosRectChange(&place);
    }
}

void CCustomizeWindow::OnMenuCommand(WPARAM wParam, LPARAM lParam) noexcept
{
    // An item without a script does nothing, without a word.
    menus_.OnCommand(wParam, lParam, false);
}

// Refreshes at once or after a delay. Setting the timer again restarts the wait, so a burst of
// requests ends in a single refresh 100 ms after the last one.
void CCustomizeWindow::RequestCommandStateUpdate(bool now) noexcept
{
    if (now)
        UpdateCustomizeStates();
    else if (window_)
        SetTimer(window_, kTimerCustomizeStates, kStateDelayMs, nullptr);
}

HRESULT CCustomizeWindow::OnUndoChanged(BOOL refreshNow)
{
    RequestCommandStateUpdate(refreshNow != FALSE);
    return S_OK;
}

ComPtr<IUserObject> CCustomizeWindow::OwnerMainMenu() noexcept
{
    // Looked up once and then kept; OnDestroy drops it before the root it belongs to.
    if (!customMainMenu_ && customRoot_)
        customMainMenu_ = ObjectAt(customRoot_.Get(), L"./Schema/MainMenu");
    return customMainMenu_;
}

void CCustomizeWindow::UpdateCustomizeStates() noexcept
{
    if (!customRoot_)
        return;
    // The states can't be worked out while the tree is locked, so a short timer tries again after
    // 10 ms. Without a window there is nothing to carry the timer and the refresh is dropped.
    if (TreeLock().IsHeld()) {
        if (window_)
            SetTimer(window_, kTimerCustomizeStates, kLockRetryMs, nullptr);
        return;
    }
    ++stateUpdates_;
    DWORD flags = 0;
    if (selected_) {
        selected_->GetFlags(0xFFFFFFFF, &flags);
        // An object without a parent is treated as a system object, which turns RestoreDefaults
        // off for it below.
        if (!ParentOf(selected_.Get()))
            flags |= kFlagSystem;
    }
    const ComPtr<IUserObject> scripts = ObjectAt(customRoot_.Get(), L"./Schema/Scripts");
    if (scripts) {
        // Demands all the given bits: Cut needs copy and delete together, so flags with copy alone
        // give 0.
        auto has = [flags](DWORD bits) { return LONG((flags & bits) == bits); };
        const bool canPaste = window_ && CanPasteUserObject(window_, selected_.Get()) != 0;
        // Command states are no edits and must not become undo steps. The call has to be paired
        // with the one below, so there must be no early return between them.
        customRoot_->PreventUndoUnits(TRUE);
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Undo",
                                       HasText(&CUndoHandler::GetLastUndoDescription, undoHandler_.Get()));
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Redo",
                                       HasText(&CUndoHandler::GetLastRedoDescription, undoHandler_.Get()));
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Cut", has(kFlagCopy | kFlagDelete));
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Copy", has(kFlagCopy));
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Paste", canPaste);
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Delete", has(kFlagDelete));
        CMenuManager::SetScriptEnabled(scripts.Get(), L"Rename", has(kFlagRename));
        CMenuManager::SetScriptEnabled(scripts.Get(), L"RestoreDefaults", (flags & kFlagSystem) == 0);
        customRoot_->PreventUndoUnits(FALSE);
    }
    // Comes after the writes so that the tool bar picks up the new states.
    menus_.UpdateToolbarStates();
}

// Keeps the stored setting, the script's check mark and the tree's filter in step. Whatever does
// not exist yet is skipped, and OnInitDialog calls this again to catch up.
void CCustomizeWindow::SetShowHidden(bool show) noexcept
{
    showHidden_ = show;
    if (customRoot_)
        if (const ComPtr<IUserObject> script = ObjectAt(customRoot_.Get(), L"./Schema/Scripts/ShowHidden"))
            SetLong(script.Get(), L"Checked", show ? 1 : 0);
    if (shortcuts_)
        shortcuts_->SetHiddenFlags(kFlagHidden, show ? 0 : kFlagHidden);
}

void CCustomizeWindow::RestorePropertyDefaults() noexcept
{
    if (!selected_)
        return;
    // The events set off by the writes below could change selected_. The local pointer makes sure
    // that the group is closed on the same object it was opened on.
    const ComPtr<IUserObject> object = selected_;
    object->BeginUndoGroup(L"Restore Defaults");
    ComPtr<IUserClass> cls;
    ComPtr<IEnumUserObjects> properties;
    LONG count = 0;
    if (SUCCEEDED(object->GetClass(cls.put())) && cls && SUCCEEDED(cls->GetPropertiesAll(properties.put(), &count)) &&
        properties) {
        try {
            for (const ComPtr<IUserObject>& property : DrainObjects(properties.Get())) {
                const std::wstring name = NameOf(property.Get());
                // These two properties keep their values, and one without a name can't be
                // addressed by SetValueByName.
                if (name.empty() || SameNoCase(name.c_str(), L"_guid") || SameNoCase(name.c_str(), L"_version"))
                    continue;
                // A property is restored by writing an empty value to it, not by looking up its
                // default here.
                VARIANT empty;
                VariantInit(&empty);
                object->SetValueByName(name.c_str(), &empty);
            }
        } catch (...) {
            // Out of memory: the properties reached so far are restored.
        }
    }
    // Reached after a caught exception as well, so the group opened above is closed either way and
    // one Undo takes back all the properties.
    object->EndUndoGroup(TRUE);
}

void CCustomizeWindow::ShowInBrowser(IUserObject* object) noexcept
{
    if (!browserSelection_)
        return;
    // Selecting zero objects clears the browser, so a null object is turned into an empty
    // selection and not into a list with a null in it.
    IUnknown* objects[1] = {object};
    browserSelection_->SelectObjects(object ? 1 : 0, object ? objects : nullptr, kTreeSelected);
}

void CCustomizeWindow::ImportObjects() noexcept
{
    const ComPtr<IUserObject> top = TopOf(uiRoot_.Get());
    char path[kPathSize] = {};
    if (!top || !BrowseOpenFile(window_, kSchemaFilters, "Import Schema", path, nullptr))
        return;
    // LoadSchemaFile is called on the concrete class, not through the root's interface. With a
    // root of another kind the import ends without a message.
    auto* record = dynamic_cast<CUserClassRoot*>(uiRoot_.Get());
    if (!record)
        return;
    // The whole import becomes one undo step. The group is closed before the result is looked at,
    // so a failed import does not leave it open behind the message box.
    top->BeginUndoGroup(L"Import Schema");
    const HRESULT loaded = record->LoadSchemaFile(AnsiToWide(path).c_str(), 0, 0, false, nullptr);
    top->EndUndoGroup(TRUE);
    if (FAILED(loaded))
        ReportMessage(window_, L"The file could not be imported: it is no schema that can be read.", L"Import Schema",
                      MB_OK | MB_ICONERROR);
}

void CCustomizeWindow::ExportObjects() noexcept
{
    ExportCheckedSchema(window_, uiRoot_.Get());
}

void CCustomizeWindow::ResetUserInterface() noexcept
{
    if (ReportMessage(window_,
                      L"This will reset all user interface elements to their default state.\n"
                      L"Any changes that have not been saved by exporting will be\n"
                      L"lost.  Do you still want to continue?",
                      L"Warning", MB_YESNO) != IDYES)
        return;
    // The history, the clipboard, the mirror and the selection refer to the old objects, so they
    // are let go before the owner resets them. BindToUIRoot then asks the owner for its root again
    // and starts an empty history.
    UnbindFromUIRoot();
    owner_.ResetUserInterface();
    BindToUIRoot();
    UpdateCustomizeStates();
}

// Maps a script's CommandID to its action; an unknown id does nothing.
void CCustomizeWindow::ExecuteCommand(UINT id) noexcept
{
    // The edit commands are passed to the shortcut tree, so they act on the tree's selection.
    // Without a tree they do nothing.
    auto exec = [this](DWORD command) {
        if (shortcuts_)
            shortcuts_->Exec(nullptr, command, 0, nullptr, nullptr);
    };
    switch (id) {
    case kCommandSaveUI:
        owner_.SaveUserInterfaceFile();
        break;
    case kCommandExportUI:
        ExportObjects();
        break;
    case kCommandImportUI:
        ImportObjects();
        break;
    case kCommandResetUI:
        ResetUserInterface();
        break;
    case kCommandShowHidden:
        SetShowHidden(!showHidden_);
        break;
    case kCommandRestoreDefaults:
        RestorePropertyDefaults();
        break;
    case kCommandLoadBindings:
        if (const ComPtr<IUserObject> top = TopOf(uiRoot_.Get()))
            LoadBindings(window_, top.Get());
        break;
    case kCommandSaveBindings:
        if (const ComPtr<IUserObject> top = TopOf(uiRoot_.Get()))
            SaveBindingsAs(window_, top.Get());
        break;
    case kCommandSetMouseConfig:
        if (const ComPtr<IUserObject> view = ObjectAt(TopOf(uiRoot_.Get()).Get(), L"./Schema/Preferences/View")) {
            // The value only borrows the pointer held by selected_. No reference was added, so it
            // must not be cleared with VariantClear, which would release one that selected_ still
            // needs.
            VARIANT value;
            V_VT(&value) = VT_UNKNOWN;
            V_UNKNOWN(&value) = selected_.Get();
            view->SetValueByName(L"MouseConfig", &value);
        }
        break;
    case kCommandUndo:
        if (undoHandler_)
            undoHandler_->Undo(1);
        break;
    case kCommandRedo:
        if (undoHandler_)
            undoHandler_->Redo(1);
        break;
    case kCommandCut:
        exec(kExecCut);
        break;
    case kCommandCopyObject:
        exec(kExecCopy);
        break;
    case kCommandPaste:
        exec(kExecPaste);
        break;
    case kCommandDelete:
        exec(kExecDelete);
        break;
    case kCommandRename:
        exec(kExecRename);
        break;
    default:
        break;
    }
}

// A command takes two passes. Setting Invoke makes this method call run on the script, and that
// call arrives here as a second event, which reads the CommandID and acts. A direct call of run
// therefore works just as well. Events of objects that are not scripts are ignored.
STDMETHODIMP CCustomizeWindow::onEvent(tagVornEvent* event) noexcept
{
    if (!event || !event->obj || !DerivesFromId(event->obj, kClassUIScript))
        return S_OK;
    if (event->type == eventProperty && SameNoCase(event->prop.Name, L"Invoke")) {
        event->obj->InvokeMethod(L"run", nullptr, 0, nullptr, 0);
    } else if (event->type == eventMethodCall && SameNoCase(event->method.Name, L"run")) {
        LONG id = 0;
        if (SUCCEEDED(event->obj->GetValueLongByName(L"CommandID", &id)))
            ExecuteCommand(UINT(id));
    }
    return S_OK;
}

STDMETHODIMP CCustomizeWindow::ItemSelected(IUnknown*, IDispatch* item, long) noexcept
{
    // Cleared first, so an empty selection, or an item that is no user object, leaves nothing
    // selected. The browser is updated at once, the command states only after the delay.
    selected_ = nullptr;
    if (item)
        BestEffort(item->QueryInterface(IID_PPV_ARGS(selected_.put())));
    ShowInBrowser(selected_.Get());
    RequestCommandStateUpdate(false);
    return S_OK;
}

STDMETHODIMP CCustomizeWindow::OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept
{
    // Refreshed at once and not by the timer, so the menu about to open shows the states of the
    // present selection.
    RequestCommandStateUpdate(true);
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        return E_FAIL;
    const ComPtr<IUserObject> top = TopOf(uiRoot_.Get());
    // The private root has to stay first, because AddContextMenus takes the menus meant for
    // "Class" from the first folder alone. The second entry may be null and is then skipped.
    IUserObject* folders[] = {customRoot_.Get(), top.Get()};
    menus_.ShowContextMenu(window_, int(x), int(y), user.Get(), folders, std::size(folders), true);
    return S_OK;
}

STDMETHODIMP CCustomizeWindow::OnActivateObject(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
        return S_OK;
    ComPtr<IUserEventRaiser> raiser;
    // Only S_OK means that a listener handled the double click; S_FALSE, though also a success
    // code, goes on to the script editor.
    if (uiRoot_ && SUCCEEDED(uiRoot_->QueryInterface(__uuidof(IUserEventRaiser), raiser.put_void())) &&
        raiser->FireDblClick(user.Get(), 0) == S_OK)
        return S_OK; // a listener took care of it
    HRESULT edited = S_OK;
    // For an object that is no script the answer in edited does not count, and the double click
    // ends quietly with S_OK.
    return EditScriptCode(window_, user.Get(), edited) ? edited : S_OK;
}

} // namespace kinovane::shell
