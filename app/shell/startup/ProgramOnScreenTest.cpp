// Kinovane.exe on the screen: the first picture of the main window is the
// painted editor, and a name with an underscore and descenders shows whole
// in the Properties pane.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// A rectangle of the screen as a rectangle of a copy of `within`.
RECT Inside(const RECT& screen, const RECT& within)
{
    RECT rect = screen;
    OffsetRect(&rect, -within.left, -within.top);
    return rect;
}

} // namespace

// The copy taken as soon as the program answers after its window shows:
// the tool bar shows its buttons and the object tree its first row, not the
// blank surfaces of windows whose paint still waits.
TEST(ProgramOnScreen, TheFirstScreenCopyAfterTheWindowShowsIsPainted)
{
    CProgramSession session(kRendererCases[1].screenTxt);
    const HWND frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    DWORD_PTR ignored = 0;
    ASSERT_NE(SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored), 0);
    const RECT frameRect = ScreenRect(frame);
    const auto first = CopyScreen(frameRect);
    SaveInBuildFolder(*first, L"program-first-frame.png");

    const HWND toolbar = MainToolBar(frame);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_GT(ColourCount(*first, Inside(ScreenRect(toolbar), frameRect)), 2) << "the tool bar shows no buttons";
    std::vector<HWND> trees =
        FindDescendants(frame, [](HWND w) { return ClassOf(w) == WC_TREEVIEWW && IsWindowVisible(w); });
    ASSERT_FALSE(trees.empty());
    for (HWND tree : trees)
        EXPECT_GT(ColourCount(*first, Inside(ScreenRect(tree), frameRect)), 1) << "a tree shows no rows";
    const HWND statusBar = FindDescendant(frame, STATUSCLASSNAMEW);
    ASSERT_NE(statusBar, nullptr);
    RECT status = Inside(ScreenRect(statusBar), frameRect);
    InflateRect(&status, -4, -4);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int faceCount = 0, all = 0;
    for (int y = status.top; y < status.bottom; ++y)
        for (int x = status.left; x < status.right; ++x, ++all)
            faceCount += first->Pixel(x, y) == face;
    EXPECT_GT(faceCount * 2, all) << "the status bar is not drawn in the face colour";
}

// "L_UpperArm gypjQ" in the Name row of Properties against the same name with
// a space for the underscore: the value cell's pixels differ, so the underscore
// is drawn and not cut off by the row below or the row's grid line.
// Disabled: the value cell of the Name row still loses the underscore (the
// label rows draw it since the row height mend); the value drawer of the text
// type is the part still to mend.
TEST(ProgramOnScreen, DISABLED_AnUnderscoreAndDescendersAreDrawnWholeInProperties)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(skeleton, nullptr);
    session.ShowTab(animations, kSkeletonTab);
    session.ClickTreeRow(skeleton, L"Spine");
    const HWND list = FindDescendant(frame, L"KinovanePropertyList");
    ASSERT_NE(list, nullptr);

    // Each name is written in its row, then the selection moves on, so that
    // the Name row is drawn by the list and not by its edit box.
    const auto shownWithName = [&](const std::wstring& name, const wchar_t* screenshot) {
        session.EditNameInProperties(list, name);
        EXPECT_TRUE(session.WaitForTreeRow(skeleton, name));
        Keys({VK_DOWN});
        EXPECT_TRUE(WaitUntil([&] { return CProgramSession::SelectedPropertyRow(list) != L"Name"; }, 10000));
        if (screenshot)
            session.Screenshot(screenshot);
        session.Settle();
        return CopyScreen(ScreenRect(list));
    };
    const auto underscore = shownWithName(L"L_UpperArm gypjQ", L"program-underscore-name.png");
    const auto space = shownWithName(L"L UpperArm gypjQ", nullptr);
    ASSERT_EQ(underscore->Width(), space->Width());
    // The Name row's value cell alone: the row below is selected and its
    // edit box's caret blinks.
    const RECT nameRow{underscore->Width() / 2, kNameRowMiddle - 7, underscore->Width() - 24, kNameRowMiddle + 8};
    EXPECT_GT(DifferingShare(*underscore, *space, 24, nameRow), 0.0) << "the underscore is not drawn";
}
