// Kinovane.exe driven from the keyboard as a person does: the menu bar
// opened with Alt and a menu's letter, with F10 or with Alt alone, and
// closed with Escape.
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

class ProgramMenuKeys : public ::testing::TestWithParam<RendererCase> {};

// A rectangle as text, so that two that differ show how.
std::string Place(const RECT& rect)
{
    return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom) + ")";
}

} // namespace

TEST_P(ProgramMenuKeys, MenusOpenFromTheKeyboard)
{
    CProgramSession session(GetParam().screenTxt);
    const HWND frame = session.Frame();
    ASSERT_NE(frame, nullptr) << session.Copy().Log();
    ASSERT_TRUE(session.Program().WaitForLogLine(session.Copy(), "Startup successful")) << session.Copy().Log();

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
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramMenuKeys, ::testing::ValuesIn(kRendererCases), RendererCaseName);
