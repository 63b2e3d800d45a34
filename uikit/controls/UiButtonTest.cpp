// Push buttons, check boxes and radio buttons driven by mouse and keys.
#include "UiTestHost.h"

#include "UiButton.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// A parent that records the command codes its buttons send.
class CCommandSink : public CUiElement {
public:
    // Keeps WM_COMMAND for itself and hands other messages to CUiElement. The high word of wparam
    // is the notification code, the low word the id of the sender, and lparam carries the sending
    // element as a pointer, so entry i of the three vectors describes the same command.
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override
    {
        if (message == WM_COMMAND) {
            codes.push_back(HIWORD(wparam));
            ids.push_back(LOWORD(wparam));
            senders.push_back(reinterpret_cast<CUiElement*>(lparam));
            return 0;
        }
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
    std::vector<int> codes, ids;
    std::vector<CUiElement*> senders;
};

// Puts one button with id 7 inside the sink, which must be its parent, since commands go to the
// parent. Both the sink and the root start at 0,0, so the button covers x 10 to 109 and y 10 to 39
// in the points the tests send. Commands land in the sink and the "click" event in the log, so a
// test can check them apart.
struct ButtonFixture : UiFixture {
    ButtonFixture()
    {
        Start();
        sink = new CCommandSink;
        root.AddChild(sink, 0, 0);
        sink->SetRect({0, 0, 300, 200});
        button = new CUiButton;
        sink->AddChild(button, 0, 7);
        button->SetRect({10, 10, 110, 40});
        log.Watch(button, "click");
    }
    CCommandSink* sink;
    CUiButton* button;
    CEventLog log;
};

TEST(UiButtons, ReleaseOutsideGivesNoClick)
{
    ButtonFixture ui;
    ui.Send(WM_MOUSEMOVE, 0, Point(20, 20));
    EXPECT_TRUE(ui.button->TestState(uiButtonHot));
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 20));
    EXPECT_TRUE(ui.button->HasCapture());
    EXPECT_EQ(ui.root.GetFocusElement(), ui.button);
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(200, 150));
    ui.Send(WM_LBUTTONUP, 0, Point(200, 150));
    // The press sends 2 and dragging off the button sends 3. The release outside finds the button
    // no longer pressed, so it adds neither a second 3 nor the 0 of a click.
    EXPECT_EQ(ui.sink->codes, (std::vector<int>{2, 3}));
    EXPECT_EQ(ui.sink->ids, (std::vector<int>{7, 7}));
    EXPECT_EQ(ui.sink->senders[0], ui.button);
    EXPECT_TRUE(ui.log.events.empty());
    EXPECT_FALSE(ui.button->HasCapture());
    EXPECT_FALSE(ui.button->IsTracking());
    // The mask 0xFF takes in all state bits, so this also proves that the hot bit set by the first
    // move is gone.
    EXPECT_EQ(ui.button->TestState(0xFF), 0);
}

TEST(UiButtons, DragOutAndBackThenReleaseInsideClicks)
{
    ButtonFixture ui;
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 20));
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(200, 20));
    EXPECT_FALSE(ui.button->TestState(uiButtonPressed));
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(30, 20));
    EXPECT_TRUE(ui.button->TestState(uiButtonPressed));
    ui.Send(WM_LBUTTONUP, 0, Point(30, 20));
    // Press, drag out, drag back in, then the release: on a mouse release the click (0) goes out
    // before the released code (3).
    EXPECT_EQ(ui.sink->codes, (std::vector<int>{2, 3, 2, 0, 3}));
    EXPECT_EQ(ui.log.events, std::vector<std::string>{"click"});
}

TEST(UiButtons, SpaceBarPressesAndClicks)
{
    ButtonFixture ui;
    // Key messages carry no point that could pick a target, so the button needs the focus first.
    ui.button->SetFocus(true);
    ui.Send(WM_KEYDOWN, VK_SPACE);
    EXPECT_TRUE(ui.button->TestState(uiButtonPressed));
    ui.Send(WM_KEYUP, VK_SPACE);
    // With the space bar the order differs from the mouse: the released code comes before the
    // click.
    EXPECT_EQ(ui.sink->codes, (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(ui.log.events, std::vector<std::string>{"click"});
    // Starts as true, so the false expected below can only have been written while the key was
    // dispatched.
    bool handled = true;
    ui.Send(WM_KEYDOWN, 'A', 0, &handled);
    EXPECT_FALSE(handled);
}

TEST(UiButtons, ACoveredPartOfTheButtonIsOutside)
{
    ButtonFixture ui;
    auto* cover = new CUiElement;
    // Added after the button, the cover lies above it and hides it from x 60 on. The release at x
    // 80 is still within the button's rectangle, so this holds only if inside is decided by a hit
    // test and not by the rectangle.
    ui.sink->AddChild(cover, 0, 0);
    cover->SetRect({60, 0, 200, 100});
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 20));
    ui.Send(WM_LBUTTONUP, 0, Point(80, 20)); // over the cover: no click
    EXPECT_TRUE(ui.log.events.empty());
}

TEST(UiButtons, DoubleClickFiresAndPresses)
{
    ButtonFixture ui;
    CEventLog doubles;
    doubles.Watch(ui.button, "doubleclick");
    // No WM_LBUTTONDOWN is sent before, so the pressed state must come from the double-click
    // message itself.
    ui.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(20, 20));
    EXPECT_EQ(doubles.events.size(), 1u);
    EXPECT_TRUE(ui.button->TestState(uiButtonPressed));
}

