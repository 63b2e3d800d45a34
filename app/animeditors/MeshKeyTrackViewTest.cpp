/*
 * Checks the vertex half of the Keyframe Editor from the outside: mouse, key and timer messages go
 * to the grid and the row pane, commands go to the editor by number, and the tests compare the
 * resulting keys, undo step, scroll position or painted pixels. The fixture opens an editor over a
 * key list whose vertices have their key's frame number as x, so the state text tells both where a
 * key lies and which key it was. Cell positions come from the live grid, so they must be computed
 * again after a scroll, a zoom or a change of rows. Messages are sent, not posted, so their effect
 * is there when the call returns.
 */
#include <gtest/gtest.h>

#include "MeshKeyFixture.h"
#include "KeyframeEditor.h"
#include "KeyframeRecords.h"
#include "MeshAnimation.h"
#include "ModelTree.h"
#include "WindowCapture.h"

#include <cmath>
#include <string>

namespace kinovane::testing {
namespace {

// The editor's settings live under a registry key of the tests' own, which each test deletes
// before and after its run, so no width, tool or mode carries over from one test to the next.
constexpr char kSettings[] = "Software\\Kinovane Tests\\MeshKeyTrackViewTest";

// The Keyframe Editor in its vertex mode over the mesh-key fixture, with
// keys at frames 2 and 6.
class MeshKeyView : public MeshKeyFixture {
protected:
    void SetUp() override
    {
        MeshKeyFixture::SetUp();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        // Four vertices with x equal to the frame make linear blends easy to read: halfway between
        // the keys at 2 and 6, x is 4, the frame number again.
        for (LONG frame : {2, 6}) {
            std::vector<tagVertex3d> vertices(4, tagVertex3d{float(frame), 0, 0});
            ComPtr<IMeshKey> key;
            ASSERT_EQ(list_->CreateFrame(frame, vertices.data(), 4, key.put()), S_OK);
        }
        host_->selectedAnimation = morph_;
        host_->window = main_.Handle();
        // Creating the keys above is setup, so the undo list is emptied here; a later check of the
        // last undo step then sees only what the test did.
        handler_->Clear();
        editor_ = OpenEditor(main_.Handle(), kSettings);
        ASSERT_TRUE(editor_);
        editor_->Execute(535);
        PumpMessages();
    }
    // Runs even when an assertion in SetUp failed, so the editor may be null. The window goes
    // first, then the reference, and the settings are deleted after both so that anything stored
    // on closing is removed as well.
    void TearDown() override
    {
        if (editor_ && editor_->Window())
            DestroyWindow(editor_->Window());
        editor_ = nullptr;
        PumpMessages();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        MeshKeyFixture::TearDown();
    }
    CMeshKeyTrackView& View() { return *editor_->MeshView(); }
    CMeshKeyGrid& Grid() { return View().Grid(); }
    // Turns a row index into its place among the shown rows, which is what pixel positions depend
    // on. A row hidden under a collapsed parent gives -1.
    int Position(int row)
    {
        const std::vector<int>& shown = View().Shown();
        const auto it = std::find(shown.begin(), shown.end(), row);
        return it == shown.end() ? -1 : int(it - shown.begin());
    }
    // The centre of a frame's column in the key-list row, 7 pixels below the row's top. The row
    // must be shown, or Position gives -1 and the point lies in no row.
    POINT Cell(LONG frame) { return {Grid().ColumnCentre(frame), Grid().RowTop(Position(View().ListRow())) + 7}; }
    // Packs each coordinate into 16 bits, as mouse messages carry them; a point beyond the client
    // area still fits.
    static LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
    void Click(POINT p)
    {
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(p));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(p));
    }
    void Key(WPARAM key) { SendMessageW(Grid().Handle(), WM_KEYDOWN, key, 0); }
    // The bitmap has the size of the client area, so a client point such as Cell(2) is also the
    // pixel to read.
    COLORREF PixelAt(POINT p)
    {
        RECT client{};
        GetClientRect(Grid().Handle(), &client);
        CMemoryBitmap bitmap(client.right, client.bottom);
        PaintInto(Grid().Handle(), bitmap);
        return bitmap.Pixel(p.x, p.y);
    }
    // Copies the key at `frame` and starts a paste whose keys wait at `column`.
    void CopyAndHold(LONG frame, LONG column, UINT command = 32921)
    {
        // The click makes this key the only selected one, so the copy takes it alone. The commands
        // after it are Copy and then the paste variant the caller chose.
        Click(Cell(frame));
        editor_->Execute(32920);
        editor_->Execute(command);
        ASSERT_TRUE(Grid().Pasting());
        // The waiting keys appear at a column the grid picks, so they are gripped there and
        // dragged to the wanted one.
        const POINT grab = Cell(Grid().PasteColumn());
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(grab));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(Cell(column)));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(Cell(column)));
        // Letting go of the mouse only parks the keys. The paste stays open until Enter or a right
        // press places them or Escape drops them, which is left to the caller.
        ASSERT_TRUE(Grid().Pasting());
        ASSERT_EQ(Grid().PasteColumn(), column);
    }

    // Declared before the editor, so it is destroyed after it: members go in reverse order of
    // declaration.
    CRecordingWindow main_{800, 600, false};
    ComPtr<CKeyframeEditor> editor_;
};

