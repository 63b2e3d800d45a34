// Menu bars and popup menus: hover, clicks, sub-menus and item order.
#include "UiTestHost.h"

#include "UiMenu.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// The tests address these items by index, so their order matters. File's menu holds Open (0, the
// one item with an id), the separator (1), Recent (2, with a menu of its own) and Exit (3). Help
// has no sub-menu, which gives the tests a bar item that opens nothing.
const char kMenus[] = R"(<ui>
  <menu name='bar' dir='horz' x='0' y='0' width='400' height='24' visible='true'>
    <menuitem text='File'>
      <menu>
        <menuitem text='Open' id='11'/>
        <menuitem flags='separator'/>
        <menuitem text='Recent'>
          <menu><menuitem text='one.x'/></menu>
        </menuitem>
        <menuitem text='Exit' flags='checked'/>
      </menu>
    </menuitem>
    <menuitem text='Edit'><menu><menuitem text='Undo'/></menu></menuitem>
    <menuitem text='Help'/>
  </menu>
</ui>)";

// Loads and starts the menus before looking anything up, because the bar and its items exist only
// after that. `file` is the File item's own sub-menu, borrowed from the item, and its "click"
// events go to `log`.
struct MenuFixture : UiFixture {
    MenuFixture()
    {
        Load(kMenus);
        Start();
        bar = dynamic_cast<CUiMenu*>(Find("bar"));
        file = bar->GetItem(0)->GetSubMenu();
        log.Watch(file, "click");
    }
    // The centre of an item of `menu` in top coordinates.
    POINT Centre(CUiMenu* menu, int index)
    {
        // The item rectangle is relative to its menu, so the centre is mapped from `menu` to the
        // top. A popup gets its place when it opens; the tests therefore ask for a popup's items
        // only after the press that opens it.
        RECT r{};
        menu->GetItemRect(index, &r);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        menu->MapPoints(menu, nullptr, &p, 1);
        return p;
    }
    CUiMenu* bar;
    CUiMenu* file;
    CEventLog log;
};

TEST(UiMenu, ItemsMeasureAsCaptionsOrSeparators)
{
    MenuFixture ui;
    ASSERT_NE(ui.file, nullptr);
    ASSERT_EQ(ui.file->GetItemCount(), 4);
    int w = 0, h = 0;
    // A separator asks for no width, so it cannot widen the menu; its height is a fixed 8 pixels.
    ui.file->GetItem(1)->MeasureItem(&ui.screen, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 8);
    int tw = 0, th = 0;
    // The caption is measured on the same screen, so the expected size follows whatever font is in
    // use: 24 pixels wider and 8 pixels higher than the text.
    ui.screen.GetTextExtent("Exit", 4, &tw, &th);
    ui.file->GetItem(3)->MeasureItem(&ui.screen, &w, &h);
    EXPECT_EQ(w, tw + 24); // a checked item measures as a normal one
    EXPECT_EQ(h, th + 8);
    // The lookup answers the item's index, not the id; an id that no item has gives -1.
    EXPECT_EQ(ui.file->FindItemById(11), 0);
    EXPECT_EQ(ui.file->FindItemById(12), -1);
    EXPECT_TRUE(ui.file->GetItem(2)->GetSubMenu());
    EXPECT_FALSE(ui.bar->IsVisible() == false);
    EXPECT_FALSE(ui.file->IsVisible());
}

