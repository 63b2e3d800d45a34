/*
 * Shows an animation's keys as a tree of skeleton rows beside a grid with one column per frame,
 * with a draggable gap between the two panes. Both panes draw from one list of visible row
 * indices, which Refresh collects from the row table, and the tree's vertical scroll position sets
 * the top row of both. In the grid a press chooses one gesture and captures the mouse, moves
 * update an offset that is drawn as a preview, and the release applies the edit and rebuilds the
 * rows. Pasted keys wait as ghosts that can be dragged until a click outside them, a right click
 * or another paste commits them.
 */
#include "KeyTrackView.h"

#include "CommandIds.h"
#include "EditCharacter2.h"
#include "KeyframeEditorResources.h"
#include "MeshChange.h"
#include "anim/KeyUndoUnit.h"
#include "com/BestEffort.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cstdio>

namespace kinovane::animeditors {

namespace {

constexpr UINT_PTR kRebuildTimer = 3;
constexpr int kIndent = 19;
constexpr int kSplitter = 5;
// Half a key's width in pixels, whatever the column width, so neighbouring keys overlap once a
// column is narrower than 10 pixels.
constexpr int kHalfKey = 5;

int Modifiers() noexcept
{
    // The high bit of GetKeyState means the key is down. Ctrl gives kSelectToggle and Shift gives
    // 1; a result of 0 is a plain click, which callers take as "replace the selection".
    return ((GetKeyState(VK_CONTROL) & 0x8000) ? kSelectToggle : 0) | ((GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0);
}

void Fill(HDC dc, const RECT& rect, COLORREF colour) noexcept
{
    FillSolid(dc, rect, colour);
}

void HLine(HDC dc, int x0, int x1, int y, COLORREF colour) noexcept
{
    Fill(dc, RECT{x0, y, x1, y + 1}, colour);
}

// An empty result means the row has no enable switch. HitTest, Paint and Click all ask here, so
// they agree on which rows have the 18-pixel switch column.
ComPtr<IKeyFrameListEnable> EnableSwitchOf(const CTrackRow& row) noexcept
{
    ComPtr<IKeyFrameListEnable> enable;
    if (row.object)
        BestEffort(row.object.As(&enable));
    return enable;
}

} // namespace

void DrawExpandBox(HDC dc, int indent, int y, bool expanded) noexcept
{
    // Centre of a 9 by 9 box inside the 15 pixels after the indent. With indent 19 and y 28 the
    // centre is (27, 35) and the box covers x 23 to 31 and y 31 to 39, as right and bottom edges
    // are exclusive.
    const int cx = indent + 15 - 7, cy = y + 7;
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    HLine(dc, cx - 4, cx + 5, cy - 4, ink);
    HLine(dc, cx - 4, cx + 5, cy + 4, ink);
    Fill(dc, RECT{cx - 4, cy - 4, cx - 3, cy + 5}, ink);
    Fill(dc, RECT{cx + 4, cy - 4, cx + 5, cy + 5}, ink);
    HLine(dc, cx - 2, cx + 3, cy, ink);
    // The horizontal bar is already there, a minus; a collapsed row gets the vertical bar too and
    // so shows a plus.
    if (!expanded)
        Fill(dc, RECT{cx, cy - 2, cx + 1, cy + 3}, ink);
}

// ---- Track tree ----

CKeyTrackTree::CKeyTrackTree(CKeyTrackView& view) noexcept : view_(view), scroll_(*this, 150, 1, 1) {}

HWND CKeyTrackTree::Create(HWND parent) noexcept
{
    return CreatePane(L"KinovaneKeyTrackTree", WS_VSCROLL, parent);
}

void CKeyTrackTree::UpdateScrollRanges() noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    const int rows = int(view_.Shown().size());
    // The range counts rows, not pixels, so a scroll position can be used directly as an index
    // into Shown().
    scroll_.SetScrollRange(SB_VERT, 0, rows, client.bottom / kRowHeight + 1);
}

void CKeyTrackTree::OnScrolled(int bar, int, int newPosition, int oldPosition)
{
    if (bar != SB_VERT || newPosition == oldPosition)
        return;
    // The grid shows the same rows as the tree.
    InvalidateRect(Handle(), nullptr, FALSE);
    InvalidateRect(view_.Grid().Handle(), nullptr, FALSE);
}

// Returns an index into Rows(), not a position on screen, and sets region: 1 mark and name, 2
// expand box, 3 blank space, 4 outside the pane, 5 enable switch. At depth 2 the indent is 38, so
// x 0 to 37 is region 3, 38 to 52 is region 2, and 53 to 70 is region 5 if the row has a switch,
// else region 1. Blank indent yields kNoRow even when a row is drawn beside it.
int CKeyTrackTree::HitTest(POINT point, int& region) noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    if (!PtInRect(&client, point)) {
        region = 4;
        return kNoRow;
    }
    const int position = FirstRow() + point.y / kRowHeight;
    const std::vector<int>& shown = view_.Shown();
    if (position < 0 || position >= int(shown.size())) {
        region = 3;
        return kNoRow;
    }
    const int row = shown[size_t(position)];
    const int indent = view_.Rows().Depth(row) * kIndent;
    if (point.x < indent) {
        region = 3;
        return kNoRow;
    }
    if (point.x < indent + 15)
        region = 2;
    else if (EnableSwitchOf(view_.Rows()[row]) && point.x < indent + 15 + 18)
        region = 5;
    else
        region = 1;
    return row;
}

