/*
 * Runs the key edits against the fixture's four-bone skeleton and its 30-frame animation,
 * comparing keys as text in which a star marks a selected key. Most edits run inside
 * ExpectOneUndoStep, which undoes and redoes them, so checks made after it see the redone state.
 * Keys rebuilds the rows after writing, so marks and bars are taken from the keys just written.
 * Case tables share one animation, and loops whose edits change its length set it back first.
 */
#include <gtest/gtest.h>

#include "KeyEditorFixture.h"

namespace kinovane::testing {
namespace {

class KeyEdits : public KeyEditorFixture {
protected:
    // Tree order from the root, leaving out filtered lists and everything under a collapsed bone.
    std::vector<int> Visible()
    {
        std::vector<int> rows;
        rows_.CollectRows(0, kRowVisible, kRowVisible, rows);
        return rows;
    }
    void SelectRow(int row) { rows_.SetRowFlags(row, kRowSelected, kRowSelected); }
};

TEST_F(KeyEdits, RowsSitAtFixedIndicesAndTheShowKeysFilterOnlyUnlistsThem)
{
    // The two lists overlap, so the bar checked below must take its start and its end from the
    // scaling list: 2 to 12, around 4 to 9.
    Keys(2, kRotationKeys, "4 9");
    Keys(2, kScalingKeys, "2 12");
    // Bone rows by ID, their lists at b + 256 (kind + 1), in tree order.
    const struct {
        // Index 514, for example, is bone 2 with kind 1: 2 + 256 * 2. Filtering out translations
        // drops 513 to 516 and moves no other index.
        USHORT showKeys;
        std::vector<int> visible;
    } cases[] = {
        {kShowAll, {0, 1, 257, 513, 769, 2, 258, 514, 770, 3, 259, 515, 771, 4, 260, 516, 772}},
        {kShowRotations | kShowScaling, {0, 1, 257, 769, 2, 258, 770, 3, 259, 771, 4, 260, 772}},
        {0, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Rebuild(c.showKeys);
        EXPECT_EQ(Visible(), c.visible) << c.showKeys;
        // A hidden list keeps its row, object and frames.
        EXPECT_TRUE(rows_[KeyListRow(2, kTranslationKeys)].KeyList()) << c.showKeys;
        EXPECT_EQ(rows_[KeyListRow(2, kTranslationKeys)].boneID, 2) << c.showKeys;
    }
    // Holds even after the last case, which shows no key lists at all.
    EXPECT_EQ(rows_[0].flags & (kRowExpanded | kRowListed), kRowExpanded | kRowListed);
    EXPECT_EQ(rows_[KeyListRow(2, kScalingKeys)].kind, kScalingKeys);
    // A bone's bar runs from the first key of its lists to the last.
    EXPECT_EQ(rows_[2].firstFrame, 2);
    EXPECT_EQ(rows_[2].lastFrame, 12);
    // Hips has no keys of its own, and those of its child Spine do not count towards its bar.
    EXPECT_EQ(rows_[1].firstFrame, -1);
    // Root, Hips, Spine and Head lie above the list, which puts it at depth 4.
    EXPECT_EQ(rows_.Depth(KeyListRow(3, 0)), 4);

    // A collapsed bone hides everything below it; the flag stays in the table.
    Rebuild(kShowRotations);
    // Collapsing Spine hides its list 258 and the whole of Head, while Tail, which hangs from the
    // root, stays visible.
    rows_.SetRowFlags(2, kRowExpanded, 0);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 257, 2, 4, 260}));
    rows_.SetRowFlagsRecursive(1, kRowSelected, kRowSelected);
    std::vector<int> selected;
    rows_.CollectRows(0, kRowVisible | kRowSelected, kRowVisible | kRowSelected, selected);
    // Tail is missing because it is not below Hips; Head and the list of Spine are missing because
    // they are not visible.
    EXPECT_EQ(selected, (std::vector<int>{1, 257, 2}));
}

