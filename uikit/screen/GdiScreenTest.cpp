// The GDI screen, checked on the pixels of a memory bitmap.
#include "UiTestHost.h"

#include "UiThemeElement.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Each test gets a fresh 120 by 80 surface and a screen attached to its context. RGB(1, 2, 3) is
// what the surface holds before drawing, so finding it means that nothing was painted there.
class GdiScreenTest : public ::testing::Test {
protected:
    GdiScreenTest() : surface_(120, 80) { screen_.Attach(surface_.Window(), surface_.Dc()); }
    // Declared before the screen and so destroyed after it: the screen only borrows this window
    // and device context.
    CUiSurface surface_;
    CGdiScreen screen_;
};

TEST_F(GdiScreenTest, FillsWithSystemAndPlainColours)
{
    const RECT left{0, 0, 60, 80}, right{60, 0, 120, 80};
    screen_.FillRect(&left, UiSystemColor(COLOR_BTNFACE));
    screen_.FillRect(&right, 0xFF0000); // blue: red is the low byte
    EXPECT_EQ(surface_.Pixel(10, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(surface_.Pixel(100, 10), RGB(0, 0, 255));
}

TEST_F(GdiScreenTest, FramesJustInsideTheRectangle)
{
    // The right and bottom edges are exclusive: the frame's last pixel is (29, 19), and (30, 19)
    // is already outside. The pixel at (15, 15) shows that the inside is not filled.
    const RECT rect{10, 10, 30, 20};
    screen_.FrameRect(&rect, 0x0000FF);
    EXPECT_EQ(surface_.Pixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(surface_.Pixel(29, 19), RGB(255, 0, 0));
    EXPECT_EQ(surface_.Pixel(30, 19), RGB(1, 2, 3));
    EXPECT_EQ(surface_.Pixel(15, 15), RGB(1, 2, 3));
}

TEST_F(GdiScreenTest, TextStaysInsideItsRectangle)
{
    // Transparent and opaque text alike: nothing lands right of the rectangle.
    for (unsigned flags : {unsigned(uiTextTransparent), 0u}) {
        surface_.Clear(RGB(1, 2, 3));
        screen_.SetTextColor(0x000000);
        screen_.SetBkColor(0xFFFFFF);
        const RECT rect{4, 4, 30, 24};
        // Sixteen wide letters cannot fit into 26 pixels, so the text has to be cut at the right
        // edge for the check to pass.
        screen_.DrawText("WWWWWWWWWWWWWWWW", -1, &rect, 0, 0, flags | uiTextVCenter);
        int inside = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool inRect = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                if (!inRect) {
                    ASSERT_EQ(surface_.Pixel(x, y), RGB(1, 2, 3)) << flags << " at " << x << "," << y;
                } else if (surface_.Pixel(x, y) == RGB(0, 0, 0)) {
                    ++inside;
                }
            }
        // Keeps the test from passing when no text is drawn at all.
        EXPECT_GT(inside, 20) << flags;
    }
}

TEST_F(GdiScreenTest, ClipRectanglesNarrowInWindowCoordinatesUntilRestored)
{
    // The origin moves as an element's does while it paints; the clip is
    // given in window coordinates all the same.
    const int outer = screen_.SaveClip();
    screen_.SetOrigin(20, 10, nullptr);
    const RECT first{20, 10, 60, 50}; // window coordinates
    EXPECT_TRUE(screen_.SetClipRect(&first));
    const int inner = screen_.SaveClip();
    // Cuts the first clip down to {40, 10, 60, 30}. Were it taken as logical, the origin would
    // shift it to {60, 10, 120, 40} and the pixel at (45, 20) would stay unpainted.
    const RECT second{40, 0, 100, 30};
    EXPECT_TRUE(screen_.SetClipRect(&second));
    const RECT everything{-20, -10, 100, 70}; // logical: the whole surface_
    screen_.FillRect(&everything, 0x0000FF);
    EXPECT_EQ(surface_.Pixel(45, 20), RGB(255, 0, 0)); // inside both
    EXPECT_EQ(surface_.Pixel(25, 20), RGB(1, 2, 3));   // outside the second
    EXPECT_EQ(surface_.Pixel(45, 40), RGB(1, 2, 3));   // outside the second
    EXPECT_EQ(surface_.Pixel(70, 20), RGB(1, 2, 3));   // outside the first
    screen_.RestoreClip(inner);
    screen_.FillRect(&everything, 0x00FF00);
    EXPECT_EQ(surface_.Pixel(25, 40), RGB(0, 255, 0)); // the first clip again
    EXPECT_EQ(surface_.Pixel(70, 20), RGB(1, 2, 3));
    // Tokens are given back innermost first. This one was taken before any clip was set, so the
    // last fill reaches the whole surface again.
    screen_.RestoreClip(outer);
    screen_.SetOrigin(0, 0, nullptr);
    const RECT whole{0, 0, 120, 80};
    screen_.FillRect(&whole, 0xFF0000);
    EXPECT_EQ(surface_.Pixel(110, 70), RGB(0, 0, 255));
}

TEST_F(GdiScreenTest, PenOfWidthZeroDrawsNoOutline)
{
    // A plain GDI pen of width 0 still draws a one-pixel line, so the screen has to treat this
    // width as no outline. The call also hands back the pen in use until now, here the default.
    UiPen old{};
    screen_.SetPen(0x00FF00, 0, &old);
    EXPECT_EQ(old.color, UiSystemColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(old.width, 1);
    screen_.SetBrushColor(0x0000FF);
    screen_.Rectangle(10, 10, 40, 40);
    EXPECT_EQ(surface_.Pixel(10, 10), RGB(255, 0, 0)); // the edge is fill, not outline
    EXPECT_EQ(surface_.Pixel(25, 25), RGB(255, 0, 0));
    screen_.SetPen(0x00FF00, 1, nullptr);
    screen_.Rectangle(50, 10, 80, 40);
    EXPECT_EQ(surface_.Pixel(50, 10), RGB(0, 255, 0));
    EXPECT_EQ(surface_.Pixel(65, 25), RGB(255, 0, 0));
    UiPen now{};
    screen_.GetPen(&now);
    EXPECT_EQ(now.color, 0x00FF00u);
}

TEST_F(GdiScreenTest, BrushChangesFreeOnlyTheirOwnBrushes)
{
    // Only differences are compared, so brushes made during set-up do not matter. Of the two
    // changes below, the plain colour makes a brush and leaving it frees that brush; the system
    // colour before and after adds to neither count.
    const int made = screen_.GetBrushesMade(), freed = screen_.GetBrushesFreed();
    EXPECT_EQ(screen_.SetBrushColor(0x000000FF), UiSystemColor(COLOR_WINDOW));
    EXPECT_EQ(screen_.SetBrushColor(UiSystemColor(COLOR_WINDOW)), 0x000000FFu);
    EXPECT_EQ(screen_.GetBrushesMade() - made, 1);
    EXPECT_EQ(screen_.GetBrushesFreed() - freed, 1);
}

TEST_F(GdiScreenTest, OriginMovesLaterDrawing)
{
    POINT previous{};
    screen_.SetOrigin(50, 30, &previous);
    EXPECT_EQ(previous.x, 0);
    const RECT rect{0, 0, 5, 5};
    screen_.FillRect(&rect, 0x00FF00);
    EXPECT_EQ(surface_.Pixel(52, 32), RGB(0, 255, 0));
    EXPECT_EQ(surface_.Pixel(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(screen_.GetOrigin().x, 50);
    // The token covers the origin as well as the clip: restoring it undoes the move to (0, 0).
    const int token = screen_.SaveClip();
    screen_.SetOrigin(0, 0, nullptr);
    screen_.RestoreClip(token);
    EXPECT_EQ(screen_.GetOrigin().y, 30);
}

TEST_F(GdiScreenTest, OpaqueTextFillsTheRestOfItsRectangle)
{
    const RECT rect{0, 0, 120, 40};
    screen_.SetBkColor(0x00FFFF);
    screen_.SetTextColor(0);
    // The answer packs the text's width into the low word and its height into the high word. The
    // pixels checked near two opposite corners lie far from the centred text, so the background
    // must fill the whole rectangle and not just the text's box.
    const DWORD extent = screen_.DrawText("Hi", -1, &rect, 0, 0, uiTextHCenter | uiTextVCenter);
    const int w = LOWORD(extent), h = HIWORD(extent);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(surface_.Pixel(1, 1), RGB(255, 255, 0));
    EXPECT_EQ(surface_.Pixel(118, 38), RGB(255, 255, 0));
    // Centred: the text box starts at (120 - w) / 2.
    const RECT lower{0, 40, 120, 80};
    screen_.DrawText("Hi", 2, &lower, 0, 0, uiTextTransparent | uiTextHCenter);
    EXPECT_EQ(surface_.Pixel(1, 79), RGB(1, 2, 3)); // transparent text keeps the pixels around it
}

TEST_F(GdiScreenTest, TabsStopEvery24PixelsFromTheRectangle)
{
    const RECT rect{10, 0, 200, 30};
    int w = 0, h = 0;
    screen_.GetTextExtent("a", 1, &w, &h);
    // The letter a is narrower than 24 pixels, so the tab leads to the first stop. The start
    // offset of 3 does not change the extent, which stays 24 plus the width of b.
    const DWORD withTab = screen_.DrawText("a\tb", -1, &rect, 3, 0, uiTextTransparent);
    int bw = 0;
    screen_.GetTextExtent("b", 1, &bw, nullptr);
    EXPECT_EQ(LOWORD(withTab), 24 + bw); // b starts at the first stop
}

TEST_F(GdiScreenTest, FontsAreMadeKeptAndDestroyed)
{
    const UiHandle font = screen_.CreateFont("Arial", 12, uiFontBold | uiFontItalic);
    ASSERT_NE(font, 0u);
    EXPECT_EQ(screen_.GetFontCount(), 1u);
    LOGFONTA description{};
    GetObjectA(reinterpret_cast<HFONT>(font), sizeof description, &description);
    EXPECT_EQ(description.lfWeight, FW_BOLD);
    EXPECT_TRUE(description.lfItalic);
    // Points become pixels at the device's resolution, and the minus sign asks GDI for character
    // height instead of cell height: 12 points at 96 dots per inch give -16.
    EXPECT_EQ(description.lfHeight, -MulDiv(12, GetDeviceCaps(surface_.Dc(), LOGPIXELSY), 72));
    const UiHandle before = screen_.GetCurrentFont();
    EXPECT_EQ(screen_.SelectFont(0), before); // 0 changes nothing
    EXPECT_EQ(screen_.SelectFont(font), before);
    EXPECT_EQ(screen_.GetCurrentFont(), font);
    // Destroyed while still selected. A handle is accepted only once, and the count shows that it
    // has left the screen's list.
    EXPECT_TRUE(screen_.DestroyFont(font));
    EXPECT_FALSE(screen_.DestroyFont(font));
    EXPECT_FALSE(screen_.DestroyFont(0));
    EXPECT_EQ(screen_.GetFontCount(), 0u);
}

TEST_F(GdiScreenTest, ThemeTableHoldsTheDefaultsAndAnswersWhatItReplaced)
{
    IUiThemeFace* window = screen_.GetThemeElement(uiThemeWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(screen_.SetThemeElement(uiThemeWindow, nullptr), window);
    // Puts the default back, which the loop below relies on; the null answer shows that the entry
    // was empty meanwhile.
    EXPECT_EQ(screen_.SetThemeElement(uiThemeWindow, window), nullptr);
    EXPECT_EQ(screen_.GetThemeElement(-1), nullptr);
    EXPECT_EQ(screen_.GetThemeElement(256), nullptr);
    EXPECT_EQ(screen_.SetThemeElement(300, window), nullptr);
    for (int index : {uiThemeScrollBar, uiThemeButton, uiThemeCheckBox, uiThemeRadioButton, uiThemeProgressBar,
                      uiThemeFrame, uiThemeLabel, uiThemeWindow, uiThemeEdge})
        EXPECT_NE(screen_.GetThemeElement(index), nullptr) << index;
    EXPECT_EQ(screen_.GetThemeElement(40), nullptr);
}

TEST_F(GdiScreenTest, MakesNoImagesButDrawsBitmapsItIsGiven)
{
    int w = 0, h = 0, f = 0;
    EXPECT_EQ(screen_.CreateImage(4, 4, 0, &w, &h, &f), 0u);
    EXPECT_FALSE(screen_.LockImage(1, nullptr, &w, &f, nullptr));
    EXPECT_EQ(screen_.GetBitmapSize(0, &w, &h), 0);

    // Made from the surface's context, because a new memory context holds a monochrome bitmap and
    // one compatible with it would lose the colour.
    HBITMAP bitmap = CreateCompatibleBitmap(surface_.Dc(), 8, 6);
    HDC dc = CreateCompatibleDC(surface_.Dc());
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 8, 6};
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
    ::FillRect(dc, &all, brush);
    DeleteObject(brush);
    // GDI lets a bitmap be selected into one device context at a time, so it is taken out here
    // before the screen draws it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_EQ(screen_.GetBitmapSize(reinterpret_cast<UiHandle>(bitmap), &w, &h), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(screen_.SelectImage(reinterpret_cast<UiHandle>(bitmap)), 0u);
    screen_.DrawImage(20, 20, 8, 6, 0, 0);
    screen_.DrawImageStretched(40, 20, 16, 12, 0, 0, 8, 6);
    // The last pixel of each copy: 20 + 8 - 1 = 27 across for the plain one, 40 + 16 - 1 = 55 for
    // the one stretched to twice the size.
    EXPECT_EQ(surface_.Pixel(27, 25), RGB(200, 100, 50));
    EXPECT_EQ(surface_.Pixel(55, 31), RGB(200, 100, 50));
    EXPECT_EQ(surface_.Pixel(28, 20), RGB(1, 2, 3));
    screen_.SelectImage(0);
    DeleteObject(bitmap);
}

TEST_F(GdiScreenTest, LinesAndPixels)
{
    screen_.SetPen(0x0000FF, 1, nullptr);
    EXPECT_EQ(screen_.DrawLine(0, 5, 10, 5), 1);
    EXPECT_EQ(surface_.Pixel(4, 5), RGB(255, 0, 0));
    screen_.SetPixel(70, 70, UiSystemColor(COLOR_BTNFACE));
    EXPECT_EQ(surface_.Pixel(70, 70), GetSysColor(COLOR_BTNFACE));
    RECT edge{80, 40, 100, 60};
    // A sunken edge has an outer and an inner line, and BF_ADJUST shrinks the rectangle by both:
    // left goes from 80 to 82.
    EXPECT_TRUE(screen_.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    EXPECT_EQ(edge.left, 82);
}

} // namespace
} // namespace kinovane::testing
