// Status panes and tool-bar buttons: layout, clicks, check groups and drop-downs.
#include "UiTestHost.h"

#include "UiBars.h"
#include "UiMessages.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Each pane has the default width of 50 and one pane takes what is left: the last when panes run
// from the left, the first when they run from the right. With three panes in 400 that leaves 400 -
// 2 * 50 = 300, so the spans are 100 to 400 or 0 to 300.
TEST(UiStatusBar, PanesFillTheBarFromEitherSide)
{
    struct Case {
        bool right;
        int panes;
        std::vector<std::pair<int, int>> spans;
    };
    const Case cases[] = {
        {false, 1, {{0, 400}}},
        {true, 1, {{0, 400}}},
        {false, 3, {{0, 50}, {50, 100}, {100, 400}}},
        {true, 3, {{0, 300}, {300, 350}, {350, 400}}},
    };
    for (const Case& c : cases) {
        UiFixture ui;
        std::string markup = "<ui><statusbar name='s' width='400' height='20' rightalign='";
        markup += c.right ? "true'>" : "false'>";
        for (int i = 0; i < c.panes; ++i)
            markup += "<statuspane text='p'/>";
        // The button tag is not one the status bar creates, so the child count of 0 below shows
        // that it was dropped while the panes around it were kept.
        ui.Load(markup + "<button/></statusbar></ui>");
        ui.Start();
        auto* bar = dynamic_cast<CUiStatusBar*>(ui.Find("s"));
        ASSERT_EQ(bar->GetPaneCount(), c.panes);
        EXPECT_EQ(bar->GetChildCount(), 0);
        const std::vector<RECT> rects = bar->PaneRects(bar->GetClientRect());
        for (int i = 0; i < c.panes; ++i) {
            EXPECT_EQ(rects[std::size_t(i)].left, c.spans[std::size_t(i)].first) << c.right << " pane " << i;
            EXPECT_EQ(rects[std::size_t(i)].right, c.spans[std::size_t(i)].second) << c.right << " pane " << i;
            const int middle = (c.spans[std::size_t(i)].first + c.spans[std::size_t(i)].second) / 2;
            EXPECT_EQ(bar->HitTestPane(middle, 10), i);
        }
        // 450 lies past the bar's right edge at 400, so even the pane that fills the rest must not
        // claim it.
        EXPECT_EQ(bar->HitTestPane(450, 10), -1);
        ui.PaintAll();
    }
}

TEST(UiStatusBar, ClicksAndPaneValues)
{
    UiFixture ui;
    ui.Load("<ui><statusbar name='s' y='100' width='400' height='20'><statuspane width='-7'/>"
            "<statuspane text=''/><statuspane/><statuspane text='Ready'/></statusbar></ui>");
    ui.Start();
    auto* bar = dynamic_cast<CUiStatusBar*>(ui.Find("s"));
    CEventLog log;
    log.Watch(bar, "click");
    log.Watch(bar, "doubleclick");
    // Starts as true so that the false expected below must have been written while the message was
    // handled.
    bool handled = true;
    // The bar sits at y 100 and is 20 high, so 110 is its middle row.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 110), &handled);
    EXPECT_FALSE(handled);
    ui.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(10, 110));
    EXPECT_EQ(log.events, (std::vector<std::string>{"click", "doubleclick"}));
    // Markup keeps a negative width as written; code stores 0.
    EXPECT_EQ(bar->GetPane(0)->GetWidth(), -7);
    bar->GetPane(0)->SetWidth(-7);
    EXPECT_EQ(bar->GetPane(0)->GetWidth(), 0);
    EXPECT_EQ(bar->GetPane(0)->SetAttribute("unknown", "1"), 1);
    ui.PaintAll();
    // A pane with a text (even empty) draws its separator; one without draws nothing.
    const std::vector<RECT> rects = bar->PaneRects(bar->GetClientRect());
    // The separator is two columns at the pane's right edge, shadow then highlight. Pane 0 now has
    // width 0, so pane 1 spans 0 to 50 and the columns are 48 and 49. The pane rectangles are
    // relative to the bar, but the bar starts at x 0, so only y needs the offset.
    EXPECT_EQ(ui.surface.Pixel(rects[1].right - 2, 110), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(ui.surface.Pixel(rects[1].right - 1, 110), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(rects[2].right - 2, 110), GetSysColor(COLOR_BTNFACE));
}

