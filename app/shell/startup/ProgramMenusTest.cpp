// Kinovane.exe's bars and menus as a person meets them: the tool bar and the
// menu bar the default user interface gives, the menu bar opened from the
// keyboard (Alt and each menu's letter, F10, Alt alone) and closed with Escape,
// and the object menu of the user interface shown for a bone by a row of the
// Skeleton tree, its Delete reaching the frame's commands and the tool bar's
// Undo following it, and Ctrl+Z held down undoing one step.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <set>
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

// The main tool bar of the default user interface, left to right: each
// button's command and tool tip (its caption and key), "|" a separator.
const std::vector<std::string> kDefaultToolbar = {
    "32912 New (Ctrl+N)",
    "32913 Open... (Ctrl+O)",
    "32914 Save (Ctrl+S)",
    "|",
    "32917 Undo (Ctrl+Z)",
    "32918 Redo (Ctrl+Y)",
    "|",
    "32919 Cut (Ctrl+X)",
    "32920 Copy (Ctrl+C)",
    "32921 Paste (Ctrl+V)",
    "32922 Delete (Delete)",
    "|",
    "33026 Delete Mesh Selection (Ctrl+M)",
    "|",
    "32972 Assign Selected Vertices To Bone (Ctrl+B)",
    "33083 Remove Bone Assignments From Selected Vertices (Ctrl+Shift+B)"};
constexpr UINT kNewButton = 32912, kOpenButton = 32913, kUndoButton = 32917, kRedoButton = 32918;

// The menus of the default user interface's menu bar with their underlined
// letters: each menu has one of its own, and none is a key binding's with
// Alt (Alt+F, for one, shows back faces, so File opens with Alt+I).
constexpr int kMenuBarMenus = 11;
const struct {
    WORD letter;
    int place;
} kMenuLetters[] = {{'I', 0}, {'E', 1}, {'W', 2}, {'X', 3}, {'Y', 4}, {'N', 5},
                    {'M', 6}, {'K', 7}, {'L', 8}, {'D', 9}, {'H', 10}};

// The tool bar's buttons as the program shows them, in the form of
// kDefaultToolbar.
std::vector<std::string> ShownButtons(const CProgramSession& session, HWND toolbar)
{
    std::vector<std::string> shown;
    for (const TBBUTTON& button : ToolbarButtons(session.Program().Process(), toolbar)) {
        if (button.fsStyle & BTNS_SEP) {
            shown.push_back("|");
            continue;
        }
        const std::wstring tip = ToolbarTip(session.Program().Process(), toolbar, UINT(button.idCommand));
        shown.push_back(std::to_string(button.idCommand) + " " + std::string(tip.begin(), tip.end()));
    }
    return shown;
}

bool ButtonEnabled(HWND toolbar, UINT command)
{
    const LRESULT state = SendMessageW(toolbar, TB_GETSTATE, command, 0);
    return state != -1 && (state & TBSTATE_ENABLED) != 0;
}

} // namespace

