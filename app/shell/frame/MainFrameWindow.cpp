// The frame window: its creation (the whole editor is built in WM_CREATE),
// its message map, closing and the ordered take-down in WM_DESTROY.
#include "MainFrame.h"
#include "com/BestEffort.h"

#include "AnimationView.h"
#include "CommandIds.h"
#include "PictureWindow.h"
#include "TextureView.h"

#include "CharacterView.h"
#include "CommandObjects.h"
#include "ControlHost.h"
#include "DialogStandIns.h"
#include "FrameCommands.h"
#include "GdiObjects.h"
#include "IkTargetMarker.h"
#include "InfoTip.h"
#include "KeyRouting.h"
#include "PreviewTexture.h"
#include "SchemaMirror.h"
#include "ShapeTools.h"
#include "ShellPaths.h"
#include "WorkerTask.h"
#include "clipboard/ObjectClipboard.h"
#include "dialogs/PresentationDialogs.h"
#include "tree/ProgramServices.h"
#include "undo/UndoHandler.h"

#include <commctrl.h>

#include <cstdio>

namespace kinovane::shell {

namespace {

constexpr const wchar_t* kFrameClass = L"Kinovane";
constexpr UINT kProgramIcon = 201;

} // namespace

HRESULT CMainFrame::Create(CMainFrame** frame) noexcept
{
    if (!frame)
        return E_POINTER;
    *frame = new (std::nothrow) CMainFrame();
    return *frame ? S_OK : E_OUTOFMEMORY;
}

CMainFrame::CMainFrame() noexcept = default;

CMainFrame::~CMainFrame()
{
    if (outputFont_)
        DeleteObject(outputFont_);
}

HWND CMainFrame::CreateFrameWindow(const RECT& rect) noexcept
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterShellWindowClass(instance, kFrameClass, &WindowRouting<CMainFrame>::Procedure, COLOR_BTNFACE);
    HWND created = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, kFrameClass, L"",
                                   WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, this);
    if (created && !startupFailed_)
        return created;
    return nullptr;
}

void CMainFrame::AttachWindow(HWND window) noexcept
{
    window_ = window;
}

