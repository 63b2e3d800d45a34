// The shortcut bar of the schema trees: a drop-down list of the root's
// Shortcut objects above an object tree. Choosing a shortcut roots the tree
// at its target; selecting an object through the bar roots the tree at the
// innermost shortcut target that holds it. The list follows shortcuts made,
// changed and removed anywhere in the root. The bar passes the inner tree's
// selections, context menus and double clicks on to its own sinks, and its
// edit commands and selection on to the inner tree.
//
// A COM object with its own child window (class "ShortcutTree"); the owner
// destroys the window before letting the object go. Everything runs on the
// thread that made the window.
#pragma once

#include "ConnectionPoint.h"
#include "FrameSinks.h"
#include "LustranoUI_h.h"
#include "SelectionContainer.h"
#include "ShortcutTreeInterface.h"
#include "Window.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <docobj.h>
#include <oleidl.h>

#include <memory>
#include <string>
#include <vector>

class CSinkAdvise;

namespace kinovane::panes {

inline constexpr const wchar_t* kShortcutTreeWindowClass = L"ShortcutTree";
// The drop-down list's control ID.
inline constexpr int kShortcutCombo = 1;
// The events the bar hears on its root: construction, destruction, move,
// refresh and property changes.
inline constexpr DWORD kShortcutEvents = 179;

class CShortcutTree final
    : public CComObject<IShortcutTree, Alias<IDispatch, IShortcutTree>, ISelectionContainer, IOleCommandTarget,
                        IOleWindow, IConnectionPointContainer, IKinovaneEvents, IQdCollectionEvents, ITreeEventSink>,
      public uikit::CWindowBase {
public:
    // A new bar with one reference, before its window exists.
    static HRESULT Create(CShortcutTree** out) noexcept;

    // The bar's window with its list and inner tree.
    HWND CreateBarWindow(HWND parent, const RECT& rect, DWORD style) noexcept;

    // State for the owner and the tests.
    HWND Combo() const noexcept { return combo_; }
    IQdObjectTree* InnerTree() const noexcept { return tree_.Get(); }
    HWND InnerTreeWindow() const noexcept;
    // The tree's current root (none when empty).
    ComPtr<IUserObject> TreeRoot() const noexcept;

    // ---- IShortcutTree ----
    STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetRoot(IUserObject* root) noexcept override;
    STDMETHODIMP get_Clipboard(IUnknown** pVal) noexcept override;
    STDMETHODIMP putref_Clipboard(IUnknown* newVal) noexcept override;
    STDMETHODIMP get_TreeControl(IQdObjectTree** pVal) noexcept override;
    STDMETHODIMP SetHiddenFlags(ULONG mask, ULONG flags) noexcept override;
    STDMETHODIMP GetHiddenFlags(ULONG mask, ULONG* pFlags) noexcept override;

    // ---- ISelectionContainer ----
    STDMETHODIMP CountObjects(DWORD kind, ULONG* count) noexcept override;
    STDMETHODIMP GetObjects(DWORD kind, ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP SelectObjects(ULONG count, IUnknown** objects, DWORD kind) noexcept override;

    // ---- IOleCommandTarget: the inner tree's ----
    STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) noexcept override;
    STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) noexcept override;

    // ---- IOleWindow ----
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }

    // ---- IConnectionPointContainer ----
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ---- IKinovaneEvents: shortcuts made, changed and removed in the root ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // ---- IQdCollectionEvents: the inner tree's control events, passed on ----
    STDMETHODIMP ItemSelected(IUnknown* source, IDispatch* item, long value) noexcept override;
    STDMETHODIMP ItemChanged(IDispatch* item, DISPID dispid, LPCWSTR name, VARIANT* value,
                             long reserved) noexcept override;
    STDMETHODIMP ItemAdded(IDispatch* collection, IDispatch* item, long reserved) noexcept override;
    STDMETHODIMP ItemRemoved(IDispatch* collection, IDispatch* item) noexcept override;
    STDMETHODIMP ItemNotify(IDispatch* collection, IDispatch* item, long code, long param1,
                            long param2) noexcept override;
    STDMETHODIMP Batch(long count, QdCollectionChange* changes) noexcept override;
    STDMETHODIMP Reserved1() noexcept override;
    STDMETHODIMP Reserved2() noexcept override;

    // ---- ITreeEventSink: the inner tree's tree events, passed on ----
    STDMETHODIMP OnContextMenu(LONG x, LONG y, IUnknown* object) noexcept override;
    STDMETHODIMP OnActivateObject(IUnknown* object) noexcept override;

private:
    CShortcutTree() noexcept;
    ~CShortcutTree() override;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() noexcept;
    void OnDestroy() noexcept;
    void OnSize() noexcept;
    void OnSelChange() noexcept;
    void SetTreeRoot(IUserObject* object) noexcept;
    void AddShortcut(IUserObject* shortcut) noexcept;
    void RemoveShortcut(IUserObject* shortcut) noexcept;
    // The entry of a combo item, or null.
    struct Entry;
    Entry* EntryOfItem(int item) noexcept;
    void ReleaseInnerTree() noexcept;

    struct Entry {
        bool inUse = false;
        ComPtr<IUserObject> target;
        ComPtr<IUserObject> shortcut;
        std::wstring caption;
    };

    HWND combo_ = nullptr;
    HFONT font_ = nullptr;
    ComPtr<IQdObjectTree> tree_;
    HWND treeWindow_ = nullptr;
    std::vector<std::unique_ptr<::CSinkAdvise>> treeAdvises_;
    ComPtr<IUserObject> root_;
    std::unique_ptr<CEventConnection> rootEvents_;
    std::vector<Entry> entries_;

    CConnectionPoints points_;
    CConnectionPoint* controlPoint_ = nullptr;
    CConnectionPoint* treePoint_ = nullptr;
};

} // namespace kinovane::panes