// Buttons: [0 push][1 group][2 group][3 group][4 separator][5 group][6 check][7 drop-down], each 30 wide.
struct ToolFixture : UiFixture {
    // The sink is the bar's parent, so it records what the bar sends upwards, while the log
    // records the bar's own events.
    ToolFixture()
    {
        Load("<ui><window name='sink' width='400' height='300'/></ui>");
        Start();
        sink = new CMessageSink;
        root.AddChild(sink, 0, 0);
        sink->SetRect({0, 0, 400, 300});
        bar = new CUiToolBar;
        sink->AddChild(bar, 0, 0);
        bar->SetRect({0, 0, 400, 30});
        const char* styles[] = {"button",    "checkgroup", "checkgroup",  "checkgroup",
                                "separator", "checkgroup", "checkbutton", "dropdown"};
        for (int i = 0; i < 8; ++i) {
            auto* button = new CUiToolBarButton(bar);
            button->SetAttribute("style", styles[i]);
            button->SetAttribute("width", "30");
            button->SetAttribute("id", std::to_string(100 + i).c_str());
            // The bar owns the button from here on. Index 99 is always out of range, which
            // appends, so the button's index equals i and its id is 100 + i.
            bar->InsertButton(button, 99);
        }
        // Tests compare whole message lists, so whatever the setup recorded has to go first.
        sink->messages.clear();
        for (const char* event : {"click", "dropdown", "doubleclick"})
            log.Watch(bar, event);
    }
    void ClickButton(int index)
    {
        // Asks the bar for the rectangle instead of computing index * 30, because the separator
        // stays 8 wide: button 5 spans 128 to 158.
        RECT r{};
        bar->GetButtonRect(index, &r);
        Click((r.left + r.right) / 2, 15);
    }
    // One character per button in index order, x for checked, so a whole bar compares as one
    // string.
    std::string Checks()
    {
        std::string checks;
        for (int i = 0; i < bar->GetButtonCount(); ++i)
            checks += bar->GetButton(i)->IsChecked() ? 'x' : '.';
        return checks;
    }
    CMessageSink* sink;
    CUiToolBar* bar;
    CEventLog log;
};

// Buttons 2 and 3 both start checked, a state that clicks alone could not produce, to show that
// one click clears every other member of the run. The separator ends the run: clicking 1 and then
// 5 leaves both checked. The check button 6 only toggles itself, so two clicks restore it.
TEST(UiToolBar, CheckGroupsAndCheckButtons)
{
    struct Case {
        std::vector<int> clicks;
        const char* checks;
    };
    const Case cases[] = {
        {{2}, "..x....."},    {{1, 3}, "...x...."},    {{1, 5}, ".x...x.."}, {{6}, "..xx..x."},
        {{6, 6}, "..xx...."}, {{3, 2, 1}, ".x......"}, {{0}, "........"},
    };
    for (const Case& c : cases) {
        ToolFixture ui;
        ui.bar->GetButton(2)->SetChecked(true);
        ui.bar->GetButton(3)->SetChecked(true);
        // The push button case starts with nothing checked, so its all-dots result shows that a
        // push button never becomes checked.
        if (c.clicks.front() == 0)
            ui.bar->GetButton(2)->SetChecked(false), ui.bar->GetButton(3)->SetChecked(false);
        for (int index : c.clicks)
            ui.ClickButton(index);
        EXPECT_EQ(ui.Checks(), c.checks) << c.clicks.size() << " clicks from " << c.clicks.front();
        // Every style sends exactly one command per click, in click order, even where the click
        // also changed checks.
        EXPECT_EQ(ui.sink->Of(UIM_COMMAND), c.clicks);
    }
}

TEST(UiToolBar, DropDownAndSeparatorClicks)
{
    ToolFixture ui;
    ui.ClickButton(7);
    EXPECT_EQ(ui.sink->Of(UIM_NOTIFY), std::vector<int>{7});
    EXPECT_EQ(ui.sink->Of(UIM_COMMAND), std::vector<int>{7});
    EXPECT_EQ(ui.log.events, (std::vector<std::string>{"dropdown", "click"}));
    ASSERT_GE(ui.sink->messages.size(), 2u);
    // The drop-down notice comes before the command.
    std::vector<UINT> order;
    // Hot changes depend on pointer movement and are left out, so that only the order of notice
    // and command is compared.
    for (const auto& m : ui.sink->messages)
        if (m.message != UIM_HOTCHANGE)
            order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{UIM_NOTIFY, UIM_COMMAND}));
    ui.log.events.clear();
    // A separator still sends the command and fires the click. Only the event log was cleared, so
    // the sink's list keeps the earlier 7.
    ui.ClickButton(4);
    EXPECT_EQ(ui.sink->Of(UIM_COMMAND), (std::vector<int>{7, 4}));
    EXPECT_EQ(ui.log.events, std::vector<std::string>{"click"});
}

