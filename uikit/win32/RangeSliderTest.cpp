/*
 * Drives a real slider window with mouse messages and checks its values, its tips, its pixels and
 * the notifications its parent gets. The fixture fixes the size of the slider so that each
 * expected number can be worked out by hand, and it records the slider's values at the moment of
 * each notification. The tests start from the defaults: position 0, range 0 to 100 on a scale of 0
 * to 100.
 */
#include <gtest/gtest.h>

#include "RangeSlider.h"
#include "WindowCapture.h"

using namespace kinovane::uikit;
using kinovane::testing::CMemoryBitmap;
using kinovane::testing::CRecordingWindow;
using kinovane::testing::SendMouse;

namespace {

// A slider with a client area of 214 x 40: the track runs from x 7 to 207
// (200 pixels) and from y 15 to 25, so value v of 0..100 lies at 7 + 2v.
class RangeSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(slider_.Create(parent_.Handle(), RECT{10, 10, 224, 50}));
        slider_.SetNotifyWindow(parent_.Handle());
        parent_.onMessage = [this](UINT message, WPARAM, LPARAM, LRESULT*) {
            // The receiver reads the values back when notified.
            if (message == kRangeSliderPosChanged)
                seen_.push_back({message, slider_.Pos(), 0});
            else if (message == kRangeSliderRangeChanged)
                seen_.push_back({message, slider_.RangeStart(), slider_.RangeEnd()});
            return false;
        };
    }
    // Moves carry MK_LBUTTON even when a test means to hover; the slider goes by its own dragging
    // state and does not look at the flag.
    void Mouse(UINT message, int x, int y)
    {
        SendMouse(slider_.Handle(), message, x, y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    }
    // The height stays the same throughout, since a drag takes only x into account.
    void Drag(int fromX, int fromY, int toX)
    {
        Mouse(WM_LBUTTONDOWN, fromX, fromY);
        Mouse(WM_MOUSEMOVE, toX, fromY);
        Mouse(WM_LBUTTONUP, toX, fromY);
    }

    // For a position a is the value and b is 0; for a range they are start and end.
    struct Seen {
        UINT message;
        int a, b;
        bool operator==(const Seen&) const = default;
    };
    // Declared before slider_ and so destroyed after it, as the slider's parent and notify window.
    CRecordingWindow parent_;
    CRangeSlider slider_;
    std::vector<Seen> seen_;
};

} // namespace

// The thumb covers x 103 to 111 and y 10 to 26, the markers y 25 to 31 around x 47 and 167. The
// point at y 25 is already below the track, whose bottom edge is excluded, but still within the
// thumb.
TEST_F(RangeSliderTest, GeometryAndHitTest)
{
    slider_.SetPos(50, false);
    slider_.SetRangeStart(20, false);
    slider_.SetRangeEnd(80, false);
    const RangeSliderGeometry g = slider_.Geometry();
    EXPECT_EQ(g.track.left, 7);
    EXPECT_EQ(g.track.right, 207);
    EXPECT_EQ(g.track.top, 15);
    EXPECT_EQ(g.track.bottom, 25);
    struct Case {
        POINT point;
        int part;
    } cases[] = {
        {{107, 12}, kPartThumb}, {{107, 25}, kPartThumb}, {{47, 27}, kPartStart}, {{167, 30}, kPartEnd},
        {{150, 20}, kPartTrack}, {{150, 35}, kPartNone},  {{2, 20}, kPartNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slider_.HitTest(c.point), c.part) << c.point.x << "," << c.point.y;
}

TEST_F(RangeSliderTest, TheScaleSurvivesAnEmptyRangeOrNoTrack)
{
    slider_.SetMin(10, false);
    slider_.SetMax(10, false);
    const RECT track{7, 15, 207, 25};
    EXPECT_EQ(slider_.XOfValue(track, 10), 7);
    EXPECT_EQ(slider_.XOfValue(track, 99), 7);
    // The scale has no width, so only the 0.5 is left, which truncates to 0 and gives min.
    EXPECT_EQ(slider_.ValueAtX(track, 150), 10);
    const RECT none{7, 15, 7, 25};
    slider_.SetMax(100, false);
    EXPECT_EQ(slider_.XOfValue(none, 50), 7);
    EXPECT_EQ(slider_.ValueAtX(none, 50), 0);
    // Dragging on an empty scale stays at its one value.
    slider_.SetMax(10, false);
    slider_.SetPos(10, false);
    // Thumb and markers all stand at x 7 here; at height 20 the press gets the thumb.
    Drag(7, 20, 150);
    EXPECT_EQ(slider_.Pos(), 10);
}

TEST_F(RangeSliderTest, ValuesAreStoredUnclampedAndMapRounded)
{
    slider_.SetPos(150, true);
    EXPECT_EQ(slider_.Pos(), 150);
    const RECT track{7, 15, 207, 25};
    // 150 of 100 on 200 pixels is 300, plus the track's left of 7.
    EXPECT_EQ(slider_.XOfValue(track, 150), 307); // drawn outside the track
    EXPECT_EQ(slider_.XOfValue(track, -1), 6);    // -1.5 truncates toward zero
    EXPECT_EQ(slider_.ValueAtX(track, 8), 1);     // 0.5 + 0.5 rounds up
    EXPECT_EQ(slider_.ValueAtX(track, 10), 2);    // 1.5 + 0.5
}

TEST_F(RangeSliderTest, AClickOnTheTrackJumpsAndDraggingFollowsWithinLimits)
{
    // 60 of 200 pixels into the track is value 30. The press alone sets and notifies it, before
    // any move.
    Mouse(WM_LBUTTONDOWN, 67, 20);
    EXPECT_EQ(slider_.Pos(), 30);
    EXPECT_TRUE(slider_.Dragging());
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0], (Seen{kRangeSliderPosChanged, 30, 0}));
    Mouse(WM_MOUSEMOVE, 400, 20);
    EXPECT_EQ(slider_.Pos(), 100); // clamped to max
    Mouse(WM_MOUSEMOVE, -50, 20);
    EXPECT_EQ(slider_.Pos(), 0); // and to min
    Mouse(WM_LBUTTONUP, -50, 20);
    EXPECT_FALSE(slider_.Dragging());
    EXPECT_EQ(slider_.DragPart(), kPartNone);
    // One for the press and one for each of the two moves; the release adds none.
    EXPECT_EQ(seen_.size(), 3u);
    // Releasing after a position drag sends no range notification.
    EXPECT_TRUE(parent_.Of(kRangeSliderRangeChanged).empty());
}

