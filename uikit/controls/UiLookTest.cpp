// What a person sees of the controls: text kept inside its element, boxes
// and bars too small for their parts, disabled and focused states, and menu
// items, checked on the pixels of a memory surface.
#include "UiTestHost.h"

#include "UiBars.h"
#include "UiButton.h"
#include "UiMenu.h"
#include "UiTab.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane::testing {
namespace {

// Fills the surface before painting; a pixel that still has this colour counts as not painted.
const COLORREF kUntouched = RGB(1, 2, 3);

// How many pixels of `area` (top coordinates) have `color`.
int Count(const CUiSurface& surface, const RECT& area, COLORREF color)
{
    int found = 0;
    // The area is cut to the surface, so a rectangle reaching past its border reads no pixel
    // outside it.
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, surface.Height()); ++y)
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, surface.Width()); ++x)
            found += surface.Pixel(x, y) == color ? 1 : 0;
    return found;
}

// How many pixels of `area` differ from `color`.
int CountOther(const CUiSurface& surface, const RECT& area, COLORREF color)
{
    // This uses the full size of the area while Count cuts it to the surface, so the area must lie
    // wholly on the surface; pixels beyond it would count as different.
    return (area.right - area.left) * (area.bottom - area.top) - Count(surface, area, color);
}

// Loads the markup inside a root element and starts it, but leaves painting to the test, so that a
// test can change styles, focus or the hot item first.
struct Painted {
    explicit Painted(const std::string& body, int width = 400, int height = 200) : ui(width, height)
    {
        ui.Load("<ui>" + body + "</ui>");
        ui.Start();
    }
    void Paint()
    {
        // Clearing first removes what an earlier paint left, so two paints in one test can be
        // compared.
        ui.surface.Clear(kUntouched);
        ui.PaintAll();
    }
    RECT RectOf(const char* name) { return ui.Find(name)->GetRectInTop(); }
    UiFixture ui;
};

TEST(UiLook, TextStaysInsideItsElement)
{
    const std::string text = "A caption far too long for its place";
    const char* controls[] = {
        "<label name='e' x='10' y='10' width='50' height='20' text='%'/>",
        "<button name='e' x='10' y='10' width='50' height='20' text='%'/>",
        "<checkbox name='e' x='10' y='10' width='50' height='20' text='%'/>",
        "<editbox name='e' x='10' y='10' width='50' height='20' text='%'/>",
        "<frame name='e' x='10' y='10' width='50' height='40' text='%'/>",
        "<header name='e' x='10' y='10' width='50' height='20'><headeritem text='%' width='50'/></header>",
        "<statusbar name='e' x='10' y='10' width='50' height='20'><statuspane text='%' width='50'/></statusbar>",
        "<tab name='e' x='10' y='10' width='60' height='40'><tabitem text='%'/></tab>",
    };
    // Taken by value, because the placeholder in the copy is replaced by the long caption.
    for (std::string markup : controls) {
        markup.replace(markup.find('%'), 1, text);
        Painted view(markup);
        view.Paint();
        const RECT element = view.RectOf("e");
        // The whole surface to the right of the element, over its full height, where a caption
        // running on would show.
        const RECT right{element.right, 0, 400, 200};
        EXPECT_EQ(CountOther(view.ui.surface, right, kUntouched), 0) << markup;
        // Without this check an element that painted nothing at all would pass.
        EXPECT_GT(CountOther(view.ui.surface, element, kUntouched), 0) << markup;
    }
}

TEST(UiLook, AnEditBoxLowerThanItsLineKeepsTheDescenders)
{
    // 12 pixels with a sunken edge leave 8 for a line of about 14: the line
    // sits on the box's foot, so the tails of the g reach below the foot of
    // the x inside the box instead of under its edge.
    Painted view("<editbox name='x' x='10' y='10' width='120' height='12' edge='sunken' text='xxxx'/>"
                 "<editbox name='g' x='10' y='40' width='120' height='12' edge='sunken' text='gggg'/>");
    view.Paint();
    // Searches from the foot upwards and answers how far below the client's top the lowest row
    // with text colour lies, or -1 when there is none. Offsets from the client's top let two boxes
    // at different heights be compared.
    auto lowestInk = [&](const char* name) {
        const RECT client = view.ui.Find(name)->GetClientRectInTop();
        for (int y = client.bottom - 1; y >= client.top; --y) {
            const RECT row{client.left, y, client.right, y + 1};
            if (Count(view.ui.surface, row, GetSysColor(COLOR_WINDOWTEXT)) > 0)
                return y - int(client.top);
        }
        return -1;
    };
    const RECT client = view.ui.Find("g")->GetClientRectInTop();
    // Makes sure that the edge really takes room from the 12 pixels; otherwise the case would not
    // test a box that is too low.
    ASSERT_LT(client.bottom - client.top, 12);
    // If the x drew nothing its answer would be -1, and the comparison below would pass for the
    // wrong reason.
    EXPECT_GE(lowestInk("x"), 0);
    EXPECT_GT(lowestInk("g"), lowestInk("x"));
}

