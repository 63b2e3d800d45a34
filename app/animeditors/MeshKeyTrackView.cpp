/*
 * Shows the mesh keys of an animation as a name pane and a key grid, and turns mouse and menu
 * input into edits of key lists. The view owns the rows and the list of shown row indices; both
 * panes draw and hit-test by position in that list, and the grid takes its vertical scroll from
 * the name pane. A press in the grid records an anchor, moves change only the current frame or
 * row, and the release applies one edit and rebuilds the rows. Pasted keys wait in the grid as a
 * ghost until a click places them. After rows are expanded, selected or rebuilt, Refresh has to
 * run, or the shown list goes stale.
 */
#include "MeshKeyTrackView.h"

#include "CommandIds.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace kinovane::animeditors {

namespace {

// Tells the delayed rebuild's WM_TIMER from others, which go on to the default handling.
constexpr UINT_PTR kRebuildTimer = 6;
constexpr int kIndent = 19;
constexpr int kHalfKey = 5;

// Fills a rectangle one pixel high, so no pen has to be selected; x1 itself is not painted.
void HLine(HDC dc, int x0, int x1, int y, COLORREF colour) noexcept
{
    FillSolid(dc, RECT{x0, y, x1, y + 1}, colour);
}

// The high bit of GetKeyState means the key is held. The state is that of the input message being
// handled, so it matches the click even if the key was let go since.
bool Down(int key) noexcept
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

// ---- Name pane ----

CMeshKeyTree::CMeshKeyTree(CMeshKeyTrackView& view) noexcept : view_(view), scroll_(*this, 150, 1, 1) {}

HWND CMeshKeyTree::Create(HWND parent) noexcept
{
    return CreatePane(L"KinovaneMeshKeyTree", WS_VSCROLL, parent);
}

// The unit is a row, not a pixel. The + 1 counts the row that is cut off at the bottom edge.
void CMeshKeyTree::UpdateScrollRanges() noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    scroll_.SetScrollRange(SB_VERT, 0, int(view_.Shown().size()), client.bottom / kRowHeight + 1);
}

// The grid draws its rows from this pane's FirstRow, so both windows need repainting, or keys
// would stand beside the wrong names.
void CMeshKeyTree::OnScrolled(int bar, int, int newPosition, int oldPosition)
{
    if (bar != SB_VERT || newPosition == oldPosition)
        return;
    InvalidateRect(Handle(), nullptr, FALSE);
    InvalidateRect(view_.Grid().Handle(), nullptr, FALSE);
}

// Goes from the pixel to a position among the shown rows and from there to an index into the row
// store; the two differ as soon as a row is hidden. A click below the last row changes nothing.
void CMeshKeyTree::Click(POINT point, bool ctrl, bool shift) noexcept
{
    const std::vector<int>& shown = view_.Shown();
    const int position = point.y / kRowHeight + std::max(0, FirstRow());
    if (point.y < 0 || position >= int(shown.size()))
        return;
    const int index = shown[size_t(position)];
    CTrackRows& rows = view_.Rows();
    const int indent = rows.Depth(index) * kIndent;
    // The 15 pixels after the indent are the expand box, which acts only on rows with children;
    // what lies right of them selects. A click left of the box does neither.
    if (point.x >= indent && point.x < indent + 15 && rows[index].firstChild != kNoRow) {
        rows.SetRowFlags(index, kRowExpanded, (rows[index].flags & kRowExpanded) ? 0 : kRowExpanded);
    } else if (point.x >= indent + 15) {
        const bool was = rows[index].flags & kRowSelected;
        if (!ctrl && !shift)
            for (int i = 0; i < kRowCount; ++i)
                rows.SetRowFlags(i, kRowSelected, 0);
        // Ctrl alone toggles the row. Shift, with or without Ctrl, only adds this one row and
        // selects no range.
        rows.SetRowFlags(index, kRowSelected, (ctrl && !shift && was) ? 0 : kRowSelected);
    }
    view_.Refresh(true);
}

void CMeshKeyTree::RowCommand(UINT command) noexcept
{
    switch (command) {
    case commandids::kEditSelectAll:
    case commandids::kEditInvertSelection:
    case commandids::kDeselectAll:
    case commandids::kSelectKeysInSelectedRows:
    case commandids::kDeselectKeysInSelectedRows:
        view_.SelectKeys(command);
        break;
    default:
        break;
    }
}

