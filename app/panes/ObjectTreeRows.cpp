// The control's rows: which objects get one, where they go, the root, the
// rebuilds, and the model events that keep the rows in step.
#include "ObjectTree.h"

#include "PostedReference.h"
#include "VisualPlugin.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

#include <algorithm>

namespace kinovane::panes {

namespace {

// OnProperty casts the event's ID to LONG before comparing, so the negative value also matches
// when it arrives unsigned, as 0xFFFFFCE0.
constexpr LONG kNamePropertyId = -800;
// The refresh flag that asks for the whole tree.
constexpr DWORD kRefreshTree = 2;

// Suspends a window's drawing for a scope.
class CRedrawOff {
public:
    // WM_SETREDRAW is a switch, not a counter: the end of an inner scope would turn drawing back
    // on for an outer one. Do not nest two of these on one window. A null window is ignored.
    explicit CRedrawOff(HWND window) noexcept : window_(window)
    {
        if (window_)
            SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
    }
    ~CRedrawOff()
    {
        if (window_) {
            SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
            // Changes made while drawing was off were not painted, so the window has to be asked
            // to repaint.
            InvalidateRect(window_, nullptr, FALSE);
        }
    }
    CRedrawOff(const CRedrawOff&) = delete;
    CRedrawOff& operator=(const CRedrawOff&) = delete;

private:
    HWND window_;
};

// Sets a flag for a scope and puts its old value back.
class CFlagScope {
public:
    // Restores the earlier value instead of writing false, so scopes on the same flag can nest.
    CFlagScope(bool& flag, bool value) noexcept : flag_(flag), old_(flag) { flag_ = value; }
    ~CFlagScope() { flag_ = old_; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    // A reference, so the flag must outlive the scope.
    bool& flag_;
    bool old_;
};

// Null equals nothing, not even another null. Case is ignored.
bool SameText(const wchar_t* a, const wchar_t* b) noexcept
{
    return a && b && _wcsicmp(a, b) == 0;
}

} // namespace

// ---- CObjectTreeRows ----

bool CObjectTreeRows::Accept(IUserObject* object)
{
    // Shows reads hiddenMask_ anew on each call, which lets InsertObjectRows lift the mask for one
    // insertion.
    return owner_.Shows(object);
}

// Records the row under its object and notes its depth for DeleteAll. A row without a recorded
// parent gets 0, its children 1, and so on, so parents have to be reported before their children.
// An object has one entry, and a second row for it would replace the first.
void CObjectTreeRows::ItemInserted(HTREEITEM item, HTREEITEM parent, IUserObject* object)
{
    const auto parentDepth = parent ? depths_.find(parent) : depths_.end();
    depths_[item] = parentDepth == depths_.end() ? 0 : parentDepth->second + 1;
    rows_[object] = item;
}

// Both maps must lose the row together. Otherwise RowOf would return a dead handle, or DeleteAll
// would send one to the tree.
void CObjectTreeRows::Forget(IUnknown* object, HTREEITEM row) noexcept
{
    rows_.erase(object);
    depths_.erase(row);
}

void CObjectTreeRows::ForgetAll() noexcept
{
    rows_.clear();
    depths_.clear();
}

// Removes a deep tree in slices, so that a single delete does not have to descend through the full
// depth. If the step were 10 and the tree 25 levels deep, the rows at depth 20 would go first,
// then those at 10, then the rest.
void CObjectTreeRows::DeleteAll(HWND tree) noexcept
{
    try {
        // The handles are copied first, because a delete that leads to Forget would erase entries
        // from depths_ during the walk.
        std::vector<std::pair<int, HTREEITEM>> steps;
        for (const auto& [row, depth] : depths_)
            if (depth > 0 && depth % kDeleteStep == 0)
                steps.emplace_back(depth, row);
        // Deepest first: deleting a row takes its descendants along, so the other order would
        // leave dead handles later in the list.
        std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& step : steps)
            SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(step.second));
    } catch (...) {
    }
    // Also runs when collecting the steps threw, so the tree is emptied in either case, just
    // without the slices.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// Looks the object up in the map instead of searching the children. A row under a different parent
// counts as not found.
HTREEITEM CObjectTreeRows::FindItem(HWND tree, HTREEITEM parent, IUnknown* object)
{
    HTREEITEM row = RowOf(object);
    if (!row)
        return nullptr;
    auto parentOf = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(row)));
    return parentOf == parent ? row : nullptr;
}

HTREEITEM CObjectTreeRows::RowOf(IUnknown* object) const noexcept
{
    // Event handlers pass object pointers on unchecked, so null must simply mean no row.
    if (!object)
        return nullptr;
    const auto found = rows_.find(object);
    return found == rows_.end() ? nullptr : found->second;
}

