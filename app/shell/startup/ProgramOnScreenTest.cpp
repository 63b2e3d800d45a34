// Kinovane.exe on the screen: the first picture of the main window is the
// painted editor, and a name with an underscore and descenders shows whole
// in the Properties pane.
#include "DefaultFont.h"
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

// A name with an underscore and descenders in the Name row of Properties,
// and the caption of its class above it: each keeps every row of its text,
// held against the same text drawn alone in the browser's own font, so the
// underscore is drawn and not cut off by the row below or the row's grid line.
TEST(ProgramOnScreen, AnUnderscoreAndDescendersAreDrawnWholeInProperties)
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
    const HWND list = session.PropertiesList();
    ASSERT_NE(list, nullptr);

    // The name is written in its row, then the selection moves on, so that
    // the Name row is drawn by the list and not by its edit box.
    const std::wstring name = L"L_Arm gypjQ";
    session.EditNameInProperties(list, name);
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, name));
    Keys({VK_DOWN});
    EXPECT_TRUE(WaitUntil([&] { return CProgramSession::SelectedPropertyRow(list) != L"Name"; }, 10000));
    session.Screenshot(L"program-underscore-name.png");
    session.Settle();
    const auto shown = CopyScreen(ScreenRect(list));

    // The rows' bounds are the grid lines in the button-face colour above
    // and below a point of the value column right of the text.
    const COLORREF grid = GetSysColor(COLOR_BTNFACE);
    const int column = shown->Width() - 24;
    // The values start right of the grid line between the two columns,
    // wherever the pane's width puts it; the margin before the labels is
    // passed over.
    int values = 30;
    while (values < column && shown->Pixel(values, kNameRowMiddle) != grid)
        ++values;
    const auto rowAround = [&](int middle) {
        RECT row{values + 1, middle, column, middle + 1};
        while (row.top > 0 && shown->Pixel(column, row.top - 1) != grid)
            --row.top;
        while (row.bottom < shown->Height() && shown->Pixel(column, row.bottom) != grid)
            ++row.bottom;
        return row;
    };
    const RECT nameRow = rowAround(kNameRowMiddle);
    ASSERT_GT(nameRow.top, 0) << "no grid line above the Name row";
    RECT captionRow = rowAround(nameRow.top - 3);
    captionRow.left = 16; // right of the expand button
    ComPtr<IFontDisp> listFont, captionFont;
    ASSERT_EQ(properties::CreateDefaultFont(false, listFont.put()), S_OK);
    ASSERT_EQ(properties::CreateDefaultFont(true, captionFont.put()), S_OK);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(InkRows(*shown, nameRow, ink, paper), InkRowsOfText(properties::FontHandleOf(listFont.Get()), name))
        << "the name is not drawn whole";
    EXPECT_EQ(InkRows(*shown, captionRow, ink, paper),
              InkRowsOfText(properties::FontHandleOf(captionFont.Get()), L"Bone"))
        << "the caption of the class is not drawn whole";
}