// Paints each pixel of the client itself, the rest below the last row included, because the
// repaints are requested without erasing the background.
void CMeshKeyTree::Paint(WPARAM given) noexcept
{
    CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(Handle(), &client);
    CSelectObject font(dc, font_.Get());
    const std::vector<int>& shown = view_.Shown();
    int y = 0;
    for (size_t position = size_t(std::max(0, FirstRow())); position < shown.size() && y < client.bottom;
         ++position, y += kRowHeight) {
        const CTrackRow& row = view_.Rows()[shown[position]];
        const int indent = view_.Rows().Depth(shown[position]) * kIndent;
        // Covers the row up to indent + 34, exactly where the text rectangle begins, so the two
        // fills leave no gap.
        FillSolid(dc, RECT{0, y, indent + 15 + 19, y + kRowHeight}, GetSysColor(COLOR_BTNFACE));
        if (row.firstChild != kNoRow)
            DrawExpandBox(dc, indent, y, row.flags & kRowExpanded);
        // The row's mark: the folder, a mesh, or a mesh's key list.
        const int x = indent + 15;
        const COLORREF mark = row.parent == kNoRow ? RGB(90, 90, 90)
                              : row.MeshKeyList()  ? RGB(200, 200, 0)
                                                   : RGB(0, 120, 200);
        const RECT icon{x + 3, y + 3, x + 14, y + 12};
        FillSolid(dc, icon, mark);
        FrameRect(dc, &icon, HBRUSH(GetStockObject(GRAY_BRUSH)));
        // Zeroed, so a row without an object has an empty name; a key list's row then gets the
        // fixed text instead.
        wchar_t name[65] = {};
        if (row.object)
            BestEffort(row.object->GetName(name, 64));
        if (!name[0] && row.MeshKeyList())
            wcscpy(name, L"Mesh Keys");
        const bool selected = row.flags & kRowSelected;
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        const RECT text{x + 19, y, client.right, y + kRowHeight};
        // ETO_OPAQUE also fills the text rectangle up to the right edge, which makes the highlight
        // span the row and not just the letters.
        ExtTextOutW(dc, x + 21, y + 1, ETO_OPAQUE | ETO_CLIPPED, &text, name, UINT(wcslen(name)), nullptr);
    }
    if (y < client.bottom)
        FillSolid(dc, RECT{0, y, client.right, client.bottom}, GetSysColor(COLOR_BTNFACE));
}