void CKeyTrackTree::Paint(WPARAM given) noexcept
{
    CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(Handle(), &client);
    CSelectObject font(dc, font_.Get());
    SetBkMode(dc, OPAQUE);
    ComPtr<IBone> selectedBone;
    if (IEditCharacter* host = view_.Host())
        BestEffort(host->GetSelBone(selectedBone.put()));
    // The bone is asked for its IUserObject so that its pointer can be compared with the rows'
    // object pointers below. With no selected bone it stays null and no focus rectangle is drawn.
    ComPtr<IUserObject> selectedObject;
    if (selectedBone)
        BestEffort(selectedBone.As(&selectedObject));
    const std::vector<int>& shown = view_.Shown();
    int y = 0;
    // The clamp comes before the cast: a negative first row would wrap to a huge size_t and
    // nothing would be drawn.
    for (size_t position = size_t(std::max(0, FirstRow())); position < shown.size() && y < client.bottom;
         ++position, y += kRowHeight) {
        const CTrackRow& row = view_.Rows()[shown[position]];
        // The widths used from here on (15 for the expand box, 18 for the switch) are repeated in
        // HitTest; change them together or clicks will miss what is drawn.
        const int indent = view_.Rows().Depth(shown[position]) * kIndent;
        Fill(dc, RECT{0, y, indent + 15, y + kRowHeight}, GetSysColor(COLOR_BTNFACE));
        if (row.firstChild != kNoRow)
            DrawExpandBox(dc, indent, y, row.flags & kRowExpanded);
        const bool selected = row.flags & kRowSelected;
        int x = indent + 15;
        if (ComPtr<IKeyFrameListEnable> enable = EnableSwitchOf(row)) {
            Fill(dc, RECT{x, y, x + 18, y + kRowHeight}, GetSysColor(COLOR_BTNFACE));
            // Preset to false so that a failed query draws an empty box.
            VARIANT_BOOL on = VARIANT_FALSE;
            BestEffort(enable->get_Enabled(&on));
            // The switch: a box, filled green while the list takes part in the pose.
            const RECT box{x + 3, y + 2, x + 14, y + 13};
            FrameRect(dc, &box, HBRUSH(GetStockObject(BLACK_BRUSH)));
            RECT inner{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
            Fill(dc, inner, on ? RGB(0, 170, 0) : GetSysColor(COLOR_WINDOW));
            x += 18;
        }
        Fill(dc, RECT{x, y, x + 19, y + kRowHeight}, GetSysColor(COLOR_BTNFACE));
        // The row's mark: a bone, a key list by kind, or the skeleton.
        const COLORREF mark = row.boneID == 0                ? RGB(90, 90, 90)
                              : !row.KeyList()               ? RGB(240, 240, 240)
                              : row.kind == kRotationKeys    ? RGB(200, 0, 0)
                              : row.kind == kTranslationKeys ? RGB(0, 140, 0)
                                                             : RGB(0, 0, 200);
        const RECT icon{x + 3, y + 3, x + 14, y + 12};
        Fill(dc, icon, mark);
        FrameRect(dc, &icon, HBRUSH(GetStockObject(GRAY_BRUSH)));
        x += 19;
        // One element longer than the length passed and zeroed, so wcslen finds a terminator even
        // if GetName fails or fills all 64 characters.
        wchar_t name[65] = {};
        if (row.object)
            BestEffort(row.object->GetName(name, 64));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        const RECT text{x, y, client.right, y + kRowHeight};
        // ETO_OPAQUE paints the rest of the row in the background colour along with the text, so
        // the name area needs no separate fill.
        ExtTextOutW(dc, x + 2, y + 1, ETO_OPAQUE | ETO_CLIPPED, &text, name, UINT(wcslen(name)), nullptr);
        if (selectedObject && row.object && row.object.Get() == selectedObject.Get()) {
            // The right edge lies one pixel beyond the client area, which keeps the rectangle's
            // right side out of sight.
            RECT focus{x, y, client.right + 1, y + kRowHeight};
            DrawFocusRect(dc, &focus);
        }
    }
    if (y < client.bottom)
        Fill(dc, RECT{0, y, client.right, client.bottom}, GetSysColor(COLOR_BTNFACE));
}

// Handles both mouse buttons. The region decides the action: blank space starts a pan, the mark,
// name or expand box selects the row, and the switch enables or disables lists.
void CKeyTrackTree::Click(POINT point, bool doubleClick) noexcept
{
    SetFocus(Handle());
    int region = 0;
    const int hit = HitTest(point, region);
    CTrackRows& rows = view_.Rows();
    IEditCharacter* host = view_.Host();
    // The pan stores the press point and the first row at that moment. WM_MOUSEMOVE works from
    // these two, not from the previous move, so rounding to whole rows does not add up.
    if (region == 3) {
        SetCapture(Handle());
        panning_ = true;
        panStart_ = point;
        panVertical_ = FirstRow();
        return;
    }
    if (hit == kNoRow)
        return;
    CTrackRow& row = rows[hit];
    if (region == 1 || region == 2) {
        const int modifiers = Modifiers();
        const bool wasSelected = row.flags & kRowSelected;
        // A plain click clears the flag on the whole table, including rows that are collapsed out
        // of sight.
        if (modifiers == 0)
            for (int i = 0; i < kRowCount; ++i)
                rows.SetRowFlags(i, kRowSelected, 0);
        // Three cases follow. A bone row changes its flag and becomes the host's selected bone.
        // Row 0 is always set, even on a Ctrl click, and clears the host's bone. Other rows, such
        // as key lists, change their flag, but clear the host's bone only on a plain click, so
        // adding lists with Ctrl or Shift leaves the bone selected.
        ComPtr<IBone> bone;
        if (row.object && !row.KeyList() && hit != 0)
            BestEffort(row.object.As(&bone));
        if (bone) {
            rows.SetRowFlags(hit, kRowSelected, (modifiers == kSelectToggle && wasSelected) ? 0 : kRowSelected);
            if (host)
                host->SetSelBone(bone.Get(), ULONG(modifiers));
        } else if (hit == 0) {
            rows.SetRowFlags(hit, kRowSelected, kRowSelected);
            if (host)
                host->SetSelBone(nullptr, ULONG(modifiers));
        } else {
            rows.SetRowFlags(hit, kRowSelected, (modifiers == kSelectToggle && wasSelected) ? 0 : kRowSelected);
            if (modifiers == 0 && host)
                host->SetSelBone(nullptr, 0);
        }
        // The expand box selects the row as well as flipping it. A double click reaches this
        // twice, once for each press, so the row ends up as open or closed as it was before.
        if (region == 2 && row.firstChild != kNoRow)
            rows.SetRowFlags(hit, kRowExpanded, (row.flags & kRowExpanded) ? 0 : kRowExpanded);
        if (doubleClick) {
            // "Select Key Rows": the keys of the bone's lists, or of the list.
            std::vector<int> lists;
            if (row.KeyList())
                lists.push_back(hit);
            else
                for (int c = row.firstChild; c != kNoRow; c = rows[c].nextSibling)
                    lists.push_back(c);
            commands::CHostUndoGroup group(host, L"Select Key Rows");
            // The range runs over all columns, from 0 to the last. The modifiers are read afresh
            // here and decide how the keys join the existing key selection.
            SelectKeyRange(view_.Scope(), lists, 0, view_.ColumnCount() - 1, true, Modifiers());
        }
        view_.Refresh(true);
        view_.Owner().ScheduleMenuUpdate();
        return;
    }
    if (region == 5) {
        commands::CHostUndoGroup group(host, L"Toggle Enabled State");
        auto toggle = [](const CTrackRow& r) {
            if (ComPtr<IKeyFrameListEnable> enable = EnableSwitchOf(r)) {
                VARIANT_BOOL on = VARIANT_FALSE;
                // The new state is written only after the old one was read; otherwise a failed
                // read would be taken as "off" and switch the list on.
                if (SUCCEEDED(enable->get_Enabled(&on)))
                    BestEffort(enable->put_Enabled(on ? VARIANT_FALSE : VARIANT_TRUE));
            }
        };
        // A click on a selected row's switch acts on all selected rows. Each is flipped from its
        // own state, so a mixed selection stays mixed: on, off, on becomes off, on, off. On an
        // unselected row just that row changes.
        if (row.flags & kRowSelected) {
            for (int i = 0; i < kRowCount; ++i)
                if (rows[i].flags & kRowSelected)
                    toggle(rows[i]);
        } else {
            toggle(row);
        }
        view_.Refresh(true);
    }
}

// The row is the one under the menu's position, or kNoRow. The child-row and key-list enabling
// commands use it; the others work on the visible rows or the selected visible rows and ignore it.
// Cases that end in break share the refresh at the bottom, while those that return skip it.
void CKeyTrackTree::RowCommand(UINT command, int row) noexcept
{
    CTrackRows& rows = view_.Rows();
    KeyEditScope scope = view_.Scope();
    // Without frames the column count is 0; the clamp keeps the range end from becoming -1.
    const LONG last = std::max<LONG>(view_.ColumnCount() - 1, 0);
    std::vector<int> chosen;
    switch (command) {
    case commandids::kSelectChildRows:
    case commandids::kDeselectChildRows: {
        // Key lists and row 0 are turned away, since the command needs a bone to start from.
        if (row == kNoRow || rows[row].KeyList() || row == 0)
            return;
        const bool select = command == commandids::kSelectChildRows;
        IEditCharacter* host = view_.Host();
        // Undo recording is off while the bones are changed. The matching call with 0 must be
        // reached, so nothing between the two may return.
        if (host)
            host->PreventUndoUnits(1);
        // The bone and every bone below it, through their matrices.
        std::vector<int> below;
        rows.CollectPostOrder(row, below);
        for (int index : below) {
            const CTrackRow& r = rows[index];
            ComPtr<IUserObject> matrix;
            if (r.object && !r.KeyList() &&
                SUCCEEDED(r.object->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put())) && matrix) {
                // The bone's selected state is set by name on its matrix, as a 32-bit integer of 1
                // or 0. A bone without a matrix is passed over.
                VARIANT value{};
                V_VT(&value) = VT_I4;
                V_I4(&value) = select ? 1 : 0;
                BestEffort(matrix->SetValueByName(L"Selected", &value));
            }
        }
        if (host)
            host->PreventUndoUnits(0);
        // The tree's own flags are then brought into line, this time for visible rows, whereas the
        // bones above were gathered without a visibility filter.
        std::vector<int> visible;
        rows.CollectRows(row, kRowVisible, kRowVisible, visible);
        for (int index : visible)
            rows.SetRowFlags(index, kRowSelected, select ? kRowSelected : 0);
        return;
    }
    case commandids::kSelectKeysInSelectedRows:
    case commandids::kDeselectKeysInSelectedRows:
        // Mask and wanted value are the same, so a row has to be both visible and selected to
        // count.
        rows.CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, chosen);
        if (!chosen.empty())
            SelectKeyRange(scope, chosen, 0, last, command == commandids::kSelectKeysInSelectedRows, kSelectAdd);
        break;
    case commandids::kEditSelectAll:
    case commandids::kEditInvertSelection:
    case commandids::kDeselectAll:
        rows.CollectRows(0, kRowVisible, kRowVisible, chosen);
        // One call serves three commands over all visible rows: select all adds the full range,
        // invert toggles it, and deselect passes false to take the range away.
        SelectKeyRange(scope, chosen, 0, last, command != commandids::kDeselectAll,
                       command == commandids::kEditInvertSelection ? kSelectToggle : kSelectAdd);
        break;
    case commandids::kEnableKeylistsAll:
    case commandids::kEnableKeylistsRotations:
    case commandids::kEnableKeylistsTranslations:
    case commandids::kEnableKeylistsScaling:
    case commandids::kDisableKeylistsAll:
    case commandids::kDisableKeylistsRotations:
    case commandids::kDisableKeylistsTranslations:
    case commandids::kDisableKeylistsScaling: {
        if (row == kNoRow)
            return;
        // The test and the subtraction below depend on the numeric order of the command ids. The
        // disable ids must lie below kEnableKeylistsRotations, and each set must run rotations,
        // translations, scaling without gaps, giving kinds 0, 1 and 2. A kind of -1 stands for all
        // lists.
        const bool enable =
            command == commandids::kEnableKeylistsAll || command >= commandids::kEnableKeylistsRotations;
        const int kind = (command == commandids::kEnableKeylistsAll || command == commandids::kDisableKeylistsAll)
                             ? -1
                             : int((command - (enable ? commandids::kEnableKeylistsRotations
                                                      : commandids::kDisableKeylistsRotations)));
        EnableChildren(scope, row, kind, enable);
        break;
    }
    case commandids::kExpandAllRows:
        rows.CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, chosen);
        for (int index : chosen)
            rows.SetRowFlagsRecursive(index, kRowExpanded, kRowExpanded);
        break;
    default:
        return;
    }
    view_.Refresh(true);
    view_.Owner().ScheduleMenuUpdate();
}

