// The edit box driven by characters, keys and the mouse.
#include "UiTestHost.h"

#include "UiEditBox.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// An edit box whose Shift key the test holds.
class CTestEditBox : public CUiEditBox {
public:
    // Key() sets this just before it sends a key and clears it afterwards, so it stays false while
    // text is typed.
    bool shift = false;

protected:
    // Answers from the field, so the state of the real keyboard can't change a test's result.
    bool IsShiftDown() override { return shift; }
};

// A focused edit box with its corner at (10, 10), 24 high and 200 wide unless the test asks for
// less. Mouse and pixel positions in the tests are root coordinates, so they include that offset
// of 10.
struct EditFixture : UiFixture {
    explicit EditFixture(int width = 200)
    {
        Start();
        edit = new CTestEditBox;
        root.AddChild(edit, 0, 0);
        edit->SetRect({10, 10, 10 + width, 34});
        edit->SetFocus(true);
        log.Watch(edit, "click");
        log.Watch(edit, "doubleclick");
    }
    void Type(const std::string& text)
    {
        // The cast to unsigned char keeps a character above 127 from being sign-extended into a
        // huge WPARAM.
        for (char c : text)
            Send(WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0);
    }
    void Key(WPARAM key, bool shift = false)
    {
        edit->shift = shift;
        // The box asks for Shift while it handles this message, so the flag must be set before the
        // call and reset only after it.
        Send(WM_KEYDOWN, key, 0);
        edit->shift = false;
    }
    CTestEditBox* edit;
    CEventLog log;
};

TEST(UiEditBox, EditingAndSelectingByKeys)
{
    struct Step {
        // A step with a key leaves `text` null; a step without one ignores `shift`.
        WPARAM key; // 0: type `text`
        bool shift;
        const char* text;
    };
    struct Case {
        const char* start;
        int anchor, caret;
        std::vector<Step> steps;
        const char* expected;
        int expectedAnchor, expectedCaret;
    };
    // Typing or deleting over a selection removes just the selection, whichever end the caret is
    // on: 1-4 and 4-1 both turn "hello" into "ho" with the caret at 1. Shift moves the caret and
    // leaves the anchor. A plain Left on 2-4 steps from the caret to 3 and drops the selection,
    // rather than jumping to its start. The tab in "a\tb" is not inserted.
    const Case cases[] = {
        {"hello", 0, 0, {{0, false, "ab"}}, "abhello", 2, 2},
        {"hello", 0, 3, {{0, false, "X"}}, "Xlo", 1, 1},
        {"hello", 3, 0, {{0, false, "X"}}, "Xlo", 1, 1},
        {"hello", 0, 0, {{VK_BACK, false, nullptr}}, "hello", 0, 0},
        {"hello", 3, 3, {{VK_BACK, false, nullptr}}, "helo", 2, 2},
        {"hello", 1, 1, {{VK_DELETE, false, nullptr}}, "hllo", 1, 1},
        {"hello", 5, 5, {{VK_DELETE, false, nullptr}}, "hello", 5, 5},
        {"hello", 1, 4, {{VK_DELETE, false, nullptr}}, "ho", 1, 1},
        {"hello", 4, 1, {{VK_BACK, false, nullptr}}, "ho", 1, 1},
        {"hello", 1, 1, {{VK_END, true, nullptr}}, "hello", 1, 5},
        {"hello", 3, 3, {{VK_HOME, true, nullptr}}, "hello", 3, 0},
        {"hello", 3, 3, {{VK_HOME, false, nullptr}}, "hello", 0, 0},
        {"hello", 2, 2, {{VK_RIGHT, true, nullptr}, {VK_RIGHT, true, nullptr}}, "hello", 2, 4},
        {"hello", 2, 4, {{VK_LEFT, false, nullptr}}, "hello", 3, 3},
        {"hello", 0, 0, {{VK_LEFT, false, nullptr}, {VK_UP, false, nullptr}}, "hello", 0, 0},
        {"hello", 5, 5, {{VK_DOWN, false, nullptr}}, "hello", 5, 5},
        {"", 0, 0, {{0, false, "a\tb"}}, "ab", 2, 2},
    };
    for (const Case& c : cases) {
        // A fresh box for each case, so no text or selection carries over from the one before.
        EditFixture ui;
        ui.edit->SetAttribute("text", c.start);
        ui.edit->SetSel(c.anchor, c.caret, false, false);
        for (const Step& step : c.steps) {
            if (step.key)
                ui.Key(step.key, step.shift);
            else
                ui.Type(step.text);
        }
        EXPECT_EQ(ui.edit->Text(), c.expected) << c.start << " " << c.anchor << "-" << c.caret;
        EXPECT_EQ(ui.edit->GetAnchor(), c.expectedAnchor) << c.start << " " << c.anchor << "-" << c.caret;
        EXPECT_EQ(ui.edit->GetCaret(), c.expectedCaret) << c.start << " " << c.anchor << "-" << c.caret;
    }
}

