// The control's window: the tree view inside it, the tree view's
// notifications (selection, label edits, expansion, deletion, drags) and the
// window's own messages (size, focus, keys, context menu, timers).
#include "ObjectTree.h"

#include "PostedReference.h"

#include <commctrl.h>

namespace kinovane::panes {

HWND CObjectTree::CreateTreeWindow(HWND parent, const RECT& rect, DWORD style) noexcept
{
    return CreateWindowOfClass(kObjectTreeWindowClass, 0, style | WS_CHILD, rect, parent);
}

// Builds the tree view over the whole client area. If its creation fails, tree_ stays null, which
// the timer, size, focus and context menu handlers test for.
void CObjectTree::OnCreate() noexcept
{
    RegisterDragDrop(Handle(), static_cast<IDropTarget*>(this));
    RECT client{};
    GetClientRect(Handle(), &client);
    const DWORD style =
        WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;
    tree_ = CreateWindowExW(appearance_ ? WS_EX_CLIENTEDGE : 0, WC_TREEVIEWW, L"", style, 0, 0, client.right,
                            client.bottom, Handle(), nullptr, uikit::CodeModule(), nullptr);
    if (!tree_)
        return;
    // Asks the control for Unicode notifications: OnNotify knows the selection, label, expansion,
    // deletion and drag codes in their W forms.
    SendMessageW(tree_, CCM_SETUNICODEFORMAT, TRUE, 0);
    // A stock font is not owned, so OnDestroy forgets the handle without deleting it.
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ResetImages();
}

// WM_DESTROY reaches a parent before its child windows go, so the tree view can still take
// messages here. The rows must be cleared before tree_ becomes null: OnNotify ignores deletions
// from then on, and the objects behind the rows would not be let go.
void CObjectTree::OnDestroy() noexcept
{
    StopAutoScroll();
    if (iconTimer_)
        KillTimer(Handle(), kTimerRefreshIcons);
    iconTimer_ = false;
    RevokeDragDrop(Handle());
    ClearTree();
    if (tree_) {
        rows_.TreeDestroyImageList(tree_);
        SendMessageW(tree_, WM_SETFONT, 0, FALSE);
    }
    font_ = nullptr;
    tree_ = nullptr;
}

void CObjectTree::OnTimer(UINT_PTR id) noexcept
{
    // A window timer repeats until it is killed, so it is stopped first and the icons are
    // refreshed once per request.
    if (id == kTimerRefreshIcons) {
        KillTimer(Handle(), kTimerRefreshIcons);
        iconTimer_ = false;
        RefreshAllIcons();
    } else if (id == kTimerAutoScroll && tree_) {
        // The sign gives the direction and zero means no scrolling on that axis: scrollVertical_
        // of -1 sends SB_LINEUP, or SB_PAGEUP with scrollPages_ set. The timer keeps running, so
        // the scrolling goes on until it is stopped.
        if (scrollVertical_)
            SendMessageW(tree_, WM_VSCROLL,
                         scrollPages_ ? (scrollVertical_ < 0 ? SB_PAGEUP : SB_PAGEDOWN)
                                      : (scrollVertical_ < 0 ? SB_LINEUP : SB_LINEDOWN),
                         0);
        if (scrollHorizontal_)
            SendMessageW(tree_, WM_HSCROLL, scrollHorizontal_ < 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    }
}

void CObjectTree::OnContextMenu(LPARAM point) noexcept
{
    // The casts to short keep coordinates negative on a monitor left of or above the primary one:
    // 0xFFF6 must read as -10, not 65526.
    POINT screen{short(LOWORD(point)), short(HIWORD(point))};
    if (point == LPARAM(-1) && tree_) {
        // From the keyboard: below the selected row's label.
        screen = {0, 0};
        if (HTREEITEM row = TreeView_GetSelection(tree_)) {
            // A row under a collapsed parent has no rectangle, so it is brought into view before
            // it is measured. With no selected row the menu opens at the tree's top left corner.
            TreeView_EnsureVisible(tree_, row);
            RECT label{};
            if (TreeView_GetItemRect(tree_, row, &label, TRUE))
                screen = {label.right, label.bottom};
        }
        ClientToScreen(tree_, &screen);
    }
    FireContextMenu(screen);
}

LRESULT CObjectTree::OnNotify(NMHDR* header)
{
    if (!header || header->hwndFrom != tree_)
        return 0;
    auto* notify = reinterpret_cast<NMTREEVIEWW*>(header);
    switch (header->code) {
    case TVN_SELCHANGEDW:
        // While rebuilding_ is set, selection changes come from the rows being remade, so
        // selected_ is kept and no event is fired.
        if (!rebuilding_) {
            selected_ = ComPtr<IUserObject>(ObjectOfRow(notify->itemNew.hItem));
            FireSelect();
            HighlightObject(nullptr, nullptr, kTreeHighlighted);
        }
        return 0;
    case NM_SETFOCUS:
        FireSelect();
        return 0;
    case TVN_BEGINLABELEDITW: {
        auto* edit = reinterpret_cast<NMTVDISPINFOW*>(header);
        ComPtr<ITreeItem> item;
        LONG canRename = 0;
        if (IUserObject* object = ObjectOfRow(edit->item.hItem))
            if (SUCCEEDED(object->QueryInterface(__uuidof(ITreeItem), item.put_void())) && item)
                item->CanRename(&canRename);
        // TRUE cancels the edit. canRename starts at 0, so a row without an object, or whose
        // object is no ITreeItem, cannot be edited.
        return canRename ? FALSE : TRUE;
    }
    case TVN_ENDLABELEDITW: {
        auto* edit = reinterpret_cast<NMTVDISPINFOW*>(header);
        ComPtr<ITreeItem> item;
        IUserObject* object = ObjectOfRow(edit->item.hItem);
        // pszText is null when the user cancelled the edit; the name is then left alone.
        if (edit->item.pszText && object && SUCCEEDED(object->QueryInterface(__uuidof(ITreeItem), item.put_void())) &&
            item)
            item->SetName(edit->item.pszText);
        // The row takes the name the model announces, never the typed text.
        return FALSE;
    }
    case TVN_ITEMEXPANDEDW:
        uikit::CObjectTreeHelper::TreeForwardItemState(notify);
        return 0;
    case TVN_DELETEITEMW:
        if (notify->itemOld.lParam)
            rows_.Forget(reinterpret_cast<IUserObject*>(notify->itemOld.lParam), notify->itemOld.hItem);
        // The handle is invalid once the row is gone, so the highlight must not keep it.
        if (notify->itemOld.hItem == highlightRow_)
            highlightRow_ = nullptr;
        uikit::CObjectTreeHelper::TreeReleaseItem(notify);
        return 0;
    case TVN_KEYDOWN: {
        auto* key = reinterpret_cast<NMTVKEYDOWN*>(header);
        // The focus is in the tree view, so Delete is passed on to the control's own WM_KEYDOWN
        // case, which does the deleting.
        if (key->wVKey == VK_DELETE)
            SendMessageW(Handle(), WM_KEYDOWN, VK_DELETE, 0);
        // Typed characters do not search the rows.
        return TRUE;
    }
    case NM_RCLICK: {
        // The context menu that follows applies to the row under the mouse.
        TVHITTESTINFO hit{};
        GetCursorPos(&hit.pt);
        ScreenToClient(tree_, &hit.pt);
        // Selecting the row raises TVN_SELCHANGEDW, which updates selected_ before the menu opens.
        if (HTREEITEM row = TreeView_HitTest(tree_, &hit))
            TreeView_SelectItem(tree_, row);
        return 0;
    }
    case NM_DBLCLK: {
        TVHITTESTINFO hit{};
        GetCursorPos(&hit.pt);
        ScreenToClient(tree_, &hit.pt);
        HTREEITEM row = TreeView_HitTest(tree_, &hit);
        // TVHT_ONITEM covers the icon and the label; a double click on the expand button or beside
        // the label activates nothing.
        if (row && (hit.flags & TVHT_ONITEM))
            FireActivate(ObjectOfRow(row));
        return 0;
    }
    case TVN_BEGINDRAGW:
        BeginDrag(notify->itemNew.hItem);
        return 0;
    default:
        return 0;
    }
}

LRESULT CObjectTree::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SIZE:
        if (tree_) {
            // FALSE ends a label edit by saving it, so the typed name still goes through
            // TVN_ENDLABELEDITW to the object.
            SendMessageW(tree_, TVM_ENDEDITLABELNOW, FALSE, 0);
            MoveWindow(tree_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        }
        return 0;
    case WM_SETFOCUS:
        if (tree_)
            SetFocus(tree_);
        return 0;
    case WM_ERASEBKGND:
        // The tree view covers the whole client area, so erasing beneath it would only flicker.
        return 1;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CONTEXTMENU:
        OnContextMenu(lParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DELETE) {
            if (ComPtr<IObjectClipboard> handler = ClipboardHandler()) {
                // Deleting can move the selection and replace selected_, so a local reference
                // keeps the object alive through the call.
                ComPtr<IUserObject> selected = selected_;
                handler->Delete(selected.Get());
            }
            return 0;
        }
        break;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case kMsgSelectInserted: {
        // The poster's reference travels with the message.
        ComPtr<IUnknown> object;
        // Attach adopts that reference without adding one, so it is released exactly once, when
        // the case ends.
        object.Attach(reinterpret_cast<IUnknown*>(lParam));
        if (object)
            SelectRow(object.Get());
        return 0;
    }
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

} // namespace kinovane::panes
