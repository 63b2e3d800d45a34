// The slider and the spin button driven by keys, mouse, wheel and timers.
#include "UiTestHost.h"

#include "UiMessages.h"
#include "UiSlider.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Puts a 220 by 40 slider at (10, 10) inside a message sink that covers the window, so a client
// point of the slider is sent as that point plus 10. The slider takes the focus last, ready for
// the key tests.
struct SliderFixture : UiFixture {
    explicit SliderFixture(const char* attributes = "")
    {
        Load(std::string("<ui><window name='sink' width='400' height='300'/></ui>"));
        Start();
        sink = new CMessageSink;
        root.AddChild(sink, 0, 0);
        sink->SetRect({0, 0, 400, 300});
        slider = new CUiSlider;
        sink->AddChild(slider, 0, 3);
        slider->SetRect({10, 10, 230, 50});
        std::string text = attributes;
        // Splits "name=value;name=value" and sets each pair in turn; an empty string sets nothing.
        // For the last pair find answers npos, which the min turns into the text's end, so start
        // then passes the end and the loop stops. Each pair needs its '=': without one, eq + 1
        // wraps to 0 and the whole pair would serve as both name and value.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find(';', start), text.size());
            const std::string pair = text.substr(start, end - start);
            const std::size_t eq = pair.find('=');
            slider->SetAttribute(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
            start = end + 1;
        }
        // The log starts only after the attributes are set, so events from the setup are not
        // counted.
        log.Watch(slider, "scroll");
        slider->SetFocus(true);
    }
    CMessageSink* sink;
    CUiSlider* slider;
    CEventLog log;
};

// The four arrow keys are reported as handled even when the position is already at an end. The
// page, Home and End keys move the thumb but are left unhandled.
TEST(UiSlider, KeysStepWithinTheRange)
{
    struct Case {
        int start;
        WPARAM key;
        int expected;
        bool handled;
    };
    // With the default page of 2, VK_NEXT takes 5 to 7, while 9 would become 11 and is clamped to
    // 10.
    const Case cases[] = {
        {5, VK_LEFT, 4, true},   {5, VK_UP, 4, true},      {5, VK_RIGHT, 6, true},  {5, VK_DOWN, 6, true},
        {5, VK_PRIOR, 3, false}, {5, VK_NEXT, 7, false},   {5, VK_HOME, 0, false},  {5, VK_END, 10, false},
        {0, VK_LEFT, 0, true},   {10, VK_NEXT, 10, false}, {9, VK_NEXT, 10, false},
    };
    for (const Case& c : cases) {
        SliderFixture ui;
        ui.slider->SetPos(c.start, false);
        // Moving from the default 5 to another start position notifies as well, so both records
        // are emptied before the key is sent.
        ui.sink->messages.clear();
        ui.log.events.clear();
        bool handled = false;
        ui.Send(WM_KEYDOWN, c.key, 0, &handled);
        EXPECT_EQ(ui.slider->GetPos(), c.expected) << c.start << " key " << c.key;
        EXPECT_EQ(handled, c.handled) << c.start << " key " << c.key;
        const bool moved = c.start != c.expected;
        EXPECT_EQ(ui.sink->Of(UIM_NOTIFY), moved ? std::vector<int>{c.expected} : std::vector<int>{});
        EXPECT_EQ(ui.log.events.size(), moved ? 1u : 0u);
    }
}

TEST(UiSlider, RangesClampWithTheMinimumWinning)
{
    SliderFixture ui("pos=40");
    // A position from markup stays as written until it is set again.
    EXPECT_EQ(ui.slider->GetPos(), 40);
    // The ends are kept in reverse order. Limiting 40 to the maximum gives 10, and raising that to
    // the minimum gives 20.
    ui.slider->SetRange(20, 10, false);
    EXPECT_EQ(ui.slider->GetPos(), 20);
    // 15 ends up at 20 by the same two steps, so the position does not move; the answer is the
    // previous position, also 20.
    EXPECT_EQ(ui.slider->SetPos(15, false), 20);
    EXPECT_EQ(ui.slider->GetPos(), 20);
    char text[16] = {};
    ASSERT_EQ(ui.slider->GetValueText(text, sizeof text), 0);
    EXPECT_STREQ(text, "20");
}