TEST_F(MeshKeyView, VertexModeShowsTheMeshesAndTheirKeys)
{
    ASSERT_TRUE(editor_->VertexMode());
    EXPECT_TRUE(IsWindowVisible(View().Handle()));
    EXPECT_FALSE(IsWindowVisible(editor_->View()->Handle()));
    // The folder, the mesh and its key list.
    ASSERT_EQ(View().Shown().size(), 3u);
    ASSERT_NE(View().ListRow(), kNoRow);
    // Frame 2 has a key, which is not selected yet; frame 4 has none and shows the plain
    // background.
    EXPECT_EQ(PixelAt(Cell(2)), kKeyColor);
    EXPECT_EQ(PixelAt(Cell(4)), GetSysColor(COLOR_BTNFACE));
    Click(Cell(6));
    EXPECT_EQ(PixelAt(Cell(6)), kSelectedKeyColor);
    // The state text gives the animation's length, then for each key its frame, a star if it is
    // selected, and the x of its four vertices.
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6*:6,6,6,6");
    editor_->Execute(534);
    EXPECT_FALSE(IsWindowVisible(View().Handle()));
    EXPECT_TRUE(IsWindowVisible(editor_->View()->Handle()));
}

TEST_F(MeshKeyView, CopyingNoKeyPlacesNothing)
{
    // Frame 4 has no key, so the click leaves nothing selected, the copy has nothing to take and
    // the paste command opens no placement.
    Click(Cell(4));
    editor_->Execute(32920);
    editor_->Execute(32921);
    EXPECT_FALSE(Grid().Pasting());
}

TEST_F(MeshKeyView, APlacedKeyLandsWhereItWasLeftAndEscapeOrRightClickEndIt)
{
    CopyAndHold(2, 4);
    Key(VK_ESCAPE);
    EXPECT_FALSE(Grid().Pasting());
    EXPECT_EQ(MeshState(), "frames 10 2*:2,2,2,2 6:6,6,6,6") << "Escape places nothing";

    CopyAndHold(2, 4);
    // The press is at column 8, yet the key lands at 4: a right press confirms the place where the
    // keys wait and does not move them to the mouse. The pasted key becomes the selected one, and
    // undo gives the selection back to the key at 2.
    SendMessageW(Grid().Handle(), WM_RBUTTONDOWN, 0, At(Cell(8)));
    EXPECT_FALSE(Grid().Pasting());
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 4*:2,2,2,2 6:6,6,6,6");
    EXPECT_EQ(LastUndo(), L"Paste Keys");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(MeshState(), "frames 10 2*:2,2,2,2 6:6,6,6,6");
}

