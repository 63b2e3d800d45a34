// The push-button and expand-box painters: glyph sizes and places read from
// the pixels of the classic look, and the theme parts asked for when the
// visual styles are on.
#include "PushButtonPainter.h"
#include "UiTestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane {
namespace {

using testing::CUiSurface;

constexpr COLORREF kMarker = RGB(1, 2, 3);

bool IsText(CUiSurface& surface, int x, int y)
{
    return surface.Pixel(x, y) == GetSysColor(COLOR_WINDOWTEXT);
}

// The bounding box of the window-text pixels inside `area`.
RECT TextBounds(CUiSurface& surface, const RECT& area)
{
    RECT bounds{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (IsText(surface, x, y)) {
                bounds.left = std::min<LONG>(bounds.left, x);
                bounds.top = std::min<LONG>(bounds.top, y);
                bounds.right = std::max<LONG>(bounds.right, x + 1);
                bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            }
    return bounds;
}

TEST(PushButtonPainter, TriangleSizeFollowsTheFaceHeight)
{
    struct Case {
        int height;
        int s;
    };
    for (const Case c : {Case{20, 5}, Case{18, 5}, Case{15, 3}, Case{24, 7}}) {
        EXPECT_EQ(DropDownGlyphSize(c.height), c.s) << c.height;
        CUiSurface surface(64, 64);
        surface.Clear(kMarker);
        const RECT face{10, 10, 30, 10 + c.height};
        PaintPushButton(surface.Dc(), face, kGlyphDropDown, 0, UiVisualStyles{});
        GdiFlush();
        // The frame's dark lines lie on the edge: look inside it.
        const RECT bounds = TextBounds(surface, RECT{12, 12, 28, 10 + c.height - 2});
        // The top edge is 2s + 1 wide and the point lies s rows below it.
        EXPECT_EQ(bounds.right - bounds.left, 2 * c.s + 1) << c.height;
        EXPECT_EQ(bounds.bottom - bounds.top, c.s + 1) << c.height;
        EXPECT_EQ((bounds.left + bounds.right - 1) / 2, (face.left + face.right) / 2) << c.height;
        // One pixel point at the bottom.
        int pointRow = 0;
        for (int x = bounds.left; x < bounds.right; ++x)
            pointRow += IsText(surface, x, bounds.bottom - 1);
        EXPECT_EQ(pointRow, 1) << c.height;
    }
}

TEST(PushButtonPainter, EllipsisSquaresFollowTheFaceWidth)
{
    struct Case {
        int width;
        int side;
        int pitch;
    };
    for (const Case c : {Case{9, 1, 1}, Case{24, 4, 6}, Case{17, 2, 3}}) {
        EXPECT_EQ(EllipsisSquareSize(c.width), c.side) << c.width;
        CUiSurface surface(64, 64);
        surface.Clear(kMarker);
        const RECT face{10, 10, 10 + c.width, 30};
        PaintPushButton(surface.Dc(), face, kGlyphEllipsis, 0, UiVisualStyles{});
        GdiFlush();
        const int bottomRow = face.bottom - 4 - 1;
        // Left edges of the runs of text pixels along the squares' bottom row.
        std::vector<int> starts;
        for (int x = face.left + 2; x < face.right - 2; ++x)
            if (IsText(surface, x, bottomRow) && !IsText(surface, x - 1, bottomRow))
                starts.push_back(x);
        if (c.side / 2 == 0) {
            // Squares without a gap touch: one run of three sides.
            ASSERT_EQ(starts.size(), 1u) << c.width;
            continue;
        }
        ASSERT_EQ(starts.size(), 3u) << c.width;
        EXPECT_EQ(starts[1] - starts[0], c.pitch) << c.width;
        EXPECT_EQ(starts[2] - starts[1], c.pitch) << c.width;
        EXPECT_FALSE(IsText(surface, starts[0], bottomRow - c.side)) << c.width; // d rows high
        EXPECT_TRUE(IsText(surface, starts[0], bottomRow - c.side + 1)) << c.width;
    }
}

TEST(PushButtonPainter, PushedStateMovesTheGlyph)
{
    CUiSurface surface(64, 64);
    const RECT face{10, 10, 30, 30};
    surface.Clear(kMarker);
    PaintPushButton(surface.Dc(), face, kGlyphDropDown, 0, UiVisualStyles{});
    GdiFlush();
    const RECT normal = TextBounds(surface, RECT{12, 12, 28, 28});
    surface.Clear(kMarker);
    PaintPushButton(surface.Dc(), face, kGlyphDropDown, kButtonPushed, UiVisualStyles{});
    GdiFlush();
    const RECT pushed = TextBounds(surface, RECT{12, 12, 28, 28});
    EXPECT_EQ(pushed.left, normal.left + 1);
    EXPECT_EQ(pushed.top, normal.top + 1);
    // Glyph 3 (both bits) draws no glyph.
    surface.Clear(kMarker);
    PaintPushButton(surface.Dc(), face, 3, 0, UiVisualStyles{});
    GdiFlush();
    const RECT none = TextBounds(surface, RECT{12, 12, 28, 28});
    EXPECT_GE(none.left, none.right);
}

// Visual styles that write down each part drawn.
struct ThemeCall {
    std::wstring themeClass;
    int part;
    int state;
    RECT rect;
};
std::vector<ThemeCall> g_calls;
std::wstring g_openClass;

UiVisualStyles RecordingStyles()
{
    UiVisualStyles styles;
    styles.IsAppThemed = []() -> BOOL { return TRUE; };
    styles.OpenThemeData = [](HWND, LPCWSTR name) -> HTHEME {
        g_openClass = name;
        return reinterpret_cast<HTHEME>(1);
    };
    styles.CloseThemeData = [](HTHEME) -> HRESULT { return S_OK; };
    styles.DrawThemeBackground = [](HTHEME, HDC, int part, int state, const RECT* rect, const RECT*) -> HRESULT {
        g_calls.push_back({g_openClass, part, state, *rect});
        return S_OK;
    };
    return styles;
}

TEST(PushButtonPainter, ThemedFacesAskForTheButtonAndTreeParts)
{
    g_calls.clear();
    CUiSurface surface(64, 64);
    const UiVisualStyles styles = RecordingStyles();
    const RECT face{10, 10, 30, 30};
    PaintPushButton(surface.Dc(), face, 0, 0, styles);
    PaintPushButton(surface.Dc(), face, 0, kButtonPushed, styles);
    PaintPushButton(surface.Dc(), face, 0, kButtonFlat, styles);
    PaintExpandButton(surface.Dc(), RECT{2, 2, 13, 13}, true, styles);
    PaintExpandButton(surface.Dc(), RECT{2, 2, 13, 13}, false, styles);
    ASSERT_EQ(g_calls.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_calls[i].themeClass, L"BUTTON");
        EXPECT_EQ(g_calls[i].part, 1);
        EXPECT_EQ(g_calls[i].rect.left, 9); // grown by one pixel
        EXPECT_EQ(g_calls[i].rect.bottom, 31);
    }
    EXPECT_EQ(g_calls[0].state, 1);
    EXPECT_EQ(g_calls[1].state, 3);
    EXPECT_EQ(g_calls[2].state, 3);
    EXPECT_EQ(g_calls[3].themeClass, L"TREEVIEW");
    EXPECT_EQ(g_calls[3].part, 2);
    EXPECT_EQ(g_calls[3].state, 2);
    EXPECT_EQ(g_calls[4].state, 1);
}

TEST(PushButtonPainter, ClassicExpandBoxShowsMinusOrPlus)
{
    CUiSurface surface(32, 32);
    const RECT box{2, 2, 13, 13};
    for (const bool expanded : {true, false}) {
        surface.Clear(kMarker);
        PaintExpandButton(surface.Dc(), box, expanded, UiVisualStyles{});
        GdiFlush();
        EXPECT_TRUE(IsText(surface, 2, 2)); // the outline
        EXPECT_TRUE(IsText(surface, 12, 12));
        EXPECT_TRUE(IsText(surface, 4, 7)); // the bar through the middle
        EXPECT_TRUE(IsText(surface, 10, 7));
        EXPECT_FALSE(IsText(surface, 3, 7));
        EXPECT_EQ(IsText(surface, 7, 4), !expanded) << expanded; // the upright of the plus
        EXPECT_FALSE(IsText(surface, 7, 3));
        EXPECT_FALSE(IsText(surface, 20, 20));
    }
}

} // namespace
} // namespace kinovane
