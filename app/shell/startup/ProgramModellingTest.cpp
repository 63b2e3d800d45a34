// Kinovane.exe's modelling tools as a person uses them: the fixture's mesh
// selected with Edit's Select All, Mesh > Extrude chosen in the "Tools" pane
// and dragged upwards in the Front pane, which changes the panes, and Edit >
// Undo giving the screen back.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kModelTab = 2;
constexpr int kCombo = 212;
constexpr int kList = 202;
constexpr int kMeshCategory = 5;
constexpr wchar_t kExtrudeText[] = L"Click and drag to extrude the selected faces.";

POINT Middle(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class ProgramModelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt);
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
        pane_ = FindDescendant(frame_, L"ToolBoxPane");
        ASSERT_NE(pane_, nullptr);
        combo_ = GetDlgItem(pane_, kCombo);
        list_ = GetDlgItem(pane_, kList);
        ASSERT_NE(combo_, nullptr);
        ASSERT_NE(list_, nullptr);
    }

    HANDLE Process() const { return session_->Program().Process(); }
    std::wstring Status() const { return StatusPartText(Process(), FindDescendant(frame_, STATUSCLASSNAMEW), 0); }
    void ChooseTool(int category, const std::wstring& text)
    {
        ClickAt(Middle(ScreenRect(combo_)));
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000));
        Keys({VK_HOME});
        for (int i = 0; i < category; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETCURSEL, 0, 0) == category; }, 10000));
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::wstring> rows = ListViewRows(Process(), list_);
                return std::find(rows.begin(), rows.end(), text) != rows.end();
            },
            10000));
        const std::vector<std::wstring> rows = ListViewRows(Process(), list_);
        const int row = int(std::find(rows.begin(), rows.end(), text) - rows.begin());
        SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
        const POINT point = ListViewRowPoint(Process(), list_, row);
        ASSERT_GE(point.x, 0);
        ClickIn(list_, point);
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
    HWND pane_ = nullptr;
    HWND combo_ = nullptr;
    HWND list_ = nullptr;
};

} // namespace

TEST_F(ProgramModelling, ExtrudeDraggedUpInTheFrontPaneAndUndone)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    const HWND animations = session_->TreeNamed(L"Animations");
    const HWND model = session_->TreeNamed(L"Model");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(model, nullptr);
    session_->ShowTab(animations, kModelTab);
    session_->ClickTreeRow(model, L"Mesh");
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);

    const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT viewOnScreen = ClientScreenRect(view);
    const std::vector<RECT> panes = FourPaneRects(viewOnScreen);
    const RECT front = panes.back();
    // A click in an empty corner of the Front pane gives it the keys; Ctrl+A
    // selects every vertex and face of the selected mesh.
    ClickAt({viewOnScreen.left + front.right - 10, viewOnScreen.top + front.bottom - 10});
    Keys({VK_CONTROL, 'A'});

    ChooseTool(kMeshCategory, L"Extrude");
    ASSERT_TRUE(WaitUntil([&] { return Status() == kExtrudeText; }, 10000)) << Status();

    std::unique_ptr<CMemoryBitmap> before;
    ASSERT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            before = CopyScreen(viewOnScreen);
            std::unique_ptr<CMemoryBitmap> again = CopyScreen(viewOnScreen);
            return DifferingShare(*before, *again, 8) == 0;
        },
        10000));
    // The mesh is where the Front pane shows its darkest pixels.
    RECT mesh{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (LONG y = front.top; y < front.bottom; ++y)
        for (LONG x = front.left; x < front.right; ++x) {
            const COLORREF pixel = before->Pixel(x, y);
            if (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 200 || GetRValue(pixel) > 200) {
                mesh.left = std::min(mesh.left, x);
                mesh.top = std::min(mesh.top, y);
                mesh.right = std::max(mesh.right, x);
                mesh.bottom = std::max(mesh.bottom, y);
            }
        }
    ASSERT_LT(mesh.left, mesh.right) << "the Front pane shows no mesh";
    const POINT start{viewOnScreen.left + (mesh.left + mesh.right) / 2,
                      viewOnScreen.top + (mesh.top + mesh.bottom) / 2};
    DragFromTo(start, {start.x + 30, start.y - 40});
    std::unique_ptr<CMemoryBitmap> extruded;
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            extruded = CopyScreen(viewOnScreen);
            return DifferingShare(*before, *extruded, 24, front) > 0.001;
        },
        15000))
        << "the drag changed nothing in the Front pane";
    session_->Screenshot(L"program-extrude.png");

    const HWND mainBar = MainToolBar(frame_);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const LRESULT state = SendMessageW(mainBar, TB_GETSTATE, kUndoCommand, 0);
            return state != -1 && (state & TBSTATE_ENABLED) != 0;
        },
        10000))
        << "Undo is not offered after the extrusion";
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    std::unique_ptr<CMemoryBitmap> undone;
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            undone = CopyScreen(viewOnScreen);
            return DifferingShare(*before, *undone, 24, front) == 0;
        },
        15000))
        << "Undo left the Front pane changed";
    session_->Screenshot(L"program-extrude-undone.png");
}