TEST(UiMenu, MenuBarOpensSubMenusByClickAndHover)
{
    MenuFixture ui;
    const POINT file = ui.Centre(ui.bar, 0), edit = ui.Centre(ui.bar, 1), help = ui.Centre(ui.bar, 2);
    // While the bar is closed, hovering marks the item hot but opens nothing. A press is needed
    // first.
    ui.Send(WM_MOUSEMOVE, 0, Point(file.x, file.y));
    EXPECT_EQ(ui.bar->GetHotItem(), 0);
    EXPECT_EQ(ui.bar->GetOpenPopup(), nullptr);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(file.x, file.y));
    EXPECT_TRUE(ui.bar->IsOpen());
    // The open popup is the item's own sub-menu object, not a copy of it.
    ASSERT_EQ(ui.bar->GetOpenPopup(), ui.file);
    EXPECT_EQ(ui.root.GetPopups().size(), 1u);
    // Below the item, at its left edge.
    const RECT popup = ui.file->GetRect();
    RECT item{};
    ui.bar->GetItemRect(0, &item);
    // The two rectangles compare without mapping because the bar stands at 0,0, so its item
    // coordinates are top coordinates as well.
    EXPECT_EQ(popup.left, item.left);
    EXPECT_EQ(popup.top, item.bottom);
    // Hovering another item while open switches the sub-menu.
    ui.Send(WM_MOUSEMOVE, 0, Point(edit.x, edit.y));
    EXPECT_EQ(ui.bar->GetOpenPopup(), ui.bar->GetItem(1)->GetSubMenu());
    // Still one popup: File's menu was closed when Edit's opened.
    EXPECT_EQ(ui.root.GetPopups().size(), 1u);
    // A second click anywhere on the bar closes it and clears the hot item.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(help.x, help.y));
    // The press lands on Help, yet the hot item becomes -1 although the pointer still rests there.
    EXPECT_FALSE(ui.bar->IsOpen());
    EXPECT_EQ(ui.bar->GetHotItem(), -1);
    EXPECT_TRUE(ui.root.GetPopups().empty());
    // The sub-menus stay with their items.
    EXPECT_EQ(ui.bar->GetItem(0)->GetSubMenu(), ui.file);
}

TEST(UiMenu, PopupReportsTheClickedItem)
{
    MenuFixture ui;
    const POINT file = ui.Centre(ui.bar, 0);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(file.x, file.y));
    // Read after the press, since the popup is placed under its item as it opens.
    const POINT recent = ui.Centre(ui.file, 2), exit = ui.Centre(ui.file, 3);
    ui.Send(WM_MOUSEMOVE, 0, Point(recent.x, recent.y));
    CUiMenu* recentMenu = ui.file->GetItem(2)->GetSubMenu();
    EXPECT_EQ(ui.file->GetOpenPopup(), recentMenu);
    // File's menu and Recent's menu are stacked on the root together.
    EXPECT_EQ(ui.root.GetPopups().size(), 2u);
    // Hovering an item without a sub-menu closes the open one.
    ui.Send(WM_MOUSEMOVE, 0, Point(exit.x, exit.y));
    EXPECT_EQ(ui.file->GetOpenPopup(), nullptr);
    EXPECT_EQ(ui.root.GetPopups().size(), 1u);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(exit.x, exit.y));
    ui.Send(WM_LBUTTONUP, 0, Point(exit.x, exit.y));
    // Comparing the whole list also proves that one press and release fire a single event, and
    // that the hovering before it fired none.
    EXPECT_EQ(ui.log.events, std::vector<std::string>{"click"});
    // The event carries only its name here. The clicked item stays hot after the release, which is
    // how a listener can tell which one was meant.
    EXPECT_EQ(ui.file->GetHotItem(), 3);
    char text[16] = {};
    ui.file->GetItem(ui.file->GetHotItem())->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Exit");
}

TEST(UiMenu, EscapeClosesASubMenuWithoutLosingIt)
{
    MenuFixture ui;
    const POINT file = ui.Centre(ui.bar, 0);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(file.x, file.y));
    // Opening moves the focus into the popup. The key message below goes to the focused element,
    // so without this the Escape would not reach the menu.
    ASSERT_EQ(ui.root.GetFocusElement(), ui.file);
    ui.Send(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(ui.root.GetPopups().empty());
    EXPECT_FALSE(ui.bar->IsOpen());
    // Escape closes the popup but leaves it attached to its item, unlike CloseTopPopup in the next
    // test.
    EXPECT_EQ(ui.bar->GetItem(0)->GetSubMenu(), ui.file);
    // Opened again, it still holds its items.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(file.x, file.y));
    EXPECT_EQ(ui.bar->GetOpenPopup(), ui.file);
    EXPECT_EQ(ui.file->GetItemCount(), 4);
}