TEST_F(MeshKeyView, APastePastTheEndLengthensTheAnimation)
{
    CopyAndHold(6, 12);
    // Placing at 12 in an animation of 10 frames raises the length to 12, just enough to hold the
    // new key.
    Key(VK_RETURN);
    EXPECT_EQ(MeshState(), "frames 12 2:2,2,2,2 6:6,6,6,6 12*:6,6,6,6");
}

TEST_F(MeshKeyView, PasteBlendedCancelledPastesEveryVertex)
{
    struct Case {
        const char* name;
        bool chosen;
        const char* state;
    } cases[] = {
        {"group 8 chosen", true, "frames 10 2:2,2,2,2 4*:4,6,6,6 6:6,6,6,6"},
        {"cancelled", false, "frames 10 2:2,2,2,2 4*:6,6,6,6 6:6,6,6,6"},
    };
    for (const Case& c : cases) {
        // The list is filled in both cases, so the cancelled case shows that the return value
        // decides: on false the group 8 in the list is ignored and vertex 0 takes the copied 6 as
        // well.
        View().SetGroupAsker([&](std::vector<ULONG>& groups) {
            groups = {8};
            return c.chosen;
        });
        // Frame 4 lies halfway between the keys at 2 and 6: vertex 0, outside group
        // 8, keeps the 4 it has there.
        CopyAndHold(6, 4, 33218);
        Key(VK_RETURN);
        EXPECT_EQ(MeshState(), c.state) << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.name;
    }
}

TEST_F(MeshKeyView, TheSelectMenuWorksOnTheMeshKeys)
{
    struct Case {
        UINT command;
        const char* state;
    } cases[] = {
        {33038, "frames 10 2*:2,2,2,2 6*:6,6,6,6"}, // Select All
        {33039, "frames 10 2:2,2,2,2 6:6,6,6,6"},   // Invert Selection
        {33039, "frames 10 2*:2,2,2,2 6*:6,6,6,6"},
        {33148, "frames 10 2:2,2,2,2 6:6,6,6,6"}, // Deselect All
    };
    // Each command starts from the selection the one before it left, so the order of the cases
    // matters: the first inversion clears what Select All selected, and the second brings it back.
    for (const Case& c : cases) {
        editor_->Execute(c.command);
        EXPECT_EQ(MeshState(), c.state) << c.command;
    }
    View().SetCurrentFrame(6);
    editor_->Execute(33154); // Select Highlighted Column
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6*:6,6,6,6");
}

TEST_F(MeshKeyView, DraggingAnEndOfTheMeshRowsRangeRescalesItsKeys)
{
    const int meshRow = View().Rows()[View().ListRow()].parent;
    const POINT last{Grid().ColumnCentre(6), Grid().RowTop(Position(meshRow)) + 7};
    const POINT to{Grid().ColumnCentre(10), last.y};
    // The press is on the last key of the mesh row's bar. The start at 2 stays fixed while the end
    // goes from 6 to 10, so the span doubles from 4 to 8 frames; the vertices are untouched.
    SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(last));
    SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(to));
    SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(to));
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 10:6,6,6,6");
    EXPECT_EQ(LastUndo(), L"Scale Keys");
}

TEST_F(MeshKeyView, TheEndMarkerSetsTheLengthButNeverBelowOneFrame)
{
    struct Case {
        // Dropping the marker on a column gives one frame fewer than the column's number: 15 gives
        // 14. Columns 1 and 0 would give less than one frame, so the 14 stays. The cases build on
        // each other.
        LONG to, frames;
    } cases[] = {{15, 14}, {1, 14}, {0, 14}, {5, 4}};
    for (const Case& c : cases) {
        // Taken afresh for each case, since the marker has moved with the length the previous case
        // set.
        const POINT marker{Grid().ColumnCentre(View().ColumnCount()), 7};
        const POINT to{Grid().ColumnCentre(c.to), 7};
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(marker));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(to));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(to));
        EXPECT_EQ(NumFramesOf(morph_.Get()), c.frames) << "to column " << c.to;
    }
}

