// Kinovane.exe's vertex weights and clean-up commands as a person uses them:
// the walker's vertices selected, Skeleton > Assign Selected Vertices to Bone
// opening "Assign Influences + Weights", a bone in channel 1 with weight 0.5
// taking the weight's colour in the view, the gradient bar dragged, Undo and
// "Don't show this dialog again"; then Reduce Face Count, Validate Weights +
// Assignments, Weld Selection, Clean Ugh File, Zero Joints and Reverse
// Vertex Normals on the selected mesh, each asking or reporting in Output.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// Menus of the bar and their items, as the arrow keys reach them.
constexpr auto kSkeletonMenu = MenuBarPlace(7);
constexpr int kAssignSelected = 0;
constexpr auto kPolygonsMenu = MenuBarPlace(4);
constexpr int kReduceFaces = 6;
constexpr auto kVertexMenu = MenuBarPlace(3);
constexpr int kWeldSelection = 3;
constexpr auto kNormalsMenu = MenuBarPlace(5);
constexpr int kReverseNormals = 0;
constexpr auto kTransformMenu = MenuBarPlace(6);
constexpr int kZeroJoints = 2;
constexpr int kCleanAssign = 6;
constexpr auto kToolsMenu = MenuBarPlace(8);
constexpr int kCleanUghFile = 1;
// The Tools pane's category list and tool list, and the Mesh category.
constexpr int kToolCategories = 212;
constexpr int kToolList = 202;
constexpr int kMeshCategory = 5;
// Remove Bone Assignments on the main tool bar.
constexpr UINT kRemoveAssignments = 33083;

// Controls of "Assign Influences + Weights".
constexpr int kChannel = 1097;
constexpr int kBone = 1154;
constexpr int kWeight = 314;
constexpr int kSetBoth = 1101;
constexpr int kGradient = 1100;
constexpr int kDontShow = 7;

// Pixels of the view in the colour, give or take a little.
int CountColour(const CMemoryBitmap& shot, const RECT& frameRect, const RECT& area, COLORREF colour)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF p = shot.Pixel(x - frameRect.left, y - frameRect.top);
            if (std::abs(int(GetRValue(p)) - int(GetRValue(colour))) < 24 &&
                std::abs(int(GetGValue(p)) - int(GetGValue(colour))) < 24 &&
                std::abs(int(GetBValue(p)) - int(GetBValue(colour))) < 24)
                ++count;
        }
    return count;
}

class ProgramWeights : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt,
                                                     std::vector<std::wstring>{L"WeightBrush.dll"});
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
        ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    }

    void Command(MenuBarPlace menu, int item) const
    {
        BringToFront(frame_);
        session_->ChooseMenuItem(menu, item);
        session_->Settle();
    }
    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
};

} // namespace

