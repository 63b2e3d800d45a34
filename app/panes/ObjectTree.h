// The object tree control of the Animations, Skeleton and Model panes: one
// object tree (a root object and its descendants) as rows with names and
// icons, kept in step with the model through the root's events. The user
// selects, renames, expands, deletes, copies, pastes and drags objects; the
// edits go to the object clipboard the owner hands in.
//
// A COM object with its own child window holding a tree-view control. The
// owner sets the root through ISelectionContainer (kind 8) and hears
// selections through the control sink (the collection events' first
// operation) and context menus and double clicks through the tree sink,
// advised on the control's connection points.
// Everything runs on the thread that made the window.
#pragma once

#include "FrameSinks.h"
#include "LustranoUI_h.h"
#include "ObjectClipboardInterface.h"
#include "ObjectTreeControl.h"
#include "ObjectTreeHelper.h"
#include "SelectionContainer.h"
#include "Window.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/TypeInfo.h"
#include "ConnectionPoint.h"
#include "events/EventConnection.h"

#include <docobj.h>
#include <oleidl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kinovane::panes {

// The class of the control's window.
inline constexpr const wchar_t* kObjectTreeWindowClass = L"ObjectTree";
// The events the control listens to on its root: insert, remove, move,
// refresh, property and custom.
inline constexpr DWORD kObjectTreeEvents = 0x200BC;
// The posted message that selects a newly inserted object once the call that
// made it has returned; lParam carries the object with one reference.
inline constexpr UINT kMsgSelectInserted = WM_USER + 1;
// The timer that coalesces "RefreshIcons" events, and its delay.
inline constexpr UINT_PTR kTimerRefreshIcons = 16;
inline constexpr UINT kRefreshIconsDelay = 100;
// The drag's auto-scroll timer.
inline constexpr UINT_PTR kTimerAutoScroll = 17;

class CObjectTree;

// The rows of one control: the helper's insertion with the control's
// filters, and the index from object to row.
class CObjectTreeRows final : public uikit::CObjectTreeHelper {
public:
    explicit CObjectTreeRows(CObjectTree& owner) noexcept : owner_(owner) {}
    bool Accept(IUserObject* object) override;
    void ItemInserted(HTREEITEM item, HTREEITEM parent, IUserObject* object) override;
    HTREEITEM FindItem(HWND tree, HTREEITEM parent, IUnknown* object) override;

    // The row of an object (by pointer value), or null.
    HTREEITEM RowOf(IUnknown* object) const noexcept;
    void Forget(IUnknown* object, HTREEITEM row) noexcept;
    void ForgetAll() noexcept;
    size_t Count() const noexcept { return rows_.size(); }
    // Deletes every row. The tree view deletes a row's subtree by recursion,
    // one call per level: rows at every kDeleteStep-th level go first, from
    // the deepest up, so that no call goes deeper than that.
    void DeleteAll(HWND tree) noexcept;

private:
    static constexpr int kDeleteStep = 256;
    CObjectTree& owner_;
    std::unordered_map<IUnknown*, HTREEITEM> rows_;
    std::unordered_map<HTREEITEM, int> depths_;
};

