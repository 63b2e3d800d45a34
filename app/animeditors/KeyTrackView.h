// The skeletal half of the Keyframe Editor: a child window split into the
// track tree (row names, expand boxes, enable switches) and the key grid, a
// dope sheet with one column per frame and one line per shown row. Keys are
// selected, moved, slid, rescaled, created, deleted and pasted with the
// mouse and the keyboard; every change is one undo step of the host.
#pragma once

#include "KeyEdits.h"
#include "KeyframeRecords.h"
#include "ScrollHandler.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kinovane::animeditors {

class CKeyTrackView;

// What the view asks of the window that holds it.
class IKeyViewOwner {
public:
    virtual IEditCharacter* Host() = 0;
    virtual USHORT ShowKeys() = 0;
    virtual void EnablePaste(bool paste, bool blended) = 0;
    virtual void ScheduleMenuUpdate() = 0;
    // The editor's "Edit Key Values..." command (a double click in a grid).
    virtual void EditKeyValues() = 0;

protected:
    ~IKeyViewOwner() = default;
};

// Grid tools, as the tool bar picks them.
enum GridTool : int {
    kToolMove = 1,
    kToolSlide = 2,
    kToolZoom = 3,
    kToolCreateKeys = 4,
    kToolCreateFrame = 5,
    kToolCopyInitialPose = 6,
    kToolCreateInitialPose = 7,
};

inline constexpr int kRowHeight = 15;

// The ruler labels every step-th frame (and frame 1): every 5th, or every
// 10th or 15th when 5 or 10 frames are narrower than 40 pixels.
constexpr int RulerLabelStep(int frameWidth) noexcept
{
    return 10 * frameWidth < 40 ? 15 : 5 * frameWidth < 40 ? 10 : 5;
}
constexpr bool IsRulerLabel(int frame, int frameWidth) noexcept
{
    return frame == 1 || frame % RulerLabelStep(frameWidth) == 0;
}
inline constexpr COLORREF kGridLineColor = RGB(128, 128, 128);
inline constexpr COLORREF kColumnColor = RGB(255, 0, 0);
inline constexpr COLORREF kKeyColor = RGB(200, 200, 0);
inline constexpr COLORREF kSelectedKeyColor = RGB(0, 0, 255);
inline constexpr COLORREF kCurrentKeyColor = RGB(255, 0, 0);
inline constexpr COLORREF kGhostColor = RGB(0, 255, 0);

// Drawing both track views share: a solid rectangle, the panes' font of
// `points` size, and a row's expand box at its indent.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) noexcept;
CGdiObject<HFONT> PaneFont(HWND window, int points) noexcept;
void DrawExpandBox(HDC dc, int indent, int y, bool expanded) noexcept;

// What both views share: the tree and grid laid out beside each other with
// the splitter between them; the animation's NumFrames + 1 (0 without
// frames); its current frame (-1 without); the current frame set without an
// undo step.
void LayoutTrackPanes(HWND view, HWND tree, HWND grid, int treeWidth) noexcept;
LONG ColumnCountOf(IAnimation* animation) noexcept;
LONG CurrentFrameOf(IAnimation* animation) noexcept;
void SetCurrentFrameQuietly(IEditCharacter* host, IAnimation* animation, LONG frame) noexcept;

// The cursor both grids show whatever the row: on the ruler the end
// marker's (a press there drags the length) or the arrow, and the cursors of
// the tools that act on any row line; null where the row under it decides.
LPCWSTR RulerOrToolCursor(bool onRuler, bool onEndMarker, int tool) noexcept;

// The auto-scroll step of a grid `distance` pixels beyond an edge: whole
// frames of `frameWidth` to the sides, and rows up or down through
// `scrollRows`, as the grid's rows scroll with its name pane; at least one of
// either. Answers the frames to scroll (none for rows).
int GridAutoScrollStep(int bar, int distance, int frameWidth, const std::function<void(int rows)>& scrollRows);

// The row menu (371) at a screen point of the pane (-1, -1: asked from the
// keyboard) with the items `enabled` and `greyed` so; answers the chosen
// command (0 for none) and the point in the pane's client.
UINT TrackRowsMenu(HWND pane, LPARAM screen, const std::vector<UINT>& enabled, const std::vector<UINT>& greyed,
                   POINT& client) noexcept;