LRESULT CMainFrame::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SIZE:
        if (!layoutInProgress_)
            OnSize(UINT(wParam));
        return 0;
    case WM_CLOSE:
        if (!OnClose())
            return 0;
        break;
    case WM_ERASEBKGND: {
        // Only the strips no child covers are painted (WS_CLIPCHILDREN); the
        // transparent tool bar shows them through.
        RECT client;
        GetClientRect(window_, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_ACTIVATEAPP:
        // Keys held now go up in another program.
        if (!wParam && commands_ && commands_->Table())
            commands_->Table()->ForgetHeldKey();
        break;
    case kMsgSetStatusText:
        OnStatusText(wParam, reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_RUNTASK:
        RunTaskWithProgress(reinterpret_cast<ProgressTaskRequest*>(lParam));
        return 0;
    }
    if (OnPrivateMessage(message, wParam, lParam))
        return 0;
    if (LRESULT result = 0; commands_ && commands_->HandleMessage(message, wParam, lParam, result))
        return result;
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CMainFrame::OnCreate() noexcept
{
    // A splash that is destroyed by the preferences' timer once the editor stands.
    splash_ = CreateSplashWindow(window_);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    WriteLog(L"Creating splitter window...");
    if (!CreateWorkspace()) {
        ReportMessage(window_,
                      L"A component required to run Kinovane cannot be found.\r\nPlease reinstall the program.",
                      L"Error", MB_OK | MB_ICONERROR);
        startupFailed_ = true;
        PostQuitMessage(0);
        // The window is destroyed by its failed creation; nothing below runs.
        return -1;
    }

    const int pixelsPerInch = GetDeviceCaps(CWindowDc(nullptr).Dc(), LOGPIXELSY);
    outputFont_ =
        CreateFontW(-MulDiv(7, pixelsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"MS Sans Serif");
    // The sunken edge shows the read-only text (on the face colour) and its
    // scroll bars as one box within its pane.
    output_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                  ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY,
                              0, 0, 250, 250, PaneParent(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (output_) {
        SendMessageW(output_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
        SendMessageW(output_, WM_SETFONT, reinterpret_cast<WPARAM>(outputFont_), FALSE);
        SetWindowSubclass(output_, &CMainFrame::OutputProc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
    uikit::CInfoTipObject::Create(workspace_, helpText_.put());
    CreateView();
    CreateTextureView();
    CreateAnimationBar();
    CreateTrees();
    CreateToolBox();

    BuildPanes();
    CreateBars();
    commands_.reset(new (std::nothrow) CFrameCommands(*this));
    // The File menu shows the document's recent files.
    document_.OnRecentFilesChanged([this](const std::vector<std::string>& files) {
        if (commands_)
            commands_->Menus().SetRecentFiles(files);
    });

    ComPtr<CObjectClipboard> clipboard;
    if (SUCCEEDED(CObjectClipboard::Create(clipboard)))
        clipboard_ = clipboard;
    if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon)))
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SetMenu(window_, CreateMenu());
    SetTitle();
    // The tools that the plug-in host creates make their images on the
    // view's renderer. It starts before the view is bound: a renderer that
    // fails to start is dropped without a word, as no host is attached yet.
    if (view_)
        view_->StartRenderer();
    StartPluginHost();
    LoadPreferences();

    splitterEvents_ = std::make_unique<CSinkAdvise>(splitter_.Get(), static_cast<IQdSplitterEvents*>(this),
                                                    __uuidof(IQdSplitterEvents));
    BindView();
    BindTrees();
    BindTextureView();
    // The preferences' timer takes the splash away a second after start-up.
    SetTimer(window_, kTimerSplash, 1000, nullptr);
    NewCharacter(nullptr, true, false);
    LoadRecentFiles();
    if (animationBar_)
        animationBar_->SetEditCharacter(static_cast<CHostPart*>(this));
    created_ = true;
    // The view was made with its resizing and drawing held back.
    if (view_)
        view_->PreventUpdates(0x8002, FALSE);
    WriteLog(L"Startup successful");
    return 0;
}

bool CMainFrame::OnClose() noexcept
{
    if (QuerySave() == kPromptCancelled)
        return false;
    PostQuitMessage(0);
    return true;
}

void CMainFrame::OnDestroy() noexcept
{
    if (!created_)
        return;
    SavePreferences();
    SaveRecentFiles();
    StopAnimation();
    CloseModelessWindows();
    if (helpText_) {
        helpText_->Show(0, 0, FALSE, 0, 0);
        helpText_ = nullptr;
    }
    if (splash_)
        DestroyWindow(splash_);
    splash_ = nullptr;
    ReleaseToolBox();
    UnbindView();
    ReleaseAnimationBar();
    ReleaseTextureView();
    UnbindTrees();
    splitterEvents_.reset();
    for (RootConnection& connection : rootConnections_)
        connection.root->StopListening(connection.cookie);
    rootConnections_.clear();
    if (plugins_) {
        BestEffort(tools::RegisterShapeTools(static_cast<CHostPart*>(this), 0));
        plugins_->ShutdownPlugins();
    }
    ReleaseIkTargetMarker();
    listeners_.Clear();
    if (viewWindow_)
        DestroyWindow(viewWindow_);
    viewWindow_ = nullptr;
    view_ = nullptr;
    panes_.clear();
    propertiesPane_ = nullptr;
    if (controlHost_)
        controlHost_->DetachControl();
    splitter_ = nullptr;
    controlHost_ = nullptr;
    if (clipboard_)
        clipboard_->Detach();
    clipboard_ = nullptr;
    DropSelection();
    if (ComPtr<ICharacter> character = document_.TakeCharacter()) {
        ComPtr<IUserClassRoot> root;
        if (SUCCEEDED(character.As(&root)))
            CDocument::DisconnectUndo(root.Get());
        DestroyCharacter(character.Get());
    }
    document_.DropUndoHandler();
    // The menus and the listener let go of the user interface's objects before it goes.
    commands_.reset();
    if (userInterfaceBuilder_)
        userInterfaceBuilder_->DestroyUserInterface();
    if (userInterface_) {
        ComPtr<IUserClassRoot> userInterface = std::move(userInterface_);
        DestroyRoot(userInterface.Get());
    }
    while (!roots_.empty()) {
        ComPtr<IUserClassRoot> newest = roots_.back();
        DestroyRoot(newest.Get());
    }
    created_ = false;
}

void CMainFrame::OnTimer(UINT_PTR id) noexcept
{
    KillTimer(window_, id);
    switch (id) {
    case kTimerSelectionRefresh:
        selectionRefreshPending_ = false;
        if (selected_) {
            ComPtr<IDispatch> object;
            selected_.As(&object);
            ItemSelected(nullptr, object.Get(), 0);
        }
        break;
    case kTimerSplash:
        if (splash_)
            DestroyWindow(splash_);
        splash_ = nullptr;
        break;
    case kTimerCommandStates:
        UpdateCommandStates();
        break;
    case kTimerTips: {
        // The preferences arm this timer only when tips are to be shown. The
        // start-up tip is nothing the user asked for: without its window it
        // stays quiet, where Help > Tip of the Day says so.
        EditorWindowRequest request;
        request.dialog = kHelpTipsDialog;
        request.owner = window_;
        request.host = static_cast<CHostPart*>(this);
        OpenEditorWindow(request);
        break;
    }
    }
}

void CMainFrame::RequestCommandStateUpdate() noexcept
{
    // SetTimer with the same id would only restart the wait: an armed timer is left alone.
    if (window_ && !commandStatesPending_ && SetTimer(window_, kTimerCommandStates, 100, nullptr))
        commandStatesPending_ = true;
}

void CMainFrame::UpdatePendingCommandStates() noexcept
{
    if (!commandStatesPending_)
        return;
    if (window_)
        KillTimer(window_, kTimerCommandStates);
    UpdateCommandStates();
}

void CMainFrame::OnStatusText(WPARAM slot, const char* text) noexcept
{
    if (slot > 1)
        return;
    std::string& kept = statusTexts_[slot];
    kept = text ? std::string(text).substr(0, 127) : std::string();
    if (statusBar_)
        SendMessageA(statusBar_, SB_SETTEXTA, slot, reinterpret_cast<LPARAM>(kept.c_str()));
}

void CMainFrame::UpdateStatusBar(const float* position) noexcept
{
    if (!statusBar_)
        return;
    for (WPARAM slot = 0; slot < statusTexts_.size(); ++slot)
        SendMessageA(statusBar_, SB_SETTEXTA, slot, reinterpret_cast<LPARAM>(statusTexts_[slot].c_str()));
    // The mouse configuration the View preference names: the user sees which
    // tools the buttons drive. Without one the part keeps what it showed.
    ComPtr<IUserObject> userInterface;
    if (userInterface_ && SUCCEEDED(userInterface_->QueryInterface(IID_PPV_ARGS(userInterface.put()))))
        if (const ComPtr<IUserObject> config =
                ObjectRefOf(ObjectAt(userInterface.Get(), L"./Schema/Preferences/View").Get(), L"MouseConfig")) {
            WCHAR name[64] = {};
            config->GetName(name, 64);
            const std::wstring text = std::wstring(L"mouse: ") + name;
            SendMessageW(statusBar_, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(text.c_str()));
        }
    if (position) {
        char text[128];
        snprintf(text, sizeof(text), "x: %.2f, y: %.2f, z: %.2f", position[0], position[1], position[2]);
        SendMessageA(statusBar_, SB_SETTEXTA, 3, reinterpret_cast<LPARAM>(text));
    }
}

void CMainFrame::ScheduleSelectionRefresh() noexcept
{
    if (selectionRefreshPending_ || !window_)
        return;
    selectionRefreshPending_ = true;
    SetTimer(window_, kTimerSelectionRefresh, 50, nullptr);
}

BOOL CMainFrame::PreTranslateMessage(MSG* message) noexcept
{
    // Tab among the tool box's controls and the keys of its browser are the pane's.
    if (toolBox_ && message && message->hwnd && toolBox_->Handle() && IsChild(toolBox_->Handle(), message->hwnd) &&
        toolBox_->PreTranslateMessage(message))
        return FALSE;
    ComPtr<IOleInPlaceActiveObject> active;
    if (splitter_ && message && message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST)
        splitter_.As(&active);
    const BOOL passed = RouteKeyMessage(message, window_, active.Get(), commands_ ? commands_->Table() : nullptr);
    if (message && window_ && menuBarKey_.OpensMenuBar(*message, passed, HeldModifiers())) {
        SendMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return FALSE;
    }
    return passed;
}

// ---- The root notification point ----

STDMETHODIMP CMainFrame::GetConnectionInterface(IID* iid) noexcept
{
    if (!iid)
        return E_POINTER;
    *iid = __uuidof(IRootNotifySink);
    return S_OK;
}

STDMETHODIMP CMainFrame::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept
{
    if (!container)
        return E_POINTER;
    *container = static_cast<IConnectionPointContainer*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP CMainFrame::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    ComPtr<IRootNotifySink> rootSink;
    if (!sink || FAILED(sink->QueryInterface(__uuidof(IRootNotifySink), rootSink.put_void())))
        return CONNECT_E_CANNOTCONNECT;
    return rootSinks_.Add(rootSink.Get(), cookie);
}

STDMETHODIMP CMainFrame::Unadvise(DWORD cookie) noexcept
{
    // Released after the slot is free, so the sink's destructor sees a consistent point.
    const ComPtr<IUnknown> released = rootSinks_.Remove(cookie);
    return released ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CMainFrame::EnumConnections(IEnumConnections** connections) noexcept
{
    return rootSinks_.Enum(static_cast<IConnectionPoint*>(this), connections);
}

STDMETHODIMP CMainFrame::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CMainFrame::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid != __uuidof(IRootNotifySink))
        return CONNECT_E_NOCONNECTION;
    *point = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

} // namespace kinovane::shell

namespace kinovane::shell {

void CMainFrame::RunTaskWithProgress(ProgressTaskRequest* request) noexcept
{
    shell::RunTaskWithProgress(window_, request);
}

} // namespace kinovane::shell
