/*
 * Mirrors a tree of COM objects in a tree-view control by sending it tree-view messages. Insertion
 * runs in layers: the subtree fill calls the insertion before an object, which asks the acceptance
 * hook and looks up a predecessor item, and that ends in the single-item insertion, which stores
 * the object's pointer in the item's lParam together with a reference. Lookups, text and image
 * updates and deletion work from that pointer. The references come back through the tree's delete
 * notifications, so the owner must route those to TreeReleaseItem. The image list and the table of
 * icon handles beside it change together.
 */
#include "ObjectTreeHelper.h"

#include "TreeItem.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <vector>

namespace kinovane::uikit {

namespace {
// The object flag that keeps an object's children shown in trees.
constexpr DWORD kExpandedFlag = 0x200;

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT relation) noexcept
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}
} // namespace

CObjectTreeHelper::~CObjectTreeHelper()
{
    // The helper keeps no tree handle, so nothing is detached here. A tree that outlives the
    // helper needs TreeDestroyImageList first, because a tree view does not own the list it draws
    // from.
    if (imageList_)
        ImageList_Destroy(imageList_);
}

bool CObjectTreeHelper::Accept(IUserObject*)
{
    return true;
}

void CObjectTreeHelper::ItemInserted(HTREEITEM, HTREEITEM, IUserObject*) {}

HTREEITEM CObjectTreeHelper::FindItem(HWND tree, HTREEITEM parent, IUnknown* object)
{
    return TreeFindItemByObject(tree, parent, object);
}

void CObjectTreeHelper::TreeCreateImageList(HWND tree) noexcept
{
    if (imageList_)
        TreeDestroyImageList(tree);
    imageList_ = ImageList_Create(16, 16, ILC_MASK, 2, 1024);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList_));
}

void CObjectTreeHelper::TreeDestroyImageList(HWND tree) noexcept
{
    // Detach first, so that the tree does not hold a destroyed list. The icon table is emptied
    // with the list because its positions are image numbers in that list.
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    if (imageList_)
        ImageList_Destroy(imageList_);
    imageList_ = nullptr;
    icons_.clear();
}

IUserObject* CObjectTreeHelper::TreeGetItemData(HWND tree, HTREEITEM item) noexcept
{
    if (!item)
        return nullptr;
    TVITEMW data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return nullptr;
    return reinterpret_cast<IUserObject*>(data.lParam);
}

void CObjectTreeHelper::TreeReleaseItem(const NMTREEVIEWW* notify) noexcept
{
    // The deleted item is described in itemOld. Its lParam is the pointer TreeInsertObject stored,
    // and this release pairs with the reference taken there.
    if (notify && notify->itemOld.lParam)
        ReleaseReference(reinterpret_cast<IUserObject*>(notify->itemOld.lParam));
}

int CObjectTreeHelper::ImageFor(ITreeItem* item) noexcept
{
    if (!imageList_ || !item)
        return 0;
    HICON icon = nullptr;
    if (FAILED(item->GetIcon(&icon)) || !icon)
        return 0;
    // Icons are compared by handle, not by picture: two objects answering the same HICON share an
    // image, while equal pictures under different handles get one each.
    auto found = std::find(icons_.begin(), icons_.end(), icon);
    if (found != icons_.end())
        return int(found - icons_.begin());
    try {
        // Room for the new entry is made before the list grows. The resize below then needs no
        // allocation, so it cannot throw out of this noexcept method or leave an image without its
        // table entry.
        icons_.reserve(size_t(ImageList_GetImageCount(imageList_)) + 1);
    } catch (...) {
        return 0;
    }
    // Index -1 appends. With two images already in the list the new one gets index 2, and the
    // table grows to three entries to match.
    const int index = ImageList_ReplaceIcon(imageList_, -1, icon);
    if (index < 0)
        return 0;
    icons_.resize(size_t(index) + 1, nullptr);
    icons_[size_t(index)] = icon;
    return index;
}