// What the tree and the grid share: each paints its whole client area (the
// background is never erased first) and coalesces redraw requests on a
// 100 ms timer.
class CKeyPane : public uikit::CWindowBase {
public:
    // New scroll ranges, and a redraw now or by the timer.
    void Refresh(bool now) noexcept;

protected:
    // The pane as a child of `parent` with a client edge and the scroll bar
    // of `scrollStyle` (WS_HSCROLL or WS_VSCROLL).
    HWND CreatePane(const wchar_t* className, DWORD scrollStyle, HWND parent) noexcept;
    virtual void UpdateScrollRanges() noexcept = 0;
    // Paints through a back buffer of the client's size (kept in `back`,
    // dropped when the size changes) that `draw` fills.
    void PaintBuffered(WPARAM given, CGdiObject<HBITMAP>& back, SIZE& backSize,
                       void (*draw)(CKeyPane& pane, HDC dc, const RECT& client)) noexcept;
    void ScheduleRedraw() noexcept;
    virtual void Paint(WPARAM given) noexcept = 0;
    // The cursor over a client point (what a press there would do); null
    // leaves the cursor to the window class.
    virtual LPCWSTR CursorAt(POINT) noexcept { return nullptr; }
    // Answers the messages every pane handles alike, the scroll handler's
    // first; false for the others.
    bool HandlePaneMessage(uikit::CScrollHandler& scroll, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) noexcept;
    // A step of the auto-scroll timer moved the pane.
    virtual void OnAutoScrolled() noexcept {}
    // Where the mouse is, in client coordinates: a drag follows it after an
    // automatic scroll.
    POINT CursorInClient() const noexcept;
};

class CKeyTrackTree final : public CKeyPane, private uikit::IScrollOwner {
public:
    explicit CKeyTrackTree(CKeyTrackView& view) noexcept;
    HWND Create(HWND parent) noexcept;
    int FirstRow() const noexcept { return scroll_.GetScrollPosition(SB_VERT); }
    void ScrollTo(int row) noexcept { scroll_.SetScrollPosition(SB_VERT, row, true); }
    // The row shown at a client point; kNoRow for none. `region`: 1 name,
    // 2 expand box, 3 empty space, 4 outside, 5 enable switch.
    int HitTest(POINT point, int& region) noexcept;
    // The row menu's command on the row under a client point (kNoRow: none).
    void RowCommand(UINT command, int row) noexcept;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND ScrollWindow() override { return Handle(); }
    void OnScrolled(int bar, int request, int newPosition, int oldPosition) override;
    void OnScrollRedraw() override { InvalidateRect(Handle(), nullptr, FALSE); }
    void Paint(WPARAM given) noexcept override;
    void Click(POINT point, bool doubleClick) noexcept;
    void ContextMenu(LPARAM screen) noexcept;
    void UpdateScrollRanges() noexcept override;

    CKeyTrackView& view_;
    uikit::CScrollHandler scroll_;
    CGdiObject<HFONT> font_;
    bool panning_ = false;
    POINT panStart_{};
    int panVertical_ = 0;
};

class CKeyGrid final : public CKeyPane, private uikit::IScrollOwner {
public:
    explicit CKeyGrid(CKeyTrackView& view) noexcept;
    ~CKeyGrid() override;
    HWND Create(HWND parent) noexcept;

    int FrameWidth() const noexcept { return frameWidth_; }
    void SetFrameWidth(int width) noexcept;
    int FirstColumn() const noexcept;
    void ScrollToColumn(int column) noexcept { scroll_.SetScrollPosition(SB_HORZ, column, true); }
    int Tool() const noexcept { return tool_; }
    void SetTool(int tool) noexcept { tool_ = tool; }
    // The client x of a frame's column centre, and the client y of a row's top.
    int ColumnCentre(LONG frame) const noexcept;
    int RowTop(int row) const noexcept;
    // The cell under a client point: frame = C + x / w, row = y / 15 + T.
    void HitTest(POINT point, int& row, LONG& frame, bool clamp) const noexcept;

    // Paste placement.
    bool BeginPaste(std::vector<KeyframeRecord> records) noexcept;
    void CommitPaste() noexcept;
    void EndPaste() noexcept;
    bool Pasting() const noexcept { return pasting_; }
    LONG GhostColumn() const noexcept { return frameWidth_ ? ghostPosition_ / frameWidth_ : 0; }
    RECT GetPasteRect() const noexcept;