TEST(UiMenu, SubMenusClosedByTheTopElementAreForgotten)
{
    MenuFixture ui;
    const POINT file = ui.Centre(ui.bar, 0);
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(file.x, file.y));
    // Closed from the root rather than through the bar, the popup is also dropped by its item, so
    // GetSubMenu answers null. `ui.file` must not be used after this line.
    ui.root.CloseTopPopup();
    EXPECT_EQ(ui.bar->GetOpenPopup(), nullptr);
    EXPECT_EQ(ui.bar->GetItem(0)->GetSubMenu(), nullptr);
    // Removing an item whose sub-menu is open closes it first.
    const POINT edit = ui.Centre(ui.bar, 1);
    // The bar is closed again by now, so this press opens Edit's menu instead of closing
    // something.
    ui.Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(edit.x, edit.y));
    ASSERT_EQ(ui.root.GetPopups().size(), 1u);
    EXPECT_TRUE(ui.bar->RemoveItem(1));
    EXPECT_TRUE(ui.root.GetPopups().empty());
    EXPECT_EQ(ui.bar->GetOpenPopup(), nullptr);
}

TEST(UiMenu, TearingDownWithAnOpenSubMenu)
{
    // Held by pointer so that the test can choose the moment of destruction. Nothing is checked
    // afterwards: the test passes if the teardown gets through.
    auto ui = std::make_unique<MenuFixture>();
    const POINT file = ui->Centre(ui->bar, 0);
    ui->Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(file.x, file.y));
    const POINT recent = ui->Centre(ui->file, 2);
    ui->Send(WM_MOUSEMOVE, 0, Point(recent.x, recent.y));
    ASSERT_EQ(ui->root.GetPopups().size(), 2u);
    ui.reset(); // the root destroys its tree with both sub-menus open
}

TEST(UiMenu, MovingItems)
{
    struct Case {
        int from, to;
        const char* order;
        bool result;
    };
    // `to` names a gap counted before the item is taken out. Moving 0 to 3 puts A in front of D,
    // giving BCAD, and 4, the item count, means the end, giving BCDA. Moving an item onto itself
    // succeeds without a change; a `from` of 4 or -1 is refused and the order stays.
    const Case cases[] = {{3, 0, "DABC", true}, {0, 3, "BCAD", true},  {0, 4, "BCDA", true},
                          {1, 1, "ABCD", true}, {4, 0, "ABCD", false}, {-1, 0, "ABCD", false}};
    for (const Case& c : cases) {
        // A fresh menu for each case, so one move cannot affect the next. It needs no root, since
        // nothing is shown.
        CUiMenu menu;
        for (const char* text : {"A", "B", "C", "D"}) {
            auto* item = new CUiMenuItem(&menu);
            item->SetText(text);
            // Inserting at the current count appends. The test does not delete the items; they are
            // left with the menu.
            menu.InsertItem(item, menu.GetItemCount());
        }
        EXPECT_EQ(menu.MoveItem(c.from, c.to), c.result);
        std::string order;
        for (int i = 0; i < menu.GetItemCount(); ++i) {
            char text[4] = {};
            menu.GetItem(i)->GetText(text, sizeof text);
            order += text;
        }
        EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
        // After the move the index lookup must still agree with GetItem.
        EXPECT_EQ(menu.IndexOfItem(menu.GetItem(2)), 2);
    }
}

TEST(UiMenu, HotItemPaintsSelected)
{
    MenuFixture ui;
    const POINT help = ui.Centre(ui.bar, 2);
    ui.Send(WM_MOUSEMOVE, 0, Point(help.x, help.y));
    ui.PaintAll();
    RECT item{};
    ui.bar->GetItemRect(2, &item);
    // The first sample lies two pixels inside the hot item, the second twenty pixels past it. Help
    // is the last item, so the second one hits bare bar.
    EXPECT_EQ(ui.surface.Pixel(item.right - 2, item.top + 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ui.surface.Pixel(item.right + 20, item.top + 2), GetSysColor(COLOR_MENU));
    // Leaving a bar that opened nothing clears the hot item.
    ui.Send(WM_MOUSEMOVE, 0, Point(200, 200));
    EXPECT_EQ(ui.bar->GetHotItem(), -1);
}

} // namespace
} // namespace kinovane::testing