LRESULT CMeshKeyTree::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The shared pane handling goes first; only what it leaves over reaches the switch.
    if (HandlePaneMessage(scroll_, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE:
        font_ = PaneFont(Handle(), 8);
        return 0;
    case WM_SIZE:
        Refresh(true);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A right press selects like a left one, so the context menu that follows acts on the row
        // under the pointer. Without a modifier it also reduces a selection of several rows to
        // that one.
        SetFocus(Handle());
        Click(uikit::PointOf(lParam), wParam & MK_CONTROL, wParam & MK_SHIFT);
        return 0;
    case WM_CONTEXTMENU: {
        std::vector<int> selected;
        // Only selected rows that are also visible count: if the selection lies inside a collapsed
        // row, the two row items are greyed.
        view_.Rows().CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, selected);
        const std::vector<UINT> rowItems{33143u, 33144u};
        std::vector<UINT> greyed{33174u, 33175u, 33141u, 33201u, 33202u, 33203u,
                                 33204u, 33205u, 33206u, 33207u, 33208u};
        if (selected.empty())
            greyed.insert(greyed.end(), rowItems.begin(), rowItems.end());
        POINT client{};
        RowCommand(TrackRowsMenu(Handle(), lParam, selected.empty() ? std::vector<UINT>{} : rowItems, greyed, client));
        return 0;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- Key grid ----

CMeshKeyGrid::CMeshKeyGrid(CMeshKeyTrackView& view) noexcept : CKeyGridBase(view) {}

HWND CMeshKeyGrid::Create(HWND parent) noexcept
{
    return CreateGrid(L"KinovaneMeshKeyGrid", parent);
}

// While the length is dragged, the marker follows the pointer; the animation itself keeps its
// length until the button is released.
LONG CMeshKeyGrid::EndMarkerColumn() const noexcept
{
    return lengthDrag_ ? currentFrame_ : view_.ColumnCount();
}

// Takes over the keys but writes none yet: they wait as a ghost until CommitPaste. Answers false,
// leaving an earlier waiting paste alone, if there are no records or no animation.
bool CMeshKeyGrid::BeginPaste(std::vector<MeshKeyRecord> records, std::vector<ULONG> groups) noexcept
{
    if (records.empty() || !view_.Animation())
        return false;
    // Keys still waiting are placed first, where their ghost stands; assigning pending_ below
    // would lose them.
    if (pasting_)
        CommitPaste();
    // Sets the ghost's width: offsets 0 and 4 give 4, and the ghost then covers 4 + 1 = 5 columns.
    maxOffset_ = 0;
    for (const MeshKeyRecord& record : records)
        maxOffset_ = std::max(maxOffset_, record.offset);
    pending_ = std::move(records);
    groups_ = std::move(groups);
    pasting_ = true;
    ghostFrameShown_ = true;
    SetTimer(Handle(), kBlinkTimer, 500, nullptr);
    // Measured in pixels from column 0, regardless of scrolling. With columns 10 wide and column
    // 20 leftmost it starts at 200; drawing and hit tests take the scroll into account.
    ghostPosition_ = frameWidth_ * FirstColumn();
    InvalidateRect(Handle(), nullptr, FALSE);
    return true;
}

// Writes the waiting keys at the ghost's column, at frame 1 at the earliest. Records, groups and
// column are taken before EndPaste, which clears them. The waiting state ends even if there is no
// list to write to.
void CMeshKeyGrid::CommitPaste() noexcept
{
    if (!pasting_)
        return;
    const std::vector<MeshKeyRecord> records = std::move(pending_);
    const std::vector<ULONG> groups = std::move(groups_);
    const LONG column = std::max<LONG>(1, PasteColumn());
    EndPaste();
    PasteMeshKeys(view_.Scope(), records, column, groups);
    view_.RebuildRows();
}

// Drops the waiting keys without writing them. It may be called with nothing waiting or before the
// window exists, as Reset does.
void CMeshKeyGrid::EndPaste() noexcept
{
    pasting_ = ghostDrag_ = false;
    if (Handle())
        KillTimer(Handle(), kBlinkTimer);
    pending_.clear();
    groups_.clear();
    if (Handle())
        InvalidateRect(Handle(), nullptr, FALSE);
}

// Ends the mouse gesture but leaves pasting_ and the waiting keys, so a ghost stays after its drag
// is over.
void CMeshKeyGrid::ClearDrag() noexcept
{
    band_ = rightBand_ = columnBand_ = scrubbing_ = ghostDrag_ = lengthDrag_ = zooming_ = false;
    drag_ = kDragNone;
    dragList_ = nullptr;
}

void CMeshKeyGrid::Draw(HDC dc, const RECT& client) noexcept
{
    const int w = frameWidth_;
    const int first = FirstColumn();
    const LONG columns = view_.ColumnCount();
    FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));
    // The ruler's columns: those that begin inside the client, up to the last frame.
    DrawRuler(dc, client, first, int(std::min<LONG>(columns - 1, first + (client.right + w - 1) / w - 1)));
    const std::vector<int>& shown = view_.Shown();
    const int top = std::max(0, view_.Tree().FirstRow());
    // The right edge of the last column in client pixels: 11 columns of 10 pixels with column 4
    // leftmost end at 70. It is 0 when they are all scrolled out.
    const int endX = std::max(0, w * (int(columns) - first));
    CGdiObject<HBRUSH> keyBrush(CreateSolidBrush(kKeyColor)), selectedBrush(CreateSolidBrush(kSelectedKeyColor)),
        ghostBrush(CreateSolidBrush(kGhostColor));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, ghostBrush.Get());
    // The keys waiting to be placed, over everything: drawn first, then kept out.
    if (pasting_) {
        const int listRow = view_.ListRow();
        const auto it = std::find(shown.begin(), shown.end(), listRow);
        const int position = it == shown.end() ? -1 : int(it - shown.begin());
        // The row level with the ruler is covered by it, so both here and in the loop below the
        // first row drawn is top + 1.
        if (position > top)
            for (const MeshKeyRecord& record : pending_) {
                const int y = RowTop(position);
                // The centre of the ghost's column plus the offset. With width 10, ghost at 80,
                // offset 3 and first column 4 this is 80 + 30 - 40 + 5 = 75.
                const int x = ghostPosition_ + w * record.offset - w * first + w / 2;
                Ellipse(dc, x - kHalfKey, y + 2, x + kHalfKey, y + kRowHeight - 1);
                // Takes the key's rectangle out of the clip region, so rows drawn later cannot
                // cover it. The clip is lifted after the rows, before the column line and the
                // frames.
                ExcludeClipRect(dc, x - kHalfKey, y + 2, x + kHalfKey, y + kRowHeight - 1);
            }
    }
    int lastY = kRowHeight;
    for (size_t position = size_t(std::max(top + 1, 1)); position < shown.size(); ++position) {
        const int y = RowTop(int(position));
        if (y >= client.bottom)
            break;
        const CTrackRow& row = view_.Rows()[shown[position]];
        if (ComPtr<IMeshKeyList> list = row.MeshKeyList()) {
            for (LONG frame : MeshKeyFrames(list.Get())) {
                const bool selected = IsMeshKeySelected(list.Get(), frame);
                // During a move or slide, keys are drawn shifted by the whole drag. The limits at
                // frame 1 and at staying keys are applied only by ShiftMeshKeys on release.
                const int x = ColumnCentre(PreviewFrame(list.Get(), frame, selected));
                if (x + kHalfKey < 0 || x - kHalfKey > client.right)
                    continue;
                SelectObject(dc, selected ? selectedBrush.Get() : keyBrush.Get());
                Ellipse(dc, x - kHalfKey, y + 2, x + kHalfKey, y + kRowHeight - 1);
            }
        } else if (row.firstFrame >= 0) {
            const bool selected = row.flags & kRowSelected;
            // The ends of a range whose keys are dragged follow the drag.
            LONG f0 = row.firstFrame, f1 = row.lastFrame;
            if (dragList_ && row.firstChild != kNoRow && view_.Rows()[row.firstChild].MeshKeyList() == dragList_) {
                const LONG by = currentFrame_ - anchorFrame_;
                if (drag_ == kDragScaleStart)
                    f0 += by;
                else if (drag_ == kDragScaleEnd)
                    f1 += by;
                else {
                    // The range is found anew from the previewed keys, since a move or slide may
                    // take only some of them. With keys 2 4 6, 4 selected and a slide by 3, they
                    // show at 2, 7 and 9, so the range is 2 to 9.
                    f0 = LONG_MAX, f1 = LONG_MIN;
                    for (LONG frame : MeshKeyFrames(dragList_.Get())) {
                        const LONG at = PreviewFrame(dragList_.Get(), frame, IsMeshKeySelected(dragList_.Get(), frame));
                        f0 = std::min(f0, at);
                        f1 = std::max(f1, at);
                    }
                }
            }
            const int x0 = ColumnCentre(f0), x1 = ColumnCentre(f1);
            // A single key has no ends to drag, so it is drawn as one box instead of a bar with
            // two end marks.
            if (f0 == f1) {
                const RECT one{x0 - kHalfKey, y + 3, x0 + kHalfKey, y + kRowHeight - 3};
                FillSolid(dc, one, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
                FrameRect(dc, &one, HBRUSH(GetStockObject(BLACK_BRUSH)));
            } else {
                FillSolid(dc, RECT{x0, y + 5, x1, y + kRowHeight - 5},
                          GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOWTEXT));
                for (int x : {x0, x1})
                    FillSolid(dc, RECT{x - 2, y + 3, x + 3, y + kRowHeight - 3}, GetSysColor(COLOR_WINDOW));
            }
        }
        HLine(dc, 0, endX, y + kRowHeight - 1, kGridLineColor);
        lastY = y + kRowHeight;
    }
    // The old brush and pen go back before the brushes above are destroyed, because GDI objects
    // must not be deleted while selected into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectClipRgn(dc, nullptr);
    const LONG highlighted = view_.HighlightedColumn();
    if (highlighted >= first && highlighted < columns) {
        const int x = ColumnCentre(highlighted);
        FillSolid(dc, RECT{x, kRowHeight, x + 1, lastY}, kColumnColor);
    }
    // The band reaches half a column beyond both centres, so it encloses whole columns whichever
    // way it was drawn. A column band spans the rows from 1 to the last, whatever rows the pointer
    // touched.
    if (band_) {
        const int x0 = std::min(ColumnCentre(anchorFrame_), ColumnCentre(currentFrame_)) - w / 2;
        const int x1 = std::max(ColumnCentre(anchorFrame_), ColumnCentre(currentFrame_)) + w / 2 + 1;
        const int rowCount = int(view_.Shown().size());
        const int y0 = RowTop(columnBand_ ? 1 : std::min(anchorRow_, currentRow_));
        const int y1 = RowTop(columnBand_ ? std::max(1, rowCount - 1) : std::max(anchorRow_, currentRow_)) + kRowHeight;
        RECT outer{x0, y0, x1, y1}, inner{x0 + 1, y0 + 1, x1 - 1, y1 - 1};
        DrawFocusRect(dc, &outer);
        DrawFocusRect(dc, &inner);
    }
    if (pasting_ && ghostFrameShown_) {
        const int x = ghostPosition_ - w * first;
        // Three nested focus rectangles make a thick frame, as wide as the largest offset plus one
        // column.
        for (int inset = 0; inset < 3; ++inset) {
            RECT frame{x + inset, kRowHeight + inset, x + w * int(maxOffset_ + 1) - inset, lastY - inset};
            DrawFocusRect(dc, &frame);
        }
    }
}

