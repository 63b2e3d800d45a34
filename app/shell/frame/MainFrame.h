// CMainFrame: the one top-level window of the editor and, at the same time,
// the COM object that every plug-in, tool and script reaches as the host. It
// owns the docking splitter with its panes, the status bar and the Output
// window, the document (the current character, its file, its history and the
// recent files: CDocument), the roots made through the host, the selection
// and the host's listener records.
//
// The 3D view, the play bar, the object trees, the "Textures" pane and the
// property browser live in their panes; a component that cannot be made
// leaves its pane empty, and the host slots that need it answer as they do
// without it.
#pragma once

#include "CommandIds.h"
#include "Document.h"
#include "EditCharacter2.h"
#include "FormatObjectTable.h"
#include "FrameSinks.h"
#include "HostListeners.h"
#include "HostWindow.h"
#include "IoObjects.h"
#include "KeyRouting.h"
#include "LustranoUI_h.h"
#include "ObjectTreeControl.h"
#include "Properties_h.h"
#include "RootEventHost.h"
#include "RootNotifySink.h"
#include "UndoHostCallback.h"
#include "ProgressTask.h"
#include "UserInterfaceBuilder.h"
#include "SinkAdvise.h"
#include "ToolBoxPane.h"
#include "ViewDrawing.h"
#include "WindowRouting.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/SinkTable.h"

#include <ocidl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kinovane {
class CCharacterView;
namespace views {
class CAnimationView;
class CPictureWindow;
class CTextureView;
} // namespace views
class CControlHost;
class CObjectClipboard;
class CSchemaMirror;
class CUserClassRoot;
} // namespace kinovane

namespace kinovane::shell {
class CFrameCommands;
} // namespace kinovane::shell

