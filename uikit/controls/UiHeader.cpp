/*
 * Lays out a row of captions from left to right and turns mouse input into sorting, reordering and
 * resizing. One hit test supplies the item, the divider and the insertion position, and the
 * message handler picks the gesture from them on a press. The gesture lives in a few item indices
 * that painting also reads, with -1 for none. It ends when the mouse capture is lost, which resets
 * those indices, so a release must use them before it gives up the capture.
 */
#include "UiHeader.h"

#include "UiMessages.h"
#include "UiNotify.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"

#include <algorithm>
#include <cstdlib>

namespace kinovane {

namespace {

const UiEnumName kAlignNames[] = {{"left", uiTextLeft},     {"right", uiTextRight},     {"top", uiTextTop},
                                  {"bottom", uiTextBottom}, {"hcenter", uiTextHCenter}, {"vcenter", uiTextVCenter}};
// The number also serves as the theme state of the sort arrow.
const UiEnumName kSortNames[] = {{"SortAscending", 1}, {"SortDescending", 0}};

} // namespace

// The owner is kept as a plain pointer and used again by the destructor, so the header must
// outlive its item.
CUiHeaderItem::CUiHeaderItem(CUiHeader* owner) : owner_(owner), textAlign_(kAlignNames, uiTextLeft | uiTextVCenter) {}

CUiHeaderItem::~CUiHeaderItem()
{
    // Gives back the image obtained through FindImage; an item without an image or owner has
    // nothing to return.
    if (image_ && owner_)
        owner_->ReleaseImage(image_);
}

std::span<const UiAttributeEntry<CUiHeaderItem>> CUiHeaderItem::AttributeTable()
{
    using H = CUiHeaderItem;
    static const UiAttributeEntry<H> table[] = {
        {"width", [](H& h) -> CUiValue* { return &h.width_; }, nullptr},
        {"image", [](H& h) -> CUiValue* { return &h.imageName_; },
         [](H& h, const char*) {
             // Without an owner only the name is stored, since images are looked up through the
             // header.
             if (!h.owner_)
                 return;
             // The old image is released before image_ is overwritten; in the other order its
             // pointer would be lost and never given back.
             if (h.image_)
                 h.owner_->ReleaseImage(h.image_);
             h.image_ = h.owner_->FindImage(h.imageName_.value.c_str());
         }},
        {"text", [](H& h) -> CUiValue* { return &h.text_; }, nullptr},
        {"textalign", [](H& h) -> CUiValue* { return &h.textAlign_; }, nullptr},
        {"visible", [](H& h) -> CUiValue* { return &h.visible_; }, nullptr},
    };
    return table;
}

int CUiHeaderItem::SetAttribute(const char* name, const char* text)
{
    // An item is a plain node, not an element, so there is no base attribute set to fall back on.
    return SetAttributeFromTable<CUiHeaderItem>(*this, AttributeTable(), name, text);
}

int CUiHeaderItem::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetAttributeFromTable<CUiHeaderItem>(*this, AttributeTable(), name, buffer, size);
}

void CUiHeaderItem::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("HeaderItem", buffer, size);
}

void CUiHeaderItem::SetWidth(int width)
{
    // Doesn't repaint; a caller that changes a visible column has to invalidate the header.
    width_.value = std::max(width, 0);
}

