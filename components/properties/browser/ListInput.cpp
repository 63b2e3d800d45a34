// The list's mouse and keys: the divider drag, selection by click and key,
// expansion, option rows, and what the selected row's type handles itself.
#include "InPlaceEditors.h"
#include "ListWindow.h"
#include "PropertyBrowser.h"
#include "com/BestEffort.h"

#include <windowsx.h>

#include <algorithm>

namespace kinovane::properties {

// A true result ends the message in RouteMessage. False passes it on to the toolkit, which is how
// the scroll bars still get their clicks, and then to the default procedure.
bool CListWindow::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A row that holds the capture sees mouse messages first.
    if (CListRow* capturing = browser_.CapturingRow())
        if (RowSees(*capturing, message, wParam, lParam))
            return true;
    const RECT content = ContentRect();
    if (message == WM_MOUSEMOVE) {
        if (dragging_) {
            // The width counts from the content's left edge, the origin DividerX adds back: with
            // the content starting at 4, a pointer at 124 asks for a width of 120.
            browser_.SetLabelWidth(point.x - content.left, false);
            Redraw();
            return true;
        }
        UpdateTooltip(point);
        return false;
    }
    if (message == WM_LBUTTONUP) {
        if (!dragging_)
            return false;
        dragging_ = false;
        // The row is taken out and the drag flag cleared before the capture goes, because
        // ReleaseCapture sends WM_CAPTURECHANGED at once and its handler drops a row that is still
        // being dragged for.
        CListRow* row = dragRow_;
        dragRow_ = nullptr;
        ReleaseMouse();
        if (row)
            browser_.OnRowSelected(row, false);
        Redraw();
        return true;
    }
    if (!PtInRect(&content, point))
        return false; // the scroll bars' own
    if (message == WM_LBUTTONDOWN && std::abs(point.x - DividerX()) <= kDividerGrab) {
        Focus();
        // The selection is put aside for the drag and handed back on button up. A null row here
        // means nothing was selected, and nothing is restored.
        dragRow_ = browser_.SelectedRow();
        browser_.OnRowSelected(nullptr, false);
        dragging_ = true;
        ::SetCapture(window_);
        return true;
    }
    Focus();
    const int index = HitTest(point);
    // A click below the last row gives index -1 and clears the selection. A click on the row
    // already selected skips Select and only reaches the row itself.
    if (message != WM_LBUTTONDBLCLK || index != SelectedIndex())
        if (index != SelectedIndex() || index < 0)
            Select(index);
    // The selection is read again because Select may just have changed it, so the click that
    // selects a row also acts on it.
    if (CListRow* row = browser_.SelectedRow())
        RowSees(*row, message, wParam, lParam);
    return true;
}

// Offers a message to one row in a fixed order: option rows pick, parent rows expand or collapse,
// and what is left goes to the property's type. HandleKey passes 0 as lParam, so the point means
// something only for mouse messages.
bool CListWindow::RowSees(CListRow& row, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    const int index = browser_.Rows().IndexOf(&row);
    const RECT rect = RowRect(index);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (row.kind == RowKind::Option) {
        const bool pick = (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) ||
                          message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
        if (pick)
            WriteOption(row);
        return pick;
    }
    if (row.HasChildren()) {
        const RECT button{rect.left, rect.top, rect.left + kIndent, rect.bottom};
        const RECT label{rect.left + kIndent, rect.top, DividerX(), rect.bottom};
        // The first kIndent pixels toggle on a single press, the label only on a double click,
        // since a single press there just selects.
        const bool toggle = (message == WM_LBUTTONDOWN && PtInRect(&button, point)) ||
                            (message == WM_LBUTTONDBLCLK && PtInRect(&label, point)) ||
                            (message == WM_KEYDOWN && wParam == VK_SPACE);
        if (toggle) {
            SetExpanded(row, !row.Expanded());
            return true;
        }
        if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
            const bool expand = wParam == VK_RIGHT;
            // Left on a row already collapsed changes nothing here, so unless the type takes the
            // key, HandleKey moves the selection up instead.
            if (row.Expanded() != expand) {
                SetExpanded(row, expand);
                return true;
            }
        }
    }
    if (row.ReadOnly() || !row.type || !row.property)
        return false;
    RECT cell = ValueCell(rect);
    cell.left = DividerX() + 1;
    // These references keep both objects alive through the call, even if it leads to a rebuild
    // that frees the row. The row is not touched afterwards.
    ComPtr<IQdPropertyType> type = row.type;
    ComPtr<IQdProperty> property = row.property;
    return type->OnWindowMessage(LONG_PTR(browser_.Window()), message, wParam, lParam, property.Get(),
                                 browser_.Settings().itemHeight, &cell) == S_OK;
}

