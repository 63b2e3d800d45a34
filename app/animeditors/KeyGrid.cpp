/*
 * Implements the parts of the key grid that don't depend on what a key is: converting between
 * client pixels and row/frame cells, the ruler, zooming, scrolling and message dispatch. Every
 * conversion rests on the column width, the horizontal scroll position and the name pane's first
 * row, so drawing and hit testing agree only while they share these helpers. Messages go to the
 * pane base first, then to the switch here, which passes mouse input to the derived grid's
 * handlers. Rows have no scroll position of their own: vertical movement is sent to the name pane.
 */
#include "KeyGrid.h"

#include "KeyTrackView.h"
#include "MeshKeyTrackView.h"

#include <algorithm>
#include <cwchar>

namespace kinovane::animeditors {

// The paste ghost is stored in pixels, so it has to be converted before `frameWidth_` changes. At
// width 11 a ghost at 60 lies in column 60 / 11 = 5, and at width 20 it moves to 100. The division
// drops the offset within the column, so the ghost lands on a column edge.
template <class View>
void CKeyGridBase<View>::SetFrameWidth(int width) noexcept
{
    width = std::clamp(width, 3, 20);
    if (width == frameWidth_)
        return;
    ghostPosition_ = width * (ghostPosition_ / frameWidth_);
    frameWidth_ = width;
    Refresh(true);
}

// Frames count from 1, so a scroll position of 0 is raised to 1.
template <class View>
int CKeyGridBase<View>::FirstColumn() const noexcept
{
    return std::max(1, scroll_.GetScrollPosition(SB_HORZ));
}

// With width 11 and first column 4, frame 6 gives 11 * 2 + 5 = 27. Frames scrolled off to the left
// give negative values.
template <class View>
int CKeyGridBase<View>::ColumnCentre(LONG frame) const noexcept
{
    return frameWidth_ * (frame - FirstColumn()) + frameWidth_ / 2;
}

template <class View>
int CKeyGridBase<View>::RowTop(int position) const noexcept
{
    return (position - std::max(0, view_.Tree().FirstRow())) * kRowHeight;
}

// Inverse of ColumnCentre and RowTop. The negative branch keeps columns equally wide to the left
// of the client: at width 11, x = -1 to -11 is one column before the first and x = -12 is two,
// where plain division would fold -1 to -10 into the first column.
template <class View>
void CKeyGridBase<View>::HitTest(POINT point, int& position, LONG& frame, bool clamp) const noexcept
{
    // Columns and rows left of and above the client count down from -1.
    frame = FirstColumn() + (point.x >= 0 ? point.x / frameWidth_ : -1 - (-point.x - 1) / frameWidth_);
    // Any point above the client counts as one row up, however far away it is.
    position = (point.y >= 0 ? point.y / kRowHeight : -1) + std::max(0, view_.Tree().FirstRow());
    if (!clamp) {
        // The ruler stays in place while rows scroll, so its strip means position 0 whatever the
        // name pane's first row is.
        if (point.y < kRowHeight)
            position = 0;
        return;
    }
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires. With
    // only the ruler shown the answer is still 1, which is then no index into Shown().
    position = std::clamp(position, 1, std::max(1, int(view_.Shown().size()) - 1));
    frame = std::clamp<LONG>(frame, 1, std::max<LONG>(1, view_.ColumnCount() - 1));
}

template <class View>
void CKeyGridBase<View>::UpdateScrollRanges() noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    // The end marker dragged past the frames takes the range along with it.
    LONG maximum = view_.ColumnCount() + 3;
    if (lengthDrag_)
        maximum = std::max<LONG>(maximum, EndMarkerColumn() + 5);
    // The page counts the partly visible column too: a client 300 pixels wide at width 11 gives
    // 28.
    scroll_.SetScrollRange(SB_HORZ, 1, int(maximum), client.right / frameWidth_ + 1);
}

template <class View>
void CKeyGridBase<View>::OnScrolled(int bar, int, int newPosition, int oldPosition)
{
    if (bar == SB_HORZ && newPosition != oldPosition)
        InvalidateRect(Handle(), nullptr, FALSE);
}

template <class View>
int CKeyGridBase<View>::AutoScrollStep(int bar, int distance)
{
    auto& tree = view_.Tree();
    return GridAutoScrollStep(bar, distance, frameWidth_, [&tree](int rows) { tree.ScrollTo(tree.FirstRow() + rows); });
}

template <class View>
void CKeyGridBase<View>::Paint(WPARAM given) noexcept
{
    // PaintBuffered takes a plain function pointer, so the lambda captures nothing and gets the
    // grid back by casting the pane it is handed.
    PaintBuffered(given, back_, backSize_, [](CKeyPane& pane, HDC dc, const RECT& client) {
        static_cast<CKeyGridBase&>(pane).Draw(dc, client);
    });
}

