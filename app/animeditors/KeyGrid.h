// The key grid both halves of the Keyframe Editor show beside their name
// pane: a ruler of frame columns over one line per shown row, scrolled
// sideways through its frames and up and down with the name pane. The grid
// owns the columns, the scrolling, the hit tests, the ruler with the
// animation's end marker, the zoom drag, the box under way, the paste
// placement's position and blink, and the keys and messages both grids
// answer alike; what a key is, how it is drawn and what a drag does to it
// belong to each half.
//
// `View` is the half's view: it answers ColumnCount() (NumFrames + 1),
// Shown() (the shown rows; position 0 is the ruler), Tree() (its name pane,
// with FirstRow() and ScrollTo(row)) and DeleteKeys().
#pragma once

#include "KeyPane.h"

namespace kinovane::animeditors {

template <class View>
class CKeyGridBase : public CKeyPane, private uikit::IScrollOwner {
public:
    int FrameWidth() const noexcept { return frameWidth_; }
    // The zoom: a column width kept within 3 and 20 pixels; a waiting paste
    // keeps its column.
    void SetFrameWidth(int width) noexcept;
    int FirstColumn() const noexcept;
    void ScrollToColumn(int column) noexcept { scroll_.SetScrollPosition(SB_HORZ, column, true); }
    // The tool the editor's tool bar picks (GridTool).
    int Tool() const noexcept { return tool_; }
    void SetTool(int tool) noexcept { tool_ = tool; }
    // The client x of a frame's column centre, and the client y of a shown
    // row's top.
    int ColumnCentre(LONG frame) const noexcept;
    int RowTop(int position) const noexcept;
    // The cell under a client point: frame = C + x / w, position = y / 15 + T
    // (0 on the ruler). `clamp` keeps it within the rows and frames.
    void HitTest(POINT point, int& position, LONG& frame, bool clamp) const noexcept;

    // Paste placement: the records wait as ghost keys until placed, by a
    // click, a right click or Return; Escape drops them.
    bool Pasting() const noexcept { return pasting_; }
    virtual void CommitPaste() noexcept = 0;
    virtual void EndPaste() noexcept = 0;
    // The placement's frame blinks on the blink timer (its state flips on
    // every tick while no box selection is open).
    bool GhostFrameShown() const noexcept { return ghostFrameShown_; }

    // Draws the grid into `dc` over `client` (the back buffer's size).
    virtual void Draw(HDC dc, const RECT& client) noexcept = 0;

protected:
    explicit CKeyGridBase(View& view) noexcept : view_(view), scroll_(*this, 150, 1, 1) {}

    HWND CreateGrid(const wchar_t* className, HWND parent) noexcept
    {
        return CreatePane(className, WS_HSCROLL, parent);
    }
    // The column of the end marker: just after the last frame, or where a
    // drag of it is.
    virtual LONG EndMarkerColumn() const noexcept = 0;
    // Fills the ruler: the labels and ticks of the columns first to last and
    // the end marker.
    void DrawRuler(HDC dc, const RECT& client, int first, int last) noexcept;
    // A drag of the Zoom tool from `press_`: a column wider by a pixel for
    // every 15 pixels to the right.
    void BeginZoom() noexcept;
    void FollowZoom(POINT point) noexcept;
    // Every drag ends without being applied.
    virtual void ClearDrag() noexcept = 0;

    // The messages of the grid: the pane's, the keys both grids share, and
    // the mouse through the handlers below.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnLButtonDown(POINT point) noexcept = 0;
    virtual void OnMouseMove(POINT point) noexcept = 0;
    virtual void OnLButtonUp(POINT point) noexcept = 0;
    virtual void OnRButtonDown(POINT point) noexcept = 0;
    virtual void OnRButtonUp(POINT point) noexcept = 0;
    virtual void OnDoubleClick() noexcept {}
    // The capture went to another window during a drag.
    virtual void OnCaptureLost() noexcept = 0;
    // Rows that Shift with Page Up or Page Down scrolls.
    virtual int RowsPerPage() const noexcept = 0;
    // A box selection is open: the placement's frame does not blink over it.
    virtual bool BandOpen() const noexcept = 0;

    void UpdateScrollRanges() noexcept override;
    void Paint(WPARAM given) noexcept override;
    void OnAutoScrolled() noexcept override { OnMouseMove(CursorInClient()); }

    static constexpr UINT_PTR kBlinkTimer = 5;

    View& view_;
    uikit::CScrollHandler scroll_;
    CGdiObject<HFONT> headerFont_;
    CGdiObject<HBITMAP> back_;
    SIZE backSize_{0, 0};
    int frameWidth_ = 11;
    int tool_ = kToolMove;
    bool rightBand_ = false, lengthDrag_ = false, zooming_ = false, scrubbing_ = false;
    int zoomStartWidth_ = 11;
    POINT press_{};
    // The box or drag: the cell it began at and the one it reached.
    int anchorRow_ = 0, currentRow_ = 0;
    LONG anchorFrame_ = 0, currentFrame_ = 0;
    // Paste placement: the ghost's left edge in document pixels (column x w).
    bool pasting_ = false, ghostDrag_ = false, ghostFrameShown_ = true;
    int ghostPosition_ = 0, grabOffset_ = 0;

private:
    HWND ScrollWindow() override { return Handle(); }
    void OnScrolled(int bar, int request, int newPosition, int oldPosition) override;
    void OnScrollRedraw() override { InvalidateRect(Handle(), nullptr, FALSE); }
    // While a drag holds the mouse beyond an edge the frames or rows scroll,
    // and the drag follows the cursor over them.
    int AutoScrollStep(int bar, int distance) override;
    void OnKeyDown(WPARAM key) noexcept;
};

} // namespace kinovane::animeditors