TEST(UiLook, TinyScrollBarsShowBothArrowsUncovered)
{
    struct Case {
        const char* name;
        int width, height;
        bool vertical;
    } cases[] = {
        {"20 x 8", 20, 8, false},
        {"8 x 30", 8, 30, true},
        {"30 x 17", 30, 17, false},
        {"17 x 30", 17, 30, true},
    };
    for (const Case& c : cases) {
        Painted view("<scrollbar name='s' x='10' y='10' width='" + std::to_string(c.width) + "' height='" +
                     std::to_string(c.height) + "'" + (c.vertical ? " dir='vert'" : "") +
                     " max='100' pagescroll='20' pos='0'/>");
        view.Paint();
        const RECT bar = view.RectOf("s");
        // The bar is cut in the middle along its direction, one half for each arrow. The 20 pixel
        // bar at x 10 gives 10 to 20 and 20 to 30, so an arrow covered by its neighbour or by the
        // thumb leaves its half without the arrow colour.
        RECT first = bar, second = bar;
        if (c.vertical)
            first.bottom = second.top = (bar.top + bar.bottom) / 2;
        else
            first.right = second.left = (bar.left + bar.right) / 2;
        const COLORREF arrow = GetSysColor(COLOR_WINDOWTEXT);
        EXPECT_GT(Count(view.ui.surface, first, arrow), 1) << c.name;
        EXPECT_GT(Count(view.ui.surface, second, arrow), 1) << c.name;
    }
}

TEST(UiLook, ATinyTabControlKeepsRoomForItsTabs)
{
    Painted view("<tab name='t' x='10' y='10' width='50' height='40' sel='0'>"
                 "<tabitem text='One'/><tabitem text='Two'/><tabitem text='Three'/></tab>");
    auto* tab = dynamic_cast<CUiTab*>(view.ui.Find("t"));
    ASSERT_NE(tab, nullptr);
    view.Paint();
    RECT strip{};
    tab->GetStripRect(&strip);
    // The scroll buttons may take at most half of the strip, so that some of a tab can still be
    // seen beside them.
    EXPECT_LE(tab->ScrollerWidth(), (strip.right - strip.left) / 2);
    // The selected tab shows in the strip left of the buttons.
    RECT first{};
    ASSERT_TRUE(tab->GetItemRect(0, &first));
    const RECT top = tab->GetRectInTop();
    // Item rectangles are relative to the tab control, so its position is added. The small insets
    // keep the tab's border out, and the right side stops where the scroll buttons begin.
    const RECT visible{top.left + first.left + 2, top.top + first.top + 4,
                       top.left + strip.right - tab->ScrollerWidth(), top.top + first.bottom - 2};
    // An empty rectangle would count no pixels, so the check below would fail without saying why.
    ASSERT_LT(visible.left, visible.right);
    EXPECT_GT(Count(view.ui.surface, visible, GetSysColor(COLOR_BTNHIGHLIGHT)), 0);
}

TEST(UiLook, ASliderLowerThanItsThumbKeepsTheThumbInside)
{
    Painted view("<slider name='s' x='10' y='10' width='40' height='14' max='10' pos='3'/>");
    view.Paint();
    const RECT slider = view.RectOf("s");
    // Strips of 10 pixels below and above the slider, 5 wider on both sides, so that a thumb
    // sticking out near an end is found too. With the slider at (10, 10) they stay on the surface.
    const RECT below{slider.left - 5, slider.bottom, slider.right + 5, slider.bottom + 10};
    const RECT above{slider.left - 5, slider.top - 10, slider.right + 5, slider.top};
    EXPECT_EQ(CountOther(view.ui.surface, below, kUntouched), 0);
    EXPECT_EQ(CountOther(view.ui.surface, above, kUntouched), 0);
}

TEST(UiLook, DisabledCaptionsAreGrey)
{
    // Covers both ways of being disabled: a style set on the whole control, and a state or flag
    // that the markup gives to a single tool button or menu item.
    struct Case {
        const char* markup;
        const char* disable; // the element to disable, or none when the markup does
    } cases[] = {
        {"<button name='e' x='10' y='10' width='120' height='30' text='Disabled'/>", "e"},
        {"<checkbox name='e' x='10' y='10' width='120' height='30' text='Disabled'/>", "e"},
        {"<label name='e' x='10' y='10' width='120' height='30' text='Disabled'/>", "e"},
        {"<frame name='e' x='10' y='10' width='120' height='40' text='Disabled'/>", "e"},
        {"<tab name='e' x='10' y='10' width='200' height='60'><tabitem text='Disabled'/></tab>", "e"},
        {"<toolbar name='e' x='10' y='10' width='200' height='26'>"
         "<toolbutton text='Disabled' state='disabled'/></toolbar>",
         nullptr},
        {"<menu name='e' dir='vert' x='10' y='10' width='120' height='60' visible='true'>"
         "<menuitem text='Disabled' flags='disabled'/></menu>",
         nullptr},
    };
    for (const Case& c : cases) {
        Painted view(c.markup);
        if (c.disable)
            view.ui.Find(c.disable)->ModifyStyle(0, uiStyleDisabled);
        view.Paint();
        RECT inside = view.RectOf("e");
        // Shrinks the area by 4 pixels on each side, so that edges and borders do not add to the
        // counts: 120 by 30 becomes 112 by 22.
        inside = UiInflate(inside, -4);
        EXPECT_GT(Count(view.ui.surface, inside, GetSysColor(COLOR_GRAYTEXT)), 5) << c.markup;
        // Grey pixels alone would not do: a caption drawn partly in the normal colour must fail as
        // well.
        EXPECT_EQ(Count(view.ui.surface, inside, GetSysColor(COLOR_WINDOWTEXT)), 0) << c.markup;
    }
}

