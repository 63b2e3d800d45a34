// The tool box's layout, painting and mouse.
#include "ToolBox.h"

#include "ControlFont.h"
#include "GdiObjects.h"

#include <algorithm>
#include <cstdlib>

namespace kinovane {

namespace {
constexpr int kHeaderHeight = 25;
// A press becomes a drag once the pointer has moved more than this on either axis. After a press
// at (10, 10), a move to (13, 13) starts nothing and a move to (14, 10) does.
constexpr int kDragDistance = 3;

// Paint hands the same value to DrawEdge, where 2 and 4 are single one-pixel edges and 5 and 10
// are double ones, so the inset keeps headers and rows clear of the border.
int EdgeInset(short appearance) noexcept
{
    switch (appearance) {
    case 2:
    case 4:
        return 1;
    case 5:
    case 10:
        return 2;
    default:
        return 0;
    }
}

// The casts to short keep the sign. While the mouse is captured the pointer can be left of or
// above the window, and a low word of 0xFFFF must read as -1, not 65535.
POINT PointOf(LPARAM lParam) noexcept
{
    return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
}
} // namespace

RECT CToolBox::ClientArea(const RECT& bounds) const noexcept
{
    RECT client = bounds;
    const int inset = EdgeInset(appearance_);
    InflateRect(&client, -inset, -inset);
    return client;
}

// Computed afresh from the current members on each call, so no copy has to be kept in step when
// groups, tools or the row height change. With no open group the tool count is 0.
ToolBoxLayout CToolBox::Layout() const noexcept
{
    ToolBoxLayout layout;
    layout.client = ClientArea(Bounds());
    layout.groups = int(groups_.size());
    layout.open = open_;
    layout.headerHeight = kHeaderHeight;
    layout.rowHeight = int(toolHeight_);
    CToolGroup* open = Open();
    layout.toolCount = open ? int(open->Tools().size()) : 0;
    return layout;
}

HFONT CToolBox::CurrentFont() const noexcept
{
    return FontHandleOf(font_.Get());
}

// The size is cleared with the handle, so DrawContent makes a new bitmap at the next paint.
void CToolBox::DropPaintBitmap() noexcept
{
    if (paintBitmap_)
        DeleteObject(paintBitmap_);
    paintBitmap_ = nullptr;
    paintSize_ = {};
}

// Negative rows are ignored, so callers can pass an old hot or selected row of -1 unchecked. The
// background is not erased because Paint fills the whole area itself.
void CToolBox::RepaintRow(int row) noexcept
{
    if (!Window() || row < 0)
        return;
    const ToolBoxLayout layout = Layout();
    RECT r = layout.ToolRect(row);
    InvalidateRect(Window(), &r, FALSE);
}

void CToolBox::DrawContent(HDC dc, const RECT& bounds)
{
    const SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
    if (size.cx <= 0 || size.cy <= 0)
        return;
    if (!paintBitmap_ || paintSize_.cx != size.cx || paintSize_.cy != size.cy) {
        DropPaintBitmap();
        // Made from the target DC, because a new memory DC holds a monochrome bitmap and would
        // give a monochrome result. If this fails the handle stays null, so this paint goes
        // straight to the target and the next one tries again.
        paintBitmap_ = CreateCompatibleBitmap(dc, size.cx, size.cy);
        paintSize_ = size;
    }
    const CMemoryDc memory(dc);
    if (!memory || !paintBitmap_) {
        Paint(dc, bounds);
        return;
    }
    const CSelectObject selected(memory.Dc(), paintBitmap_);
    // The bitmap has its own origin, so painting starts at (0, 0) and the copy below moves the
    // result to where bounds lies.
    Paint(memory.Dc(), RECT{0, 0, size.cx, size.cy});
    BitBlt(dc, bounds.left, bounds.top, size.cx, size.cy, memory.Dc(), 0, 0, SRCCOPY);
}

void CToolBox::Paint(HDC dc, const RECT& bounds) noexcept
{
    RECT area = bounds;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (appearance_ != 0)
        DrawEdge(dc, &area, UINT(appearance_), BF_RECT | BF_ADJUST);
    // The layout of the painted rectangle, inset as the window's client area.
    ToolBoxLayout layout = Layout();
    layout.client = ClientArea(bounds);

    // CToolGroup::DrawTools outlines unselected rows with this pen, so on a plain row the outline
    // blends into the face colour. It is declared before its selection and so destroyed after it,
    // as a pen must not be deleted while a DC still uses it.
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE)));
    const CSelectObject selectedPen(dc, pen.Get());
    const CSelectObject selectedFont(dc, CurrentFont());
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT);
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < layout.groups; ++i) {
        RECT header = layout.HeaderRect(i);
        groups_[size_t(i)]->Draw(reinterpret_cast<hyper>(dc), &header);
        if (i == layout.open) {
            RECT tools = layout.ToolArea();
            groups_[size_t(i)]->DrawTools(reinterpret_cast<hyper>(dc), toolHeight_, OLE_COLOR(selectionColor_),
                                          appearance_, hot_, selected_, &tools);
        }
    }
    SetBkColor(dc, oldBack);
    SetTextAlign(dc, oldAlign);
}