// Decides what a press at this place would drag; the cursor uses the same answer. `list` may be
// set even when the answer is kDragNone, so callers have to go by the returned mode.
DragMode CMeshKeyGrid::DragAt(int position, LONG frame, ComPtr<IMeshKeyList>& list) const noexcept
{
    const std::vector<int>& shown = view_.Shown();
    if (position < 1 || position >= int(shown.size()) || (tool_ != kToolMove && tool_ != kToolSlide))
        return kDragNone;
    const CTrackRow& row = view_.Rows()[shown[size_t(position)]];
    // On a key list's row only a selected key can be dragged; an unselected one gives kDragNone,
    // and the press starts a selection band.
    if ((list = row.MeshKeyList()))
        return list->FrameExists(frame) == S_OK && IsMeshKeySelected(list.Get(), frame)
                   ? (tool_ == kToolMove ? kDragMove : kDragSlide)
                   : kDragNone;
    // A mesh row: its range's inside (or its only key) moves every key of
    // its list, an end of a longer range rescales them.
    const LONG f = row.firstFrame, l = row.lastFrame;
    if (f < 0 || row.firstChild == kNoRow || !(list = view_.Rows()[row.firstChild].MeshKeyList()))
        return kDragNone;
    // For a range from 2 to 6, frames 3 to 5 move all keys, 2 scales the start and 6 the end. A
    // range of the single frame 4 can only be moved.
    if ((f < frame && frame < l) || (frame == f && f == l))
        return kDragBoneBar;
    if (frame == f)
        return kDragScaleStart;
    if (frame == l)
        return kDragScaleEnd;
    return kDragNone;
}

// Where a key is drawn during a drag; the list itself is unchanged. Keys of other lists stay, and
// so do single keys during a scale drag, where only the mesh row's range follows.
LONG CMeshKeyGrid::PreviewFrame(IMeshKeyList* list, LONG frame, bool selected) const noexcept
{
    const LONG by = currentFrame_ - anchorFrame_;
    if (by == 0 || list != dragList_.Get())
        return frame;
    switch (drag_) {
    case kDragMove:
        return selected ? frame + by : frame;
    case kDragBoneBar:
        return frame + by;
    case kDragSlide: {
        // The keys a slide takes along: from the first selected one on, or up
        // to the last selected one.
        const std::vector<LONG> frames = MeshKeyFrames(list);
        // Moving right, a key goes along if a selected key is at or before it; moving left, if one
        // is at or after it. With keys 2 4 6 and 4 selected, 4 and 6 go right, 2 and 4 go left.
        for (LONG f : frames)
            if (IsMeshKeySelected(list, f) && (by > 0 ? f <= frame : f >= frame))
                return frame + by;
        return frame;
    }
    default:
        return frame;
    }
}