class CObjectTree final : public CComObject<Body<IQdObjectTreeControl, IQdObjectTree>, Alias<IDispatch, IQdObjectTree>,
                                            IOleWindow, IConnectionPointContainer, ISelectionContainer, IKinovaneEvents,
                                            IDropTarget, IDropSource, IOleCommandTarget>,
                          public uikit::CWindowBase {
public:
    // A new control with one reference, before its window exists.
    static HRESULT Create(CObjectTree** out) noexcept;

    // The control's window (class "ObjectTree") with the tree view filling it.
    HWND CreateTreeWindow(HWND parent, const RECT& rect, DWORD style) noexcept;
    HWND TreeView() const noexcept { return tree_; }

    // State for the owner and the tests.
    IUserObject* Root() const noexcept { return root_.Get(); }
    IUserObject* Selected() const noexcept { return selected_.Get(); }
    IUserObject* Highlighted() const noexcept { return highlighted_.Get(); }
    HTREEITEM RowOf(IUnknown* object) const noexcept { return rows_.RowOf(object); }
    size_t RowCount() const noexcept { return rows_.Count(); }
    bool IsAnimationsTree() const noexcept { return animationsTree_; }
    HIMAGELIST Images() const noexcept { return rows_.ImageList(); }
    bool IconRefreshPending() const noexcept { return iconTimer_; }
    size_t IconRefreshes() const noexcept { return iconRefreshes_; }

    // ---- IQdObjectTree ----
    // IDispatch through the type library.
    KINOVANE_IMPLEMENT_DISPATCH(IQdObjectTree)
    STDMETHODIMP get_Sort(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_Sort(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_Clipboard(IUnknown** pVal) noexcept override;
    STDMETHODIMP putref_Clipboard(IUnknown* newVal) noexcept override;
    STDMETHODIMP get_Appearance(SHORT* pVal) noexcept override;
    STDMETHODIMP put_Appearance(SHORT newVal) noexcept override;
    STDMETHODIMP SetDefaultIcon(OLE_HANDLE icon) noexcept override;
    STDMETHODIMP SetHiddenFlags(ULONG mask, ULONG flags) noexcept override;
    STDMETHODIMP GetHiddenFlags(ULONG mask, ULONG* pFlags) noexcept override;
    STDMETHODIMP BlockEvents(LONG block) noexcept override;
    STDMETHODIMP AddHideFilter(BSTR className) noexcept override;
    STDMETHODIMP RemoveHideFilter(BSTR className) noexcept override;
    STDMETHODIMP RemoveAllHideFilters(BSTR className) noexcept override;
    STDMETHODIMP FindHideFilter(BSTR className, LONG* pIndex) noexcept override;
    STDMETHODIMP GetHideFilters(IEnumString** ppEnum, LONG* pCount) noexcept override;
    STDMETHODIMP HighlightObject(IUnknown* reserved, IUnknown* object, DWORD kind) noexcept override;

    // ---- IOleWindow ----
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }

    // ---- IConnectionPointContainer ----
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ---- ISelectionContainer ----
    STDMETHODIMP CountObjects(DWORD kind, ULONG* count) noexcept override;
    STDMETHODIMP GetObjects(DWORD kind, ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP SelectObjects(ULONG count, IUnknown** objects, DWORD kind) noexcept override;

    // ---- IKinovaneEvents: the root's events ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // ---- IDropTarget ----
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP DragOver(DWORD keyState, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP DragLeave() noexcept override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) noexcept override;

    // ---- IDropSource ----
    STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keyState) noexcept override;
    STDMETHODIMP GiveFeedback(DWORD) noexcept override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // ---- IOleCommandTarget ----
    STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) noexcept override;

private:
    friend class CObjectTreeRows;

    CObjectTree() noexcept;
    ~CObjectTree() override;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(NMHDR* header);
    void OnCreate() noexcept;
    void OnDestroy() noexcept;
    void OnTimer(UINT_PTR id) noexcept;
    void OnContextMenu(LPARAM point) noexcept;

    // ---- Rows ----
    // Whether an object gets a row below the root level.
    bool Shows(IUserObject* object) noexcept;
    bool IsHiddenClass(IUserObject* object) noexcept;
    // The object's rows under `parent` (null: the root level) before `next`.
    HTREEITEM InsertObjectRows(HTREEITEM parent, IUserObject* object, IUserObject* next) noexcept;
    void SetRoot(IUserObject* root) noexcept;
    void ClearTree() noexcept;
    // Clears the root and sets it again, then selects the former selection,
    // without selection notifications.
    void Rebuild() noexcept;
    void SelectRow(IUnknown* object) noexcept;
    // Selects the object's row again after the rows were remade, without a
    // notification when the caller suppresses them.
    void RestoreSelection(IUserObject* selected) noexcept;
    void DeleteRow(HTREEITEM row) noexcept;
    void RefreshAllIcons() noexcept;
    IUserObject* ObjectOfRow(HTREEITEM row) const noexcept;
    void ResetImages() noexcept;

    // ---- Events ----
    void OnInsert(tagVornEvent& event) noexcept;
    void OnRemove(tagVornEvent& event) noexcept;
    void OnMove(tagVornEvent& event) noexcept;
    void OnProperty(tagVornEvent& event) noexcept;
    void OnCustom(tagVornEvent& event) noexcept;
    void OnRefresh(tagVornEvent& event) noexcept;

    // ---- Notifications ----
    void FireSelect() noexcept;
    void FireContextMenu(POINT screen) noexcept;
    void FireActivate(IUserObject* object) noexcept;
    ComPtr<IObjectClipboard> ClipboardHandler() const noexcept;

    // ---- Dragging ----
    enum class DropPlace { None, Onto, Before, After };
    struct DropAim {
        DropPlace place = DropPlace::None;
        HTREEITEM row = nullptr;
        IUserObject* target = nullptr; // the row's object (the row holds it)
        DWORD effect = DROPEFFECT_NONE;
        UINT format = 0;
    };
    DropAim Aim(DWORD keyState, POINTL point) noexcept;
    void ShowDropFeedback(const DropAim& aim) noexcept;
    void EndDropFeedback() noexcept;
    void UpdateAutoScroll(POINTL point) noexcept;
    void StopAutoScroll() noexcept;
    void BeginDrag(HTREEITEM row) noexcept;

    HWND tree_ = nullptr;
    HFONT font_ = nullptr;
    CObjectTreeRows rows_{*this};
    ComPtr<IUserObject> root_;
    std::unique_ptr<CEventConnection> rootEvents_;
    ComPtr<IUserObject> selected_;
    ComPtr<IUserObject> highlighted_;
    HTREEITEM highlightRow_ = nullptr;
    ComPtr<IUnknown> clipboard_;
    std::vector<std::wstring> hideFilters_;
    DWORD hiddenMask_ = 1;
    bool sort_ = false;
    SHORT appearance_ = 0;
    LONG blockCount_ = 0;
    bool rebuilding_ = false;
    bool animationsTree_ = false;
    bool iconTimer_ = false;
    size_t iconRefreshes_ = 0;

    // The drag under way over the control.
    ComPtr<IDataObject> dragData_;
    ComPtr<IUserObject> dragObject_;
    UINT_PTR scrollTimer_ = 0;
    int scrollVertical_ = 0;   // -1 up, 1 down
    int scrollHorizontal_ = 0; // -1 left, 1 right
    bool scrollPages_ = false;

    CConnectionPoints points_;
    CConnectionPoint* selectionPoint_ = nullptr;
    CConnectionPoint* treePoint_ = nullptr;
};

} // namespace kinovane::panes
