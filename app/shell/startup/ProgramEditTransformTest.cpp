// Kinovane.exe's Edit Transform as a person meets it: the "..." of the head
// bone's "X" in Properties opens "Edit Transform"; a position typed there and
// OK move the bone, which the view shows.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cwchar>
#include <string>

using namespace kinovane::testing;

namespace {

// The control ID of the dialog's X box, which the test both reads and writes.
constexpr int kPositionX = 806;

} // namespace

TEST(ProgramEditTransform, ATypedPositionMovesTheBone)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session.ShowTab(animations, kSkeletonTab);
    HWND skeleton = nullptr;
    // The lambda stores each lookup in skeleton, so the handle is set once the wait succeeds.
    ASSERT_TRUE(WaitUntil([&] { return (skeleton = session.TreeNamed(L"Skeleton")) != nullptr; }, 10000));
    ASSERT_TRUE(session.WaitForTreeRow(skeleton, L"Head"));
    session.ClickTreeRow(skeleton, L"Head");
    const HWND list = session.PropertiesList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(session.SelectPropertyRow(list, L"X"), nullptr)
        << "no X row: " << ::testing::PrintToString(ControlText(list));
    // Only visible buttons count, so the X row has to be selected before this search.
    const std::vector<HWND> buttons =
        FindDescendants(list, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Button"; });
    ASSERT_FALSE(buttons.empty()) << "no \"...\" on the X row";
    const RECT view = session.CharacterViewOnScreen();
    // Taken before the dialog opens, so that the picture holds the old pose with no dialog over
    // it.
    const auto before = CopyScreen(view);
    ClickAt(MidPoint(ScreenRect(buttons.front())));
    const HWND dialog = session.WaitForDialog(L"Edit Transform");
    ASSERT_NE(dialog, nullptr) << "no Edit Transform dialog";
    session.Settle(dialog);
    SaveInBuildFolder(*CopyScreen(ScreenRect(dialog)), L"program-edit-transform.png");
    const std::wstring shown = ControlText(GetDlgItem(dialog, kPositionX));
    const double x = std::wcstod(shown.c_str(), nullptr);
    // A shown "1.5" becomes "4.500000"; text that is no number reads as 0 and gives "3.000000".
    const std::wstring moved = std::to_wstring(x + 3);
    // Sent, not posted: the call returns after the box has handled the text, so OK finds the new
    // value.
    SendMessageW(GetDlgItem(dialog, kPositionX), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(moved.c_str()));
    // Posted, so the test does not block while the dialog handles OK; the next line waits for it
    // to close.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(session.Program().WaitForWindowGone(dialog));
    // More than 1 pixel in 500 must differ, for example over 400 in a view of 500 by 400.
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*before, *CopyScreen(view), 24) > 0.002; }, 10000))
        << "the view shows the head where it was (X " << ::testing::PrintToString(shown) << ")";

    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
