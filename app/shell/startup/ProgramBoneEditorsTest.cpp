// Kinovane.exe's editors of a bone's values as a person meets them, with
// the walker open and its head chosen in the Skeleton tree: the "..." of
// "Joint" in Properties opens "Joint Editor - Head", where a drag of the end
// of the pitch slice changes the limits the view shows and Apply writes
// them; the "..." of "X" opens "Edit Transform", where a typed position and
// OK move the bone. Edit > Undo takes back either change.
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <string>

using namespace kinovane::testing;

namespace {

constexpr int kPitchSweep = 334;
constexpr int kPitchPicker = 1088;
constexpr int kApply = 201;
constexpr int kPositionX = 806;

class ProgramBoneEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt);
        ASSERT_TRUE(session_->WaitForStart());
        ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
        const HWND animations = session_->TreeNamed(L"Animations");
        ASSERT_NE(animations, nullptr);
        session_->ShowTab(animations, kSkeletonTab);
        HWND skeleton = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (skeleton = session_->TreeNamed(L"Skeleton")) != nullptr; }, 10000));
        ASSERT_TRUE(session_->WaitForTreeRow(skeleton, L"Head"));
        session_->ClickTreeRow(skeleton, L"Head");
        list_ = session_->PropertiesList();
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override
    {
        if (session_) {
            EXPECT_EQ(session_->CloseDiscardingChanges(), 0);
        }
        session_.reset();
    }

    // Clicks the "..." of the head's property row `row` (the row after it
    // when `nextRow`: a category of the same name comes first) and answers
    // the window captioned `caption` it opens; null when none opens.
    HWND OpenFromDots(const wchar_t* row, bool nextRow, const wchar_t* caption)
    {
        session_->SelectPropertyRow(list_, row);
        if (CProgramSession::SelectedPropertyRow(list_) != row)
            return nullptr;
        // The key may still wait in the program's input when it settles: the
        // row after is waited for (its line of the list's text marked, as
        // its name may be the category's), then its button.
        if (nextRow) {
            const auto markedLine = [&] {
                const std::wstring text = ControlText(list_);
                return std::count(text.begin(), text.begin() + std::min(text.find(L'*'), text.size()), L'\n');
            };
            const auto before = markedLine();
            Keys({VK_DOWN});
            if (!WaitUntil([&] { return markedLine() == before + 1; }, 10000))
                return nullptr;
        }
        std::vector<HWND> buttons;
        if (!WaitUntil(
                [&] {
                    buttons =
                        FindDescendants(list_, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Button"; });
                    return !buttons.empty();
                },
                10000))
            return nullptr;
        ClickAt(MidPoint(ScreenRect(buttons.front())));
        return session_->WaitForDialog(caption);
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND list_ = nullptr;
};

} // namespace

TEST_F(ProgramBoneEditors, DraggingThePitchSliceShowsTheLimitsInTheView)
{
    const HWND editor = OpenFromDots(L"Joint", true, L"Joint Editor - Head");
    ASSERT_NE(editor, nullptr) << "no Joint Editor from the Joint row: "
                               << ::testing::PrintToString(ControlText(list_));
    // Over the panes on the right, so that the view shows whole.
    const RECT frame = ScreenRect(session_->Frame());
    const RECT placed = ScreenRect(editor);
    SetWindowPos(editor, nullptr, frame.right - (placed.right - placed.left) - 8, frame.top + 60, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(session_->Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    session_->Settle(editor);
    const std::wstring sweepBefore = ControlText(GetDlgItem(editor, kPitchSweep));
    const RECT view = session_->CharacterViewOnScreen();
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
    session_->Settle(editor);
    DragFromTo(end, {centre.x, centre.y - radius});
    if (ControlText(GetDlgItem(editor, kPitchSweep)) == sweepBefore)
        SaveInBuildFolder(*CopyWholeScreen(), L"program-joint-editor-drag.png");
    ASSERT_TRUE(WaitUntil([&] { return ControlText(GetDlgItem(editor, kPitchSweep)) != sweepBefore; }, 10000))
        << "the drag did not change the pitch range " << ::testing::PrintToString(sweepBefore);
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*before, *CopyScreen(view), 24) > 0.002; }, 10000))
        << "the view does not show the new limits";
    SaveInBuildFolder(*CopyScreen(ScreenRect(session_->Frame())), L"program-joint-editor.png");

    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(kApply, BN_CLICKED), 0);
    session_->Settle(editor);
    // Applied: the character has changed and the range stays as dragged.
    EXPECT_NE(ControlText(GetDlgItem(editor, kPitchSweep)), sweepBefore);
    // Edit > Undo takes the joint back, and the editor, with no edit
    // pending, shows the range it had.
    ASSERT_TRUE(session_->WaitForUndoOffered()) << "Undo is not offered after Apply";
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(GetDlgItem(editor, kPitchSweep)) == sweepBefore; }, 10000))
        << "Undo left the pitch range at " << ::testing::PrintToString(ControlText(GetDlgItem(editor, kPitchSweep)));
    PostMessageW(editor, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(session_->Program().WaitForWindowGone(editor));
}

TEST_F(ProgramBoneEditors, ATypedPositionMovesTheBone)
{
    const RECT view = session_->CharacterViewOnScreen();
    // The view draws on a timer: the head's selection shows a moment after
    // the tree's click, so the picture to come back to is a steady one.
    const auto before = SteadyPicture(*session_, view);
    const HWND dialog = OpenFromDots(L"X", false, L"Edit Transform");
    ASSERT_NE(dialog, nullptr) << "no Edit Transform dialog";
    session_->Settle(dialog);
    SaveInBuildFolder(*CopyScreen(ScreenRect(dialog)), L"program-edit-transform.png");
    const std::wstring shown = ControlText(GetDlgItem(dialog, kPositionX));
    const double x = std::wcstod(shown.c_str(), nullptr);
    const std::wstring moved = std::to_wstring(x + 3);
    SendMessageW(GetDlgItem(dialog, kPositionX), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(moved.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(session_->Program().WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitUntil([&] { return DifferingShare(*before, *CopyScreen(view), 24) > 0.002; }, 10000))
        << "the view shows the head where it was (X " << ::testing::PrintToString(shown) << ")";

    // Edit > Undo puts the head back where it was: the view shows what it
    // showed before within a few pixels (a moved head differs by more than
    // the share above).
    ASSERT_TRUE(session_->WaitForUndoOffered()) << "Undo is not offered after OK";
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    double differing = 1;
    EXPECT_TRUE(WaitUntil(
        [&] {
            differing = DifferingShare(*before, *SteadyPicture(*session_, view), 24);
            return differing < 0.0005;
        },
        15000))
        << "Undo left the head moved: " << differing << " of the view differs";
}