// Shows the row menu and returns the chosen command, or 0 when it is dismissed or the menu cannot
// be loaded. On success client receives the menu's position in pane coordinates, for the caller to
// find the row; if loading fails it is left unchanged.
UINT TrackRowsMenu(HWND pane, LPARAM screen, const std::vector<UINT>& enabled, const std::vector<UINT>& greyed,
                   POINT& client) noexcept
{
    // The casts to short keep the sign: without them a coordinate of -1 would read as 65535 and
    // the keyboard case below would not be recognised.
    POINT at{short(LOWORD(screen)), short(HIWORD(screen))};
    if (at.x == -1 && at.y == -1)
        at = {1, 1}; // asked from the keyboard: the screen's top-left corner
    at.x = std::max<LONG>(at.x, 1);
    if (at.y < 2)
        at.y = 1;
    // The menu is loaded anew for each call, so greyed items from an earlier call do not carry
    // over.
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_TRACK_ROWS));
    if (!menu)
        return 0;
    HMENU popup = GetSubMenu(menu, 0);
    for (UINT command : enabled)
        EnableMenuItem(popup, command, MF_BYCOMMAND | MF_ENABLED);
    for (UINT command : greyed)
        EnableMenuItem(popup, command, MF_BYCOMMAND | MF_GRAYED);
    // Taken after the clamping, so the caller's hit test uses the place where the menu really
    // opens.
    client = at;
    ScreenToClient(pane, &client);
    // TPM_RETURNCMD hands the choice back as the return value instead of posting WM_COMMAND, which
    // is why the caller has to run it.
    const UINT command = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, pane, nullptr));
    // Destroying the menu also destroys the popup, which is a submenu of it.
    DestroyMenu(menu);
    return command;
}

void CKeyTrackTree::ContextMenu(LPARAM screen) noexcept
{
    std::vector<int> selected;
    view_.Rows().CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, selected);
    // All of these items follow one condition: they are enabled if at least one visible row is
    // selected, and greyed otherwise.
    const std::vector<UINT> items{33174u, 33175u, 33141u, 33143u, 33144u};
    POINT client{};
    const UINT command = TrackRowsMenu(Handle(), screen, selected.empty() ? std::vector<UINT>{} : items,
                                       selected.empty() ? items : std::vector<UINT>{}, client);
    int region = 0;
    // The row comes from the menu's position, not from where the mouse is now. A menu opened from
    // the keyboard sits at the screen corner, which normally lies outside the pane and gives
    // kNoRow.
    const int row = HitTest(client, region);
    if (command)
        RowCommand(command, row);
}