void CUiHeaderItem::DrawItem(IScreenObject* screen, int state, int sortState, IUiThemeFace* theme, const RECT& rect)
{
    // An empty caption also leaves out the image, the sort arrow and the separator.
    if (text_.value.empty())
        return;
    // A pressed item moves its content one pixel right and down.
    const int shift = state == 2 ? 1 : 0;
    if (state == 0) {
        UiPen old{};
        // Saves the current pen; the second SetPen passes null so that the saved one isn't
        // overwritten before it is restored.
        screen->SetPen(UiSystemColor(COLOR_BTNSHADOW), 1, &old);
        screen->DrawLine(rect.right - 2, rect.top + 4, rect.right - 2, rect.bottom - 4);
        screen->SetPen(UiSystemColor(COLOR_BTNHIGHLIGHT), 1, nullptr);
        screen->DrawLine(rect.right - 1, rect.top + 4, rect.right - 1, rect.bottom - 4);
        screen->SetPen(old.color, old.width, nullptr);
    }
    // The right edge stops 3 pixels short to keep clear of the two separator lines.
    RECT content{rect.left + shift, rect.top + shift, rect.right - 3, rect.bottom};
    if (sortState != -1) {
        int textWidth = 0, textHeight = 0;
        screen->GetTextExtent(text_.value.c_str(), int(text_.value.size()), &textWidth, &textHeight);
        // The arrow follows the text. In a cell from 0 to 100 without an image, a text 20 wide
        // puts it at 3 + 20 + 6 = 29. A text 90 wide would put it at 99, past the content's right
        // edge of 97, so it is pinned at 97 - 15 = 82 and the text is cut off before it. The
        // image's 22 pixels are added here because content.left moves only later.
        int left = content.left + 3 + (image_ ? 22 : 0) + textWidth + 6;
        const int middle = (content.top + content.bottom) / 2;
        if (left + 12 > content.right) {
            left = content.right - 15;
            content.right = left;
        }
        content.right -= 6;
        const RECT box{left, middle - 6, left + 12, middle + 6};
        if (theme)
            theme->DrawPart(screen, 2, sortState, &box);
    }
    if (image_) {
        screen->SelectImage(image_->GetHandle());
        screen->DrawImage(content.left + 3, (content.top + content.bottom) / 2 - 8, 16, 16, image_->GetSourceX(),
                          image_->GetSourceY());
        // 16 pixels of image with 3 on each side.
        content.left += 22;
    }
    screen->DrawText(text_.value.c_str(), int(text_.value.size()), &content, 3, 0,
                     textAlign_.value | uiTextTransparent | uiTextControl);
}

CUiHeader::CUiHeader() : sortDirection_(kSortNames, 1) {}

std::span<const UiAttributeEntry<CUiHeader>> CUiHeader::AttributeTable()
{
    using H = CUiHeader;
    static const UiAttributeEntry<H> table[] = {
        {"filteritem", [](H& h) -> CUiValue* { return &h.sortColumn_; }, nullptr},
        {"filterstate", [](H& h) -> CUiValue* { return &h.sortDirection_; }, nullptr},
    };
    return table;
}

int CUiHeader::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiHeader, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiHeader::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiHeader, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

void CUiHeader::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Header", buffer, size);
}

CUiNode* CUiHeader::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "headeritem"))
        return nullptr;
    // Items go into the header's own list, not among the element's children, which is why
    // DestroyChildren has to clear them separately.
    auto* item = new CUiHeaderItem(this);
    items_.Append(item);
    return item;
}

void CUiHeader::AddItem(CUiHeaderItem* item)
{
    if (item)
        items_.Append(item);
}

CUiHeaderItem* CUiHeader::GetItem(int index) const
{
    return items_.At(index);
}

void CUiHeader::DeleteAllItems()
{
    items_.Clear();
    // These are indices into the list just emptied, and the mouse handling uses some of them
    // without a range check.
    hot_ = resizing_ = dragging_ = dropTarget_ = -1;
    hotState_ = 0;
    pressed_ = false;
}

void CUiHeader::DestroyChildren()
{
    DeleteAllItems();
    CUiElement::DestroyChildren();
}

void CUiHeader::SetSizeCursor(bool sizing)
{
    ::SetCursor(LoadCursor(nullptr, sizing ? IDC_SIZEWE : IDC_ARROW));
}

void CUiHeader::SetHot(int index, int state)
{
    // Mouse moves within one item end here, so they cause no repaint.
    if (index == hot_ && state == hotState_)
        return;
    hot_ = index;
    hotState_ = state;
    Invalidate();
}

