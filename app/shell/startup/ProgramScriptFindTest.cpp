// Kinovane.exe's Edit Script as a person searches in it: a script of the
// user interface opened from its tool button's menu ("Edit Script..."), a
// text found with Ctrl+F, the next one with F3, every one replaced with
// Ctrl+H and Replace All, F3 after that saying "Text not found", and the
// code editor's menu with its icons. The code editor gives its text, and the
// status bar the caret's place, through window messages.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

using namespace kinovane::testing;

namespace {

constexpr int kFindText = 359;
constexpr int kReplaceText = 360;
constexpr int kReplaceAll = 4;

// A script class with code, one script of it with "value" on each of its
// three lines, and a button of the main tool bar that runs it.
const std::string kScriptInterface = "<schema><ClassFolder name=\"Classes\"><Class name=\"CodeScript\">"
                                     "<Inherit Target=\"class:UIScript\"/>"
                                     "<Property name=\"ScriptCode\" DataType=\"datatype:ScriptCode\"/>"
                                     "</Class></ClassFolder>"
                                     "<Folder name=\"Scripts\"><CodeScript name=\"Tally\" Desc=\"Tally\" ScriptCode=\""
                                     "local value = 1\r\nvalue = value + 2\r\nprint(value)\"/></Folder>"
                                     "<ToolBar name=\"MainToolbar\"><ToolButton name=\"Tally\" Caption=\"Tally\" "
                                     "Script=\"./Schema/Scripts/Tally\"/></ToolBar></schema>";
const std::wstring kCode = L"local value = 1\r\nvalue = value + 2\r\nprint(value)";

// The top-level window of the program whose caption begins with `start`;
// null when none shows before a limit that only a hang reaches.
HWND WaitForWindowStarting(const CProgramSession& session, const std::wstring& start)
{
    struct Search {
        DWORD process;
        const std::wstring& start;
        HWND found;
    } search{GetProcessId(session.Program().Process()), start, nullptr};
    WaitUntil(
        [&] {
            EnumWindows(
                [](HWND window, LPARAM parameter) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(parameter);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    if (owner == s->process && IsWindowVisible(window) && TextOf(window).starts_with(s->start)) {
                        s->found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        15000);
    return search.found;
}

} // namespace

TEST(ProgramScriptFind, FindF3AndReplaceAllWorkInEditScript)
{
    CProgramSession session("ViewD3D9.dll", {}, {}, {{L"Schema\\UI\\tally.xml", kScriptInterface}});
    ASSERT_TRUE(session.WaitForStart());
    const HANDLE process = session.Program().Process();

    // The script's button is the tool bar's last; its menu offers its code.
    const HWND toolbar = MainToolBar(session.Frame());
    ASSERT_NE(toolbar, nullptr);
    const std::vector<TBBUTTON> buttons = ToolbarButtons(process, toolbar);
    ASSERT_FALSE(buttons.empty());
    const RECT tally = ToolbarButtonRect(process, toolbar, UINT(buttons.back().idCommand));
    ASSERT_FALSE(IsRectEmpty(&tally)) << "the script's button does not show";
    BringToFront(session.Frame());
    ClickAt(MidPoint(tally), true);
    ASSERT_NE(session.WaitForPopupMenu(), nullptr) << "no menu for the button";
    ASSERT_TRUE(WaitUntil([&] { return session.InMenuMode(); }, 10000));
    // "Remove Button", "Edit Toolbar...", "Edit Script...".
    Keys({VK_UP});
    Keys({VK_RETURN});
    const HWND window = WaitForWindowStarting(session, L"Edit Text - ");
    ASSERT_NE(window, nullptr) << "Edit Script did not open";
    EXPECT_EQ(TextOf(window).find(L"(Read Only)"), std::wstring::npos) << TextOf(window);
    const HWND code = FindDescendant(window, L"KinovaneQdEdit");
    const HWND status = FindDescendant(window, STATUSCLASSNAMEW);
    ASSERT_TRUE(code && status);
    ASSERT_TRUE(WaitUntil([&] { return ControlText(code) == kCode; }, 10000)) << "the editor holds the script's code";
    session.Settle(window);

    // Ctrl+F: "value" from the start finds the first line's.
    BringToFront(window);
    Keys({VK_CONTROL, VK_HOME});
    Keys({VK_CONTROL, 'F'});
    HWND find = session.WaitForDialog(L"Find");
    ASSERT_NE(find, nullptr) << "Ctrl+F opened no Find dialog";
    session.Settle(find);
    SendMessageW(GetDlgItem(find, kFindText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"value"));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(find, IDOK))));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(status) == L"Line: 1, Col: 12"; }, 10000))
        << "after Find Next the caret stands at " << ControlText(status);
    session.Settle(find);
    SaveInBuildFolder(*CopyWholeScreen(), L"program-script-find.png");
    ClickAt(MidPoint(ScreenRect(GetDlgItem(find, IDCANCEL))));
    ASSERT_TRUE(session.Program().WaitForWindowGone(find));

    // F3 goes on to the second line's.
    BringToFront(window);
    Keys({VK_F3});
    EXPECT_TRUE(WaitUntil([&] { return ControlText(status) == L"Line: 2, Col: 6"; }, 10000))
        << "after F3 the caret stands at " << ControlText(status);

    // Ctrl+H: Replace All over the whole file.
    Keys({VK_CONTROL, 'H'});
    const HWND replace = session.WaitForDialog(L"Replace");
    ASSERT_NE(replace, nullptr) << "Ctrl+H opened no Replace dialog";
    session.Settle(replace);
    EXPECT_EQ(ControlText(GetDlgItem(replace, kFindText)), L"value");
    SendMessageW(GetDlgItem(replace, kReplaceText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"total"));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(replace, kReplaceAll))));
    EXPECT_TRUE(
        WaitUntil([&] { return ControlText(code) == L"local total = 1\r\ntotal = total + 2\r\nprint(total)"; }, 10000))
        << "after Replace All the editor holds " << ::testing::PrintToString(ControlText(code));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(replace, IDCANCEL))));
    ASSERT_TRUE(session.Program().WaitForWindowGone(replace));

    // No "value" is left for F3.
    BringToFront(window);
    Keys({VK_F3});
    const HWND message = session.WaitForDialog(L"Find Text");
    ASSERT_NE(message, nullptr) << "F3 did not say that the text is not found";
    EXPECT_NE(FindDescendant(message, L"Static", L"Text not found"), nullptr);
    session.Press(message, VK_RETURN);

    // The code editor's menu draws its entries with their icons: the icon
    // column of Cut (grayed, as nothing is selected) holds more than the
    // menu's colour.
    const RECT codeRect = ScreenRect(code);
    ClickAt({(codeRect.left + codeRect.right) / 2, (codeRect.top + codeRect.bottom) / 2}, true);
    const HWND menu = session.WaitForPopupMenu();
    ASSERT_NE(menu, nullptr) << "no menu over the code";
    session.Settle(menu);
    RedrawWindow(menu, nullptr, nullptr, RDW_UPDATENOW);
    SaveInBuildFolder(*CopyWholeScreen(), L"program-script-menu.png");
    const RECT menuRect = ScreenRect(menu);
    const auto items = CopyScreen(menuRect);
    EXPECT_GT(ColourCount(*items, RECT{3, 3, 20, 20}), 2) << "no icon beside Cut";
    Keys({VK_ESCAPE});
    EXPECT_TRUE(session.Program().WaitForWindowGone(menu));

    // Cancel, and No to keeping the change.
    ClickAt(MidPoint(ScreenRect(GetDlgItem(window, IDCANCEL))));
    const HWND question = session.WaitForDialog(L"Commit changes");
    ASSERT_NE(question, nullptr) << "Cancel did not ask about the changed text";
    BringToFront(question);
    Keys({'N'});
    EXPECT_TRUE(session.Program().WaitForWindowGone(window));
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