template <class View>
void CKeyGridBase<View>::DrawRuler(HDC dc, const RECT& client, int first, int last) noexcept
{
    const int w = frameWidth_;
    FillSolid(dc, RECT{0, 0, client.right, kRowHeight}, GetSysColor(COLOR_HIGHLIGHT));
    const CSelectObject font(dc, headerFont_.Get());
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    for (int f = first; f <= last; ++f) {
        const int x = w * (f - first) + w / 2;
        // The label step follows the zoom: 5 at width 11, 10 at width 5 and 15 at width 3.
        if (IsRulerLabel(f, w)) {
            wchar_t label[16];
            const int n = swprintf(label, 16, L"%d", f);
            ExtTextOutW(dc, x, 0, 0, nullptr, label, UINT(n), nullptr);
        }
        const int tick = f % 5 == 0 ? 5 : 3;
        FillSolid(dc, RECT{x, kRowHeight - tick, x + 1, kRowHeight}, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // Alignment is DC state, so it is put back for whatever is drawn into the same DC next.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // The animation's end, just after its last frame: a press there drags it.
    const LONG end = EndMarkerColumn();
    if (end >= first && end > 0) {
        const int x = w * int(end - first);
        const POINT triangle[] = {{x + 2, 1}, {x + 8, kRowHeight / 2}, {x + 2, kRowHeight - 2}};
        const CSelectObject brush(dc, GetSysColorBrush(COLOR_HIGHLIGHTTEXT));
        const CSelectObject pen(dc, GetStockObject(BLACK_PEN));
        Polygon(dc, triangle, 3);
    }
}

// The caller must have set `press_`, since FollowZoom measures from it.
template <class View>
void CKeyGridBase<View>::BeginZoom() noexcept
{
    zooming_ = true;
    zoomStartWidth_ = frameWidth_;
    SetCapture(Handle());
}

template <class View>
void CKeyGridBase<View>::FollowZoom(POINT point) noexcept
{
    // Measured from the width at the press rather than the current one, so repeated moves don't
    // add up. From 11, 30 pixels right give 13, and less than 15 either way changes nothing.
    SetFrameWidth(zoomStartWidth_ + (point.x - press_.x) / 15);
}

template <class View>
void CKeyGridBase<View>::OnKeyDown(WPARAM key) noexcept
{
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    auto& tree = view_.Tree();
    switch (key) {
    case VK_RETURN:
        CommitPaste();
        break;
    case VK_ESCAPE:
        EndPaste();
        // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED
        // at once and OnCaptureLost then runs within this call.
        ClearDrag();
        if (GetCapture() == Handle())
            ReleaseCapture();
        InvalidateRect(Handle(), nullptr, FALSE);
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        const int sign = key == VK_NEXT ? 1 : -1;
        if (shift)
            tree.ScrollTo(tree.FirstRow() + sign * RowsPerPage());
        else
            ScrollToColumn(FirstColumn() + sign * scroll_.GetPageSize(SB_HORZ));
        break;
    }
    case VK_HOME:
        shift ? tree.ScrollTo(0) : ScrollToColumn(1);
        break;
    case VK_END:
        shift ? tree.ScrollTo(int(view_.Shown().size())) : ScrollToColumn(int(view_.ColumnCount()));
        break;
    case VK_DELETE:
        view_.DeleteKeys();
        break;
    default:
        break;
    }
}

template <class View>
LRESULT CKeyGridBase<View>::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pane's redraw timer is consumed here, while the blink timer has another id and reaches
    // the switch below.
    if (LRESULT result = 0; HandlePaneMessage(scroll_, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE:
        headerFont_ = PaneFont(Handle(), 7);
        return 0;
    case WM_DESTROY:
        KillTimer(Handle(), kBlinkTimer);
        headerFont_.Reset();
        back_.Reset();
        return 0;
    case WM_SIZE:
        back_.Reset();
        UpdateScrollRanges();
        return 0;
    case WM_TIMER:
        // The placement's frame blinks, drawn into the back buffer every other tick.
        if (wParam == kBlinkTimer && pasting_ && !BandOpen()) {
            ghostFrameShown_ = !ghostFrameShown_;
            InvalidateRect(Handle(), nullptr, FALSE);
        }
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog's keyboard handling would take Return and Escape before the grid
        // sees them.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(uikit::PointOf(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(uikit::PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(uikit::PointOf(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(uikit::PointOf(lParam));
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(uikit::PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // A plain release passes a null window, so OnCaptureLost also runs then and must cope with
        // a drag that has already ended.
        if (HWND(lParam) != Handle())
            OnCaptureLost();
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

// The two halves of the editor.
template class CKeyGridBase<CKeyTrackView>;
// The member bodies are in this .cpp, so a grid for another View needs its own instantiation here
// to link.
template class CKeyGridBase<CMeshKeyTrackView>;

} // namespace kinovane::animeditors
