// The tool box: the docked pane "Tools". It lists the categories and tools of
// the display list the tools preference names, picks one, shows the picked
// tool's settings in its own property browser and keeps a back-and-forward
// history of picked tools. It is also the 3D view's selected editor: every
// view call goes to the tool the mouse configuration chose for the running
// gesture, else to the picked tool.
//
// A COM object with its own child window (class "ToolBoxPane"); the owner
// calls Shutdown and destroys the window before letting the object go.
// Everything runs on the thread that made the window.
#pragma once

#include "EditCharacter2.h"
#include "LustranoUI_h.h"
#include "Module.h"
#include "Properties_h.h"
#include "RootNotifySink.h"
#include "SelectionContainer.h"
#include "SinkAdvise.h"
#include "VisualPlugin.h"
#include "Window.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <commctrl.h>
#include <ocidl.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kinovane {
class CControlHost;
class CSchemaMirror;
namespace panes {
class CPropertyProvider;
}
} // namespace kinovane

namespace kinovane::tools {

inline constexpr const wchar_t* kToolBoxWindowClass = L"ToolBoxPane";
// The child controls' IDs.
inline constexpr int kToolBoxCombo = 212;
inline constexpr int kToolBoxList = 202;
inline constexpr int kToolBoxTree = 243;
// The tool bar's commands.
inline constexpr UINT kCommandShowTree = 452;
inline constexpr UINT kCommandRestoreTools = 453;
inline constexpr UINT kCommandRotateCamera = 454;
inline constexpr UINT kCommandMoveCamera = 455;
inline constexpr UINT kCommandZoomCamera = 456;
inline constexpr UINT kCommandCustomizeTools = 457;
inline constexpr UINT kCommandPreviousTool = 568;
inline constexpr UINT kCommandNextTool = 569;
inline constexpr UINT kCommandSelectToolList = 577;
inline constexpr UINT kToolBoxBitmap = 378;
// The main window's message that puts ANSI text (lParam) into a part
// (wParam) of its status bar.
inline constexpr UINT kMsgStatusText = WM_USER + 254;
// The restore timer: every 10 ms while a tool is picked by its held key.
inline constexpr UINT_PTR kRestoreTimer = 1;
inline constexpr UINT kRestoreInterval = 10;
// The chooser's height: 100 unless stored, never under 30. Until the user
// sizes it (or a size is stored) a short pane gives the settings their rows
// first: see CToolBoxPane::UnsizedChooserHeight.
inline constexpr LONG kDefaultSizerPos = 100;
inline constexpr LONG kLeastChooser = 30;
inline constexpr LONG kSizerBand = 5;

// Whether a virtual key is down now. The program reads the keyboard itself
// (GetAsyncKeyState); a test may put its own reader in place. Answers the one
// before; an empty function restores the program's.
using KeyStateReader = std::function<bool(int key)>;
KeyStateReader ReplaceKeyStateReader(KeyStateReader reader);

// Runs the "Customize Tools" dialog modally over `owner` on the display list,
// starting at `category` (may be null). The tool box's command 457.
using CustomizeToolsRunner = std::function<void(HWND owner, IUserObject* list, IUserObject* category)>;
// Lets the user choose one of the root's tool display lists over `owner`,
// starting at `current`; null when the choice was cancelled. The tool box's
// command 577 ("Select Tool List...").
using ToolListPicker = std::function<ComPtr<IUserObject>(HWND owner, IUserObject* current)>;

class CToolBoxPane final : public CComObject<IVisualPlugin2, Alias<IVisualPlugin, IVisualPlugin2>, IToolGesture,
                                             IToolApply, IKinovaneEvents, IRootNotifySink>,
                           public uikit::CWindowBase {
public:
    // A new pane with one reference, before its window exists.
    static HRESULT Create(CToolBoxPane** out) noexcept;

    // The pane's window with its controls, its browser and its history.
    HWND CreatePaneWindow(HWND parent, const RECT& rect) noexcept;
    // The user-interface root was built: list its tools. Clear: the root is
    // about to go (and at Shutdown).
    void Populate(IUserClassRoot* root) noexcept;
    void Clear() noexcept;

    // The one road by which a tool becomes the picked tool (none: no tool).
    // `temporary`: picked by its held key, given back at its release;
    // `record`: the history gets a step back to the tool before.
    void SelectTool(IUserObject* tool, IUserObject* category, bool temporary, bool record,
                    const wchar_t* property = nullptr) noexcept;
    // Shows the category in the list (none: an empty list).
    void ShowCategory(IUserObject* category) noexcept;
    // The tool bar's commands; false for a command the bar does not have.
    bool RunCommand(UINT command) noexcept;
    // Tab and the browser's keys; true when the message was taken.
    bool PreTranslateMessage(MSG* message) noexcept;
    // The dialog behind "Customize Toolbox..." (tests give their own).
    void SetCustomizeRunner(CustomizeToolsRunner runner) { customize_ = std::move(runner); }
    // The chooser behind "Select Tool List..." (the program gives its object picker).
    void SetToolListPicker(ToolListPicker picker) { pickList_ = std::move(picker); }

    // ---- State for the owner and the tests ----
    IUserObject* PickedTool() const noexcept { return picked_.Get(); }
    IUserObject* CurrentCategory() const noexcept { return category_.Get(); }
    IUserObject* GestureTool() const noexcept { return gestureTool_.Get(); }
    IUserObject* DisplayList() const noexcept { return list_.Get(); }
    bool ShowTree() const noexcept { return showTree_; }
    bool RestoreTools() const noexcept { return restoreTools_; }
    bool PickIsTemporary() const noexcept { return temporary_; }
    HWND Combo() const noexcept { return combo_; }
    HWND List() const noexcept { return listView_; }
    HWND Tree() const noexcept { return tree_; }
    HWND ToolBar() const noexcept { return toolBar_; }
    HWND BrowserWindow() const noexcept;
    IQdPropertyBrowser* Browser() const noexcept { return browser_.Get(); }
    IOleUndoManager* History() const noexcept { return history_.Get(); }
    LONG SizerPos() const noexcept { return sizerPos_; }
    void SetSizerPos(LONG pos) noexcept;
    // The chooser (tree, or list) as laid out: its client rectangle in the pane.
    RECT ChooserRect() const noexcept { return chooser_; }
    // Whether a client point of the pane lies on the sizer band.
    bool OnSizerBand(POINT point) const noexcept;
    // The objects the list shows, in order.
    std::vector<ComPtr<IUserObject>> ListedTools() const;
    // The restore timer's step (the timer calls it every 10 ms).
    void OnRestoreTimer() noexcept;

    // ---- IVisualPlugin2: the forwarding proxy ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override;
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override;
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP GetIcon(HICON* icon) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;

    // ---- IToolGesture ----
    STDMETHODIMP SetGestureTool(IUnknown* tool, LONG set) noexcept override;
    // ---- IToolApply: the picked tool's ----
    STDMETHODIMP Apply(LONG flags) noexcept override;
    // ---- IKinovaneEvents ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;
    // ---- IRootNotifySink: a new active character shows in the settings ----
    STDMETHODIMP OnRootNotify(const RootNotification* notification) noexcept override;

    // The current tool's IVisualPlugin: the gesture tool's, else the picked one's.
    HRESULT GetCurrentTool(IVisualPlugin** tool) noexcept;

private:
    CToolBoxPane() noexcept = default;
    ~CToolBoxPane() override;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() noexcept;
    void OnDestroy() noexcept;
    void Layout() noexcept;
    LONG ChooserLimit(LONG chooserTop) const noexcept;
    LONG UnsizedChooserHeight(LONG chooserTop) const noexcept;
    void OnNotify(NMHDR* header) noexcept;
    void OnDrawComboItem(const DRAWITEMSTRUCT* draw) noexcept;
    void OnSizerDrag(UINT message, POINT point) noexcept;
    void DrawSizerBar(LONG top) noexcept;
    void UpdateToolBar() noexcept;
    void ApplyShowTree() noexcept;
    void LoadDisplayList(IUserObject* list) noexcept;
    // Empties the combo box, the list and the tree; no category is shown.
    void EmptyChooser() noexcept;
    void AddCategory(IUserObject* category, bool withShortcuts) noexcept;
    void RemoveCategory(IUserObject* category) noexcept;
    HTREEITEM InsertToolItem(HTREEITEM parent, IUserObject* shortcut) noexcept;
    HTREEITEM FindTreeItem(HTREEITEM parent, IUserObject* object) const noexcept;
    int FindListItem(IUserObject* object) const noexcept;
    int FindComboItem(IUserObject* category) const noexcept;
    int ImageOf(IUserObject* object) noexcept;
    void ShowInBrowser(IUserObject* tool) noexcept;
    void AddHistoryUnit(IUserObject* from, IUserObject* to) noexcept;
    void StepHistory(bool back) noexcept;
    void ForgetObject(IUserObject* object) noexcept;
    void OnShortcutEvent(tagVornEvent* event, IUserObject* shortcut) noexcept;
    // Shows the current category again, keeping the picked tool.
    void ReshowCategory() noexcept;
    // Keeps a reference for an object a control item names.
    IUserObject* Hold(IUserObject* object);
    IUserObject* CategoryOfTool(IUserObject* tool) const noexcept;
    void RedrawView() noexcept;
    // Selects the picked tool's row in the chooser that shows; in the list,
    // a tool not shown brings up its category (the given one, else the first
    // that lists it) unless the pick is temporary.
    void MarkPickedTool(IUserObject* category, bool temporary = false) noexcept;
    void TellDescription(IUserObject* tool) noexcept;
    ComPtr<IVisualPlugin> PluginOf(IUnknown* object) const noexcept;

    // Controls.
    HWND combo_ = nullptr;
    HWND listView_ = nullptr;
    HWND tree_ = nullptr;
    HWND toolBar_ = nullptr;
    HFONT font_ = nullptr;
    HIMAGELIST images_ = nullptr;
    std::map<HICON, int> imageOfIcon_;
    std::vector<ComPtr<IUserObject>> held_;
    // The tools the list's rows name, let go when the list is emptied.
    std::vector<ComPtr<IUserObject>> listHeld_;
    ComPtr<CControlHost> browserHost_;
    ComPtr<IQdPropertyBrowser> browser_;
    ComPtr<ISelectionContainer> browserSelection_;
    ComPtr<IQdEditManager> editManager_;
    ComPtr<panes::CPropertyProvider> provider_;
    ComPtr<CSchemaMirror> mirror_;
    ComPtr<IOleUndoManager> history_;
    CustomizeToolsRunner customize_;
    ToolListPicker pickList_;

    // The user interface and its objects.
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> selectedWrapper_;
    ComPtr<IUserObject> cameraWrappers_[3];
    ComPtr<IUserObject> preferences_;
    ComPtr<IUserObject> list_;
    std::unique_ptr<CEventConnection> toolEvents_;
    std::unique_ptr<CEventConnection> preferenceEvents_;
    std::unique_ptr<CEventConnection> listEvents_;

    // Picking.
    ComPtr<IUserObject> category_;
    ComPtr<IUserObject> picked_;
    ComPtr<IUserObject> historyTool_;
    ComPtr<IUserObject> gestureTool_;
    // The IVisualPlugin of the picked and of the gesture tool.
    ComPtr<IVisualPlugin> pickedPlugin_;
    ComPtr<IVisualPlugin> gesturePlugin_;
    bool gesture_ = false;
    ComPtr<IUserObject> previousTool_;
    ComPtr<IUserObject> previousCategory_;
    bool keptPrevious_ = false;
    bool showTree_ = false;
    bool restoreTools_ = true;
    bool temporary_ = false;
    int selecting_ = 0;
    int replaying_ = 0;
    bool treeSelecting_ = false;
    bool filling_ = false;

    // Layout and the sizer.
    LONG sizerPos_ = kDefaultSizerPos;
    bool sizerChosen_ = false;
    RECT chooser_{};
    bool sizing_ = false;
    LONG sizeStartY_ = 0;
    LONG sizeStartHeight_ = 0;
    LONG barTop_ = -1;

    // Host and view.
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    std::unique_ptr<CSinkAdvise> rootSink_;
    // The program's module stays loaded while the pane lives.
    CModuleLock lock_;
};

} // namespace kinovane::tools