LRESULT CKeyTrackTree::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The shared pane handler goes first; the switch sees only what it declines.
    if (LRESULT result = 0; HandlePaneMessage(scroll_, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE:
        font_ = PaneFont(Handle(), 8);
        return 0;
    case WM_DESTROY:
        font_.Reset();
        return 0;
    case WM_SIZE:
        UpdateScrollRanges();
        return 0;
    case WM_KEYDOWN: {
        // Targets for these keys are passed on unclamped: Page Up near the top gives a negative
        // row, and End gives the row count, one past the last index.
        const int page = scroll_.GetPageSize(SB_VERT);
        const int position = FirstRow();
        if (wParam == VK_PRIOR)
            ScrollTo(position - page);
        else if (wParam == VK_NEXT)
            ScrollTo(position + page);
        else if (wParam == VK_HOME)
            ScrollTo(0);
        else if (wParam == VK_END)
            ScrollTo(int(view_.Shown().size()));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (panning_ && GetCapture() == Handle()) {
            const POINT at = uikit::PointOf(lParam);
            // The content follows the pointer. With row 10 on top at the press, dragging down by
            // three row heights gives 10 - 3, so row 7 comes to the top.
            ScrollTo(panVertical_ - (at.y - panStart_.y) / kRowHeight);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        Click(uikit::PointOf(lParam), false);
        return 0;
    case WM_LBUTTONDBLCLK:
        Click(uikit::PointOf(lParam), true);
        return 0;
    case WM_LBUTTONUP:
        // Releasing the capture sends WM_CAPTURECHANGED, and that handler ends the pan. A normal
        // release and a capture taken by another window thus end the same way.
        if (GetCapture() == Handle())
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        panning_ = false;
        return 0;
    case WM_CONTEXTMENU:
        ContextMenu(lParam);
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- Key grid ----

CKeyGrid::CKeyGrid(CKeyTrackView& view) noexcept : CKeyGridBase(view) {}

CKeyGrid::~CKeyGrid() = default;

HWND CKeyGrid::Create(HWND parent) noexcept
{
    return CreateGrid(L"KinovaneKeyGrid", parent);
}

LONG CKeyGrid::EndMarkerColumn() const noexcept
{
    // During a length drag the marker is reported where the user has dragged it, so the drawing
    // previews the new length while the animation keeps its old one.
    return lengthDrag_ ? lengthColumn_ : view_.ColumnCount();
}

void CKeyGrid::ShowHelp(const wchar_t* text) noexcept
{
    // Help text needs IEditCharacter2, so the host is queried for it; on a host without that
    // interface nothing is shown.
    ComPtr<IEditCharacter2> host;
    if (view_.Host() && SUCCEEDED(view_.Host()->QueryInterface(IID_PPV_ARGS(host.put()))))
        host->DisplayHelpText(text, 0);
}

// Gives the box around the ghost keys in client coordinates, or an empty rectangle when no paste
// is pending, which no point can hit. GetPasteRect serves the press, the cursor and the drawing,
// so they agree on what can be grabbed.
RECT CKeyGrid::GetPasteRect() const noexcept
{
    RECT rect{};
    if (!pasting_)
        return rect;
    const int w = frameWidth_;
    // The ghost position is in pixels from column 0 of the unscrolled grid, so the scrolled-off
    // columns are subtracted. With columns 10 wide, position 50, offsets 2 to 4 and first column
    // 3, left is 50 + 20 - 30 = 40 and right is 70.
    rect.left = ghostPosition_ + w * minOffset_ - w * FirstColumn();
    rect.right = rect.left + w * (maxOffset_ - minOffset_ + 1);
    const std::vector<int>& shown = view_.Shown();
    const int first = view_.Tree().FirstRow();
    int top = -1, bottom = -1;
    // Starts one row past the tree's first row, as DrawRows does, because the ruler covers the top
    // strip of the grid.
    for (size_t position = size_t(std::max(first + 1, 1)); position < shown.size(); ++position)
        for (const KeyframeRecord& record : pending_)
            if (record.row == shown[position] && record.offset < view_.ColumnCount()) {
                if (top < 0)
                    top = int(position);
                bottom = int(position);
            }
    // No ghost key lies on a shown row, for instance because its bone is collapsed. The box then
    // spans all rows from the top one down, so there is still something to drag.
    if (top < 0) {
        top = std::max(first + 1, 1);
        bottom = std::max(top, int(shown.size()) - 1);
    }
    rect.top = RowTop(top);
    rect.bottom = RowTop(bottom) + kRowHeight;
    return rect;
}

// Takes over the records and starts placing them; the animation is unchanged until CommitPaste. An
// earlier placement is committed first, even when the new records turn out to be empty and the
// result is false.
bool CKeyGrid::BeginPaste(std::vector<KeyframeRecord> records) noexcept
{
    CommitPaste();
    if (records.empty())
        return false;
    pending_ = std::move(records);
    minOffset_ = maxOffset_ = pending_.front().offset;
    for (const KeyframeRecord& record : pending_) {
        minOffset_ = std::min(minOffset_, record.offset);
        maxOffset_ = std::max(maxOffset_, record.offset);
    }
    pasting_ = true;
    // Starts the ghosts at the first visible column, so that they appear in view however far the
    // grid is scrolled.
    ghostPosition_ = frameWidth_ * FirstColumn();
    SetTimer(Handle(), kBlinkTimer, 500, nullptr);
    InvalidateRect(Handle(), nullptr, FALSE);
    return true;
}

void CKeyGrid::CommitPaste() noexcept
{
    if (!pasting_)
        return;
    KillTimer(Handle(), kBlinkTimer);
    // Records and target column are taken out before EndPaste, which clears them. Applying comes
    // last, so a repaint it causes no longer finds the grid in paste mode.
    const std::vector<KeyframeRecord> records = std::move(pending_);
    const LONG base = GhostColumn();
    EndPaste();
    ApplyKeyRecords(view_.Scope(), records, base, L"Paste Keys");
    view_.RebuildRows();
}

// Drops the placement without writing keys. CommitPaste calls this after saving the records, and
// the view's Reset calls it to discard them.
void CKeyGrid::EndPaste() noexcept
{
    if (!pasting_)
        return;
    // The placement opened no undo group: there is none to close here.
    KillTimer(Handle(), kBlinkTimer);
    pending_.clear();
    pasting_ = false;
    ghostDrag_ = false;
    InvalidateRect(Handle(), nullptr, FALSE);
}

// Forgets the gesture but leaves the capture alone. The button-up handlers call this before
// ReleaseCapture, so that the capture change finds no gesture left to cancel.
void CKeyGrid::ClearDrag() noexcept
{
    dragMode_ = kDragNone;
    leftBand_ = rightBand_ = lengthDrag_ = zooming_ = scrubbing_ = ghostDrag_ = false;
    marks_ = {};
}

void CKeyGrid::DrawRows(HDC dc, const RECT& client, int first) noexcept
{
    const int w = frameWidth_;
    const std::vector<int>& shown = view_.Shown();
    CTrackRows& rows = view_.Rows();
    const LONG columns = view_.ColumnCount();
    const int endX = w * (columns - first);
    const int top = view_.Tree().FirstRow();
    // How far the pointer has moved, in frames. It only shifts what is drawn; the keys themselves
    // change on release.
    const LONG offset = currentFrame_ - anchorFrame_;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    CGdiObject<HBRUSH> keyBrush(CreateSolidBrush(kKeyColor)), selectedBrush(CreateSolidBrush(kSelectedKeyColor)),
        currentBrush(CreateSolidBrush(kCurrentKeyColor)), ghostBrush(CreateSolidBrush(kGhostColor));
    HGDIOBJ oldBrush = SelectObject(dc, keyBrush.Get());
    // A range test on the enum: the modes that move or rescale keys must stay together between
    // kDragMove and kDragBoneBar, with scrubbing and the column band outside.
    const bool dragging = dragMode_ >= kDragMove && dragMode_ <= kDragBoneBar;
    // Ghost keys of a paste, on top of everything: drawn first, then kept out.
    if (pasting_) {
        SelectObject(dc, ghostBrush.Get());
        for (const KeyframeRecord& record : pending_) {
            const auto it = std::find(shown.begin(), shown.end(), record.row);
            if (it == shown.end())
                continue;
            const int position = int(it - shown.begin());
            // Rows at or above the tree's first row would land on or above the ruler.
            if (position <= top)
                continue;
            const int y = RowTop(position);
            const int x = ghostPosition_ + w * record.offset - w * first + w / 2;
            Ellipse(dc, x - kHalfKey, y + 2, x + kHalfKey, y + kRowHeight - 1);
            ExcludeClipRect(dc, x - kHalfKey, y + 2, x + kHalfKey, y + kRowHeight - 1);
        }
    }
    // Follows the bottom of the last row drawn, so the current-frame line ends there and does not
    // run on through the empty area below.
    int lastY = kRowHeight;
    HLine(dc, 0, std::max(0, endX), kRowHeight, kGridLineColor);
    for (size_t position = size_t(std::max(top + 1, 1)); position < shown.size(); ++position) {
        const int y = RowTop(int(position));
        if (y >= client.bottom)
            break;
        const int index = shown[position];
        const CTrackRow& row = rows[index];
        // Marks are indexed by row index, like the row table, not by position on screen.
        const DragMark& mark = marks_[size_t(index)];
        ComPtr<IKeyFrameList> list = row.KeyList();
        // A bone without keys has a negative first frame and gets no bar.
        if (!list && row.boneID != 0 && row.firstFrame >= 0) {
            LONG f = row.firstFrame, l = row.lastFrame;
            // Previews the drag on marked bones: moving shifts both ends, while scaling shifts
            // only the end that is held.
            if (dragging && mark.marked) {
                if (dragMode_ == kDragBoneBar)
                    f += offset, l += offset;
                else if (dragMode_ == kDragScaleStart)
                    f += offset;
                else if (dragMode_ == kDragScaleEnd)
                    l += offset;
            }
            const bool selected = row.flags & kRowSelected;
            // The bar runs between the centres of its two frames. With columns 10 wide, frames 2
            // to 6 and first column 0, it goes from 25 to 65, with a 10-pixel handle centred on
            // each end.
            const int x0 = w * (f - first) + w / 2, x1 = w * (l - first) + w / 2;
            // A single frame leaves no bar to show the selection colour, so the one box carries
            // it.
            if (f == l) {
                Fill(dc, RECT{x0 - kHalfKey, y + 3, x0 + kHalfKey, y + kRowHeight - 3},
                     GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            } else {
                Fill(dc, RECT{x0, y + 3, x1, y + kRowHeight - 3},
                     GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOWTEXT));
                Fill(dc, RECT{x0 - kHalfKey, y + 3, x0 + kHalfKey, y + kRowHeight - 3}, GetSysColor(COLOR_WINDOW));
                Fill(dc, RECT{x1 - kHalfKey, y + 3, x1 + kHalfKey, y + kRowHeight - 3}, GetSysColor(COLOR_WINDOW));
            }
        }
        if (list) {
            const std::vector<LONG> keys = KeyFrames(list.Get());
            // Unselected keys are drawn in the first pass and selected ones in the second, so a
            // selected key stays on top where keys overlap.
            for (int pass = 0; pass < 2; ++pass) {
                SelectObject(dc, pass ? selectedBrush.Get() : keyBrush.Get());
                for (LONG key : keys) {
                    const bool selected = IsKeySelected(list.Get(), key);
                    if (selected != (pass == 1))
                        continue;
                    LONG at = key;
                    if (dragging && mark.marked)
                        at = DragTarget(rows, marks_, index, dragMode_, offset, key, selected);
                    if (at < first - 1 && !(dragging && mark.marked))
                        continue;
                    const int x = w * (at - first) + w / 2;
                    // Stops at the first key beyond the right edge, which counts on the drawn
                    // positions rising with the list order within a pass.
                    if (x - kHalfKey > client.right)
                        break;
                    Ellipse(dc, x - kHalfKey, y + 2, x + kHalfKey, y + kRowHeight - 1);
                }
            }
        }
        HLine(dc, 0, std::max(0, endX), y + kRowHeight, kGridLineColor);
        lastY = y + kRowHeight;
    }
    // The old brush and pen go back before the local brushes are destroyed, because GDI cannot
    // properly delete an object that is still selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // The highlighted column: the animation's current frame.
    const LONG highlighted = view_.HighlightedColumn();
    // Without an animation the highlighted column is -1, which fails this test, so no line is
    // drawn.
    if (highlighted >= first && highlighted < columns) {
        const int x = w * (highlighted - first) + w / 2;
        Fill(dc, RECT{x, kRowHeight, x + 1, lastY}, kColumnColor);
    }
    (void)currentBrush;
}

void CKeyGrid::Draw(HDC dc, const RECT& client) noexcept
{
    const int first = FirstColumn();
    const int visibleColumns = client.right / frameWidth_ + 1;
    // The last ruler column is the one before the end marker or the last that can be seen,
    // whichever comes first, and 0 when there are no columns.
    const int last = int(std::min<LONG>(std::max<LONG>(EndMarkerColumn() - 1, 0), first + visibleColumns));
    Fill(dc, RECT{0, kRowHeight, client.right, client.bottom}, GetSysColor(COLOR_BTNFACE));
    DrawRuler(dc, client, first, last);
    // DrawRows cuts ghost keys out of the clip region, and the ruler is cut out here. Restoring
    // the DC brings back the full area for the bands below.
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, 0, 0, client.right, kRowHeight);
    DrawRows(dc, client, first);
    RestoreDC(dc, saved);
    // The rubber band, drawn into the buffer so that no stale mark stays.
    if (leftBand_ || rightBand_) {
        // A band begun on the ruler covers all rows, so its row positions are ignored; otherwise
        // the band may be drawn in either direction.
        const bool allRows = dragMode_ == kDragColumnBand;
        const int r0 = allRows ? 1 : std::min(anchorRow_, currentRow_);
        const int r1 = allRows ? int(view_.Shown().size()) - 1 : std::max(anchorRow_, currentRow_);
        const LONG f0 = std::min(anchorFrame_, currentFrame_), f1 = std::max(anchorFrame_, currentFrame_);
        // The last frame is included. With columns 10 wide and first column 0, frames 2 to 4 give
        // a band from 20 to 50.
        RECT band{frameWidth_ * (f0 - first), RowTop(r0), frameWidth_ * (f1 - first + 1), RowTop(r1) + kRowHeight};
        DrawFocusRect(dc, &band);
        InflateRect(&band, 1, 1);
        DrawFocusRect(dc, &band);
    }
    // The frame blinks with the timer while the paste waits, but stays on while it is being
    // dragged.
    if (pasting_ && (ghostFrameShown_ || ghostDrag_)) {
        RECT ghost = GetPasteRect();
        for (int i = 0; i < 3; ++i) {
            DrawFocusRect(dc, &ghost);
            InflateRect(&ghost, -1, -1);
        }
    }
}

void CKeyGrid::CreateKeyAt(int row, LONG frame, bool withValues) noexcept
{
    const CTrackRow& track = view_.Rows()[row];
    ComPtr<IKeyFrameList> list = track.KeyList();
    if (!list)
        return;
    float values[16] = {};
    // Interpolated values are read before the key exists, so they describe the curve as it was at
    // that frame.
    if (withValues)
        list->GetInterpolatedValuesByFrame(frame, values, 16);
    commands::CHostUndoGroup group(view_.Host(), L"Create Key");
    // The undo unit is recorded before the list changes, and the change event fires after the key
    // is in place.
    AddKeyUndoUnit(track.object.Get(), list.Get(), frame, withValues ? values : nullptr, nullptr, KeyUndoMode::Create,
                   L"Create Key");
    const tagKeyParams params{kKeySelected, 0, 0, 0, 0, 0};
    list->CreateFrameEx(frame, &params, withValues ? values : nullptr, withValues ? 16 : 0);
    list->FireChangeEvent();
}

// Adds a selected key at one frame to all the key lists, as a single undo step. Host updates are
// held back until the end, so the loop has no early exit past the call that lets them through
// again.
void CKeyGrid::CreateFrameAt(LONG frame, bool withValues) noexcept
{
    KeyEditScope scope = view_.Scope();
    commands::CHostUndoGroup group(view_.Host(), L"Create Frame");
    if (scope.host)
        scope.host->PreventUpdates(kUpdateFlags, 1);
    // The old selection is dropped first, so that afterwards just the new keys are selected.
    DeselectAllKeys(scope);
    std::vector<int> all;
    // With mask and value both 0 no flag is required, so lists on collapsed rows receive a key
    // too.
    view_.Rows().CollectRows(0, 0, 0, all);
    for (int index : all) {
        const CTrackRow& row = view_.Rows()[index];
        ComPtr<IKeyFrameList> list = row.KeyList();
        if (!list)
            continue;
        float values[16] = {};
        list->LockFrames(1);
        if (withValues)
            list->GetInterpolatedValuesByFrame(frame, values, 16);
        AddKeyUndoUnit(row.object.Get(), list.Get(), frame, withValues ? values : nullptr, nullptr, KeyUndoMode::Create,
                       L"");
        const tagKeyParams params{kKeySelected, 0, 0, 0, 0, 0};
        list->CreateFrameEx(frame, &params, withValues ? values : nullptr, withValues ? 16 : 0);
        list->UnlockFrames();
        list->FireChangeEvent();
    }
    if (scope.host)
        scope.host->PreventUpdates(kUpdateFlags, 0);
}

// Takes row positions on screen and turns them into row indices. The two corners may come in any
// order, and positions outside the shown rows are cut off.
void CKeyGrid::SelectBand(int anchorRow, LONG anchorFrame, int row, LONG frame, bool allRows) noexcept
{
    const int modifiers = Modifiers();
    KeyEditScope scope = view_.Scope();
    commands::CHostUndoGroup group(view_.Host(), L"Select Keys");
    if (scope.host)
        scope.host->PreventUpdates(kUpdateFlags, 1);
    // A plain drag replaces the key selection; with Ctrl or Shift held at the release, the earlier
    // selection is left for SelectKeyRange to combine.
    if (modifiers == 0)
        DeselectAllKeys(scope);
    const std::vector<int>& shown = view_.Shown();
    const int r0 = allRows ? 0 : std::min(anchorRow, row),
              r1 = allRows ? int(shown.size()) - 1 : std::max(anchorRow, row);
    std::vector<int> rows;
    for (int position = std::max(r0, 0); position <= r1 && position < int(shown.size()); ++position)
        rows.push_back(shown[size_t(position)]);
    SelectKeyRange(scope, rows, std::min(anchorFrame, frame), std::max(anchorFrame, frame), true, modifiers);
    if (scope.host)
        scope.host->PreventUpdates(kUpdateFlags, 0);
}

// Chooses the gesture by a fixed order of tests: pending paste, ruler, zoom tool, frame-creating
// tools, key list, bone bar, and a rubber band if nothing else fits. It sets the state that
// OnMouseMove and OnLButtonUp read later.
void CKeyGrid::OnLButtonDown(POINT point) noexcept
{
    SetFocus(Handle());
    if (!view_.Animation())
        return;
    press_ = point;
    if (pasting_) {
        const RECT ghost = GetPasteRect();
        if (PtInRect(&ghost, point)) {
            ghostDrag_ = true;
            // Remembers where inside the ghosts the pointer took hold. With columns 10 wide, first
            // column 3, position 50 and a press at x 45, the offset is 45 + 30 - 50 = 25; moving
            // to x 65 gives 65 + 30 - 25 = 70, so the ghosts move the same 20 pixels.
            grabOffset_ = point.x + frameWidth_ * FirstColumn() - ghostPosition_;
            SetCapture(Handle());
        } else {
            // A click outside the ghosts does nothing beyond committing them; it starts no
            // selection.
            CommitPaste();
        }
        return;
    }
    int rawRow = 0, row = 0;
    LONG rawFrame = 0, frame = 0;
    // The point is read twice. The first result detects the ruler and tests exact frames; the
    // second, asked for with true, gives anchors, bands and new keys.
    HitTest(point, rawRow, rawFrame, false);
    HitTest(point, row, frame, true);
    anchorRow_ = currentRow_ = row;
    anchorFrame_ = currentFrame_ = frame;
    if (rawRow == 0) {
        // The column right after the last frame is the end marker. With 11 columns, 0 to 10, a
        // press on column 11 drags the length, and any other ruler column scrubs.
        if (rawFrame == view_.ColumnCount()) {
            lengthDrag_ = true;
            lengthColumn_ = rawFrame;
        } else {
            scrubbing_ = true;
            dragMode_ = kDragScrub;
            view_.SetCurrentFrame(rawFrame);
        }
        SetCapture(Handle());
        return;
    }
    if (tool_ == kToolZoom) {
        BeginZoom();
        return;
    }
    if (tool_ == kToolCreateFrame || tool_ == kToolCreateInitialPose) {
        CreateFrameAt(frame, tool_ == kToolCreateFrame);
        view_.RebuildRows();
        return;
    }
    const std::vector<int>& shown = view_.Shown();
    if (row < 0 || row >= int(shown.size()))
        return;
    const int index = shown[size_t(row)];
    CTrackRow& track = view_.Rows()[index];
    if (ComPtr<IKeyFrameList> list = track.KeyList()) {
        if (tool_ == kToolCreateKeys || tool_ == kToolCopyInitialPose) {
            CreateKeyAt(index, frame, tool_ == kToolCreateKeys);
            view_.RebuildRows();
            return;
        }
        // FrameExists is compared with S_OK because S_FALSE would also pass as success. A drag
        // starts only on a selected key; a press elsewhere on the list starts a rubber band.
        if ((tool_ == kToolMove || tool_ == kToolSlide) && list->FrameExists(rawFrame) == S_OK &&
            IsKeySelected(list.Get(), rawFrame)) {
            dragMode_ = tool_ == kToolMove ? kDragMove : kDragSlide;
            // Both ends restart from the exact frame of the key, so the offset begins at 0.
            anchorFrame_ = currentFrame_ = rawFrame;
            MarkSelectedKeyRows(view_.Scope(), marks_);
            SetCapture(Handle());
            return;
        }
        leftBand_ = true;
        SetCapture(Handle());
        return;
    }
    if (track.boneID != 0 && track.firstFrame >= 0 && tool_ != kToolZoom) {
        const LONG f = track.firstFrame, l = track.lastFrame;
        DragMode mode = kDragNone;
        // For a bar from frame 2 to 6, frames 3 to 5 move it, 2 drags the start and 6 the end. A
        // bar of one frame has no separate ends and can just be moved.
        if (f < rawFrame && rawFrame < l)
            mode = kDragBoneBar;
        else if (rawFrame == f && f != l)
            mode = kDragScaleStart;
        else if (rawFrame == f && f == l)
            mode = kDragBoneBar;
        else if (rawFrame == l)
            mode = kDragScaleEnd;
        if (mode != kDragNone) {
            int modifiers = Modifiers();
            const bool wasSelected = track.flags & kRowSelected;
            // Pressing a bone that is already selected counts as adding to the selection, so the
            // other selected bones stay selected and take part in the drag.
            if (wasSelected)
                modifiers |= 1;
            if (modifiers == 0)
                for (int i = 0; i < kRowCount; ++i)
                    view_.Rows().SetRowFlags(i, kRowSelected, 0);
            ComPtr<IBone> bone;
            if (track.object && SUCCEEDED(track.object.As(&bone)) && view_.Host())
                view_.Host()->SetSelBone(bone.Get(), ULONG(modifiers));
            view_.Rows().SetRowFlags(index, kRowSelected,
                                     ((modifiers & kSelectToggle) && wasSelected) ? 0 : kRowSelected);
            std::vector<int> ignored;
            view_.Rows().CollectRows(0, kRowVisible, kRowVisible, ignored);
            // Comes after the row flags are settled, since the marks are gathered from the
            // selected rows.
            MarkSelectedBoneRows(view_.Scope(), marks_);
            dragMode_ = mode;
            anchorFrame_ = currentFrame_ = rawFrame;
            SetCapture(Handle());
            InvalidateRect(Handle(), nullptr, FALSE);
            return;
        }
    }
    leftBand_ = true;
    SetCapture(Handle());
}

void CKeyGrid::OnMouseMove(POINT point) noexcept
{
    if (GetCapture() != Handle())
        return;
    int rawRow = 0, row = 0;
    LONG rawFrame = 0, frame = 0;
    HitTest(point, rawRow, rawFrame, false);
    HitTest(point, row, frame, true);
    wchar_t text[40];
    if (zooming_) {
        FollowZoom(point);
        return;
    }
    // Only the offset changes here; DrawRows shows the result, and the edit waits for the release.
    if (dragMode_ >= kDragMove && dragMode_ <= kDragBoneBar) {
        if (rawFrame != currentFrame_) {
            currentFrame_ = rawFrame;
            swprintf(text, 40, L"%d", int(currentFrame_ - anchorFrame_));
            ShowHelp(text);
            InvalidateRect(Handle(), nullptr, FALSE);
        }
        return;
    }
    if (scrubbing_) {
        // Scrubbing differs from the other drags in acting at once. Columns left of frame 0 are
        // ignored.
        if (rawFrame != currentFrame_ && rawFrame >= 0) {
            currentFrame_ = rawFrame;
            view_.SetCurrentFrame(rawFrame);
            swprintf(text, 40, L"%d", int(rawFrame));
            ShowHelp(text);
        }
        return;
    }
    if (ghostDrag_) {
        ghostPosition_ = point.x + frameWidth_ * FirstColumn() - grabOffset_;
        // The ghosts move pixel by pixel, while the text shows the nearest column: with columns 10
        // wide, position 47 gives (5 + 47) / 10 = 5.
        swprintf(text, 40, L"%d", int((frameWidth_ / 2 + ghostPosition_) / frameWidth_));
        ShowHelp(text);
        InvalidateRect(Handle(), nullptr, FALSE);
        return;
    }
    if (lengthDrag_) {
        // The length cannot be dragged below one column.
        const LONG column = std::max<LONG>(rawFrame, 1);
        if (column != lengthColumn_) {
            lengthColumn_ = column;
            swprintf(text, 40, L"%d", int(column));
            ShowHelp(text);
            // The end marker moves with the drag, so the scroll range has to follow it before the
            // release.
            UpdateScrollRanges();
            InvalidateRect(Handle(), nullptr, FALSE);
        }
        return;
    }
    if (leftBand_ || rightBand_) {
        // The help text names frames only, so a move to another row redraws the band without
        // touching it.
        if (frame != currentFrame_ || row != currentRow_) {
            if (frame != currentFrame_) {
                swprintf(text, 40, L"%d -> %d", int(anchorFrame_), int(frame));
                ShowHelp(text);
            }
            currentFrame_ = frame;
            currentRow_ = row;
            InvalidateRect(Handle(), nullptr, FALSE);
        }
    }
}

void CKeyGrid::OnLButtonUp(POINT point) noexcept
{
    if (GetCapture() != Handle())
        return;
    // The drag ends where the button comes up: the last move read may lie
    // short of it when the moves came faster than the grid took them.
    OnMouseMove(point);
    ShowHelp(nullptr);
    int row = 0;
    LONG frame = 0;
    HitTest(point, row, frame, true);
    if (ghostDrag_) {
        // Snaps the ghosts to whole columns. With columns 10 wide, 47 has remainder 7 and goes to
        // 50, while 43 goes back to 40. The result is then kept at one column width or more.
        const int remainder = ghostPosition_ % frameWidth_;
        ghostPosition_ = frameWidth_ * (ghostPosition_ / frameWidth_) + (remainder > frameWidth_ / 2 ? frameWidth_ : 0);
        ghostPosition_ = std::max(ghostPosition_, frameWidth_);
        ghostDrag_ = false;
    } else if (lengthDrag_) {
        SetAnimationLength(view_.Scope(), lengthColumn_);
    } else if (leftBand_) {
        SelectBand(anchorRow_, anchorFrame_, row, frame, false);
    } else if (dragMode_ >= kDragMove && dragMode_ <= kDragBoneBar) {
        // The marks made at the press tell EndDrag which rows take part, so they must last until
        // this call.
        EndDrag(view_.Scope(), dragMode_, currentFrame_ - anchorFrame_, marks_);
    }
    // Read before ClearDrag resets both flags. Zooming and scrubbing change no keys, so they need
    // no rebuild.
    const bool rebuild = !zooming_ && !scrubbing_;
    // Must precede ReleaseCapture, which reports the capture change before it returns.
    ClearDrag();
    ReleaseCapture();
    if (rebuild)
        view_.RebuildRows();
    InvalidateRect(Handle(), nullptr, FALSE);
    view_.Owner().ScheduleMenuUpdate();
}

void CKeyGrid::OnRButtonDown(POINT point) noexcept
{
    SetFocus(Handle());
    if (pasting_) {
        CommitPaste();
        return;
    }
    if (!view_.Animation())
        return;
    int rawRow = 0, row = 0;
    LONG rawFrame = 0, frame = 0;
    HitTest(point, rawRow, rawFrame, false);
    HitTest(point, row, frame, true);
    anchorRow_ = currentRow_ = row;
    anchorFrame_ = currentFrame_ = frame;
    rightBand_ = true;
    // A band begun on the ruler takes whole columns; the mode carries that to Draw and to the
    // release.
    dragMode_ = rawRow == 0 ? kDragColumnBand : kDragNone;
    SetCapture(Handle());
}

void CKeyGrid::OnRButtonUp(POINT point) noexcept
{
    // A right press that only committed a paste started no band, so its release has nothing to do.
    if (!rightBand_)
        return;
    ShowHelp(nullptr);
    int row = 0;
    LONG frame = 0;
    HitTest(point, row, frame, true);
    // The column count is either 0 or at least 2, so this asks whether the animation has any
    // frames.
    if (view_.ColumnCount() > 1 && !view_.Shown().empty())
        SelectBand(anchorRow_, anchorFrame_, row, frame, dragMode_ == kDragColumnBand);
    ClearDrag();
    ReleaseCapture();
    view_.Refresh(true);
    view_.Owner().ScheduleMenuUpdate();
}

// Tests in much the same order as OnLButtonDown, so that the cursor announces what a press would
// do. A change to the choices there usually needs one here.
LPCWSTR CKeyGrid::CursorAt(POINT point) noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    if (!PtInRect(&client, point))
        return IDC_ARROW;
    if (pasting_) {
        const RECT ghost = GetPasteRect();
        return PtInRect(&ghost, point) ? IDC_SIZEALL : IDC_ARROW;
    }
    int rawRow = 0, row = 0;
    LONG rawFrame = 0, frame = 0;
    HitTest(point, rawRow, rawFrame, false);
    HitTest(point, row, frame, true);
    // A null result means that neither the ruler nor the tool decides, and the row under the
    // pointer does.
    if (const LPCWSTR cursor = RulerOrToolCursor(rawRow == 0, rawFrame == view_.ColumnCount(), tool_))
        return cursor;
    const std::vector<int>& shown = view_.Shown();
    if (rawRow < 0 || rawRow >= int(shown.size()))
        return IDC_ARROW;
    const CTrackRow& track = view_.Rows()[shown[size_t(rawRow)]];
    if (ComPtr<IKeyFrameList> list = track.KeyList()) {
        if (tool_ == kToolCreateKeys || tool_ == kToolCopyInitialPose)
            return IDC_CROSS;
        if (list->FrameExists(rawFrame) == S_OK && IsKeySelected(list.Get(), rawFrame))
            return IDC_SIZEALL;
        return IDC_ARROW;
    }
    // A bone's bar: moved by its inside, rescaled by its ends.
    const LONG f = track.firstFrame, l = track.lastFrame;
    if (track.boneID == 0 || f < 0)
        return IDC_ARROW;
    if ((f < rawFrame && rawFrame < l) || (rawFrame == f && f == l))
        return IDC_SIZEALL;
    if (rawFrame == f || rawFrame == l)
        return IDC_SIZEWE;
    return IDC_ARROW;
}

LRESULT CKeyGrid::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL) {
        // The wheel scrolls the frames: towards later ones when turned towards the user.
        UINT lines = 3;
        // If the call fails, the preset of 3 remains; a setting of 0 is also read as 3.
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        // Only the direction of the turn counts, not its size: with 3 lines, any negative delta
        // moves three columns forward.
        ScrollToColumn(FirstColumn() + (delta < 0 ? 1 : -1) * int(lines ? lines : 3));
        return 0;
    }
    return CKeyGridBase::HandleMessage(message, wParam, lParam);
}