HTREEITEM CObjectTreeHelper::TreeInsertObject(HWND tree, HTREEITEM parent, IUserObject* object, HTREEITEM insertAfter)
{
    if (!object)
        return nullptr;
    DWORD flags = 0;
    // The flag is read once, at insertion; a later change of it in the object does not reach the
    // item from here.
    object->GetFlags(kExpandedFlag, &flags);
    BSTR name = nullptr;
    ComPtr<ITreeItem> item;
    if (SUCCEEDED(object->QueryInterface(__uuidof(ITreeItem), item.put_void())) && item &&
        FAILED(item->CopyName(&name)))
        name = nullptr;
    const int image = std::max(ImageFor(item.Get()), 0);

    wchar_t empty[1] = {L'\0'};
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    // In sorted mode the caller's position is dropped, including one worked out from a `before`
    // object.
    insert.hInsertAfter = sorted_ ? TVI_SORT : insertAfter;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE;
    // The unchecked state image goes in with the item: a set-item message
    // afterwards makes some tree views search every row for the new item.
    insert.item.stateMask = TVIS_EXPANDED | TVIS_STATEIMAGEMASK;
    // Both parts share one state word: an expanded, unchecked item gets 0x20 | 0x1000 = 0x1020, a
    // collapsed one 0x1000.
    insert.item.state = (flags ? TVIS_EXPANDED : 0) | INDEXTOSTATEIMAGEMASK(1);
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.pszText = name ? name : empty;
    insert.item.lParam = reinterpret_cast<LPARAM>(object);
    // The item holds the object: it is released when the tree deletes the item.
    NewReference(object);
    auto made = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    // The tree has its own copy of the text by now. SysFreeString accepts null, so an object
    // without a name needs no special case.
    SysFreeString(name);
    if (!made) {
        ReleaseReference(object);
        return nullptr;
    }
    ItemInserted(made, parent, object);
    return made;
}

HTREEITEM CObjectTreeHelper::TreeInsertObjectAfter(HWND tree, HTREEITEM parent, IUserObject* object,
                                                   IUserObject* before)
{
    if (parent && !Accept(object))
        return nullptr;
    HTREEITEM after = TVI_LAST;
    if (before) {
        // The tree can only insert after an item, so "before" becomes "after the previous
        // sibling". With siblings A1 and A2, before A2 means after A1, and before A1 means
        // TVI_FIRST since nothing precedes it.
        if (HTREEITEM found = FindItem(tree, parent, before)) {
            HTREEITEM previous = NextItem(tree, found, TVGN_PREVIOUS);
            after = previous ? previous : TVI_FIRST;
        }
    }
    return TreeInsertObject(tree, parent, object, after);
}

HTREEITEM CObjectTreeHelper::TreeInsertObjectTree(HWND tree, HTREEITEM parent, IUserObject* object, IUserObject* before,
                                                  bool freeze)
{
    if (freeze)
        SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    HTREEITEM item = nullptr;
    // An exception, for instance from growing the level stack, stops the filling but not the
    // method: items already made stay, and the redraw below is still switched back on.
    try {
        item = TreeInsertObjectAfter(tree, parent, object, before);
        // One entry per item whose children are being inserted, with the
        // child that comes next: the depth of the tree costs heap, not stack.
        struct Level {
            HTREEITEM item;
            ComPtr<IUserObject> next;
        };
        std::vector<Level> levels;
        if (item) {
            ComPtr<IUserObject> first;
            object->GetFirstChild(first.put());
            if (first)
                levels.push_back(Level{item, std::move(first)});
        }
        // For A(A1 A2(A21)) the stack starts as [A: A1]. A1 is inserted and A2 becomes next; A2 is
        // inserted and [A2: A21] is pushed; A21 is inserted, then both levels run out and are
        // popped. Parents thus exist before their children, and siblings keep their order.
        while (!levels.empty()) {
            ComPtr<IUserObject> child = std::move(levels.back().next);
            if (!child) {
                levels.pop_back();
                continue;
            }
            // The sibling is stored before the push below, which may move the vector's elements.
            // It is fetched whether or not the child is accepted, so a rejected child does not end
            // its level.
            child->GetNextSibling(levels.back().next.put());
            HTREEITEM made = TreeInsertObjectAfter(tree, levels.back().item, child.Get(), nullptr);
            ComPtr<IUserObject> grandchild;
            if (made && SUCCEEDED(child->GetFirstChild(grandchild.put())) && grandchild)
                levels.push_back(Level{made, std::move(grandchild)});
        }
    } catch (...) {
    }
    // Reached after a rejected insertion as well. Nothing was painted while redraw was off, so the
    // whole control is invalidated.
    if (freeze) {
        SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(tree, nullptr, FALSE);
    }
    return item;
}