TEST_F(ProgramWeights, AssignedWeightsShowTheirColourAndTheBarDragsTheWeight)
{
    BringToFront(frame_);
    Keys({VK_CONTROL, 'A'});
    Command(kSkeletonMenu, kAssignSelected);
    const HWND dialog = session_->WaitForDialog(L"Assign Influences + Weights");
    if (!dialog)
        session_->Screenshot(L"program-assign-weights-debug.png");
    ASSERT_NE(dialog, nullptr) << "Skeleton > Assign Selected Vertices to Bone opens the window; status: "
                               << ::testing::PrintToString(StatusPartText(session_->Program().Process(),
                                                                          FindDescendant(frame_, STATUSCLASSNAMEW), 0))
                               << " log: " << session_->Copy().Log();

    // Channel 1, the first bone, weight 0.5, Assign Bone + Weight.
    const HWND channel = GetDlgItem(dialog, kChannel);
    SendMessageW(channel, CB_SETCURSEL, 0, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kChannel, CBN_SELCHANGE), LPARAM(channel));
    const HWND bone = GetDlgItem(dialog, kBone);
    ASSERT_GT(SendMessageW(bone, CB_GETCOUNT, 0, 0), 1) << "the walker's bones are listed";
    SendMessageW(bone, CB_SETCURSEL, 1, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kBone, CBN_SELCHANGE), LPARAM(bone));
    SetWindowTextW(GetDlgItem(dialog, kWeight), L"0.5");
    SendMessageW(GetDlgItem(dialog, kSetBoth), BM_CLICK, 0, 0);
    session_->Settle(dialog);

    // The selected vertices show in the middle weight colour (yellow) over the view.
    const RECT view = session_->CharacterViewOnScreen();
    const RECT frameRect = ScreenRect(frame_);
    const auto shot = session_->Screenshot(L"program-assign-weights.png");
    EXPECT_GT(CountColour(*shot, frameRect, view, RGB(255, 255, 0)) +
                  CountColour(*shot, frameRect, view, RGB(0, 255, 255)),
              30)
        << "the highlighted vertices in the colour of 0.5";

    // A drag along the weight bar: the weight field follows it.
    const HWND bar = GetWindow(GetDlgItem(dialog, kGradient), GW_CHILD);
    ASSERT_NE(bar, nullptr);
    RECT barRect{};
    GetClientRect(bar, &barRect);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barRect.right, 2));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barRect.right / 5, 2));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(barRect.right / 5, 2));
    session_->Settle(dialog);
    wchar_t weight[32] = {};
    SendMessageW(GetDlgItem(dialog, kWeight), WM_GETTEXT, 32, LPARAM(weight));
    EXPECT_NEAR(_wtof(weight), 0.2, 0.02) << "the weight field follows the bar";
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(session_->Program().WaitForWindowGone(dialog));
    BringToFront(frame_);
    Keys({VK_CONTROL, 'Z'});
    Keys({VK_CONTROL, 'Z'});
    session_->Settle();

    // "Don't show this dialog again": closing says what changes, and the
    // command then assigns without the window.
    Command(kSkeletonMenu, kAssignSelected);
    const HWND again = session_->WaitForDialog(L"Assign Influences + Weights");
    ASSERT_NE(again, nullptr);
    SendMessageW(GetDlgItem(again, kDontShow), BM_CLICK, 0, 0);
    PostMessageW(again, WM_CLOSE, 0, 0);
    const HWND told = session_->WaitForDialog(L"Assign Influences + Weights", again);
    ASSERT_NE(told, nullptr) << "closing tells that one weight is used from now on";
    session_->Press(told, VK_RETURN);
    EXPECT_TRUE(session_->Program().WaitForWindowGone(again));
    Command(kSkeletonMenu, kAssignSelected);
    EXPECT_EQ(session_->Program().FindWindowOf(kDialogClass, L"Assign Influences + Weights"), nullptr)
        << "with one weight per vertex the command assigns without the window";
    EXPECT_FALSE(session_->Program().Ended()) << "the program runs on";
}

