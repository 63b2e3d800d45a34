// Scroll bars, the "scrollbar" control and the scroll view: position, range
// and page stay consistent at every edge.
#include "UiTestHost.h"

#include "UiScrollBar.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// A scroll view that records what its bars report.
class CTestView : public CUiListBase {
public:
    // Stores the new position before the old one, in call order, so `scrolls.back()` is the latest
    // report.
    void OnScroll(int orientation, int newPos, int oldPos) override
    {
        scrolls.push_back({orientation, newPos, oldPos});
    }
    void OnScrollEnd() override { ++ends; }
    // Notes the command before the base class acts on it, so `codes` holds what the bar sent even
    // if the resulting scroll is clamped or changes nothing.
    LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override
    {
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            codes.push_back(int(wparam));
        return CUiListBase::RouteMessage(message, wparam, lparam, handled);
    }
    struct Scroll {
        int orientation, newPos, oldPos;
    };
    std::vector<Scroll> scrolls;
    std::vector<int> codes;
    int ends = 0;
};

// Places a 300 by 200 view at the origin. The tests below count on those sizes for their edge
// checks, and on the origin for points sent straight in view coordinates, such as 298, 198.
struct ViewFixture : UiFixture {
    ViewFixture() : UiFixture(400, 300)
    {
        Start();
        view = new CTestView;
        root.AddChild(view, 0, 0);
        view->SetRect({0, 0, 300, 200});
    }
    CTestView* view;
};

int Length(CUiElement& element, bool vertical)
{
    const RECT r = element.GetRect();
    return vertical ? r.bottom - r.top : r.right - r.left;
}