TEST(UiSlider, WheelTowardsTheUserMovesDown)
{
    SliderFixture ui("dir=vert");
    // The wheel delta travels in the high word. The WORD cast keeps the negative delta to 16 bits,
    // and one notch towards the user adds one line, from 5 to 6.
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    EXPECT_EQ(ui.slider->GetPos(), 6);
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    ui.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(ui.slider->GetPos(), 4);
}

// Hovering sets state bit 1 and pressing adds bit 2. The drag then goes on wherever the pointer
// is, until the button is released.
TEST(UiSlider, DraggingTheThumbFollowsThePointer)
{
    SliderFixture ui;
    // Track from 5 to 215 (thumb width 9): ten units of 21 pixels.
    const RECT track = ui.slider->GetTrackRect();
    EXPECT_EQ(track.left, 5);
    EXPECT_EQ(track.right, 215);
    const RECT thumb = ui.slider->GetThumbRect();
    const int cx = 10 + (thumb.left + thumb.right) / 2, cy = 10 + (thumb.top + thumb.bottom) / 2;
    ui.Send(WM_MOUSEMOVE, 0, Point(cx, cy));
    EXPECT_TRUE(ui.slider->TestState(1));
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(cx, cy));
    EXPECT_EQ(ui.slider->GetMode(), CUiSlider::dragging);
    EXPECT_EQ(ui.slider->TestState(3), 3);
    // Client x is 5 + 21 * 8 = 173, which is 168 pixels along the track, or position 8. The y lies
    // below the slider on purpose: only the x counts while a horizontal thumb is dragged.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(10 + 5 + 21 * 8, cy + 40));
    EXPECT_EQ(ui.slider->GetPos(), 8);
    // A pointer far left of the track clamps to the minimum instead of ending the drag.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(-100, cy));
    EXPECT_EQ(ui.slider->GetPos(), 0);
    ui.Send(WM_LBUTTONUP, 0, Point(-100, cy));
    EXPECT_EQ(ui.slider->GetMode(), CUiSlider::idle);
    EXPECT_EQ(ui.slider->TestState(3), 0);
    EXPECT_EQ(ui.sink->Of(UIM_NOTIFY), (std::vector<int>{8, 0}));
}

TEST(UiSlider, ClickBesideTheThumbPagesUntilReleased)
{
    SliderFixture ui;
    const int y = 10 + 20;
    // At position 5 the thumb's centre is at client x 110, so a press at 200 is beside it and
    // pages up at once, from 5 to 7.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10 + 200, y));
    EXPECT_EQ(ui.slider->GetPos(), 7);
    EXPECT_EQ(ui.slider->GetMode(), CUiSlider::paging);
    ASSERT_FALSE(ui.screen.timers.empty());
    EXPECT_TRUE(ui.screen.timers.back().set);
    EXPECT_EQ(ui.screen.timers.back().milliseconds, 400u);
    // The timer's id is the step code, here 3 for a page up, since OnTimer passes it straight to
    // Step.
    ui.slider->OnTimer(3);
    EXPECT_EQ(ui.slider->GetPos(), 9);
    const std::size_t before = ui.screen.timers.size();
    ui.Send(WM_LBUTTONUP, 0, Point(10 + 200, y));
    EXPECT_EQ(ui.slider->GetMode(), CUiSlider::idle);
    // The screen double records stopped timers too, so the release must append an entry, and that
    // entry must be a stop.
    ASSERT_GT(ui.screen.timers.size(), before);
    EXPECT_FALSE(ui.screen.timers.back().set);
    // Left of the thumb pages down.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10 + 20, y));
    EXPECT_EQ(ui.slider->GetPos(), 7);
}