    LPCWSTR CursorAt(POINT point) noexcept override;
    // Draws the grid into `dc` over `client` (the back buffer's size).
    void Draw(HDC dc, const RECT& client) noexcept;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND ScrollWindow() override { return Handle(); }
    void OnScrolled(int bar, int request, int newPosition, int oldPosition) override;
    void OnScrollRedraw() override { InvalidateRect(Handle(), nullptr, FALSE); }
    int AutoScrollStep(int bar, int distance) override;
    void Paint(WPARAM given) noexcept override;
    void OnAutoScrolled() noexcept override;
    void DrawHeader(HDC dc, const RECT& client, int first, int last) noexcept;
    void DrawRows(HDC dc, const RECT& client, int first) noexcept;
    void OnLButtonDown(POINT point) noexcept;
    void OnMouseMove(POINT point) noexcept;
    void OnLButtonUp(POINT point) noexcept;
    void OnRButtonDown(POINT point) noexcept;
    void OnRButtonUp(POINT point) noexcept;
    void OnKeyDown(WPARAM key) noexcept;
    void SelectBand(int anchorRow, LONG anchorFrame, int row, LONG frame, bool allRows) noexcept;
    void ClearDrag() noexcept;
    void CreateKeyAt(int row, LONG frame, bool withValues) noexcept;
    void CreateFrameAt(LONG frame, bool withValues) noexcept;
    void UpdateScrollRanges() noexcept override;
    void ShowHelp(const wchar_t* text) noexcept;

    CKeyTrackView& view_;
    uikit::CScrollHandler scroll_;
    CGdiObject<HFONT> headerFont_;
    CGdiObject<HBITMAP> back_;
    SIZE backSize_{0, 0};
    int frameWidth_ = 11;
    int tool_ = kToolMove;
    DragMode dragMode_ = kDragNone;
    int anchorRow_ = 0, currentRow_ = 0;
    LONG anchorFrame_ = 0, currentFrame_ = 0;
    bool leftBand_ = false, rightBand_ = false, lengthDrag_ = false, zooming_ = false, scrubbing_ = false;
    LONG lengthColumn_ = 0;
    int zoomStartWidth_ = 11;
    POINT press_{};
    DragMarks marks_{};
    // Paste placement: the ghost's left edge in document pixels (column x w).
    bool pasting_ = false, ghostDrag_ = false, ghostFrameShown_ = true;
    int ghostPosition_ = 0, grabOffset_ = 0;
    std::vector<KeyframeRecord> pending_;
    LONG minOffset_ = 0, maxOffset_ = 0;
};

class CKeyTrackView final : public uikit::CWindowBase {
public:
    explicit CKeyTrackView(IKeyViewOwner& owner) noexcept;
    HWND Create(HWND parent) noexcept;

    // New content: the skeleton and animation, rows rebuilt.
    void SetAnimation(ISkeleton* skeleton, IAnimation* animation) noexcept;
    void Reset(ISkeleton* skeleton, IAnimation* animation) noexcept;
    void RebuildRows() noexcept;
    void ScheduleRebuild() noexcept;
    // Re-collects the shown rows and redraws both panes.
    void Refresh(bool now) noexcept;

    IKeyViewOwner& Owner() noexcept { return owner_; }
    IEditCharacter* Host() noexcept { return owner_.Host(); }
    KeyEditScope Scope() noexcept { return {owner_.Host(), skeleton_.Get(), animation_.Get(), &rows_}; }
    CTrackRows& Rows() noexcept { return rows_; }
    // The shown rows (visible), in tree order.
    const std::vector<int>& Shown() const noexcept { return shown_; }
    IAnimation* Animation() const noexcept { return animation_.Get(); }
    ISkeleton* Skeleton() const noexcept { return skeleton_.Get(); }
    // NumFrames + 1, or 0 without an animation.
    LONG ColumnCount() const noexcept;
    LONG HighlightedColumn() const noexcept;
    void SetCurrentFrame(LONG frame) noexcept;
    CKeyTrackTree& Tree() noexcept { return tree_; }
    CKeyGrid& Grid() noexcept { return grid_; }
    int TreeWidth() const noexcept { return treeWidth_; }

    // Commands on the skeletal keys.
    void Copy() noexcept;
    void Cut() noexcept;
    void Paste() noexcept;
    void DeleteKeys() noexcept;
    void CopyPose() noexcept;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Layout() noexcept;

    IKeyViewOwner& owner_;
    CTrackRows rows_;
    std::vector<int> shown_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IAnimation> animation_;
    CKeyTrackTree tree_;
    CKeyGrid grid_;
    int treeWidth_ = 200;
    bool splitting_ = false;
    bool rebuildPending_ = false;
};

} // namespace kinovane::animeditors
