// Kinovane.exe's Transform > Transform Options as a person meets it: with
// the walker open, "Scale" at "Size" 2 (uniform) and "Position" "Stand At"
// 0 applied to the mesh and bones change what the view shows, Edit > Undo
// gives the walker back, and the command closes the window again.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace kinovane::testing;

namespace {

constexpr UINT kTransformOptionsCommand = 519;
// Transform > Transform Options, the menu's first item.
constexpr MenuBarPlace kTransformMenu = MenuBarPlace(6);
constexpr int kTransformOptionsItem = 0;
constexpr int kScaleCheck = 205, kPositionCheck = 1064, kUniform = 207;
constexpr int kScaleOption = 1067, kPositionOption = 1066;
constexpr int kFirstField = 803;
constexpr int kApply = 201;

// Chooses an entry of a drop-down list of the window as a person's choice
// does: the owner hears the change.
void ChooseEntry(HWND window, int list, int entry)
{
    SendMessageW(GetDlgItem(window, list), CB_SETCURSEL, WPARAM(entry), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), LPARAM(GetDlgItem(window, list)));
}

std::wstring StatusText(const CProgramSession& session)
{
    const HWND bar = FindDescendant(session.Frame(), STATUSCLASSNAMEW);
    return bar ? StatusPartText(session.Program().Process(), bar, 0) : std::wstring();
}

void Type(HWND window, int field, const wchar_t* text)
{
    SendMessageW(GetDlgItem(window, field), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

} // namespace

TEST(ProgramTransformOptions, SizeAndStandAtChangeTheCharacterAndUndoGivesItBack)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const RECT view = session.CharacterViewOnScreen();

    session.ChooseMenuItem(kTransformMenu, kTransformOptionsItem);
    const HWND window = session.WaitForDialog(L"Transform Options");
    if (!window)
        SaveInBuildFolder(*CopyWholeScreen(), L"program-transform-options-missing.png");
    ASSERT_NE(window, nullptr) << "no Transform Options window; the status bar reads "
                               << ::testing::PrintToString(StatusText(session));
    // Over the panes on the right, so that the view shows whole.
    const RECT frame = ScreenRect(session.Frame());
    const RECT placed = ScreenRect(window);
    SetWindowPos(window, nullptr, frame.right - (placed.right - placed.left) - 8, frame.top + 60, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The view draws again where the window was; then it shows the walker
    // as it is, the picture the changes are measured against.
    RedrawWindow(session.Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    session.Settle(window);
    const auto before = CopyScreen(view);
    // The window opens with the check boxes of its last closing.
    for (int check : {kScaleCheck, kPositionCheck, kUniform})
        if (IsDlgButtonChecked(window, check) != BST_CHECKED)
            SendMessageW(GetDlgItem(window, check), BM_CLICK, 0, 0);
    ChooseEntry(window, kScaleOption, 1);    // Size
    ChooseEntry(window, kPositionOption, 0); // Stand At
    for (int axis = 0; axis < 3; ++axis) {
        Type(window, kFirstField + 3 + axis, L"0");
        Type(window, kFirstField + 6 + axis, L"2");
    }
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kFirstField + 6)));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(window, kApply))));
    session.Settle(window);
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*before, *CopyScreen(view), 24) > 0.01; }, 10000))
        << "the view shows the walker as it was";
    SaveInBuildFolder(*CopyScreen(ScreenRect(session.Frame())), L"program-transform-options.png");

    // Edit > Undo takes the whole change back in one step.
    PostMessageW(session.Frame(), WM_COMMAND, kUndoCommand, 0);
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*before, *CopyScreen(view), 24) < 0.005; }, 10000))
        << "Undo did not give the walker back";

    // The command closes the window it opened.
    PostMessageW(session.Frame(), WM_COMMAND, kTransformOptionsCommand, 0);
    EXPECT_TRUE(session.Program().WaitForWindowGone(window));

    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
