// Group, reference and dialog box.
#include "UiTestHost.h"

#include "UiGroup.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

TEST(UiGroup, CoversItsParentAndIsNeverHit)
{
    UiFixture ui;
    // The x and width given to the group must have no effect: it takes the position and size of
    // the dialog around it.
    ui.Load("<ui><dialog name='d' x='10' y='20' width='200' height='100'>"
            "<group name='g' x='99' width='5'><button name='b' x='5' y='5' width='20' height='20'/></group>"
            "</dialog></ui>");
    ui.Start();
    CUiElement* g = ui.Find("g");
    EXPECT_EQ(g->GetX(), 10);
    EXPECT_EQ(g->GetY(), 20);
    EXPECT_EQ(g->GetWidth(), 200);
    EXPECT_EQ(g->GetHeight(), 100);
    // Its children are offset by the dialog's position inside the dialog.
    const RECT b = ui.Find("b")->GetRectInTop();
    // Dialog, group and button offsets add up: 10 + 10 + 5 = 25 across and 20 + 20 + 5 = 45 down.
    EXPECT_EQ(b.left, 10 + 10 + 5);
    EXPECT_EQ(b.top, 20 + 20 + 5);
    EXPECT_EQ(ui.root.HitTest(12 + 10 + 5, 40 + 5), ui.Find("b"));
    // This point lies in the rectangles of both the dialog and the group but not on the button, so
    // the hit falls through to the dialog.
    EXPECT_EQ(ui.root.HitTest(200, 100), ui.Find("d")); // the group itself is never hit
    // With no parent to copy from, the size stays 0.
    CUiGroup lone;
    EXPECT_EQ(lone.GetWidth(), 0);
}

TEST(UiRef, CarriesALinkAndLetsClicksThrough)
{
    UiFixture ui;
    // The use element has the same rectangle as the button and comes later, so it would win the
    // hit test if it could be hit at all.
    ui.Load("<ui><button name='under' x='0' y='0' width='100' height='100'/>"
            "<use name='u' x='0' y='0' width='100' height='100' link='pane:Tools'/></ui>");
    ui.Start();
    EXPECT_EQ(TextOf(ui.Find("u"), "link"), "pane:Tools");
    EXPECT_EQ(ui.root.HitTest(50, 50), ui.Find("under"));
    char type[8];
    ui.Find("u")->GetTypeName(type, sizeof type);
    EXPECT_STREQ(type, "Ref");
}

TEST(UiDialogBox, DrawsItsEdgeCaptionAndBackground)
{
    UiFixture ui;
    ui.Load("<ui><dialog name='d' x='10' y='10' width='200' height='120' edge='raised' showcaption='true' "
            "caption='Options'/></ui>");
    ui.Start();
    ui.PaintAll();
    auto* d = dynamic_cast<CUiDialogBox*>(ui.Find("d"));
    // The base edge stays flat with no frame width although the markup says raised. The pixels
    // below still show a raised edge, so the dialog paints it within its own rectangle.
    EXPECT_EQ(d->GetEdge(), uiEdgeFlat);
    EXPECT_EQ(d->GetFrameWidth(), 0);
    EXPECT_TRUE(d->IsModal());
    EXPECT_EQ(ui.surface.Pixel(10, 50), GetSysColor(COLOR_BTNHIGHLIGHT)); // raised edge, outer left line
    EXPECT_EQ(ui.surface.Pixel(11, 50), GetSysColor(COLOR_3DLIGHT));
    // The dialog spans x 10 to 209, so this is its last column.
    EXPECT_EQ(ui.surface.Pixel(209, 50), GetSysColor(COLOR_3DDKSHADOW));
    // The caption strip: 19 pixels below the edge, inactive at first.
    EXPECT_EQ(ui.surface.Pixel(200, 13), GetSysColor(COLOR_INACTIVECAPTION));
    // The edge takes two rows, so the caption fills rows 12 to 30 and the background starts at row
    // 31.
    EXPECT_EQ(ui.surface.Pixel(200, 12 + 18), GetSysColor(COLOR_INACTIVECAPTION));
    EXPECT_EQ(ui.surface.Pixel(200, 12 + 19), GetSysColor(COLOR_WINDOW));

    ui.screen.invalidated.clear();
    ui.root.ClearDirtyRects();
    // State 0 is the active caption, as the colour at the end of the test shows. The dirty list
    // was emptied before, so it holds only what this call adds.
    d->SetCaptionState(0);
    ASSERT_EQ(ui.root.GetDirtyRects().size(), 1u);
    const RECT strip = ui.root.GetDirtyRects()[0];
    EXPECT_EQ(strip.top, 10);
    EXPECT_EQ(strip.bottom - strip.top, 19);
    d->SetCaptionState(0); // unchanged: nothing more
    EXPECT_EQ(ui.root.GetDirtyRects().size(), 1u);
    ui.root.Paint(&ui.screen, ui.root.GetRect());
    EXPECT_EQ(ui.surface.Pixel(200, 13), GetSysColor(COLOR_ACTIVECAPTION));
}

TEST(UiDialogBox, AttributesReadBack)
{
    UiFixture ui;
    // Attributes can be read back without starting the root. 'no' counts as false, and showcaption
    // is false when the markup leaves it out.
    ui.Load("<ui><dialog name='d' modal='false' center='no' caption='Hi'/></ui>");
    auto* d = dynamic_cast<CUiDialogBox*>(ui.Find("d"));
    EXPECT_FALSE(d->IsModal());
    EXPECT_FALSE(d->IsCentered());
    EXPECT_EQ(TextOf(d, "caption"), "Hi");
    EXPECT_EQ(TextOf(d, "showcaption"), "false");
}

TEST(UiPainting, OnlyDirtyElementsPaintAndBordersFrameThem)
{
    UiFixture ui;
    ui.Load("<ui><window name='a' x='0' y='0' width='50' height='50' border='true'/>"
            "<window name='b' x='100' y='0' width='50' height='50' edge='sunken'/></ui>");
    ui.Start();
    // Fills the surface with a colour the controls don't use, so a pixel that still has it was not
    // painted.
    ui.surface.Clear(RGB(1, 2, 3));
    ui.root.Paint(&ui.screen, ui.root.GetRect()); // nothing is dirty
    EXPECT_EQ(ui.surface.Pixel(25, 25), RGB(1, 2, 3));
    ui.Find("a")->Invalidate();
    ui.root.Paint(&ui.screen, ui.root.GetRect());
    EXPECT_EQ(ui.surface.Pixel(25, 25), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(ui.surface.Pixel(0, 0), RGB(0, 0, 0));    // the border
    EXPECT_EQ(ui.surface.Pixel(125, 25), RGB(1, 2, 3)); // not dirty
    // Painting uses up the dirty list, so a second Paint would have nothing to do.
    EXPECT_TRUE(ui.root.GetDirtyRects().empty());
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(100, 0), GetSysColor(COLOR_BTNSHADOW)); // sunken edge
}

} // namespace
} // namespace kinovane::testing