namespace kinovane::shell {

// Private messages of the frame window.
inline constexpr UINT kMsgRedrawView = WM_USER + 1;
inline constexpr UINT kMsgSelectionRequest = WM_USER + 2;
inline constexpr UINT kMsgRunDelete = WM_USER + 4;
// A modeless tool window has closed: WM_USER + 5 plus its ModelessWindow.
inline constexpr UINT kMsgModelessClosed = WM_USER + 5;
inline constexpr UINT kMsgSetStatusText = WM_USER + 254;
// The least extent a captioned pane keeps while a sizer is dragged, and
// gets back when it is shown: its caption and a few lines of its content.
inline constexpr LONG kPaneMinimum = 80;

// The modeless tool windows the frame keeps, in the order of their closing
// messages (1029 to 1033).
enum class ModelessWindow { KeyframeEditor, AssignVertices, KeySliders, TransformOptions, ShowTexture, Count };

// The Output window's context menu and its commands (its Copy is the user
// interface's commandids::kCopy).
inline constexpr UINT kOutputMenu = 342;
inline constexpr UINT kCommandClearOutput = 33114;
// The Skeleton tab's button menu and its one command.
inline constexpr UINT kJointsMenu = 439;
inline constexpr UINT kCommandShowJoints = 33217;

// Timers of the frame window.
inline constexpr UINT_PTR kTimerTips = 2;
inline constexpr UINT_PTR kTimerCommandStates = 3;
inline constexpr UINT_PTR kTimerSelectionRefresh = 5;
inline constexpr UINT_PTR kTimerSplash = 6;

// The status of an import or export that no handler answered: a failure.
inline constexpr LONG kIoUnanswered = 5;

// The kinds of root the host makes.
enum class RootKind { Generic, UserInterface, Dialog, Character };
// Makes the record of a new root of a kind, null when memory runs out. Tests
// put their own maker in place to see the host run out of memory; an empty
// function restores the program's own. Answers the one before.
using RootRecordMaker = std::function<CUserClassRoot*(RootKind kind)>;
RootRecordMaker SetRootRecordMaker(RootRecordMaker maker);

// The answers of the save prompts.
inline constexpr int kPromptCancelled = IDCANCEL;
inline constexpr int kPromptGoOn = IDNO;

// The control sink and the host both have two reserved slots at their end,
// with different answers: each part gives its own.
struct CControlSinkPart : public IQdCollectionEvents {
    STDMETHODIMP Reserved1() noexcept final { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() noexcept final { return E_NOTIMPL; }
};
struct CHostPart : public IEditCharacter2 {
    STDMETHODIMP Reserved1() noexcept final { return S_OK; }
    STDMETHODIMP Reserved2() noexcept final { return S_OK; }
};

} // namespace kinovane::shell

__CRT_UUID_DECL(kinovane::shell::CControlSinkPart, 0xff5d937e, 0x9e3c, 0x4c00, 0xa3, 0xb9, 0xdc, 0x4a, 0x5d, 0xbf, 0x98,
                0x00)
__CRT_UUID_DECL(kinovane::shell::CHostPart, 0x0281134b, 0xa52e, 0x49ca, 0x82, 0x74, 0x53, 0x61, 0xaf, 0x63, 0x5f, 0x82)

namespace kinovane::shell {

// The third identifier the host's one table answers to.
inline constexpr GUID kHostAlias = {0xbc91a754, 0x69e7, 0x4509, {0x9e, 0x7b, 0x3d, 0x4d, 0x25, 0x99, 0x47, 0x30}};

// The identity is the control sink (IUnknown and IQdCollectionEvents); the
// host part answers IEditCharacter2, IEditCharacter and the alias.
class CMainFrame final
    : public CComObject<CControlSinkPart, CHostPart, Alias<IEditCharacter, CHostPart>, Marker<kHostAlias, CHostPart>,
                        IConnectionPoint, IConnectionPointContainer, IKinovaneEvents, ITreeEventSink,
                        ITextureViewEventSink, IQdSplitterEvents, IViewRenderSink, IViewMouseSink, IHostWindow,
                        IRootEventHost, IFormatObjectTable> {
public:
    // A new frame object (no window yet) with one reference.
    static HRESULT Create(CMainFrame** frame) noexcept;

    // Creates the window and, in its creation handler, the whole editor. The
    // window is null when start-up failed (the splitter component missing).
    HWND CreateFrameWindow(const RECT& rect) noexcept;
    HWND Window() const noexcept { return window_; }
    bool StartupFailed() const noexcept { return startupFailed_; }
    // Offers a message to the hosted controls before the loop translates it;
    // non-zero: translate and dispatch it.
    BOOL PreTranslateMessage(MSG* message) noexcept;

    // ---- Document commands ----
    // With prompt: the save questions first. Without a given character a new
    // one is made; the old one is destroyed only once the new one exists.
    // 1 done, 0 cancelled or failed (the old character is kept then).
    int NewCharacter(ICharacter* character, bool reset, bool prompt) noexcept;
    int QuerySave() noexcept;
    int QuerySaveTextures() noexcept;
    int QuerySaveCharacter() noexcept;
    bool HasDirtyTextures() noexcept;
    bool SaveAllTextures() noexcept;
    // 0 saved, 1 cancelled, 2 failed.
    int SaveTextureAs(ITexture* texture) noexcept;
    // Asks for a file for the texture ("Open Texture File"), which then loads
    // it; the dialog remembers its filter. E_FAIL without a texture.
    HRESULT OpenTextureFile(ITexture* texture) noexcept;
    // Lets the user pick, among the layer's textures, the one it shows.
    // E_FAIL without a layer.
    HRESULT ChooseLayerTexture(ITextureLayer* layer) noexcept;
    std::wstring BuildTitle() const;
    void SetTitle() noexcept;
    // The two status texts in parts 0 and 1; with a position, "x: .., y: ..,
    // z: .." in part 3.
    void UpdateStatusBar(const float* position = nullptr) noexcept;
    void ScheduleSelectionRefresh() noexcept;
    // Asks for the command states to be computed again once, 100 ms from the
    // first request (timer 3); further requests before then join it.
    void RequestCommandStateUpdate() noexcept;
    // The command states (enabled, checked) of the menus and tool bar come
    // with the menu manager; the frame counts the updates it ran.
    // Writes the Enabled and Checked of the scripts from the editor's state
    // (later, when the object tree is busy) and shows them on the tool bar.
    void UpdateCommandStates() noexcept;
    // Runs a requested update at once rather than when its timer comes: a
    // menu opening shows the states of this moment, so that Undo is offered
    // the moment a drag has ended.
    void UpdatePendingCommandStates() noexcept;
    size_t CommandStateUpdates() const noexcept { return commandStateUpdates_; }
    // The menus, the tool bar and the user interface's listener; null before
    // the window stands.
    CFrameCommands* Commands() const noexcept { return commands_.get(); }
    // A property of an object of the user interface's preferences changed.
    void OnPreferenceChanged(IUserObject* object, const wchar_t* name, const VARIANT& value) noexcept;
    // Keeps a modeless tool window (the object and its window) until its
    // closing message; a window of the same place is destroyed first.
    void AttachModelessWindow(ModelessWindow which, IUnknown* object, HWND window) noexcept;
    // Runs the "Customize User Interface" window over the frame until it is
    // closed, its tree showing `start` (may be null). Whether hidden objects
    // show is kept from one opening to the next.
    INT_PTR OpenCustomizeWindow(IUserObject* start) noexcept;
    bool ShowHiddenObjects() const noexcept { return showHiddenObjects_; }
    IUnknown* HeldModelessWindow(ModelessWindow which) const noexcept;
    HWND HeldModelessWindowHandle(ModelessWindow which) const noexcept;

    // ---- Commands ----
    // Runs a numbered command: a function plug-in (answering its status), a
    // clipboard command for the focused pane's control, or the built-in
    // action of the ID; the command states are then recomputed a little later.
    int OnCommand(UINT id) noexcept;

    // ---- File roads ----
    // The folder's input/output objects of the user interface, in order.
    std::vector<ComPtr<IUserObject>> IoObjects(const IoFolder& folder) noexcept;
    // The object for a file by filter index or extension (the index follows
    // the object found); null when none.
    ComPtr<IUserObject> FindIoObject(const IoFolder& folder, const std::string& path, LONG& filterIndex) noexcept;
    LONG GetNativeIoIndex(const IoFolder& folder) noexcept;
    // The folder's filter list with '|' between its parts.
    std::string FilterList(const IoFolder& folder, bool allSupported) noexcept;
    // The event a road fires on the root before and after its method.
    struct RootEventName {
        DWORD code;
        const wchar_t* name;
    };
    // Asks the object's settings (with `askSettings`), then runs its method on
    // the path and target with updates held and the events around it. The
    // method's status; 4 when the settings were declined, kIoUnanswered when
    // no handler answered the method.
    LONG RunImportExport(IUserClassRoot* root, IUserObject* io, const wchar_t* method, const std::string& path,
                         IUnknown* target, bool askSettings, const RootEventName& before,
                         const RootEventName& after) noexcept;
    LONG RunTextureIo(IUserObject* io, const wchar_t* method, const std::string& path, ITexture* texture,
                      eTextureFormat format, ComPtr<IUserObject>& settings) noexcept;
    // The host's LoadCharacter and SaveCharacter: a character of one of the
    // frame's roots and its input/output object, then the road itself.
    using HostCharacterRoad = std::function<HRESULT(const std::string& path, IUserClassRoot* root, IUserObject* io)>;
    HRESULT RunHostCharacterRoad(LPCWSTR path, LONG filter, ICharacter* character, const IoFolder& folder,
                                 const HostCharacterRoad& road) noexcept;
    LONG ImportFile(ICharacter* character, const std::string& path, IUserObject* importer, LONG filterIndex,
                    bool setCurrent) noexcept;
    // 0 opened; 1 cancelled, no importer or no new character; other: the
    // import's status. A failed open keeps the current character, path and title.
    int OpenFile(const std::string& path, LONG filterIndex, bool setCurrent) noexcept;
    // The export's status; 1 when cancelled or without an exporter. An empty
    // path asks for one. A failed save keeps the old file and the dirty flag.
    LONG SaveFile(ICharacter* character, std::string path, LONG filterIndex, bool setCurrent) noexcept;
    void ReportIoStatus(const wchar_t* caption, LONG status) noexcept;

    // ---- The document: the character, its file, its history, recent files ----
    CDocument& Document() noexcept { return document_; }
    const CDocument& Document() const noexcept { return document_; }

    // ---- Preferences and recent files ----
    // The document's recent files gain the path, with the name of the
    // importer at `filterIndex` when there is one.
    void AddRecentFile(const std::string& path, LONG filterIndex) noexcept;
    // The path of an entry (before its '$') and the position of its importer
    // (0 without one).
    LONG ParseRecentEntry(const std::string& entry, std::string& path) noexcept;
    LONG FindImporterIndexByName(const std::string& name) noexcept;
    // Opens recent entry `index`; false, the entry leaving the document's
    // list, when that failed.
    bool OpenRecentFile(size_t index) noexcept;
    void LoadPreferences() noexcept;
    void SavePreferences() noexcept;
    // Writes the user interface to the preferences' "ui.xml".
    HRESULT SaveUserInterfaceFile() noexcept;
    void LoadRecentFiles() noexcept;
    void SaveRecentFiles() noexcept;

    // ---- Parts for the tests and the shell ----
    size_t RootCount() const noexcept { return roots_.size(); }
    HWND StatusBar() const noexcept { return statusBar_; }
    HWND ToolBar() const noexcept { return toolBar_; }
    HWND OutputWindow() const noexcept { return output_; }
    HWND Workspace() const noexcept { return workspace_; }
    IQdSplitter* Splitter() const noexcept { return splitter_.Get(); }
    HWND ViewWindow() const noexcept { return viewWindow_; }
    // The object trees of the Animations, Skeleton and Model panes, in that
    // order; null where one could not be made.
    IQdObjectTree* Tree(size_t index) const noexcept { return index < trees_.size() ? trees_[index].Get() : nullptr; }
    // The property browser in the Properties pane and its window; null without it.
    ComPtr<IQdPropertyBrowser> PropertyBrowser() const noexcept;
    HWND PropertiesWindow() const noexcept;
    CCharacterView* View() const noexcept { return view_.Get(); }
    // The "Tools" pane's tool box, the view's selected editor; null when it could not be made.
    tools::CToolBoxPane* ToolBox() const noexcept { return toolBox_.Get(); }
    // The docking pane of that caption; null when there is none.
    ComPtr<IQdPane> PaneNamed(const wchar_t* caption) const noexcept;
    views::CAnimationView* AnimationBar() const noexcept { return animationBar_.Get(); }
    HWND AnimationBarWindow() const noexcept { return animationBarWindow_; }
    // The "Textures" pane's view and window; null when it could not be made.
    views::CTextureView* TextureView() const noexcept { return textureView_.Get(); }
    HWND TextureViewWindow() const noexcept { return textureViewWindow_; }
    // The "Show Texture" window while it is open; null otherwise.
    views::CPictureWindow* PictureWindow() const noexcept;
    // Shows the texture in the "Show Texture" window, which is made and
    // opened when there is none (double click, "View Texture...").
    void ShowPicture(ITexture* texture) noexcept;

    // ---- IQdCollectionEvents: the hosted controls' notifications ----
    STDMETHODIMP ItemSelected(IUnknown* source, IDispatch* item, long value) noexcept override;
    STDMETHODIMP ItemChanged(IDispatch* item, DISPID dispid, LPCWSTR name, VARIANT* value,
                             long reserved) noexcept override;
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP Batch(long count, QdCollectionChange* changes) noexcept override;

    // ---- IEditCharacter ----
    STDMETHODIMP GetWindow(HWND* phwnd) noexcept override;
    STDMETHODIMP GetViewer(ICharacterView** ppViewer) noexcept override;
    STDMETHODIMP GetCharacter(ICharacter** ppChar) noexcept override;
    STDMETHODIMP GetSkeleton(ISkeleton** ppSkeleton) noexcept override;
    STDMETHODIMP GetModel(IModel** ppModel) noexcept override;
    STDMETHODIMP GetDefaultMesh(IMesh** ppMesh) noexcept override;
    STDMETHODIMP GetUserInterface(IUserObject** ppUI) noexcept override;
    STDMETHODIMP GetNumVertexWeights(LONG* pNumWeights) noexcept override;
    STDMETHODIMP SetNumVertexWeights(LONG numWeights) noexcept override;
    STDMETHODIMP New(LONG bCheckSave) noexcept override;
    STDMETHODIMP GetCurrentPath(BSTR* pPath) noexcept override;
    STDMETHODIMP SetCurrentPath(LPCWSTR path) noexcept override;
    STDMETHODIMP CreateRoot(LPCWSTR name, LPCWSTR className, LPCWSTR extensions,
                            IUserClassRoot** ppRoot) noexcept override;
    STDMETHODIMP DestroyRoot(IUserClassRoot* root) noexcept override;
    STDMETHODIMP CreateUserInterface(LPCWSTR name, LPCWSTR className, LPCWSTR extensions,
                                     IUserClassRoot** ppRoot) noexcept override;
    STDMETHODIMP CreateCharacter(LPCWSTR name, LPCWSTR className, LPCWSTR extensions,
                                 ICharacter** ppChar) noexcept override;
    STDMETHODIMP DestroyCharacter(ICharacter* character) noexcept override;
    STDMETHODIMP LoadCharacter(LPCWSTR path, LONG filter, ICharacter* character, LONG bCacheTextures) noexcept override;
    STDMETHODIMP SaveCharacter(LPCWSTR path, LONG filter, ICharacter* character) noexcept override;
    STDMETHODIMP GetTextureImportFilterList(BSTR* pList) noexcept override;
    STDMETHODIMP GetTextureExportFilterList(BSTR* pList) noexcept override;
    STDMETHODIMP GetImportFilterList(BSTR* pList) noexcept override;
    STDMETHODIMP GetExportFilterList(BSTR* pList) noexcept override;
    STDMETHODIMP IsAnimating(SHORT* pAnimating) noexcept override;
    STDMETHODIMP StartAnimation(SHORT direction) noexcept override;
    STDMETHODIMP StopAnimation() noexcept override;
    STDMETHODIMP Undo(LONG numToUndo) noexcept override;
    STDMETHODIMP Redo(LONG numToRedo) noexcept override;
    STDMETHODIMP BeginUndoGroup(LPCWSTR desc) noexcept override;
    STDMETHODIMP EndUndoGroup(LONG commit) noexcept override;
    STDMETHODIMP IsExecutingUndoUnit() noexcept override;
    STDMETHODIMP PreventUndoUnits(LONG prevent) noexcept override;
    STDMETHODIMP PreventUpdates(ULONG preventFlags, LONG prevent) noexcept override;
    STDMETHODIMP DuplicateAnimation(LPCWSTR name, IAnimation* srcAnim, IAnimation** ppAnim) noexcept override;
    STDMETHODIMP DuplicateCharacter(ICharacter* src, ICharacter** ppChar) noexcept override;
    STDMETHODIMP MergeCharacter(ICharacter* character, ULONG flags) noexcept override;
    STDMETHODIMP MergeFile(LPCWSTR path, LONG filter, ULONG flags) noexcept override;
    STDMETHODIMP RefreshToolbar() noexcept override
    {
        RequestCommandStateUpdate();
        return S_OK;
    }
    STDMETHODIMP UpdateMesh(IMesh* mesh, ULONG meshFlags) noexcept override;
    STDMETHODIMP ScriptError(IUserObject* script, LPCWSTR title, LPCWSTR errorMsg) noexcept override;
    STDMETHODIMP OutputText(LPCWSTR text) noexcept override;
    STDMETHODIMP ClearOutput() noexcept override;
    STDMETHODIMP LogText(LPCWSTR text) noexcept override;
    STDMETHODIMP CreateMesh(IMesh** ppMesh) noexcept override;
    STDMETHODIMP CreateTextureBlitter(ITextureBlitter** ppBlitter) noexcept override;
    STDMETHODIMP LoadTexture(LPCWSTR path, LONG filter, ITexture* tex, eTextureFormat format) noexcept override;
    STDMETHODIMP SaveTexture(LPCWSTR path, LONG filter, ITexture* tex, eTextureFormat format) noexcept override;
    STDMETHODIMP SetDirty(LONG dirty) noexcept override;
    STDMETHODIMP IsDirty() noexcept override;
    STDMETHODIMP ResetUserInterface() noexcept override;
    STDMETHODIMP Listen(eEventSourceType eventSource, IKinovaneEvents* listener, ULONG events, ULONG filter,
                        eListenerType type, LPCWSTR srcPath, LPCWSTR filterPath, ULONG* pCookie) noexcept override;
    STDMETHODIMP StopListening(ULONG cookie) noexcept override;
    STDMETHODIMP GetSelection(IUserObject** ppObj) noexcept override;
    STDMETHODIMP SetSelection(IUserObject* newVal, ULONG flags) noexcept override;
    STDMETHODIMP GetSelMesh(IMesh** ppMesh) noexcept override;
    STDMETHODIMP SetSelMesh(IMesh* newVal, ULONG flags) noexcept override;
    STDMETHODIMP GetSelBone(IBone** ppBone) noexcept override;
    STDMETHODIMP SetSelBone(IBone* newVal, ULONG flags) noexcept override;
    STDMETHODIMP GetSelAnimation(IAnimation** ppAnim) noexcept override;
    STDMETHODIMP SetSelAnimation(IAnimation* newVal, ULONG flags) noexcept override;

    // ---- IEditCharacter2 ----
    STDMETHODIMP CreateHelpText(IVornHelpText** ppHelp) noexcept override;
    STDMETHODIMP DisplayHelpText(LPCWSTR text, LONG milliseconds) noexcept override;
    STDMETHODIMP CreateVisualPluginFromDll(BSTR, BSTR, IVisualPlugin** ppPlugin) noexcept override;
    STDMETHODIMP GetMeshPoseByFrame(LONG frame, IAnimation* anim, IMesh* mesh) noexcept override;
    STDMETHODIMP GetMeshPoseByTime(ULONG time, IAnimation* anim, IMesh* mesh) noexcept override;
    STDMETHODIMP Reserved3() noexcept override { return S_OK; }
    STDMETHODIMP Reserved4() noexcept override { return S_OK; }
    STDMETHODIMP AddImportPlugin(void* plugin) noexcept override;
    STDMETHODIMP AddExportPlugin(void* plugin) noexcept override;

    // ---- IConnectionPoint (IRootNotifySink) and its container ----
    STDMETHODIMP GetConnectionInterface(IID* iid) noexcept override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    STDMETHODIMP Unadvise(DWORD cookie) noexcept override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) noexcept override;
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ---- IKinovaneEvents: the frame's listener on the active character ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // ---- ITreeEventSink, ITextureViewEventSink ----
    STDMETHODIMP OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept override;
    STDMETHODIMP OnActivateObject(IUnknown* object) noexcept override;

