// Frame, label, picture box and progress bar: drawing checked on pixels and
// on the calls the screen records.
#include "UiTestHost.h"

#include "UiDisplayControls.h"
#include "UiThemeElement.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Marker colour the surface is cleared to before painting. A pixel that keeps it was not drawn, so
// it must differ from the colours the controls use.
const COLORREF kUntouched = RGB(1, 2, 3);

// The x of the first pixel in a row that has `color`, or -1.
int FirstX(const CUiSurface& surface, int y, COLORREF color, int from = 0)
{
    for (int x = from; x < surface.Width(); ++x)
        if (surface.Pixel(x, y) == color)
            return x;
    return -1;
}

TEST(UiProgressBar, ChunksAndBackgroundFollowThePosition)
{
    // With the defaults (range 0 to 100, step 10) a bar of 100 pixels has chunks of 10. Position
    // 35 fills three whole chunks and the background starts at 30, while smooth fills to 35. A
    // position past the maximum fills the bar, and a step of 0 draws no chunks. With min equal to
    // max the fraction is 0, so all is background.
    struct Case {
        const char* attributes;
        int width;
        int backgroundFrom; // first x of the background
    } cases[] = {
        {"pos='35'", 100, 30},
        {"pos='35' smooth='true'", 100, 35},
        {"pos='100'", 95, 90}, // 10 chunks of 9 pixels
        {"min='50' max='150' pos='100'", 100, 50},
        {"pos='30'", 100, 30},
        {"pos='0'", 100, 0},
        {"pos='500'", 100, 100},
        {"step='0' pos='50'", 100, 0},
        {"min='10' max='10' pos='10'", 100, 0},
    };
    for (const Case& c : cases) {
        UiFixture ui;
        ui.Load(std::string("<ui><progressbar name='p' x='0' y='0' height='20' width='") + std::to_string(c.width) +
                "' " + c.attributes + "/></ui>");
        ui.Start();
        ui.surface.Clear(kUntouched);
        ui.PaintAll();
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        // When the fill reaches the full width no background pixel may appear, which FirstX
        // reports as -1.
        EXPECT_EQ(FirstX(ui.surface, 10, face), c.backgroundFrom < c.width ? c.backgroundFrom : -1) << c.attributes;
        if (c.backgroundFrom > 0) {
            // Two pixels back from the end of the fill stays clear of the chunk's border, which
            // has another colour.
            EXPECT_EQ(ui.surface.Pixel(c.backgroundFrom - 2, 10), GetSysColor(COLOR_HIGHLIGHT)) << c.attributes;
        }
    }
}

TEST(UiProgressBar, VerticalBarsStackFromTheBottom)
{
    UiFixture ui;
    ui.Load("<ui><progressbar name='p' x='0' y='0' width='20' height='100' vertical='true' pos='35'/></ui>");
    ui.Start();
    ui.PaintAll();
    // Position 35 gives three chunks of 10 from the bottom up, covering rows 70 to 99. Rows 95 and
    // 72 lie in the first and the third, and row 65 is above them in the background.
    EXPECT_EQ(ui.surface.Pixel(10, 95), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(10, 72), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(10, 65), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ui.surface.Pixel(10, 70), GetSysColor(COLOR_3DDKSHADOW)); // chunk border
}

TEST(UiProgressBar, SettersClamp)
{
    CUiProgressBar bar;
    EXPECT_EQ(bar.SetPos(500, false), 0);
    EXPECT_EQ(bar.GetPos(), 100);
    // A new range pulls the position along: 100 becomes 10.
    bar.SetRange(0, 10, false);
    EXPECT_EQ(bar.GetPos(), 10);
    bar.SetRange(20, 5, false); // min wins when min > max
    EXPECT_EQ(bar.GetPos(), 20);
    bar.SetRange(0, 100, false);
    bar.SetPos(10, false);
    // Answers the position before the step, like the setters; the default step of 10 then moves it
    // to 20.
    EXPECT_EQ(bar.StepIt(), 10);
    EXPECT_EQ(bar.GetPos(), 20);
    char text[16];
    ASSERT_EQ(bar.GetValueText(text, sizeof text), 0);
    EXPECT_STREQ(text, "20");
    bar.SetAttribute("pos", "900"); // markup stores without clamping
    EXPECT_EQ(bar.GetPos(), 900);
}

TEST(UiFrame, BorderLineRunsThroughTheCaptionMiddle)
{
    UiFixture ui;
    ui.Load("<ui><frame name='top' x='10' y='10' width='120' height='80'/>"
            "<frame name='bottom' x='150' y='10' width='120' height='80' textalign='bottom' text='Caption'/></ui>");
    ui.Start();
    ui.PaintAll();
    int w = 0, h = 0;
    // The height of the text depends on the font in use, so the expected line is worked out from a
    // measured extent and not from a fixed number.
    ui.screen.GetTextExtent("text", 4, &w, &h);
    const COLORREF line = GetSysColor(COLOR_3DDKSHADOW);
    // Without text the top line still moves down by half the height of "text".
    EXPECT_EQ(ui.surface.Pixel(60, 10 + h / 2), line);
    EXPECT_EQ(ui.surface.Pixel(10, 50), line);
    EXPECT_EQ(ui.surface.Pixel(129, 50), line);
    // The frame covers y 10 to 89 and x 10 to 129, so 89 is its last row and 129 its last column.
    EXPECT_EQ(ui.surface.Pixel(60, 89), line);
    EXPECT_EQ(ui.surface.Pixel(60, 40), GetSysColor(COLOR_BTNFACE));
    // With textalign bottom the bottom line runs through the strip; the top stays.
    int cw = 0, ch = 0;
    ui.screen.GetTextExtent("Caption", 7, &cw, &ch);
    // The border ends before 90 - ch / 2, so its last row is one less. x 265 lies right of the
    // caption, where the line isn't interrupted.
    EXPECT_EQ(ui.surface.Pixel(265, 90 - ch / 2 - 1), line);
    EXPECT_EQ(ui.surface.Pixel(200, 10), line);
}

