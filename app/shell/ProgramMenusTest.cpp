// Kinovane.exe's menus as a person meets them: the menu bar opened from the
// keyboard (Alt and a menu's letter, F10, Alt alone) and closed with
// Escape, and the object menu of the user interface shown for a bone by a
// row of the Skeleton tree, its Delete reaching the frame's commands.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class ProgramMenus : public ::testing::TestWithParam<RendererCase> {};

// A rectangle as text, so that two that differ show how.
std::string Place(const RECT& rect)
{
    return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom) + ")";
}

// The text of the tree's selected row; empty when none is selected.
std::wstring SelectedRow(const CProgramSession& session, HWND tree)
{
    const auto caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    for (std::wstring row : TreeRows(session.Program().Process(), tree)) {
        row.erase(0, row.find_first_not_of(L' '));
        if (caret && TreeItemNamed(session.Program().Process(), tree, row) == caret)
            return row;
    }
    return {};
}

// The open menu is the default object menu of the user interface: its
// first item opens the "New" pop-up of the classes the object may hold
// (left again with Escape), and the arrow keys then go on from there.
void ExpectObjectMenu(const CProgramSession& session, HWND popup)
{
    Keys({VK_DOWN});
    Keys({VK_RIGHT});
    const HWND classes = session.WaitForPopupMenu(popup);
    EXPECT_NE(classes, nullptr) << "the first item opens no pop-up";
    if (classes) {
        Keys({VK_ESCAPE});
        EXPECT_TRUE(session.Program().WaitForWindowGone(classes, 10000));
    }
}

} // namespace

TEST_P(ProgramMenus, OpenFromTheKeyboardAndForABone)
{
    CCharacterFiles files;
    CProgramSession session(GetParam().screenTxt);
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());

    // Where the File and Edit menus show when a click opens them.
    HWND popup = session.OpenMenu(kFileMenu);
    ASSERT_NE(popup, nullptr);
    const RECT fileMenu = ScreenRect(popup);
    session.CloseMenus();
    popup = session.OpenMenu(kEditMenu);
    ASSERT_NE(popup, nullptr);
    const RECT editMenu = ScreenRect(popup);
    session.CloseMenus();
    ASSERT_NE(Place(fileMenu), Place(editMenu));

    // The focus stays in the Animations tree, which handles its own keys.
    BringToFront(frame);
    // Alt with the Edit menu's letter opens it.
    Keys({VK_MENU, 'E'});
    popup = session.WaitForPopupMenu();
    ASSERT_NE(popup, nullptr) << "Alt+E opened no menu";
    EXPECT_EQ(Place(ScreenRect(popup)), Place(editMenu)) << "not the Edit menu";
    session.Settle();
    SaveInBuildFolder(*CopyWholeScreen(), std::wstring(L"program-alt-e-") + GetParam().tag + L".png");
    // Escape closes it, and a second one leaves the menu bar.
    session.CloseMenus();

    // F10, and Alt alone, choose the menu bar's first menu; Enter opens it.
    for (const WORD key : {WORD(VK_F10), WORD(VK_MENU)}) {
        SCOPED_TRACE(key == VK_F10 ? "F10" : "Alt");
        Keys({key});
        ASSERT_TRUE(WaitUntil([&] { return session.InMenuMode(); }, 10000)) << "the key did not reach the menu bar";
        Keys({VK_RETURN});
        popup = session.WaitForPopupMenu();
        ASSERT_NE(popup, nullptr) << "Enter opened no menu";
        EXPECT_EQ(Place(ScreenRect(popup)), Place(fileMenu)) << "not the File menu";
        session.CloseMenus();
    }
    EXPECT_EQ(session.Program().FindWindowOf(kMenuClass), nullptr);

    // The character, opened through the File menu.
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    ASSERT_TRUE(animations && skeleton);
    // A right click on a row of the Skeleton tree shows the object menu of
    // the user interface for that bone; its Delete deletes it.
    session.ShowTab(animations, kSkeletonTab);
    const std::wstring bone = L"Head";
    ASSERT_TRUE(TreeItemNamed(session.Program().Process(), skeleton, bone));
    session.ClickTreeRow(skeleton, bone, true);
    popup = session.WaitForPopupMenu();
    ASSERT_NE(popup, nullptr) << "no menu for the row";
    EXPECT_EQ(SelectedRow(session, skeleton), bone);
    ExpectObjectMenu(session, popup);
    Keys({VK_UP});
    Keys({VK_UP});
    Keys({VK_RETURN});
    EXPECT_TRUE(WaitUntil([&] { return !TreeItemNamed(session.Program().Process(), skeleton, bone); }, 10000))
        << "Delete left " << Narrow(bone);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramMenus, ::testing::ValuesIn(kRendererCases), RendererCaseName);