// The order of the tests matters: waiting keys take the click first, then the end marker, the
// ruler, the zoom and create tools, and last a drag or a selection band.
void CMeshKeyGrid::OnLButtonDown(POINT point) noexcept
{
    SetFocus(Handle());
    if (!view_.Animation())
        return;
    press_ = point;
    int position = 0;
    LONG frame = 0;
    HitTest(point, position, frame, false);
    if (pasting_) {
        // Compared in pixels from column 0, like ghostPosition_. With the ghost at 80 and 5
        // columns of 10, x from 80 to 129 grabs it. grabOffset_ keeps the grabbed point under the
        // pointer, and a press elsewhere places the keys.
        const int x = point.x + frameWidth_ * FirstColumn();
        if (x >= ghostPosition_ && x < ghostPosition_ + frameWidth_ * int(maxOffset_ + 1)) {
            ghostDrag_ = true;
            grabOffset_ = x - ghostPosition_;
            SetCapture(Handle());
        } else {
            CommitPaste();
        }
        return;
    }
    // The end marker lies in the ruler's row, one column past the last frame, so it has to be
    // tested before the ruler.
    if (position == 0 && frame == view_.ColumnCount()) {
        // The end marker: the animation's length follows it.
        lengthDrag_ = true;
        anchorFrame_ = currentFrame_ = frame;
        SetCapture(Handle());
        return;
    }
    if (position == 0) {
        scrubbing_ = true;
        // Column 0 is no frame, so a press there goes to frame 1.
        view_.SetCurrentFrame(std::max<LONG>(1, frame));
        SetCapture(Handle());
        return;
    }
    // Keeps the first hit test's frame for DragAt and the drag's anchor; the second one overwrites
    // `frame`, which serves the band and the create tools.
    const LONG rawFrame = frame;
    HitTest(point, position, frame, true);
    anchorRow_ = currentRow_ = position;
    anchorFrame_ = currentFrame_ = frame;
    if (tool_ == kToolZoom) {
        BeginZoom();
        return;
    }
    if (tool_ == kToolCreateFrame || tool_ == kToolCreateInitialPose) {
        // Both create tools act at the press, with no drag. They differ only in whether the key
        // takes the mesh's current positions.
        CreateMeshFrame(view_.Scope(), frame, tool_ == kToolCreateInitialPose);
        view_.RebuildRows();
        view_.Owner().ScheduleMenuUpdate();
        return;
    }
    ComPtr<IMeshKeyList> list;
    drag_ = DragAt(position, rawFrame, list);
    const std::vector<int>& shown = view_.Shown();
    if (drag_ != kDragNone && drag_ != kDragMove && drag_ != kDragSlide) {
        // The clicked mesh row becomes the selected one (others stay with a
        // modifier key).
        const int index = shown[size_t(position)];
        if (!(view_.Rows()[index].flags & kRowSelected) && !Down(VK_CONTROL) && !Down(VK_SHIFT))
            for (int i = 0; i < kRowCount; ++i)
                view_.Rows().SetRowFlags(i, kRowSelected, 0);
        view_.Rows().SetRowFlags(index, kRowSelected, kRowSelected);
        view_.Tree().Refresh(true);
    }
    if (drag_ != kDragNone) {
        // Holds a reference of its own, so the list outlives a rebuild of the rows by the timer
        // during the drag.
        dragList_ = list;
        anchorFrame_ = currentFrame_ = rawFrame;
    } else {
        band_ = true;
    }
    SetCapture(Handle());
    InvalidateRect(Handle(), nullptr, FALSE);
}

// Tracks the gesture in progress; without one it returns before repainting. The release handlers
// call it too, so that the last position counts.
void CMeshKeyGrid::OnMouseMove(POINT point) noexcept
{
    int position = 0;
    LONG frame = 0;
    if (zooming_) {
        FollowZoom(point);
        return;
    }
    if (ghostDrag_) {
        const int x = point.x + frameWidth_ * FirstColumn() - grabOffset_;
        // Snaps to the nearest column, at least column 1: with width 10, x 84 gives 80 and x 86
        // gives 90.
        ghostPosition_ = frameWidth_ * std::max(1, (x + frameWidth_ / 2) / frameWidth_);
    } else if (scrubbing_) {
        HitTest(point, position, frame, true);
        view_.SetCurrentFrame(frame);
    } else if (drag_ != kDragNone || band_ || lengthDrag_) {
        HitTest(point, position, frame, band_);
        currentRow_ = band_ ? position : currentRow_;
        // Compared before currentFrame_ is overwritten. The scroll range has to follow because
        // EndMarkerColumn answers currentFrame_ during this drag.
        const bool lengthMoved = lengthDrag_ && frame != currentFrame_;
        currentFrame_ = frame;
        if (lengthMoved)
            UpdateScrollRanges();
    } else {
        return;
    }
    InvalidateRect(Handle(), nullptr, FALSE);
}

