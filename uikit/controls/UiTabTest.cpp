// The tab control: selection, pages, scrolling the strip and notifications.
#include "UiTestHost.h"

#include "UiMessages.h"
#include "UiTab.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Five tabs of 60 pixels; the strip starts 5 pixels in, so a tab control
// 205 wide has a strip 200 wide.
struct TabFixture : UiFixture {
    explicit TabFixture(int width = 205)
    {
        std::string markup = "<ui><window name='sink' width='400' height='300'><tab name='t' width='" +
                             std::to_string(width) + "' height='150'>";
        for (int i = 0; i < 5; ++i)
            markup += "<tabitem text='T" + std::to_string(i) + "' length='60'><tabpage name='p" + std::to_string(i) +
                      "'><button name='b" + std::to_string(i) + "' width='40' height='20'/></tabpage></tabitem>";
        Load(markup + "</tab></window></ui>");
        Start();
        tab = dynamic_cast<CUiTab*>(Find("t"));
        sink = new CMessageSink;
        root.AddChild(sink, 0, 0);
        sink->SetRect({0, 0, 400, 300});
        tab->SetParent(sink);
        log.Watch(tab, "selchange");
    }
    CUiElement* Page(int i) { return Find(("p" + std::to_string(i)).c_str()); }
    CUiTab* tab;
    CMessageSink* sink;
    CEventLog log;
};

TEST(UiTab, OverflowShowsTheScrollerWithItsRange)
{
    struct Case {
        int width;
        bool shown;
        int max;
    };
    const Case cases[] = {{205, true, 3}, {305, false, 1}, {405, false, 0}};
    for (const Case& c : cases) {
        TabFixture ui(c.width);
        EXPECT_EQ(ui.tab->Scroller().IsVisible(), c.shown) << c.width;
        EXPECT_EQ(ui.tab->Scroller().GetMax(), c.max) << c.width;
        EXPECT_EQ(ui.tab->Scroller().GetPos(), 0);
    }
}

TEST(UiTab, SelectingShowsOnlyThatPage)
{
    TabFixture ui;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ui.Page(i)->IsVisible());
    // Pages are children of the tab control, not of their items.
    EXPECT_EQ(ui.Page(2)->GetParent(), ui.tab);
    ui.tab->SetAttribute("sel", "1");
    EXPECT_TRUE(ui.Page(1)->IsVisible());
    EXPECT_TRUE(ui.log.events.empty());
    EXPECT_TRUE(ui.sink->messages.empty());
    RECT page{};
    ui.tab->GetPageRect(&page);
    EXPECT_EQ(ui.Page(1)->GetRect().top, page.top + 2);
    ui.tab->SetCurSel(2, true);
    EXPECT_FALSE(ui.Page(1)->IsVisible());
    EXPECT_TRUE(ui.Page(2)->IsVisible());
    EXPECT_EQ(ui.log.events, std::vector<std::string>{"selchange"});
    EXPECT_EQ(ui.sink->Of(UIM_COMMAND), std::vector<int>{2});
    ui.tab->SetCurSel(-1, true);
    EXPECT_FALSE(ui.Page(2)->IsVisible());
    EXPECT_EQ(ui.log.events.size(), 2u);
    EXPECT_EQ(ui.sink->Of(UIM_COMMAND), (std::vector<int>{2, -1}));
}

TEST(UiTab, ClicksSelectAndBringTabsIntoView)
{
    TabFixture ui;
    // Tabs at x 5..65, 65..125, 125..185; the third ends past 200 - 30.
    ui.Click(30, 10);
    EXPECT_EQ(ui.tab->GetCurSel(), 0);
    ui.Click(150, 10);
    EXPECT_EQ(ui.tab->GetCurSel(), 2);
    EXPECT_EQ(ui.tab->GetFirstVisible(), 1);
    // The fifth tab starts past the strip's end less the scroller: it becomes
    // the first visible one as far as the range allows.
    ui.tab->SetCurSel(4, false);
    EXPECT_EQ(ui.tab->GetFirstVisible(), 3);
    ui.tab->SetCurSel(0, false);
    EXPECT_EQ(ui.tab->GetFirstVisible(), 0);
    // Clicks on the body select nothing.
    ui.Click(30, 100);
    EXPECT_EQ(ui.tab->GetCurSel(), 0);
}

TEST(UiTab, ScrollerMovesTheStripAndHoverFollows)
{
    TabFixture ui;
    ui.Send(WM_MOUSEMOVE, 0, Point(30, 10));
    EXPECT_EQ(ui.tab->GetHotItem(), 0);
    EXPECT_TRUE(ui.tab->HasCapture());
    ui.tab->Scroller().Step(1);
    EXPECT_EQ(ui.tab->GetFirstVisible(), 1);
    EXPECT_EQ(ui.tab->GetHotItem(), -1);
    EXPECT_EQ(ui.tab->HitTestItem(30, 10), 1);
    RECT r{};
    EXPECT_EQ(ui.tab->GetItemRect(0, &r), 0);
    ui.Send(WM_MOUSEMOVE, 0, Point(30, 100));
    EXPECT_FALSE(ui.tab->HasCapture());
}

TEST(UiTab, ItemWidthsAndItemChanges)
{
    TabFixture ui;
    CUiTabItem bare(ui.tab);
    EXPECT_EQ(bare.GetLength(&ui.screen), 6);
    ui.tab->SetCurSel(3, false);
    EXPECT_EQ(ui.tab->MoveItem(3, 0), 1);
    EXPECT_EQ(ui.tab->GetCurSel(), 0);
    // Deleting a tab destroys its page and keeps the selection on its tab.
    CUiElement* page1 = ui.Page(1);
    ASSERT_NE(page1, nullptr);
    EXPECT_EQ(ui.tab->DeleteItem(2), 1);
    EXPECT_EQ(ui.Page(1), nullptr);
    EXPECT_EQ(ui.tab->GetCurSel(), 0);
    EXPECT_EQ(ui.tab->DeleteItem(9), 0);
    EXPECT_EQ(ui.tab->GetItemCount(), 4);
    ui.PaintAll();
}

TEST(UiTab, SelectedTabPaintsRaisedIntoTheBody)
{
    TabFixture ui;
    ui.tab->SetCurSel(1, true);
    ui.PaintAll();
    // The selected tab is widened by 2 pixels and drawn in the selected colour.
    EXPECT_EQ(ui.surface.Pixel(65 + 45, 12), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(30, 12), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ui.surface.Pixel(30, 2), GetSysColor(COLOR_BTNFACE));
}

} // namespace
} // namespace kinovane::testing