// Covers the divisors that can vanish: a range whose ends are equal, a slider no wider than its
// 9-pixel thumb, which leaves the track no length, and both together. The answer is then the
// minimum.
TEST(UiSlider, EmptyRangesAndTracksDivideNothing)
{
    struct Case {
        int min, max, width;
        int expectedPos;
    };
    const Case cases[] = {{4, 4, 220, 4}, {0, 10, 9, 0}, {3, 3, 9, 3}};
    for (const Case& c : cases) {
        SliderFixture ui;
        ui.slider->SetRect({10, 10, 10 + c.width, 50});
        ui.slider->SetRange(c.min, c.max, false);
        const RECT track = ui.slider->GetTrackRect();
        EXPECT_EQ(ui.slider->PosFromPoint(track.left + 50, 20), c.expectedPos) << c.min << ".." << c.max;
        const POINT centre = ui.slider->GetThumbCenter();
        if (c.min == c.max) {
            EXPECT_EQ(centre.x, track.left);
        }
        // Nothing is compared here; painting only has to get through the same degenerate geometry.
        ui.PaintAll();
    }
}

TEST(UiSlider, EndTicsOnlyWithoutFrequency)
{
    SliderFixture ui("ticfreq=0;ticstyle=both");
    ui.PaintAll();
    const RECT channel = ui.slider->GetChannelRect();
    const COLORREF tic = GetSysColor(COLOR_3DDKSHADOW);
    // Four tics: both ends, above and below the channel.
    for (int x : {channel.left, channel.right})
        for (int y : {channel.top - 3, channel.bottom + 2})
            EXPECT_EQ(ui.surface.Pixel(10 + x, 10 + y), tic) << x << "," << y;
    // A point near the middle shows that a frequency of 0 draws no tics between the ends.
    EXPECT_NE(ui.surface.Pixel(10 + (channel.left + channel.right) / 2 + 1, 10 + channel.top - 3), tic);
}

// ---- spin button

struct SpinFixture : UiFixture {
    // The spin button is 40 by 20 at (10, 10), so its arrows meet at x 30 in the sink. It gets no
    // focus here; the key test asks for it.
    SpinFixture()
    {
        Start();
        sink = new CMessageSink;
        root.AddChild(sink, 0, 0);
        sink->SetRect({0, 0, 400, 300});
        spin = new CUiSpinButton;
        sink->AddChild(spin, 0, 0);
        spin->SetRect({10, 10, 50, 30});
        log.Watch(spin, "scroll");
    }
    CMessageSink* sink;
    CUiSpinButton* spin;
    CEventLog log;
};

// A wrapping step lands exactly on the other end and drops the overshoot: 2 less 5 gives 100, not
// 98. Code 9 names no step and leaves the position alone.
TEST(UiSpinButton, StepsWrapOrStopAtTheEnds)
{
    struct Case {
        bool wrap;
        int start;
        int code;
        int expected;
    };
    const Case cases[] = {
        {false, 0, 0, 0},  {false, 100, 1, 100}, {false, 50, 2, 45}, {false, 98, 3, 100}, {true, 0, 0, 100},
        {true, 100, 1, 0}, {true, 2, 2, 100},    {true, 97, 3, 0},   {true, 50, 1, 51},   {false, 50, 9, 50},
    };
    for (const Case& c : cases) {
        SpinFixture ui;
        ui.spin->SetWrap(c.wrap);
        // A silent set leaves no message or event behind, so nothing has to be cleared before the
        // step.
        ui.spin->SetPos(c.start, false);
        ui.spin->Step(c.code);
        EXPECT_EQ(ui.spin->GetPos(), c.expected) << c.wrap << " " << c.start << " code " << c.code;
        const bool moved = c.start != c.expected;
        EXPECT_EQ(ui.sink->Of(UIM_NOTIFY), moved ? std::vector<int>{c.expected} : std::vector<int>{});
        EXPECT_EQ(ui.log.events.size(), moved ? 1u : 0u);
    }
}

