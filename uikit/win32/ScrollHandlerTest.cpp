/*
 * Drives CScrollHandler through a real window. The fixture is the handler's owner: a subclass
 * procedure hands the window's messages to the handler, and the notices that come back are
 * recorded for the tests to compare. Most tests set a range and a start position, send a message
 * and then check both the bar's position and the record. The last one uses an owner that has no
 * window at all.
 */
#include <gtest/gtest.h>

#include "ScrollHandler.h"
#include "WindowCapture.h"

#include <commctrl.h>

#include <vector>

using namespace kinovane::uikit;
using kinovane::testing::CRecordingWindow;

namespace {

// A window with both standard scroll bars whose handler reports to the test.
class ScrollHandlerTest : public ::testing::Test, public IScrollOwner {
protected:
    void SetUp() override
    {
        const HWND w = window_.Handle();
        SetWindowLongPtrW(w, GWL_STYLE, GetWindowLongPtrW(w, GWL_STYLE) | WS_HSCROLL | WS_VSCROLL);
        // A style changed after creation takes effect on the frame only with SWP_FRAMECHANGED; the
        // other flags keep size, place and order.
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        // Every message of the window reaches the handler first, as in its owners.
        SetWindowSubclass(w, &ScrollHandlerTest::Routed, 1, DWORD_PTR(this));
    }
    void TearDown() override
    {
        // The capture goes first, while the subclass is still in place, so that the handler sees
        // WM_CAPTURECHANGED and stops a running timer. The subclass must be off before the members
        // it points to are destroyed.
        if (GetCapture() == window_.Handle())
            ReleaseCapture();
        RemoveWindowSubclass(window_.Handle(), &ScrollHandlerTest::Routed, 1);
    }
    static LRESULT CALLBACK Routed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        bool handled = false;
        const LRESULT result =
            reinterpret_cast<ScrollHandlerTest*>(self)->handler_.HandleMessage(message, wParam, lParam, handled);
        // Messages the handler leaves unhandled, such as mouse moves and capture changes, go on to
        // the window's own procedure.
        return handled ? result : DefSubclassProc(window, message, wParam, lParam);
    }

    HWND ScrollWindow() override { return window_.Handle(); }
    void OnScrolled(int bar, int request, int newPosition, int oldPosition) override
    {
        scrolled_.push_back({bar, request, newPosition, oldPosition});
    }
    void OnScrollRedraw() override { ++redraws_; }
    // Only the sign of the distance counts, so the expected positions do not depend on how far
    // outside the cursor is.
    int AutoScrollStep(int, int distance) override { return distance > 0 ? 2 : distance < 0 ? -2 : 0; }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        return SendMessageW(window_.Handle(), message, wParam, lParam);
    }

    struct Scrolled {
        int bar, request, position, old;
        // Whole records are compared as vectors, so a surplus or missing notice fails a test as
        // well as a wrong one.
        bool operator==(const Scrolled&) const = default;
    };
    std::vector<Scrolled> scrolled_;
    int redraws_ = 0;
    CRecordingWindow window_{300, 200};
    // Declared last and so destroyed first, while the window its destructor may ask for still
    // exists.
    CScrollHandler handler_{*this, 20};
};

} // namespace

TEST_F(ScrollHandlerTest, RequestsMoveByLinesPagesAndTheThumb)
{
    handler_.SetScrollRange(SB_VERT, 0, 100, 10);
    handler_.SetScrollPosition(SB_VERT, 50, false);
    ASSERT_TRUE(scrolled_.empty()) << "a position set without notice";
    struct Case {
        int request;
        int start;
        int expected;
    };
    const Case cases[] = {
        {SB_LINEDOWN, 50, 51}, {SB_LINEUP, 50, 49}, {SB_PAGEDOWN, 50, 59}, // a page of 10 less one line
        {SB_PAGEUP, 50, 41},   {SB_LINEUP, 0, 0},   {SB_PAGEDOWN, 88, 91}, // the bar clamps at max - page + 1
        {SB_TOP, 50, 0},       {SB_BOTTOM, 50, 91},
    };
    for (const Case& c : cases) {
        // Each case starts from its own position, set without notice, and with an empty record, so
        // that only the request's own report is left.
        handler_.SetScrollPosition(SB_VERT, c.start, false);
        scrolled_.clear();
        Send(WM_VSCROLL, MAKEWPARAM(c.request, 0));
        EXPECT_EQ(handler_.GetScrollPosition(SB_VERT), c.expected) << c.request << " from " << c.start;
        if (c.expected != c.start) {
            EXPECT_EQ(scrolled_, (std::vector<Scrolled>{{SB_VERT, c.request, c.expected, c.start}})) << c.request;
        } else {
            EXPECT_TRUE(scrolled_.empty()) << "nothing moved, nothing reported";
        }
    }
    EXPECT_EQ(handler_.GetPageSize(SB_VERT), 10);
    EXPECT_TRUE(handler_.NeedsScrolling(SB_VERT));
}