TEST_P(ProgramMenus, TheBarsOfTheUserInterfaceOpenFromTheKeyboardAndForABone)
{
    CCharacterFiles files;
    CProgramSession session(GetParam().screenTxt);
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());

    // The tool bar's buttons, separators, pictures and tips, and with
    // nothing done yet nothing to undo or redo.
    const HWND toolbar = MainToolBar(frame);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(ShownButtons(session, toolbar), kDefaultToolbar);
    std::set<int> pictures;
    for (const TBBUTTON& button : ToolbarButtons(session.Program().Process(), toolbar)) {
        if (!(button.fsStyle & BTNS_SEP)) {
            EXPECT_GE(button.iBitmap, 0) << "no picture for " << button.idCommand;
            pictures.insert(button.iBitmap);
        }
    }
    EXPECT_EQ(pictures.size(), 12u) << "buttons share a picture";
    EXPECT_TRUE(ButtonEnabled(toolbar, kNewButton));
    EXPECT_TRUE(ButtonEnabled(toolbar, kOpenButton));
    EXPECT_FALSE(ButtonEnabled(toolbar, kUndoButton));
    EXPECT_FALSE(ButtonEnabled(toolbar, kRedoButton));

    // The menus of the bar, from File on with the Right key: each opens
    // further right than the one before, as many as the user interface
    // gives; the key after the last goes back to the left (the window's own
    // menu, or File).
    HWND popup = session.OpenMenu(kFileMenu);
    ASSERT_NE(popup, nullptr);
    std::vector<RECT> menus{ScreenRect(popup)};
    while (menus.size() < size_t(kMenuBarMenus)) {
        Keys({VK_RIGHT});
        popup = session.WaitForPopupMenu(popup);
        ASSERT_NE(popup, nullptr) << "no menu after " << menus.size();
        ASSERT_GT(ScreenRect(popup).left, menus.back().left) << "the bar holds " << menus.size() << " menus";
        menus.push_back(ScreenRect(popup));
    }
    Keys({VK_RIGHT});
    if (const HWND after = session.WaitForPopupMenu(popup)) {
        EXPECT_LT(ScreenRect(after).left, menus.back().left) << "a menu after Help";
    }
    session.CloseMenus();
    const RECT fileMenu = menus[0];

    // The focus stays in the Animations tree, which handles its own keys.
    // Alt with a menu's letter opens that menu; Escape closes it, and a
    // second one leaves the menu bar.
    for (const auto& menu : kMenuLetters) {
        SCOPED_TRACE(std::string("Alt+") + char(menu.letter));
        BringToFront(frame);
        Keys({VK_MENU, menu.letter});
        popup = session.WaitForPopupMenu();
        ASSERT_NE(popup, nullptr) << "no menu opened";
        EXPECT_EQ(Place(ScreenRect(popup)), Place(menus[size_t(menu.place)])) << "another menu opened";
        if (menu.letter == 'E') {
            session.Settle(popup);
            SaveInBuildFolder(*CopyWholeScreen(), std::wstring(L"program-alt-e-") + GetParam().tag + L".png");
        }
        if (menu.place == 0) {
            session.Settle(popup);
            SaveInBuildFolder(*CopyWholeScreen(), L"program-alt-f-menu.png");
        }
        session.CloseMenus();
    }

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
    const auto shows = [&](const std::wstring& bone) {
        return TreeItemNamed(session.Program().Process(), skeleton, bone) != nullptr;
    };
    for (const std::wstring bone : {L"Head", L"Spine"}) {
        SCOPED_TRACE(Narrow(bone));
        ASSERT_TRUE(shows(bone));
        session.ClickTreeRow(skeleton, bone, true);
        popup = session.WaitForPopupMenu();
        ASSERT_NE(popup, nullptr) << "no menu for the row";
        EXPECT_EQ(SelectedRow(session, skeleton), bone);
        ExpectObjectMenu(session, popup);
        // Down from "New" over the separator: Cut, Copy, Paste, Delete (the
        // bone's own commands follow the object menu).
        for (int step = 0; step < 4; ++step)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        EXPECT_TRUE(WaitUntil([&] { return !shows(bone); }, 10000)) << "Delete left it";
        // The deletion is a step to undo: the tool bar's Undo follows.
        EXPECT_TRUE(WaitUntil([&] { return ButtonEnabled(toolbar, kUndoButton); }, 10000)) << "Undo stays off";
        EXPECT_FALSE(ButtonEnabled(toolbar, kRedoButton));
    }

    // Ctrl+Z held down while the keyboard repeats it undoes one step: the
    // spine comes back, the head stays deleted, and there is a step to redo.
    // The keys come all at once, typed ahead of the program: Ctrl is up again
    // before the program takes the Z, and still counts as held with it.
    // The program first takes what the display sent it as its window came
    // to the front: a late focus event makes the display driver bring its
    // key state in line, which would end the held Z in the middle of the
    // repeats and turn the next one into a second press.
    BringToFront(frame);
    session.Settle();
    Keys({VK_CONTROL, 'Z'}, 3);
    EXPECT_TRUE(WaitUntil([&] { return shows(L"Spine"); }, 10000)) << "Ctrl+Z undid nothing";
    EXPECT_TRUE(WaitUntil([&] { return ButtonEnabled(toolbar, kRedoButton); }, 10000)) << "Redo stays off";
    // F10 queued behind the repeats: once it reaches the menu bar, the
    // program has taken every one of them.
    Keys({VK_F10});
    ASSERT_TRUE(WaitUntil([&] { return session.InMenuMode(); }, 10000)) << "F10 did not reach the menu bar";
    Keys({VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return !session.InMenuMode(); }, 10000));
    EXPECT_FALSE(shows(L"Head")) << "the repeats undid a second step";
    EXPECT_TRUE(ButtonEnabled(toolbar, kUndoButton));
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramMenus, ::testing::ValuesIn(kRendererCases), RendererCaseName);