// Walks the visible items, keeping the left edge of the current one in c. Coordinates are the
// header's own; y matters only for the check whether another element covers the point. Either
// output may be null.
int CUiHeader::HitTest(int x, int y, int* divider, int* insertPos)
{
    int grabbed = -1, insert = 0, result = -1;
    const RECT client = GetClientRect();
    int c = client.left, previous = -1, last = -1;
    bool found = false;
    for (int i = 0; i < GetItemCount(); ++i) {
        CUiHeaderItem* item = items_.At(i);
        if (!item->IsItemVisible())
            continue;
        const int w = item->GetWidth();
        if (x >= c && x < c + w) {
            // Near its left edge an item offers the divider of the one before it, near its right
            // edge its own. With columns 100 wide, x = 103 lies in the second but grabs divider 0,
            // and 195 grabs divider 1. The first item has no predecessor, so its left edge grabs
            // nothing. In a very narrow item the left test wins.
            if (x <= c + kGrip)
                grabbed = previous;
            else if (x >= c + w - kGrip)
                grabbed = i;
            // The left half inserts before the item, the right half after it; the exact middle
            // still counts as left.
            insert = (c + w / 2 < x) ? i + 1 : i;
            POINT point{x, y};
            MapPoints(this, nullptr, &point, 1);
            // Only the topmost element at the point gets the item. A covered header, or one
            // without a root, returns -1 but still reports the divider and insertion position.
            if (top_ && top_->HitTest(point.x, point.y) == this)
                result = i;
            found = true;
            break;
        }
        // An item of width 0 can't be hit, but it becomes `previous` here, so its divider can be
        // grabbed at the next item's left edge and the column widened again.
        previous = last = i;
        c += w;
    }
    if (!found && x >= c) {
        // The last divider can also be grabbed from the empty space just right of it.
        if (x <= c + kGrip)
            grabbed = last;
        insert = GetItemCount();
    }
    if (divider)
        *divider = grabbed;
    if (insertPos)
        *insertPos = insert;
    return result;
}

void CUiHeader::MoveItem(int from, int insertPos)
{
    // Dropping an item before or right behind itself changes nothing.
    if (insertPos == from || insertPos == from + 1)
        return;
    // Remembered as a pointer before the list changes, since the move can shift its index.
    CUiHeaderItem* sorted = GetItem(sortColumn_.value);
    CUiHeaderItem* item = items_.Take(from);
    if (!item)
        return;
    // insertPos was counted with the item still in place. Moving A in ABC to position 3 first
    // leaves BC, so A goes in at 2 and gives BCA.
    if (insertPos > from)
        --insertPos;
    items_.Insert(item, std::clamp(insertPos, 0, GetItemCount()));
    // The sort column keeps naming the same item.
    if (sorted)
        sortColumn_.value = items_.IndexOf(sorted);
}

void CUiHeader::EndTracking()
{
    pressed_ = false;
    resizing_ = dragging_ = dropTarget_ = -1;
    // Also repaints the header after a drag, because an item was hot until now.
    SetHot(-1, 0);
}

void CUiHeader::OnCaptureChanged(CUiElement* newCapture)
{
    CUiElement::OnCaptureChanged(newCapture);
    // Taking the capture again for the header itself must not break off a running gesture.
    if (newCapture != this)
        EndTracking();
}