TEST_F(MeshKeyView, TheEndMarkerDraggedPastTheFramesWidensTheScrollRange)
{
    const POINT marker{Grid().ColumnCentre(View().ColumnCount()), 7};
    SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(marker));
    SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At({Grid().ColumnCentre(30), 7}));
    int low = 0, high = 0;
    // The button is still down here: the range must grow during the drag, not only once the new
    // length of 29 is set on release.
    ASSERT_TRUE(GetScrollRange(Grid().Handle(), SB_HORZ, &low, &high));
    EXPECT_GE(high, 35);
    SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At({Grid().ColumnCentre(30), 7}));
    EXPECT_EQ(NumFramesOf(morph_.Get()), 29);
}

TEST_F(MeshKeyView, ARightBoxSelectsItsKeysAndOneBegunOnTheRulerTakesWholeColumns)
{
    // From a cell of the key list's row, and from the ruler.
    const struct {
        POINT from, to;
        const char* state;
        const char* name;
    } cases[] = {
        {Cell(1), Cell(3), "frames 10 2*:2,2,2,2 6:6,6,6,6", "box"},
        {{Grid().ColumnCentre(5), 7}, {Grid().ColumnCentre(7), 7}, "frames 10 2:2,2,2,2 6*:6,6,6,6", "columns"},
    };
    // The second box replaces the first one's selection: frames 5 to 7 hold only the key at 6, so
    // the key at 2 loses its star.
    for (const auto& c : cases) {
        SendMessageW(Grid().Handle(), WM_RBUTTONDOWN, 0, At(c.from));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(c.to));
        SendMessageW(Grid().Handle(), WM_RBUTTONUP, 0, At(c.to));
        EXPECT_EQ(MeshState(), c.state) << c.name;
        EXPECT_EQ(LastUndo(), L"Select Keys") << c.name;
        // A box selection must give up the mouse capture when it ends, or later mouse messages
        // would keep going to the grid.
        EXPECT_NE(GetCapture(), Grid().Handle()) << c.name;
    }
}

TEST_F(MeshKeyView, TheRowMenuSelectsTheKeysOfTheSelectedRows)
{
    View().Tree().RowCommand(33143);
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6:6,6,6,6") << "no row selected";
    const int meshRow = View().Rows()[View().ListRow()].parent;
    // At x 100 the click is on the row beyond its expand box, so it selects the row. The mesh row
    // is enough: the command then reaches the keys of the list beneath it.
    SendMessageW(View().Tree().Handle(), WM_LBUTTONDOWN, 0, MAKELPARAM(100, Position(meshRow) * kRowHeight + 7));
    View().Tree().RowCommand(33143);
    EXPECT_EQ(MeshState(), "frames 10 2*:2,2,2,2 6*:6,6,6,6");
    View().Tree().RowCommand(33141); // Expand All Rows: nothing here
    View().Tree().RowCommand(33144);
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6:6,6,6,6");
}

TEST_F(MeshKeyView, RowsKeepTheirStateAcrossARebuildAndAResetClearsIt)
{
    const int meshRow = View().Rows()[View().ListRow()].parent;
    const int position = Position(meshRow);
    ASSERT_GT(position, 0);
    SendMessageW(View().Tree().Handle(), WM_LBUTTONDOWN, 0, MAKELPARAM(100, position * kRowHeight + 7));
    // Rows are indented 19 pixels per level, and 7 pixels further in lies the expand box. This
    // click folds the row and hides the key list, leaving two of the three rows; the row's
    // selection is kept.
    SendMessageW(View().Tree().Handle(), WM_LBUTTONDOWN, 0,
                 MAKELPARAM(View().Rows().Depth(meshRow) * 19 + 7, position * kRowHeight + 7));
    EXPECT_EQ(View().Shown().size(), 2u) << "collapsed";
    View().RebuildRows();
    EXPECT_TRUE(View().Rows()[meshRow].flags & kRowSelected);
    EXPECT_EQ(View().Shown().size(), 2u) << "still collapsed";
    View().Reset(mesh_.Get(), morph_.Get());
    EXPECT_FALSE(View().Rows()[meshRow].flags & kRowSelected);
    EXPECT_EQ(View().Shown().size(), 3u);
}

