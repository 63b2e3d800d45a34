/*
 * Changes key lists in place through the host's COM interfaces. The editing functions check their
 * arguments, copy a list's key frames into a vector and, inside a CEditTransaction, lock a list
 * just before its keys change. For drags, the Mark functions fill a DragMarks table indexed by
 * row, DragTarget turns one key's frame into its new frame, and EndDrag shortens the offset until
 * Fits accepts it and then moves the keys. The row table is only read here, so its bars and lists
 * must match the animation when an edit starts, and the caller rebuilds it afterwards.
 */
#include "KeyEdits.h"

#include "EditTransaction.h"
#include "anim/KeyTrack.h"
#include "anim/UnitToRoot.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kinovane::animeditors {

namespace {

// Calls `edit(row, list)` for each of the rows that is a key list.
template <class Edit>
void ForEachListRow(const CTrackRows& table, const std::vector<int>& rows, Edit&& edit)
{
    // Bone rows answer a null key list and are skipped, so callers may pass mixed rows. The ComPtr
    // keeps the list referenced while `edit` runs.
    for (int index : rows) {
        const CTrackRow& row = table[index];
        if (ComPtr<IKeyFrameList> list = row.KeyList())
            edit(row, list.Get());
    }
}

// A zero mask and value let every row through, so rows hidden by the filter or under a collapsed
// bone are included.
std::vector<int> AllRows(CTrackRows& rows)
{
    std::vector<int> out;
    rows.CollectRows(0, 0, 0, out);
    return out;
}

} // namespace

// Only lengthens: a frame within the current length changes nothing, so a drag to the left never
// shortens the animation.
void GrowTo(IAnimation* animation, LONG frame) noexcept
{
    if (animation && frame > NumFramesOf(animation))
        BestEffort(animation->put_NumFrames(frame)); // checked against the limit before
}

// A null animation or a failed call counts as 0 frames, which makes the range checks in
// InsertFrames and RemoveFrames refuse.
LONG NumFramesOf(IAnimation* animation) noexcept
{
    LONG frames = 0;
    if (animation && FAILED(animation->get_NumFrames(&frames)))
        frames = 0;
    return frames;
}

// The result is a copy, so callers can move or remove keys while looping over it. A null list
// gives an empty vector.
std::vector<LONG> KeyFrames(IKeyFrameList* list)
{
    std::vector<LONG> frames;
    if (list)
        ForEachKeyFrame(list, [&](LONG frame) { frames.push_back(frame); });
    return frames;
}

// A frame whose parameters cannot be read counts as not selected. ForEachSelectedKey relies on
// this, since it asks at every frame number, whether a key is there or not. The list must not be
// null.
bool IsKeySelected(IKeyFrameList* list, LONG frame) noexcept
{
    tagKeyParams params{};
    return SUCCEEDED(list->GetParams(frame, &params)) && (params.flags & kKeySelected);
}

void SelectKeyRange(const KeyEditScope& scope, const std::vector<int>& rows, LONG first, LONG last, bool set,
                    int mode) noexcept
{
    if (!scope.rows)
        return;
    CEditTransaction edit(scope.host, scope.animation, L"Select Keys");
    ForEachListRow(*scope.rows, rows, [&](const CTrackRow&, IKeyFrameList* list) {
        for (LONG frame : KeyFrames(list)) {
            if (frame < first || frame > last)
                continue;
            tagKeyParams params{};
            if (FAILED(list->GetParams(frame, &params)))
                continue;
            // Starts from the cleared state and keeps the other flag bits. A toggle must look at
            // the old `params.flags`, not at this copy: with keys "5* 10 15 20" and the range 5 to
            // 15 it gives "5 10* 15* 20".
            ULONG flags = params.flags & ~kKeySelected;
            if (set)
                flags = mode == kSelectToggle ? params.flags ^ kKeySelected : params.flags | kKeySelected;
            // A key already in the wanted state is passed over before the lock, so a list without
            // a change is not recorded.
            if (flags == params.flags)
                continue;
            // The lock comes before SetParams so that the record holds the old flags.
            edit.Lock(list, kEditKeyFlags);
            params.flags = flags;
            list->SetParams(frame, &params);
        }
    });
}

void DeselectAllKeys(const KeyEditScope& scope) noexcept
{
    if (!scope.rows)
        return;
    // With `set` false the mode has no effect.
    SelectKeyRange(scope, AllRows(*scope.rows), 0, NumFramesOf(scope.animation), false, kSelectPlain);
}