// Applies the band to the shown key lists. Without Shift or Ctrl every shown list is cleared
// first, also those outside the band, so the band replaces the selection. Ctrl toggles the keys
// inside, Shift adds them.
void CMeshKeyGrid::SelectBand() noexcept
{
    const LONG firstFrame = std::min(anchorFrame_, currentFrame_), lastFrame = std::max(anchorFrame_, currentFrame_);
    const int firstRow = columnBand_ ? 1 : std::min(anchorRow_, currentRow_);
    const int lastRow = columnBand_ ? INT_MAX : std::max(anchorRow_, currentRow_);
    const bool add = Down(VK_SHIFT) || Down(VK_CONTROL);
    const std::vector<int>& shown = view_.Shown();
    MeshKeyScope scope = view_.Scope();
    for (size_t p = 1; p < shown.size(); ++p)
        if (ComPtr<IMeshKeyList> list = view_.Rows()[shown[p]].MeshKeyList()) {
            scope.list = list.Get();
            if (!add)
                SelectMeshKeyRange(scope, 0, view_.ColumnCount(), false, kSelectPlain);
            if (int(p) >= firstRow && int(p) <= lastRow)
                SelectMeshKeyRange(scope, firstFrame, lastFrame, true, Down(VK_CONTROL) ? kSelectToggle : kSelectPlain);
        }
}

void CMeshKeyGrid::OnRButtonDown(POINT point) noexcept
{
    SetFocus(Handle());
    // A right click places the waiting keys.
    if (pasting_) {
        CommitPaste();
        return;
    }
    // A right press during a left-button gesture is ignored, since both would use the same anchor
    // and band fields.
    if (!view_.Animation() || drag_ != kDragNone || band_ || lengthDrag_ || scrubbing_ || zooming_)
        return;
    int position = 0;
    LONG frame = 0;
    HitTest(point, position, frame, false);
    // Read from the first hit test, before the second overwrites `position`: a band begun on the
    // ruler covers all rows.
    columnBand_ = position == 0;
    HitTest(point, position, frame, true);
    anchorRow_ = currentRow_ = position;
    anchorFrame_ = currentFrame_ = frame;
    // rightBand_ records which button owns the band: only the right button's release may finish
    // it, and OnLButtonUp returns at once.
    band_ = rightBand_ = true;
    SetCapture(Handle());
    InvalidateRect(Handle(), nullptr, FALSE);
}

void CMeshKeyGrid::OnRButtonUp(POINT point) noexcept
{
    if (!rightBand_)
        return;
    OnMouseMove(point);
    // A single column is column 0, which is no frame, so there is nothing to select.
    if (view_.ColumnCount() > 1)
        SelectBand();
    ClearDrag();
    if (GetCapture() == Handle())
        ReleaseCapture();
    view_.RebuildRows();
    view_.Owner().ScheduleMenuUpdate();
}

// Finishes the gesture and applies its edit. SelectBand runs before ClearDrag because it reads the
// band's fields; the rest is copied first, since ClearDrag resets it and ReleaseCapture then
// reports the lost capture.
void CMeshKeyGrid::OnLButtonUp(POINT point) noexcept
{
    if (rightBand_)
        return;
    OnMouseMove(point);
    const bool banded = band_, length = lengthDrag_, zoomed = zooming_;
    const DragMode drag = drag_;
    const ComPtr<IMeshKeyList> dragList = dragList_;
    const LONG by = currentFrame_ - anchorFrame_;
    if (banded)
        SelectBand();
    ClearDrag();
    if (GetCapture() == Handle())
        ReleaseCapture();
    MeshKeyScope scope = view_.Scope();
    // The dragged list may belong to another mesh than the current one, so it replaces the list
    // that Scope() found.
    scope.list = dragList.Get();
    // After a band or a ghost drag dragList is null, so `by` moves no keys then. A press at 5
    // released at 8 gives 3; a press without movement leaves no edit.
    if (by != 0 && dragList) {
        if (drag == kDragMove || drag == kDragSlide || drag == kDragBoneBar)
            ShiftMeshKeys(scope,
                          drag == kDragMove    ? MeshKeyShift::Selected
                          : drag == kDragSlide ? MeshKeyShift::Slide
                                               : MeshKeyShift::All,
                          by);
        else if (drag == kDragScaleStart || drag == kDragScaleEnd)
            ScaleMeshKeys(scope, drag == kDragScaleEnd, by);
    }
    // A length of no frame is refused: the animation keeps one at least.
    if (length && by != 0)
        SetAnimationLength({view_.Owner().Host(), nullptr, view_.Animation(), nullptr}, currentFrame_);
    // The edits can change the ranges shown on the mesh rows, so the rows are built again and not
    // merely repainted.
    if (drag != kDragNone || banded || length)
        view_.RebuildRows();
    else if (!zoomed)
        InvalidateRect(Handle(), nullptr, FALSE);
    view_.Owner().ScheduleMenuUpdate();
}

// Repeats the tests of OnLButtonDown in the same order, so the cursor tells what a press would do;
// a change to one needs the same change in the other.
LPCWSTR CMeshKeyGrid::CursorAt(POINT point) noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    if (!PtInRect(&client, point))
        return IDC_ARROW;
    int position = 0;
    LONG frame = 0;
    HitTest(point, position, frame, false);
    if (pasting_) {
        const int x = point.x + frameWidth_ * FirstColumn();
        return x >= ghostPosition_ && x < ghostPosition_ + frameWidth_ * int(maxOffset_ + 1) ? IDC_SIZEALL : IDC_ARROW;
    }
    if (const LPCWSTR cursor = RulerOrToolCursor(position == 0, frame == view_.ColumnCount(), tool_))
        return cursor;
    ComPtr<IMeshKeyList> list;
    switch (DragAt(position, frame, list)) {
    case kDragMove:
    case kDragSlide:
    case kDragBoneBar:
        return IDC_SIZEALL;
    case kDragScaleStart:
    case kDragScaleEnd:
        return IDC_SIZEWE;
    default:
        return IDC_ARROW;
    }
}