TEST(UiEditBox, TextKeepsAtMostItsCapacity)
{
    EditFixture ui;
    const std::string longText(1100, 'x');
    // 1023 + 5 = 1028 characters go in and the first 1024 stay, so the last one kept is the 'b'.
    ui.edit->SetAttribute("text", (std::string(1023, 'a') + "bcdef").c_str());
    EXPECT_EQ(ui.edit->GetLength(), 1024);
    EXPECT_EQ(ui.edit->Text().back(), 'b');
    ui.edit->SetAttribute("text", longText.c_str());
    EXPECT_EQ(ui.edit->GetLength(), 1024);
    // Reading the attribute through TextOf yields only 255 characters, although the box still
    // holds 1024.
    EXPECT_EQ(TextOf(ui.edit, "text"), std::string(255, 'x'));
    // Typing at the start of a full text pushes the last character out.
    ui.Type("y");
    EXPECT_EQ(ui.edit->GetLength(), 1024);
    EXPECT_EQ(ui.edit->Text().front(), 'y');
    EXPECT_EQ(ui.edit->GetCaret(), 1);
}

TEST(UiEditBox, AttributesOfColoursAndFlags)
{
    EditFixture ui;
    // Hex digits are read in either case and written in upper case. The same colour without its #
    // reads back as #000000.
    ui.edit->SetAttribute("selbackcolor", "#00ff00");
    EXPECT_EQ(TextOf(ui.edit, "selbackcolor"), "#00FF00");
    ui.edit->SetAttribute("seltextcolor", "00ff00");
    EXPECT_EQ(TextOf(ui.edit, "seltextcolor"), "#000000");
    EXPECT_EQ(ui.edit->GetTextFlags(), 0u);
    ui.edit->SetAttribute("flags", "bold|transparent");
    EXPECT_EQ(ui.edit->GetTextFlags(), 64u);
    ui.edit->SetAttribute("flags", "Transparent");
    EXPECT_EQ(ui.edit->GetTextFlags(), 0u);
    EXPECT_EQ(TextOf(ui.edit, "flags"), "<none>");
    ui.edit->ModifyStyle(0, uiStyleTransparent);
    EXPECT_EQ(ui.edit->GetTextFlags(), 64u);
}

TEST(UiEditBox, WordsByCharacterClass)
{
    EditFixture ui;
    ui.edit->SetAttribute("text", "foo_1 #x  ++ b");
    struct Case {
        int pos, start, end;
    };
    // Both ends are inclusive. '_', digits and '#' belong to words, so position 7 finds "#x" at 6
    // to 7; runs of blanks (8 to 9) and of signs (10 to 11) form groups of their own. Position 20
    // lies past the 14 characters and comes back as both start and end.
    const Case cases[] = {{0, 0, 4}, {4, 0, 4},    {5, 5, 5},    {7, 6, 7},
                          {8, 8, 9}, {10, 10, 11}, {13, 13, 13}, {20, 20, 20}};
    for (const Case& c : cases) {
        // Starting from -1 makes an output that was never written fail the check.
        int s = -1, e = -1;
        ui.edit->GetWordBounds(c.pos, &s, &e);
        EXPECT_EQ(s, c.start) << c.pos;
        EXPECT_EQ(e, c.end) << c.pos;
    }
}