// The visible list is recomputed first, because the scroll range is set from its length.
void CListWindow::SetExpanded(CListRow& row, bool expanded) noexcept
{
    if (expanded)
        row.state |= kRowExpanded;
    else
        row.state &= ~kRowExpanded;
    browser_.Rows().Relist();
    UpdateScrollRange();
    browser_.OnRowSelected(browser_.SelectedRow(), false);
    Redraw();
}

// An option row shares its parent's property, so this write sets the parent's value. The value is
// copied and the property held before put_Value, after which the row is not used.
void CListWindow::WriteOption(CListRow& option) noexcept
{
    if (!option.property || option.ReadOnly())
        return;
    ComPtr<IQdProperty> property = option.property;
    CVariant value;
    VariantCopy(value.put(), &option.value.Get());
    BestEffort(property->put_Value(value.Get()));
}

bool CListWindow::HandleKey(UINT key) noexcept
{
    if (CListRow* capturing = browser_.CapturingRow())
        if (RowSees(*capturing, WM_KEYDOWN, key, 0))
            return true;
    if (CListRow* row = browser_.SelectedRow())
        if (RowSees(*row, WM_KEYDOWN, key, 0))
            return true;
    const int count = browser_.Rows().VisibleCount();
    if (count == 0)
        return false;
    // With nothing selected this is -1, and the steps still land on a row: Down gives 0, Up is
    // held at 0, and Page Down with a page of 10 and 30 rows gives 9.
    const int current = SelectedIndex();
    const int page = PageSize();
    int next = current;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        next = std::max(current - 1, 0);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        next = std::min(current + 1, count - 1);
        break;
    case VK_PRIOR:
        next = std::max(current - page, 0);
        break;
    case VK_NEXT:
        next = std::min(current + page, count - 1);
        break;
    case VK_HOME:
        next = 0;
        break;
    case VK_END:
        next = count - 1;
        break;
    default:
        return false;
    }
    if (next != current)
        Select(next);
    return true;
}

void CListWindow::UpdateTooltip(POINT point) noexcept
{
    CInPlaceEditors* editors = browser_.Editors();
    if (!editors)
        return;
    // Windows reports the mouse leaving once per request, so this is asked again only after
    // WM_MOUSELEAVE has cleared the flag.
    if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
    }
    const int index = HitTest(point);
    CListRow* row = browser_.Rows().VisibleAt(index);
    if (!row || row->kind == RowKind::Option) {
        editors->HideTooltip();
        return;
    }
    const RECT rect = RowRect(index);
    const LONG start = rect.left + kIndent;
    const LONG end = row->HasChildren() ? rect.right : DividerX();
    if (point.x < start || point.x >= end) {
        editors->HideTooltip();
        return;
    }
    SIZE size{};
    {
        const CWindowDc dc(window_);
        const CSelectObject font(dc.Dc(), row->HasChildren() ? browser_.CaptionFont() : browser_.ListFont());
        GetTextExtentPoint32W(dc.Dc(), row->name.c_str(), int(std::min<std::size_t>(row->name.size(), 1023)), &size);
    }
    // Six pixels are kept as a margin: in a label 100 wide, text of 94 fits and text of 95 gets
    // the tip.
    if (size.cx + 6 <= end - start) {
        editors->HideTooltip();
        return;
    }
    RECT tip{start, rect.top, start + size.cx + 6, rect.bottom};
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&tip), 2);
    editors->ShowTooltip(tip, row->name);
}

} // namespace kinovane::properties
