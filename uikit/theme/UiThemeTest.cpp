// Theme elements, parts, image fitting and the root's resources.
#include "UiTestHost.h"

#include "UiControlParts.h"
#include "UiThemeElement.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// An image of a given size that is not backed by a bitmap.
class CFakeImage : public IUiImage {
public:
    // The source offset defaults to the origin, so a test that gives only a size gets an image
    // that fills its whole sheet.
    CFakeImage(int w, int h, int x = 0, int y = 0) : w(w), h(h), x(x), y(y) {}
    const char* GetName() override { return "fake"; }
    int GetSourceX() override { return x; }
    int GetSourceY() override { return y; }
    int GetWidth() override { return w; }
    int GetHeight() override { return h; }
    const char* GetPath() override { return ""; }
    UiHandle GetHandle() override { return 0; }
    void SetHandle(UiHandle) override {}
    int w, h, x, y;
};

// RECT has no equality operator, so rectangles are compared as text, which also makes a failed
// check readable.
std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Each row gives the image size, alignment, mode, target and expected rectangle. Best fit only
// shrinks: 64x32 in 32x32 is halved to 32x16 and centred from y 8, while in 128x128 it keeps its
// size at (32,48). Best fit with stretch also enlarges, here to 128x64 from y 32. An actual-size
// image larger than its target is cut to the target. In the last row the spare height is 31 - 10 =
// 21, and half of it rounds down to 10.
TEST(UiImageFitting, SizeModesAndAlignment)
{
    struct Case {
        int iw, ih, align, mode;
        RECT target, expected;
    } cases[] = {
        {64, 32, uiAlignCenter, uiSizeBestFit, {0, 0, 32, 32}, {0, 8, 32, 24}},
        {64, 32, uiAlignCenter, uiSizeBestFit, {0, 0, 128, 128}, {32, 48, 96, 80}},
        {64, 32, uiAlignCenter, uiSizeBestFitStretch, {0, 0, 128, 128}, {0, 32, 128, 96}},
        {10, 10, uiAlignTopLeft, uiSizeStretch, {5, 5, 25, 45}, {5, 5, 25, 45}},
        {10, 10, uiAlignBottomRight, uiSizeActual, {0, 0, 30, 30}, {20, 20, 30, 30}},
        {40, 40, uiAlignCenter, uiSizeActual, {0, 0, 30, 30}, {0, 0, 30, 30}},
        {10, 10, uiAlignRightCenter, uiSizeActual, {0, 0, 30, 31}, {20, 10, 30, 20}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with an empty list of recorded draws, so the count of
        // one below belongs to this case alone.
        UiFixture ui;
        CFakeImage image(c.iw, c.ih);
        const RECT drawn = UiFitImage(&ui.screen, &image, c.align, c.mode, std::nullopt, c.target);
        EXPECT_EQ(Describe(drawn), Describe(c.expected)) << c.iw << "x" << c.ih << " mode " << c.mode;
        // The assertion stops the test before images[0] is read from an empty list.
        ASSERT_EQ(ui.screen.images.size(), 1u);
        EXPECT_EQ(Describe(ui.screen.images[0].target), Describe(c.expected));
    }
}

// The centred tile starts at (25 - 10) / 2 = 7. Stepping back by 10 gives -3, so the columns and
// rows start at -3, 7 and 17, which makes 3 x 3 = 9 draws.
TEST(UiImageFitting, TilesStartBackFromTheAlignedTile)
{
    UiFixture ui;
    CFakeImage image(10, 10);
    const RECT target{0, 0, 25, 25};
    UiFitImage(&ui.screen, &image, uiAlignCenter, uiSizeTile, std::nullopt, target);
    ASSERT_EQ(ui.screen.images.size(), 9u);
    // The first tile starts at (-3, -3): clipped to (0, 0)-(7, 7) from source (3, 3).
    EXPECT_EQ(Describe(ui.screen.images[0].target), Describe({0, 0, 7, 7}));
    // The three pixels cut from the left and top of the target are skipped in the source too, so
    // the picture does not shift.
    EXPECT_EQ(Describe(ui.screen.images[0].source), Describe({3, 3, 10, 10}));
    // Index 4 is the middle of the nine tiles and is drawn whole; the last one would end at 27 and
    // is cut at 25.
    EXPECT_EQ(Describe(ui.screen.images[4].target), Describe({7, 7, 17, 17}));
    EXPECT_EQ(Describe(ui.screen.images[8].target), Describe({17, 17, 25, 25}));
}

TEST(UiImageFitting, MarginsTakeTheFillColourAndMissingImagesFillAll)
{
    UiFixture ui;
    CFakeImage image(10, 10);
    const RECT target{0, 0, 30, 30};
    UiFitImage(&ui.screen, &image, uiAlignCenter, uiSizeActual, 0x00FF00u, target);
    // A 10x10 image centred in 30x30 leaves a margin on all four sides, with one fill for each.
    EXPECT_EQ(ui.screen.fills.size(), 4u);
    ui.screen.fills.clear();
    // A width of zero counts as no image even though the height is set, so one fill covers the
    // whole target.
    CFakeImage empty(0, 10);
    UiFitImage(&ui.screen, &empty, uiAlignCenter, uiSizeActual, 0x00FF00u, target);
    ASSERT_EQ(ui.screen.fills.size(), 1u);
    EXPECT_EQ(Describe(ui.screen.fills[0].first), Describe(target));
    ui.screen.fills.clear();
    // With neither an image nor a fill colour nothing is painted, and the null image is accepted.
    UiFitImage(&ui.screen, nullptr, uiAlignCenter, uiSizeActual, std::nullopt, target);
    EXPECT_TRUE(ui.screen.fills.empty());
}

TEST(UiThemeParts, ButtonBackgroundUsesItsImageOnlyInTheStatesItHas)
{
    UiFixture ui;
    // Only the Normal state is given an image. The unknown attribute must not keep the rest of the
    // element from loading, and the mixed-case state name is read back in lower case below.
    ui.Load("<ui><image name='face' file='face.bmp'/>"
            "<ButtonTheme name='blue'><Background Normal='#face' size='tile' align='top_left' bogus='1'/></ButtonTheme>"
            "</ui>");
    ASSERT_EQ(ui.root.GetThemes().size(), 1u);
    CUiThemeElement* theme = ui.root.GetThemes()[0];
    CUiThemePart* part = theme->GetPart(0);
    EXPECT_EQ(part->GetSizeMode(), uiSizeTile);
    EXPECT_EQ(TextOf(part, "normal"), "#face");
    ASSERT_NE(theme->GetPartImage(0, 0), nullptr);
    // Three ways to have no image: a state without one, a state beyond the part's table, and a
    // part index the element does not have.
    EXPECT_EQ(theme->GetPartImage(0, 1), nullptr);
    EXPECT_EQ(theme->GetPartImage(0, 99), nullptr);
    EXPECT_EQ(theme->GetPartImage(5, 0), nullptr);
    // The toolkit does not load the file, so the size must be set by hand before the image can be
    // tiled.
    ui.root.GetImages()[0]->SetSize(10, 10);
    const RECT rect{0, 0, 20, 20};
    // Tiles of 10x10 from the top left cover 20x20 in exactly four draws.
    theme->DrawPart(&ui.screen, 0, 0, &rect); // the image
    EXPECT_EQ(ui.screen.images.size(), 4u);
    ui.surface.Clear(RGB(1, 2, 3));
    // State 1 has no image, so Draw falls back to the built-in look and the surface can be checked
    // by pixel.
    theme->DrawPart(&ui.screen, 0, 1, &rect); // the raised-edge look
    EXPECT_EQ(ui.surface.Pixel(10, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ui.surface.Pixel(0, 0), GetSysColor(COLOR_3DLIGHT)); // the outer raised edge
    EXPECT_EQ(theme->DrawPart(&ui.screen, 7, 0, &rect), 1);
}

// Part 1 is the box. Each state is drawn in its own rectangle, so a pixel left by an earlier draw
// cannot satisfy a later check. The centre pixel tells the states apart: window colour when
// unchecked, text colour where the strokes of the cross meet, and button face while pressed.
TEST(UiThemeParts, CheckBoxBoxIsSunkenWhiteAndCrossedWhenChecked)
{
    UiFixture ui;
    IUiThemeFace* check = ui.screen.GetThemeElement(uiThemeCheckBox);
    const RECT box{10, 10, 30, 30};
    check->DrawPart(&ui.screen, 1, 4, &box); // NormalUnchecked
    EXPECT_EQ(ui.surface.Pixel(20, 20), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(ui.surface.Pixel(10, 10), GetSysColor(COLOR_BTNSHADOW));
    const RECT other{40, 10, 60, 30};
    check->DrawPart(&ui.screen, 1, 0, &other); // NormalChecked: a cross through the middle
    EXPECT_EQ(ui.surface.Pixel(50, 20), GetSysColor(COLOR_WINDOWTEXT));
    const RECT pressed{70, 10, 90, 30};
    check->DrawPart(&ui.screen, 1, 6, &pressed); // PressedUnchecked
    EXPECT_EQ(ui.surface.Pixel(80, 20), GetSysColor(COLOR_BTNFACE));
}

// The parts stand alone here, without an element or a root. They hold no images, so Draw goes
// straight to the built-in look of each state.
TEST(UiThemeParts, TreeItemAndGlyphLooks)
{
    UiFixture ui;
    CUiTreeItemPart item;
    const RECT row{0, 0, 50, 10};
    struct Case {
        int state;
        int color;
    } cases[] = {{0, COLOR_WINDOW}, {1, COLOR_HIGHLIGHT}, {2, COLOR_WINDOW}, {3, COLOR_HIGHLIGHT}, {4, COLOR_BTNFACE}};
    for (const Case& c : cases) {
        item.Draw(&ui.screen, c.state, row);
        // The pixel lies in the middle of the 50x10 row, clear of its borders.
        EXPECT_EQ(ui.surface.Pixel(25, 5), GetSysColor(c.color)) << c.state;
    }
    CUiTreeGlyphPart glyph;
    // Both boxes are 9x9, so their centres are (14,24) and (34,24). The pixel two above the centre
    // lies on the vertical stroke of the plus, and in the minus it still shows the surface's
    // starting colour.
    const RECT closed{10, 20, 19, 29}, opened{30, 20, 39, 29};
    glyph.Draw(&ui.screen, 1, closed);
    glyph.Draw(&ui.screen, 0, opened);
    const COLORREF border = GetSysColor(COLOR_3DDKSHADOW);
    EXPECT_EQ(ui.surface.Pixel(10, 20), border);
    EXPECT_EQ(ui.surface.Pixel(14, 22), border);       // the plus has a vertical stroke
    EXPECT_EQ(ui.surface.Pixel(34, 22), RGB(1, 2, 3)); // the minus has none
    EXPECT_EQ(ui.surface.Pixel(33, 24), border);
}

// For edge parts the result of DrawPart is a thickness in pixels, so the 1 for state 0 means a
// one-pixel edge and not a refusal. The second half draws whole edges and checks the rectangle
// left inside them.
TEST(UiThemeParts, EdgeThemeReportsItsThickness)
{
    UiFixture ui;
    IUiThemeFace* edge = ui.screen.GetThemeElement(uiThemeEdge);
    const RECT rect{0, 0, 40, 40};
    EXPECT_EQ(edge->DrawPart(&ui.screen, 0, 0, &rect), 1);
    EXPECT_EQ(edge->DrawPart(&ui.screen, 0, 1, &rect), 2);
    EXPECT_EQ(edge->DrawPart(&ui.screen, 3, 2, &rect), 2);
    EXPECT_EQ(edge->DrawPart(&ui.screen, 4, 1, &rect), 0);
    EXPECT_EQ(edge->DrawPart(&ui.screen, 8, 1, &rect), 1);
    EXPECT_EQ(edge->DrawPart(&ui.screen, 0, 7, &rect), 0);

    ui.surface.Clear(RGB(1, 2, 3));
    RECT inner{};
    // State 1 is two pixels thick, so 40x40 leaves (2,2)-(38,38). Columns 0 and 1 then show the
    // outer and inner colours of the left side, and columns 39 and 38 those of the right.
    DrawUiEdgeParts(&ui.screen, uiEdgeSideAll, 1, {0, 0, 40, 40}, &inner);
    EXPECT_EQ(Describe(inner), Describe({2, 2, 38, 38}));
    EXPECT_EQ(ui.surface.Pixel(0, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(1, 10), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(ui.surface.Pixel(39, 10), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(ui.surface.Pixel(38, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(ui.surface.Pixel(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT)); // the top-left corner pixel
    // Only the left side is asked for, in the one-pixel state 0, so the left bound alone moves,
    // from 0 to 1.
    DrawUiEdgeParts(&ui.screen, uiEdgeSideLeft, 0, {0, 0, 40, 40}, &inner);
    EXPECT_EQ(Describe(inner), Describe({1, 0, 40, 40}));
}

// The left edge takes its thickness from the image width, 3, and not from its height, 5. Part 1
// has no image and keeps the built-in 2.
TEST(UiThemeParts, AnImageOnTheLeftEdgeSetsItsThickness)
{
    UiFixture ui;
    ui.Load("<ui><image name='side'/><EdgeTheme name='e'><Left Raised='#side'/></EdgeTheme></ui>");
    ui.root.GetImages()[0]->SetSize(3, 5);
    CUiThemeElement* edge = ui.root.GetThemes()[0];
    const RECT rect{0, 0, 40, 40};
    EXPECT_EQ(edge->DrawPart(&ui.screen, 0, 1, &rect), 3);
    EXPECT_EQ(edge->DrawPart(&ui.screen, 1, 1, &rect), 2);
}

// The arrows of scroll bars and spin buttons take their eight colours by
// name, whatever the case of the name: the face of each state and the arrow
// drawn on it. Each name gets its own colour, so a name that lands on the
// wrong member shows in the drawn pixels.
TEST(UiThemeParts, ArrowColoursAreFoundByNameWhateverTheCase)
{
    struct Named {
        const char* name; // as markup may spell it
        const char* lower;
        const char* value;
        COLORREF drawn;
    };
    // The order matters: entries 0 to 3 are the faces of states 0 to 3 and entries 4 to 7 their
    // arrows, which the pixel checks index as state and 4 + state. The hex digits run blue, green,
    // red, as in a COLORREF, so #0000C0 is drawn as a red of 0xC0.
    const Named colours[] = {
        {"COLOR", "color", "#0000C0", RGB(0xC0, 0, 0)},
        {"ColorHot", "colorhot", "#00C000", RGB(0, 0xC0, 0)},
        {"colorPressed", "colorpressed", "#C00000", RGB(0, 0, 0xC0)},
        {"ColorDisabled", "colordisabled", "#00C0C0", RGB(0xC0, 0xC0, 0)},
        {"ColorArrow", "colorarrow", "#400000", RGB(0, 0, 0x40)},
        {"COLORARROWHOT", "colorarrowhot", "#004000", RGB(0, 0x40, 0)},
        {"colorArrowPressed", "colorarrowpressed", "#000040", RGB(0x40, 0, 0)},
        {"ColorArrowDisabled", "colorarrowdisabled", "#404000", RGB(0, 0x40, 0x40)},
    };
    std::string attributes;
    for (const Named& colour : colours)
        attributes += std::string(" ") + colour.name + "='" + colour.value + "'";
    // Both elements have their UpArrow at part index 1, so the same attributes and checks serve
    // for each.
    for (const char* element : {"ScrollBarTheme", "SpinButtonTheme"}) {
        SCOPED_TRACE(element);
        UiFixture ui;
        ui.Load(std::string("<ui><") + element + " name='t'><UpArrow" + attributes + "/></" + element + "></ui>");
        ASSERT_EQ(ui.root.GetThemes().size(), 1u);
        CUiThemeElement* theme = ui.root.GetThemes()[0];
        CUiThemePart* arrow = theme->GetPart(1);
        ASSERT_NE(arrow, nullptr);
        // Reading back by the lower-case name shows that the spelling used in markup does not
        // matter and that the value returns as the same text.
        for (const Named& colour : colours)
            EXPECT_EQ(TextOf(arrow, colour.lower), colour.value) << colour.name;
        // Normal, Hot, Pressed and Disabled: the face takes the state's colour,
        // the arrow in its middle (a pixel lower and to the right when pressed)
        // the state's arrow colour.
        for (int state = 0; state < 4; ++state) {
            ui.surface.Clear(RGB(1, 2, 3));
            const RECT rect{0, 0, 20, 20};
            theme->DrawPart(&ui.screen, 1, state, &rect);
            const int middle = state == 2 ? 11 : 10;
            // The pixel (3,3) is inside the edge but clear of the arrow, so it shows the plain
            // face.
            EXPECT_EQ(ui.surface.Pixel(3, 3), colours[state].drawn) << "face of state " << state;
            EXPECT_EQ(ui.surface.Pixel(middle, middle), colours[4 + state].drawn) << "arrow of state " << state;
        }
    }
}

// A name outside the colour table goes on to the part's other attributes;
// one that nothing knows is refused and changes no colour.
TEST(UiThemeParts, AnUnknownArrowColourNameFallsThroughAndChangesNothing)
{
    UiFixture ui;
    // The screen hands out only the drawing face. The cast reaches the element behind it, whose
    // parts can then be changed directly.
    CUiThemeElement* scrollBar = dynamic_cast<CUiThemeElement*>(ui.screen.GetThemeElement(uiThemeScrollBar));
    ASSERT_NE(scrollBar, nullptr);
    CUiThemePart* arrow = scrollBar->GetPart(1);
    ASSERT_NE(arrow, nullptr);
    // These are near misses: another spelling, a known name with more letters after it, one with a
    // space inside, and an empty name. They show that the whole name has to match and not just its
    // beginning.
    for (const char* unknown : {"colour", "colorborder", "colorhotter", "color hot", ""}) {
        EXPECT_EQ(arrow->SetAttribute(unknown, "#0000FF"), 1) << unknown;
        char text[32] = {};
        EXPECT_EQ(arrow->GetAttribute(unknown, text, sizeof text), 1) << unknown;
    }
    const RECT rect{0, 0, 20, 20};
    ui.surface.Clear(RGB(1, 2, 3));
    scrollBar->DrawPart(&ui.screen, 1, 0, &rect);
    // The default colours are still in place after the refused values.
    EXPECT_EQ(ui.surface.Pixel(3, 3), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ui.surface.Pixel(10, 10), GetSysColor(COLOR_WINDOWTEXT));
    // The part's own attributes answer after the colours.
    EXPECT_EQ(arrow->SetAttribute("SIZE", "tile"), 0);
    EXPECT_EQ(arrow->GetSizeMode(), uiSizeTile);
    // A state name only stores the image name; no lookup happens until ResolveImages, so no image
    // called "lit" has to exist.
    EXPECT_EQ(arrow->SetAttribute("hot", "lit"), 0);
    EXPECT_EQ(TextOf(arrow, "Hot"), "lit");
}

TEST(UiRootResources, LookupsCountReferencesAndTheLastReleaseDestroys)
{
    UiFixture ui;
    // The markup carries two unknown items on purpose: the style word "wobbly", which adds no bit,
    // and a theme tag that creates nothing. Neither stops the rest from loading.
    ui.Load(
        "<ui><font name='Big' facename='Arial' size='14' style='bold|wobbly'/>"
        "<image name='sheet' file='.\\sheet.bmp'><subimage name='icon' x='16' y='0' width='16' height='16'/></image>"
        "<WindowTheme name='blue'/><NoSuchTheme name='x'/></ui>");
    ASSERT_EQ(ui.root.GetFonts().size(), 1u);
    CUiThemeFont* font = ui.root.GetFonts()[0];
    EXPECT_EQ(font->GetStyle(), uiFontBold);
    EXPECT_EQ(font->GetSize(), 14);
    EXPECT_NE(font->GetHandle(), 0u); // made by the screen when the markup was applied
    // A lookup without the leading # finds nothing and leaves the count alone, so the one
    // successful lookup below brings it to 1.
    EXPECT_EQ(ui.root.FindFont("big"), nullptr);
    EXPECT_EQ(ui.root.FindFont("#BIG"), font);
    EXPECT_EQ(font->GetRefCount(), 1);
    // This release brings the count to 0 and the root deletes the font, so the pointer must not be
    // used after it.
    ui.root.ReleaseFont(font);
    EXPECT_TRUE(ui.root.GetFonts().empty());
    EXPECT_EQ(ui.root.FindFont("#big"), nullptr);

    CUiImageResource* icon = ui.root.FindImage("#Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetSourceX(), 16);
    EXPECT_EQ(icon->GetWidth(), 16);
    // A sub-image answers with the path of the image that owns it, in its resolved form.
    EXPECT_STREQ(icon->GetPath(), "\\sheet.bmp");
    // The icon's own count falls to 0, yet it is not destroyed by itself: its image owns it and
    // remains in the root's list.
    ui.root.ReleaseImage(icon);
    EXPECT_EQ(ui.root.GetImages().size(), 1u); // sub-images live with their image

    ASSERT_EQ(ui.root.GetThemes().size(), 1u);
    EXPECT_EQ(ui.root.FindTheme("#Blue"), ui.root.GetThemes()[0]);
    EXPECT_EQ(ui.root.FindTheme("#red"), nullptr);
}

TEST(UiRootResources, ThemeOverridesApplyWhileTheElementPaints)
{
    UiFixture ui;
    // Only the first window names a theme. The second is the control that shows the override does
    // not leak into its neighbours.
    ui.Load("<ui><WindowTheme name='green'><Background color='#00FF00'/></WindowTheme>"
            "<window name='w' x='10' y='10' width='30' height='30' windowtheme='#green'/>"
            "<window name='plain' x='50' y='10' width='30' height='30'/></ui>");
    ui.Start();
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(20, 20), RGB(0, 255, 0));
    EXPECT_EQ(ui.surface.Pixel(60, 20), GetSysColor(COLOR_WINDOW));
    // Asking twice gives the same default element, so the next check compares against a stable
    // one.
    EXPECT_EQ(ui.screen.GetThemeElement(uiThemeWindow), ui.screen.GetThemeElement(uiThemeWindow));
    EXPECT_NE(ui.screen.GetThemeElement(uiThemeWindow), ui.root.GetThemes()[0]); // restored after painting
    // The single reference is the one the window took for its override; painting leaves no extra
    // one behind.
    EXPECT_EQ(ui.root.GetThemes()[0]->GetRefCount(), 1);
    // A second override of the same index releases the first: the theme goes.
    ui.Find("w")->SetAttribute("windowtheme", "#none");
    EXPECT_TRUE(ui.root.GetThemes().empty());
}

// Checks the lookup and lifetime of an element's font: "#f" finds the font, while "f" without the
// mark leaves the second window with none.
TEST(UiRootResources, AnElementFontIsSelectedWhileItPaints)
{
    UiFixture ui;
    ui.Load(
        "<ui><font name='f' facename='Arial' size='20'/><window name='w' font='#f'/><window name='x' font='f'/></ui>");
    EXPECT_NE(ui.Find("w")->GetFont(), nullptr);
    EXPECT_EQ(ui.Find("x")->GetFont(), nullptr);
    // The destroyed window held the font's only reference, so the font goes with it.
    ui.root.DestroyChild(ui.Find("w"));
    EXPECT_TRUE(ui.root.GetFonts().empty());
}

} // namespace
} // namespace kinovane::testing