TEST(UiFrame, ImagesAreLookedUpAndReleased)
{
    UiFixture ui;
    ui.Load("<ui><image name='pic'/><frame name='f' image='#pic' text='x'/><frame name='g' image='#missing'/></ui>");
    auto* f = dynamic_cast<CUiFrame*>(ui.Find("f"));
    ASSERT_NE(f->GetImage(), nullptr);
    EXPECT_EQ(dynamic_cast<CUiFrame*>(ui.Find("g"))->GetImage(), nullptr);
    // The frame f is the only holder, as g asked for a name that doesn't exist.
    EXPECT_EQ(ui.root.GetImages()[0]->GetRefCount(), 1);
    ui.root.DestroyChild(f);
    EXPECT_TRUE(ui.root.GetImages().empty()); // the last reference went with the frame
}

TEST(UiLabel, ClicksUnlessStatic)
{
    UiFixture ui;
    ui.Load("<ui><label name='l' x='0' y='0' width='100' height='20' text='Hello'/>"
            "<label name='s' x='0' y='30' width='100' height='20' static='true'/></ui>");
    ui.Start();
    CEventLog log;
    log.Watch(ui.Find("l"), "click");
    log.Watch(ui.Find("l"), "doubleclick");
    log.Watch(ui.Find("s"), "click");
    ui.Click(10, 10);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 10));
    ui.Send(WM_LBUTTONUP, 0, Point(300, 10)); // released outside
    ui.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(10, 10));
    ui.Click(10, 35);
    // One full click and one double click get through. The press that is released at x 300 gives
    // nothing, nor does the click on the static label.
    EXPECT_EQ(log.events, (std::vector<std::string>{"click", "doubleclick"}));
    EXPECT_EQ(ui.root.GetCaptureElement(), nullptr);
}

TEST(UiLabel, MarginsAndImagePlaceTheText)
{
    UiFixture ui;
    // The last two digits of the colour are the red part, so #0000FF shows as RGB(255, 0, 0).
    ui.Load("<ui><image name='dot'/><label name='l' x='0' y='0' width='200' height='30' leftmargin='4' "
            "image='#dot' text='Wide text' textcolor='#0000FF'/></ui>");
    // The size is set by hand before painting, because the label takes the shift of its text from
    // the width of the image.
    ui.root.GetImages()[0]->SetSize(16, 10);
    ui.Start();
    ui.PaintAll();
    auto* label = dynamic_cast<CUiLabel*>(ui.Find("l"));
    EXPECT_EQ(label->GetLeftMargin(), 4);
    EXPECT_EQ(label->SetTopMargin(2, true), 0);
    // The text (red) starts 4 + 16 + 3 pixels in.
    bool red = false;
    // Looks for at least one red pixel. FirstX gives -1 for a row without any, which fails the
    // comparison and so doesn't count as found.
    for (int y = 0; y < 30 && !red; ++y)
        red = FirstX(ui.surface, y, RGB(255, 0, 0)) >= 23;
    EXPECT_TRUE(red);
    // Then checks each row, so that no part of the text starts left of x 23.
    for (int y = 0; y < 30; ++y) {
        const int x = FirstX(ui.surface, y, RGB(255, 0, 0));
        EXPECT_TRUE(x == -1 || x >= 23) << y << " at " << x;
    }
}

TEST(UiPictureBox, FillsAroundItsPictureOrEverythingWithout)
{
    UiFixture ui;
    ui.Load("<ui><picturebox name='p' x='0' y='0' width='40' height='40' color='#00FF00'/>"
            "<picturebox name='t' x='50' y='0' width='40' height='40' transparent='true'/></ui>");
    ui.Start();
    ui.surface.Clear(kUntouched);
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(20, 20), RGB(0, 255, 0));
    // Transparent and without an image there is nothing to paint, so the marker colour stays.
    EXPECT_EQ(ui.surface.Pixel(70, 20), kUntouched);
    auto* p = dynamic_cast<CUiPictureBox*>(ui.Find("p"));
    // Setters answer the old value, which here shows the defaults: actual size and centred.
    EXPECT_EQ(p->SetSizeMode(uiSizeBestFit, false), uiSizeActual);
    EXPECT_EQ(p->SetAlign(uiAlignTopLeft, false), uiAlignCenter);
    EXPECT_EQ(TextOf(p, "size"), "best_fit");
}

} // namespace
} // namespace kinovane::testing
