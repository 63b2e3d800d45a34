// The vertex-animation half of the Keyframe Editor, shown when the view
// preference AnimationType is Vertex: the meshes beside the current mesh and
// their mesh-key lists as rows, a name pane on the left and a key grid on the
// right. Keys are selected, moved, deleted, copied and pasted (as "MeshKeys",
// also into the vertices of chosen groups); every change is one undo step.
#pragma once

#include "KeyTrackView.h"
#include "MeshKeyRecords.h"

#include <functional>
#include <vector>

namespace kinovane::animeditors {

class CMeshKeyTrackView;

class CMeshKeyTree final : public CKeyPane, private uikit::IScrollOwner {
public:
    explicit CMeshKeyTree(CMeshKeyTrackView& view) noexcept;
    HWND Create(HWND parent) noexcept;
    int FirstRow() const noexcept { return scroll_.GetScrollPosition(SB_VERT); }
    void ScrollTo(int row) noexcept { scroll_.SetScrollPosition(SB_VERT, row, true); }
    // A click on the row shown at a client point: selects it (Ctrl toggles,
    // Shift adds) and a click on its expand box folds it. The host's
    // selection is not touched.
    void Click(POINT point, bool ctrl, bool shift) noexcept;
    // A command of the row menu: the Select and Deselect items on the keys
    // of the shown rows (kSelectKeysInSelectedRows, kDeselectKeysInSelectedRows: of the selected rows); the rows'
    // structure items do nothing here.
    void RowCommand(UINT command) noexcept;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND ScrollWindow() override { return Handle(); }
    void OnScrolled(int bar, int request, int newPosition, int oldPosition) override;
    void OnScrollRedraw() override { InvalidateRect(Handle(), nullptr, FALSE); }
    void Paint(WPARAM given) noexcept override;
    void UpdateScrollRanges() noexcept override;

    CMeshKeyTrackView& view_;
    uikit::CScrollHandler scroll_;
    CGdiObject<HFONT> font_;
};

// The vertex-animation key grid: a mesh-key list's keys as dots, a mesh's
// keys as a bar from its first to its last key, and the tools of the tool
// bar on them.
class CMeshKeyGrid final : public CKeyGridBase<CMeshKeyTrackView> {
public:
    explicit CMeshKeyGrid(CMeshKeyTrackView& view) noexcept;
    HWND Create(HWND parent) noexcept;

    // Paste placement: the records wait as green keys until placed.
    bool BeginPaste(std::vector<MeshKeyRecord> records, std::vector<ULONG> groups) noexcept;
    void CommitPaste() noexcept override;
    void EndPaste() noexcept override;
    LONG PasteColumn() const noexcept { return ghostPosition_ / frameWidth_; }

    LPCWSTR CursorAt(POINT point) noexcept override;
    void Draw(HDC dc, const RECT& client) noexcept override;

private:
    LONG EndMarkerColumn() const noexcept override;
    void OnLButtonDown(POINT point) noexcept override;
    void OnMouseMove(POINT point) noexcept override;
    void OnLButtonUp(POINT point) noexcept override;
    void OnRButtonDown(POINT point) noexcept override;
    void OnRButtonUp(POINT point) noexcept override;
    // The keys of the double-clicked row as numbers.
    void OnDoubleClick() noexcept override;
    void OnCaptureLost() noexcept override;
    int RowsPerPage() const noexcept override;
    bool BandOpen() const noexcept override { return band_; }
    // The keys of the box's rows and frames selected (with Shift added to,
    // with Ctrl toggled, else in place of the selection).
    void SelectBand() noexcept;
    void ClearDrag() noexcept override;
    // The drag a left press at a cell of a row starts with the Move and Slide
    // tools; kDragNone for a box selection. `list` is the list it works on.
    DragMode DragAt(int position, LONG frame, ComPtr<IMeshKeyList>& list) const noexcept;
    // Where a key of `list` at `frame` shows while a drag is under way.
    LONG PreviewFrame(IMeshKeyList* list, LONG frame, bool selected) const noexcept;

    bool band_ = false;
    // A box begun on the ruler takes whole columns (every row).
    bool columnBand_ = false;
    // The keys dragged: move, slide, an end of a mesh row's range (rescaled)
    // or its inside (every key of the list moved), and their list.
    DragMode drag_ = kDragNone;
    ComPtr<IMeshKeyList> dragList_;
    std::vector<MeshKeyRecord> pending_;
    std::vector<ULONG> groups_;
    LONG maxOffset_ = 0;
};

class CMeshKeyTrackView final : public uikit::CWindowBase {
public:
    explicit CMeshKeyTrackView(IKeyViewOwner& owner) noexcept;
    HWND Create(HWND parent) noexcept;

    // New content: the current mesh and the animation, rows rebuilt (kept
    // flags); Reset also expands and deselects every row first.
    void SetAnimation(IMesh* mesh, IAnimation* animation) noexcept;
    void Reset(IMesh* mesh, IAnimation* animation) noexcept;
    void RebuildRows() noexcept;
    void ScheduleRebuild() noexcept;
    void Refresh(bool now) noexcept;

    IKeyViewOwner& Owner() noexcept { return owner_; }
    MeshKeyScope Scope() noexcept;
    CTrackRows& Rows() noexcept { return rows_; }
    const std::vector<int>& Shown() const noexcept { return shown_; }
    IAnimation* Animation() const noexcept { return animation_.Get(); }
    LONG ColumnCount() const noexcept;
    LONG HighlightedColumn() const noexcept;
    void SetCurrentFrame(LONG frame) noexcept;
    CMeshKeyTree& Tree() noexcept { return tree_; }
    CMeshKeyGrid& Grid() noexcept { return grid_; }
    // The row of the current mesh's key list; kNoRow without one.
    int ListRow() const noexcept;

    // The group dialog of "Paste Blended..." (tests stand in): false when
    // cancelled, which pastes into every vertex.
    using GroupAsker = std::function<bool(std::vector<ULONG>& groups)>;
    void SetGroupAsker(GroupAsker asker) { groupAsker_ = std::move(asker); }

    // The editor's selection commands on the keys of the shown key-list rows
    // (of the selected rows for "Select/Deselect Keys in Selected Rows", of
    // the highlighted frame for the column commands).
    void SelectKeys(UINT command) noexcept;

    // Commands on the selected mesh keys.
    void Copy() noexcept;
    void Cut() noexcept;
    void Paste(bool blended) noexcept;
    void DeleteKeys() noexcept;
    int CountSelectedKeys() noexcept;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Layout() noexcept;

    IKeyViewOwner& owner_;
    CTrackRows rows_;
    std::vector<int> shown_;
    ComPtr<IMesh> mesh_;
    ComPtr<IAnimation> animation_;
    CMeshKeyTree tree_;
    CMeshKeyGrid grid_;
    int treeWidth_ = 200;
    bool splitting_ = false;
    bool rebuildPending_ = false;
    GroupAsker groupAsker_;
};

// Instantiated once, in KeyGrid.cpp.
extern template class CKeyGridBase<CMeshKeyTrackView>;

} // namespace kinovane::animeditors
