// Kinovane.exe's "Edit Script" window with a script language: a test plug-in
// brings a stand-in language, a script of it and a tool-bar button; the
// button's "Edit Script..." opens the script, and typing "obj." there opens
// the member list, "move(" the parameter tip.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kinovane::testing;

namespace {

constexpr wchar_t kListPopupClass[] = L"KinovaneListPopup";
constexpr wchar_t kTipClass[] = L"KinovaneInfoTip";
constexpr UINT kCloseScript = 33138;

// The rows of the open member list; -1 while none shows.
int ListedRows(const CRunningProgram& program)
{
    const HWND popup = program.FindWindowOf(kListPopupClass);
    const HWND list = popup ? FindWindowExW(popup, nullptr, L"LISTBOX", nullptr) : nullptr;
    return list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : -1;
}

RECT Union(const RECT& a, const RECT& b)
{
    RECT both{};
    UnionRect(&both, &a, &b);
    return both;
}

// What the display shows where the list is: the pop-up's frame down its
// left edge, and the list's window colour inside, below the first row, which
// alone carries the selection's mark. The code under the list has neither:
// a list below the editor, or one whose surface never reached the display,
// fails here while the window system calls it visible.
void ExpectListOnScreen(const CMemoryBitmap& shot, const RECT& popup, const RECT& shown)
{
    const RECT list{popup.left - shown.left, popup.top - shown.top, popup.right - shown.left, popup.bottom - shown.top};
    const LONG height = list.bottom - list.top;
    ASSERT_GT(height, 8);
    const RECT edge{list.left, list.top, list.left + 1, list.bottom};
    EXPECT_EQ(shot.Count(edge, GetSysColor(COLOR_WINDOWFRAME)), height) << "the list's frame runs down its left edge";
    const RECT inside{list.left + 2, list.top + height / 2, list.left + 14, list.bottom - 1};
    EXPECT_EQ(shot.Count(inside, GetSysColor(COLOR_WINDOW)),
              (inside.right - inside.left) * (inside.bottom - inside.top))
        << "the list's rows cover the code";
}

} // namespace

TEST(ProgramScriptLanguage, TypingOpensTheMemberListAndTheParameterTip)
{
    CProgramSession session("ViewD3D9.dll", {}, {}, {}, {L"TestPluginLanguage.dll"});
    ASSERT_TRUE(session.WaitForStart());
    const CRunningProgram& program = session.Program();

    // The stand-in's button and its context menu's last item, "Edit Script...".
    const HWND bar = MainToolBar(session.Frame());
    ASSERT_NE(bar, nullptr);
    const std::vector<TBBUTTON> buttons = ToolbarButtons(program.Process(), bar);
    const auto standIn = std::find_if(buttons.begin(), buttons.end(), [&](const TBBUTTON& button) {
        return ToolbarTip(program.Process(), bar, UINT(button.idCommand)) == L"Stand-in";
    });
    ASSERT_NE(standIn, buttons.end()) << "the plug-in's button is on the tool bar";
    const RECT button = ToolbarButtonRect(program.Process(), bar, UINT(standIn->idCommand));
    BringToFront(session.Frame());
    ClickAt(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2}, true);
    ASSERT_NE(session.WaitForPopupMenu(), nullptr) << "the button has no context menu";
    Keys({VK_END});
    Keys({VK_RETURN});
    const HWND editor = session.WaitForDialog(L"Edit Text - ./Schema/Scripts/StandInCode::ScriptCode  ");
    ASSERT_NE(editor, nullptr) << "Edit Script... opened no window";

    // Typed at once, "." could open the list before the program heard from
    // the display that the editor is mapped. Wine then raises the editor's X
    // window above all others, the list's too, as the window that holds the
    // keyboard focus: the list would stay open behind the code.
    BringToFront(editor);
    session.SettleWithDisplay(editor);
    TypeText(L"obj.");
    ASSERT_TRUE(WaitUntil([&] { return ListedRows(program) == 4; }, 10000))
        << "\"obj.\" opens the list of the object's four members";
    const HWND popup = program.FindWindowOf(kListPopupClass);
    session.SettleWithDisplay(editor);
    const RECT shown = Union(ScreenRect(editor), ScreenRect(popup));
    const auto shot = CopyScreen(shown);
    SaveInBuildFolder(*shot, L"program-member-list.png");
    ExpectListOnScreen(*shot, ScreenRect(popup), shown);

    Keys({VK_ESCAPE});
    ASSERT_TRUE(WaitUntil([&] { return ListedRows(program) == -1; }, 10000)) << "Escape closes the list";
    TypeText(L"move(");
    EXPECT_TRUE(WaitUntil([&] { return ListedRows(program) == 3; }, 10000))
        << "\"move(\" opens the tip of its three parameters";
    EXPECT_TRUE(WaitUntil([&] { return program.FindWindowOf(kTipClass) != nullptr; }, 10000))
        << "the tip tells what the call returns";
    Keys({VK_ESCAPE});
    ASSERT_TRUE(WaitUntil([&] { return ListedRows(program) == -1; }, 10000));

    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(kCloseScript, 0), 0);
    ASSERT_TRUE(program.WaitForWindowGone(editor, 10000));
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
