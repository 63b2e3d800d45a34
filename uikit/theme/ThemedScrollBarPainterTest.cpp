// The themed scroll-bar painter: classic frame controls without visual
// styles, the themed class when the application is themed, nothing for an
// unknown part.
#include "ThemedScrollBarPainter.h"
#include "UiTestHost.h"

#include <gtest/gtest.h>
#include <vssym32.h>

namespace kinovane {
namespace {

using testing::CUiSurface;

// The tests count a pixel as drawn when it differs from this background colour.
constexpr COLORREF kMarker = RGB(1, 2, 3);

// Right and bottom are exclusive, so {4, 4, 24, 24} covers 400 pixels, and each comparison adds 0
// or 1.
int PixelsChanged(CUiSurface& surface, const RECT& rect)
{
    int changed = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            changed += surface.Pixel(x, y) != kMarker;
    return changed;
}

void Clear(CUiSurface& surface)
{
    RECT all = {0, 0, 64, 64};
    HBRUSH brush = CreateSolidBrush(kMarker);
    FillRect(surface.Dc(), &all, brush);
    DeleteObject(brush);
}

// The braced UiVisualStyles{} has null entry points, so Active() is false and each of the 44 draws
// (11 parts in 4 states) goes to DrawClassic.
TEST(ThemedScrollBarPainter, DrawsEveryPartInTheClassicLookWithoutVisualStyles)
{
    CUiSurface surface(64, 64);
    CGdiScreen screen;
    screen.Attach(surface.Window(), surface.Dc());
    CThemedScrollBarPainter painter{UiVisualStyles{}};
    const RECT rect = {4, 4, 24, 24};
    for (int part = 0; part < CThemedScrollBarPainter::kPartCount; ++part) {
        for (int state = 0; state < 4; ++state) {
            Clear(surface);
            EXPECT_EQ(painter.DrawPart(&screen, part, state, &rect), 1) << part << "/" << state;
            // Pending GDI calls have to be flushed before the surface's pixels are read.
            GdiFlush();
            const bool gripper =
                part == CThemedScrollBarPainter::kHorzGripper || part == CThemedScrollBarPainter::kVertGripper;
            // Classic grippers paint nothing yet still answer 1, so only the other parts must
            // change pixels.
            if (!gripper) {
                EXPECT_GT(PixelsChanged(surface, rect), 0) << part << "/" << state;
            }
            // Nothing outside the part's rectangle.
            EXPECT_EQ(PixelsChanged(surface, {30, 30, 64, 64}), 0) << part << "/" << state;
        }
    }
    Clear(surface);
    // kPartCount is one past the last part. It and the null rectangle are refused with 0 before
    // any drawing.
    EXPECT_EQ(painter.DrawPart(&screen, CThemedScrollBarPainter::kPartCount, 0, &rect), 0);
    EXPECT_EQ(painter.DrawPart(&screen, 0, 0, nullptr), 0);
}

TEST(ThemedScrollBarPainter, UsesTheThemedClassWhenTheApplicationIsThemed)
{
    // The entry points are plain function pointers, so the lambdas cannot capture; static counters
    // are reachable without it.
    static int opened = 0, closed = 0, drawn = 0;
    UiVisualStyles styles;
    styles.IsAppThemed = []() -> BOOL { return TRUE; };
    styles.OpenThemeData = [](HWND, LPCWSTR name) -> HTHEME {
        ++opened;
        // The handle is only passed back to the functions below and never dereferenced, so any
        // non-null value serves. Another class name would get null and fall through to the classic
        // drawing.
        return wcscmp(name, L"SCROLLBAR") == 0 ? reinterpret_cast<HTHEME>(1) : nullptr;
    };
    styles.CloseThemeData = [](HTHEME) -> HRESULT {
        ++closed;
        return S_OK;
    };
    // Reports success without painting, so untouched marker pixels prove that DrawClassic did not
    // run.
    styles.DrawThemeBackground = [](HTHEME, HDC, int, int, const RECT*, const RECT*) -> HRESULT {
        ++drawn;
        return S_OK;
    };
    CUiSurface surface(64, 64);
    CGdiScreen screen;
    screen.Attach(surface.Window(), surface.Dc());
    Clear(surface);
    const RECT rect = {4, 4, 24, 24};
    {
        CThemedScrollBarPainter painter(styles);
        EXPECT_EQ(painter.DrawPart(&screen, CThemedScrollBarPainter::kUpArrow, 1, &rect), 1);
        GdiFlush();
        EXPECT_EQ(PixelsChanged(surface, rect), 0); // the themed call drew, not the classic one
        // The theme data stays open for the next parts of the same window.
        EXPECT_EQ(painter.DrawPart(&screen, CThemedScrollBarPainter::kVertThumb, 0, &rect), 1);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(closed, 0);
        // Two different parts, each seen for the first time, cost one theme call each.
        EXPECT_EQ(drawn, 2);
        // Another window's parts open its own data and close the first.
        CUiSurface other(64, 64);
        CGdiScreen otherScreen;
        otherScreen.Attach(other.Window(), other.Dc());
        // The change of window also empties the kept pictures, so this up arrow counts as new and
        // adds a single theme call, the third.
        EXPECT_EQ(painter.DrawPart(&otherScreen, CThemedScrollBarPainter::kUpArrow, 0, &rect), 1);
        EXPECT_EQ(opened, 2);
        EXPECT_EQ(closed, 1);
    }
    // The painter closes what it holds when it goes.
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(drawn, 3);
}

// A theme that fills the part's rectangle, or only its left half.
struct PartTheme {
    // Both members are shared with the captureless lambda in Styles(). Styles() resets the counter
    // but not half, so each case sets half itself.
    static inline int drawn = 0;
    static inline bool half = false;
    static UiVisualStyles Styles()
    {
        drawn = 0;
        UiVisualStyles styles;
        styles.IsAppThemed = []() -> BOOL { return TRUE; };
        styles.OpenThemeData = [](HWND, LPCWSTR) -> HTHEME { return reinterpret_cast<HTHEME>(1); };
        styles.CloseThemeData = [](HTHEME) -> HRESULT { return S_OK; };
        styles.DrawThemeBackground = [](HTHEME, HDC dc, int part, int, const RECT* rect, const RECT*) -> HRESULT {
            ++drawn;
            RECT fill = *rect;
            // For the 17-pixel part from 4 to 21 the fill ends at 12, which is 8 columns, the same
            // as width / 2 in the test.
            if (half)
                fill.right = (fill.left + fill.right) / 2;
            // The red value carries the theme part number, so a pixel tells which part was asked
            // for: SBP_ARROWBTN is 1 and gives 40.
            const HBRUSH brush = CreateSolidBrush(RGB(40 * part, 100, 200));
            FillRect(dc, &fill, brush);
            DeleteObject(brush);
            return S_OK;
        };
        return styles;
    }
};

TEST(ThemedScrollBarPainter, ASmallPartDrawnAgainIsCopiedOnlyWhenItCoversItsRectangle)
{
    struct Case {
        bool half;
        int drawsAfterFourPaints; // once, two pictures, then copies; or every time after the two pictures
    };
    // A whole part costs 1 call on the first paint and 2 for the pictures on the second, then only
    // copies: 3. A half part gives no picture, so the second paint also draws directly: 1 + 3 + 1
    // + 1 = 6.
    for (const Case& c : {Case{false, 3}, Case{true, 6}}) {
        PartTheme::half = c.half;
        CUiSurface surface(64, 64);
        CGdiScreen screen;
        screen.Attach(surface.Window(), surface.Dc());
        // A new painter for each case starts with an empty table, so the first paint counts as the
        // first sighting.
        CThemedScrollBarPainter painter(PartTheme::Styles());
        const RECT first{4, 4, 21, 21};
        for (int paint = 0; paint < 4; ++paint) {
            Clear(surface);
            // The same part at another place each time: a copy lands where asked.
            RECT rect = first;
            // The last paint lands at {28, 16, 45, 33}, still inside the 64 by 64 surface.
            OffsetRect(&rect, paint * 8, paint * 4);
            ASSERT_EQ(painter.DrawPart(&screen, CThemedScrollBarPainter::kUpArrow, 0, &rect), 1);
            GdiFlush();
            const int width = rect.right - rect.left, covered = c.half ? width / 2 : width;
            EXPECT_EQ(PixelsChanged(surface, {rect.left, rect.top, rect.left + covered, rect.bottom}),
                      covered * (rect.bottom - rect.top))
                << "paint " << paint;
            // For the half theme these are the 9 columns it leaves alone, which must still show
            // the background. For the whole theme the rectangle is empty and the count is 0.
            EXPECT_EQ(PixelsChanged(surface, {rect.left + covered, rect.top, rect.right, rect.bottom}), 0);
            // Earlier paints began higher up, so a copy that landed at an old position would show
            // here.
            EXPECT_EQ(PixelsChanged(surface, {0, 0, 64, rect.top}), 0) << "paint " << paint;
            EXPECT_EQ(surface.Pixel(rect.left, rect.top), RGB(40 * SBP_ARROWBTN, 100, 200));
        }
        EXPECT_EQ(PartTheme::drawn, c.drawsAfterFourPaints) << (c.half ? "half" : "whole");
    }
    // A large part (a long track) is drawn through the theme every time.
    PartTheme::half = false;
    CUiSurface surface(64, 200);
    CGdiScreen screen;
    screen.Attach(surface.Window(), surface.Dc());
    CThemedScrollBarPainter painter(PartTheme::Styles());
    const RECT track{0, 0, 17, 190};
    for (int paint = 0; paint < 3; ++paint)
        painter.DrawPart(&screen, CThemedScrollBarPainter::kVertPage, 0, &track);
    EXPECT_EQ(PartTheme::drawn, 3);
}

TEST(ThemedScrollBarPainter, IsAScreensScrollBarTheme)
{
    CGdiScreen screen;
    CThemedScrollBarPainter painter;
    screen.SetThemeElement(uiThemeScrollBar, painter.Face());
    EXPECT_EQ(screen.GetThemeElement(uiThemeScrollBar), painter.Face());
    // The painter is declared after the screen and so is destroyed first; clearing the entry keeps
    // the screen from holding a dangling pointer.
    screen.SetThemeElement(uiThemeScrollBar, nullptr);
}

} // namespace
} // namespace kinovane
