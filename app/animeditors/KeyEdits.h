// The key edits of the skeletal key grid, apart from its window: selecting
// key ranges, the pass over selected keys, deleting, the drags that move,
// slide and rescale keys, the animation's length and Insert and Remove
// Frames. Each edit is one named undo group of the host with the host's
// updates held, and each changed key list records itself first, so that one
// Undo gives every key back.
#pragma once

#include "TrackRows.h"

#include <array>
#include <functional>
#include <vector>

namespace kinovane::animeditors {

inline constexpr ULONG kKeySelected = 1; // bit of tagKeyParams::flags
inline constexpr ULONG kUpdateFlags = 9; // what the bulk edits hold of the host's updates

// What every edit works on; the rows are those of the skeletal view.
struct KeyEditScope {
    IEditCharacter* host = nullptr;
    ISkeleton* skeleton = nullptr;
    IAnimation* animation = nullptr;
    CTrackRows* rows = nullptr;
};

LONG NumFramesOf(IAnimation* animation) noexcept;
// Grows the animation to hold `frame` (callers check the frame against the limit).
void GrowTo(IAnimation* animation, LONG frame) noexcept;

// The host's updates held for the lifetime of the guard.
class CHeldUpdates {
public:
    explicit CHeldUpdates(IEditCharacter* host) noexcept : host_(host)
    {
        if (host_)
            host_->PreventUpdates(kUpdateFlags, 1);
    }
    ~CHeldUpdates()
    {
        if (host_)
            host_->PreventUpdates(kUpdateFlags, 0);
    }
    CHeldUpdates(const CHeldUpdates&) = delete;
    CHeldUpdates& operator=(const CHeldUpdates&) = delete;

private:
    IEditCharacter* host_;
};

// The keys of a list in frame order.
std::vector<LONG> KeyFrames(IKeyFrameList* list);
bool IsKeySelected(IKeyFrameList* list, LONG frame) noexcept;

// Selection modes: the modifier keys at the time (1 Shift, 2 Ctrl); 2 toggles.
enum SelectMode : int { kSelectPlain = 0, kSelectAdd = 1, kSelectToggle = 2 };

// Keys of the rows from the first key at or after `first` up to `last`:
// cleared when not `set`, toggled in mode 2, set otherwise; undo group
// "Select Keys", each changed list recording its flags first.
void SelectKeyRange(const KeyEditScope& scope, const std::vector<int>& rows, LONG first, LONG last, bool set,
                    int mode) noexcept;
// Every key of every row deselected.
void DeselectAllKeys(const KeyEditScope& scope) noexcept;

// The selected keys of the rows' lists and where they lie (row positions
// are positions in `rows`); bounds stay -1 without any.
struct SelectionBounds {
    int firstRow = -1, lastRow = -1;
    LONG firstFrame = -1, lastFrame = -1;
};
int CountSelectedKeys(const CTrackRows& table, const std::vector<int>& rows, SelectionBounds* bounds) noexcept;

// The key a pass hands its callback.
struct KeyOpContext {
    IKeyFrameList* list = nullptr;
    IUserObject* object = nullptr;
    LONG frame = 0;
    int row = 0;
    BYTE boneID = 0;
    SHORT kind = 0;
};
enum KeyPassFlags : ULONG { kPassUndo = 1, kPassHoldUpdates = 2, kPassKeepEvents = 8 };
// Calls `visit` for each selected key of the rows' lists, frame by frame
// (0 to NumFrames), within a frame in row order. With kPassUndo the pass is
// the undo group `undoName` and each visited list records a copy first;
// without, undo units are prevented. The root's events are blocked during the
// visits unless kPassKeepEvents. The callback may remove its key.
void ForEachSelectedKey(const KeyEditScope& scope, const std::vector<int>& rows,
                        const std::function<void(const KeyOpContext&)>& visit, ULONG flags,
                        const wchar_t* undoName) noexcept;
// Removes every selected key of every row: undo group "Delete Keyframes".
void DeleteSelectedKeys(const KeyEditScope& scope) noexcept;

// ---- Drags ----
enum DragMode : int {
    kDragNone = 0,
    kDragMove = 1,
    kDragSlide = 2,
    kDragScaleStart = 3,
    kDragScaleEnd = 4,
    kDragBoneBar = 5,
    kDragScrub = 6,
    kDragColumnBand = 7,
};

// A row taking part in a drag, with the frames of its first and last
// selected key.
struct DragMark {
    bool marked = false;
    LONG first = -1;
    LONG last = -1;
};
using DragMarks = std::array<DragMark, kRowCount>;

// Marks every visible key-list row that holds a selected key.
void MarkSelectedKeyRows(const KeyEditScope& scope, DragMarks& marks) noexcept;
// Marks every visible selected row and each of its key-list children.
void MarkSelectedBoneRows(const KeyEditScope& scope, DragMarks& marks) noexcept;

// Where the key at `frame` of the marked list row lands when dragged by
// `offset` (the frame itself when it stays). The grid draws keys there
// during the drag; the edit moves them there.
LONG DragTarget(const CTrackRows& table, const DragMarks& marks, int row, DragMode mode, LONG offset, LONG frame,
                bool selected) noexcept;

// Applies a drag of the marked rows by `offset` frames as one undo group
// ("Move Keys", "Slide Keys" or "Scale Keys"). No key is lost: keys stop at
// frame 1, and a drag that would put two keys on one frame stops short of
// that. The animation grows to the last key's frame. Answers the offset
// applied (0: nothing changed, no undo step).
LONG EndDrag(const KeyEditScope& scope, DragMode mode, LONG offset, const DragMarks& marks) noexcept;

// The length handle released on `column`: NumFrames = column - 1. Refused
// (false, nothing changed) below one frame.
bool SetAnimationLength(const KeyEditScope& scope, LONG column) noexcept;

// Insert Frames: `count` frames before `first` in the rows' lists (all key
// lists, or the selected rows only), the animation `count` frames longer.
// Remove Frames: the keys of frames first .. first + count - 1 removed and
// later keys moved down; NumFrames shrinks unless only selected rows are
// edited. Refused with nothing changed when the numbers are out of range or
// would leave the animation without a frame.
bool InsertFrames(const KeyEditScope& scope, LONG first, LONG count, bool selectedRowsOnly) noexcept;
bool RemoveFrames(const KeyEditScope& scope, LONG first, LONG count, bool selectedRowsOnly) noexcept;

// "Enable Children" (or "Disable Children"): the key lists of `kind` (every
// kind for -1) of the row and of every row below it, hidden rows too, as one
// undo group.
void EnableChildren(const KeyEditScope& scope, int row, int kind, bool enable) noexcept;

// The rows the frame commands edit: the visible selected rows, or all rows.
std::vector<int> FrameCommandRows(const KeyEditScope& scope, bool selectedRowsOnly);

} // namespace kinovane::animeditors
