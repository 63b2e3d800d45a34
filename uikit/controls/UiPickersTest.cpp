// The colour picker's strip, shade and swatch, and the combo box's drop-down.
#include "UiTestHost.h"

#include "UiPickers.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

TEST(UiColorPicker, HuesAlongTheStrip)
{
    struct Case {
        int position, width;
        COLORREF expected;
    };
    // At width 70 a segment is 10 pixels. Position 5 is half of the first one, blue to magenta, so
    // red is 127.5 cut to 127; position 65 is half of the last one, where green falls from 128 to
    // 64. Positions -5 and 75 are clamped to the ends.
    const Case cases[] = {
        {0, 70, RGB(0, 0, 255)},
        {70, 70, RGB(0, 0, 255)},
        {20, 70, RGB(255, 0, 0)},
        {10, 70, RGB(255, 0, 255)},
        {5, 70, RGB(127, 0, 255)},
        {-5, 70, RGB(0, 0, 255)},
        {65, 70, RGB(0, 64, 255)},
        {75, 70, RGB(0, 0, 255)},
        // Strips narrower than seven pixels pick the nearest colour, never divide by 0.
        {3, 6, RGB(255, 255, 0)},
        {0, 0, RGB(0, 0, 255)},
        {1, 1, RGB(0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUiColorPicker::HueAt(c.position, c.width), c.expected) << c.position << " of " << c.width;
}

// The picker stands at 10,10 in the root, hence the 10 added to its own coordinates in the tests
// below.
struct PickerFixture : UiFixture {
    explicit PickerFixture(int height = 40)
    {
        Load("<ui><colorpicker name='c' x='10' y='10' width='200' height='" + std::to_string(height) +
             "' color='#ff0000'/></ui>");
        Start();
        picker = dynamic_cast<CUiColorPicker*>(Find("c"));
        log.Watch(picker, "colorchange");
    }
    CUiColorPicker* picker;
    CEventLog log;
};

TEST(UiColorPicker, ShadeAndSliderPlacement)
{
    PickerFixture ui;
    struct Case {
        int pos;
        COLORREF shown;
    };
    // The markup's '#ff0000' is stored as RGB(0, 0, 255), because the first pair of digits fills
    // the high byte. At 75 the shade is 25/50 of the way to white, so the two zero channels become
    // 127.
    const Case cases[] = {{0, RGB(0, 0, 0)}, {50, RGB(0, 0, 255)}, {100, RGB(255, 255, 255)}, {75, RGB(127, 127, 255)}};
    for (const Case& c : cases) {
        ui.picker->Slider().SetPos(c.pos, false);
        EXPECT_EQ(ui.picker->GetShownColor(), c.shown) << c.pos;
    }
    // The attribute still gives the plain hue, although the slider now stands at 75.
    EXPECT_EQ(TextOf(ui.picker, "color"), "#FF0000");
    RECT slider = ui.picker->Slider().GetRect();
    // Half of the 38 inner pixels would be 19, so the minimum of 25 applies.
    EXPECT_EQ(slider.bottom - slider.top, 25);
    PickerFixture tall(80);
    slider = tall.picker->Slider().GetRect();
    EXPECT_EQ(slider.bottom - slider.top, 39); // half of the inner 78 pixels
}

TEST(UiColorPicker, PressAndDragOnTheStripPick)
{
    PickerFixture ui;
    const RECT strip = ui.picker->GetStripRect();
    const int y = 10 + strip.top + 2;
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10 + strip.left, y));
    EXPECT_EQ(ui.picker->GetColor(), RGB(0, 0, 255));
    EXPECT_TRUE(ui.picker->HasCapture());
    // Beyond the strip on both axes. The capture still delivers the move, and the position is
    // clamped to the last stop, which is blue too: the colour stays but the event fires again.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(10 + strip.right + 50, y + 30));
    EXPECT_EQ(ui.picker->GetColor(), RGB(0, 0, 255));
    // The strip is 157 pixels wide, so this is position 44, exactly two segments of 22, and gives
    // pure red.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(10 + strip.left + (strip.right - strip.left) / 7 * 2, y));
    EXPECT_EQ(ui.picker->GetColor(), RGB(255, 0, 0));
    ui.Send(WM_LBUTTONUP, 0, Point(0, 0));
    // One event for the press and one for each of the two moves.
    EXPECT_EQ(ui.log.events.size(), 3u);
    // Outside the strip a press picks nothing.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(10 + strip.left + 5, 10 + 36));
    // That press was at y 36 of the picker, below the strip's end at 20.
    EXPECT_EQ(ui.log.events.size(), 3u);
    char text[16] = {};
    ui.picker->GetValueText(text, sizeof text);
    EXPECT_STREQ(text, "#0000FF");
    ui.PaintAll();
    const RECT swatch = ui.picker->GetSwatchRect();
    // The swatch shows the pure hue, so the slider is still in its middle position.
    EXPECT_EQ(ui.surface.Pixel(10 + swatch.left + 3, 10 + swatch.top + 3), RGB(255, 0, 0));
}

TEST(UiComboBox, OpeningGesturesComputeTheListRectangle)
{
    UiFixture ui;
    ui.Load("<ui><combobox name='c' x='20' y='30' width='120' height='22' listheight='100' "
            "selbackcolor='#0000ff' seltextcolor='red'/></ui>");
    ui.Start();
    auto* combo = dynamic_cast<CUiComboBox*>(ui.Find("c"));
    EXPECT_EQ(combo->GetListHeight(), 100);
    // '#0000ff' fills the low byte, which is red in a COLORREF. The text colour 'red' has no '#'
    // and therefore reads as black.
    EXPECT_EQ(combo->GetSelBackColor(), RGB(255, 0, 0));
    EXPECT_EQ(combo->GetSelTextColor(), 0u);
    // The attribute can be set but not read back as text.
    EXPECT_EQ(TextOf(combo, "listheight"), "<none>");
    ui.Click(50, 40);
    // The click lands on the button that covers the field, and one click counts once.
    EXPECT_EQ(combo->GetDropDownCount(), 1);
    // The field's top 30 plus its height 22.
    EXPECT_EQ(combo->GetDropDownRect().top, 52);
    EXPECT_EQ(combo->GetDropDownRect().bottom, 152);
    EXPECT_EQ(combo->GetDropDownRect().left, 20);
    // The button never takes the focus; keys reach the combo box.
    combo->SetFocus(true);
    ui.Send(WM_KEYDOWN, VK_DOWN, 0);
    ui.Send(WM_KEYDOWN, VK_UP, 0);
    // The Down key opened the list a second time; Up is not an opening key.
    EXPECT_EQ(combo->GetDropDownCount(), 2);
    combo->SetAttribute("listheight", "abc");
    // Text that is no number sets the height to 0 instead of keeping 100.
    EXPECT_EQ(combo->GetListHeight(), 0);
    EXPECT_EQ(combo->GetSelection(), -1);
    char text[8] = "x";
    // The result is 0, yet the buffer keeps its "x".
    EXPECT_EQ(combo->GetValueText(text, sizeof text), 0);
    EXPECT_STREQ(text, "x");
}

} // namespace
} // namespace kinovane::testing
