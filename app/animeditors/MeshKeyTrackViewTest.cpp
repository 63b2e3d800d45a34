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

constexpr char kSettings[] = "Software\\Kinovane Tests\\MeshKeyTrackViewTest";

// The Keyframe Editor in its vertex mode over the mesh-key fixture, with
// keys at frames 2 and 6.
class MeshKeyView : public MeshKeyFixture {
protected:
    void SetUp() override
    {
        MeshKeyFixture::SetUp();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        for (LONG frame : {2, 6}) {
            std::vector<tagVertex3d> vertices(4, tagVertex3d{float(frame), 0, 0});
            ComPtr<IMeshKey> key;
            ASSERT_EQ(list_->CreateFrame(frame, vertices.data(), 4, key.put()), S_OK);
        }
        host_->selectedAnimation = morph_;
        host_->window = main_.Handle();
        handler_->Clear();
        editor_ = OpenEditor(main_.Handle(), kSettings);
        ASSERT_TRUE(editor_);
        editor_->Execute(535);
        PumpMessages();
    }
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
    int Position(int row)
    {
        const std::vector<int>& shown = View().Shown();
        const auto it = std::find(shown.begin(), shown.end(), row);
        return it == shown.end() ? -1 : int(it - shown.begin());
    }
    POINT Cell(LONG frame) { return {Grid().ColumnCentre(frame), Grid().RowTop(Position(View().ListRow())) + 7}; }
    static LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
    void Click(POINT p)
    {
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(p));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(p));
    }
    void Key(WPARAM key) { SendMessageW(Grid().Handle(), WM_KEYDOWN, key, 0); }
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
        Click(Cell(frame));
        editor_->Execute(32920);
        editor_->Execute(command);
        ASSERT_TRUE(Grid().Pasting());
        const POINT grab = Cell(Grid().PasteColumn());
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(grab));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(Cell(column)));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(Cell(column)));
        ASSERT_TRUE(Grid().Pasting());
        ASSERT_EQ(Grid().PasteColumn(), column);
    }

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
    EXPECT_EQ(PixelAt(Cell(2)), kKeyColor);
    EXPECT_EQ(PixelAt(Cell(4)), GetSysColor(COLOR_BTNFACE));
    Click(Cell(6));
    EXPECT_EQ(PixelAt(Cell(6)), kSelectedKeyColor);
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6*:6,6,6,6");
    editor_->Execute(534);
    EXPECT_FALSE(IsWindowVisible(View().Handle()));
    EXPECT_TRUE(IsWindowVisible(editor_->View()->Handle()));
}

TEST_F(MeshKeyView, CopyingNoKeyPlacesNothing)
{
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
    SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(last));
    SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(to));
    SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(to));
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 10:6,6,6,6");
    EXPECT_EQ(LastUndo(), L"Scale Keys");
}

TEST_F(MeshKeyView, TheEndMarkerSetsTheLengthButNeverBelowOneFrame)
{
    struct Case {
        LONG to, frames;
    } cases[] = {{15, 14}, {1, 14}, {0, 14}, {5, 4}};
    for (const Case& c : cases) {
        const POINT marker{Grid().ColumnCentre(View().ColumnCount()), 7};
        const POINT to{Grid().ColumnCentre(c.to), 7};
        SendMessageW(Grid().Handle(), WM_LBUTTONDOWN, 0, At(marker));
        SendMessageW(Grid().Handle(), WM_MOUSEMOVE, 0, At(to));
        SendMessageW(Grid().Handle(), WM_LBUTTONUP, 0, At(to));
        EXPECT_EQ(NumFramesOf(morph_.Get()), c.frames) << "to column " << c.to;
    }
}

TEST_F(MeshKeyView, TheRowMenuSelectsTheKeysOfTheSelectedRows)
{
    View().Tree().RowCommand(33143);
    EXPECT_EQ(MeshState(), "frames 10 2:2,2,2,2 6:6,6,6,6") << "no row selected";
    const int meshRow = View().Rows()[View().ListRow()].parent;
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

} // namespace
} // namespace kinovane::testing
