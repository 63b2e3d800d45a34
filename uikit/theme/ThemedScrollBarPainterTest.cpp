// The themed scroll-bar painter: classic frame controls without visual
// styles, the themed class when the application is themed, nothing for an
// unknown part.
#include "ThemedScrollBarPainter.h"
#include "UiTestHost.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

using testing::CUiSurface;

constexpr COLORREF kMarker = RGB(1, 2, 3);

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
            GdiFlush();
            const bool gripper =
                part == CThemedScrollBarPainter::kHorzGripper || part == CThemedScrollBarPainter::kVertGripper;
            if (!gripper) {
                EXPECT_GT(PixelsChanged(surface, rect), 0) << part << "/" << state;
            }
            // Nothing outside the part's rectangle.
            EXPECT_EQ(PixelsChanged(surface, {30, 30, 64, 64}), 0) << part << "/" << state;
        }
    }
    Clear(surface);
    EXPECT_EQ(painter.DrawPart(&screen, CThemedScrollBarPainter::kPartCount, 0, &rect), 0);
    EXPECT_EQ(painter.DrawPart(&screen, 0, 0, nullptr), 0);
}

TEST(ThemedScrollBarPainter, UsesTheThemedClassWhenTheApplicationIsThemed)
{
    static int opened = 0, closed = 0, drawn = 0;
    UiVisualStyles styles;
    styles.IsAppThemed = []() -> BOOL { return TRUE; };
    styles.OpenThemeData = [](HWND, LPCWSTR name) -> HTHEME {
        ++opened;
        return wcscmp(name, L"SCROLLBAR") == 0 ? reinterpret_cast<HTHEME>(1) : nullptr;
    };
    styles.CloseThemeData = [](HTHEME) -> HRESULT {
        ++closed;
        return S_OK;
    };
    styles.DrawThemeBackground = [](HTHEME, HDC, int, int, const RECT*, const RECT*) -> HRESULT {
        ++drawn;
        return S_OK;
    };
    CUiSurface surface(64, 64);
    CGdiScreen screen;
    screen.Attach(surface.Window(), surface.Dc());
    CThemedScrollBarPainter painter(styles);
    Clear(surface);
    const RECT rect = {4, 4, 24, 24};
    EXPECT_EQ(painter.DrawPart(&screen, CThemedScrollBarPainter::kUpArrow, 1, &rect), 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(drawn, 1);
    GdiFlush();
    EXPECT_EQ(PixelsChanged(surface, rect), 0); // the themed call drew, not the classic one
}

TEST(ThemedScrollBarPainter, IsAScreensScrollBarTheme)
{
    CGdiScreen screen;
    CThemedScrollBarPainter painter;
    screen.SetThemeElement(uiThemeScrollBar, painter.Face());
    EXPECT_EQ(screen.GetThemeElement(uiThemeScrollBar), painter.Face());
    screen.SetThemeElement(uiThemeScrollBar, nullptr);
}

} // namespace
} // namespace kinovane
