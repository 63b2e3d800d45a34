// Kinovane.exe's Find Object as a person meets it: Edit > Find Object...
// with the walker open, "Head" typed and Find Next pressed selects the head
// bone in the Skeleton tree; a name that no object has says so.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace kinovane::testing;

namespace {

constexpr int kEditFindObject = 19;
constexpr int kFindText = 359;
constexpr int kFindNext = 383;

} // namespace

TEST(ProgramFindObject, HeadIsFoundAndSelectedInTheSkeletonTree)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    HWND skeleton = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (skeleton = session.TreeNamed(L"Skeleton")) != nullptr; }, 10000));
    const HANDLE process = session.Program().Process();
    ASSERT_TRUE(session.WaitForTreeRow(skeleton, L"Head"));
    const HTREEITEM head = TreeItemNamed(process, skeleton, L"Head");
    ASSERT_NE(TreeView_GetSelection(skeleton), head) << "the head is not chosen yet";

    // The Skeleton tab shows, so that the chosen row shows beside the
    // dialog (the frame takes no clicks while the dialog is up).
    if (const HWND animations = session.TreeNamed(L"Animations"))
        session.ShowTab(animations, kSkeletonTab);
    session.ChooseMenuItem(kEditMenu, kEditFindObject);
    const HWND dialog = session.WaitForDialog(L"Find Object");
    ASSERT_NE(dialog, nullptr) << "no Find Object dialog";
    session.Settle(dialog);
    SendMessageW(GetDlgItem(dialog, kFindText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Head"));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, kFindNext))));
    EXPECT_TRUE(WaitUntil([&] { return TreeView_GetSelection(skeleton) == head; }, 10000))
        << "the Skeleton tree's selection is not the head";
    session.Settle(dialog);
    SaveInBuildFolder(*CopyScreen(ScreenRect(session.Frame())), L"program-find-object.png");

    // A name no object has: "Object not found", and the selection stays.
    SendMessageW(GetDlgItem(dialog, kFindText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"NoSuchBone"));
    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, kFindNext))));
    const HWND message = session.WaitForDialog(L"Find Object", dialog);
    ASSERT_NE(message, nullptr) << "nothing said that no object was found";
    session.Settle(message);
    BringToFront(message);
    Keys({VK_RETURN});
    EXPECT_TRUE(session.Program().WaitForWindowGone(message));
    EXPECT_EQ(TreeView_GetSelection(skeleton), head);
    ClickAt(MidPoint(ScreenRect(GetDlgItem(dialog, IDCANCEL))));
    EXPECT_TRUE(session.Program().WaitForWindowGone(dialog));

    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