// Drags in the grid with each tool, from a cell of the key-list row (or the
// mesh row) to another frame: what moves, stops or is made, as one undo step.
class MeshKeyDrag : public MeshKeyView {
protected:
    POINT MeshRowCell(LONG frame)
    {
        const int meshRow = View().Rows()[View().ListRow()].parent;
        return {Grid().ColumnCentre(frame), Grid().RowTop(Position(meshRow)) + 7};
    }
    // One move message is enough, as the grid works from the press and the current point. Coming
    // from MeshRowCell the drag works on the mesh's range, from Cell on the key list's own keys.
    void Drag(POINT from, POINT to)
    {
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(from));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(to));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(to));
    }
};

TEST_F(MeshKeyDrag, MoveSlideAndTheMeshRowsRangeMoveKeysWithoutLosingAny)
{
    struct Case {
        const char* name;
        UINT tool; // tool bar command
        bool meshRow;
        LONG from, to;
        const char* state;
        const wchar_t* step;
    } cases[] = {
        {"move", 500, false, 4, 5, "frames 10 2:2,2,2,2 5*:4,4,4,4 6:6,6,6,6", L"Move Keys"},
        {"move onto a key that stays stops short", 500, false, 4, 6, "frames 10 2:2,2,2,2 5*:4,4,4,4 6:6,6,6,6",
         L"Move Keys"},
        {"slide right takes the keys after", 501, false, 4, 5, "frames 10 2:2,2,2,2 5*:4,4,4,4 7:6,6,6,6",
         L"Slide Keys"},
        {"slide left takes the keys before", 501, false, 4, 3, "frames 10 1:2,2,2,2 3*:4,4,4,4 6:6,6,6,6",
         L"Slide Keys"},
        {"slide left stops at frame 1", 501, false, 4, 1, "frames 10 1:2,2,2,2 3*:4,4,4,4 6:6,6,6,6", L"Slide Keys"},
        {"the range's inside moves every key", 500, true, 4, 7, "frames 10 5:2,2,2,2 7*:4,4,4,4 9:6,6,6,6",
         L"Move Keys"},
        {"the range stops at frame 1", 501, true, 3, 1, "frames 10 1:2,2,2,2 3*:4,4,4,4 5:6,6,6,6", L"Move Keys"},
        {"the range past the end lengthens", 500, true, 4, 12, "frames 14 10:2,2,2,2 12*:4,4,4,4 14:6,6,6,6",
         L"Move Keys"},
    };
    // The drag's distance is cut where a key would leave the frames or meet one that stays.
    // Sliding from 4 to 1 asks for -3, but the key at 2 can only go back one, so 2 and 4 become 1
    // and 3. Moving the range from 4 to 12 adds 8 to all three keys, and the last, at 14, sets the
    // new length.
    for (const Case& c : cases) {
        MeshKeys("2 4* 6");
        View().RebuildRows();
        editor_->Execute(c.tool);
        ASSERT_EQ(Grid().Tool(), c.tool == 500 ? kToolMove : kToolSlide) << c.name;
        const POINT from = c.meshRow ? MeshRowCell(c.from) : Cell(c.from);
        Drag(from, {Grid().ColumnCentre(c.to), from.y});
        EXPECT_EQ(MeshState(), c.state) << c.name;
        EXPECT_EQ(LastUndo(), c.step) << c.name;
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.name;
        EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 4*:4,4,4,4 6:6,6,6,6") << c.name << ": undone";
        // The check above does not stop the test when it fails, so the length is set back to 10
        // here; otherwise one failing case could spoil the next.
        ASSERT_EQ(morph_->put_NumFrames(10), S_OK);
    }
}

TEST_F(MeshKeyDrag, ADragBackToItsStartChangesNothing)
{
    for (UINT tool : {500u, 501u}) {
        MeshKeys("2 4* 6");
        View().RebuildRows();
        editor_->Execute(tool);
        // With the undo list empty, an empty last step proves that the drag to 8 and back recorded
        // nothing, not even a step without effect.
        handler_->Clear();
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(Cell(4)));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(Cell(8)));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(Cell(4)));
        EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 4*:4,4,4,4 6:6,6,6,6") << tool;
        EXPECT_EQ(LastUndo(), L"") << tool;
    }
}