TEST(UiCheckBoxes, ToggleByMouseAndKeyAndReadTheirValue)
{
    UiFixture ui;
    // A boolean reads 'TRUE' as true whatever its case, while 'yes' is not a true word and leaves
    // b unchecked.
    ui.Load("<ui><checkbox name='a' x='0' y='0' width='100' height='20' checked='TRUE'/>"
            "<checkbox name='b' x='0' y='30' width='100' height='20' checked='yes'/></ui>");
    ui.Start();
    auto* a = dynamic_cast<CUiCheckBox*>(ui.Find("a"));
    auto* b = dynamic_cast<CUiCheckBox*>(ui.Find("b"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->GetChecked());
    EXPECT_FALSE(b->GetChecked());
    ui.Click(5, 35);
    EXPECT_TRUE(b->GetChecked());
    char value[8];
    ASSERT_EQ(b->GetValueText(value, sizeof value), 0);
    EXPECT_STREQ(value, "true");
    // No SetFocus here: the click on b has already given it the focus, so the space bar toggles it
    // back.
    ui.Send(WM_KEYDOWN, VK_SPACE);
    ui.Send(WM_KEYUP, VK_SPACE);
    EXPECT_FALSE(b->GetChecked());
    // The setter answers the state before the call, which the space bar had just made false.
    EXPECT_TRUE(b->SetChecked(true, true) == false);
    char type[6];
    b->GetTypeName(type, sizeof type);
    EXPECT_STREQ(type, "Check"); // truncated to the buffer
}

TEST(UiRadioButtons, AClickChecksOneAndUnchecksItsLikeTypedSiblings)
{
    UiFixture ui;
    // The markup covers three relations to r2: r1 has the same type and parent, c the same parent
    // but another type, and elsewhere the same type outside the group. Only r1 may lose its check.
    ui.Load("<ui><window name='group' width='300' height='200'>"
            "<radiobutton name='r1' y='0' width='100' height='20' checked='true'/>"
            "<radiobutton name='r2' y='30' width='100' height='20'/>"
            "<checkbox name='c' y='60' width='100' height='20' checked='true'/></window>"
            "<radiobutton name='elsewhere' x='150' width='100' height='20' checked='true'/></ui>");
    ui.Start();
    CEventLog clicks;
    clicks.Watch(ui.Find("r1"), "click");
    ui.Click(5, 35);
    EXPECT_EQ(TextOf(ui.Find("r1"), "checked"), "false");
    EXPECT_EQ(TextOf(ui.Find("r2"), "checked"), "true");
    EXPECT_EQ(TextOf(ui.Find("c"), "checked"), "true");
    EXPECT_EQ(TextOf(ui.Find("elsewhere"), "checked"), "true");
    ui.Click(5, 35); // clicking the checked one keeps it checked
    EXPECT_EQ(TextOf(ui.Find("r2"), "checked"), "true");
    ui.Click(5, 5);
    EXPECT_EQ(TextOf(ui.Find("r1"), "checked"), "true");
    EXPECT_EQ(TextOf(ui.Find("r2"), "checked"), "false");
    // Three clicks were made but just the last one hit r1. Losing the check to r2 fires no click
    // on r1.
    EXPECT_EQ(clicks.events, std::vector<std::string>{"click"});
}

TEST(UiButtons, AttributesAndSetters)
{
    UiFixture ui;
    ui.Load("<ui><button name='b' text='OK' textalign='left|top'/></ui>");
    auto* b = dynamic_cast<CUiButton*>(ui.Find("b"));
    EXPECT_EQ(TextOf(b, "text"), "OK");
    EXPECT_EQ(TextOf(b, "textalign"), "left|top");
    // The old value 5 is left and top combined, as the markup set it.
    EXPECT_EQ(b->SetTextAlign(0x30, true), 5u);
    b->SetText("Cancel", false);
    // Four bytes hold three characters and the terminator, hence "Can".
    char text[4];
    b->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Can");
    EXPECT_EQ(b->GetTextColor(), UiSystemColor(COLOR_BTNTEXT));
}

TEST(UiButtonDrawing, FaceFollowsTheState)
{
    ButtonFixture ui;
    ui.button->SetText("Go", false);
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(10, 10), GetSysColor(COLOR_3DLIGHT)); // raised
    EXPECT_EQ(ui.surface.Pixel(14, 14), GetSysColor(COLOR_BTNFACE));
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 20));
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(10, 10), GetSysColor(COLOR_BTNSHADOW)); // sunken while pressed
    // The button ends before 110,40, so 108,38 lies on the inner line of its lower right edge,
    // which turns light when the button is sunken.
    EXPECT_EQ(ui.surface.Pixel(108, 38), GetSysColor(COLOR_3DLIGHT));
}

TEST(UiButtonDrawing, CheckBoxBoxSitsAtTheLeft)
{
    UiFixture ui;
    ui.Load("<ui><checkbox name='c' x='10' y='10' width='120' height='20' text='Option'/>"
            "<radiobutton name='r' x='10' y='40' width='120' height='20' checked='true'/></ui>");
    ui.Start();
    ui.PaintAll();
    // The box is tested 10 pixels in from the left and at half the height of the control. The
    // radio button below is probed at the same relative spot.
    EXPECT_EQ(ui.surface.Pixel(20, 20), GetSysColor(COLOR_WINDOW));     // inside the unchecked box
    EXPECT_EQ(ui.surface.Pixel(125, 12), GetSysColor(COLOR_BTNFACE));   // background beside the text
    EXPECT_EQ(ui.surface.Pixel(20, 50), GetSysColor(COLOR_WINDOWTEXT)); // the dot of the checked radio
}

} // namespace
} // namespace kinovane::testing
