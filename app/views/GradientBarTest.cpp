// The gradient bar and the colour swatch in a window of the test: the
// gradient's columns, the marker at both ends, drags pinned at the edges with
// their notifications, and the swatch's colour.
#include "GradientBar.h"

#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using views::CBarWindow;
using views::CGradientBar;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class GradientBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rectangle is 100 by 20 pixels, the size of the bitmaps the tests paint into. A
        // column is therefore 0.01 of the position, and the expected numbers below rest on that.
        ASSERT_TRUE(bar_.Create(owner_.Handle(), RECT{10, 10, 110, 30}));
        bar_.SetNotifyWindow(owner_.Handle());
        // Comes after Create because the gradient takes the client size at the time of the call.
        bar_.BuildGradient(kRed, kGreen, kBlue);
    }
    // The bar painted into a memory bitmap of its client size.
    std::vector<COLORREF> Row(float position)
    {
        bar_.SetPosition(position, false);
        CMemoryBitmap bitmap(100, 20);
        PaintInto(bar_.Handle(), bitmap);
        std::vector<COLORREF> row;
        // Row 10 of the 20 stands for the whole bar, as the tests compare columns only.
        for (int x = 0; x < 100; ++x)
            row.push_back(bitmap.Pixel(x, 10));
        return row;
    }
    // The drag notifications the owner received, in order.
    std::vector<UINT> Notifications()
    {
        std::vector<UINT> codes;
        // The range test relies on the three codes being consecutive, and lParam keeps out
        // messages that name another window.
        for (const RecordedMessage& message : owner_.messages)
            if (message.message >= views::kGradientDragMoved && message.message <= views::kGradientDragEnded &&
                message.lParam == LPARAM(bar_.Handle()))
                codes.push_back(message.message);
        // Emptying the record makes the next call return only what has arrived since this one.
        owner_.messages.clear();
        return codes;
    }

    // Declared before the bar, so the parent window is made first and destroyed last.
    CRecordingWindow owner_{200, 60};
    CGradientBar bar_;
};

TEST_F(GradientBarTest, ColumnsBlendTheThreeColours)
{
    const std::vector<COLORREF> row = Row(0.3f); // the marker covers 29..31
    EXPECT_EQ(row[0], kRed);
    // Column x lies at x / 100, so column 50 is exactly the middle colour. Column 99 is 0.98 of
    // the way from green to blue: 255 * 0.98 = 249.9 and 255 * 0.02 = 5.1, both truncated.
    EXPECT_EQ(row[50], kGreen);
    // Column 99 lies at 0.99: blue but for a little green.
    EXPECT_EQ(row[99], RGB(0, 5, 249));
    EXPECT_EQ(row[25], RGB(127, 127, 0)) << "halfway from red to green, truncated";
}

TEST_F(GradientBarTest, TheMarkerIsInvertedAtBothEnds)
{
    const struct {
        float position;
        // The marker spans one column to either side of its own. At 0 that is -1 to 1, of which 0
        // and 1 are visible; at 1 it is 99 to 101, which leaves 99.
        std::vector<int> inverted;
    } cases[] = {{0.0f, {0, 1}}, {1.0f, {99}}, {0.5f, {49, 50, 51}}};
    // SetPosition does not clamp, so 3.0 puts the marker near column 300 and the row shows the
    // gradient alone.
    const std::vector<COLORREF> plain = Row(3.0f); // a marker beyond the bar
    for (const auto& c : cases) {
        const std::vector<COLORREF> row = Row(c.position);
        std::vector<int> inverted;
        for (int x = 0; x < 100; ++x)
            if (row[std::size_t(x)] != plain[std::size_t(x)]) {
                EXPECT_EQ(row[std::size_t(x)], plain[std::size_t(x)] ^ 0xFFFFFF) << "column " << x;
                // Collected as well as compared, so that a marker too wide or too narrow fails
                // too.
                inverted.push_back(x);
            }
        EXPECT_EQ(inverted, c.inverted) << "position " << c.position;
    }
}

TEST_F(GradientBarTest, DragsArePinnedAtTheEdgesAndNotifyEachStep)
{
    // Drops whatever the owner received during set-up.
    Notifications();
    const struct {
        int x;
        float position;
    } moves[] = {{-30, 0.0f}, {25, 0.25f}, {400, 1.0f}};
    SendMouse(bar_.Handle(), WM_LBUTTONDOWN, moves[0].x, 5, MK_LBUTTON);
    EXPECT_TRUE(bar_.Dragging());
    EXPECT_EQ(bar_.GetPosition(), 0.0f);
    for (const auto& move : moves) {
        SendMouse(bar_.Handle(), WM_MOUSEMOVE, move.x, 5, MK_LBUTTON);
        EXPECT_EQ(bar_.GetPosition(), move.position) << "x " << move.x;
    }
    SendMouse(bar_.Handle(), WM_LBUTTONUP, 400, 5);
    EXPECT_FALSE(bar_.Dragging());
    // The order counts, and so does the number: four moved codes for the three mouse moves of the
    // loop.
    EXPECT_EQ(Notifications(),
              (std::vector<UINT>{views::kGradientDragBegan, views::kGradientDragMoved, views::kGradientDragMoved,
                                 views::kGradientDragMoved, views::kGradientDragMoved, views::kGradientDragEnded}));
    // Without a drag, moves change nothing; a stored position is not clamped.
    SendMouse(bar_.Handle(), WM_MOUSEMOVE, 10, 5);
    // Column 10 would have given 0.1 had the move been taken.
    EXPECT_EQ(bar_.GetPosition(), 1.0f);
    EXPECT_TRUE(Notifications().empty());
    bar_.SetPosition(2.0f, false);
    EXPECT_EQ(bar_.GetPosition(), 2.0f);
}

TEST_F(GradientBarTest, ABarWithoutWidthPicksPositionZero)
{
    CGradientBar empty;
    // With a width of 0 the quotient of x and width has no value; the bar must answer 0.
    ASSERT_TRUE(empty.Create(owner_.Handle(), RECT{0, 0, 0, 10}));
    empty.BuildGradient(kRed, kGreen, kBlue);
    SendMouse(empty.Handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(empty.GetPosition(), 0.0f);
    SendMouse(empty.Handle(), WM_LBUTTONUP, 5, 5);
}

TEST_F(GradientBarTest, TheSwatchShowsItsColourWithoutTheTopByte)
{
    CBarWindow swatch;
    ASSERT_TRUE(swatch.Create(owner_.Handle(), RECT{120, 10, 150, 30}));
    swatch.SetValue(LONG(0x7F123456), true);
    // The getter returns the value with its top byte; only the painted colour loses it.
    EXPECT_EQ(swatch.GetValue(), LONG(0x7F123456));
    CMemoryBitmap bitmap(30, 20);
    PaintInto(swatch.Handle(), bitmap);
    EXPECT_EQ(bitmap.Pixel(15, 10), COLORREF(0x123456));
}

TEST_F(GradientBarTest, ScreenshotOfTheGradientBar)
{
    bar_.SetPosition(0.7f, true);
    CMemoryBitmap bitmap(100, 20);
    PaintInto(bar_.Handle(), bitmap);
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    // Keeps the trailing separator. Without a separator npos + 1 wraps to 0, which leaves an empty
    // folder and a relative path.
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    EXPECT_TRUE(bitmap.SavePng(folder + L"..\\kinovane-gradient-bar.png"));
}

} // namespace
} // namespace kinovane::testing
