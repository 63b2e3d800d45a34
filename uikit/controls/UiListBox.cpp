/*
 * Keeps a scrolling column of rows of equal height with one selected index, and draws them through
 * the theme. Mouse and key messages are turned into a row index and pass through SetCurSel, which
 * refuses bad indexes, repaints and tells the parent. Adding or removing rows and laying out the
 * box recompute both scroll bars, whose positions hit testing and drawing then read. The vertical
 * bar counts rows and the horizontal one counts steps of ten pixels, so these places must keep the
 * same units.
 */
#include "UiListBox.h"

#include "UiMessages.h"
#include "UiNotify.h"
#include "UiThemeResources.h"
#include "UiTopElement.h"

#include <algorithm>

namespace kinovane {

namespace {

const UiEnumName kViewNames[] = {{"List", 0}, {"Small Images", 1}, {"Large Images", 2}, {"Report", 3}};

} // namespace

CUiListItem::~CUiListItem()
{
    // The image goes back through the list box, so an item must be deleted while its owner still
    // exists.
    if (image_ && owner_)
        owner_->ReleaseImage(image_);
}

void CUiListItem::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ListItem", buffer, size);
}

void CUiListItem::SetImage(CUiImageResource* image)
{
    // The caller's reference is a separate one, so setting the same image again gives back the old
    // reference and keeps the new.
    if (image_ && owner_)
        owner_->ReleaseImage(image_);
    image_ = image;
}

int CUiListItem::MeasureWidth(IScreenObject* screen)
{
    if (text_.empty() || !screen)
        return 0;
    int width = 0, height = 0;
    screen->GetTextExtent(text_.c_str(), int(text_.size()), &width, &height);
    return width;
}

// State 2 is a disabled row and 3 the selected row of a focused list. State 4, selected without
// focus, gets the ordinary text colours here, as its look comes from the theme part drawn beneath
// it.
void CUiListItem::DrawItem(IScreenObject* screen, int state, const RECT& given)
{
    RECT rect = given;
    const bool selected = state == 3;
    const UiColor oldBack = screen->SetBkColor(UiSystemColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int text = selected ? COLOR_HIGHLIGHTTEXT : state == 2 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
    const UiColor oldText = screen->SetTextColor(UiSystemColor(text));
    if (image_) {
        // The image fills a square as high as the row: in a row of 19 pixels it takes 19 by 19,
        // and the text starts 19 pixels further right.
        const int side = rect.bottom - rect.top;
        screen->SelectImage(image_->GetHandle());
        screen->DrawImageStretched(rect.left, rect.top, side, side, image_->GetSourceX(), image_->GetSourceY(),
                                   image_->GetWidth(), image_->GetHeight());
        rect.left += side;
    }
    if (!text_.empty())
        screen->DrawText(text_.c_str(), int(text_.size()), &rect, 3, 0, 0x60);
    screen->SetTextColor(oldText);
    screen->SetBkColor(oldBack);
}

CUiListBox::CUiListBox() : view_(kViewNames, 0) {}

std::span<const UiAttributeEntry<CUiListBox>> CUiListBox::AttributeTable()
{
    using L = CUiListBox;
    // These entries expose the stored values themselves, so a selection set as an attribute does
    // not pass through SetCurSel and sends no notification.
    static const UiAttributeEntry<L> table[] = {
        {"selection", [](L& l) -> CUiValue* { return &l.selection_; }, nullptr},
        {"itemheight", [](L& l) -> CUiValue* { return &l.itemHeight_; }, nullptr},
        {"view", [](L& l) -> CUiValue* { return &l.view_; }, nullptr},
        {"hottracking", [](L& l) -> CUiValue* { return &l.hotTracking_; }, nullptr},
    };
    return table;
}

int CUiListBox::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiListBox, CUiListBase>(*this, AttributeTable(), name, text);
}

int CUiListBox::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiListBox, CUiListBase>(*this, AttributeTable(), name, buffer, size);
}

int CUiListBox::GetValueText(char* buffer, std::size_t size)
{
    return selection_.Format(buffer, size);
}

void CUiListBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ListBox", buffer, size);
}

CUiNode* CUiListBox::CreateChild(const char* tag)
{
    if (!UiNameEquals(tag, "listitem"))
        return nullptr;
    // The item goes into items_, not among the child elements; the pointer returned is for the
    // caller to use, not to delete.
    auto* item = new CUiListItem(this);
    AddItem(item);
    return item;
}

void CUiListBox::DeleteItems()
{
    items_.Clear();
}

void CUiListBox::DestroyChildren()
{
    // Items go first, because their destructors still call the list box to release images.
    DeleteItems();
    CUiListBase::DestroyChildren();
}

void CUiListBox::AddItem(CUiListItem* item)
{
    if (!item)
        return;
    items_.Append(item);
    // This measures the text of the whole list again, so the cost of adding many rows one by one
    // grows with the square of their number.
    UpdateScrollRange();
}