int CountSelectedKeys(const CTrackRows& table, const std::vector<int>& rows, SelectionBounds* bounds) noexcept
{
    int count = 0;
    SelectionBounds found;
    // Counts positions, not table indices. Rows are walked in order, so the first hit fixes
    // firstRow and each later one overwrites lastRow. Frames do not rise from one list to the
    // next, so they need a true minimum and maximum.
    for (size_t position = 0; position < rows.size(); ++position) {
        ComPtr<IKeyFrameList> list = table[rows[position]].KeyList();
        if (!list)
            continue;
        for (LONG frame : KeyFrames(list.Get())) {
            if (!IsKeySelected(list.Get(), frame))
                continue;
            ++count;
            if (found.firstRow < 0)
                found.firstRow = int(position);
            found.lastRow = int(position);
            if (found.firstFrame < 0 || frame < found.firstFrame)
                found.firstFrame = frame;
            found.lastFrame = std::max(found.lastFrame, frame);
        }
    }
    if (bounds)
        *bounds = found;
    return count;
}

// Works in two phases: first it collects and locks the lists that hold a selected key, then it
// walks the frames and calls `visit`. Being noexcept, it ends the program if the callback lets an
// exception out.
void ForEachSelectedKey(const KeyEditScope& scope, const std::vector<int>& rows,
                        const std::function<void(const KeyOpContext&)>& visit, ULONG flags,
                        const wchar_t* undoName) noexcept
{
    if (!scope.rows)
        return;
    ComPtr<ICharacter> character;
    ComPtr<IUserClassRoot> root;
    // Without a character or its root the pass still runs; it merely has no events to block.
    if (scope.host && SUCCEEDED(scope.host->GetCharacter(character.put())) && character)
        BestEffort(character.As(&root));
    std::optional<CEditTransaction> edit;
    if (flags & kPassUndo)
        edit.emplace(scope.host, scope.animation, undoName, (flags & kPassHoldUpdates) ? kUpdateFlags : 0);
    else if (scope.host)
        scope.host->PreventUndoUnits(1);
    {
        // With a transaction the updates are already held by it, so the guard takes the host only
        // in a pass without undo. The block ends the hold before undo units are allowed again
        // below.
        CHeldUpdates held(!edit && (flags & kPassHoldUpdates) ? scope.host : nullptr);
        // Read once, so a callback that changes the length does not change the range walked.
        const LONG frames = NumFramesOf(scope.animation);
        struct Visited {
            int row;
            ComPtr<IKeyFrameList> list;
        };
        // Collected before the first visit, so each list is locked while its keys are still
        // untouched and stays referenced even if the callback empties it.
        std::vector<Visited> lists;
        for (int index : rows) {
            const CTrackRow& row = (*scope.rows)[index];
            ComPtr<IKeyFrameList> list = row.KeyList();
            if (!list)
                continue;
            const std::vector<LONG> keys = KeyFrames(list.Get());
            // A list without a selected key is neither locked nor told of a change, and a key that
            // gets selected in it during the pass is not visited.
            if (std::none_of(keys.begin(), keys.end(), [&](LONG f) { return IsKeySelected(list.Get(), f); }))
                continue;
            if (edit && row.object)
                edit->Lock(list.Get(), kEditKeys);
            lists.push_back({index, list});
        }
        // Key scripts run as listeners of the lists' method calls: their pass
        // leaves the root's events on.
        const bool block = root && !(flags & kPassKeepEvents);
        if (block)
            root->BlockEvents(TRUE);
        // Frames are the outer loop: selected keys 3 and 9 in row 257 and 3 in row 514 are visited
        // as 257@3, 514@3, 257@9.
        for (LONG frame = 0; frame <= frames; ++frame)
            for (const Visited& v : lists) {
                // Asked afresh at each step, so a key the callback removed or deselected is not
                // visited. A selected key moved to a later frame is met again there.
                if (!IsKeySelected(v.list.Get(), frame))
                    continue;
                const CTrackRow& row = (*scope.rows)[v.row];
                visit({v.list.Get(), row.object.Get(), frame, v.row, row.boneID, row.kind});
            }
        // Events go back on before the change events below are fired, while the host's updates are
        // still held.
        if (block)
            root->BlockEvents(FALSE);
        // The transaction tells its lists once, at its end.
        if (!edit && (flags & kPassHoldUpdates))
            for (const Visited& v : lists)
                v.list->FireChangeEvent();
    }
    if (edit)
        edit->Commit();
    else if (scope.host)
        scope.host->PreventUndoUnits(0);
}

