// The "Customize User Interface" window: the objects of the user-interface
// root in a shortcut bar on the left, the selected object's properties in a
// property browser on the right, and a menu bar and tool bar of the window's
// own. They come from a private root ("CustomizeUI") made through the host
// and built by the window's own menu manager; their Command scripts run
// here. While the window is open every change of user-interface objects is
// recorded in the window's own undo history.
//
// The window runs in its own modal loop over its owner; its close box ends
// it with 0. No key binding of the user interface fires meanwhile: keys go
// to the focused control.
#pragma once

#include "FrameSinks.h"
#include "LustranoUI_h.h"
#include "MenuManager.h"
#include "ModalWindow.h"
#include "Properties_h.h"
#include "SelectionContainer.h"
#include "ShortcutTreeInterface.h"
#include "UndoHostCallback.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <memory>
#include <vector>

class CSinkAdvise;

namespace kinovane {
class CControlHost;
class CObjectClipboard;
class CSchemaMirror;
class CUndoHandler;
namespace panes {
class CPropertyProvider;
class CShortcutTree;
} // namespace panes
} // namespace kinovane

namespace kinovane::shell {

inline constexpr UINT kCustomizeWindowTemplate = 187;
inline constexpr UINT kCustomizeSchemaResource = 345;
// Coalesces command-state updates (100 ms) and retries them while the
// object tree is locked (10 ms).
inline constexpr UINT_PTR kTimerCustomizeStates = 1;

// The commands of the window's scripts.
enum CustomizeCommand : UINT {
    kCommandSaveUI = 386,
    kCommandExportUI = 388,
    kCommandImportUI = 389,
    kCommandResetUI = 391,
    kCommandShowHidden = 407,
    kCommandRestoreDefaults = 411,
    kCommandLoadBindings = 438,
    kCommandSaveBindings = 439,
    kCommandSetMouseConfig = 517,
    kCommandUndo = 32917,
    kCommandRedo = 32918,
    kCommandCut = 32919,
    kCommandCopyObject = 32920,
    kCommandPaste = 32921,
    kCommandDelete = 32922,
    kCommandRename = 32945,
};

// What the window needs of the main frame.
class ICustomizeOwner {
public:
    virtual HWND OwnerWindow() noexcept = 0;
    // The program's user-interface root; null without one.
    virtual ComPtr<IUserClassRoot> UserInterfaceRoot() noexcept = 0;
    // Writes the user-interface root to the program's "ui.xml".
    virtual HRESULT SaveUserInterfaceFile() noexcept = 0;
    // Builds the user-interface root anew from its defaults.
    virtual HRESULT ResetUserInterface() noexcept = 0;

protected:
    ~ICustomizeOwner() = default;
};

class CCustomizeWindow final : public CComObject<IKinovaneEvents, IQdCollectionEvents, ITreeEventSink>,
                               public IMenuOwner,
                               private IUndoHostCallback {
public:
    // A window object (no window yet) with one reference.
    static HRESULT Create(ICustomizeOwner& owner, IEditCharacter* host, ComPtr<CCustomizeWindow>& out) noexcept;

    // Before the window is made: the object shown first, and whether hidden
    // objects show.
    void SetStartObject(IUserObject* object) noexcept { selected_ = ComPtr<IUserObject>(object); }
    void SetInitialShowHidden(bool show) noexcept { showHidden_ = show; }
    // Makes the window (hidden) over the owner's window.
    HWND CreateCustomizeWindow() noexcept;
    HWND Window() const noexcept { return window_; }
    // Runs the window's modal loop until it ends; its result (0 for the close box).
    INT_PTR RunModal() noexcept;

    // ---- State for the owner and the tests ----
    bool ShowHidden() const noexcept { return showHidden_; }
    IUserObject* Selected() const noexcept { return selected_.Get(); }
    IUserObject* CustomizeRoot() const noexcept { return customRoot_.Get(); }
    IUserClassRoot* BoundRoot() const noexcept { return uiRoot_.Get(); }
    CUndoHandler* UndoHandler() const noexcept;
    panes::CShortcutTree* ShortcutBar() const noexcept { return shortcuts_.Get(); }
    HWND BrowserWindow() const noexcept;
    CMenuManager& Menus() noexcept { return menus_; }
    size_t StateUpdates() const noexcept { return stateUpdates_; }

    // ---- What the window's commands do ----
    void ExecuteCommand(UINT id) noexcept;
    void UpdateCustomizeStates() noexcept;
    void SetShowHidden(bool show) noexcept;
    void RestorePropertyDefaults() noexcept;

    // ---- IMenuOwner ----
    void RequestCommandStateUpdate(bool now) noexcept override;
    HWND OwnerWindow() noexcept override { return window_; }
    ComPtr<IUserObject> OwnerMainMenu() noexcept override;

    // ---- IKinovaneEvents: the window's Command scripts ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // ---- IQdCollectionEvents: the shortcut bar's selection ----
    STDMETHODIMP ItemSelected(IUnknown* source, IDispatch* item, long value) noexcept override;
    STDMETHODIMP ItemChanged(IDispatch*, DISPID, LPCWSTR, VARIANT*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemAdded(IDispatch*, IDispatch*, long) noexcept override { return S_OK; }
    STDMETHODIMP ItemRemoved(IDispatch*, IDispatch*) noexcept override { return S_OK; }
    STDMETHODIMP ItemNotify(IDispatch*, IDispatch*, long, long, long) noexcept override { return S_OK; }
    STDMETHODIMP Batch(long, QdCollectionChange*) noexcept override { return S_OK; }
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }

    // ---- ITreeEventSink: the shortcut bar's context menus and double clicks ----
    STDMETHODIMP OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept override;
    STDMETHODIMP OnActivateObject(IUnknown* object) noexcept override;

private:
    CCustomizeWindow(ICustomizeOwner& owner, IEditCharacter* host) noexcept;
    ~CCustomizeWindow() override;

    template <class T>
    friend INT_PTR CALLBACK uikit::HeldDialogProc(HWND, UINT, WPARAM, LPARAM);
    BOOL OnDialogInit(HWND window) noexcept;
    void OnDialogGone() noexcept { window_ = nullptr; }
    static LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR data);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnInitDialog() noexcept;
    void OnDestroy() noexcept;
    void OnSize() noexcept;
    void OnMenuCommand(WPARAM wParam, LPARAM lParam) noexcept;
    void CreateBrowser() noexcept;
    void CreateShortcutBar() noexcept;
    void CreateToolbar() noexcept;
    void CreateCustomizeRoot() noexcept;
    void BindToUIRoot() noexcept;
    void UnbindFromUIRoot() noexcept;
    void ShowInBrowser(IUserObject* object) noexcept;
    void ImportObjects() noexcept;
    void ExportObjects() noexcept;
    void ResetUserInterface() noexcept;