void CUiListBox::RemoveItem(int index)
{
    // The selection keeps its number: after removing row 4 of ten, index 4 names the row that was
    // 5.
    if (items_.Remove(index))
        UpdateScrollRange();
}

CUiListItem* CUiListBox::GetItem(int index)
{
    return items_.At(index);
}

int CUiListBox::ItemFromPoint(int, int y)
{
    if (itemHeight_.value <= 0)
        return -1;
    // With the bar at 3, rows of 19 and a point 43 pixels below the client's top, 43 / 19 is 2 and
    // the answer is 5.
    return VertBar().GetPos() + (y - GetClientRect().top) / itemHeight_.value;
}

int CUiListBox::SetCurSel(int index)
{
    if (index == selection_.value || index < 0 || index >= GetItemCount())
        return 0;
    // Stored before the parent is told, so a handler that asks for the selection gets the new
    // index.
    selection_.value = index;
    Invalidate();
    if (parent_) {
        UiNotifyParent(parent_, WM_COMMAND, WPARAM(id_), LPARAM(index));
        FireEvent("selchange");
    }
    return 1;
}

// Moves the bar just far enough. With 5 rows in view from position 0, index 5 sets the position to
// 1 and becomes the last row shown.
void CUiListBox::ScrollIntoView(int index)
{
    CUiScrollBar& bar = VertBar();
    if (index < bar.GetPos())
        bar.SetPos(index, true);
    else if (index >= bar.GetPos() + bar.GetPageSize())
        bar.SetPos(index - bar.GetPageSize() + 1, true);
}

void CUiListBox::UpdateScrollRange()
{
    const RECT client = GetClientRect();
    if (IsRectEmpty(&client))
        return;
    IScreenObject* screen = top_ ? top_->GetScreen() : nullptr;
    int widest = 0;
    for (CUiListItem* item : items_)
        widest = std::max(widest, item->MeasureWidth(screen));
    const int clientWidth = client.right - client.left;
    // Never less than the client width, so narrow rows give a range that just fills the view.
    const int maxWidth = std::max(widest, clientWidth);
    VertBar().SetRange(0, GetItemCount(), itemHeight_.value, client.bottom - client.top, true);
    HorzBar().SetRange(0, maxWidth / 10, 10, clientWidth, true);
}

LRESULT CUiListBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    switch (message) {
    case WM_KEYDOWN:
        if (wparam == VK_LEFT || wparam == VK_UP || wparam == VK_RIGHT || wparam == VK_DOWN) {
            const int step = (wparam == VK_LEFT || wparam == VK_UP) ? -1 : 1;
            // From no selection, -1, a step down selects row 0 and a step up asks for -2, which is
            // refused. The key counts as handled either way.
            if (SetCurSel(selection_.value + step))
                ScrollIntoView(selection_.value);
            handled = true;
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (hotTracking_.value)
            SetCurSel(ItemFromPoint(point.x, point.y));
        handled = true;
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        SetFocus(true);
        SetCurSel(ItemFromPoint(point.x, point.y));
        // Only the left button captures, so a right press selects a row but its release makes no
        // click.
        if (message == WM_LBUTTONDOWN)
            SetCapture(true);
        handled = true;
        return 0;
    case WM_LBUTTONUP:
        if (HasCapture()) {
            // A press released outside the list box is no click, though the capture is still given
            // up.
            if (point.x >= 0 && point.y >= 0 && point.x < GetWidth() && point.y < GetHeight())
                OnClick();
            SetCapture(false);
        }
        handled = true;
        return 0;
    // No capture is taken here, so the release that follows a double click does not raise another
    // click.
    case WM_LBUTTONDBLCLK:
        SetCurSel(ItemFromPoint(point.x, point.y));
        OnDoubleClick();
        handled = true;
        return 0;
    default:
        break;
    }
    return CUiListBase::OnMessage(message, wparam, lparam, handled);
}

void CUiListBox::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeListBox);
    if (!theme)
        return;
    if (!(style_.value & uiStyleTransparent))
        theme->DrawPart(screen, 0, 0, &rect);
    const int height = itemHeight_.value;
    if (height <= 0)
        return;
    // Rows from the first visible item down, shifted by the horizontal bar;
    // the last one is cut at the list's foot by the clip.
    const RECT client = GetClientRect();
    const bool focused = HasFocus();
    // The bar counts tens of pixels: at position 3 the rows start 30 pixels further left.
    const int left = client.left - HorzBar().GetPos() * 10;
    int top = client.top;
    const CUiClipScope clip(screen, client);
    for (int i = std::max(VertBar().GetPos(), 0); i < GetItemCount() && top < client.bottom; ++i, top += height) {
        int state = 0;
        // Disabled wins over selected, so a disabled list does not show which row is selected.
        if (LooksDisabled())
            state = 2;
        else if (i == selection_.value)
            state = focused ? 3 : 4;
        const RECT row{left, top, client.right, top + height};
        theme->DrawPart(screen, 1, state, &row);
        items_.At(i)->DrawItem(screen, state, row);
    }
}

void CUiTree::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Tree", buffer, size);
}

} // namespace kinovane
