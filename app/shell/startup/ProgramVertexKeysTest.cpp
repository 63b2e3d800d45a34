// Kinovane.exe's Keyframe Editor on vertex animation, whole animations and
// poses, as a person uses it: Wave's mesh keys shown with the Vertex button,
// a key copied and placed at frame 4; Edit > Split Animation... cutting two
// ranges of Walk; Edit > Append Animations... joining Walk and Wave with its
// frame info saved; Edit Key Values... on a rotation key; Pose > Flip
// Current Pose mirroring Left_Arm's turn onto Right_Arm; each undone from
// the main window's Edit > Undo.
#include "DesktopInput.h"
#include "KeyGridProbe.h"
#include "ProgramImports.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kWindowMenu = 9;
constexpr int kKeyframeEditorItem = 18;
constexpr UINT kVertexButton = 535;
constexpr UINT kCopyButton = 32920;
constexpr UINT kPasteButton = 32921;
constexpr UINT kSplitAnimation = 33199;
constexpr UINT kAppendAnimations = 33200;
constexpr UINT kSkeletalButton = 534;
constexpr UINT kEditKeyValues = 417;
constexpr UINT kFlipCurrentPose = 33151;
// Rows of the skeletal grid for Walk: Hips' scaling list (no key), Spine's
// rotation list (key 5), Head's scaling list (no key) and, after Left_Arm's
// rows, Right_Arm's rotation list (no key).
constexpr int kHipsScaling = 4;
constexpr int kSpineRotation = 6;
constexpr int kHeadScaling = 12;
constexpr int kRightArmRotation = 18;
constexpr COLORREF kKey = kGridKey;
constexpr COLORREF kSelectedKey = kGridSelectedKey;
constexpr COLORREF kGhost = kGridGhost;
// Rows of the mesh-key grid: the meshes' folder on the ruler's line, the
// default mesh, then its key list of the animation.
constexpr int kMeshKeys = 2;

class ProgramVertexKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt);
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
    }
    HANDLE Process() const { return session_->Program().Process(); }
    POINT Cell(int row, int frame) const { return probe_.Cell(row, frame); }
    ::testing::AssertionResult Shows(int row, int frame, COLORREF colour) const
    {
        return probe_.Shows(row, frame, colour);
    }
    void PressButton(UINT command) const { PressToolbarButton(Process(), toolBar_, command); }
    void Undo() const { session_->ChooseMenuItem(kEditMenu, kEditUndo); }
    // Edit Key Values... on the key of a row at a frame, chosen alone by a click.
    HWND EditValuesOf(int row, int frame) const
    {
        ClickAt(Cell(row, frame));
        EXPECT_TRUE(Shows(row, frame, kSelectedKey));
        PostMessageW(editor_, WM_COMMAND, kEditKeyValues, 0);
        return session_->WaitForDialog(L"Edit Key Values");
    }
    bool AnimationsHold(const std::wstring& name) const { return Holds(Rows(*session_, L"Animations"), name); }
    // Waits until the dialog's control shows on the screen (more than its
    // background colour), before a picture is taken.
    static bool Drawn(HWND dialog, int control)
    {
        return WaitUntil(
            [&] {
                const RECT area = ScreenRect(GetDlgItem(dialog, control));
                return !IsRectEmpty(&area) &&
                       ColourCount(*CopyScreen(area), RECT{0, 0, area.right - area.left, area.bottom - area.top}) > 2;
            },
            10000);
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
    HWND editor_ = nullptr;
    CKeyGridProbe probe_;
    HWND toolBar_ = nullptr;
};

} // namespace