TEST(UiSpinButton, SilentSetsAndRangesWhereTheMinimumWins)
{
    SpinFixture ui;
    EXPECT_EQ(ui.spin->SetPos(30, false), 0);
    EXPECT_TRUE(ui.sink->messages.empty());
    // Setting the minimum to 10 leaves 30 in place. The maximum of 5 then forces a move, and the
    // minimum wins, so a single notification with 10 is sent.
    ui.spin->SetRange(10, 5);
    EXPECT_EQ(ui.spin->GetPos(), 10);
    EXPECT_EQ(ui.sink->Of(UIM_NOTIFY), std::vector<int>{10});
    char text[8] = "x";
    EXPECT_EQ(ui.spin->GetValueText(text, sizeof text), 1);
}

// The press itself makes the first step, before any timer has run.
TEST(UiSpinButton, HeldArrowStepsAtOnceThenRepeats)
{
    SpinFixture ui;
    // The second (increasing) arrow is the right half.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(40, 20));
    EXPECT_EQ(ui.spin->GetPos(), 1);
    ASSERT_FALSE(ui.screen.timers.empty());
    EXPECT_EQ(ui.screen.timers.back().milliseconds, 50u);
    // The delay tick and the two repeat ticks add two steps between them, from 1 to 3.
    ui.spin->OnTimer(CUiSpinButton::kDelayTimer);
    ui.spin->OnTimer(1);
    ui.spin->OnTimer(1);
    EXPECT_EQ(ui.spin->GetPos(), 3);
    ui.Send(WM_LBUTTONUP, 0, Point(40, 20));
    EXPECT_FALSE(ui.screen.timers.back().set);
    // A release before the first repeat gives exactly one step.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(15, 20));
    ui.Send(WM_LBUTTONUP, 0, Point(15, 20));
    EXPECT_EQ(ui.spin->GetPos(), 2);
}

// The rows share one spin button, so each starts where the last one ended: 50, 49, 50, 55 and so
// on. Their order matters.
TEST(UiSpinButton, KeysWheelAndDirection)
{
    SpinFixture ui;
    ui.spin->SetFocus(true);
    ui.spin->SetPos(50, false);
    struct Case {
        UINT message;
        WPARAM wparam;
        int expected;
    };
    const Case cases[] = {{WM_KEYDOWN, VK_UP, 49},
                          {WM_KEYDOWN, VK_RIGHT, 50},
                          {WM_KEYDOWN, VK_NEXT, 55},
                          {WM_KEYDOWN, VK_PRIOR, 50},
                          {WM_KEYDOWN, VK_END, 100},
                          {WM_KEYDOWN, VK_HOME, 0},
                          {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 1},
                          {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0}};
    for (const Case& c : cases) {
        ui.Send(c.message, c.wparam, 0);
        EXPECT_EQ(ui.spin->GetPos(), c.expected) << c.message << " " << c.wparam;
    }
    // The direction attribute swaps the arrow parts and stacks the arrows. Their rectangles are
    // relative to the spin button, so its height of 20 splits at 10.
    ui.spin->SetAttribute("dir", "vert");
    EXPECT_EQ(ui.spin->FirstArrow().GetArrowPart(), 3);
    EXPECT_EQ(ui.spin->SecondArrow().GetArrowPart(), 1);
    const RECT first = ui.spin->FirstArrow().GetRect(), second = ui.spin->SecondArrow().GetRect();
    EXPECT_EQ(first.bottom, 10);
    EXPECT_EQ(second.top, 10);
    EXPECT_EQ(second.bottom, 20);
}

} // namespace
} // namespace kinovane::testing
