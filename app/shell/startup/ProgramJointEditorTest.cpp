// Kinovane.exe's Joint Editor as a person meets it: the "..." of a bone's
// "Joint" in Properties opens "Joint Editor - " and the bone's name; a drag
// of the end of the pitch slice changes the limits the view shows, and
// Apply writes them to the bone.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cmath>

using namespace kinovane::testing;

namespace {

constexpr int kPitchSweep = 334;
constexpr int kPitchPicker = 1088;
constexpr int kApply = 201;

} // namespace

TEST(ProgramJointEditor, DraggingThePitchSliceShowsTheLimitsInTheView)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session.ShowTab(animations, kSkeletonTab);
    HWND skeleton = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (skeleton = session.TreeNamed(L"Skeleton")) != nullptr; }, 10000));
    ASSERT_TRUE(session.WaitForTreeRow(skeleton, L"Head"));
    session.ClickTreeRow(skeleton, L"Head");
    const HWND list = session.PropertiesList();
    ASSERT_NE(list, nullptr);
    // Opens the editor from the "..." of the bone's "Joint" row; the
    // category "Joint" comes first, its row "Joint" is the next one.
    const auto openEditor = [&]() -> HWND {
        session.SelectPropertyRow(list, L"Joint");
        if (CProgramSession::SelectedPropertyRow(list) != L"Joint")
            return nullptr;
        Keys({VK_DOWN});
        session.Settle();
        const std::vector<HWND> buttons =
            FindDescendants(list, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Button"; });
        if (buttons.empty())
            return nullptr;
        ClickAt(MidPoint(ScreenRect(buttons.front())));
        return session.WaitForDialog(L"Joint Editor - Head");
    };
    const HWND editor = openEditor();
    ASSERT_NE(editor, nullptr) << "no Joint Editor from the Joint row: " << ::testing::PrintToString(ControlText(list));
    // Over the panes on the right, so that the view shows whole.
    const RECT frame = ScreenRect(session.Frame());
    const RECT placed = ScreenRect(editor);
    SetWindowPos(editor, nullptr, frame.right - (placed.right - placed.left) - 8, frame.top + 60, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(session.Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    session.Settle(editor);
    const std::wstring sweepBefore = ControlText(GetDlgItem(editor, kPitchSweep));
    const RECT view = session.CharacterViewOnScreen();
    const auto before = CopyScreen(view);

    // The end edge of the slice lies at start + sweep; the drag pulls it to
    // a quarter turn from east, counter-clockwise (north).
    const HWND place = GetDlgItem(editor, kPitchPicker);
    const HWND picker = GetWindow(place, GW_CHILD);
    ASSERT_NE(picker, nullptr) << "no pitch picker";
    const RECT disc = ScreenRect(picker);
    const POINT centre = MidPoint(disc);
    const int radius = (disc.right - disc.left) / 2 - 4;
    const double sweep = std::wcstod(sweepBefore.c_str(), nullptr);
    const double endAngle = sweep * 3.14159265358979 / 180;
    const POINT end{centre.x + LONG(radius * std::cos(endAngle)), centre.y - LONG(radius * std::sin(endAngle))};
    BringToFront(editor);
    session.Settle(editor);
    DragFromTo(end, {centre.x, centre.y - radius});
    if (ControlText(GetDlgItem(editor, kPitchSweep)) == sweepBefore)
        SaveInBuildFolder(*CopyWholeScreen(), L"program-joint-editor-drag.png");
    ASSERT_TRUE(WaitUntil([&] { return ControlText(GetDlgItem(editor, kPitchSweep)) != sweepBefore; }, 10000))
        << "the drag did not change the pitch range " << ::testing::PrintToString(sweepBefore);
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*before, *CopyScreen(view), 24) > 0.002; }, 10000))
        << "the view does not show the new limits";
    SaveInBuildFolder(*CopyScreen(ScreenRect(session.Frame())), L"program-joint-editor.png");

    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(kApply, BN_CLICKED), 0);
    session.Settle(editor);
    // Applied: the character has changed and the range stays as dragged.
    EXPECT_NE(ControlText(GetDlgItem(editor, kPitchSweep)), sweepBefore);
    PostMessageW(editor, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(session.Program().WaitForWindowGone(editor));

    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