TEST_F(ProgramVertexKeys, MeshKeysArePastedAndAnimationsSplitAndAppendedEachUndoneFromTheMainWindow)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("paired.ugh")));
    const HWND animations = session_->TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session_->ShowTab(animations, kAnimationsTab);
    session_->ClickTreeRow(animations, L"Wave");
    session_->ChooseMenuItem(MenuBarPlace(kWindowMenu), kKeyframeEditorItem);
    ASSERT_TRUE(WaitUntil(
        [&] { return (editor_ = session_->Program().FindWindowOf(kDialogClass, L"Keyframe Editor", true)) != nullptr; },
        10000));
    toolBar_ = FindDescendant(editor_, TOOLBARCLASSNAMEW);
    ASSERT_NE(toolBar_, nullptr);
    ShowWindow(frame_, SW_RESTORE);
    SetWindowPos(frame_, nullptr, 0, 0, 900, 380, SWP_NOZORDER);
    SetWindowPos(editor_, nullptr, 0, 385, 900, 420, SWP_NOZORDER);
    BringToFront(editor_);

    // The Vertex button shows the mesh keys of Wave, at frames 2 and 6.
    PressButton(kVertexButton);
    ASSERT_TRUE(WaitUntil(
        [&] { return (probe_.grid = FindDescendant(editor_, L"KinovaneMeshKeyGrid")) && IsWindowVisible(probe_.grid); },
        10000));
    ASSERT_TRUE(Shows(kMeshKeys, 2, kKey));
    EXPECT_TRUE(Shows(kMeshKeys, 6, kKey));

    // The key at frame 2 chosen, copied, pasted, its green copy dragged to
    // frame 4 and placed with a right click.
    ClickAt(Cell(kMeshKeys, 2));
    ASSERT_TRUE(Shows(kMeshKeys, 2, kSelectedKey));
    PressButton(kCopyButton);
    PressButton(kPasteButton);
    ASSERT_TRUE(Shows(kMeshKeys, 1, kGhost));
    DragFromTo(Cell(kMeshKeys, 1), Cell(kMeshKeys, 4));
    ASSERT_TRUE(Shows(kMeshKeys, 4, kGhost));
    ClickAt(Cell(kMeshKeys, 7), true);
    EXPECT_TRUE(Shows(kMeshKeys, 4, kSelectedKey));
    EXPECT_TRUE(Shows(kMeshKeys, 2, kKey)) << "only the pasted key stays selected";
    SaveInBuildFolder(*CopyWholeScreen(), L"program-mesh-keys.png");
    Undo();
    EXPECT_TRUE(Shows(kMeshKeys, 4, GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(Shows(kMeshKeys, 2, kSelectedKey));

    // Split Animation on Walk: two ranges become two animations. The frame is
    // made tall again so that the Animations pane shows Walk's row.
    SetWindowPos(frame_, nullptr, 0, 0, 900, 700, SWP_NOZORDER);
    session_->ClickTreeRow(animations, L"Walk");
    SetWindowPos(frame_, nullptr, 0, 0, 900, 380, SWP_NOZORDER);
    PostMessageW(editor_, WM_COMMAND, kSplitAnimation, 0);
    const HWND split = session_->WaitForDialog(L"Split Animation");
    ASSERT_NE(split, nullptr);
    SendMessageW(GetDlgItem(split, 1179), WM_SETTEXT, 0, LPARAM(L"Start 1-10\r\n'Second Half' 11-20"));
    EXPECT_TRUE(Drawn(split, IDOK));
    EXPECT_TRUE(Drawn(split, 1179));
    SaveInBuildFolder(*CopyWholeScreen(), L"program-split-animation.png");
    PostMessageW(split, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return AnimationsHold(L"Start") && AnimationsHold(L"Second Half"); }, 10000));
    EXPECT_TRUE(IsWindowEnabled(frame_)) << "the main window is enabled again";
    Undo();
    EXPECT_TRUE(WaitUntil([&] { return !AnimationsHold(L"Start") && !AnimationsHold(L"Second Half"); }, 10000));

    // Append Animations: Walk (20 frames) and Wave (8) joined, the frame info saved.
    PostMessageW(editor_, WM_COMMAND, kAppendAnimations, 0);
    const HWND append = session_->WaitForDialog(L"Append Animations");
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(ListViewRows(Process(), GetDlgItem(append, 202)), (std::vector<std::wstring>{L"Walk", L"Wave"}));
    SendMessageW(GetDlgItem(append, 359), WM_SETTEXT, 0, LPARAM(L"Walk And Wave"));
    EXPECT_TRUE(Drawn(append, IDOK));
    EXPECT_TRUE(Drawn(append, 202));
    SaveInBuildFolder(*CopyWholeScreen(), L"program-append-animations.png");
    PostMessageW(append, WM_COMMAND, IDOK, 0);
    const HWND save = session_->WaitForDialog(L"Save animation frame info");
    ASSERT_NE(save, nullptr);
    session_->AnswerFileDialog(save, files_.Path("frames.txt"));
    ASSERT_TRUE(WaitUntil([&] { return AnimationsHold(L"Walk And Wave"); }, 10000));
    EXPECT_EQ(files_.Read("frames.txt"), "Walk;1;20;\r\nWave;21;28;\r\n");
    Undo();
    EXPECT_TRUE(WaitUntil([&] { return !AnimationsHold(L"Walk And Wave"); }, 10000));

    // Back to Walk's skeletal keys: Edit Key Values... on Spine's rotation key.
    PressButton(kSkeletalButton);
    ASSERT_TRUE(WaitUntil(
        [&] { return (probe_.grid = FindDescendant(editor_, L"KinovaneKeyGrid")) && IsWindowVisible(probe_.grid); },
        10000));
    ASSERT_TRUE(Shows(kSpineRotation, 5, kKey));
    const HWND values = EditValuesOf(kSpineRotation, 5);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(ControlText(GetDlgItem(values, 1009)), L"frame 5");
    EXPECT_EQ(ControlText(GetDlgItem(values, 1008)), L"Spine");
    EXPECT_FALSE(IsWindowEnabled(frame_)) << "the main window waits for the dialog";
    SendMessageW(GetDlgItem(values, 803), WM_SETTEXT, 0, LPARAM(L"45"));
    PostMessageW(values, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(session_->Program().WaitForWindowGone(values));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(frame_) != FALSE; }, 10000));
    Undo();

    // Pose > Flip Current Pose at frame 5, where the dialog left the current
    // frame: Right_Arm takes Left_Arm's turn mirrored (about Z the other
    // way), every list gets the pose there as a key, and one Undo takes them
    // away.
    ASSERT_TRUE(Shows(kRightArmRotation, 5, GetSysColor(COLOR_BTNFACE)));
    PostMessageW(editor_, WM_COMMAND, kFlipCurrentPose, 0);
    ASSERT_TRUE(Shows(kRightArmRotation, 5, kKey));
    EXPECT_TRUE(Shows(kHipsScaling, 5, kKey));
    EXPECT_TRUE(Shows(kHeadScaling, 5, kKey));
    const HWND flipped = EditValuesOf(kRightArmRotation, 5);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(ControlText(GetDlgItem(flipped, 1008)), L"Right_Arm");
    const std::wstring turn[3] = {ControlText(GetDlgItem(flipped, 803)), ControlText(GetDlgItem(flipped, 804)),
                                  ControlText(GetDlgItem(flipped, 805))};
    EXPECT_NEAR(std::stof(turn[0]), 0.0f, 0.01f) << std::string(turn[0].begin(), turn[0].end());
    EXPECT_NEAR(std::stof(turn[1]), 0.0f, 0.01f) << std::string(turn[1].begin(), turn[1].end());
    EXPECT_NEAR(std::stof(turn[2]), -28.65f, 0.01f) << std::string(turn[2].begin(), turn[2].end());
    PostMessageW(flipped, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(session_->Program().WaitForWindowGone(flipped));
    // The key's selection was a step of its own: the second Undo takes the flip.
    Undo();
    ASSERT_TRUE(Shows(kRightArmRotation, 5, kKey));
    Undo();
    EXPECT_TRUE(Shows(kRightArmRotation, 5, GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(Shows(kHipsScaling, 5, GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(Shows(kHeadScaling, 5, GetSysColor(COLOR_BTNFACE)));
}