TEST(UiScrollBar, RangeAndPositionStayConsistentAtTheEdges)
{
    CUiScrollBar bar;
    EXPECT_FALSE(bar.IsVisible()); // an empty range
    // The limits arrive swapped and the unit is 0. The checks expect them to be stored as 0 to 10
    // with a unit of 1, so the page is 55 / 1 = 55.
    EXPECT_EQ(bar.SetRange(10, 0, 0, 55, false), 0);
    EXPECT_EQ(bar.GetMin(), 0);
    EXPECT_EQ(bar.GetMax(), 10);
    EXPECT_EQ(bar.GetUnit(), 1);
    EXPECT_EQ(bar.GetPageSize(), 55);
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(bar.SetPos(5, false), 0); // the page exceeds the range: min wins

    // The page is the visible length divided by the unit: 200 / 20 = 10. The highest position is
    // then 100 - 10 = 90.
    bar.SetRange(0, 100, 20, 200, false); // page 10 of 100
    EXPECT_TRUE(bar.IsVisible());
    // Requests above 90 stop at 90 and those below 0 stop at 0. The last case leaves the bar at 0,
    // which the relative moves that follow start from.
    struct Case {
        int asked, expected;
    } cases[] = {{50, 50}, {95, 90}, {1000, 90}, {-5, 0}, {90, 90}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(bar.SetPos(c.asked, false), c.expected) << c.asked;
    EXPECT_EQ(bar.ScrollBy(7, false), 7);
    // From 7, a page down adds 10 to give 17, a line up gives 16 and a page up gives 6.
    EXPECT_EQ(bar.Scroll(SB_PAGEDOWN), 17);
    EXPECT_EQ(bar.Scroll(SB_LINEUP), 16);
    EXPECT_EQ(bar.Scroll(SB_PAGEUP), 6);
    // A code the bar doesn't know leaves the position alone and still returns it.
    EXPECT_EQ(bar.Scroll(99), 6);
    // The page becomes 3 / 1 = 3 and the last position 8 - 3 = 5, so the old position 6 has to
    // drop to 5.
    bar.SetRange(0, 8, 1, 3, false); // shrinking the range re-clamps
    EXPECT_EQ(bar.GetPos(), 5);
    EXPECT_EQ(bar.GetRepeatDelay(), 200);
    EXPECT_EQ(bar.GetRepeatInterval(), 50);
    EXPECT_GE(bar.GetWheelStep(), 1);
}

TEST(UiScrollBar, PartsFollowThePositionWithAMinimumThumb)
{
    ViewFixture ui;
    CUiScrollBar& bar = ui.view->HorzBar();
    const int a = bar.GetArrowSize();
    ui.view->HorzBar().SetRange(0, 100, 1, 10, false);
    const RECT rect = bar.GetRect();
    // The thumb and both page areas share what is left of the bar once the two arrows are taken
    // off.
    const int track = (rect.right - rect.left) - 2 * a;
    EXPECT_EQ(Length(bar.FirstArrow(), false), a);
    // A page of 10 in a range of 100 gives the thumb a tenth of the track, rounded to the nearest
    // pixel.
    EXPECT_EQ(Length(bar.Thumb(), false), int(track * 0.1 + 0.5));
    EXPECT_EQ(bar.FirstPage().GetRect().left, a);
    EXPECT_EQ(Length(bar.FirstPage(), false), 0);
    // 90 is the last position for this range, so the thumb must touch the second arrow and leave
    // no page area after it.
    bar.SetPos(90, false);
    EXPECT_EQ(bar.Thumb().GetRect().right, rect.right - rect.left - a);
    EXPECT_EQ(Length(bar.SecondPage(), false), 0);

    // A page of 1 in 10000 would give a thumb far thinner than one pixel on a track shorter than
    // 300, so the minimum of 7 applies.
    bar.SetRange(0, 10000, 1, 1, false); // a proportional thumb below 7 pixels
    bar.SetPos(10000, false);
    EXPECT_EQ(Length(bar.Thumb(), false), 7);
    EXPECT_EQ(bar.Thumb().GetRect().right, rect.right - rect.left - a); // pushed back to the track end
    EXPECT_EQ(bar.SecondArrow().GetRect().left, rect.right - rect.left - a);

    const RECT before = bar.Thumb().GetRect();
    bar.SetRange(5, 5, 1, 1, false); // an empty range leaves the parts where they were
    EXPECT_EQ(bar.Thumb().GetRect().left, before.left);
}

TEST(UiScrollView, BarsAppearOnlyWhenTheContentDoesNotFit)
{
    ViewFixture ui;
    // Taken while neither bar has a range, so it must match the plain client rectangle.
    const RECT whole = ui.view->GetClientRectEx(false);
    EXPECT_EQ(ui.view->GetClientRect().right, whole.right);
    EXPECT_FALSE(ui.view->Corner().IsVisible());

    // 200 pixels at 20 per row show 10 of the 50 rows, so the bar is needed and takes its width
    // from the client area.
    ui.view->VertBar().SetRange(0, 50, 20, 200, true); // 50 rows, 10 visible
    EXPECT_TRUE(ui.view->VertBar().IsVisible());
    EXPECT_EQ(ui.view->GetClientRect().right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(ui.view->VertBar().GetRect().bottom, 200);
    EXPECT_FALSE(ui.view->Corner().IsVisible());

    // 60 columns of 10 pixels need 600 in a view 300 wide. With both bars visible, each gives up
    // its end to the corner.
    ui.view->HorzBar().SetRange(0, 60, 10, 300, true);
    EXPECT_TRUE(ui.view->Corner().IsVisible());
    EXPECT_EQ(ui.view->VertBar().GetRect().bottom, 200 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(ui.view->HorzBar().GetRect().right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    // The corner swallows the mouse.
    bool handled = false;
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(298, 198), &handled);
    EXPECT_TRUE(handled);

    // Five rows need only 100 of the 200 pixels. The vertical bar goes, the corner goes with it,
    // and the horizontal bar gets the full width back.
    ui.view->VertBar().SetRange(0, 5, 20, 200, true);
    EXPECT_FALSE(ui.view->VertBar().IsVisible());
    EXPECT_FALSE(ui.view->Corner().IsVisible());
    EXPECT_EQ(ui.view->HorzBar().GetRect().right, 300);
}

TEST(UiScrollView, TheWheelScrollsVerticallyWhenItCan)
{
    ViewFixture ui;
    ui.view->SetFocus(true);
    // Only the horizontal bar has a range at first, so the wheel has to fall back to it. A
    // negative delta moves the position forward.
    ui.view->HorzBar().SetRange(0, 100, 1, 10, false);
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)));
    const int step = ui.view->HorzBar().GetWheelStep();
    EXPECT_EQ(ui.view->HorzBar().GetPos(), step);
    // Once the vertical bar has a range it takes the wheel. Its range and page match the
    // horizontal bar's, so the same step is expected.
    ui.view->VertBar().SetRange(0, 100, 1, 10, false);
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)));
    EXPECT_EQ(ui.view->VertBar().GetPos(), step);
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    EXPECT_EQ(ui.view->VertBar().GetPos(), 0);
    // Each of the three wheel messages ends its own scroll.
    EXPECT_EQ(ui.view->ends, 3);
    ASSERT_FALSE(ui.view->scrolls.empty());
    // Orientation 1 is the vertical bar. The last report is the move back from `step` to 0.
    EXPECT_EQ(ui.view->scrolls.back().orientation, 1);
    EXPECT_EQ(ui.view->scrolls.back().oldPos, step);
}