void DeleteSelectedKeys(const KeyEditScope& scope) noexcept
{
    if (!scope.rows)
        return;
    // The pass counts frame numbers instead of iterating over the list's keys, so removing the
    // visited key does not disturb it.
    ForEachSelectedKey(
        scope, AllRows(*scope.rows), [](const KeyOpContext& key) { key.list->RemoveFrame(key.frame); },
        kPassUndo | kPassHoldUpdates, L"Delete Keyframes");
}

void MarkSelectedKeyRows(const KeyEditScope& scope, DragMarks& marks) noexcept
{
    marks = {};
    std::vector<int> visible;
    scope.rows->CollectRows(0, kRowVisible, kRowVisible, visible);
    for (int index : visible) {
        ComPtr<IKeyFrameList> list = (*scope.rows)[index].KeyList();
        if (!list)
            continue;
        for (LONG frame : KeyFrames(list.Get()))
            if (IsKeySelected(list.Get(), frame)) {
                // Marks are indexed by table row. Frames come in rising order, so the first
                // selected key sets `first` and each later one moves `last`; "5 8* 12" gives 8 for
                // both.
                DragMark& mark = marks[size_t(index)];
                if (!mark.marked)
                    mark.first = frame;
                mark.marked = true;
                mark.last = frame;
            }
    }
}

void MarkSelectedBoneRows(const KeyEditScope& scope, DragMarks& marks) noexcept
{
    marks = {};
    std::vector<int> selected;
    scope.rows->CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, selected);
    for (int index : selected) {
        const CTrackRow& row = (*scope.rows)[index];
        // Unlike the marks of selected keys, these hold the row's whole bar. The bone row is
        // marked as well, but EndDrag skips it because it has no key list.
        marks[size_t(index)] = {true, row.firstFrame, row.lastFrame};
        for (int child = row.firstChild; child != kNoRow; child = (*scope.rows)[child].nextSibling) {
            const CTrackRow& list = (*scope.rows)[child];
            // A bone's children can also be bones; only its own lists take part, so child bones
            // stay where they are.
            if (list.KeyList())
                marks[size_t(child)] = {true, list.firstFrame, list.lastFrame};
        }
    }
}

// Computes without changing anything. Fits and EndDrag both call it with the frames from before
// the drag, so the targets that were checked are the ones applied.
LONG DragTarget(const CTrackRows& table, const DragMarks& marks, int row, DragMode mode, LONG offset, LONG frame,
                bool selected) noexcept
{
    const DragMark& mark = marks[size_t(row)];
    switch (mode) {
    case kDragMove:
        return selected ? frame + offset : frame;
    case kDragSlide:
        // Sliding right carries everything from the first selected key on: "4 10* 11 14" by 3
        // gives 4, 13, 14, 17. Sliding left carries everything up to the last selected key.
        if (offset > 0)
            return frame >= mark.first ? frame + offset : frame;
        return frame <= mark.last ? frame + offset : frame;
    case kDragBoneBar:
        return frame + offset;
    case kDragScaleStart:
    case kDragScaleEnd: {
        const int parent = table[row].parent;
        if (parent == kNoRow)
            return frame;
        // The span is the parent bone's bar, not the list's own, so all lists of a bone scale
        // about the same anchor.
        const LONG first = table[parent].firstFrame, last = table[parent].lastFrame;
        const LONG span = last - first;
        // A bar of a single frame, or a bone without keys (first is -1), has nothing to scale by.
        if (span <= 0 || first < 0)
            return frame;
        const bool end = mode == kDragScaleEnd;
        // The opposite end stays fixed. Distances from it are positive when the end is dragged and
        // negative when the start is, so the bias takes the same sign and trunc rounds to the
        // nearest frame. For bar 10 to 20 with its start dragged by 5, the scale is 0.5 and key 15
        // gives -5 * 0.5 - 0.5 = -3, hence frame 17.
        const LONG anchor = end ? first : last;
        const float scale = float(end ? span + offset : span - offset) / float(span);
        const float bias = end ? 0.5f : -0.5f;
        return LONG(std::trunc(float(frame - anchor) * scale + bias)) + anchor;
    }
    default:
        return frame;
    }
}

