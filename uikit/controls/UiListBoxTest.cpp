// The list box and the tree view: items, selection, scrolling and events.
#include "UiTestHost.h"

#include "UiListBox.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// A list of 150 by 95 pixels at (10, 10), which shows five rows of the default height 19. Its
// parent is a sink that records messages, and the list's id there is 9. Row i starts at 10 + 19 *
// i in the root's coordinates, which the mouse and pixel checks below rely on.
struct ListFixture : UiFixture {
    explicit ListFixture(int items = 10, int height = 95)
    {
        Start();
        sink = new CMessageSink;
        root.AddChild(sink, 0, 0);
        sink->SetRect({0, 0, 400, 300});
        list = new CUiListBox;
        sink->AddChild(list, 0, 9);
        list->SetRect({10, 10, 160, 10 + height});
        for (int i = 0; i < items; ++i) {
            auto* item = new CUiListItem(list);
            item->SetText(("item " + std::to_string(i)).c_str());
            list->AddItem(item);
        }
        log.Watch(list, "selchange");
        log.Watch(list, "click");
        log.Watch(list, "doubleclick");
    }
    CMessageSink* sink;
    CUiListBox* list;
    CEventLog log;
};

TEST(UiListBox, KeysMoveTheSelectionWithinTheItems)
{
    struct Case {
        int start;
        WPARAM key;
        int expected;
    };
    // Up from -1 asks for -2 and down from 9 asks for 10; both are refused, so the index stays and
    // nothing is sent.
    const Case cases[] = {{-1, VK_DOWN, 0}, {-1, VK_RIGHT, 0}, {-1, VK_UP, -1}, {0, VK_UP, 0},
                          {3, VK_LEFT, 2},  {9, VK_DOWN, 9},   {8, VK_DOWN, 9}};
    for (const Case& c : cases) {
        ListFixture ui;
        // Setting the attribute raises no event, so the log holds only what the key caused.
        ui.list->SetAttribute("selection", std::to_string(c.start).c_str());
        ui.list->SetFocus(true);
        ui.Send(WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(ui.list->GetCurSel(), c.expected) << c.start << " key " << c.key;
        const bool changed = c.start != c.expected;
        EXPECT_EQ(ui.log.events, changed ? std::vector<std::string>{"selchange"} : std::vector<std::string>{});
        if (changed) {
            ASSERT_EQ(ui.sink->messages.size(), 1u);
            EXPECT_EQ(ui.sink->messages[0].message, UINT(WM_COMMAND));
            EXPECT_EQ(ui.sink->messages[0].wparam, 9u);
            EXPECT_EQ(ui.sink->messages[0].lparam, c.expected);
        }
    }
}

TEST(UiListBox, BarsFollowTheItemsThatFit)
{
    struct Case {
        int items, height;
        bool vertVisible;
        int page;
    };
    // 95 / 19 gives a page of 5, too small for ten rows; 190 / 19 gives 10, which just fits them.
    // An empty list still has its page of 5.
    const Case cases[] = {{10, 95, true, 5}, {10, 190, false, 10}, {0, 95, false, 5}};
    for (const Case& c : cases) {
        ListFixture ui(c.items, c.height);
        EXPECT_EQ(ui.list->VertBar().IsVisible(), c.vertVisible) << c.items << " in " << c.height;
        EXPECT_EQ(ui.list->VertBar().GetPageSize(), c.page) << c.items << " in " << c.height;
        // Narrow items never need the horizontal bar: its range is the client width in tens.
        EXPECT_FALSE(ui.list->HorzBar().IsVisible());
        const RECT client = ui.list->GetClientRect();
        EXPECT_EQ(ui.list->HorzBar().GetMax(), (client.right - client.left) / 10);
    }
}

TEST(UiListBox, MouseSelectsAndClicks)
{
    ListFixture ui;
    // The point lies 43 pixels below the list's top, and 43 / 19 is row 2.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 10 + 19 * 2 + 5));
    EXPECT_EQ(ui.list->GetCurSel(), 2);
    EXPECT_TRUE(ui.list->HasFocus());
    ui.Send(WM_LBUTTONUP, 0, Point(20, 10 + 19 * 2 + 5));
    EXPECT_EQ(ui.log.events, (std::vector<std::string>{"selchange", "click"}));
    // Scrolled by three items, the same point names item 5.
    ui.list->VertBar().SetPos(3, false);
    ui.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(20, 10 + 19 * 2 + 5));
    EXPECT_EQ(ui.list->GetCurSel(), 5);
    EXPECT_EQ(ui.log.events.back(), "doubleclick");
    // Below the last item nothing changes.
    ListFixture few(2, 95);
    // 80 / 19 is row 4, past the two items, so SetCurSel refuses it.
    few.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 10 + 80));
    EXPECT_EQ(few.list->GetCurSel(), -1);
}