// Key 5 starts selected and key 20 lies outside the range, so each case shows what happens to a
// key already selected and to one that must stay as it is.
TEST_F(KeyEdits, KeyRangesAreSelectedReplacedOrToggledAsOneUndoStep)
{
    const struct {
        const char* name;
        bool set;
        int mode;
        const char* after;
    } cases[] = {
        {"select", true, kSelectPlain, "5* 10* 15* 20"},
        {"add", true, kSelectAdd, "5* 10* 15* 20"},
        {"toggle", true, kSelectToggle, "5 10* 15* 20"},
        {"clear", false, kSelectPlain, "5 10 15 20"},
    };
    for (const auto& c : cases) {
        Keys(1, kTranslationKeys, "5* 10 15 20");
        ExpectOneUndoStep(
            [&] {
                // The inner check sees the result before the undo and redo that follow.
                SelectKeyRange(Scope(), {KeyListRow(1, kTranslationKeys)}, 5, 15, c.set, c.mode);
                EXPECT_EQ(Keys(1, kTranslationKeys), c.after) << c.name;
            },
            L"Select Keys", c.name);
    }
    // Rows that are no key lists are passed over.
    SelectKeyRange(Scope(), {0, 1}, 0, 30, true, kSelectPlain);
    EXPECT_EQ(Keys(1, kTranslationKeys), "5 10 15 20");
}

TEST_F(KeyEdits, DraggedKeysMoveSlideAndScaleWithoutLosingAKey)
{
    // One list of bone 2 (rotations); the bone row is selected for the bar
    // drags, the selected keys are dragged otherwise.
    const struct {
        // `offset` is what is asked for and `applied` what is left after shortening. In "slide
        // left", -10 would take key 5 below frame 1, so only -4 is applied: 5 goes to 1, 8 to 4,
        // and 12 lies after the last selected key and stays.
        const char* name;
        DragMode mode;
        const char* keys;
        LONG offset;
        const char* after;
        LONG applied;
        LONG frames;
    } cases[] = {
        {"move right", kDragMove, "10* 12 15*", 5, "12 15* 20*", 5, 30},
        {"move onto a kept key stops before it", kDragMove, "10* 12", 2, "11* 12", 1, 30},
        {"move past frame 1 stops at frame 1", kDragMove, "3* 8* 12", -5, "1* 6* 12", -2, 30},
        {"move past the end lengthens the animation", kDragMove, "20 28*", 5, "20 33*", 5, 33},
        {"slide right takes the later keys along", kDragSlide, "4 10* 11 14", 3, "4 13* 14 17", 3, 30},
        {"slide left takes the earlier keys along", kDragSlide, "5 8* 12", -10, "1 4* 12", -4, 30},
        {"bone bar", kDragBoneBar, "10 15* 20", -4, "6 11* 16", -4, 30},
        {"scale from the end", kDragScaleEnd, "10 15 20", 10, "10 20 30", 10, 30},
        {"scale from the start", kDragScaleStart, "10 15 20", 5, "15 17 20", 5, 30},
        {"a scale stops where two keys would meet", kDragScaleEnd, "10 15 20", -9, "10 11 12", -8, 30},
    };
    for (const auto& c : cases) {
        // The case that moves 28 to 33 leaves the animation 33 frames long, which would spoil the
        // lengths expected later.
        ASSERT_EQ(walk_->put_NumFrames(30), S_OK);
        Keys(2, kRotationKeys, c.keys);
        DragMarks marks;
        const bool bar = c.mode == kDragBoneBar || c.mode == kDragScaleEnd || c.mode == kDragScaleStart;
        // Set or cleared in each case, so that no selection is carried over from the one before.
        rows_.SetRowFlags(2, kRowSelected, bar ? kRowSelected : 0);
        if (bar)
            MarkSelectedBoneRows(Scope(), marks);
        else
            MarkSelectedKeyRows(Scope(), marks);
        // For bar drags too the list row must be marked, as a child of the selected bone.
        EXPECT_TRUE(marks[size_t(KeyListRow(2, kRotationKeys))].marked) << c.name;
        LONG applied = 0;
        // A bone bar drag shares its step name with the move of single keys.
        const wchar_t* step = c.mode == kDragSlide            ? L"Slide Keys"
                              : bar && c.mode != kDragBoneBar ? L"Scale Keys"
                                                              : L"Move Keys";
        ExpectOneUndoStep([&] { applied = EndDrag(Scope(), c.mode, c.offset, marks); }, step, c.name);
        EXPECT_EQ(applied, c.applied) << c.name;
        EXPECT_EQ(Keys(2, kRotationKeys), c.after) << c.name;
        EXPECT_EQ(NumFramesOf(walk_.Get()), c.frames) << c.name;
    }
}