namespace {

// A list as it was before the drag; `selected[i]` belongs to `keys[i]`. Targets must come from
// this copy, because the list itself changes while keys are moved.
struct DragPlan {
    int row;
    ComPtr<IKeyFrameList> list;
    std::vector<LONG> keys;
    std::vector<bool> selected;
};

// Whether every key of every plan has a frame of its own at or after frame
// 1 after the drag, and, but for a move of selected keys over others, the
// keys keep their order.
bool Fits(const CTrackRows& table, const DragMarks& marks, const std::vector<DragPlan>& plans, DragMode mode,
          LONG offset)
{
    std::vector<LONG> targets;
    for (const DragPlan& plan : plans) {
        targets.clear();
        for (size_t i = 0; i < plan.keys.size(); ++i) {
            const LONG t = DragTarget(table, marks, plan.row, mode, offset, plan.keys[i], plan.selected[i]);
            if (t < 1 || t > kMaxTrackFrames)
                return false;
            // Scaling "10 15 20" from the end by -9 puts both 15 and 20 on frame 11 and fails
            // here; by -8 they land on 11 and 12.
            if (mode != kDragMove && !targets.empty() && t <= targets.back())
                return false;
            targets.push_back(t);
        }
        // A move may carry a selected key past a kept one, so targets can be out of order and are
        // sorted to bring equal frames together.
        std::sort(targets.begin(), targets.end());
        if (std::adjacent_find(targets.begin(), targets.end()) != targets.end())
            return false;
    }
    return true;
}

} // namespace

LONG EndDrag(const KeyEditScope& scope, DragMode mode, LONG offset, const DragMarks& marks) noexcept
{
    if (!scope.rows || !scope.animation || offset == 0)
        return 0;
    const wchar_t* name = nullptr;
    switch (mode) {
    case kDragMove:
    case kDragBoneBar:
        name = L"Move Keys";
        break;
    case kDragSlide:
        name = L"Slide Keys";
        break;
    case kDragScaleStart:
    case kDragScaleEnd:
        name = L"Scale Keys";
        break;
    default:
        return 0;
    }
    const CTrackRows& table = *scope.rows;
    std::vector<DragPlan> plans;
    for (int row = 0; row < kRowCount; ++row) {
        if (!marks[size_t(row)].marked)
            continue;
        ComPtr<IKeyFrameList> list = table[row].KeyList();
        if (!list)
            continue;
        DragPlan plan{row, list, KeyFrames(list.Get()), {}};
        for (LONG frame : plan.keys)
            plan.selected.push_back(IsKeySelected(list.Get(), frame));
        plans.push_back(std::move(plan));
    }
    // A drag that would lose a key stops at the last offset that keeps them all.
    const LONG step = offset > 0 ? 1 : -1;
    // Tries the full offset first and then one frame less each time. "10* 12" by 2 would meet the
    // key at 12 and is cut to 1, while by 3 it fits, since 13 is free beyond it.
    while (offset != 0 && !Fits(table, marks, plans, mode, offset))
        offset -= step;
    LONG last = 0;
    bool moves = false;
    for (const DragPlan& plan : plans)
        for (size_t i = 0; i < plan.keys.size(); ++i) {
            const LONG t = DragTarget(table, marks, plan.row, mode, offset, plan.keys[i], plan.selected[i]);
            moves = moves || t != plan.keys[i];
            last = std::max(last, t);
        }
    // Returning before the transaction is opened keeps a drag without effect out of the undo
    // history.
    if (!moves)
        return 0;

    CEditTransaction edit(scope.host, scope.animation, name, kUpdateFlags);
    // The length grows before the keys move, so that none lands past the end, and inside the
    // transaction, so that undo restores it.
    GrowTo(scope.animation, last);
    for (const DragPlan& plan : plans) {
        // Keys going right are moved from the last one back, keys going left from the first one
        // on. With "10 15 20" by 5, moving 10 first would put it on 15 while that key is still
        // there.
        std::vector<std::pair<LONG, LONG>> right, left;
        for (size_t i = 0; i < plan.keys.size(); ++i) {
            const LONG t = DragTarget(table, marks, plan.row, mode, offset, plan.keys[i], plan.selected[i]);
            if (t > plan.keys[i])
                right.emplace_back(plan.keys[i], t);
            else if (t < plan.keys[i])
                left.emplace_back(plan.keys[i], t);
        }
        if (right.empty() && left.empty())
            continue;
        edit.Lock(plan.list.Get(), kEditKeys);
        // Each key moves onto a frame already left by the key that held it.
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            plan.list->MoveFrame(it->first, it->second);
        for (const auto& [from, to] : left)
            plan.list->MoveFrame(from, to);
    }
    return offset;
}

bool SetAnimationLength(const KeyEditScope& scope, LONG column) noexcept
{
    // The handle lies one column past the last frame: column 21 means 20 frames, and column 1
    // would mean none and is refused.
    if (!scope.animation || column - 1 < 1 || column - 1 > kMaxTrackFrames)
        return false;
    return SUCCEEDED(scope.animation->put_NumFrames(column - 1));
}