// ---- Which objects show ----

bool CObjectTree::IsHiddenClass(IUserObject* object) noexcept
{
    // With no filters set, the class lookup is skipped. The object itself must not be null, since
    // it is used unchecked further on.
    if (hideFilters_.empty())
        return false;
    ComPtr<IUserClass> cls;
    BSTR name = nullptr;
    // An object whose class or class name cannot be read is not hidden.
    if (FAILED(object->GetClass(cls.put())) || !cls || FAILED(cls->get_Name(&name)))
        return false;
    LONG index = -1;
    // S_OK alone counts as a match, so another success code leaves the object visible.
    const bool hidden = name && FindHideFilter(name, &index) == S_OK;
    SysFreeString(name);
    return hidden;
}

bool CObjectTree::Shows(IUserObject* object) noexcept
{
    if (!object || IsHiddenClass(object))
        return false;
    // Stays 0 if the call writes nothing, and the object is then shown.
    DWORD flags = 0;
    object->GetFlags(DWORD(-1), &flags);
    // One shared bit is enough to hide: flags 0x5 with mask 0x4 give 0x4, so the object does not
    // show.
    return (flags & hiddenMask_) == 0;
}

// Returns a bare pointer. Callers that go on to change the tree or the model wrap it in a ComPtr
// first.
IUserObject* CObjectTree::ObjectOfRow(HTREEITEM row) const noexcept
{
    return tree_ ? uikit::CObjectTreeHelper::TreeGetItemData(tree_, row) : nullptr;
}

// Adds an object with its descendants and returns its row, or null if none was made. With a parent
// the base helper does the whole job. Without one the object becomes the root, and its children
// are added one at a time so that the pose can come first.
HTREEITEM CObjectTree::InsertObjectRows(HTREEITEM parent, IUserObject* object, IUserObject* next) noexcept
{
    if (!tree_ || !object)
        return nullptr;
    if (parent)
        return rows_.TreeInsertObjectTree(tree_, parent, object, next, false);
    // The root level: hidden flags do not count there, hide filters do.
    if (IsHiddenClass(object))
        return nullptr;
    HTREEITEM row = rows_.TreeInsertObject(tree_, nullptr, object, TVI_LAST);
    if (!row)
        return nullptr;
    if (animationsTree_) {
        // The pose every animation starts from is hidden in the schema but
        // leads the Animations tree.
        ComPtr<IUserObject> pose;
        if (SUCCEEDED(object->GetObjectByPath(L"./Schema/Default Pose", pose.put())) && pose) {
            // The mask is zero just for this insertion and must be put back before the children
            // follow. Hide filters still apply to the pose, because Shows checks them separately.
            const DWORD mask = hiddenMask_;
            hiddenMask_ = 0;
            rows_.TreeInsertObjectTree(tree_, row, pose.Get(), nullptr, false);
            hiddenMask_ = mask;
        }
    }
    ComPtr<IUserObject> child;
    object->GetFirstChild(child.put());
    while (child) {
        rows_.TreeInsertObjectTree(tree_, row, child.Get(), nullptr, false);
        ComPtr<IUserObject> sibling;
        child->GetNextSibling(sibling.put());
        // A failed sibling call leaves null here, which ends the loop.
        child = std::move(sibling);
    }
    return row;
}

// ---- Root, clearing, rebuilding ----

void CObjectTree::ResetImages() noexcept
{
    if (!tree_)
        return;
    rows_.TreeCreateImageList(tree_);
    // Index -1 appends the icon after those the helper has made. The list keeps its own copy, and
    // an icon from LoadIconW is shared, so nothing has to be destroyed.
    if (HIMAGELIST images = rows_.ImageList())
        ImageList_ReplaceIcon(images, -1, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209)));
}

void CObjectTree::ClearTree() noexcept
{
    // The event connection goes first, so no model event arrives while the rows are being removed.
    rootEvents_.reset();
    if (tree_) {
        rows_.DeleteAll(tree_);
        ResetImages();
    }
    // Must follow DeleteAll, which reads the recorded depths.
    rows_.ForgetAll();
    root_ = nullptr;
    selected_ = nullptr;
    highlighted_ = nullptr;
    highlightRow_ = nullptr;
}