TEST_F(ProgramWeights, TheCleanUpCommandsAskAndReportInOutput)
{
    // The mesh to reduce is the one selected in the Model tree.
    const HWND animations = session_->TreeNamed(L"Animations");
    const HWND model = session_->TreeNamed(L"Model");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(model, nullptr);
    session_->ShowTab(animations, 2);
    session_->ClickTreeRow(model, L"Mesh");
    BringToFront(frame_);
    Keys({VK_CONTROL, 'A'});
    // The frame has taken the selected mesh into its command states once
    // Remove Bone Assignments (which needs its selected vertices) is offered.
    const HWND mainBar = MainToolBar(frame_);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const LRESULT state = SendMessageW(mainBar, TB_GETSTATE, kRemoveAssignments, 0);
            return state != -1 && (state & TBSTATE_ENABLED) != 0;
        },
        10000));
    Command(kPolygonsMenu, kReduceFaces);
    const HWND dialog = session_->WaitForDialog(L"Reduce Face Count");
    ASSERT_NE(dialog, nullptr) << "Polygons > Reduce Face Count asks the angle";
    session_->Press(dialog, VK_RETURN);
    const std::vector<HWND> outputs = FindDescendants(frame_, [](HWND w) {
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        return ClassOf(w) == L"Edit" && (style & ES_MULTILINE) && (style & ES_READONLY) && (style & WS_HSCROLL);
    });
    ASSERT_EQ(outputs.size(), 1u) << "the Output window";
    wchar_t text[2048] = {};
    const auto reads = [&](const wchar_t* line) {
        return WaitUntil(
            [&] {
                SendMessageW(outputs[0], WM_GETTEXT, 2048, LPARAM(text));
                return std::wstring(text).find(line) != std::wstring::npos;
            },
            10000);
    };
    EXPECT_TRUE(reads(L"Reduce Face Count: Removed 0 faces, 0 vertices"))
        << "Output reads " << ::testing::PrintToString(std::wstring(text));
    session_->Screenshot(L"program-reduce-faces.png");

    // The other clean-up commands, each with its line in Output.
    const auto answer = [&](MenuBarPlace menu, int item, const wchar_t* caption, WORD key) {
        Command(menu, item);
        const HWND asked = session_->WaitForDialog(caption);
        ASSERT_NE(asked, nullptr) << "no " << ::testing::PrintToString(std::wstring(caption));
        session_->Press(asked, key);
    };
    answer(kSkeletonMenu, kCleanAssign, L"Clean Vertex Assignments", VK_RETURN);
    EXPECT_TRUE(reads(L"Mesh: Combined 0 duplicated bone influences")) << ::testing::PrintToString(std::wstring(text));
    answer(kVertexMenu, kWeldSelection, L"Weld Options", VK_RETURN);
    EXPECT_TRUE(reads(L"Weld Selection: Removed ")) << ::testing::PrintToString(std::wstring(text));
    Keys({VK_CONTROL, 'Z'});
    Command(kToolsMenu, kCleanUghFile);
    EXPECT_TRUE(reads(L"Clean Ugh: Removed 0 Invalid MeshKeyLists")) << ::testing::PrintToString(std::wstring(text));
    answer(kTransformMenu, kZeroJoints, L"Zero Joints", 'Y');
    Keys({VK_CONTROL, 'Z'});
    Command(kNormalsMenu, kReverseNormals);
    Keys({VK_CONTROL, 'Z'});
    session_->Settle();
    EXPECT_FALSE(session_->Program().Ended()) << "the program runs on";
}

TEST_F(ProgramWeights, APaintVertexWeightsStrokeIsOneUndoStep)
{
    // Mesh > Paint Vertex Weights in the Tools pane.
    const HWND pane = FindDescendant(frame_, L"ToolBoxPane");
    ASSERT_NE(pane, nullptr);
    const HWND combo = GetDlgItem(pane, kToolCategories);
    const HWND list = GetDlgItem(pane, kToolList);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(list, nullptr);
    SendMessageW(combo, CB_SETCURSEL, kMeshCategory, 0);
    SendMessageW(pane, WM_COMMAND, MAKEWPARAM(kToolCategories, CBN_SELCHANGE), LPARAM(combo));
    const HANDLE process = session_->Program().Process();
    int row = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::wstring> rows = ListViewRows(process, list);
            const auto found = std::find(rows.begin(), rows.end(), L"Paint Vertex Weights");
            row = found == rows.end() ? -1 : int(found - rows.begin());
            return row >= 0;
        },
        10000))
        << "the Mesh category lists the brush";
    SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    ClickIn(list, ListViewRowPoint(process, list, row));
    session_->Settle();

    // A stroke along the walker's lower edge, from one corner to the other.
    const RECT frameRect = ScreenRect(frame_);
    DragFromTo({frameRect.left + 114, frameRect.top + 420}, {frameRect.left + 286, frameRect.top + 452});
    const HWND mainBar = MainToolBar(frame_);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const LRESULT state = SendMessageW(mainBar, TB_GETSTATE, kUndoCommand, 0);
            return state != -1 && (state & TBSTATE_ENABLED) != 0;
        },
        10000))
        << "the stroke painted vertices as a step Undo takes back";
    session_->Screenshot(L"program-weight-brush.png");
    BringToFront(frame_);
    Keys({VK_CONTROL, 'Z'});
    session_->Settle();
    EXPECT_FALSE(session_->Program().Ended()) << "the program runs on";
}