void CMeshKeyGrid::OnDoubleClick() noexcept
{
    view_.Owner().EditKeyValues();
}

// Abandons the gesture without an edit, as edits are made only on release. After a normal release
// the fields are already clear.
void CMeshKeyGrid::OnCaptureLost() noexcept
{
    ClearDrag();
    InvalidateRect(Handle(), nullptr, FALSE);
}

// Measured on the name pane, because that pane holds the vertical scroll position.
int CMeshKeyGrid::RowsPerPage() const noexcept
{
    RECT client{};
    GetClientRect(view_.Tree().Handle(), &client);
    return std::max(1, int(client.bottom / kRowHeight));
}

// ---- The view ----

CMeshKeyTrackView::CMeshKeyTrackView(IKeyViewOwner& owner) noexcept : owner_(owner), tree_(*this), grid_(*this) {}

HWND CMeshKeyTrackView::Create(HWND parent) noexcept
{
    HWND window = CreateWindowOfClass(L"KinovaneMeshKeyTrackView", 0, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                      RECT{0, 0, 10, 10}, parent);
    if (window) {
        tree_.Create(window);
        grid_.Create(window);
        Layout();
    }
    return window;
}

void CMeshKeyTrackView::SetAnimation(IMesh* mesh, IAnimation* animation) noexcept
{
    mesh_ = ComPtr<IMesh>(mesh);
    animation_ = ComPtr<IAnimation>(animation);
    RebuildRows();
}

// The waiting keys go first; otherwise the next click would place them into the new mesh's keys.
void CMeshKeyTrackView::Reset(IMesh* mesh, IAnimation* animation) noexcept
{
    grid_.EndPaste();
    owner_.EnablePaste(false, false);
    rows_.ResetAll();
    SetAnimation(mesh, animation);
}

// Reads the rows from the mesh and the animation again. List pointers taken from Scope() before
// this call should not be used after it.
void CMeshKeyTrackView::RebuildRows() noexcept
{
    rebuildPending_ = false;
    rows_.BuildMeshRows(mesh_.Get(), animation_.Get());
    Refresh(true);
}

// Gathers a burst of changes into one rebuild: further calls are ignored until the rebuild 100 ms
// after the first has run.
void CMeshKeyTrackView::ScheduleRebuild() noexcept
{
    if (rebuildPending_ || !Handle())
        return;
    rebuildPending_ = true;
    SetTimer(Handle(), kRebuildTimer, 100, nullptr);
}

// Collects the shown rows before the panes refresh, since they scroll and draw by them. Without an
// object in the root row nothing is shown, whatever the flags say.
void CMeshKeyTrackView::Refresh(bool now) noexcept
{
    rows_.CollectRows(0, kRowVisible, kRowVisible, shown_);
    if (!rows_[0].object)
        shown_.clear();
    if (tree_.Handle())
        tree_.Refresh(now);
    if (grid_.Handle())
        grid_.Refresh(now);
}

// The list is that of the current mesh, null if it has none. The pointers are borrowed, so a scope
// is for immediate use and not for keeping.
MeshKeyScope CMeshKeyTrackView::Scope() noexcept
{
    const int row = ListRow();
    ComPtr<IMeshKeyList> list = row == kNoRow ? nullptr : rows_[row].MeshKeyList();
    // The row keeps the list alive; the scope borrows it.
    return {owner_.Host(), animation_.Get(), mesh_.Get(), list.Get()};
}

// Finds the row of the current mesh's key list, the first child of the mesh's row. The mesh is
// asked for IUserObject first, because pointers to different interfaces of one object need not be
// equal.
int CMeshKeyTrackView::ListRow() const noexcept
{
    if (!mesh_)
        return kNoRow;
    ComPtr<IUserObject> mesh;
    if (FAILED(mesh_->QueryInterface(IID_PPV_ARGS(mesh.put()))))
        return kNoRow;
    for (int i = 1; i < kRowCount; ++i) {
        const CTrackRow& row = rows_[i];
        if (row.object && row.object.Get() == mesh.Get()) {
            const int child = row.firstChild;
            return child != kNoRow && rows_[child].MeshKeyList() ? child : kNoRow;
        }
    }
    return kNoRow;
}

LONG CMeshKeyTrackView::ColumnCount() const noexcept
{
    return ColumnCountOf(animation_.Get());
}

LONG CMeshKeyTrackView::HighlightedColumn() const noexcept
{
    return CurrentFrameOf(animation_.Get());
}

void CMeshKeyTrackView::SetCurrentFrame(LONG frame) noexcept
{
    SetCurrentFrameQuietly(owner_.Host(), animation_.Get(), frame);
    grid_.Refresh(true);
}