LRESULT CUiHeader::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    int divider = -1, insertPos = 0;
    switch (message) {
    case WM_SETCURSOR: {
        // This message carries no mouse position, so it is fetched from the root and mapped to the
        // header.
        POINT cursor = top_ ? top_->GetCursorPoint() : POINT{0, 0};
        MapPoints(nullptr, this, &cursor, 1);
        HitTest(cursor.x, cursor.y, &divider, nullptr);
        SetSizeCursor(divider >= 0);
        handled = true;
        return 0;
    }
    // The second press of a double click also counts as a normal press, so it can start a gesture.
    case WM_LBUTTONDBLCLK:
        OnDoubleClick();
        [[fallthrough]];
    case WM_LBUTTONDOWN: {
        press_ = point;
        const int item = HitTest(point.x, point.y, &divider, nullptr);
        // Dividers come first: a point in the grip zone usually lies on an item too.
        if (divider >= 0) {
            resizing_ = divider;
            resizeStart_ = point;
            // Sizing works from the starting width and point, not from step to step, so going
            // below 0 and back loses nothing.
            resizeStartWidth_ = items_.At(divider)->GetWidth();
            SetCapture(true);
            break;
        }
        if (item >= 0) {
            SetCapture(true);
            pressed_ = true;
            SetHot(item, 2);
            handled = true;
            return 0;
        }
        break;
    }
    case WM_MOUSEMOVE: {
        const int item = HitTest(point.x, point.y, &divider, &insertPos);
        if (pressed_) {
            // A drag starts after 3 pixels sideways and then lasts until the release, even if the
            // pointer comes back.
            if (dragging_ < 0 && std::abs(point.x - press_.x) >= kDragDistance)
                dragging_ = hot_;
            if (dragging_ >= 0 && insertPos != dropTarget_) {
                dropTarget_ = insertPos;
                Invalidate();
            }
            SetSizeCursor(false);
            // hot_ stays on the pressed item while the pointer is elsewhere, so the release can
            // tell whether it happened on the same one.
            SetHot(hot_, item == hot_ ? 2 : 0);
            handled = true;
            return 0;
        }
        if (resizing_ >= 0) {
            items_.At(resizing_)->SetWidth(resizeStartWidth_ + point.x - resizeStart_.x);
            SetSizeCursor(true);
            Invalidate();
            break;
        }
        SetSizeCursor(divider >= 0);
        if (item >= 0) {
            // Capturing while merely hovering lets the header see the pointer leave and take the
            // highlight away.
            SetCapture(true);
            SetHot(item, 1);
            handled = true;
            return 0;
        }
        SetCapture(false);
        break;
    }
    case WM_LBUTTONUP: {
        const int item = HitTest(point.x, point.y, nullptr, &insertPos);
        // A finished drag is not a click: it neither sorts nor notifies.
        if (dragging_ >= 0)
            MoveItem(dragging_, insertPos);
        else if (pressed_ && item >= 0 && item == hot_) {
            // Clicking the current sort column flips the direction; another column takes over with
            // the direction unchanged.
            if (hot_ == sortColumn_.value) {
                sortDirection_.value = std::int16_t(sortDirection_.value ? 0 : 1);
                FireEvent("");
            }
            sortColumn_.value = hot_;
            // Sent after the sort state is updated, so the parent can read the new values from the
            // header.
            UiNotifyParent(parent_, UIM_COMMAND, WPARAM(hot_), UiSender(this));
            OnClick();
            handled = true;
        }
        // Giving up the capture leads to EndTracking through OnCaptureChanged; without the capture
        // it has to be called directly.
        if (HasCapture())
            SetCapture(false);
        else
            EndTracking();
        if (handled)
            return 0;
        break;
    }
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiHeader::Draw(IScreenObject* screen, const RECT& rect)
{
    // Part 0 is the background, 1 a caption, 2 the sort arrow and 3 the drop mark.
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeHeader);
    if (!theme)
        return;
    // The background first: the items and their captions lie on top of it.
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &rect);
    const UiColor oldColor =
        LooksDisabled() ? screen->SetTextColor(UiSystemColor(COLOR_GRAYTEXT)) : screen->GetTextColor();
    int x = rect.left;
    int dropX = -1;
    for (int i = 0; i < GetItemCount() && x < rect.right; ++i) {
        CUiHeaderItem* item = items_.At(i);
        if (!item->IsItemVisible())
            continue;
        // The dragged item looks pressed wherever the pointer is.
        const int state = i == dragging_ ? 2 : i == hot_ ? hotState_ : 0;
        const int sortState = i == sortColumn_.value ? sortDirection_.value : -1;
        if (i == dropTarget_)
            dropX = x;
        const RECT cell{x, rect.top, x + item->GetWidth(), rect.bottom};
        theme->DrawPart(screen, 1, state, &cell);
        item->DrawItem(screen, state, sortState, theme, cell);
        x = cell.right;
    }
    // A drop behind the last item has no cell of its own, so the mark goes where the row ends.
    if (dropTarget_ == GetItemCount())
        dropX = x;
    screen->SetTextColor(oldColor);
    // Drawn last so that no caption covers it; it straddles the boundary by 2 pixels on each side.
    if (dragging_ >= 0 && dropX >= 0) {
        const RECT mark{dropX - 2, rect.top, dropX + 2, rect.bottom};
        theme->DrawPart(screen, 3, 0, &mark);
    }
}

} // namespace kinovane