void CKeyGrid::OnCaptureLost() noexcept
{
    // A lost capture ends every drag without applying it.
    if (dragMode_ != kDragNone || leftBand_ || rightBand_ || lengthDrag_) {
        ClearDrag();
        InvalidateRect(Handle(), nullptr, FALSE);
    }
}

// ---- Track view ----

CKeyTrackView::CKeyTrackView(IKeyViewOwner& owner) noexcept : owner_(owner), tree_(*this), grid_(*this) {}

HWND CKeyTrackView::Create(HWND parent) noexcept
{
    HWND window =
        CreateWindowOfClass(L"KinovaneKeyTrackView", 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            RECT{0, 0, 5, 5}, parent);
    if (!window)
        return nullptr;
    tree_.Create(window);
    grid_.Create(window);
    // Called directly, because a size message sent while the window was being created would have
    // come before the panes existed.
    Layout();
    return window;
}

void LayoutTrackPanes(HWND view, HWND tree, HWND grid, int treeWidth) noexcept
{
    RECT client{};
    GetClientRect(view, &client);
    const int width = client.right;
    // Below 100 pixels the upper limit, width - 50, would fall under the lower one, which
    // std::clamp does not allow, so the tree gets a fixed 50. At width 400 a tree width of 380 is
    // cut to 350, and the grid gets the 45 pixels from 355 on.
    const int left = width < 100 ? 50 : std::clamp(treeWidth, 50, width - 50);
    MoveWindow(tree, 0, 0, left, client.bottom, TRUE);
    MoveWindow(grid, left + kSplitter, 0, std::max(0, width - left - kSplitter), client.bottom, TRUE);
}