TEST_F(ScrollHandlerTest, ARangeThatMovesThePositionReportsIt)
{
    handler_.SetScrollRange(SB_HORZ, 0, 100, 10);
    handler_.SetScrollPosition(SB_HORZ, 80, true);
    EXPECT_EQ(scrolled_, (std::vector<Scrolled>{{SB_HORZ, SB_ENDSCROLL, 80, 0}}));
    scrolled_.clear();
    handler_.SetScrollRange(SB_HORZ, 0, 20, 10);
    // The last reachable position is now 20 - 10 + 1 = 11, so the bar moves from 80 without being
    // asked for a position.
    EXPECT_EQ(handler_.GetScrollPosition(SB_HORZ), 11);
    EXPECT_EQ(scrolled_, (std::vector<Scrolled>{{SB_HORZ, SB_ENDSCROLL, 11, 80}}));
}

TEST_F(ScrollHandlerTest, TheWheelScrollsTheVerticalBarUnlessItFits)
{
    // The expected distance follows the user's wheel setting, with the same fallback the handler
    // uses, since the test cannot assume 3 lines.
    UINT lines = 0;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0) || lines == 0)
        lines = 3;
    handler_.SetScrollRange(SB_HORZ, 0, 100, 10);
    handler_.SetScrollRange(SB_VERT, 0, 100, 10);
    // The high word carries the delta as an unsigned value; the handler's cast to short makes it
    // -120 again.
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)));
    EXPECT_EQ(handler_.GetScrollPosition(SB_VERT), int(lines)) << "one notch towards the user";
    EXPECT_EQ(handler_.GetScrollPosition(SB_HORZ), 0);
    EXPECT_EQ(redraws_, 1);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA)));
    EXPECT_EQ(handler_.GetScrollPosition(SB_VERT), 0);

    // 0 to 5 is 6 units, fewer than the page of 10, so the wheel turns to the horizontal bar.
    handler_.SetScrollRange(SB_VERT, 0, 5, 10); // fits its page
    EXPECT_FALSE(handler_.NeedsScrolling(SB_VERT));
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-2 * WHEEL_DELTA)));
    EXPECT_EQ(handler_.GetScrollPosition(SB_HORZ), int(2 * lines)) << "two notches, sideways";
    EXPECT_EQ(handler_.GetScrollPosition(SB_VERT), 0);
}

TEST_F(ScrollHandlerTest, ADragOutsideScrollsUntilItComesBackOrTheCaptureEnds)
{
    handler_.SetScrollRange(SB_VERT, 0, 100, 10);
    // The owner answers 2 for a distance of 15, which takes the position from 0 to 2.
    Send(kAutoScrollStep, 1, 15);
    EXPECT_EQ(handler_.GetScrollPosition(SB_VERT), 2) << "the owner's step";
    Send(kAutoScrollStep, 1, 0);
    EXPECT_EQ(handler_.GetScrollPosition(SB_VERT), 2) << "a step of 0 moves nothing";

    // Outside without the capture: nothing starts.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 400));
    EXPECT_FALSE(handler_.AutoScrolling());
    // The timer's steps read the display's cursor, which tests running beside
    // this one move too: the steps themselves are the messages sent above.
    SetCapture(window_.Handle());
    // With the capture held, a y of 400 counts as below the client area and starts the timer; a y
    // of 10 is inside and stops it.
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 400));
    ASSERT_TRUE(handler_.AutoScrolling());
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(handler_.AutoScrolling()) << "back inside";
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 400));
    ASSERT_TRUE(handler_.AutoScrolling());
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the flag can be checked at
    // once, without a message loop.
    ReleaseCapture();
    EXPECT_FALSE(handler_.AutoScrolling()) << "the capture ended";
}

TEST_F(ScrollHandlerTest, WithoutAWindowPositionsAreZero)
{
    // With a null window, setting a range or position must do nothing, not even report.
    struct NoWindow : IScrollOwner {
        HWND ScrollWindow() override { return nullptr; }
        void OnScrolled(int, int, int, int) override {}
        void OnScrollRedraw() override {}
    } owner;
    CScrollHandler handler(owner);
    handler.SetScrollRange(SB_VERT, 0, 10, 2);
    handler.SetScrollPosition(SB_VERT, 5, true);
    EXPECT_EQ(handler.GetScrollPosition(SB_VERT), 0);
}