TEST_F(KeyEdits, ADragThatCannotMoveAnyKeyLeavesNoUndoStep)
{
    Keys(2, kRotationKeys, "1* 2");
    DragMarks marks;
    MarkSelectedKeyRows(Scope(), marks);
    // Key 1 cannot go below frame 1, so the offset shrinks from -3 to 0.
    EXPECT_EQ(EndDrag(Scope(), kDragMove, -3, marks), 0);
    // Frame 2 is taken by a kept key, and one frame less is no move at all.
    EXPECT_EQ(EndDrag(Scope(), kDragMove, 1, marks), 0);
    EXPECT_EQ(Keys(2, kRotationKeys), "1* 2");
    EXPECT_TRUE(LastUndo().empty());
}

TEST_F(KeyEdits, DeleteRemovesExactlyTheSelectedKeysOfEveryRowInOneStep)
{
    // Covers a list that keeps some keys, one that loses them all and one with nothing selected.
    Keys(1, kRotationKeys, "3 7* 9");
    Keys(3, kScalingKeys, "7* 25*");
    Keys(4, kTranslationKeys, "5");
    // Hidden rows count too: their keys are still selected.
    Rebuild(kShowRotations);
    ExpectOneUndoStep([&] { DeleteSelectedKeys(Scope()); }, L"Delete Keyframes", "delete");
    // Bone 3 is gone from the text because State leaves out empty lists.
    EXPECT_EQ(State(), "frames 30 | 1.0: 3 9 | 4.1: 5");
}

TEST_F(KeyEdits, ThePassVisitsSelectedKeysFrameByFrameInRowOrder)
{
    // Written out of order on purpose: visits must follow the frames, not the order of writing.
    Keys(1, kRotationKeys, "9* 3*");
    Keys(2, kTranslationKeys, "3* 5");
    std::vector<int> rows;
    rows_.CollectRows(0, 0, 0, rows);
    std::string visits;
    ForEachSelectedKey(
        Scope(), rows,
        [&](const KeyOpContext& key) { visits += std::to_string(key.row) + "@" + std::to_string(key.frame) + " "; }, 0,
        nullptr);
    // Row 257 holds the rotations of bone 1 and 514 the translations of bone 2. They share frame
    // 3, where the lower bone comes first in tree order; key 5 is not selected.
    EXPECT_EQ(visits, "257@3 514@3 257@9 ");
    EXPECT_TRUE(LastUndo().empty()) << "a pass without undo records nothing";

    SelectionBounds bounds;
    EXPECT_EQ(CountSelectedKeys(rows_, rows, &bounds), 3);
    EXPECT_EQ(bounds.firstFrame, 3);
    EXPECT_EQ(bounds.lastFrame, 9);
}

TEST_F(KeyEdits, TheLengthHandleSetsTheFrameCountButNeverBelowOneFrame)
{
    // Column 21 stands for 20 frames. Columns 1 and 0 would give 0 and -1, and the refusals must
    // leave the 20 in place.
    EXPECT_TRUE(SetAnimationLength(Scope(), 21));
    EXPECT_EQ(NumFramesOf(walk_.Get()), 20);
    EXPECT_FALSE(SetAnimationLength(Scope(), 1));
    EXPECT_FALSE(SetAnimationLength(Scope(), 0));
    EXPECT_EQ(NumFramesOf(walk_.Get()), 20);
}

TEST_F(KeyEdits, FramesAreInsertedAndRemovedInAllOrInSelectedRows)
{
    // Removing 3 frames from 3 takes out frames 3 to 5: keys 5 and 4 go, 10 moves to 7 and 6 to 3.
    // With selected rows only, bone 2 keeps "4 6"; an insert still lengthens the animation to 40,
    // while a removal leaves it at 30.
    const struct {
        const char* name;
        bool insert;
        LONG first, count;
        bool selectedOnly;
        const char* after;
    } cases[] = {
        {"insert", true, 5, 10, false, "frames 40 | 1.0: 2 15 20 | 2.1: 4 16"},
        {"insert into selected rows", true, 5, 10, true, "frames 40 | 1.0: 2 15 20 | 2.1: 4 6"},
        {"remove", false, 3, 3, false, "frames 27 | 1.0: 2 7 | 2.1: 3"},
        {"remove from frame 1", false, 1, 4, false, "frames 26 | 1.0: 1 6 | 2.1: 2"},
        {"remove from selected rows", false, 3, 3, true, "frames 30 | 1.0: 2 7 | 2.1: 4 6"},
    };
    for (const auto& c : cases) {
        // Each case leaves another length behind, and the expected counts start from 30.
        ASSERT_EQ(walk_->put_NumFrames(30), S_OK);
        Keys(1, kRotationKeys, "2 5 10");
        Keys(2, kTranslationKeys, "4 6");
        // Selected in every case, so the cases for all rows also show that the selection is
        // ignored there.
        rows_.SetRowFlags(KeyListRow(1, kRotationKeys), kRowSelected, kRowSelected);
        bool done = false;
        ExpectOneUndoStep(
            [&] {
                done = c.insert ? InsertFrames(Scope(), c.first, c.count, c.selectedOnly)
                                : RemoveFrames(Scope(), c.first, c.count, c.selectedOnly);
            },
            c.insert ? L"Insert Frames" : L"Remove Frames", c.name);
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(State(), c.after) << c.name;
    }
}