LONG ColumnCountOf(IAnimation* animation) noexcept
{
    const LONG frames = NumFramesOf(animation);
    // Both end frames have a column: 10 frames give columns 0 to 10, which is 11. Without frames
    // there are none.
    return frames > 0 ? frames + 1 : 0;
}

// Returns -1 when there is no animation or the query fails, a value that matches no column.
LONG CurrentFrameOf(IAnimation* animation) noexcept
{
    LONG frame = -1;
    if (!animation || FAILED(animation->get_CurrentFrame(&frame)))
        return -1;
    return frame;
}

// Moves the current frame with undo recording switched off, so that scrubbing through frames
// leaves no undo steps behind.
void SetCurrentFrameQuietly(IEditCharacter* host, IAnimation* animation, LONG frame) noexcept
{
    if (!animation)
        return;
    if (host)
        host->PreventUndoUnits(1);
    BestEffort(animation->put_CurrentFrame(frame));
    if (host)
        host->PreventUndoUnits(0);
}

void CKeyTrackView::Layout() noexcept
{
    LayoutTrackPanes(Handle(), tree_.Handle(), grid_.Handle(), treeWidth_);
}

LONG CKeyTrackView::ColumnCount() const noexcept
{
    return ColumnCountOf(animation_.Get());
}

LONG CKeyTrackView::HighlightedColumn() const noexcept
{
    return CurrentFrameOf(animation_.Get());
}