TEST(UiListBox, HotTrackingAndWheel)
{
    ListFixture ui;
    // Without hot tracking a move over row 0 selects nothing.
    ui.Send(WM_MOUSEMOVE, 0, Point(20, 15));
    EXPECT_EQ(ui.list->GetCurSel(), -1);
    ui.list->SetAttribute("hottracking", "TRUE");
    ui.Send(WM_MOUSEMOVE, 0, Point(20, 10 + 19 + 2));
    EXPECT_EQ(ui.list->GetCurSel(), 1);
    ui.list->SetFocus(true);
    // WORD keeps the bits of the negative delta in the upper half of wParam, where it reads back
    // as a signed 16-bit number; a negative turn scrolls down.
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    EXPECT_GT(ui.list->VertBar().GetPos(), 0);
}

TEST(UiListBox, RemovingItemsKeepsTheSelectionIndex)
{
    ListFixture ui;
    ui.list->SetCurSel(4);
    // The first call removes the selected row itself and the second is out of range, so nine items
    // remain and the index stays 4.
    ui.list->RemoveItem(4);
    ui.list->RemoveItem(40);
    EXPECT_EQ(ui.list->GetItemCount(), 9);
    EXPECT_EQ(ui.list->GetCurSel(), 4);
    EXPECT_EQ(ui.list->GetItem(9), nullptr);
    EXPECT_EQ(ui.list->GetItem(-1), nullptr);
    char text[16] = {};
    ui.list->GetValueText(text, sizeof text);
    EXPECT_STREQ(text, "4");
}

TEST(UiListBox, MarkupItemsCarryNothing)
{
    UiFixture ui;
    // The button is not a tag the list box makes, so only the two list items are counted.
    ui.Load("<ui><listbox name='l' width='100' height='60' itemheight='0'>"
            "<listitem text='a'/><listitem/><button/></listbox><tree name='t' width='50' height='50'/></ui>");
    ui.Start();
    auto* list = dynamic_cast<CUiListBox*>(ui.Find("l"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItem(0)->GetText(), "");
    // The item answers 1 without storing anything; its text can only come from SetText.
    EXPECT_EQ(list->GetItem(0)->SetAttribute("text", "x"), 1);
    EXPECT_EQ(list->GetChildCount(), 3); // the corner and the two bars
    // An item height of 0 maps no point to an item and paints nothing.
    EXPECT_EQ(list->ItemFromPoint(5, 30), -1);
    ui.PaintAll();
    char type[16] = {};
    ui.Find("t")->GetTypeName(type, sizeof type);
    EXPECT_STREQ(type, "Tree");
}

TEST(UiListBox, SelectedRowPaintsInHighlight)
{
    ListFixture ui;
    ui.list->SetCurSel(1);
    ui.list->SetFocus(true);
    ui.PaintAll();
    // Row 1 spans 29 to 48, so y 39 is near its middle, and x 120 lies well right of the short
    // text, where only the background shows.
    EXPECT_EQ(ui.surface.Pixel(120, 10 + 19 + 10), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(120, 10 + 10), GetSysColor(COLOR_WINDOW));
    // Once the host loses the focus, the selected row is drawn in state 4, which shows as the
    // button face colour and not the highlight.
    ui.root.hostFocus = false;
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(120, 10 + 19 + 10), GetSysColor(COLOR_BTNFACE));
}

TEST(UiListBox, AListSmallerThanItsBarsStillPaintsItsEdgeAndBars)
{
    // 40 x 20 with a sunken edge: both bars show and leave no client area.
    ListFixture ui(2);
    ui.list->SetAttribute("edge", "sunken");
    ui.list->SetRect({10, 10, 50, 30});
    ui.PaintAll();
    // A pixel outside the list serves as the reference: an area that was not painted would still
    // have this colour.
    const COLORREF outside = ui.surface.Pixel(5, 5);
    EXPECT_NE(ui.surface.Pixel(10, 10), outside) << "the edge";
    EXPECT_NE(ui.surface.Pixel(20, 20), outside) << "the horizontal bar";
    EXPECT_NE(ui.surface.Pixel(40, 20), outside) << "the corner";
}

} // namespace
} // namespace kinovane::testing
