// Dragging rows out of the control and dropping objects on it: the aim
// (onto a row, or between two rows of the dragged object's parent), the
// feedback, the auto-scroll near the edges, and the drop through the object
// clipboard.
#include "ObjectTree.h"

#include "UserObjectHolder.h"
#include "clipboard/UserObjectDataObject.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

#include <vector>

namespace kinovane::panes {

namespace {

// The band at the top and bottom of a row that means "between rows".
constexpr LONG kInsertBand = 4;
// Margins of the auto-scroll, and its pace by lines and by pages.
constexpr LONG kScrollMargin = 30;
// Lies inside the wider scroll margin. In a client area 300 pixels high, y below 10 pages up, 10
// to 29 moves up by lines, 270 to 289 moves down by lines, and 290 or more pages down.
constexpr LONG kPageMargin = 10;
// Timer periods in milliseconds: about 15 ticks a second for lines and 5 for pages.
constexpr UINT kLinePeriod = 66;
constexpr UINT kPagePeriod = 200;

// Recognises a drag by asking the data object for IUserObjectHolder. Data without that interface
// gives null, which DragEnter takes as a drag this control does not accept.
ComPtr<IUserObject> DraggedObject(IDataObject* data) noexcept
{
    ComPtr<IUserObjectHolder> holder;
    ComPtr<IUserObject> object;
    if (data && SUCCEEDED(data->QueryInterface(__uuidof(IUserObjectHolder), holder.put_void())) && holder)
        holder->GetUserObject(object.put());
    return object;
}

// The clipboard formats the data object offers, in its order.
std::vector<UINT> OfferedFormats(IDataObject* data)
{
    // Growing this list can throw, so the noexcept caller has to catch. Null data or a failed
    // enumeration gives an empty list.
    std::vector<UINT> formats;
    ComPtr<IEnumFORMATETC> formatList;
    if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, formatList.put())) || !formatList)
        return formats;
    FORMATETC format{};
    while (formatList->Next(1, &format, nullptr) == S_OK) {
        // The enumerator may allocate a target device for an entry, and the receiver has to free
        // it.
        if (format.ptd)
            CoTaskMemFree(format.ptd);
        formats.push_back(format.cfFormat);
    }
    return formats;
}

// The first answer that allows anything decides: move, then copy, then link.
DWORD PreferredEffect(DWORD allowed) noexcept
{
    // Returns a single bit even if several are allowed: copy and link together give copy.
    if (allowed & DROPEFFECT_MOVE)
        return DROPEFFECT_MOVE;
    if (allowed & DROPEFFECT_COPY)
        return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_LINK)
        return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
}

} // namespace