    // ---- IQdSplitterEvents ----
    STDMETHODIMP BeforeVisibleStateChange(IQdSplitter*, IQdVisibleStateChangeArgs*) noexcept override { return S_OK; }
    // A pane shown or hidden changes what the commands may do.
    STDMETHODIMP VisibleStateChange(IQdSplitter*, IQdVisibleStateChangeArgs*) noexcept override
    {
        RequestCommandStateUpdate();
        return S_OK;
    }
    // The only pane button of the frame's own is the Skeleton tab's: its menu.
    STDMETHODIMP ButtonClick(IQdSplitter*, IQdPane*, IQdPaneButton*) noexcept override
    {
        ShowJointsMenu();
        return S_OK;
    }
    STDMETHODIMP ControlEvent(IQdSplitter*, IQdControlEventArgs*) noexcept override { return S_OK; }
    STDMETHODIMP BeforeActivePaneChange(IQdSplitter*, IQdActivePaneChangeArgs*) noexcept override { return S_OK; }
    STDMETHODIMP ActivePaneChange(IQdSplitter*, IQdActivePaneChangeArgs*) noexcept override { return S_OK; }
    STDMETHODIMP ArrayCreated(IQdSplitter*, IUnknown*, IQdPaneArray*) noexcept override { return S_OK; }
    STDMETHODIMP TabPaneCreated(IQdSplitter*, IUnknown*, IQdTabPane*) noexcept override { return S_OK; }
    STDMETHODIMP PaneCreated(IQdSplitter*, IUnknown*, IQdPane*) noexcept override { return S_OK; }
    STDMETHODIMP ChildInserted(IQdSplitter*, IQdSplitterChild*, IQdSplitterChild*, IUnknown*) noexcept override
    {
        return S_OK;
    }
    STDMETHODIMP ChildRemoved(IQdSplitter*, IQdSplitterChild*, IUnknown*) noexcept override { return S_OK; }
    STDMETHODIMP FocusChange(IQdSplitter*, IQdPane*, IQdPane*) noexcept override { return S_OK; }