TEST_F(MeshKeyDrag, TheDraggedKeysShowWhereTheyWouldLand)
{
    MeshKeys("2 4* 6");
    View().RebuildRows();
    editor_->Execute(501); // Slide
    SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(Cell(4)));
    SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(Cell(5)));
    // These pixels are read with the button still down, so they show the preview. The slide by one
    // takes 4 to 5 and 6 to 7, and column 6 is left empty.
    EXPECT_EQ(PixelAt(Cell(2)), kKeyColor) << "a key before the slide stays";
    EXPECT_EQ(PixelAt(Cell(5)), kSelectedKeyColor);
    EXPECT_EQ(PixelAt(Cell(7)), kKeyColor) << "the key after it goes along";
    EXPECT_EQ(PixelAt(Cell(6)), GetSysColor(COLOR_BTNFACE));
    SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(Cell(5)));
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 5*:4,4,4,4 7:6,6,6,6");
}

TEST_F(MeshKeyDrag, ADragBeyondTheRightEdgeScrollsTheFramesAndLandsInTheScrolledGrid)
{
    ASSERT_EQ(morph_->put_NumFrames(300), S_OK);
    MeshKeys("2 4* 6");
    View().RebuildRows();
    RECT client{};
    GetClientRect(Grid().Handle(), &client);
    // Two frame widths past the right edge; the same distance is passed to the scroll steps below,
    // which are sent by hand because no timer messages are dispatched during the test.
    const POINT beyond{client.right + 2 * Grid().FrameWidth(), Cell(4).y};
    SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(Cell(4)));
    SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(beyond));
    // Two timer steps, the mouse two frames beyond the edge: two frames each.
    for (int step = 0; step < 2; ++step)
        SendMessageW(Grid().Handle(), uikit::kAutoScrollStep, 0, 2 * Grid().FrameWidth());
    EXPECT_EQ(Grid().FirstColumn(), 5);
    SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(beyond));
    // The first column went from 1 to 5 in two steps of two frames. The release must count from
    // the scrolled column, so the key lands at 5 plus the columns from the left edge to the mouse,
    // passing the key at 6, which stays.
    const LONG landed = 5 + beyond.x / Grid().FrameWidth();
    EXPECT_EQ(MeshState(), "frames 300 2:2,2,2,2 6:6,6,6,6 " + std::to_string(landed) + "*:4,4,4,4");
}

TEST_F(MeshKeyDrag, TheCreateFrameToolsMakeASelectedKey)
{
    struct Case {
        UINT tool;
        LONG frame;
        const char* state;
    } cases[] = {
        // The blend of its neighbours, or the mesh's own positions.
        {358, 4, "frames 10 2:2,2,2,2 4*:4,4,4,4 6:6,6,6,6"},
        {515, 8, "frames 10 2:2,2,2,2 6:6,6,6,6 8*:0,1,0,1"},
        // Over a key: the blend keeps it, the mesh's positions replace it.
        {358, 6, "frames 10 2:2,2,2,2 6*:6,6,6,6"},
        {515, 6, "frames 10 2:2,2,2,2 6*:0,1,0,1"},
    };
    for (const Case& c : cases) {
        MeshKeys("2* 6");
        // Tool 358 blends the neighbours: at 4, midway between 2 and 6, x becomes 4. Tool 515
        // takes the mesh's own positions, whose x are 0, 1, 0, 1. Either way the key made becomes
        // the only selected one.
        editor_->Execute(c.tool);
        Click(Cell(c.frame));
        EXPECT_EQ(MeshState(), c.state) << c.tool << " at " << c.frame;
        EXPECT_EQ(LastUndo(), L"Create Frame");
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(MeshState(), "frames 10 2*:2,2,2,2 6:6,6,6,6") << c.tool << " at " << c.frame << ": undone";
    }
}