TEST(UiScrollView, HoldingAnArrowScrollsAtOnceThenRepeats)
{
    ViewFixture ui;
    CUiScrollBar& bar = ui.view->VertBar();
    bar.SetRange(0, 100, 1, 10, false);
    const RECT arrow = bar.SecondArrow().GetRectInTop();
    // The press itself scrolls one line, before a timer has fired.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(arrow.left + 2, arrow.top + 2));
    EXPECT_EQ(ui.view->codes, std::vector<int>{SB_LINEDOWN});
    EXPECT_EQ(bar.GetPos(), 1);
    ASSERT_FALSE(ui.screen.timers.empty());
    const auto delay = ui.screen.timers.back();
    EXPECT_TRUE(delay.set);
    EXPECT_EQ(delay.milliseconds, 200u);
    ui.Send(WM_TIMER, delay.id); // the delay ends without scrolling
    EXPECT_EQ(bar.GetPos(), 1);
    // When the 200 ms delay runs out, a 50 ms timer takes its place. Only ticks of that second
    // timer scroll, so two of them take the position from 1 to 3.
    const auto repeat = ui.screen.timers.back();
    EXPECT_EQ(repeat.milliseconds, 50u);
    ui.Send(WM_TIMER, repeat.id);
    ui.Send(WM_TIMER, repeat.id);
    EXPECT_EQ(bar.GetPos(), 3);
    ui.Send(WM_LBUTTONUP, 0, Point(arrow.left + 2, arrow.top + 2));
    EXPECT_EQ(ui.view->ends, 1);
    EXPECT_EQ(ui.root.GetCaptureElement(), nullptr);
    // Starts as true so that the check below passes only if `Send` reports the message as not
    // handled.
    bool handled = true;
    ui.Send(WM_TIMER, repeat.id, 0, &handled); // stopped
    EXPECT_FALSE(handled);
    EXPECT_EQ(bar.GetPos(), 3);
}

TEST(UiScrollView, DraggingTheThumbMovesByTheTrackScale)
{
    ViewFixture ui;
    CUiScrollBar& bar = ui.view->HorzBar();
    bar.SetRange(0, 100, 1, 10, false);
    // The thumb is pressed 2 pixels inside its corner, and the later moves are measured from that
    // same point, so the offset cancels out.
    const RECT thumb = bar.Thumb().GetRectInTop();
    const int y = thumb.top + 2;
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(thumb.left + 2, y));
    EXPECT_TRUE(bar.Thumb().IsTracking());
    const RECT client = bar.GetClientRect();
    const int track = (client.right - client.left) - 2 * bar.GetArrowSize();
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(thumb.left + 2 + track / 2, y));
    // Each pixel is worth 100 / track units, so half the track moves the position by about 50. The
    // fraction is cut off, not rounded.
    EXPECT_EQ(bar.GetPos(), int((track / 2) * (100.0 / track)));
    // Five track lengths ask for about 500 units, far past the last position of 90.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(thumb.left + 2 + 5 * track, y));
    EXPECT_EQ(bar.GetPos(), 90); // clamped by the owner's Scroll
    // The release comes well away from the bar and must still end the drag.
    ui.Send(WM_LBUTTONUP, 0, Point(0, 0));
    EXPECT_EQ(ui.view->codes.back(), SB_ENDSCROLL);
    EXPECT_FALSE(bar.Thumb().IsTracking());
    // The low word holds the command and, for a thumb move, the high word holds the position,
    // hence the `LOWORD` in the comparison.
    for (int code : ui.view->codes)
        EXPECT_TRUE(LOWORD(code) == SB_THUMBPOSITION || code == SB_ENDSCROLL) << code; // no press commands
    EXPECT_EQ(ui.view->ends, 1);
}