TEST(UiLook, TheFocusedControlShowsAFocusFrame)
{
    const char* controls[] = {
        "<button name='e' x='10' y='10' width='120' height='30' text='Focus'/>",
        "<checkbox name='e' x='10' y='10' width='120' height='30' text='Focus'/>",
        "<tab name='e' x='10' y='10' width='200' height='60' sel='0'><tabitem text='Focus'/></tab>",
        "<slider name='e' x='10' y='10' width='200' height='30' max='10' pos='5'/>",
    };
    for (const char* markup : controls) {
        Painted view(markup);
        CUiElement* element = view.ui.Find("e");
        view.Paint();
        // The caption has the same colour as the frame's dots, so the count without focus is taken
        // first and only the increase is judged.
        const int before = Count(view.ui.surface, view.RectOf("e"), GetSysColor(COLOR_WINDOWTEXT));
        element->SetFocus(true);
        // A control that refused the focus would fail below as if its frame were missing; this
        // tells the two apart.
        ASSERT_TRUE(element->HasFocus()) << markup;
        view.Paint();
        const int after = Count(view.ui.surface, view.RectOf("e"), GetSysColor(COLOR_WINDOWTEXT));
        // A dotted frame around the caption: at least a dozen more dots.
        EXPECT_GT(after, before + 12) << markup;
    }
}

// The bar's only item has a submenu and the popup's items have none, so one layout covers the
// missing arrow in the bar as well as the hot, checked and plain items.
const char kMenus[] = "<menu name='bar' dir='horz' x='0' y='0' width='300' height='22' visible='true'>"
                      "<menuitem text='File'><menu><menuitem text='Open'/></menu></menuitem></menu>"
                      "<menu name='popup' dir='vert' x='10' y='40' width='150' height='66' visible='true'>"
                      "<menuitem text='Hot item'/><menuitem text='Checked' flags='checked'/>"
                      "<menuitem text='Plain'/></menu>";

TEST(UiLook, MenuItemsShowHotCheckedAndNoArrowInTheBar)
{
    Painted view(kMenus);
    auto* bar = dynamic_cast<CUiMenu*>(view.ui.Find("bar"));
    auto* popup = dynamic_cast<CUiMenu*>(view.ui.Find("popup"));
    ASSERT_TRUE(bar && popup);
    // Set before painting, as the hot look is drawn from the menu's current state.
    popup->SetHotItem(0);
    view.Paint();
    // Item rectangles are relative to their menu; adding the menu's position gives the surface
    // coordinates that the counts need.
    auto itemRect = [&](CUiMenu* menu, int index) {
        RECT r{};
        menu->GetItemRect(index, &r);
        const RECT at = menu->GetRectInTop();
        return RECT{at.left + r.left, at.top + r.top, at.left + r.right, at.top + r.bottom};
    };
    // The hot item's caption in the highlight's text colour.
    const RECT hot = itemRect(popup, 0);
    EXPECT_GT(Count(view.ui.surface, hot, GetSysColor(COLOR_HIGHLIGHTTEXT)), 5);
    // Together with the count above, this shows that the whole caption changed colour and not just
    // a part of it.
    EXPECT_EQ(Count(view.ui.surface, hot, GetSysColor(COLOR_MENUTEXT)), 0);
    // The checked item shows a tick in the slot on its right; the plain one none.
    const RECT checked = itemRect(popup, 1), plain = itemRect(popup, 2);
    // A strip 12 pixels wide that ends 4 pixels before the item's right side; in a menu of 150
    // pixels the short captions end well to its left, so any text colour here is the tick.
    const RECT tick{checked.right - 16, checked.top, checked.right - 4, checked.bottom};
    const RECT noTick{plain.right - 16, plain.top, plain.right - 4, plain.bottom};
    EXPECT_GT(Count(view.ui.surface, tick, GetSysColor(COLOR_MENUTEXT)), 6);
    EXPECT_EQ(Count(view.ui.surface, noTick, GetSysColor(COLOR_MENUTEXT)), 0);
    // A bar item opens its menu downwards: no arrow beside its caption.
    const RECT file = itemRect(bar, 0);
    // The same strip in the bar's item, which does have a submenu, so an arrow drawn as in a
    // vertical menu would be found here.
    const RECT arrow{file.right - 16, file.top, file.right - 4, file.bottom};
    EXPECT_EQ(Count(view.ui.surface, arrow, GetSysColor(COLOR_MENUTEXT)), 0);
}

} // namespace
} // namespace kinovane::testing