// Button 0 spans 0 to 30 and button 1 spans 30 to 60, so x 15 and 20 are on the pressed button and
// 45 is on its neighbour.
TEST(UiToolBar, PressAndReleaseElsewhereSendsNothing)
{
    ToolFixture ui;
    ui.Send(WM_MOUSEMOVE, 0, Point(15, 15));
    EXPECT_EQ(ui.sink->Of(UIM_HOTCHANGE), std::vector<int>{0});
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(15, 15));
    EXPECT_EQ(ui.bar->GetHotState(), 2);
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(45, 15));
    EXPECT_EQ(ui.bar->GetHotState(), 0); // shown unpressed off the button
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(20, 15));
    EXPECT_EQ(ui.bar->GetHotState(), 2);
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(45, 15));
    ui.Send(WM_LBUTTONUP, 0, Point(45, 15));
    EXPECT_TRUE(ui.sink->Of(UIM_COMMAND).empty());
    EXPECT_TRUE(ui.log.events.empty());
    EXPECT_EQ(ui.bar->GetHot(), -1);
    EXPECT_FALSE(ui.bar->IsTracking());
    // Button 1 never became hot although the pointer was over it during the press. Going between
    // looks 2 and 0 on the same index sends nothing either, so only entering and the final reset
    // are reported.
    EXPECT_EQ(ui.sink->Of(UIM_HOTCHANGE), (std::vector<int>{0, -1}));
}

TEST(UiToolBar, ButtonSizes)
{
    UiFixture ui;
    ui.Start();
    auto* bar = new CUiToolBar;
    ui.root.AddChild(bar, 0, 0);
    struct Case {
        const char* style;
        const char* width;
        int expectedWidth, expectedHeight;
    };
    // An empty button measures 8 and a drop-down adds 12 for a total of 20. A separator ignores
    // its set width of 50, and a width of -1 means measured, just like no width at all.
    const Case cases[] = {{"button", nullptr, 8, 8},
                          {"dropdown", nullptr, 20, 8},
                          {"separator", "50", 8, 8},
                          {"button", "33", 33, 8},
                          {"checkbutton", "-1", 8, 8}};
    for (const Case& c : cases) {
        // Built on the stack and never inserted, so the bar does not own it. The bar must still
        // outlive it, because the button's destructor releases its images through the bar.
        CUiToolBarButton button(bar);
        button.SetAttribute("style", c.style);
        if (c.width)
            button.SetAttribute("width", c.width);
        EXPECT_EQ(button.GetWidth(&ui.screen), c.expectedWidth) << c.style;
        EXPECT_EQ(button.GetHeight(), c.expectedHeight) << c.style;
    }
    CUiToolBarButton labelled(bar);
    labelled.SetText("Save");
    int tw = 0, th = 0;
    ui.screen.GetTextExtent("Save", 4, &tw, &th);
    // The text's measured width plus the same 8 that an empty button has.
    EXPECT_EQ(labelled.GetWidth(&ui.screen), tw + 8);
    EXPECT_EQ(TextOf(&labelled, "id"), "0");
    // The id is above 2147483647, so it checks that ids are parsed and returned as unsigned over
    // the full 32 bits.
    labelled.SetAttribute("id", "4000000000");
    EXPECT_EQ(labelled.GetId(), 4000000000u);
}

// Messages need a parent to go to, but the click event does not, so it must still fire when the
// command has no receiver.
TEST(UiToolBar, WithoutAParentNobodyIsTold)
{
    UiFixture ui;
    ui.Start();
    auto* bar = new CUiToolBar;
    ui.root.AddChild(bar, uiStylePopup, 0);
    bar->SetRect({0, 0, 200, 30});
    auto* button = new CUiToolBarButton(bar);
    button->SetAttribute("width", "30");
    bar->InsertButton(button, 0);
    CEventLog log;
    log.Watch(bar, "click");
    ui.Click(10, 10);
    EXPECT_EQ(log.events, std::vector<std::string>{"click"});
}

// Moving button 7 to the front shifts the others up by one, so id 100 is found at index 1.
// Deleting the new front button leaves seven in their first order, which makes index 7 out of
// range and puts the separator back at 4.
TEST(UiToolBar, ButtonsMoveAndDelete)
{
    ToolFixture ui;
    EXPECT_EQ(ui.bar->MoveButton(7, 0), 1);
    EXPECT_EQ(ui.bar->GetButton(0)->GetId(), 107u);
    EXPECT_EQ(ui.bar->FindButtonById(100), 1);
    EXPECT_EQ(ui.bar->MoveButton(8, 0), 0);
    EXPECT_EQ(ui.bar->DeleteButton(0), 1);
    EXPECT_EQ(ui.bar->DeleteButton(7), 0);
    RECT r{1, 1, 1, 1};
    EXPECT_EQ(ui.bar->GetButtonRect(9, &r), 0);
    EXPECT_TRUE(IsRectEmpty(&r));
    ASSERT_EQ(ui.bar->GetButtonRect(1, &r), 1);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right, 60);
    ASSERT_EQ(ui.bar->GetButtonRect(4, &r), 1); // the separator is 8 wide
    EXPECT_EQ(r.right - r.left, 8);
    ui.bar->SetDir(1, false);
    // Stacked vertically, button 0 covers y 0 to 8 and button 1 covers 8 to 16, so y 12 hits
    // button 1.
    EXPECT_EQ(ui.bar->HitTestButton(5, 12), 1); // buttons 8 high when vertical
}

} // namespace
} // namespace kinovane::testing