TEST(UiScrollBarControl, KeysWheelAndBarAllMoveTheStoredPosition)
{
    UiFixture ui;
    ui.Load("<ui><scrollbar name='s' x='0' y='0' width='200' height='20' min='0' max='100' pagescroll='10' "
            "linescroll='1' pos='30'/></ui>");
    ui.Start();
    auto* control = dynamic_cast<CUiScrollBarCtrl*>(ui.Find("s"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPos(), 30);
    EXPECT_EQ(control->Bar().GetPageSize(), 10);
    CEventLog log;
    log.Watch(control, "scroll");
    control->SetFocus(true);
    // The steps build on each other from 30: a page is 10, a line is 1, and End stops at 100 - 10
    // = 90 so that the last page stays in view.
    struct Case {
        WPARAM key;
        int expected;
    } cases[] = {{VK_NEXT, 40},  {VK_RIGHT, 41}, {VK_UP, 40},  {VK_END, 90},
                 {VK_PRIOR, 80}, {VK_HOME, 0},   {VK_LEFT, 0}, {VK_DOWN, 1}};
    for (const Case& c : cases) {
        ui.Send(WM_KEYDOWN, c.key);
        EXPECT_EQ(control->GetPos(), c.expected) << c.key;
        EXPECT_EQ(TextOf(control, "pos"), std::to_string(c.expected));
    }
    // Eight keys are sent, but the left key at 0 changes nothing and so fires no event.
    EXPECT_EQ(log.events.size(), 7u); // every change, not the refused left at 0
    bool handled = true;
    ui.Send(WM_KEYDOWN, 'Q', 0, &handled);
    EXPECT_FALSE(handled);
    // The last key left the position at 1, so one notch forward ends at 1 plus the wheel step.
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)));
    EXPECT_EQ(control->GetPos(), 1 + control->Bar().GetWheelStep());
    control->RouteMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60), 0, handled);
    EXPECT_EQ(control->GetPos(), 60);
}

TEST(UiScrollBarControl, SettersClampAndReport)
{
    UiFixture ui;
    ui.Load("<ui><scrollbar name='s' width='20' height='200' dir='vert'/></ui>");
    ui.Start();
    auto* control = dynamic_cast<CUiScrollBarCtrl*>(ui.Find("s"));
    EXPECT_EQ(control->GetDir(), 1);
    EXPECT_EQ(control->Bar().GetVertical(), 1);
    // `SetPos` returns the previous position, here 0, and not the one it reached.
    EXPECT_EQ(control->SetPos(500, false), 0);
    // The bar keeps a page in view and the control follows the bar.
    EXPECT_EQ(control->Bar().GetPos(), 90);
    EXPECT_EQ(control->GetPos(), 90);
    // With a page of 10 the last position falls to 50 - 10 = 40, which pulls the control back from
    // 90.
    control->SetRange(0, 50, false);
    int min = -1, max = -1;
    // Either pointer may be null, so each limit can be asked for alone.
    control->GetRange(&min, nullptr);
    control->GetRange(nullptr, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 50);
    EXPECT_EQ(control->GetPos(), 40);
    // These setters also return the value they replace, so 10 and 1 are the defaults.
    EXPECT_EQ(control->SetPageScroll(5), 10);
    EXPECT_EQ(control->SetLineScroll(2), 1);
    EXPECT_EQ(control->SetDir(0, true), 1);
    EXPECT_EQ(TextOf(control, "dir"), "horz");
    // The control is 20 by 200, and its bar still reaches the bottom edge after turning
    // horizontal.
    EXPECT_EQ(control->Bar().GetRect().bottom, 200);
}

TEST(UiScrollBarDrawing, ArrowsPagesAndThumbUseTheBuiltInTheme)
{
    UiFixture ui;
    ui.Load("<ui><scrollbar name='s' x='0' y='0' width='200' height='20' max='100' pagescroll='10'/></ui>");
    ui.Start();
    ui.PaintAll();
    auto* control = dynamic_cast<CUiScrollBarCtrl*>(ui.Find("s"));
    const RECT page = control->Bar().SecondPage().GetRectInTop();
    // The bar is 20 pixels high, so 10 is its middle row. The sample sits halfway along the page
    // area, away from thumb and arrow.
    EXPECT_EQ(ui.surface.Pixel((page.left + page.right) / 2, 10), GetSysColor(COLOR_BTNSHADOW));
    const RECT thumb = control->Bar().Thumb().GetRectInTop();
    // Three pixels in from the left edge is past the thumb's border and on its face.
    EXPECT_EQ(ui.surface.Pixel(thumb.left + 3, 10), GetSysColor(COLOR_BTNFACE));
    const RECT arrow = control->Bar().FirstArrow().GetRectInTop();
    EXPECT_EQ(ui.surface.Pixel(arrow.left, arrow.top), GetSysColor(COLOR_3DLIGHT));
    // The arrow glyph is a filled triangle in the middle.
    EXPECT_EQ(ui.surface.Pixel((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2),
              GetSysColor(COLOR_WINDOWTEXT));
}

} // namespace
} // namespace kinovane::testing