void EnableChildren(const KeyEditScope& scope, int row, int kind, bool enable) noexcept
{
    if (!scope.rows || row < 0 || row >= kRowCount)
        return;
    std::vector<int> rows;
    // Collecting the rows may run out of memory. It is caught here, before the transaction opens,
    // since the function must not throw.
    try {
        scope.rows->CollectPostOrder(row, rows);
    } catch (const std::bad_alloc&) {
        return;
    }
    CEditTransaction edit(scope.host, scope.animation, enable ? L"Enable Children" : L"Disable Children");
    for (int index : rows) {
        const CTrackRow& r = (*scope.rows)[index];
        ComPtr<IKeyFrameListEnable> list;
        // Passes over bone rows, lists of another kind when `kind` is not negative, and objects
        // that cannot be enabled.
        if (!r.object || !r.KeyList() || (kind >= 0 && r.kind != kind) || FAILED(r.object.As(&list)))
            continue;
        BestEffort(list->put_Enabled(enable ? VARIANT_TRUE : VARIANT_FALSE));
    }
}

std::vector<int> FrameCommandRows(const KeyEditScope& scope, bool selectedRowsOnly)
{
    std::vector<int> rows;
    if (!scope.rows)
        return rows;
    // Both bits must be set, so a selected row under a collapsed bone is left out.
    if (selectedRowsOnly)
        scope.rows->CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, rows);
    else
        scope.rows->CollectRows(0, 0, 0, rows);
    return rows;
}

bool InsertFrames(const KeyEditScope& scope, LONG first, LONG count, bool selectedRowsOnly) noexcept
{
    const LONG frames = NumFramesOf(scope.animation);
    // Written as a subtraction so that a huge `count` cannot overflow the sum.
    if (!scope.animation || first < 1 || count < 1 || first > frames || count > kMaxTrackFrames - frames)
        return false;
    const std::vector<int> rows = FrameCommandRows(scope, selectedRowsOnly);
    // Also covers a null row table, for which FrameCommandRows answers an empty list; `scope.rows`
    // is used unchecked below.
    if (rows.empty())
        return false;
    CEditTransaction edit(scope.host, scope.animation, L"Insert Frames", kUpdateFlags);
    // Lengthened first to make room for the shifted keys, even when only selected rows are edited.
    // On failure the group is cancelled before any key has moved.
    if (FAILED(scope.animation->put_NumFrames(frames + count))) {
        edit.Cancel();
        return false;
    }
    ForEachListRow(*scope.rows, rows, [&](const CTrackRow&, IKeyFrameList* list) {
        const std::vector<LONG> keys = KeyFrames(list);
        // Goes from the last key down and stops at the first one before `first`. Inserting 5
        // frames at 5 into "2 5 10" must move 10 to 15 before 5 takes frame 10.
        for (auto it = keys.rbegin(); it != keys.rend() && *it >= first; ++it) {
            edit.Lock(list, kEditKeys);
            list->MoveFrame(*it, *it + count);
        }
    });
    return true;
}

bool RemoveFrames(const KeyEditScope& scope, LONG first, LONG count, bool selectedRowsOnly) noexcept
{
    const LONG frames = NumFramesOf(scope.animation);
    if (!scope.animation || first < 1 || count < 1 || first > frames || count > frames)
        return false;
    // The animation keeps at least one frame.
    if (!selectedRowsOnly && frames - count < 1)
        return false;
    const std::vector<int> rows = FrameCommandRows(scope, selectedRowsOnly);
    if (rows.empty())
        return false;
    CEditTransaction edit(scope.host, scope.animation, L"Remove Frames", kUpdateFlags);
    ForEachListRow(*scope.rows, rows, [&](const CTrackRow&, IKeyFrameList* list) {
        // Goes upward, so the removed range is empty before later keys come down into it. Removing
        // 3 frames from 3 in "2 5 10" deletes 5, then moves 10 to 7.
        for (LONG frame : KeyFrames(list)) {
            if (frame < first)
                continue;
            edit.Lock(list, kEditKeys);
            if (frame < first + count)
                list->RemoveFrame(frame);
            else
                list->MoveFrame(frame, frame - count);
        }
    });
    // Shortened only after the keys have moved down. With selected rows only, the other rows keep
    // their keys up to the old end, so the length stays.
    if (!selectedRowsOnly)
        BestEffort(scope.animation->put_NumFrames(frames - count)); // at least one frame is left
    return true;
}

} // namespace kinovane::animeditors