// Replaces the whole content of the tree. The caller must hold its own reference to the new root
// during the call, since ClearTree releases what the control holds.
void CObjectTree::SetRoot(IUserObject* root) noexcept
{
    // Setting the same root again does nothing, which is why Rebuild passes null in between.
    if (root_ && root && SameComObject(root_.Get(), root))
        return;
    if (!root_ && !root)
        return;
    CRedrawOff redraw(tree_);
    ClearTree();
    root_ = ComPtr<IUserObject>(root);
    animationsTree_ = false;
    if (!root_)
        return;
    wchar_t name[65] = {};
    root_->GetName(name, 65);
    // The buffer holds 64 characters and a terminator. The last place is set again in case the
    // name filled it completely.
    name[64] = L'\0';
    // Must be settled before InsertObjectRows runs, because that decides by this flag whether to
    // add the pose.
    animationsTree_ = _wcsicmp(name, L"Animations") == 0;
    // If the connection cannot be made, the rows are still built, but they will not follow the
    // model.
    try {
        rootEvents_ =
            std::make_unique<CEventConnection>(root_.Get(), static_cast<IKinovaneEvents*>(this), kObjectTreeEvents,
                                               SOURCE_PHASE | BUBBLE_PHASE, nullptr, ltInstance);
    } catch (...) {
    }
    InsertObjectRows(nullptr, root_.Get(), nullptr);
}

void CObjectTree::Rebuild() noexcept
{
    CFlagScope quiet(rebuilding_, true);
    // ClearTree empties both root_ and selected_, so these copies carry the objects across it.
    ComPtr<IUserObject> root = root_;
    ComPtr<IUserObject> selected = selected_;
    SetRoot(nullptr);
    SetRoot(root.Get());
    RestoreSelection(selected.Get());
}

void CObjectTree::RestoreSelection(IUserObject* selected) noexcept
{
    // An object that did not get a row again is dropped, and the selection stays as the tree has
    // it.
    if (!selected || !rows_.RowOf(selected))
        return;
    // Set before the tree is told, so code that reacts to the new caret already finds the right
    // object.
    selected_ = ComPtr<IUserObject>(selected);
    SelectRow(selected);
}

void CObjectTree::SelectRow(IUnknown* object) noexcept
{
    if (!tree_)
        return;
    HTREEITEM row = rows_.RowOf(object);
    if (row)
        SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(row));
}

void CObjectTree::DeleteRow(HTREEITEM row) noexcept
{
    // The handle dies with the row, so it is forgotten before the delete.
    if (row == highlightRow_)
        highlightRow_ = nullptr;
    SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(row));
}

void CObjectTree::RefreshAllIcons() noexcept
{
    if (!tree_)
        return;
    ++iconRefreshes_;
    // Every row, depth first, without recursion.
    HTREEITEM row = TreeView_GetRoot(tree_);
    while (row) {
        rows_.TreeUpdateItemImage(tree_, row);
        HTREEITEM next = TreeView_GetChild(tree_, row);
        // Without a child, the walk climbs until some ancestor has a next sibling. For R with
        // children A and B, and A1 under A, the order is R, A, A1, B. After B it climbs past R,
        // row becomes null and the walk ends.
        while (!next && row) {
            next = TreeView_GetNextSibling(tree_, row);
            if (!next)
                row = TreeView_GetParent(tree_, row);
        }
        row = next;
    }
}

// ---- Model events ----

STDMETHODIMP CObjectTree::onEvent(tagVornEvent* event) noexcept
{
    // Events that arrive while blocked are dropped, not queued, so the rows miss those changes
    // until something refreshes them.
    if (!event || blockCount_ > 0 || !tree_)
        return S_OK;
    switch (event->type) {
    case eventInsert:
        OnInsert(*event);
        break;
    case eventRemove:
        OnRemove(*event);
        break;
    case eventMove:
        OnMove(*event);
        break;
    case eventProperty:
        OnProperty(*event);
        break;
    case eventCustom:
        OnCustom(*event);
        break;
    case eventRefresh:
        OnRefresh(*event);
        break;
    default:
        break;
    }
    return S_OK;
}

void CObjectTree::OnInsert(tagVornEvent& event) noexcept
{
    HTREEITEM parent = rows_.RowOf(event.insert.parent);
    // An object that already has a row is ignored, which guards against duplicates, as is one
    // whose parent is not shown.
    if (!event.obj || rows_.RowOf(event.obj) || !parent)
        return;
    HTREEITEM row = nullptr;
    {
        // The scope closes before the selection is posted, so drawing is on again by then.
        CRedrawOff redraw(tree_);
        row = InsertObjectRows(parent, event.obj, event.insert.Next);
    }
    // Selected once the call that made it has returned.
    if (row && GetFocus() == tree_)
        uikit::PostReference(Handle(), kMsgSelectInserted, 0, event.obj);
}

void CObjectTree::OnRemove(tagVornEvent& event) noexcept
{
    if (HTREEITEM row = rows_.RowOf(event.obj)) {
        CRedrawOff redraw(tree_);
        DeleteRow(row);
    }
    // Checked by lookup instead of against event.obj, because the selected object may be a
    // descendant that went with the removed row. This relies on Forget having run for the deleted
    // rows.
    if (selected_ && !rows_.RowOf(selected_.Get()))
        selected_ = nullptr;
    if (highlighted_ && !rows_.RowOf(highlighted_.Get())) {
        highlighted_ = nullptr;
        highlightRow_ = nullptr;
    }
}