void CKeyTrackView::SetCurrentFrame(LONG frame) noexcept
{
    SetCurrentFrameQuietly(Host(), animation_.Get(), frame);
    grid_.Refresh(true);
}

void CKeyTrackView::SetAnimation(ISkeleton* skeleton, IAnimation* animation) noexcept
{
    skeleton_ = ComPtr<ISkeleton>(skeleton);
    animation_ = ComPtr<IAnimation>(animation);
    RebuildRows();
}

void CKeyTrackView::Reset(ISkeleton* skeleton, IAnimation* animation) noexcept
{
    // The pending paste is dropped, not committed, and this comes before the switch so that its
    // keys cannot end up in the new animation.
    grid_.EndPaste();
    owner_.EnablePaste(false, false);
    SetAnimation(skeleton, animation);
}

void CKeyTrackView::RebuildRows() noexcept
{
    // Row flags the user set (expanded, selected lists) survive a rebuild.
    std::array<BYTE, kRowCount> kept{};
    // Flags are kept by row index, not by object, so the restored state belongs to whatever the
    // rebuild puts at that index.
    for (int i = 0; i < kRowCount; ++i)
        kept[size_t(i)] = rows_[i].flags;
    // Must be read before the rebuild. On the first build there is no earlier state, and restoring
    // the saved flags would overwrite the flags the build sets.
    const bool hadRows = bool(rows_[0].object);
    rows_.BuildSkeletalRows(owner_.ShowKeys(), skeleton_.Get(), animation_.Get());
    if (hadRows)
        for (int i = 0; i < kRowCount; ++i)
            if (rows_[i].object) {
                rows_.SetRowFlags(i, kRowExpanded, kept[size_t(i)] & kRowExpanded);
                // Selection is carried over from index 256 upwards; below that the flag set by the
                // rebuild stands.
                if (i >= 256)
                    rows_.SetRowFlags(i, kRowSelected, kept[size_t(i)] & kRowSelected);
            }
    Refresh(true);
}

