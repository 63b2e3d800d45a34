// Fills a Win32 tree-view control with the objects of an object tree: one
// item per object, its text the object's display name, its image the
// object's icon, its check state, and its expanded state kept in the object.
// Texts go through the tree's wide messages, so that a name outside the ANSI
// code page survives; subtrees are filled without recursion, so that a chain
// of any depth fits.
#pragma once

#include "Kinovane_h.h"
#include "TreeItem.h"

#include <commctrl.h>
#include <vector>

namespace kinovane::uikit {

class CObjectTreeHelper {
public:
    CObjectTreeHelper() noexcept = default;
    virtual ~CObjectTreeHelper();
    CObjectTreeHelper(const CObjectTreeHelper&) = delete;
    CObjectTreeHelper& operator=(const CObjectTreeHelper&) = delete;

    // Owners override it to keep classes of objects out of their tree; the
    // default accepts everything. Objects at the root level are not asked.
    virtual bool Accept(IUserObject* object);
    // Told of every item made, after the tree holds it; owners keep their
    // own index of objects to items with it.
    virtual void ItemInserted(HTREEITEM item, HTREEITEM parent, IUserObject* object);
    // The item of `object` below `parent`, where an insertion before it
    // goes; owners with an index answer from it.
    virtual HTREEITEM FindItem(HWND tree, HTREEITEM parent, IUnknown* object);

    // Sorted: new items go where the tree's own sorting puts them instead of
    // the place asked for.
    void SetSorted(bool sorted) noexcept { sorted_ = sorted; }

    // A 16x16 masked image list attached to the tree.
    void TreeCreateImageList(HWND tree) noexcept;
    // Detaches the list from the tree and destroys it; the item images become
    // stale until a new list is made. TreeCreateImageList replaces an old list.
    void TreeDestroyImageList(HWND tree) noexcept;
    HIMAGELIST ImageList() const noexcept { return imageList_; }

    // The object an item shows (borrowed: the item holds the reference); null
    // for a null item.
    static IUserObject* TreeGetItemData(HWND tree, HTREEITEM item) noexcept;

    // Each item holds one reference to its object, released when the tree
    // deletes the item: the owner passes the tree's TVN_DELETEITEM here.
    static void TreeReleaseItem(const NMTREEVIEWW* notify) noexcept;

    // Inserts one item for the object after `insertAfter` (a sibling item or
    // TVI_FIRST / TVI_LAST), unchecked; the new item or null. The text and
    // icon come from the object's ITreeItem: without it, no text and image 0.
    HTREEITEM TreeInsertObject(HWND tree, HTREEITEM parent, IUserObject* object, HTREEITEM insertAfter);
    // Inserts before the item of `before` under `parent` (at the end when
    // there is none), unless the acceptance test rejects the object under a
    // parent item.
    HTREEITEM TreeInsertObjectAfter(HWND tree, HTREEITEM parent, IUserObject* object, IUserObject* before);
    // The object with all its accepted descendants; a rejected child is left
    // out with its subtree. With `freeze` the tree does not redraw meanwhile.
    HTREEITEM TreeInsertObjectTree(HWND tree, HTREEITEM parent, IUserObject* object, IUserObject* before, bool freeze);

    // The first item, depth first from `start`, that shows the same COM object.
    static HTREEITEM TreeFindItemByObject(HWND tree, HTREEITEM start, IUnknown* object) noexcept;
    // The same over every root item in turn; null when no item shows it.
    static HTREEITEM TreeFindItemByObjectFromRoot(HWND tree, IUnknown* object) noexcept;
    // Deletes the object's item (and its subtree); answers 1 in all cases.
    static int TreeDeleteObjectItem(HWND tree, IUnknown* object) noexcept;
    // Sets the item's text from the object's current name; the item or null.
    static HTREEITEM TreeUpdateObjectText(HWND tree, IUserObject* object) noexcept;
    // Sets an item's text.
    static void TreeSetItemText(HWND tree, HTREEITEM item, const wchar_t* text) noexcept;
    // Sets the item's image (normal and selected) from its object's icon,
    // adding the icon to the list when it is new.
    void TreeUpdateItemImage(HWND tree, HTREEITEM item) noexcept;
    // Sets the item's check-box state image (unchecked 1, checked 2).
    static void TreeSetCheck(HWND tree, HTREEITEM item, bool checked) noexcept;
    // TVN_ITEMEXPANDED: stores the item's new expanded state in its object.
    // The notification stays unhandled (answers false).
    static bool TreeForwardItemState(const NMTREEVIEWW* notify) noexcept;

private:
    int ImageFor(ITreeItem* item) noexcept;

    HIMAGELIST imageList_ = nullptr;
    bool sorted_ = false;
    std::vector<HICON> icons_; // icon i is image i
};

} // namespace kinovane::uikit