void CToolBox::OnButtonDown(POINT point) noexcept
{
    pressPoint_ = point;
    dragArmed_ = true;
    // With the capture held, a button release outside the window still arrives here and disarms
    // the drag.
    if (Window() && GetCapture() != Window())
        SetCapture(Window());
    const ToolBoxLayout layout = Layout();
    if (layout.groups == 0)
        return;
    int index = 0;
    if (layout.HitTest(point.y, &index)) {
        if (index >= 0 && index < layout.groups && index != open_) {
            open_ = index;
            // Both are row numbers within the open group, so they mean nothing once another group
            // opens. No selection event is fired for this change.
            selected_ = -1;
            hot_ = -1;
            Repaint();
        }
        return;
    }
    if (index < 0 || index >= layout.VisibleTools() || index == selected_)
        return;
    const int old = selected_;
    selected_ = index;
    RepaintRow(old);
    RepaintRow(selected_);
    if (CToolGroup* group = Open())
        FireSelected(group->Tools()[size_t(selected_)].Get());
}

void CToolBox::OnMouseMove(POINT point) noexcept
{
    // Leave tracking ends once WM_MOUSELEAVE has been sent, so that message clears the flag and
    // the next move asks again.
    if (!tracking_ && Window()) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Window(), 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
    }
    const ToolBoxLayout layout = Layout();
    int row = -1;
    int index = 0;
    if (layout.groups > 0 && !layout.HitTest(point.y, &index) && index >= 0 && index < layout.VisibleTools())
        row = index;
    if (row != hot_) {
        const int old = hot_;
        hot_ = row;
        RepaintRow(old);
        RepaintRow(hot_);
    }
    if (hot_ < 0 || !dragArmed_)
        return;
    if (std::abs(point.x - pressPoint_.x) <= kDragDistance && std::abs(point.y - pressPoint_.y) <= kDragDistance)
        return;
    // Disarmed before the drag runs, so one press starts at most one drag.
    dragArmed_ = false;
    if (Window() && GetCapture() == Window())
        ReleaseCapture();
    CToolGroup* group = Open();
    if (!group || size_t(hot_) >= group->Tools().size())
        return;
    // The tool stays alive through the drag whatever the host does meanwhile.
    ComPtr<CToolInfo> tool = group->Tools()[size_t(hot_)];
    ComPtr<IDataObject> data = tool->DragData();
    DWORD effect = DROPEFFECT_NONE;
    ComPtr<IDropSource> source(static_cast<IDropSource*>(this));
    RunToolBoxDrag(data.Get(), source.Get(), DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect);
}

LRESULT CToolBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    // In a window class that takes double clicks, the second press comes as this message instead
    // of WM_LBUTTONDOWN, and it has to select and arm like any other.
    case WM_LBUTTONDBLCLK:
        OnButtonDown(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        dragArmed_ = false;
        if (GetCapture() == Window())
            ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(PointOf(lParam));
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (hot_ >= 0) {
            const int old = hot_;
            hot_ = -1;
            RepaintRow(old);
        }
        return 0;
    // Not passed on to the base, since DefWindowProc answers this message by sending
    // WM_CONTEXTMENU, which would fire the event a second time.
    case WM_RBUTTONUP: {
        POINT screen = PointOf(lParam);
        ClientToScreen(Window(), &screen);
        FireContextMenu(screen.x, screen.y);
        return 0;
    }
    case WM_CONTEXTMENU: {
        // These are screen coordinates already, so nothing is converted. A menu asked for from the
        // keyboard comes as (-1, -1) and is reported as (0, 0).
        const POINT at = PointOf(lParam);
        FireContextMenu(std::max<LONG>(at.x, 0), std::max<LONG>(at.y, 0));
        return 0;
    }
    case WM_SIZE:
        DropPaintBitmap();
        InvalidateRect(Window(), nullptr, FALSE);
        return 0;
    case WM_DESTROY:
        DropPaintBitmap();
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

} // namespace kinovane
