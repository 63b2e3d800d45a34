/*
 * Keeps the rows of an icon column and turns mouse messages into a hot row, a pressed row or
 * arrow, and a choice sent to the parent. HandleMessage routes each message; the mouse handlers
 * change the shared hot, arrow and scroll state and invalidate what changed, and OnPaint later
 * draws from that state. A press takes the mouse capture, and losing the capture is what ends it.
 * Layout has to run after the rows or the client size change, because the arrow strips, hit tests
 * and scroll limits rest on its counts. The tip is a separate window whose painting is redirected
 * back to the panel.
 */
#include "ListPanel.h"

#include "PostedReference.h"

#include "AnsiText.h"
#include "com/HeldReference.h"
#include "com/ComIdentity.h"

#include <commctrl.h>

#include <algorithm>

namespace kinovane::uikit {

namespace {
constexpr wchar_t kPanelClass[] = L"KinovaneListPanel";
// Together with the procedure this number identifies the subclass, so setting and removing it must
// use the same pair.
constexpr UINT_PTR kTipSubclass = 0x4C50;
} // namespace

bool CListPanel::Create(HWND parent, const RECT& rect, UINT id) noexcept
{
    return CreateWindowOfClass(kPanelClass, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER,
                               rect, parent, id) != nullptr;
}

void CListPanel::AddItem(IUserObject* object, const wchar_t* text, bool redraw)
{
    if (!object)
        return;
    auto item = std::make_unique<CListPanelItem>();
    if (text && *text) {
        item->text = WideToAnsi(text).substr(0, 255);
    } else {
        // The result of GetName is not checked: the zeroed buffer gives an empty text if nothing
        // is written, and the forced terminator ends a name that fills all 64 characters.
        wchar_t name[64] = {};
        object->GetName(name, 64);
        name[63] = L'\0';
        item->text = WideToAnsi(name).substr(0, 255);
    }
    item->object = ComPtr<IUserObject>(object);
    items_.push_back(std::move(item));
    Layout();
    if (redraw && Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void CListPanel::RemoveAll(bool redraw) noexcept
{
    // Must come before the rows are cleared: InvalidateRow skips a row number that is no longer
    // below Count().
    ResetHot();
    items_.clear();
    Layout();
    if (redraw && Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

RECT CListPanel::ItemArea() const noexcept
{
    RECT area{};
    if (Handle())
        GetClientRect(Handle(), &area);
    if (ArrowsShown()) {
        area.top += kListPanelArrowHeight;
        area.bottom -= kListPanelArrowHeight;
    }
    return area;
}

void CListPanel::Layout() noexcept
{
    const RECT area = ItemArea();
    rowCount_ = Count();
    visibleRows_ = std::max(0, int(area.bottom - area.top)) / kListPanelRowHeight;
    // The extra 1 makes the last row reachable, because a row touching the area's bottom is not
    // drawn. With 10 rows in 112 pixels, 112 / 28 counts 4 rows but only 3 are drawn; starting at
    // 10 - 4 + 1 = 7 shows rows 7, 8 and 9. The outer max keeps 0 when everything fits.
    firstRow_ = std::max(0, std::min(firstRow_, rowCount_ - visibleRows_ + 1));
}

int CListPanel::HitTest(POINT point, int* arrow) const noexcept
{
    if (arrow)
        *arrow = -1;
    const RECT area = ItemArea();
    if (PtInRect(&area, point)) {
        // With the area starting at 15 and first row 2, a point at y 80 gives (80 - 15) / 28 = 2,
        // so row 4. Space below the last row yields a number past the end and so -1.
        const int row = (point.y - area.top) / kListPanelRowHeight + firstRow_;
        return (row >= 0 && row < Count()) ? row : -1;
    }
    RECT client{};
    GetClientRect(Handle(), &client);
    // Inside the client but outside the item area only the two strips remain. The upper one covers
    // y 0 to 14, so a larger y means the lower one.
    if (PtInRect(&client, point) && arrow)
        *arrow = point.y > 14 ? 1 : 0;
    return -1;
}

bool CListPanel::GetItemRect(int row, RECT* rect) const noexcept
{
    if (row < firstRow_ || row < 0 || row >= Count())
        return false;
    const RECT area = ItemArea();
    const LONG top = area.top + (row - firstRow_) * kListPanelRowHeight;
    const RECT r{area.left, top, area.right, top + kListPanelRowHeight};
    // Filled in before the visibility test, so a caller also gets the position of a row that
    // reaches the bottom and returns false. The strict comparison matches the loop in OnPaint.
    if (rect)
        *rect = r;
    return r.bottom < area.bottom;
}

bool CListPanel::GetArrowRect(int which, RECT* rect) const noexcept
{
    if (which != 0 && which != 1)
        return false;
    RECT client{};
    GetClientRect(Handle(), &client);
    if (which == 0)
        client.bottom = client.top + kListPanelArrowHeight;
    else
        client.top = client.bottom - kListPanelArrowHeight;
    if (rect)
        *rect = client;
    return true;
}

int CListPanel::FindItemByObject(IUnknown* object) const noexcept
{
    for (int row = 0; row < Count(); ++row)
        if (SameComObject(items_[size_t(row)]->object.Get(), object))
            return row;
    return -1;
}

// Takes -1 or an outdated row number without harm, since GetItemRect refuses it; callers therefore
// pass hotRow_ unchecked.
void CListPanel::InvalidateRow(int row) noexcept
{
    RECT r{};
    if (Exists() && GetItemRect(row, &r))
        InvalidateRect(Handle(), &r, FALSE);
}

void CListPanel::InvalidateArrow(int which) noexcept
{
    RECT r{};
    if (Exists() && GetArrowRect(which, &r))
        InvalidateRect(Handle(), &r, FALSE);
}

void CListPanel::SetCurSel(int row, bool post, bool redraw) noexcept
{
    const int oldHot = hotRow_;
    hotRow_ = row;
    if (row >= 0 && row < Count()) {
        chosenRow_ = row;
        IUserObject* object = items_[size_t(row)]->object.Get();
        const HWND parent = GetParent(Handle());
        if (post) {
            // The reference travels with the message, and comes back when
            // the parent is destroyed before the message arrives.
            PostReference(parent, kListPanelChosen, WPARAM(Handle()), object);
        } else if (parent) {
            // This reference belongs to the receiver, so it is taken only when there is a parent
            // to send to. The parent's handler runs before SendMessageW returns and may change the
            // rows; the invalidation below checks the row numbers again.
            NewReference(object);
            SendMessageW(parent, kListPanelChosen, WPARAM(Handle()), LPARAM(object));
        }
    }
    if (redraw) {
        if (oldHot != row)
            InvalidateRow(oldHot);
        InvalidateRow(row);
    }
}

void CListPanel::SetState(int state) noexcept
{
    // During a drag every mouse move arrives here, so an unchanged state returns without a
    // repaint.
    if (state == hotState_)
        return;
    hotState_ = state;
    InvalidateRow(hotRow_);
}

void CListPanel::HideTip() noexcept
{
    if (tip_)
        ShowWindow(tip_, SW_HIDE);
}

void CListPanel::ResetHot() noexcept
{
    // Invalidating needs the old row number, so it comes first. The painting happens later, when
    // the state is already cleared, and draws the row plain.
    InvalidateRow(hotRow_);
    hotState_ = 0;
    hotRow_ = -1;
    HideTip();
}

void CListPanel::OnPaint(WPARAM given) noexcept
{
    CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(Handle(), &client);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH light = GetSysColorBrush(COLOR_3DLIGHT);
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT area = client;
    if (ArrowsShown()) {
        // Declared before the selections and so destroyed after them: a pen must not be deleted
        // while it is selected into a device context.
        CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
        CSelectObject selectPen(dc, pen.Get());
        CSelectObject selectBrush(dc, GetSysColorBrush(COLOR_BTNTEXT));
        for (int which = 0; which < 2; ++which) {
            RECT button{};
            GetArrowRect(which, &button);
            int shift = 0;
            if (arrowPressed_[which]) {
                FrameRect(dc, &button, shadow);
                InflateRect(&button, -1, -1);
                shift = 1;
            } else {
                // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill that
                // follows does not cover it.
                DrawEdge(dc, &button, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
            }
            FillRect(dc, &button, face);
            const int cx = (client.left + client.right) / 2 + shift;
            const int cy = (button.top + button.bottom) / 2 + shift;
            // The sign turns the triangle: the upper arrow has its tip at cy - 3 and its base at
            // cy + 3, the lower one the reverse. Both are 12 pixels wide.
            const int d = which == 0 ? 3 : -3;
            const POINT triangle[3] = {{cx, cy - d}, {cx + 6, cy + d}, {cx - 6, cy + d}};
            Polygon(dc, triangle, 3);
        }
        area.top += kListPanelArrowHeight;
        area.bottom -= kListPanelArrowHeight;
    }
    int top = area.top;
    for (int row = firstRow_; row < Count() && top + kListPanelRowHeight < area.bottom; ++row) {
        RECT r{area.left, top, area.right, top + kListPanelRowHeight};
        // State 1 is the mouse resting over the row, state 2 a press on it. State 0 on the hot row
        // means the press was dragged off, and it is drawn like any other row.
        if (row == hotRow_ && hotState_ == 1) {
            FrameRect(dc, &r, shadow);
            RECT inside = r;
            InflateRect(&inside, -1, -1);
            FillRect(dc, &inside, light);
        } else if (row == hotRow_ && hotState_ == 2) {
            FillRect(dc, &r, shadow);
        } else {
            FillRect(dc, &r, face);
        }
        HICON icon = nullptr;
        items_[size_t(row)]->object->GetIcon(&icon);
        if (icon)
            DrawIconEx(dc, (r.left + r.right) / 2 - 8, (r.top + r.bottom) / 2 - 8, icon, 16, 16, 0, nullptr, DI_NORMAL);
        top += kListPanelRowHeight;
    }
    // Whatever the whole rows leave over must be filled here, because WM_ERASEBKGND paints
    // nothing.
    RECT rest{area.left, top, area.right, area.bottom};
    if (rest.bottom > rest.top)
        FillRect(dc, &rest, face);
}

void CListPanel::OnPaintTip(HWND tip, WPARAM given) noexcept
{
    CPaintContext paint(tip, given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(tip, &client);
    std::string text;
    // The text is looked up at paint time, so the tip keeps no copy; without a valid hot row only
    // the empty box is drawn.
    if (hotRow_ >= 0 && hotRow_ < Count())
        text = items_[size_t(hotRow_)]->text;
    CSelectObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    {
        CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME)));
        CSelectObject selectPen(dc, pen.Get());
        CSelectObject selectBrush(dc, GetSysColorBrush(COLOR_INFOBK));
        Rectangle(dc, client.left, client.top, client.right, client.bottom);
    }
    // Takes 6 pixels off the width. OnMouseMove made the window 10 wider than the text, which
    // leaves 4 to centre it in.
    InflateRect(&client, -3, -3);
    DrawTextA(dc, text.c_str(), int(text.size()), &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

void CListPanel::OnButtonDown(POINT point) noexcept
{
    // With the capture the panel also receives moves and the release outside its client area, so a
    // press cannot be left hanging.
    SetCapture(Handle());
    int arrow = -1;
    hotRow_ = HitTest(point, &arrow);
    arrowHit_ = arrow;
    hotState_ = 2;
    capturing_ = true;
    HideTip();
    if (hotRow_ < 0 && arrowHit_ >= 0) {
        arrowPressed_[arrowHit_] = true;
        InvalidateArrow(arrowHit_);
    } else if (hotRow_ >= 0) {
        InvalidateRow(hotRow_);
    }
}

void CListPanel::OnMouseMove(POINT point) noexcept
{
    if (capturing_) {
        // While the button is down, the row or arrow that was pressed stays the target; moving off
        // and back only changes how it looks.
        if (hotRow_ < 0) {
            if (arrowHit_ >= 0) {
                int arrow = -1;
                HitTest(point, &arrow);
                arrowPressed_[arrowHit_] = arrow == arrowHit_;
                InvalidateArrow(arrowHit_);
            }
        } else {
            SetState(HitTest(point, nullptr) == hotRow_ ? 2 : 0);
        }
        return;
    }
    const bool wasTracking = tracking_;
    // Windows reports a leave once per request, so tracking is asked for again on the first move
    // after each WM_MOUSELEAVE.
    if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Handle(), 0};
        TrackMouseEvent(&track);
    }
    hotState_ = 1;
    const int row = HitTest(point, nullptr);
    // The first move after entering counts as a change even on the same row, so that the tip is
    // shown again.
    if (row != hotRow_ || !wasTracking) {
        InvalidateRow(hotRow_);
        hotRow_ = row;
        InvalidateRow(hotRow_);
        RECT r{};
        if (row >= 0 && GetItemRect(row, &r) && tip_) {
            const std::string& text = items_[size_t(row)]->text;
            // DT_CALCRECT only measures, in the same font that OnPaintTip draws with. If there is
            // no device context the rectangle stays empty and the tip is 10 pixels wide.
            RECT measured{};
            if (const CWindowDc windowDc(Handle()); HDC dc = windowDc.Dc()) {
                CSelectObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
                DrawTextA(dc, text.c_str(), int(text.size()), &measured, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
            }
            POINT corner{r.right, r.top};
            ClientToScreen(Handle(), &corner);
            SetWindowPos(tip_, nullptr, corner.x, corner.y, int(measured.right - measured.left) + 10,
                         kListPanelRowHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
            // The new text may have the same size as the old one, in which case resizing alone
            // would not repaint the tip.
            InvalidateRect(tip_, nullptr, TRUE);
        } else {
            HideTip();
        }
    }
    tracking_ = true;
}

void CListPanel::OnButtonUp(POINT point) noexcept
{
    int arrow = -1;
    const int row = HitTest(point, &arrow);
    if (row >= 0) {
        // hotRow_ still holds the pressed row, so releasing over another row chooses nothing. The
        // choice is posted, so the parent acts on it after this handler has finished.
        if (row == hotRow_)
            SetCurSel(hotRow_, true, true);
    } else if (arrow >= 0 && arrow == arrowHit_) {
        const int step = arrow == 1 ? 1 : -1;
        // Scrolls by one row within the same limits as Layout.
        firstRow_ = std::max(0, std::min(firstRow_ + step, rowCount_ - visibleRows_ + 1));
        InvalidateRect(Handle(), nullptr, FALSE);
    }
    // Must stay last: it sends WM_CAPTURECHANGED before returning, and that clears hotRow_ and
    // arrowHit_, which the code above compares.
    ReleaseCapture();
}

LRESULT CListPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        tip_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 45, 57, Handle(),
                               nullptr, CodeModule(), nullptr);
        // A failed creation leaves tip_ null and the panel works without a tip. The panel's own
        // address goes along as the subclass data for TipProcedure.
        if (tip_)
            SetWindowSubclass(tip_, &CListPanel::TipProcedure, kTipSubclass, reinterpret_cast<DWORD_PTR>(this));
        return 0;
    case WM_DESTROY:
        RemoveAll(false);
        if (tip_) {
            // Unhooked before the window is destroyed, so its closing messages no longer reach the
            // panel.
            RemoveWindowSubclass(tip_, &CListPanel::TipProcedure, kTipSubclass);
            DestroyWindow(tip_);
            tip_ = nullptr;
        }
        return 0;
    case WM_SIZE:
        Layout();
        InvalidateRect(Handle(), nullptr, FALSE);
        return 0;
    case WM_PAINT:
        OnPaint(wParam);
        return 0;
    // Erasing first would only flicker, as OnPaint covers the client area.
    case WM_ERASEBKGND:
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(PointOf(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        return 0;
    // Ends a press in every case, whether OnButtonUp released the capture or another window took
    // it. The arrow is invalidated before its number is forgotten.
    case WM_CAPTURECHANGED: {
        ResetHot();
        capturing_ = false;
        arrowPressed_[0] = arrowPressed_[1] = false;
        if (arrowHit_ >= 0) {
            InvalidateArrow(arrowHit_);
            arrowHit_ = -1;
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        ResetHot();
        tracking_ = false;
        arrowPressed_[0] = arrowPressed_[1] = false;
        return 0;
    }
    return Default(message, wParam, lParam);
}

LRESULT CALLBACK CListPanel::TipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self)
{
    // Only painting is replaced; other messages go on to the static control.
    if (message == WM_PAINT) {
        reinterpret_cast<CListPanel*>(self)->OnPaintTip(window, wParam);
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace kinovane::uikit