TEST_F(RangeSliderTest, DraggingAMarkerPastTheOtherSwapsThemAtTheEnd)
{
    slider_.SetRangeStart(20, false);
    slider_.SetRangeEnd(80, false);
    // Height 28 is below the track, where only a marker can be hit. x 187 is 180 pixels in, so
    // start becomes 90 and passes the end at 80.
    Drag(47, 28, 187); // start marker to 90
    EXPECT_EQ(slider_.RangeStart(), 80);
    EXPECT_EQ(slider_.RangeEnd(), 90);
    // The moves of a marker are silent, so only the end of the drag is recorded, with the values
    // already swapped.
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0], (Seen{kRangeSliderRangeChanged, 80, 90}));

    Drag(187, 28, 27); // end marker (now at 90) to 10
    EXPECT_EQ(slider_.RangeStart(), 10);
    EXPECT_EQ(slider_.RangeEnd(), 80);
    EXPECT_EQ(seen_.back(), (Seen{kRangeSliderRangeChanged, 10, 80}));
    EXPECT_TRUE(parent_.Of(kRangeSliderPosChanged).empty());
}

TEST_F(RangeSliderTest, HoverTipsNameThePartAndDragTipsShowTheValue)
{
    slider_.SetPos(50, false);
    Mouse(WM_MOUSEMOVE, 107, 12);
    EXPECT_EQ(slider_.HotPart(), kPartThumb);
    EXPECT_TRUE(IsWindowVisible(slider_.Tip().Handle()));
    EXPECT_EQ(slider_.Tip().Text(), "Current Frame");
    // With the default range the markers stand at the ends of the track, x 7 and 207.
    Mouse(WM_MOUSEMOVE, 7, 28);
    EXPECT_EQ(slider_.Tip().Text(), "Loop Start");
    Mouse(WM_MOUSEMOVE, 207, 28);
    EXPECT_EQ(slider_.Tip().Text(), "Loop End");
    Mouse(WM_MOUSEMOVE, 167, 20);
    EXPECT_EQ(slider_.Tip().Text(), "80");
    // The press on the track begins a drag, so the tip now follows the value: 120 pixels in is 60.
    Mouse(WM_LBUTTONDOWN, 167, 20);
    Mouse(WM_MOUSEMOVE, 127, 20);
    EXPECT_EQ(slider_.Tip().Text(), "60");
    Mouse(WM_LBUTTONUP, 127, 20);
    // Releasing the button gives up the capture, which hides the tip although the mouse is still
    // over the track.
    EXPECT_FALSE(IsWindowVisible(slider_.Tip().Handle()));
    Mouse(WM_MOUSEMOVE, 150, 37);
    EXPECT_EQ(slider_.HotPart(), kPartNone);
    EXPECT_FALSE(IsWindowVisible(slider_.Tip().Handle()));
}

// The range colours run from x 47 to 167, and the sampled points keep clear of the thumb at 103 to
// 111. No mouse message has been sent, so no part is hot and the outlines are black.
TEST_F(RangeSliderTest, PaintsTheTrackMarkersAndThumb)
{
    slider_.SetPos(50, false);
    slider_.SetRangeStart(20, false);
    slider_.SetRangeEnd(80, false);
    CMemoryBitmap bitmap(214, 40);
    kinovane::testing::PaintInto(slider_.Handle(), bitmap);
    EXPECT_EQ(bitmap.Pixel(2, 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(bitmap.Pixel(20, 20), GetSysColor(COLOR_BTNSHADOW));    // before the range
    EXPECT_EQ(bitmap.Pixel(70, 20), GetSysColor(COLOR_BTNHIGHLIGHT)); // inside it
    EXPECT_EQ(bitmap.Pixel(190, 20), GetSysColor(COLOR_BTNSHADOW));   // after it
    EXPECT_EQ(bitmap.Pixel(47, 29), RGB(0, 255, 0));                  // start marker
    EXPECT_EQ(bitmap.Pixel(167, 29), RGB(255, 0, 0));                 // end marker
    EXPECT_EQ(bitmap.Pixel(107, 14), GetSysColor(COLOR_BTNFACE));     // thumb body
    EXPECT_EQ(bitmap.Pixel(103, 14), RGB(0, 0, 0));                   // its outline

    // Disabled, the whole track takes the shadow colour, and the background shows where the start
    // marker was.
    EnableWindow(slider_.Handle(), FALSE);
    kinovane::testing::PaintInto(slider_.Handle(), bitmap);
    EXPECT_EQ(bitmap.Pixel(70, 20), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(bitmap.Pixel(47, 29), GetSysColor(COLOR_BTNFACE)); // no markers
}
