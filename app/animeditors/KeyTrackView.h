// The skeletal half of the Keyframe Editor: a child window split into the
// track tree (row names, expand boxes, enable switches) and the key grid, a
// dope sheet with one column per frame and one line per shown row. Keys are
// selected, moved, slid, rescaled, created, deleted and pasted with the
// mouse and the keyboard; every change is one undo step of the host.
#pragma once

#include "KeyEdits.h"
#include "KeyGrid.h"
#include "KeyframeRecords.h"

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

// A row's expand box at its indent, drawn by both views' name panes.
void DrawExpandBox(HDC dc, int indent, int y, bool expanded) noexcept;

// What both views share: the tree and grid laid out beside each other with
// the splitter between them; the animation's NumFrames + 1 (0 without
// frames); its current frame (-1 without); the current frame set without an
// undo step.
void LayoutTrackPanes(HWND view, HWND tree, HWND grid, int treeWidth) noexcept;
LONG ColumnCountOf(IAnimation* animation) noexcept;
LONG CurrentFrameOf(IAnimation* animation) noexcept;
void SetCurrentFrameQuietly(IEditCharacter* host, IAnimation* animation, LONG frame) noexcept;

// The row menu (371) at a screen point of the pane (-1, -1: asked from the
// keyboard) with the items `enabled` and `greyed` so; answers the chosen
// command (0 for none) and the point in the pane's client.
UINT TrackRowsMenu(HWND pane, LPARAM screen, const std::vector<UINT>& enabled, const std::vector<UINT>& greyed,
                   POINT& client) noexcept;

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

// The skeletal key grid: a key list's keys as yellow dots (blue when
// selected), a bone's keys as a bar from its first to its last, and the
// tools of the tool bar on them.
class CKeyGrid final : public CKeyGridBase<CKeyTrackView> {
public:
    explicit CKeyGrid(CKeyTrackView& view) noexcept;
    ~CKeyGrid() override;
    HWND Create(HWND parent) noexcept;

    // Paste placement.
    bool BeginPaste(std::vector<KeyframeRecord> records) noexcept;
    void CommitPaste() noexcept override;
    void EndPaste() noexcept override;
    LONG GhostColumn() const noexcept { return frameWidth_ ? ghostPosition_ / frameWidth_ : 0; }
    RECT GetPasteRect() const noexcept;

    LPCWSTR CursorAt(POINT point) noexcept override;
    void Draw(HDC dc, const RECT& client) noexcept override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LONG EndMarkerColumn() const noexcept override;
    void DrawRows(HDC dc, const RECT& client, int first) noexcept;
    void OnLButtonDown(POINT point) noexcept override;
    void OnMouseMove(POINT point) noexcept override;
    void OnLButtonUp(POINT point) noexcept override;
    void OnRButtonDown(POINT point) noexcept override;
    void OnRButtonUp(POINT point) noexcept override;
    void OnCaptureLost() noexcept override;
    int RowsPerPage() const noexcept override { return 10; }
    bool BandOpen() const noexcept override { return leftBand_; }
    void SelectBand(int anchorRow, LONG anchorFrame, int row, LONG frame, bool allRows) noexcept;
    void ClearDrag() noexcept override;
    void CreateKeyAt(int row, LONG frame, bool withValues) noexcept;
    void CreateFrameAt(LONG frame, bool withValues) noexcept;
    void ShowHelp(const wchar_t* text) noexcept;

    DragMode dragMode_ = kDragNone;
    bool leftBand_ = false;
    LONG lengthColumn_ = 0;
    DragMarks marks_{};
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

// Instantiated once, in KeyGrid.cpp.
extern template class CKeyGridBase<CKeyTrackView>;

} // namespace kinovane::animeditors