HTREEITEM CObjectTreeHelper::TreeFindItemByObject(HWND tree, HTREEITEM start, IUnknown* object) noexcept
{
    if (!start || !object)
        return nullptr;
    if (SameComObject(TreeGetItemData(tree, start), object))
        return start;
    // Depth first without recursion: down to the first child, else on to the
    // next sibling of the item or of its nearest ancestor below `start`.
    HTREEITEM item = NextItem(tree, start, TVGN_CHILD);
    while (item) {
        if (SameComObject(TreeGetItemData(tree, item), object))
            return item;
        HTREEITEM next = NextItem(tree, item, TVGN_CHILD);
        // Climbs until an ancestor has a next sibling. From A21 in A(A1 A2(A21)) with start A: no
        // sibling, up to A2, no sibling, up to A, which is the start, so the search ends without
        // touching A's own siblings.
        while (!next && item) {
            next = NextItem(tree, item, TVGN_NEXT);
            if (!next) {
                item = NextItem(tree, item, TVGN_PARENT);
                if (item == start)
                    item = nullptr;
            }
        }
        item = next;
    }
    return nullptr;
}

HTREEITEM CObjectTreeHelper::TreeFindItemByObjectFromRoot(HWND tree, IUnknown* object) noexcept
{
    for (HTREEITEM root = NextItem(tree, nullptr, TVGN_ROOT); root; root = NextItem(tree, root, TVGN_NEXT))
        if (HTREEITEM found = TreeFindItemByObject(tree, root, object))
            return found;
    return nullptr;
}

int CObjectTreeHelper::TreeDeleteObjectItem(HWND tree, IUnknown* object) noexcept
{
    if (HTREEITEM item = TreeFindItemByObjectFromRoot(tree, object)) {
        SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
        // The tree deletes the descendants too and notifies its parent for each item, which is
        // where their references are released.
        SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    }
    return 1;
}

HTREEITEM CObjectTreeHelper::TreeUpdateObjectText(HWND tree, IUserObject* object) noexcept
{
    HTREEITEM item = TreeFindItemByObjectFromRoot(tree, object);
    if (!item)
        return nullptr;
    wchar_t name[64] = {};
    object->GetName(name, 64);
    // Keeps the buffer terminated even if a long name fills it. Text set here is at most 63
    // characters, whereas insertion uses the full copied name.
    name[63] = L'\0';
    TreeSetItemText(tree, item, name);
    return item;
}

void CObjectTreeHelper::TreeSetItemText(HWND tree, HTREEITEM item, const wchar_t* text) noexcept
{
    wchar_t empty[1] = {L'\0'};
    TVITEMW update{};
    update.mask = TVIF_TEXT | TVIF_HANDLE;
    update.hItem = item;
    update.pszText = text ? const_cast<wchar_t*>(text) : empty;
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&update));
}

void CObjectTreeHelper::TreeUpdateItemImage(HWND tree, HTREEITEM item) noexcept
{
    IUserObject* object = TreeGetItemData(tree, item);
    if (!object)
        return;
    ComPtr<ITreeItem> treeItem;
    // An object without ITreeItem falls back to image 0, as on insertion.
    if (FAILED(object->QueryInterface(__uuidof(ITreeItem), treeItem.put_void())))
        treeItem = nullptr;
    TVITEMW update{};
    update.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    update.hItem = item;
    update.iImage = update.iSelectedImage = std::max(ImageFor(treeItem.Get()), 0);
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&update));
}

void CObjectTreeHelper::TreeSetCheck(HWND tree, HTREEITEM item, bool checked) noexcept
{
    TVITEMW update{};
    update.mask = TVIF_STATE | TVIF_HANDLE;
    update.hItem = item;
    // The mask limits the change to the state image bits, so the item's expanded and selected
    // states survive.
    update.stateMask = TVIS_STATEIMAGEMASK;
    update.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&update));
}

bool CObjectTreeHelper::TreeForwardItemState(const NMTREEVIEWW* notify) noexcept
{
    if (!notify)
        return false;
    auto* object = reinterpret_cast<IUserObject*>(notify->itemNew.lParam);
    ComPtr<ITreeItem> item;
    if (object && SUCCEEDED(object->QueryInterface(__uuidof(ITreeItem), item.put_void())) && item)
        item->SetExpanded(LONG(notify->action & TVE_EXPAND));
    return false;
}

} // namespace kinovane::uikit