// Decides from the pointer position and the keys what a drop would do, without changing the tree.
// DragOver and Drop share it, so the feedback and the drop follow the same rules. Row and target
// may be filled in even when the drop is refused, so callers must go by place and effect.
CObjectTree::DropAim CObjectTree::Aim(DWORD keyState, POINTL point) noexcept
{
    DropAim aim;
    if (!tree_ || !dragObject_)
        return aim;
    TVHITTESTINFO hit{};
    hit.pt = {point.x, point.y};
    // OLE reports screen coordinates, while the hit test and the row rectangle below use client
    // coordinates.
    ScreenToClient(tree_, &hit.pt);
    aim.row = TreeView_HitTest(tree_, &hit);
    aim.target = ObjectOfRow(aim.row);
    if (!aim.row || !aim.target)
        return aim;
    // A pose of the Animations tree is never a target.
    if (animationsTree_ && aim.target->DerivesFromName(L"Pose") == S_OK)
        return aim;
    // An object cannot be dropped on itself.
    if (SameComObject(aim.target, dragObject_.Get()))
        return aim;
    HTREEITEM draggedRow = rows_.RowOf(dragObject_.Get());
    RECT rect{};
    // Places between rows exist just for siblings. An object without a row in this tree, or with
    // another parent, can only be dropped onto a row.
    if (draggedRow && TreeView_GetParent(tree_, draggedRow) == TreeView_GetParent(tree_, aim.row) &&
        TreeView_GetItemRect(tree_, aim.row, &rect, FALSE)) {
        // For a row from y 40 to 60, 40 to 43 means before it, 56 to 59 after it, and 44 to 55
        // leaves the place open for a drop onto it.
        if (hit.pt.y < rect.top + kInsertBand)
            aim.place = DropPlace::Before;
        else if (hit.pt.y >= rect.bottom - kInsertBand)
            aim.place = DropPlace::After;
    }
    const std::vector<UINT> formats = [&] {
        try {
            return OfferedFormats(dragData_.Get());
        } catch (...) {
            // An exception must not leave this noexcept method, so a failed allocation counts as
            // no formats offered.
            return std::vector<UINT>{};
        }
    }();
    if (aim.place != DropPlace::None) {
        aim.effect = (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        // A reorder does not need a format, so 0 stands in when there is none. The object
        // clipboard is not asked on this path.
        aim.format = formats.empty() ? 0 : formats.front();
        return aim;
    }
    ComPtr<IObjectClipboard> handler = ClipboardHandler();
    if (!handler)
        return aim;
    // The first format for which the handler allows an effect wins. A failure or an empty answer
    // moves on to the next, and if none fits the place stays unset.
    for (UINT format : formats) {
        DWORD allowed = 0;
        if (FAILED(handler->GetDropEffect(aim.target, dragObject_.Get(), keyState, format, &allowed)))
            continue;
        if (DWORD effect = PreferredEffect(allowed)) {
            aim.place = DropPlace::Onto;
            aim.effect = effect;
            aim.format = format;
            break;
        }
    }
    return aim;
}

// The insert mark and the row highlight exclude one another: whichever is shown, the other is
// removed first. An aim without a place removes both.
void CObjectTree::ShowDropFeedback(const DropAim& aim) noexcept
{
    if (!tree_)
        return;
    if (aim.place == DropPlace::Before || aim.place == DropPlace::After) {
        HighlightObject(nullptr, nullptr, kTreeHighlighted);
        // The first parameter chooses the side of the row: nonzero puts the mark after it, zero
        // before it.
        SendMessageW(tree_, TVM_SETINSERTMARK, aim.place == DropPlace::After, reinterpret_cast<LPARAM>(aim.row));
        return;
    }
    SendMessageW(tree_, TVM_SETINSERTMARK, 0, 0);
    HighlightObject(nullptr, aim.place == DropPlace::Onto ? aim.target : nullptr, kTreeHighlighted);
}

// Also lets go of the dragged object, after which Aim finds nothing. Drop must therefore take what
// it needs before calling this.
void CObjectTree::EndDropFeedback() noexcept
{
    StopAutoScroll();
    if (tree_)
        SendMessageW(tree_, TVM_SETINSERTMARK, 0, 0);
    HighlightObject(nullptr, nullptr, kTreeHighlighted);
    dragData_ = nullptr;
    dragObject_ = nullptr;
}

void CObjectTree::UpdateAutoScroll(POINTL point) noexcept
{
    RECT client{};
    POINT at{point.x, point.y};
    if (!tree_ || !GetClientRect(tree_, &client) || !ScreenToClient(tree_, &at)) {
        StopAutoScroll();
        return;
    }
    int vertical = 0;
    bool pages = false;
    if (at.y < client.top + kScrollMargin) {
        vertical = -1;
        pages = at.y < client.top + kPageMargin;
    } else if (at.y >= client.bottom - kScrollMargin) {
        vertical = 1;
        pages = at.y >= client.bottom - kPageMargin;
    }
    // Sideways scrolling happens only together with vertical scrolling, so the left and right
    // edges count in the corners alone.
    int horizontal = 0;
    if (vertical && at.x < client.left + kScrollMargin)
        horizontal = -1;
    else if (vertical && at.x >= client.right - kScrollMargin)
        horizontal = 1;
    if (!vertical) {
        StopAutoScroll();
        return;
    }
    // DragOver comes repeatedly during a drag. Setting the timer again for an unchanged state
    // would restart its period each time and could keep it from ever firing.
    if (scrollTimer_ && vertical == scrollVertical_ && horizontal == scrollHorizontal_ && pages == scrollPages_)
        return;
    scrollVertical_ = vertical;
    scrollHorizontal_ = horizontal;
    scrollPages_ = pages;
    // Setting a timer with the same ID replaces the old one, so a change of pace needs no
    // KillTimer. A failure leaves 0, and the next DragOver tries again.
    scrollTimer_ = SetTimer(Handle(), kTimerAutoScroll, pages ? kPagePeriod : kLinePeriod, nullptr);
}

void CObjectTree::StopAutoScroll() noexcept
{
    if (scrollTimer_ && Handle())
        KillTimer(Handle(), kTimerAutoScroll);
    // With the state cleared, the next visit to a margin starts a fresh timer.
    scrollTimer_ = 0;
    scrollVertical_ = scrollHorizontal_ = 0;
    scrollPages_ = false;
}

// ---- IDropTarget ----

STDMETHODIMP CObjectTree::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) noexcept
{
    if (!effect)
        return E_INVALIDARG;
    // Kept because DragOver receives no data object, yet Aim needs the offered formats.
    dragData_ = ComPtr<IDataObject>(data);
    dragObject_ = DraggedObject(data);
    // Without an object the drag is refused but the call succeeds, and later DragOver calls report
    // no effect.
    if (!dragObject_) {
        dragData_ = nullptr;
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    return DragOver(keyState, point, effect);
}

STDMETHODIMP CObjectTree::DragOver(DWORD keyState, POINTL point, DWORD* effect) noexcept
{
    if (!effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (!dragObject_)
        return S_OK;
    // Runs before the aim and regardless of its outcome, so the user can scroll past rows that
    // refuse the drop.
    UpdateAutoScroll(point);
    const DropAim aim = Aim(keyState, point);
    ShowDropFeedback(aim);
    *effect = aim.effect;
    return S_OK;
}

STDMETHODIMP CObjectTree::DragLeave() noexcept
{
    EndDropFeedback();
    return S_OK;
}

STDMETHODIMP CObjectTree::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) noexcept
{
    if (!effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    // Covers a drop for which no object is held from DragEnter.
    if (!dragObject_ && data) {
        dragData_ = ComPtr<IDataObject>(data);
        dragObject_ = DraggedObject(data);
    }
    // Worked out again, since the keys or the pointer may have changed after the last DragOver.
    const DropAim aim = Aim(keyState, point);
    // Owning references are taken before EndDropFeedback releases dragObject_. The target in the
    // aim is a bare pointer and must also outlast the changes the drop makes.
    ComPtr<IUserObject> dragged = dragObject_;
    ComPtr<IUserObject> target(aim.target);
    EndDropFeedback();
    ComPtr<IObjectClipboard> handler = ClipboardHandler();
    if (!handler || aim.place == DropPlace::None)
        return S_OK;
    if (aim.place == DropPlace::Onto) {
        handler->Drop(target.Get(), dragged.Get(), nullptr, keyState, aim.format, aim.effect);
    } else {
        // Aim allows places between rows only among siblings, so this is also the dragged object's
        // parent.
        ComPtr<IUserObject> parent(ObjectOfRow(TreeView_GetParent(tree_, aim.row)));
        // The place is passed on as the object that will follow. With rows A, B, C, before B gives
        // B, after B gives C, and after C gives null for the end.
        ComPtr<IUserObject> next(aim.place == DropPlace::Before ? target.Get()
                                                                : ObjectOfRow(TreeView_GetNextSibling(tree_, aim.row)));
        handler->Drop(parent.Get(), dragged.Get(), next.Get(), keyState, aim.format, DROPEFFECT_MOVE);
    }
    *effect = aim.effect;
    return S_OK;
}

// ---- Drag source ----

STDMETHODIMP CObjectTree::QueryContinueDrag(BOOL escapePressed, DWORD keyState) noexcept
{
    // Tested first, so Escape cancels even if the button is released at the same moment.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (!(keyState & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

void CObjectTree::BeginDrag(HTREEITEM row) noexcept
{
    // A row without an object cannot be dragged. The reference keeps the object alive while the
    // selection changes.
    ComPtr<IUserObject> object(ObjectOfRow(row));
    if (!object)
        return;
    TreeView_SelectItem(tree_, row);
    ComPtr<IDataObject> data;
    if (FAILED(CreateUserObjectDataObject(object.Get(), data.put())) || !data)
        return;
    // The control stays alive for the modal loop, whatever the drop does.
    ComPtr<IQdObjectTree> self(static_cast<IQdObjectTree*>(this));
    DWORD effect = DROPEFFECT_NONE;
    // Returns only when the drag has ended. The resulting effect is not used, because the rows
    // follow the model through its events.
    DoDragDrop(data.Get(), static_cast<IDropSource*>(this), DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
               &effect);
}

} // namespace kinovane::panes
