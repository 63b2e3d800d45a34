// The header: sizing, moving and sorting its columns with the mouse.
#include "UiTestHost.h"

#include "UiHeader.h"
#include "UiMessages.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Three columns 100 wide from x = 10: A [10, 110), B [110, 210), C [210, 310).
struct HeaderFixture : UiFixture {
    // The captions take 300 of the header's 380 pixels, which leaves an empty stretch at the right
    // for the tests. Both the click and the event with the empty name go into one log, so their
    // order can be checked.
    HeaderFixture()
    {
        Load("<ui><window name='sink' width='400' height='300'>"
             "<header name='h' x='10' y='10' width='380' height='24'>"
             "<headeritem text='A' width='100'/><headeritem text='B' width='100'/>"
             "<headeritem text='C' width='100'/></header></window></ui>");
        Start();
        header = dynamic_cast<CUiHeader*>(Find("h"));
        log.Watch(header, "click");
        log.Watch(header, "");
    }
    std::string Order()
    {
        std::string order;
        for (int i = 0; i < header->GetItemCount(); ++i)
            order += header->GetItem(i)->GetText();
        return order;
    }
    // Takes root coordinates, so header positions need 10 added. One move must both start the drag
    // and set its target; the release point equals the last move.
    void Drag(int from, int to)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(from, 20));
        Send(WM_MOUSEMOVE, MK_LBUTTON, Point(to, 20));
        Send(WM_LBUTTONUP, 0, Point(to, 20));
    }
    CUiHeader* header;
    CEventLog log;
};

TEST(UiHeader, HitTestFindsItemsDividersAndInsertPositions)
{
    HeaderFixture ui;
    struct Case {
        int x;
        int item, divider, insert;
    };
    // x in the header's coordinates.
    const Case cases[] = {{3, 0, -1, 0},   {50, 0, -1, 0},  {51, 0, -1, 1},  {95, 0, 0, 1},   {103, 1, 0, 1},
                          {150, 1, -1, 1}, {160, 1, -1, 2}, {305, -1, 2, 3}, {330, -1, -1, 3}};
    for (const Case& c : cases) {
        // 99 is no possible answer, so an output left unwritten shows up.
        int divider = 99, insert = 99;
        EXPECT_EQ(ui.header->HitTest(c.x, 5, &divider, &insert), c.item) << c.x;
        EXPECT_EQ(divider, c.divider) << c.x;
        EXPECT_EQ(insert, c.insert) << c.x;
    }
}

TEST(UiHeader, DraggingADividerSizesItsItem)
{
    HeaderFixture ui;
    ui.Drag(10 + 98, 10 + 140);
    // The pointer moves 42 pixels from 98 to 140, so 100 becomes 142.
    EXPECT_EQ(ui.header->GetItem(0)->GetWidth(), 142);
    EXPECT_EQ(ui.header->GetResizingItem(), -1);
    // B now spans [142, 242); past its left edge the width stops at 0.
    ui.Drag(10 + 240, 0);
    // From root x 250 to 0 the sum is 100 - 250 = -150, which is held at 0.
    EXPECT_EQ(ui.header->GetItem(1)->GetWidth(), 0);
    EXPECT_TRUE(ui.log.events.empty());
}

TEST(UiHeader, ClicksSortAndFlip)
{
    HeaderFixture ui;
    // Put in as the header's parent to record the commands it sends. It starts at (0, 0), so the
    // header's position on the root stays the same.
    auto* sink = new CMessageSink;
    ui.root.AddChild(sink, 0, 0);
    sink->SetRect({0, 0, 400, 300});
    ui.header->SetParent(sink);
    ui.Click(10 + 50, 20);
    EXPECT_EQ(ui.header->GetSortColumn(), 0);
    // Column 0 is the sort column from the start, so even the first click flips the direction,
    // from 1 to 0.
    EXPECT_EQ(ui.header->GetSortDirection(), 0);
    ui.Click(10 + 50, 20);
    EXPECT_EQ(ui.header->GetSortDirection(), 1);
    ui.Click(10 + 150, 20);
    EXPECT_EQ(ui.header->GetSortColumn(), 1);
    EXPECT_EQ(ui.header->GetSortDirection(), 1);
    // The event with the empty name marks a flip and comes before the click. The third click
    // changes the column without flipping, so it logs only "click".
    EXPECT_EQ(ui.log.events, (std::vector<std::string>{"", "click", "", "click", "click"}));
    EXPECT_EQ(sink->Of(UIM_COMMAND), (std::vector<int>{0, 0, 1}));
    // A press that moves less than three pixels is still a click.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10 + 250, 20));
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(10 + 252, 20));
    ui.Send(WM_LBUTTONUP, 0, Point(10 + 252, 20));
    EXPECT_EQ(ui.header->GetSortColumn(), 2);
    EXPECT_EQ(ui.Order(), "ABC");
}

TEST(UiHeader, MovingItemsKeepsTheSortColumn)
{
    struct Case {
        int from, to; // header x of the press and the release
        const char* order;
        int sort;
    };
    // Sort column B (index 1) before each move.
    const Case cases[] = {
        {50, 260, "BCA", 0}, {50, 140, "ABC", 1}, {50, 60, "ABC", 1}, {250, 20, "CAB", 2}, {150, 310 + 5, "ACB", 2}};
    for (const Case& c : cases) {
        HeaderFixture ui;
        ui.header->SetAttribute("filteritem", "1");
        ui.Drag(10 + c.from, 10 + c.to);
        EXPECT_EQ(ui.Order(), c.order) << c.from << "->" << c.to;
        EXPECT_EQ(ui.header->GetSortColumn(), c.sort) << c.from << "->" << c.to;
        // The release must leave no trace of the gesture, even where the order didn't change.
        EXPECT_EQ(ui.header->GetDraggingItem(), -1);
        EXPECT_EQ(ui.header->GetHotItem(), -1);
    }
}

TEST(UiHeader, HoverHighlightsAndPaintsTheItem)
{
    HeaderFixture ui;
    ui.Send(WM_MOUSEMOVE, 0, Point(10 + 150, 20));
    EXPECT_EQ(ui.header->GetHotItem(), 1);
    EXPECT_EQ(ui.header->GetHotState(), 1);
    // Hovering alone takes the capture, with no button pressed.
    EXPECT_TRUE(ui.header->HasCapture());
    ui.PaintAll();
    // Header x 105 is in the hovered B, x 5 in A, which keeps the plain face colour.
    EXPECT_EQ(ui.surface.Pixel(10 + 105, 12), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(10 + 5, 12), GetSysColor(COLOR_BTNFACE));
    // 350 is still inside the header but behind the last caption, where both highlight and capture
    // end.
    ui.Send(WM_MOUSEMOVE, 0, Point(10 + 350, 20));
    EXPECT_EQ(ui.header->GetHotItem(), -1);
    EXPECT_FALSE(ui.header->HasCapture());
}

TEST(UiHeader, HiddenItemsTakeNoRoom)
{
    HeaderFixture ui;
    ui.header->GetItem(0)->SetAttribute("visible", "false");
    int divider = 0;
    // With A hidden, B moves to [0, 100) and C to [100, 200), but they keep their indices 1 and 2.
    EXPECT_EQ(ui.header->HitTest(50, 5, &divider, nullptr), 1);
    EXPECT_EQ(ui.header->HitTest(150, 5, &divider, nullptr), 2);
    ui.header->GetItem(2)->SetWidth(-5);
    EXPECT_EQ(ui.header->GetItem(2)->GetWidth(), 0);
}

} // namespace
} // namespace kinovane::testing