TEST(UiEditBox, MouseSelectsAndReportsClicks)
{
    EditFixture ui;
    ui.edit->SetAttribute("text", "alpha beta");
    // Takes away the focus the fixture gave, so that the press has to bring it back.
    ui.edit->SetFocus(false);
    const int x0 = 10 + 2; // the left margin
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(x0 + 1, 20));
    EXPECT_TRUE(ui.edit->HasFocus());
    EXPECT_EQ(ui.edit->GetCaret(), 0);
    // x = 400 is far right of the box, which ends at 210, yet the drag still reaches it and
    // selects to the end of the text.
    ui.Send(WM_MOUSEMOVE, MK_LBUTTON, Point(400, 20));
    EXPECT_EQ(ui.edit->GetAnchor(), 0);
    EXPECT_EQ(ui.edit->GetCaret(), 10);
    ui.Send(WM_LBUTTONUP, 0, Point(400, 20));
    EXPECT_TRUE(ui.log.events.empty()); // released outside
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(x0 + 1, 20));
    ui.Send(WM_LBUTTONUP, 0, Point(x0 + 1, 20));
    EXPECT_EQ(ui.log.events, std::vector<std::string>{"click"});
    ui.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(x0 + 1, 20));
    EXPECT_EQ(ui.edit->GetAnchor(), 0);
    // The word "alpha" covers positions 0 to 4; the caret goes one past it.
    EXPECT_EQ(ui.edit->GetCaret(), 5);
    EXPECT_EQ(ui.log.events.back(), "doubleclick");
    // This call takes coordinates of the box itself, hence 2 and not 12. A point beyond the text
    // gives its length.
    EXPECT_EQ(ui.edit->CharFromPoint(2 + 10000, 0), 10);
}

TEST(UiEditBox, CaretScrollsTheViewByQuarterPages)
{
    EditFixture ui(60);
    ui.edit->SetAttribute("text", std::string(200, 'm').c_str());
    const int page = ui.edit->HorzBar().GetPageSize();
    // Below 4 characters page / 4 would be 0 and the expectations would say nothing about
    // scrolling.
    ASSERT_GE(page, 4);
    ui.Key(VK_END);
    EXPECT_EQ(ui.edit->GetFirstVisible(), page / 4);
    // The caret is already at the end, but each key still brings the view a quarter page closer.
    // With a page of 8 the first visible character goes 2, 4 and, after Home, back to 2.
    ui.Key(VK_END);
    EXPECT_EQ(ui.edit->GetFirstVisible(), 2 * (page / 4));
    ui.Key(VK_HOME);
    EXPECT_EQ(ui.edit->GetFirstVisible(), page / 4);
    ui.PaintAll();
}

TEST(UiEditBox, ANarrowPageStillScrollsTowardsTheCaret)
{
    EditFixture ui(14);
    ui.edit->SetAttribute("text", "abcdefghijklmnop");
    ASSERT_LT(ui.edit->HorzBar().GetPageSize(), 4);
    ui.Key(VK_END);
    // A quarter of such a page rounds down to 0, so the step has a minimum of one character.
    EXPECT_EQ(ui.edit->GetFirstVisible(), 1);
    for (int i = 0; i < 20; ++i)
        ui.Key(VK_END);
    EXPECT_GE(ui.edit->GetCaret(), ui.edit->GetFirstVisible());
    // The caret may stand just behind the last character of the page, which is what the extra 1
    // allows.
    EXPECT_LT(ui.edit->GetCaret(), ui.edit->GetFirstVisible() + ui.edit->HorzBar().GetPageSize() + 1);
}

TEST(UiEditBox, CaretAndSelectionOnlyWithTheFocus)
{
    EditFixture ui;
    // With no text, no glyph can colour the sampled pixels.
    ui.edit->SetAttribute("text", "");
    ui.PaintAll();
    // The caret sits at the left margin, one pixel wide.
    EXPECT_EQ(ui.surface.Pixel(10 + 2, 22), RGB(0, 0, 0));
    EXPECT_EQ(ui.surface.Pixel(10 + 4, 22), GetSysColor(COLOR_WINDOW));
    // The box keeps its focus within the root; losing the host's focus is enough to hide the
    // caret.
    ui.root.hostFocus = false;
    ui.PaintAll();
    EXPECT_EQ(ui.surface.Pixel(10 + 2, 22), GetSysColor(COLOR_WINDOW));
}

} // namespace
} // namespace kinovane::testing