    // ---- IViewRenderSink ----
    STDMETHODIMP OnRender(SHORT pane, SHORT viewDir) noexcept override;
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return E_NOTIMPL; }

    // ---- IViewMouseSink: the world point under the cursor in the 3D view ----
    STDMETHODIMP OnViewMouseMove(IUnknown* view, LONG button, float x, float y, float z) noexcept override;
    STDMETHODIMP OnViewButtonDown(IUnknown*, LONG, float, float, float) noexcept override { return S_OK; }
    STDMETHODIMP OnViewButtonUp(IUnknown*, LONG, float, float, float) noexcept override { return S_OK; }

    // ---- IHostWindow: the frame window; a window is never stored here ----
    STDMETHODIMP SetWindow(HWND) noexcept override { return E_NOTIMPL; }

    // ---- IRootEventHost: tells the advised sinks and every object of the root's
    // tree; the roots call it around their schema loads ----
    STDMETHODIMP FireRootEvent(DWORD code, LPCWSTR name, IUserClassRoot* root) noexcept override;

    // ---- IFormatObjectTable: the plain format objects of the plug-ins by token ----
    STDMETHODIMP ResolveFormatObject(UINT token, DWORD kind, void** object) noexcept override;
    // The plug-in host: the loaded plug-ins' lists and the user-interface root.
    pluginhost::CPluginLoader* Plugins() const noexcept { return plugins_.get(); }
    pluginhost::CUserInterfaceBuilder* UserInterfaceBuilder() const noexcept { return userInterfaceBuilder_.get(); }

private:
    CMainFrame() noexcept;
    ~CMainFrame() override;