// Turns a menu command into a range, a value and a mode per shown list. Column commands use the
// highlighted frame as both ends, 7 to 7 for instance; the others cover 0 to ColumnCount().
// Inverting is a set in toggle mode, and commands not named in `set` clear.
void CMeshKeyTrackView::SelectKeys(UINT command) noexcept
{
    const bool inRows =
        command == commandids::kSelectKeysInSelectedRows || command == commandids::kDeselectKeysInSelectedRows;
    const bool oneColumn =
        command == commandids::kSelectHighlightedColumn || command == commandids::kDeselectHighlightedColumn;
    const bool set = command == commandids::kEditSelectAll || command == commandids::kEditInvertSelection ||
                     command == commandids::kSelectHighlightedColumn ||
                     command == commandids::kSelectKeysInSelectedRows;
    const LONG column = HighlightedColumn();
    for (int index : shown_) {
        ComPtr<IMeshKeyList> list = rows_[index].MeshKeyList();
        const int parent = rows_[index].parent;
        // A list row counts as selected when it or its mesh row is.
        const bool selected =
            (rows_[index].flags & kRowSelected) || (parent != kNoRow && (rows_[parent].flags & kRowSelected));
        if (!list || (inRows && !selected))
            continue;
        MeshKeyScope scope = Scope();
        scope.list = list.Get();
        SelectMeshKeyRange(scope, oneColumn ? column : 0, oneColumn ? column : ColumnCount(), set,
                           command == commandids::kEditInvertSelection ? kSelectToggle : kSelectAdd);
    }
    Refresh(true);
}

// Counts only in shown rows, so selected keys under a collapsed mesh row are left out.
int CMeshKeyTrackView::CountSelectedKeys() noexcept
{
    int count = 0;
    for (int index : shown_)
        if (ComPtr<IMeshKeyList> list = rows_[index].MeshKeyList())
            for (LONG frame : MeshKeyFrames(list.Get()))
                count += IsMeshKeySelected(list.Get(), frame);
    return count;
}

void CMeshKeyTrackView::Copy() noexcept
{
    // The function is noexcept, so a failed allocation has to be caught here or it would end the
    // program.
    try {
        std::vector<MeshKeyRecord> records;
        for (int index : shown_)
            if (ComPtr<IMeshKeyList> list = rows_[index].MeshKeyList()) {
                MeshKeyScope scope = Scope();
                scope.list = list.Get();
                for (MeshKeyRecord& record : GatherSelectedMeshKeys(scope, index))
                    records.push_back(std::move(record));
            }
        LONG first = records.empty() ? 0 : records.front().frame;
        for (const MeshKeyRecord& record : records)
            first = std::min(first, record.frame);
        // Gathered offsets start at 0 in each list, so they are counted again from the earliest
        // key of all. Keys 4 and 6 of one list and 9 of another get 0, 2 and 5 and keep their
        // distances.
        for (MeshKeyRecord& record : records)
            record.offset = record.frame - first;
        // No key copies an empty list: pasting it places nothing.
        CopyMeshKeysToClipboard(Handle(), records);
        owner_.EnablePaste(true, true);
    } catch (const std::bad_alloc&) {
    }
}

void CMeshKeyTrackView::Cut() noexcept
{
    // Copying comes first, as it gathers the keys while they still exist.
    Copy();
    DeleteKeys();
}

// Hands the keys to the grid, which writes them only when they are placed. Unreadable clipboard
// data turns the paste commands off; an empty list leaves them on and does nothing.
void CMeshKeyTrackView::Paste(bool blended) noexcept
{
    std::vector<MeshKeyRecord> records;
    std::string error;
    if (!PasteMeshKeysFromClipboard(Handle(), records, error)) {
        owner_.EnablePaste(false, false);
        return;
    }
    if (records.empty())
        return;
    std::vector<ULONG> groups;
    // A cancelled group choice pastes into every vertex.
    if (blended && groupAsker_ && !groupAsker_(groups))
        groups.clear();
    grid_.BeginPaste(std::move(records), std::move(groups));
}

// Works on the current mesh's list, the one Scope() finds.
void CMeshKeyTrackView::DeleteKeys() noexcept
{
    DeleteSelectedMeshKeys(Scope());
    RebuildRows();
    owner_.ScheduleMenuUpdate();
}

void CMeshKeyTrackView::Layout() noexcept
{
    LayoutTrackPanes(Handle(), tree_.Handle(), grid_.Handle(), treeWidth_);
}

LRESULT CMeshKeyTrackView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_TIMER:
        if (wParam != kRebuildTimer)
            return Default(message, wParam, lParam);
        // A Windows timer repeats until it is killed, so this makes the rebuild happen once.
        KillTimer(Handle(), kRebuildTimer);
        RebuildRows();
        return 0;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(Handle(), &client);
        FillSolid(HDC(wParam), client, GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    // The panes get the mouse input over themselves, so a press that arrives here is on the strip
    // they leave free. Capture keeps the moves coming while the pointer is over a pane.
    case WM_LBUTTONDOWN:
        splitting_ = true;
        SetCapture(Handle());
        return 0;
    case WM_MOUSEMOVE:
        if (splitting_) {
            treeWidth_ = uikit::PointOf(lParam).x;
            Layout();
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == Handle())
            ReleaseCapture();
        splitting_ = false;
        return 0;
    // Also ends the splitting when another window takes the capture and no button release arrives.
    case WM_CAPTURECHANGED:
        splitting_ = false;
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

} // namespace kinovane::animeditors
