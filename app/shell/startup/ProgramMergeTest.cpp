// Kinovane.exe's File > Merge... as a person meets it: after the file is
// chosen, the Merge dialog shows the other walker's objects in a tree with
// check boxes; Cancel merges nothing.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace kinovane::testing;

namespace {

constexpr UINT kMergeCommand = 33019;
constexpr int kMergeTree = 243;

} // namespace

TEST(ProgramMerge, MergeShowsTheCheckTreeOfTheChosenFile)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    const HANDLE process = session.Program().Process();
    const std::vector<std::wstring> rowsBefore = TreeRows(process, animations);

    PostMessageW(session.Frame(), WM_COMMAND, kMergeCommand, 0);
    const HWND open = session.WaitForDialog(L"Merge");
    ASSERT_NE(open, nullptr) << "no file dialog";
    session.AnswerFileDialog(open, files.Path("walker.ugh"));
    const HWND dialog = session.WaitForDialog(L"Merge", open);
    ASSERT_NE(dialog, nullptr) << "no Merge dialog";
    session.Settle(dialog);
    const HWND tree = GetDlgItem(dialog, kMergeTree);
    ASSERT_NE(tree, nullptr) << "the dialog shows no check tree";
    EXPECT_TRUE(session.WaitForTreeRow(tree, L"Skeleton")) << ::testing::PrintToString(TreeRows(process, tree));
    ASSERT_TRUE(session.WaitForTreeRow(tree, L"Head"));
    // The bones take part at first; the view of the tree shows them.
    const HTREEITEM head = TreeItemNamed(process, tree, L"Head");
    EXPECT_EQ(TreeView_GetCheckState(tree, head), 1u) << "the head does not take part";
    TreeView_EnsureVisible(tree, head);
    session.Settle(dialog);
    SaveInBuildFolder(*CopyScreen(ScreenRect(dialog)), L"program-merge.png");
    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, IDCANCEL))));
    EXPECT_TRUE(session.Program().WaitForWindowGone(dialog));
    EXPECT_EQ(TreeRows(process, animations), rowsBefore) << "Cancel merged something";

    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