TEST_F(MeshKeyDrag, TheZoomToolWidensTheColumnsWithinTheirLimits)
{
    struct Case {
        // The widths fit one pixel for every 15 dragged, starting from 11: 45 gives 14, 14 is too
        // short to change anything and -60 gives 7. Drags of 400 and -400 stop at the limits, 20
        // and 3.
        int dx, width;
    } cases[] = {{45, 14}, {14, 11}, {-60, 7}, {400, 20}, {-400, 3}};
    editor_->Execute(514);
    for (const Case& c : cases) {
        Grid().SetFrameWidth(11);
        // Computed after the width is set back, because the column's centre depends on it.
        const POINT from = Cell(4);
        Drag(from, {from.x + c.dx, from.y});
        EXPECT_EQ(Grid().FrameWidth(), c.width) << c.dx;
        // The keys are drawn in the new columns, and none changed.
        EXPECT_EQ(PixelAt(Cell(6)), kKeyColor) << c.dx;
        EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6:6,6,6,6") << c.dx;
    }
}

TEST_F(MeshKeyDrag, TheCursorTellsWhatAPressWouldDo)
{
    MeshKeys("2 4* 6");
    View().RebuildRows();
    struct Case {
        const char* name;
        UINT tool;
        POINT at;
        LPCWSTR cursor;
    } cases[] = {
        {"selected key", 500, Cell(4), IDC_SIZEALL},
        {"selected key, slide", 501, Cell(4), IDC_SIZEALL},
        {"unselected key", 500, Cell(2), IDC_ARROW},
        {"range inside", 500, MeshRowCell(3), IDC_SIZEALL},
        {"range start", 500, MeshRowCell(2), IDC_SIZEWE},
        {"range end", 500, MeshRowCell(6), IDC_SIZEWE},
        {"past the range", 500, MeshRowCell(8), IDC_ARROW},
        {"end marker", 500, {Grid().ColumnCentre(View().ColumnCount()), 7}, IDC_SIZEWE},
        {"ruler", 500, {Grid().ColumnCentre(3), 7}, IDC_ARROW},
        {"zoom", 514, Cell(2), IDC_SIZEWE},
        {"create frame", 358, Cell(3), IDC_CROSS},
        {"mesh positions", 515, Cell(3), IDC_CROSS},
    };
    for (const Case& c : cases) {
        editor_->Execute(c.tool);
        // The cursors are system resource identifiers held in pointers, so comparing the pointers
        // is the right test; there is no text behind them.
        EXPECT_EQ(Grid().CursorAt(c.at), c.cursor) << c.name;
    }
}

TEST_F(MeshKeyView, PageHomeAndEndScrollTheFrames)
{
    ASSERT_EQ(morph_->put_NumFrames(400), S_OK);
    View().RebuildRows();
    RECT client{};
    GetClientRect(Grid().Handle(), &client);
    const int shown = client.right / Grid().FrameWidth();
    ASSERT_LT(shown, 300);
    Key(VK_NEXT);
    // The first column counts from 1, so one page is the distance from there. The next page down
    // and the page up must move by this same amount.
    const int page = Grid().FirstColumn() - 1;
    EXPECT_GE(page, shown - 1) << "a page of frames";
    Key(VK_NEXT);
    EXPECT_EQ(Grid().FirstColumn(), 1 + 2 * page);
    Key(VK_PRIOR);
    EXPECT_EQ(Grid().FirstColumn(), 1 + page);
    Key(VK_END);
    // Where the grid now draws frame 400, in client pixels: a value between 0 and the client's
    // width means it is visible.
    const int last = Grid().ColumnCentre(400);
    EXPECT_TRUE(last > 0 && last < client.right) << "the last frame is on screen";
    Key(VK_HOME);
    EXPECT_EQ(Grid().FirstColumn(), 1);
}