    // ---- IUndoHostCallback: the window's history changed ----
    HRESULT STDMETHODCALLTYPE OnUndoChanged(BOOL refreshNow) override;
    HRESULT STDMETHODCALLTYPE PreventUpdates(DWORD, BOOL) override { return S_OK; }

    ICustomizeOwner& owner_;
    ComPtr<IEditCharacter> host_;
    HWND window_ = nullptr;
    CMenuManager menus_;
    HWND toolbar_ = nullptr;

    ComPtr<IUserClassRoot> uiRoot_;
    ComPtr<CUndoHandler> undoHandler_;
    ComPtr<CSchemaMirror> mirror_;
    ComPtr<CObjectClipboard> clipboard_;

    ComPtr<CControlHost> browserHost_;
    ComPtr<ISelectionContainer> browserSelection_;
    ComPtr<IQdPropertyBrowser> browser_;
    ComPtr<IQdEditManager> editManager_;
    ComPtr<panes::CPropertyProvider> provider_;

    ComPtr<panes::CShortcutTree> shortcuts_;
    std::vector<std::unique_ptr<CSinkAdvise>> shortcutAdvises_;

    ComPtr<IUserClassRoot> customClassRoot_;
    ComPtr<IUserObject> customRoot_;
    ComPtr<IUserObject> customMainMenu_;
    std::unique_ptr<CEventConnection> commandEvents_;

    ComPtr<IUserObject> selected_;
    bool showHidden_ = false;
    size_t stateUpdates_ = 0;
};

} // namespace kinovane::shell