TEST_F(KeyEdits, FrameCommandsThatWouldLeaveNoFrameOrMissTheAnimationAreRefused)
{
    Keys(1, kRotationKeys, "2 5");
    const std::string before = State();
    // In turn: removing all 30 frames, starting before frame 1, starting past the end, removing
    // nothing, inserting before frame 1, and a negative count.
    const struct {
        bool insert;
        LONG first, count;
    } refused[] = {{false, 1, 30}, {false, 0, 3}, {false, 31, 1}, {false, 3, 0}, {true, 0, 5}, {true, 4, -1}};
    for (const auto& c : refused) {
        EXPECT_FALSE(c.insert ? InsertFrames(Scope(), c.first, c.count, false)
                              : RemoveFrames(Scope(), c.first, c.count, false))
            << c.first << "+" << c.count;
        EXPECT_EQ(State(), before);
    }
    // No selected row: nothing to edit.
    EXPECT_FALSE(InsertFrames(Scope(), 1, 5, true));
    EXPECT_TRUE(LastUndo().empty());
}

TEST_F(KeyEdits, EnableChildrenReachesEveryListBelowTheRowHiddenOrNot)
{
    auto enabled = [&](int bone, int kind) {
        ComPtr<IKeyFrameListEnable> list;
        EXPECT_EQ(rows_[KeyListRow(bone, kind)].object.As(&list), S_OK);
        VARIANT_BOOL on = VARIANT_FALSE;
        EXPECT_EQ(list->get_Enabled(&on), S_OK);
        return on != VARIANT_FALSE;
    };
    // All lists start disabled, so one that reads as enabled later can only have been reached by
    // the edit.
    for (int bone = 1; bone <= 4; ++bone)
        for (int kind = 0; kind < 3; ++kind) {
            ComPtr<IKeyFrameListEnable> list;
            ASSERT_EQ(rows_[KeyListRow(bone, kind)].object.As(&list), S_OK);
            ASSERT_EQ(list->put_Enabled(VARIANT_FALSE), S_OK);
        }
    // Translations are not shown, and Spine's subtree is collapsed.
    Rebuild(kShowRotations | kShowScaling);
    rows_.SetRowFlags(2, kRowExpanded, 0);
    // Drops what the setup recorded, so the step name checked below belongs to the edit.
    handler_->Clear();
    EnableChildren(Scope(), 2, kTranslationKeys, true);
    EXPECT_EQ(LastUndo(), L"Enable Children");
    // The list of bone 3 is both filtered out and under the collapsed Spine, yet it must change.
    // The others differ in kind or lie outside Spine's subtree.
    const struct {
        int bone, kind;
        bool on;
    } lists[] = {{2, kTranslationKeys, true},
                 {3, kTranslationKeys, true},
                 {2, kRotationKeys, false},
                 {1, kTranslationKeys, false},
                 {4, kTranslationKeys, false}};
    for (const auto& l : lists)
        EXPECT_EQ(enabled(l.bone, l.kind), l.on) << l.bone << "." << l.kind;
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // The single undo must reach the hidden list as well.
    EXPECT_FALSE(enabled(3, kTranslationKeys));
    // Kind -1 takes all kinds, and starting at Hips covers bones 1 to 3; Tail is outside that
    // subtree and stays disabled.
    EnableChildren(Scope(), 1, -1, true);
    for (int bone = 1; bone <= 3; ++bone)
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_TRUE(enabled(bone, kind)) << bone << "." << kind;
    EXPECT_FALSE(enabled(4, kRotationKeys));
}

} // namespace
} // namespace kinovane::testing