// Gathers a burst of change notices into one rebuild: the first starts a 100 ms timer, and further
// calls are ignored until it fires. Without a window there is nothing to receive the timer
// message.
void CKeyTrackView::ScheduleRebuild() noexcept
{
    if (rebuildPending_ || !Handle())
        return;
    rebuildPending_ = true;
    SetTimer(Handle(), kRebuildTimer, 100, nullptr);
}

void CKeyTrackView::Refresh(bool now) noexcept
{
    // Collected before the panes are refreshed, since both read this list. Any change to row flags
    // needs a Refresh before it shows.
    rows_.CollectRows(0, kRowVisible, kRowVisible, shown_);
    tree_.Refresh(now);
    grid_.Refresh(now);
}

void CKeyTrackView::Copy() noexcept
{
    const std::vector<KeyframeRecord> records = GatherSelectedKeys(Scope());
    // With no keys selected, the clipboard keeps its earlier content.
    if (!records.empty())
        CopyKeyframesToClipboard(Handle(), records);
    owner_.EnablePaste(true, false);
}

void CKeyTrackView::Cut() noexcept
{
    // The copy must come first, because deleting removes the keys it gathers.
    Copy();
    DeleteKeys();
}

// Reads the records and begins a placement; the keys are written when the grid commits it. On
// failure paste is disabled, and an error text, if there is one, goes to the host's output.
void CKeyTrackView::Paste() noexcept
{
    std::vector<KeyframeRecord> records;
    std::string error;
    if (!PasteKeyframesFromClipboard(Handle(), records, error)) {
        owner_.EnablePaste(false, false);
        // Each byte is widened on its own, which keeps ASCII text intact.
        if (!error.empty() && Host())
            Host()->OutputText((std::wstring(error.begin(), error.end()) + L"\r\n").c_str());
        return;
    }
    grid_.BeginPaste(std::move(records));
}

void CKeyTrackView::DeleteKeys() noexcept
{
    DeleteSelectedKeys(Scope());
    RebuildRows();
    owner_.ScheduleMenuUpdate();
}

void CKeyTrackView::CopyPose() noexcept
{
    // Takes the keys at the current frame, not the selected ones. They go to the clipboard in the
    // same record form as Copy, so Paste treats both alike.
    const std::vector<KeyframeRecord> records = GatherPose(Scope(), HighlightedColumn());
    if (!records.empty())
        CopyKeyframesToClipboard(Handle(), records);
    owner_.EnablePaste(true, false);
}

LRESULT CKeyTrackView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_TIMER:
        if (wParam == kRebuildTimer) {
            // Windows timers repeat, so it is stopped here to fire once. The flag is cleared
            // before the rebuild, so a request made during the rebuild starts a new timer.
            KillTimer(Handle(), kRebuildTimer);
            rebuildPending_ = false;
            RebuildRows();
            // Keys changed elsewhere (an undo from the main window): the
            // editor's commands follow them.
            owner_.ScheduleMenuUpdate();
        }
        return 0;
    case WM_SETCURSOR: {
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(Handle(), &at);
        // The default handling in a child window passes this message up to its parent, so it also
        // arrives for the panes. The sizing cursor is set only when the pointer is over this
        // window itself, which is the gap between them.
        if (HWND(wParam) == Handle()) {
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
            return TRUE;
        }
        return Default(message, wParam, lParam);
    }
    // The panes cover the rest of the window, so a press that arrives here is on the splitter.
    case WM_LBUTTONDOWN:
        splitting_ = true;
        SetCapture(Handle());
        return 0;
    case WM_MOUSEMOVE:
        if (splitting_ && GetCapture() == Handle()) {
            // Stored as it comes, even negative or too wide; Layout limits it each time it is
            // used.
            treeWidth_ = uikit::PointOf(lParam).x;
            Layout();
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == Handle())
            ReleaseCapture();
        return 0;
    // Reached on a normal release as well, through ReleaseCapture, so the split ends in this one
    // place.
    case WM_CAPTURECHANGED:
        splitting_ = false;
        return 0;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(Handle(), &client);
        uikit::FillSysColor(HDC(wParam), client, COLOR_BTNFACE);
        // A nonzero result tells Windows that the background is done. WS_CLIPCHILDREN keeps the
        // fill off the panes, so it shows only in the gap.
        return 1;
    }
    default:
        return Default(message, wParam, lParam);
    }
}

} // namespace kinovane::animeditors