    friend struct WindowRouting<CMainFrame>;
    using RoutingHold = ComPtr<CMainFrame>; // held while a message of its window is handled
    void AttachWindow(HWND window) noexcept;
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCreate() noexcept;
    void OnSize(UINT type) noexcept;
    bool OnClose() noexcept;
    void OnDestroy() noexcept;
    void OnTimer(UINT_PTR id) noexcept;
    void OnStatusText(WPARAM slot, const char* text) noexcept;
    bool OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void CloseModelessWindows() noexcept;
    // The command families (MainFrameDispatch.cpp).
    struct CommandScope;
    void GatherCommandContext(CommandScope& scope) noexcept;
    bool RunFileCommand(UINT id) noexcept;
    bool RunEditCommand(UINT id) noexcept;
    bool RunViewCommand(UINT id) noexcept;
    bool RunWindowCommand(UINT id) noexcept;
    void RouteClipboardCommand(UINT id) noexcept;
    // Opens the slot's tool window through its launcher, or closes the one
    // that is open; the texture picture shows `subject`.
    void ToggleModelessWindow(ModelessWindow which, IUnknown* subject) noexcept;
    // "Edit Vertex" on the selected mesh when it has selected vertices; the
    // views hear of the moved vertices.
    void EditVertex() noexcept;
    // Runs an editor dialog given the host; when this program has no window
    // of the template, the status bar says so.
    void OpenModal(UINT dialog) noexcept;
    // Part 0 of the status bar names the window the command would open and
    // says that it is not part of this program yet.
    void ReportMissingWindow(UINT dialog) noexcept;
    void OpenCustomizeWindowAt(const wchar_t* startPath) noexcept;
    ComPtr<IQdPane> PaneForCommand(UINT id) const noexcept;
    void ExportFontAtlas() noexcept;
    void ExportSchema() noexcept;
    void ExportSelected() noexcept;
    // The Bindings dialog's Reset: every binding of `root` takes the key of
    // the built-in user interface.
    HRESULT RestoreBuiltInBindings(IUserObject* root) noexcept;
    void ImportSchema() noexcept;
    // The Output window's own messages: its context menu.
    static LRESULT CALLBACK OutputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR frame);
    void OnOutputContextMenu(LPARAM point) noexcept;
    // "Show Joints" at the cursor, checked while the Skeleton tree shows them.
    void ShowJointsMenu() noexcept;
    bool CreateWorkspace() noexcept;
    void BuildPanes() noexcept;
    HWND PaneParent() const noexcept;
    void CreateBars() noexcept;
    // The 3D view: its window in the pane parent, its binding to the host
    // once the editor stands, and its release in the take-down.
    void CreateView() noexcept;
    // The tool box: made with its window in the pane parent and started on
    // the host and the view; shut down and let go in the take-down.
    void CreateToolBox() noexcept;
    void ReleaseToolBox() noexcept;
    // The play bar: made, advised, shown the selected animation, let go.
    void CreateAnimationBar() noexcept;
    void AdviseAnimationBar() noexcept;
    void ReleaseAnimationBar() noexcept;
    void ShowSelectedAnimation() noexcept;
    // A change the play bar reports; false when the source is not the bar.
    bool OnAnimationBarChange(IDispatch* source, LPCWSTR name) noexcept;
    // The "Textures" pane: made hidden with the other hosted windows, held by
    // its tab, given the clipboard, the frame's sinks and the host, let go.
    void CreateTextureView() noexcept;
    void HostTextureView(IQdPane* pane) noexcept;
    void BindTextureView() noexcept;
    void ReleaseTextureView() noexcept;
    void BindView() noexcept;
    void UnbindView() noexcept;
    void ResetViewPanes() noexcept;
    void RedrawView(bool all) noexcept;
    void RunTaskWithProgress(ProgressTaskRequest* request) noexcept;
    // The object trees and the property provider (MainFramePanes.cpp).
    void CreateTrees() noexcept;
    void HostTree(size_t index, IQdPane* pane) noexcept;
    void BindTrees() noexcept;
    // Roots the trees at the character's Animations, Skeleton and Model
    // (none: empty trees) and empties the Properties pane.
    void RootTrees(ICharacter* character) noexcept;
    // Whether the three trees show the objects flagged Hidden (the "ShowHiddenObjects" preference).
    void ShowHiddenInTrees(bool show) noexcept;
    void ShowInProperties(IUnknown* object) noexcept;
    // Selects the object's row in the tree that holds it (the host's
    // selection, which the trees follow) and shows it in Properties.
    void SelectInTrees(IUserObject* object) noexcept;
    // Gives the Properties pane's browser the data types of the root (none:
    // the mirror of the former root goes; its types stay in the browser).
    void MirrorDataTypes(IUserClassRoot* root) noexcept;
    void UnbindTrees() noexcept;

    // ---- Roots ----
    // `announce`: the root joins the list (connections, "RootCreated") at once;
    // else the caller adds it with AddRoot when it is ready to be seen.
    HRESULT CreateRootOfKind(RootKind kind, const wchar_t* name, const wchar_t* defaultName, const wchar_t* className,
                             const wchar_t* baseFolder, const wchar_t* extensions, bool announce,
                             IUserClassRoot** root) noexcept;
    HRESULT InitRoot(CUserClassRoot* record, const wchar_t* name, const wchar_t* className, const wchar_t* baseFolder,
                     const wchar_t* extensions, bool announce, IUserClassRoot** out) noexcept;
    void AddRoot(IUserClassRoot* root) noexcept;
    HRESULT CreateCharacterRoot(const wchar_t* name, const wchar_t* className, const wchar_t* extensions, bool announce,
                                ICharacter** character) noexcept;
    bool HoldsRoot(IUserClassRoot* root) const noexcept;
    // Whether the object lies in the current character; whether it lies in
    // a character that is not the current one (what a caller must not hand
    // over as the current character's).
    bool OfCurrentCharacter(IUnknown* object) const noexcept;
    bool OfOtherCharacter(IUnknown* object) const noexcept;
    // The root notification and the root's custom event, for a root of the list
    // or one leaving it.
    HRESULT AnnounceRootEvent(DWORD code, LPCWSTR name, IUserClassRoot* root) noexcept;
    // Whether the textures of a root of the list load their pixels from their files.
    void SetTextureCaching(IUserClassRoot* root, bool cache) noexcept;
    HRESULT CreateDialogRoot(const wchar_t* name, const wchar_t* className, const wchar_t* extensions,
                             IUserClassRoot** root) noexcept;
    HRESULT MergeCharacters(ICharacter* source, ICharacter* target, ULONG flags) noexcept;
    // A new character of this host holding a copy of the source's tree.
    HRESULT CopyCharacter(ICharacter* source, ULONG flags, ICharacter** copy) noexcept;
    void ActivateCharacter(ICharacter* character) noexcept;
    void DropSelection() noexcept;
    HRESULT SetSelectedObject(IUserObject* object, ULONG flags) noexcept;
    HRESULT UpdateSwitch(DWORD flags, BOOL prevent) noexcept;
    // Brings the Skeleton tree up to date after a batch of changes it sat out.
    void ResynchroniseTrees() noexcept;
    HRESULT StepHistory(HRESULT (CDocument::*step)(LONG) noexcept, LONG count) noexcept;

    // ---- Events of the active character ----
    void OnObjectDestroyed(tagVornEvent* event) noexcept;
    void OnPropertyEvent(tagVornEvent* event) noexcept;
    void OnCustomEvent(tagVornEvent* event) noexcept;
    void OnGlobalMethod(tagVornEvent* event) noexcept;
    void GetUiRect(tagVornEvent* event) noexcept;
    void ChooseObjects(tagVornEvent* event, bool multiple) noexcept;
    void CreateText3D(tagVornEvent* event) noexcept;
    void SelectProperty(tagVornEvent* event) noexcept;

    // The undo handler calls the frame back through this table.
    class CUpdateSwitch final : public IUndoHostCallback {
    public:
        explicit CUpdateSwitch(CMainFrame& frame) noexcept : frame_(frame) {}
        // The history changed: Undo and Redo are offered as it now allows,
        // at once after a step of it, soon after a recorded change.
        HRESULT STDMETHODCALLTYPE OnUndoChanged(BOOL refreshNow) override
        {
            if (refreshNow)
                frame_.UpdateCommandStates();
            else
                frame_.RequestCommandStateUpdate();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE PreventUpdates(DWORD flags, BOOL prevent) override
        {
            return frame_.UpdateSwitch(flags, prevent);
        }

    private:
        CMainFrame& frame_;
    };

    HWND window_ = nullptr;
    HWND workspace_ = nullptr;
    HWND toolBar_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND output_ = nullptr;
    HWND splash_ = nullptr;
    ComPtr<IVornHelpText> helpText_;
    HFONT outputFont_ = nullptr;
    bool startupFailed_ = false;
    bool layoutInProgress_ = false;
    bool selectionRefreshPending_ = false;
    bool commandStatesPending_ = false;
    size_t commandStateUpdates_ = 0;
    CMenuBarKey menuBarKey_;
    struct HeldWindow {
        ComPtr<IUnknown> object;
        HWND window = nullptr;
    };
    std::array<HeldWindow, size_t(ModelessWindow::Count)> modeless_;
    bool created_ = false;

    ComPtr<CControlHost> controlHost_;
    ComPtr<IQdSplitter> splitter_;
    std::vector<ComPtr<IQdPane>> panes_;
    ComPtr<IQdPane> propertiesPane_;
    std::unique_ptr<CSinkAdvise> splitterEvents_;
    ComPtr<CCharacterView> view_;
    HWND viewWindow_ = nullptr;
    ComPtr<tools::CToolBoxPane> toolBox_;
    // The frame's render, control and mouse sinks on the view.
    std::vector<std::unique_ptr<CSinkAdvise>> viewEvents_;
    ComPtr<views::CAnimationView> animationBar_;
    HWND animationBarWindow_ = nullptr;
    std::unique_ptr<CSinkAdvise> animationBarEvents_;
    ComPtr<views::CTextureView> textureView_;
    HWND textureViewWindow_ = nullptr;
    // The frame's selection and menu sinks on the "Textures" pane.
    std::vector<std::unique_ptr<CSinkAdvise>> textureViewEvents_;
    // The "Show Texture" window's object; the frame holds it as its modeless
    // window too, and lets both go when the window closes.
    ComPtr<views::CPictureWindow> pictureWindow_;
    std::array<ComPtr<IQdObjectTree>, 3> trees_;
    // The frame's control and tree sinks on the trees.
    std::vector<std::unique_ptr<CSinkAdvise>> treeEvents_;
    ComPtr<IQdComObjectLoaderEvents> provider_;
    // Keeps the browser's property types in step with the active
    // character's data types, so that each value gets its editor.
    ComPtr<CSchemaMirror> schemaMirror_;

    // The document and the roots.
    CUpdateSwitch updateSwitch_{*this};
    CDocument document_{updateSwitch_, *static_cast<CHostPart*>(this)};
    ComPtr<IUserClassRoot> userInterface_;
    std::vector<ComPtr<IUserClassRoot>> roots_; // made through the host, newest last
    ComPtr<CObjectClipboard> clipboard_;
    std::array<std::string, 2> statusTexts_;
    LONG vertexWeights_ = 4;
    // The first open dialog preselects its last filter, "All Supported Files".
    LONG textureImportFilter_ = -1;
    LONG textureExportFilter_ = 0;
    LONG textureExportDepth_ = 0;
    // The character file dialogs' filters: Open and Import share one.
    LONG openFilter_ = -1;
    LONG mergeFilter_ = -1;
    LONG exportFilter_ = 0;
    LONG treePrevention_ = 0;
    bool showHiddenObjects_ = false;

    // Selection.
    ComPtr<IUnknown> selected_;
    ComPtr<IMesh> selectedMesh_;
    ComPtr<IBone> selectedBone_;
    ComPtr<IAnimation> selectedAnimation_;

    // The frame's listener on the active character's root, and the host's records.
    struct RootConnection {
        ComPtr<IUserObject> root;
        DWORD cookie = 0;
    };
    std::vector<RootConnection> rootConnections_;
    CHostListeners listeners_;

    // The plug-ins and the user-interface root built from them.
    void StartPluginHost() noexcept;
    void AdoptUserInterface(IUserClassRoot* root) noexcept;
    std::unique_ptr<pluginhost::CPluginLoader> plugins_;
    std::unique_ptr<pluginhost::CUserInterfaceBuilder> userInterfaceBuilder_;
    std::unique_ptr<CFrameCommands> commands_;

    CSinkTable rootSinks_; // IRootNotifySink pointers
};

} // namespace kinovane::shell