void CObjectTree::OnMove(tagVornEvent& event) noexcept
{
    CFlagScope quiet(rebuilding_, true);
    CRedrawOff redraw(tree_);
    // Deleting the row can move the selection elsewhere, so it is remembered and restored at the
    // end.
    ComPtr<IUserObject> selected = selected_;
    HTREEITEM row = rows_.RowOf(event.obj);
    // The two steps are independent: a move between shown parents deletes and inserts, a move to a
    // parent without a row only deletes, and one from such a parent only inserts.
    if (row && rows_.RowOf(event.move.oldParent))
        DeleteRow(row);
    if (HTREEITEM parent = rows_.RowOf(event.move.newParent); parent && !rows_.RowOf(event.obj))
        InsertObjectRows(parent, event.obj, event.move.newNext);
    RestoreSelection(selected.Get());
}

void CObjectTree::OnProperty(tagVornEvent& event) noexcept
{
    const VARIANT* value = event.prop.newValue;
    // Other properties, and name values that are not strings, leave the row alone.
    if (LONG(event.prop.propID) != kNamePropertyId || !value || V_VT(value) != VT_BSTR || !V_BSTR(value))
        return;
    if (HTREEITEM row = rows_.RowOf(event.obj))
        uikit::CObjectTreeHelper::TreeSetItemText(tree_, row, V_BSTR(value));
}

void CObjectTree::OnCustom(tagVornEvent& event) noexcept
{
    const wchar_t* name = event.custom.Name;
    if (SameText(name, L"RefreshIcon")) {
        if (HTREEITEM row = rows_.RowOf(event.obj))
            rows_.TreeUpdateItemImage(tree_, row);
    } else if (SameText(name, L"RefreshIcons")) {
        // A burst of these costs one pass, after the last of them.
        iconTimer_ = SetTimer(Handle(), kTimerRefreshIcons, kRefreshIconsDelay, nullptr) != 0;
    } else if (SameText(name, L"RefreshName")) {
        HTREEITEM row = rows_.RowOf(event.obj);
        if (!row || !event.obj)
            return;
        BSTR text = nullptr;
        ComPtr<ITreeItem> item;
        ComPtr<IVisualPlugin> plugin;
        // The object supplies its own display name, through ITreeItem if it has that, otherwise
        // through IVisualPlugin. With neither, the row keeps its text.
        if (SUCCEEDED(event.obj->QueryInterface(__uuidof(ITreeItem), item.put_void())) && item) {
            if (FAILED(item->CopyName(&text)))
                text = nullptr;
        } else if (SUCCEEDED(event.obj->QueryInterface(__uuidof(IVisualPlugin), plugin.put_void())) && plugin) {
            if (FAILED(plugin->get_Name(&text)))
                text = nullptr;
        } else {
            return;
        }
        uikit::CObjectTreeHelper::TreeSetItemText(tree_, row, text);
        SysFreeString(text);
    }
}

void CObjectTree::OnRefresh(tagVornEvent& event) noexcept
{
    const DWORD flags = event.Refresh.flags;
    // No object, or the root itself, means the whole tree. It is rebuilt only if the tree bit is
    // set: flags 3 rebuild, flags 1 do nothing.
    if (!event.obj || SameComObject(event.obj, root_.Get())) {
        if (flags & kRefreshTree)
            Rebuild();
        return;
    }
    DWORD objectFlags = 0;
    event.obj->GetFlags(DWORD(-1), &objectFlags);
    // A hidden object has no row to refresh, so the event ends here even if the tree bit is set.
    if (objectFlags & hiddenMask_)
        return;
    HTREEITEM row = rows_.RowOf(event.obj);
    // The object is not hidden by its flags but has no row, for instance because it was hidden
    // before. A rebuild can bring it in.
    if (!row) {
        if (flags & kRefreshTree)
            Rebuild();
        return;
    }
    CFlagScope quiet(rebuilding_, true);
    CRedrawOff redraw(tree_);
    ComPtr<IUserObject> selected = selected_;
    ComPtr<IUserObject> object(event.obj);
    // Parent and following object are read before the delete, since the row's handle is useless
    // afterwards. The root was dealt with above, so the row has a parent and the insertion does
    // not take the root path.
    HTREEITEM parent = TreeView_GetParent(tree_, row);
    ComPtr<IUserObject> next(ObjectOfRow(TreeView_GetNextSibling(tree_, row)));
    DeleteRow(row);
    InsertObjectRows(parent, object.Get(), next.Get());
    RestoreSelection(selected.Get());
}

} // namespace kinovane::panes
