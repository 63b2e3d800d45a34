#include "ObjectTreeHelper.h"

#include "AnsiText.h"
#include "TreeItem.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <string>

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
    if (imageList_)
        ImageList_Destroy(imageList_);
}

bool CObjectTreeHelper::Accept(IUserObject*)
{
    return true;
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
    if (notify && notify->itemOld.lParam)
        reinterpret_cast<IUserObject*>(notify->itemOld.lParam)->Release();
}

int CObjectTreeHelper::ImageFor(IUserObject* object) noexcept
{
    if (!imageList_)
        return 0;
    HICON icon = nullptr;
    if (FAILED(object->GetIcon(&icon)) || !icon)
        return 0;
    auto found = std::find(icons_.begin(), icons_.end(), icon);
    if (found != icons_.end())
        return int(found - icons_.begin());
    const int index = ImageList_ReplaceIcon(imageList_, -1, icon);
    if (index < 0)
        return 0;
    try {
        icons_.resize(size_t(index) + 1, nullptr);
        icons_[size_t(index)] = icon;
    } catch (...) {
    }
    return index;
}

HTREEITEM CObjectTreeHelper::TreeInsertObject(HWND tree, HTREEITEM parent, IUserObject* object, HTREEITEM insertAfter)
{
    if (!object)
        return nullptr;
    DWORD flags = 0;
    object->GetFlags(kExpandedFlag, &flags);
    std::string text;
    ComPtr<ITreeItem> item;
    if (SUCCEEDED(object->QueryInterface(__uuidof(ITreeItem), item.put_void())) && item) {
        BSTR name = nullptr;
        if (SUCCEEDED(item->CopyName(&name)) && name)
            text = WideToAnsi(name);
        SysFreeString(name);
    }
    const int image = std::max(ImageFor(object), 0);

    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE;
    insert.item.stateMask = TVIS_EXPANDED;
    insert.item.state = flags ? TVIS_EXPANDED : 0;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.pszText = text.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(object);
    // The item holds the object: it is released when the tree deletes the item.
    object->AddRef();
    auto made = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!made) {
        object->Release();
        return nullptr;
    }
    TreeSetCheck(tree, made, false);
    return made;
}

HTREEITEM CObjectTreeHelper::TreeInsertObjectAfter(HWND tree, HTREEITEM parent, IUserObject* object,
                                                   IUserObject* before)
{
    if (parent && !Accept(object))
        return nullptr;
    HTREEITEM after = TVI_LAST;
    if (before) {
        if (HTREEITEM found = TreeFindItemByObject(tree, parent, before)) {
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
    try {
        item = TreeInsertObjectAfter(tree, parent, object, before);
        if (item) {
            ComPtr<IUserObject> child;
            object->GetFirstChild(child.put());
            while (child) {
                TreeInsertObjectTree(tree, item, child.Get(), nullptr, false);
                ComPtr<IUserObject> next;
                child->GetNextSibling(next.put());
                child = std::move(next);
            }
        }
    } catch (...) {
    }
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
    for (HTREEITEM child = NextItem(tree, start, TVGN_CHILD); child; child = NextItem(tree, child, TVGN_NEXT))
        if (HTREEITEM found = TreeFindItemByObject(tree, child, object))
            return found;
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
    name[63] = L'\0';
    try {
        std::string text = WideToAnsi(name);
        TVITEMA update{};
        update.mask = TVIF_TEXT | TVIF_HANDLE;
        update.hItem = item;
        update.pszText = text.data();
        SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&update));
    } catch (...) {
    }
    return item;
}

void CObjectTreeHelper::TreeSetCheck(HWND tree, HTREEITEM item, bool checked) noexcept
{
    TVITEMW update{};
    update.mask = TVIF_STATE | TVIF_HANDLE;
    update.hItem = item;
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