TEST_F(MeshKeyView, WithShiftPageHomeAndEndScrollTheRows)
{
    // Forty meshes beside the fixture's: more rows than the pane shows.
    for (int m = 0; m < 40; ++m) {
        Bstr name((L"Extra" + std::to_wstring(m)).c_str());
        ComPtr<IMesh> mesh;
        ASSERT_EQ(model_->CreateMesh(name.b, mesh.put()), S_OK);
    }
    View().RebuildRows();
    ASSERT_GT(View().Shown().size(), 40u);
    RECT client{};
    GetClientRect(View().Tree().Handle(), &client);
    const int page = int(client.bottom / kRowHeight);
    ASSERT_LT(page, 40);
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    // A sent key message says nothing about Shift, so the thread's key table is changed; the high
    // bit marks a key as down.
    keys[VK_SHIFT] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    struct Case {
        WPARAM key;
        int firstRow; // -1: the last rows shown
    } cases[] = {{VK_NEXT, page}, {VK_NEXT, 2 * page}, {VK_PRIOR, page}, {VK_END, -1}, {VK_HOME, 0}};
    for (const Case& c : cases) {
        Key(c.key);
        // The checks in this loop do not end the test when they fail, so the line that releases
        // Shift below is reached and later tests do not run with it held.
        if (c.firstRow >= 0)
            EXPECT_EQ(View().Tree().FirstRow(), c.firstRow) << c.key;
        else
            EXPECT_GE(View().Tree().FirstRow() + page, int(View().Shown().size()) - 1) << "the last row is shown";
    }
    EXPECT_EQ(Grid().FirstColumn(), 1) << "the frames stay";
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

TEST_F(MeshKeyView, ADoubleClickEditsTheKeyValues)
{
    // The asker takes skeletal key records, so a skeletal row is given one selected key before the
    // double click in the mesh grid.
    rows_.BuildSkeletalRows(kShowAll, skeleton_.Get(), morph_.Get());
    Keys(2, kTranslationKeys, "3*");
    editor_->View()->RebuildRows();
    int asked = 0;
    editor_->SetKeyValuesAsker([&](std::vector<KeyframeRecord>& records) {
        // Counts records, not calls: an asker called with an empty list would leave 0 and fail the
        // test.
        asked += int(records.size());
        return false;
    });
    SendMessageW(Grid().Handle(), WM_LBUTTONDBLCLK, 0, At(Cell(2)));
    EXPECT_EQ(asked, 1);
}

TEST_F(MeshKeyView, TheWaitingKeysBlinkUntilPlaced)
{
    CopyAndHold(2, 4);
    // The pixels of the placement's left edge, where its dotted frames run.
    auto edge = [&] {
        RECT client{};
        GetClientRect(Grid().Handle(), &client);
        CMemoryBitmap bitmap(client.right, client.bottom);
        PaintInto(Grid().Handle(), bitmap);
        std::vector<COLORREF> pixels;
        // The left border of column 4: its centre less half a column. Three pixels across and six
        // down cover a piece of the dotted frame in the first row below the ruler.
        const int x = Grid().ColumnCentre(4) - Grid().FrameWidth() / 2;
        for (int y = kRowHeight + 1; y < kRowHeight + 7; ++y)
            for (int dx = 0; dx < 3; ++dx)
                pixels.push_back(bitmap.Pixel(x + dx, y));
        return pixels;
    };
    const std::vector<COLORREF> shown = edge();
    EXPECT_TRUE(Grid().GhostFrameShown());
    // Timer 5 drives the blink. Sending its message by hand makes one tick at a known moment: the
    // first hides the frame, the second shows it again.
    SendMessageW(Grid().Handle(), WM_TIMER, 5, 0);
    EXPECT_FALSE(Grid().GhostFrameShown());
    EXPECT_NE(edge(), shown) << "the frame is drawn on one tick and not on the next";
    SendMessageW(Grid().Handle(), WM_TIMER, 5, 0);
    EXPECT_TRUE(Grid().GhostFrameShown());
    EXPECT_EQ(edge(), shown);
    Key(VK_ESCAPE);
    // KillTimer returns false when no such timer exists, so this proves that Escape had already
    // stopped it.
    EXPECT_FALSE(KillTimer(Grid().Handle(), 5)) << "the blink stops with the placement";
}

} // namespace
} // namespace kinovane::testing
