// Kinovane.exe's Keyframe Editor as a person uses it: the Walk animation of
// the fixture opened from Window > Keyframe Editor, keys chosen with a box,
// dragged five frames, deleted, copied and pasted at frame 40, frames
// inserted, each undone from the main window's Edit > Undo, and the
// command closing the window again.
#include "DesktopInput.h"
#include "KeyGridProbe.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kWindowMenu = 9;
constexpr int kKeyframeEditorItem = 18;
constexpr UINT kCopyButton = 32920;
constexpr UINT kPasteButton = 32921;
constexpr UINT kDeleteButton = 32922;
constexpr UINT kInsertFrames = 33180;
constexpr COLORREF kKey = kGridKey;
constexpr COLORREF kSelectedKey = kGridSelectedKey;
constexpr COLORREF kGhost = kGridGhost;
// Rows of the grid for the fixture's Walk: the skeleton, Hips and its three
// lists, then Spine (row 5) with its rotation (key 5), translation (keys 1
// and 20) and scaling (key 10) lists.
constexpr int kSpineRotation = 6;
constexpr int kSpineTranslation = 7;
constexpr int kSpineScaling = 8;

class ProgramKeyframeEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt);
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
    }

    HANDLE Process() const { return session_->Program().Process(); }

    // Window > Keyframe Editor: the tenth menu of the bar, the item after
    // the nine Show and nine Hide items of the panes.
    void ChooseKeyframeEditor() { session_->ChooseMenuItem(MenuBarPlace(kWindowMenu), kKeyframeEditorItem); }
    HWND Editor() const { return session_->Program().FindWindowOf(kDialogClass, L"Keyframe Editor", true); }

    POINT Cell(int row, int frame) const { return probe_.Cell(row, frame); }
    std::unique_ptr<CMemoryBitmap> Grid() const { return probe_.Picture(); }
    ::testing::AssertionResult Shows(int row, int frame, COLORREF colour) const
    {
        return probe_.Shows(row, frame, colour);
    }
    void PressButton(UINT command) const { PressToolbarButton(Process(), toolBar_, command); }
    void Undo() const { session_->ChooseMenuItem(kEditMenu, kEditUndo); }
    // The grid as it was before an edit comes back after its undo.
    void ExpectSameGrid(const CMemoryBitmap& before, const char* step) const
    {
        const bool same = WaitUntil([&] { return DifferingShare(before, *Grid(), 8) < 0.002; }, 10000);
        EXPECT_TRUE(same) << step << ": the grid differs after Undo";
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
    HWND editor_ = nullptr;
    CKeyGridProbe probe_;
    HWND toolBar_ = nullptr;
};

} // namespace

TEST_F(ProgramKeyframeEditor, KeysAreChosenMovedDeletedPastedAndFramesInsertedEachUndoneFromTheMainWindow)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    const HWND animations = session_->TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session_->ShowTab(animations, kAnimationsTab);
    session_->ClickTreeRow(animations, L"Walk");
    ChooseKeyframeEditor();
    ASSERT_TRUE(WaitUntil([&] { return (editor_ = Editor()) != nullptr && IsWindowVisible(editor_); }, 10000));
    probe_.grid = FindDescendant(editor_, L"KinovaneKeyGrid");
    toolBar_ = FindDescendant(editor_, TOOLBARCLASSNAMEW);
    ASSERT_NE(probe_.grid, nullptr);
    ASSERT_NE(toolBar_, nullptr);
    // The frame above, the editor below it: the 3D view draws over windows
    // that lie on it under Wine.
    ShowWindow(frame_, SW_RESTORE);
    SetWindowPos(frame_, nullptr, 0, 0, 900, 380, SWP_NOZORDER);
    SetWindowPos(editor_, nullptr, 0, 385, 900, 310, SWP_NOZORDER);
    BringToFront(editor_);
    ASSERT_TRUE(Shows(kSpineRotation, 5, kKey));
    EXPECT_TRUE(Shows(kSpineTranslation, 1, kKey));
    EXPECT_TRUE(Shows(kSpineTranslation, 20, kKey));
    EXPECT_TRUE(Shows(kSpineScaling, 10, kKey));

    // A box from an empty cell over frames 3 to 12 of Spine's lists.
    DragFromTo(Cell(kSpineRotation, 3), Cell(kSpineScaling, 12));
    ASSERT_TRUE(Shows(kSpineRotation, 5, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineScaling, 10, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineTranslation, 1, kKey));
    const std::unique_ptr<CMemoryBitmap> chosen = Grid();

    // Dragged five frames to the right.
    DragFromTo(Cell(kSpineRotation, 5), Cell(kSpineRotation, 10));
    EXPECT_TRUE(Shows(kSpineRotation, 10, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineScaling, 15, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineRotation, 5, GetSysColor(COLOR_BTNFACE)));
    SaveInBuildFolder(*CopyWholeScreen(), L"program-keyframe-editor.png");
    Undo();
    ExpectSameGrid(*chosen, "move");

    // Delete from the editor's tool bar.
    PressButton(kDeleteButton);
    EXPECT_TRUE(Shows(kSpineRotation, 5, GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(Shows(kSpineScaling, 10, GetSysColor(COLOR_BTNFACE)));
    Undo();
    ExpectSameGrid(*chosen, "delete");

    // Copy, Paste: green keys wait at the first column, are dragged to frame
    // 40 and placed by a click beside them.
    PressButton(kCopyButton);
    PressButton(kPasteButton);
    ASSERT_TRUE(Shows(kSpineRotation, 1, kGhost));
    EXPECT_TRUE(Shows(kSpineScaling, 6, kGhost));
    DragFromTo(Cell(kSpineRotation, 1), Cell(kSpineRotation, 40));
    EXPECT_TRUE(Shows(kSpineRotation, 40, kGhost));
    EXPECT_TRUE(Shows(kSpineScaling, 45, kGhost));
    SaveInBuildFolder(*CopyWholeScreen(), L"program-keyframe-paste.png");
    ClickAt(Cell(kSpineTranslation + 3, 30));
    EXPECT_TRUE(Shows(kSpineRotation, 40, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineScaling, 45, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineRotation, 5, kKey)) << "only the pasted keys stay selected";
    Undo();
    ExpectSameGrid(*chosen, "paste");

    // Insert Frames: ten frames before frame 1, the dialog's defaults.
    PostMessageW(editor_, WM_COMMAND, kInsertFrames, 0);
    const HWND insert = session_->WaitForDialog(L"Insert Frames");
    ASSERT_NE(insert, nullptr);
    session_->Press(insert, VK_RETURN);
    EXPECT_TRUE(Shows(kSpineRotation, 15, kSelectedKey));
    EXPECT_TRUE(Shows(kSpineTranslation, 11, kKey));
    EXPECT_TRUE(Shows(kSpineTranslation, 30, kKey));
    Undo();
    ExpectSameGrid(*chosen, "insert frames");

    // The command again closes the window.
    ChooseKeyframeEditor();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(editor_); }, 10000));
}
