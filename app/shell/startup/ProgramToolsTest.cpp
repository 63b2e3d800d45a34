// Kinovane.exe's "Tools" pane as a person uses it: the categories of the
// display list, Hide > Hide Vertex with its description and settings, a box
// dragged over half the mesh in the Front pane that hides those vertices and
// the faces over them in every pane, Edit > Undo bringing them back, Select Previous Tool, Show Tree
// and a category made in "Customize Tools" that shows at once.
#include "DesktopInput.h"
#include "HeldKey.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kModelTab = 2;
constexpr int kCombo = 212;
constexpr int kList = 202;
constexpr int kTree = 243;
constexpr UINT kShowTree = 452;
constexpr UINT kCustomize = 457;
constexpr UINT kPreviousTool = 568;
constexpr wchar_t kHideVertexText[] = L"Click vertices in the character viewer to hide them.";
constexpr wchar_t kHideFaceText[] = L"Click faces in the character viewer to hide them.";

POINT Middle(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

POINT MiddleOf(HWND window)
{
    return Middle(ScreenRect(window));
}

class ProgramTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt, plugins_, std::vector<std::wstring>{},
                                                     programFiles_);
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
        pane_ = FindDescendant(frame_, L"ToolBoxPane");
        ASSERT_NE(pane_, nullptr);
        combo_ = GetDlgItem(pane_, kCombo);
        list_ = GetDlgItem(pane_, kList);
        ASSERT_NE(combo_, nullptr);
        ASSERT_NE(list_, nullptr);
        toolBar_ = FindDescendant(pane_, TOOLBARCLASSNAMEW);
        ASSERT_NE(toolBar_, nullptr);
    }

    HANDLE Process() const { return session_->Program().Process(); }
    std::wstring Status() const { return StatusPartText(Process(), FindDescendant(frame_, STATUSCLASSNAMEW), 0); }
    // Chooses the category as a person does: the combo box opened by a
    // click, then the arrow keys from its first item and Enter.
    void ChooseCategory(int index)
    {
        ClickAt(MiddleOf(combo_));
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000));
        Keys({VK_HOME});
        for (int i = 0; i < index; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETCURSEL, 0, 0) == index; }, 10000));
    }
    void ClickRow(const std::wstring& text)
    {
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::wstring> rows = ListViewRows(Process(), list_);
                return std::find(rows.begin(), rows.end(), text) != rows.end();
            },
            10000));
        const std::vector<std::wstring> rows = ListViewRows(Process(), list_);
        const int row = int(std::find(rows.begin(), rows.end(), text) - rows.begin());
        // A short list shows its rows in columns: the row is scrolled into view first.
        SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
        const POINT point = ListViewRowPoint(Process(), list_, row);
        ASSERT_GE(point.x, 0);
        ClickIn(list_, point);
    }
    // File > Save As under the name, in the test's folder.
    void SaveAs(const std::string& name) { ASSERT_TRUE(session_->SaveAs(files_.Path(name))); }
    // Chooses the first category whose list holds the tool.
    void ChooseCategoryListing(const std::wstring& tool)
    {
        const int categories = int(SendMessageW(combo_, CB_GETCOUNT, 0, 0));
        for (int category = 0; category < categories; ++category) {
            ChooseCategory(category);
            const std::vector<std::wstring> rows = ListViewRows(Process(), list_);
            if (std::find(rows.begin(), rows.end(), tool) != rows.end())
                return;
        }
        FAIL() << "no category lists " << ::testing::PrintToString(tool);
    }
    // The Front pane, the bottom right one of View > Four Corners, on the screen.
    RECT FrontPane() const
    {
        const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
        EXPECT_NE(view, nullptr);
        const RECT onScreen = view ? ClientScreenRect(view) : RECT{};
        RECT front = FourPaneRects({0, 0, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top})[3];
        OffsetRect(&front, onScreen.left, onScreen.top);
        return front;
    }
    // The box of the two-armed character's body in the Front pane, in the
    // pane's pixels: its faces run from hand to hand, so the hands' joints
    // are at the middle of its ends. Inside the pane's frame, whose dark edge
    // is no face.
    RECT ArmedBody(const RECT& front) const
    {
        return CharacterBox(*SteadyPicture(*session_, front),
                            {8, 8, front.right - front.left - 8, front.bottom - front.top - 8}, IsCharacterPixel);
    }
    void PressButton(UINT command)
    {
        const RECT button = ToolbarButtonRect(Process(), toolBar_, command);
        ASSERT_FALSE(IsRectEmpty(&button));
        ClickAt(Middle(button));
    }

    // The plug-ins copied beside the program, for tests of their tools.
    std::vector<std::wstring> plugins_;
    // Files of the test in the program's folder before it starts.
    std::vector<std::pair<std::wstring, std::string>> programFiles_;
    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
    HWND pane_ = nullptr;
    HWND combo_ = nullptr;
    HWND list_ = nullptr;
    HWND toolBar_ = nullptr;
};

} // namespace

TEST_F(ProgramTools, HideVertexBoxHidesInEveryPaneAndTheToolBoxFollowsItsEditors)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));

    // The pane has room for its list and its settings, and lists the categories.
    RECT paneRect{};
    GetClientRect(pane_, &paneRect);
    EXPECT_GE(paneRect.bottom, 130) << "the Tools pane is too short to use";
    EXPECT_EQ(SendMessageW(combo_, CB_GETCOUNT, 0, 0), 11);
    EXPECT_EQ(ListViewRows(Process(), list_), std::vector<std::wstring>{L"Select Bone"});
    session_->Screenshot(L"program-tools-pane.png");

    // The mesh to hide in is the selected one; the view shows four panes.
    const HWND animations = session_->TreeNamed(L"Animations");
    const HWND model = session_->TreeNamed(L"Model");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(model, nullptr);
    session_->ShowTab(animations, kModelTab);
    session_->ClickTreeRow(model, L"Mesh");
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);

    // Hide > Hide Face, then Hide Vertex: its description in the status bar
    // and its settings in the pane's browser.
    ChooseCategory(1);
    EXPECT_EQ(ListViewRows(Process(), list_), (std::vector<std::wstring>{L"Hide Vertex", L"Hide Face"}));
    ClickRow(L"Hide Face");
    const bool described = WaitUntil([&] { return Status() == kHideFaceText; }, 10000);
    if (!described)
        session_->Screenshot(L"program-tools-debug.png");
    ASSERT_TRUE(described) << ::testing::PrintToString(Status()) << " row "
                           << SendMessageW(list_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
    ClickRow(L"Hide Vertex");
    ASSERT_TRUE(WaitUntil([&] { return Status() == kHideVertexText; }, 10000)) << Status();
    const HWND settings = FindDescendant(pane_, L"KinovanePropertyList");
    ASSERT_NE(settings, nullptr) << "the pane shows no settings";
    session_->Settle();
    const auto hideVertex = session_->Screenshot(L"program-hide-vertex.png");
    const RECT frameRect = ScreenRect(frame_);
    RECT settingsRect = ScreenRect(settings);
    OffsetRect(&settingsRect, -frameRect.left, -frameRect.top);
    EXPECT_GT(ColourCount(*hideVertex, settingsRect), 2) << "the settings show no rows";
    // The settings show their category and both settings whole above the
    // scroll bar, and the list still shows its tools. Down the value column
    // each setting's row ends in a grid line under the window-coloured
    // value: two lines give a row's height, and the list holds three rows.
    {
        const int x = settingsRect.right - 24;
        const COLORREF value = GetSysColor(COLOR_WINDOW);
        std::vector<int> feet;
        for (int y = settingsRect.top + 1; y < settingsRect.bottom; ++y)
            if (hideVertex->Pixel(x, y) != value && hideVertex->Pixel(x, y - 1) == value)
                feet.push_back(y);
        ASSERT_GE(feet.size(), 2u) << "the settings show fewer than two whole settings";
        const int row = feet[1] - feet[0];
        EXPECT_GE(settingsRect.bottom - settingsRect.top, 3 * row) << "a row is " << row << " pixels";
        const POINT first = ListViewRowPoint(Process(), list_, 0);
        EXPECT_TRUE(first.y >= 0 && first.y < ClientScreenRect(list_).bottom - ClientScreenRect(list_).top)
            << "the list shows no tool";
    }

    // A box over the left half of the mesh in the Front pane (bottom right)
    // hides those vertices: their marks and the faces over them leave every
    // pane, and Edit > Undo brings them back. The mesh is where the Front
    // pane shows its dark faces.
    const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT viewOnScreen = ClientScreenRect(view);
    // The four panes inside their frames and below their captions, the Front
    // pane last (bottom right).
    const std::vector<RECT> panes = FourPaneRects(viewOnScreen);
    const RECT front = panes.back();
    // The hidden vertices lose their marks in every pane.
    const auto unchangedPanes = [&](const CMemoryBitmap& a, const CMemoryBitmap& b) {
        std::vector<int> unchanged;
        for (std::size_t p = 0; p < panes.size(); ++p)
            if (DifferingShare(a, b, 24, panes[p]) == 0.0)
                unchanged.push_back(int(p));
        return unchanged;
    };
    std::unique_ptr<CMemoryBitmap> before;
    // The selected mesh's vertex marks: yellow pixels.
    const auto marks = [&](const CMemoryBitmap& shown) {
        int count = 0;
        for (LONG y = front.top; y < front.bottom; ++y)
            for (LONG x = front.left; x < front.right; ++x) {
                const COLORREF pixel = shown.Pixel(x, y);
                count += GetRValue(pixel) > 200 && GetGValue(pixel) > 200 && GetBValue(pixel) < 100;
            }
        return count;
    };
    // A click far from the mesh in each pane turns its vertex marks on and
    // hides nothing; the Front pane, clicked last, keeps the focus. The
    // fixture's faces turn their backs to the Left and Top panes: those show
    // them, and every vertex, with back faces shown. In the Front pane that
    // adds the mark of a vertex that only a face turned away uses.
    for (const RECT& pane : panes) {
        ClickAt({viewOnScreen.left + pane.right - 10, viewOnScreen.top + pane.bottom - 10});
        if (&pane != &panes.back())
            session_->ChooseMenuItem(kViewMenu, kViewShowBackfaces);
    }
    int frontMarks = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            return (frontMarks = marks(*CopyScreen(viewOnScreen))) > 0;
        },
        10000))
        << "the Front pane shows no vertex marks";
    session_->ChooseMenuItem(kViewMenu, kViewShowBackfaces);
    ASSERT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            before = CopyScreen(viewOnScreen);
            return marks(*before) > frontMarks;
        },
        10000))
        << "the Front pane shows no more vertices with back faces";
    const int marksBefore = marks(*before);
    RECT mesh{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (LONG y = front.top; y < front.bottom; ++y)
        for (LONG x = front.left; x < front.right; ++x) {
            const COLORREF pixel = before->Pixel(x, y);
            if (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 200) {
                mesh.left = std::min(mesh.left, x);
                mesh.top = std::min(mesh.top, y);
                mesh.right = std::max(mesh.right, x);
                mesh.bottom = std::max(mesh.bottom, y);
            }
        }
    ASSERT_LT(mesh.left, mesh.right) << "the Front pane shows no mesh";
    DragFromTo({viewOnScreen.left + mesh.left - 8, viewOnScreen.top + mesh.top - 8},
               {viewOnScreen.left + (mesh.left + mesh.right) / 2, viewOnScreen.top + mesh.bottom + 8});
    std::unique_ptr<CMemoryBitmap> hidden;
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            hidden = CopyScreen(viewOnScreen);
            return marks(*hidden) < marksBefore && unchangedPanes(*before, *hidden).empty();
        },
        15000))
        << "the box hid no vertex, or the panes " << ::testing::PrintToString(unchangedPanes(*before, *hidden))
        << " show the same";
    session_->Screenshot(L"program-hidden-vertices.png");

    // Undo is offered (its tool bar button enabled) once the frame has
    // updated its command states after the step.
    const HWND mainBar = MainToolBar(frame_);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const LRESULT state = SendMessageW(mainBar, TB_GETSTATE, kUndoCommand, 0);
            return state != -1 && (state & TBSTATE_ENABLED) != 0;
        },
        10000))
        << "Undo is not offered after the box";
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    std::unique_ptr<CMemoryBitmap> undone;
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            undone = CopyScreen(viewOnScreen);
            return marks(*undone) == marksBefore && unchangedPanes(*before, *undone).size() == panes.size();
        },
        15000))
        << "Undo left vertices hidden: " << marks(*undone) << " marks of " << marksBefore << ", unchanged panes "
        << ::testing::PrintToString(unchangedPanes(*before, *undone));
    session_->Screenshot(L"program-undone-vertices.png");

    // With Ctrl held a box toggles each vertex: the shown marks go, and
    // Edit > Undo brings them back.
    const auto marksNow = [&] {
        session_->Settle();
        return marks(*CopyScreen(viewOnScreen));
    };
    // Ctrl goes down with the pointer already over the pane: entering it
    // would put the key up again.
    const POINT boxStart{viewOnScreen.left + mesh.left - 8, viewOnScreen.top + mesh.top - 8};
    session_->PointAt(boxStart);
    DragFromTo(boxStart, {viewOnScreen.left + (mesh.left + mesh.right) / 2, viewOnScreen.top + mesh.bottom + 8},
               MouseButton::Left, {VK_CONTROL});
    EXPECT_TRUE(WaitUntil([&] { return marksNow() < marksBefore; }, 15000)) << "Ctrl and a box toggled nothing";
    // The new step offers Undo and no longer Redo once the states are updated.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const LRESULT undo = SendMessageW(mainBar, TB_GETSTATE, kUndoCommand, 0);
            const LRESULT redo = SendMessageW(mainBar, TB_GETSTATE, kRedoCommand, 0);
            return undo != -1 && (undo & TBSTATE_ENABLED) != 0 && redo != -1 && (redo & TBSTATE_ENABLED) == 0;
        },
        10000));
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    EXPECT_TRUE(WaitUntil([&] { return marksNow() == marksBefore; }, 15000)) << "Undo left the toggle";

    // Select Previous Tool: Hide Face again.
    PressButton(kPreviousTool);
    EXPECT_TRUE(WaitUntil([&] { return Status() == kHideFaceText; }, 10000)) << Status();

    // Hide Vertex's key held picks it for as long as it is down; its
    // release gives Hide Face back.
    {
        const CHeldKey key('C');
        EXPECT_TRUE(WaitUntil([&] { return Status() == kHideVertexText; }, 10000)) << Status();
    }
    EXPECT_TRUE(WaitUntil([&] { return Status() == kHideFaceText; }, 10000)) << Status();

    // Show Tree: the categories with their tools in a tree.
    PressButton(kShowTree);
    const HWND tree = GetDlgItem(pane_, kTree);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(tree) && !IsWindowVisible(list_); }, 10000));
    const std::vector<std::wstring> rows = TreeRows(Process(), tree);
    EXPECT_NE(std::find(rows.begin(), rows.end(), L"Hide"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), L"  Hide Vertex"), rows.end());
    session_->Screenshot(L"program-tools-tree.png");
    PressButton(kShowTree);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(list_) && !IsWindowVisible(tree); }, 10000));

    // Customize Toolbox...: category "Mine" with Hide Face, shown at once.
    PressButton(kCustomize);
    const HWND dialog = session_->WaitForDialog(L"Customize Tools");
    ASSERT_NE(dialog, nullptr);
    ClickAt(MiddleOf(GetDlgItem(dialog, 359)));
    TypeText(L"Mine");
    ClickAt(MiddleOf(GetDlgItem(dialog, 1025)));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETCOUNT, 0, 0) == 12; }, 10000))
        << "the new category is not in the tool box";
    const HWND available = GetDlgItem(dialog, 1020);
    const LRESULT hideFace =
        SendMessageW(available, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(L"Hide Face"));
    ASSERT_NE(hideFace, LB_ERR);
    SendMessageW(available, LB_SETTOPINDEX, WPARAM(hideFace), 0);
    const LONG rowHeight = LONG(SendMessageW(available, LB_GETITEMHEIGHT, 0, 0));
    const LONG rowTop = LONG(hideFace - SendMessageW(available, LB_GETTOPINDEX, 0, 0)) * rowHeight;
    ClickIn(available, POINT{20, rowTop + rowHeight / 2});
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, 1022)) != FALSE; }, 10000));
    ClickAt(MiddleOf(GetDlgItem(dialog, 1022)));
    const HWND current = GetDlgItem(dialog, 1021);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(current, LB_GETCOUNT, 0, 0) == 1; }, 10000));
    session_->Settle(dialog);
    SaveInBuildFolder(*CopyWholeScreen(), L"program-customize-tools.png");
    ClickAt(MiddleOf(GetDlgItem(dialog, IDCANCEL)));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10000));
    ChooseCategory(11);
    EXPECT_TRUE(
        WaitUntil([&] { return ListViewRows(Process(), list_) == std::vector<std::wstring>{L"Hide Face"}; }, 10000));
}

// Rotate Key and Inverse Kinematics in the Front pane: with the walk and the
// head chosen, a drag keys the bones at the current frame (Rotate Key the
// head, the pull the chain above it); one Edit > Undo takes the keys back.
TEST_F(ProgramTools, KeyToolDragsKeyTheChosenBone)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    const HWND animations = session_->TreeNamed(L"Animations");
    const HWND skeleton = session_->TreeNamed(L"Skeleton");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(skeleton, nullptr);
    session_->ClickTreeRow(animations, L"Walk");
    session_->ShowTab(animations, kSkeletonTab);
    session_->ClickTreeRow(skeleton, L"Head");
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);

    // The category that lists the key tools.
    ASSERT_NO_FATAL_FAILURE(ChooseCategoryListing(L"Rotate Key"));

    SaveAs("chosen.ugh");
    const std::vector<std::string> chosen = files_.DumpOf("chosen.ugh");

    struct Case {
        const wchar_t* tool;
        POINT drag;
        const wchar_t* screenshot;
        const char* file; // the files saved after the drag and after the undo
    };
    const Case cases[] = {
        {L"Rotate Key", {40, 0}, L"program-rotate-key.png", "rotated"},
        {L"Inverse Kinematics", {30, -40}, L"program-ik-drag.png", "pulled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.tool)));
        ClickRow(c.tool);
        // The Front pane is the bottom right one.
        const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
        ASSERT_NE(view, nullptr);
        const RECT onScreen = ClientScreenRect(view);
        const POINT centre{(onScreen.left + 3 * onScreen.right) / 4, (onScreen.top + 3 * onScreen.bottom) / 4};
        DragFromTo(centre, {centre.x + c.drag.x, centre.y + c.drag.y});
        session_->Settle();
        session_->Screenshot(c.screenshot);

        SaveAs(std::string(c.file) + ".ugh");
        const std::vector<std::string> dragged = files_.DumpOf(std::string(c.file) + ".ugh");
        EXPECT_NE(DumpDifference(chosen, dragged).find("key 1:"), std::string::npos) << DumpDifference(chosen, dragged);
        session_->ChooseMenuItem(kEditMenu, kEditUndo);
        SaveAs(std::string(c.file) + "-undone.ugh");
        // A pull that starts on a bone selects it; the selection is no edit.
        const auto edits = [](std::vector<std::string> lines) {
            std::erase_if(lines, [](const std::string& line) { return line.find("Selected = ") != std::string::npos; });
            return lines;
        };
        const std::vector<std::string> undone = files_.DumpOf(std::string(c.file) + "-undone.ugh");
        EXPECT_TRUE(edits(undone) == edits(chosen)) << DumpDifference(chosen, undone);
    }
}

// Select Bone: a rectangle over the whole Front pane selects every bone whose
// joint it holds, which the saved file's selection flags show; the view draws
// the selected bones' axes.
TEST_F(ProgramTools, SelectBoneRectangleSelectsTheBonesInside)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
    ChooseCategory(0);
    ClickRow(L"Select Bone");
    const auto selected = [&](const std::string& name) {
        const std::vector<std::string> lines = files_.DumpOf(name);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("Selected = -1") != std::string::npos; });
    };
    SaveAs("before.ugh");
    EXPECT_EQ(selected("before.ugh"), 0);

    const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT onScreen = ClientScreenRect(view);
    const LONG midX = (onScreen.left + onScreen.right) / 2, midY = (onScreen.top + onScreen.bottom) / 2;
    DragFromTo({midX + 6, midY + 24}, {onScreen.right - 6, onScreen.bottom - 6});
    SaveAs("selected.ugh");
    session_->Settle();
    session_->Screenshot(L"program-select-bone.png");
    EXPECT_EQ(selected("selected.ugh"), 3) << "the three bones of the pane are selected";
}

// Select Vertex of SelectTools.dll: a box over the Front pane selects the
// vertices inside it, which the saved file's vertex flags show and the view
// draws; Edit > Undo takes the gesture back as one step.
class ProgramSelectTools : public ProgramTools {
protected:
    void SetUp() override
    {
        plugins_ = {L"SelectTools.dll", L"VornInfo.dll"};
        ProgramTools::SetUp();
    }
    // The lines of the character saved under the name, but for its selection flags.
    std::vector<std::string> Saved(const std::string& name)
    {
        session_->ChooseMenuItem(kFileMenu, kFileSaveAs);
        const HWND dialog = session_->WaitForDialog(L"Save As");
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return {};
        session_->AnswerFileDialog(dialog, files_.Path(name));
        EXPECT_TRUE(WaitUntil([&] { return TextOf(frame_) == L"Kinovane - " + Wide(files_.Path(name)); }));
        std::vector<std::string> lines = files_.DumpOf(name);
        std::erase_if(lines, [](const std::string& line) { return line.find("Selected = ") != std::string::npos; });
        return lines;
    }
    // The vertex lines of the character saved under the name.
    std::vector<std::string> SavedVertices(const std::string& name)
    {
        std::vector<std::string> lines = Saved(name);
        std::erase_if(lines, [](const std::string& line) { return line.rfind("  vertex ", 0) != 0; });
        return lines;
    }
    // Rests the pointer on the point, moving it on and off one pixel, until
    // the information tool's popup shows; the popup, or null.
    HWND PopupAt(POINT at)
    {
        HWND popup = nullptr;
        WaitUntil(
            [&] {
                MoveTo({at.x + 1, at.y});
                MoveTo(at);
                popup = session_->Program().FindWindowOf(L"KinovaneInfoPopup");
                return popup != nullptr;
            },
            10000);
        return popup;
    }
    // An information tool over the item at the point: its popup shows there
    // (the screenshot under the name) without taking the activation, and a
    // click opens the dialog with the caption; the dialog, or null.
    HWND EditFromPopup(POINT at, const wchar_t* shot, const wchar_t* caption)
    {
        const HWND popup = PopupAt(at);
        session_->Screenshot(shot);
        EXPECT_NE(popup, nullptr) << "no popup over the item";
        if (!popup)
            return nullptr;
        EXPECT_NE(GetForegroundWindow(), popup) << "the popup never takes the activation";
        ClickAt(at);
        return session_->WaitForDialog(caption);
    }
    // The number of selected vertices of the file saved under the name.
    int SelectedVertices(const std::string& name)
    {
        const std::vector<std::string> lines = SavedVertices(name);
        return int(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            const std::size_t at = line.find(" flags ");
            return at != std::string::npos && (std::atoi(line.c_str() + at + 7) & 1) != 0;
        }));
    }
};

TEST_F(ProgramSelectTools, SelectVertexBoxSelectsTheVerticesInsideAndUndoTakesItBack)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
    ChooseCategory(0);
    ClickRow(L"Select Vertex");
    EXPECT_EQ(SelectedVertices("before.ugh"), 0);

    const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT onScreen = ClientScreenRect(view);
    const LONG midX = (onScreen.left + onScreen.right) / 2, midY = (onScreen.top + onScreen.bottom) / 2;
    DragFromTo({midX + 6, midY + 24}, {onScreen.right - 6, onScreen.bottom - 6});
    session_->Settle();
    session_->Screenshot(L"program-select-box.png");
    const int selected = SelectedVertices("selected.ugh");
    EXPECT_GT(selected, 0) << "the box over the Front pane selects the character's vertices";

    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    session_->Settle();
    EXPECT_EQ(SelectedVertices("undone.ugh"), 0) << "one Undo takes the whole gesture back";
}

// Vertex Info of VornInfo.dll: resting over a vertex of the Front pane shows
// its popup; a click opens "Edit Vertex", where X typed and applied moves
// that one vertex, and one Edit > Undo puts it back.
TEST_F(ProgramSelectTools, VertexInfoShowsThePopupAndItsDialogMovesTheVertexInOneStep)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
    ChooseCategory(0);
    ClickRow(L"Vertex Info");
    const std::vector<std::string> before = SavedVertices("before.ugh");
    ASSERT_FALSE(before.empty());

    // The apex of the character in the Front pane is one of its vertices.
    const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT onScreen = ClientScreenRect(view);
    const RECT front = FourPaneRects({0, 0, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top}).back();
    const auto picture = SteadyPicture(*session_, onScreen);
    // The topmost dark pixel of the pane: the tip of the walker's upper, darker part.
    POINT tip{-1, -1};
    for (LONG y = front.top; y < front.bottom && tip.x < 0; ++y)
        for (LONG x = front.left; x < front.right; ++x)
            if (IsCharacterPixel(picture->Pixel(x, y))) {
                tip = {x, y};
                break;
            }
    ASSERT_GE(tip.x, 0) << "the character does not show in the Front pane";
    const POINT apex{onScreen.left + tip.x, onScreen.top + tip.y};
    const bool made = WaitUntil(
        [&] { return session_->Program().FindWindowOf(L"KinovaneInfoPopup", nullptr, false) != nullptr; }, 10000);
    EXPECT_TRUE(made) << "the tool made no popup when it became the current one";
    const HWND dialog = EditFromPopup(apex, L"program-vertex-info.png", L"Edit Vertex");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextW(dialog, 201, L"1");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10000));
    const std::vector<std::string> moved = SavedVertices("moved.ugh");
    ASSERT_EQ(moved.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < moved.size(); ++i)
        changed += moved[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 1) << "the one vertex under the cursor moved";

    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    session_->Settle();
    EXPECT_EQ(SavedVertices("undone.ugh"), before) << "one Undo puts the vertex back";
}

// Bone Info of VornInfo.dll: a click on a bone of the Front pane while the
// walk is shown opens "Edit Bone", where a rotation typed and applied keys
// the bone at the current frame, and one Edit > Undo takes the key back.
TEST_F(ProgramSelectTools, BoneInfoKeysARotationAtTheCurrentFrameOfTheWalk)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("walker.ugh")));
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
    ChooseCategory(0);
    ClickRow(L"Bone Info");
    const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT onScreen = ClientScreenRect(view);
    ASSERT_TRUE(session_->StepAnimation(L"Walk", 20, 5, onScreen, L"program-bone-walk.png"));
    const std::vector<std::string> before = Saved("before.ugh");

    // The topmost joint the Front pane draws: a blue dot.
    const RECT front = FourPaneRects({0, 0, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top}).back();
    const auto picture = SteadyPicture(*session_, onScreen);
    POINT joint{-1, -1};
    for (LONG y = front.top; y < front.bottom && joint.x < 0; ++y)
        for (LONG x = front.left; x < front.right; ++x) {
            const COLORREF c = picture->Pixel(x, y);
            if (GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60) {
                joint = {onScreen.left + x + 1, onScreen.top + y + 2};
                break;
            }
        }
    ASSERT_GE(joint.x, 0) << "no bone shows in the Front pane";
    MoveTo({joint.x + 1, joint.y});
    MoveTo(joint);
    ClickAt(joint);
    const HWND dialog = session_->WaitForDialog(L"Edit Bone");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextW(dialog, 219, L"30");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SteadyPicture(*session_, ScreenRect(dialog));
    session_->Screenshot(L"program-bone-edit.png");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10000));
    EXPECT_NE(Saved("keyed.ugh"), before) << "the rotation keys the bone";

    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    session_->Settle();
    EXPECT_EQ(Saved("undone.ugh"), before) << "one Undo takes the key back";
}

// What the selection tests share: the mesh's place in the Front pane, the
// selection read from saved files, and strokes drawn through points.
class ProgramSelecting : public ProgramSelectTools {
protected:
    // The selected bits of the vertices of the file saved under the name,
    // one '1' or '0' a vertex in order.
    std::string VertexSelection(const std::string& name)
    {
        std::string bits;
        for (const std::string& line : SavedVertices(name)) {
            const std::size_t at = line.find(" flags ");
            bits += at != std::string::npos && (std::atoi(line.c_str() + at + 7) & 1) != 0 ? '1' : '0';
        }
        return bits;
    }
    // The view on the screen, and the box of the walker's four vertices in
    // its Front pane (bottom right), on the screen. Select Vertex's click
    // beside the mesh gives the pane the focus and shows the vertices'
    // marks (yellow) there, and the pane shows the faces turned away too,
    // as the walker's two faces turn opposite ways. The marks stand in a
    // zigzag, the first vertex at the bottom left unless the pane shows the
    // walker from behind (`mirrored_`). The test chooses its tool after.
    void FindMesh()
    {
        const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
        ASSERT_NE(view, nullptr);
        viewOnScreen_ = ClientScreenRect(view);
        const RECT front =
            FourPaneRects({0, 0, viewOnScreen_.right - viewOnScreen_.left, viewOnScreen_.bottom - viewOnScreen_.top})
                .back();
        frontOnScreen_ = front;
        OffsetRect(&frontOnScreen_, viewOnScreen_.left, viewOnScreen_.top);
        ChooseCategory(0);
        ClickRow(L"Select Vertex");
        ClickAt({frontOnScreen_.right - 10, frontOnScreen_.bottom - 10});
        const auto mark = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 100; };
        // The view draws on a timer, so a steady picture may still be one
        // from before a change: the marks of the face turned toward the pane
        // are waited for first, then more marks once the faces turned away
        // show; a box measured between the two would miss a vertex.
        double facing = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                facing = FaceShare(*SteadyPicture(*session_, viewOnScreen_), front, mark);
                return facing > 0;
            },
            10000))
            << "the Front pane shows no vertex marks";
        session_->ChooseMenuItem(kViewMenu, kViewShowBackfaces);
        std::unique_ptr<CMemoryBitmap> picture;
        ASSERT_TRUE(WaitUntil(
            [&] {
                picture = SteadyPicture(*session_, viewOnScreen_);
                mesh_ = CharacterBox(*picture, front, mark);
                return FaceShare(*picture, front, mark) > facing && mesh_.left + 20 < mesh_.right &&
                       mesh_.top + 20 < mesh_.bottom;
            },
            10000))
            << "the Front pane shows no marks of the vertices turned away";
        // Mirrored, the last vertex stands at the top left.
        const LONG width = mesh_.right - mesh_.left, height = mesh_.bottom - mesh_.top;
        const RECT topLeft{mesh_.left, mesh_.top, mesh_.left + width / 4, mesh_.top + height / 4};
        mirrored_ = CharacterBox(*picture, topLeft, mark).left < topLeft.right;
        OffsetRect(&mesh_, viewOnScreen_.left, viewOnScreen_.top);
    }
    // The character of the file opened, the view in four panes and the mesh found there.
    void OpenAndFindMesh(const std::string& name)
    {
        ASSERT_TRUE(session_->OpenFile(files_.Path(name)));
        session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
        FindMesh();
    }
    void Undo()
    {
        session_->ChooseMenuItem(kEditMenu, kEditUndo);
        session_->Settle();
    }
    // A point of the mesh's box: fractions of its width and height from its top left.
    POINT AtMesh(double across, double down) const
    {
        return {mesh_.left + LONG(across * double(mesh_.right - mesh_.left)),
                mesh_.top + LONG(down * double(mesh_.bottom - mesh_.top))};
    }
    // A stroke as a person draws one: pressed at the first point, through
    // the others, let go at the last, the keys of `held` down from before
    // the press until after the release. Each point reaches the program
    // before the next move, which would otherwise stand in for it. Wine
    // puts the modifiers back to the display's state (up, as this process
    // sends them) when the program's window takes the display's focus, as
    // it does once a dialog closes, and when the pointer enters the pane:
    // the keys go down once the pointer rests at the first point and the
    // program has settled, and again at the press.
    void Stroke(const std::vector<POINT>& points, std::initializer_list<WORD> held = {})
    {
        // A closed dialog gives the frame back the activation, which would
        // take the pane's capture in the middle of the stroke.
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == frame_; }, 10000));
        session_->PointAt(points.front());
        std::vector<std::unique_ptr<CHeldKey>> keys;
        for (WORD key : held)
            keys.push_back(std::make_unique<CHeldKey>(key));
        session_->Settle();
        PressAndMove(points.front(), points.front(), MouseButton::Left, held);
        session_->Settle();
        // The first move after the press is a short one beside it, as a
        // person's hand starts: the program was seen to take no longer
        // corner as its first point.
        MoveTo({points.front().x + 1, points.front().y + 1});
        session_->Settle();
        for (std::size_t i = 1; i < points.size(); ++i) {
            MoveTo(points[i]);
            session_->Settle();
        }
        ReleaseAt(points.back(), MouseButton::Left, held);
        session_->Settle();
        while (!keys.empty())
            keys.pop_back();
        session_->Settle();
        // Alt let go after a drag may open the menu bar's keyboard mode.
        if (session_->InMenuMode())
            session_->CloseMenus();
    }
    // The outline around a part of the mesh's box (fractions of its width),
    // from above it to below it, 8 pixels out.
    std::vector<POINT> AroundMesh(double from, double to) const
    {
        const LONG left = from <= 0 ? mesh_.left - 8 : AtMesh(from, 0).x;
        const LONG right = to >= 1 ? mesh_.right + 8 : AtMesh(to, 0).x;
        const LONG top = mesh_.top - 8, bottom = mesh_.bottom + 8;
        return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    }

    RECT viewOnScreen_{};
    RECT frontOnScreen_{};
    RECT mesh_{};
    bool mirrored_ = false;
};

// The tools with the settings a user's interface file gives them, as the
// property browser offers only Box and Free Hand: Select Vertex draws a
// lasso, Select Face selects free hand with the faces' vertices, and the
// tools pick faces turned away as well.
class ProgramSelectShapes : public ProgramSelecting {
protected:
    void SetUp() override
    {
        programFiles_ = {
            {L"Schema\\UI\\shapes.xml",
             "<schema><Folder name=\"ToolWrappers\">"
             "<ToolWrapper name=\"Select Vertex\" SelectionType=\"3\" BackFaces=\"True\"/>"
             "<ToolWrapper name=\"Select Face\" SelectionType=\"2\" SelectVertices=\"True\" BackFaces=\"True\"/>"
             "<ToolWrapper name=\"Select Group\" BackFaces=\"True\"/>"
             "<ToolWrapper name=\"Face Info\" BackFaces=\"True\"/>"
             "</Folder></schema>"}};
        ProgramSelecting::SetUp();
    }
};

// Select Vertex's lasso in the Front pane: an outline around the left half
// of the walker selects the two vertices there, which the pane shows; with
// Ctrl one around all toggles each, with Shift one around the left half
// adds its two again, with Alt one around the right half removes its two;
// Edit > Undo takes back one gesture at a time.
TEST_F(ProgramSelectShapes, LassoSelectsWhatItEnclosesAndTheKeysAddRemoveAndToggle)
{
    // The click of FindMesh is a lasso of one point: it shows the vertices
    // and selects none.
    OpenAndFindMesh("walker.ugh");
    const auto shown = SteadyPicture(*session_, frontOnScreen_);
    ASSERT_EQ(VertexSelection("before.ugh"), "0000");

    Stroke(AroundMesh(0, 0.5));
    EXPECT_TRUE(
        WaitUntil([&] { return DifferingShare(*shown, *SteadyPicture(*session_, frontOnScreen_), 24) > 0.0; }, 10000))
        << "the pane does not show the selection";
    session_->Screenshot(L"program-select-lasso.png");
    const std::string left = VertexSelection("left.ugh");
    ASSERT_EQ(std::count(left.begin(), left.end(), '1'), 2) << left;
    std::string right = left;
    for (char& bit : right)
        bit = bit == '1' ? '0' : '1';

    Stroke(AroundMesh(0, 1), {VK_CONTROL});
    EXPECT_EQ(VertexSelection("ctrl.ugh"), right) << "Ctrl toggles every vertex";
    Stroke(AroundMesh(0, 0.5), {VK_SHIFT});
    EXPECT_EQ(VertexSelection("shift.ugh"), "1111") << "Shift adds the left half";
    Stroke(AroundMesh(0.5, 1), {VK_MENU});
    EXPECT_EQ(VertexSelection("alt.ugh"), left) << "Alt removes the right half";

    Undo();
    EXPECT_EQ(VertexSelection("undone.ugh"), "1111") << "one Undo takes back the Alt lasso alone";
    Undo();
    EXPECT_EQ(VertexSelection("undone-twice.ugh"), right) << "a second Undo takes back the Shift lasso";
}

// Select Face free hand: a stroke from beside the walker into its outer
// face selects that face with its three vertices; one with Ctrl across both
// faces toggles each once, which leaves the other face's three; Edit >
// Undo gives back the first stroke's selection.
TEST_F(ProgramSelectShapes, FreeHandSelectsTheFacesItPassesAndCtrlTogglesEachOnce)
{
    OpenAndFindMesh("walker.ugh");
    ClickRow(L"Select Face");
    const POINT beside{mesh_.left - 8, AtMesh(0, 0.5).y};
    Stroke({beside, AtMesh(0.2, 0.5), AtMesh(0.25, 0.5)});
    const std::string first = VertexSelection("first.ugh");
    ASSERT_EQ(std::count(first.begin(), first.end(), '1'), 3) << first;

    Stroke({beside, AtMesh(0.25, 0.5), AtMesh(0.75, 0.5), {mesh_.right + 8, beside.y}}, {VK_CONTROL});
    const std::string toggled = VertexSelection("toggled.ugh");
    EXPECT_EQ(std::count(toggled.begin(), toggled.end(), '1'), 3) << toggled;
    EXPECT_NE(toggled, first) << "the other face's vertices are selected";
    EXPECT_EQ(toggled.front() == '1', first.back() == '1') << first << " then " << toggled;

    Undo();
    EXPECT_EQ(VertexSelection("undone.ugh"), first) << "one Undo takes back the whole stroke";
}

// Select Group: a click on the walker's second face, which is in the group
// "Belt", selects the group's face and makes "Belt" the current object of
// the Model tree; Edit > Undo takes the selection back.
TEST_F(ProgramSelectShapes, SelectGroupMakesTheGroupOfTheClickedFaceCurrent)
{
    files_.WriteGrouped();
    ASSERT_TRUE(session_->OpenFile(files_.Path("grouped.ugh")));
    const HWND animations = session_->TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session_->ShowTab(animations, kModelTab);
    const HWND model = session_->TreeNamed(L"Model");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(session_->WaitForTreeRow(model, L"Belt"));
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
    FindMesh();
    ClickRow(L"Select Group");
    const auto faceLines = [&](const std::string& name) {
        std::vector<std::string> lines = Saved(name);
        std::erase_if(lines, [](const std::string& line) { return line.rfind("  face ", 0) != 0; });
        return lines;
    };
    const std::vector<std::string> before = faceLines("before.ugh");
    ASSERT_EQ(before.size(), 2u);

    // The second face spans the top between the second and the last vertex.
    const HTREEITEM belt = TreeItemNamed(Process(), model, L"Belt");
    ASSERT_NE(belt, nullptr);
    ClickAt(AtMesh(mirrored_ ? 0.2 : 0.8, 0.2));
    ASSERT_TRUE(WaitUntil(
        [&] { return reinterpret_cast<HTREEITEM>(SendMessageW(model, TVM_GETNEXTITEM, TVGN_CARET, 0)) == belt; },
        10000))
        << "the group of the clicked face is not the current object";
    session_->Screenshot(L"program-select-group.png");
    const std::vector<std::string> selected = faceLines("selected.ugh");
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0], before[0]) << "the face outside the group keeps its flags";
    EXPECT_NE(selected[1], before[1]) << "the group's face is selected";

    Undo();
    EXPECT_EQ(faceLines("undone.ugh"), before) << "one Undo takes the selection back";
}

// Face Info: resting over a face of the Front pane shows the popup; a click
// on the face opens "Edit Face", and Cancel closes it.
TEST_F(ProgramSelectShapes, FaceInfoShowsThePopupAndOpensTheFaceDialog)
{
    OpenAndFindMesh("walker.ugh");
    ClickRow(L"Face Info");
    const HWND dialog = EditFromPopup(AtMesh(0.5, 0.25), L"program-face-info.png", L"Edit Face");
    ASSERT_NE(dialog, nullptr);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10000));
}

// Inverse Kinematics on the two-armed character, which stands at frame 10 of
// its walk: choosing the tool shows the lock bar without taking the focus;
// Shift+click on the outermost hand locks it (and starts no drag); a drag
// that starts on the hand chooses it and keys its chain at frame 10; Edit >
// Undo takes the pull back and leaves the lock; Ctrl+click anchors a hand,
// a second anchor clears the first and Undo gives it back; Properties shows
// the pulled hand; another tool closes the bar.
TEST_F(ProgramTools, InverseKinematicsLocksAHandShowsItsBarAndPullsTheArm)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("armed.ugh")));
    const HWND animations = session_->TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session_->ClickTreeRow(animations, L"Walk");
    // The play bar stepped on to frame 10; its first box shows the frame.
    const HWND animationView = FindDescendant(frame_, L"AnimationView");
    const HWND playBar = FindDescendant(animationView, TOOLBARCLASSNAMEW);
    ASSERT_NE(playBar, nullptr);
    std::vector<HWND> boxes =
        FindDescendants(animationView, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Edit"; });
    ASSERT_EQ(boxes.size(), 3u);
    std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) { return ScreenRect(a).left < ScreenRect(b).left; });
    const auto frameNow = [&] { return std::wcstol(ControlText(boxes[0]).c_str(), nullptr, 10); };
    ASSERT_TRUE(WaitUntil([&] { return std::wcstol(ControlText(boxes[2]).c_str(), nullptr, 10) == 20; }, 10000));
    const RECT step = ToolbarButtonRect(Process(), playBar, kStepForward);
    ASSERT_FALSE(IsRectEmpty(&step));
    const long first = frameNow();
    for (long i = first; i < 10; ++i)
        ClickAt({(step.left + step.right) / 2 + (i % 2 ? 4 : -4), (step.top + step.bottom) / 2});
    ASSERT_TRUE(WaitUntil([&] { return frameNow() == 10; }, 20000)) << "the play bar stands at " << frameNow();
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);

    ASSERT_NO_FATAL_FAILURE(ChooseCategoryListing(L"Inverse Kinematics"));
    ClickRow(L"Inverse Kinematics");
    const HWND bar = session_->Program().WaitForWindow(L"KinovaneBonePopup", nullptr, 15000);
    ASSERT_NE(bar, nullptr) << "the lock bar did not show";
    EXPECT_NE(GetForegroundWindow(), bar) << "the lock bar took the focus";

    const auto count = [&](const std::string& name, const std::string& text) {
        const std::vector<std::string> lines = files_.DumpOf(name);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };

    const RECT front = FrontPane();
    const RECT body = ArmedBody(front);
    ASSERT_LT(body.left, body.right) << "the body is not in the Front pane";
    const POINT hand{front.left + body.right - 1, front.top + (body.top + body.bottom) / 2};
    session_->PointAt(hand);
    DragFromTo(hand, hand, MouseButton::Left, {VK_SHIFT});
    SaveAs("locked.ugh");
    const auto linesWith = [&](const std::string& name, const std::string& text) {
        std::string found;
        for (const std::string& line : files_.DumpOf(name))
            if (line.find(text) != std::string::npos || line.find("[Bone]") != std::string::npos)
                found += line + "\n";
        return found;
    };
    EXPECT_EQ(count("locked.ugh", "Locked = -1"), 1) << "Shift+click locks the hand it lands on\n"
                                                     << linesWith("locked.ugh", "Locked");
    session_->Screenshot(L"program-ik-lock.png");
    // The lock marker, a red padlock, stands over the locked hand's joint.
    const RECT around{std::max<LONG>(body.right - 30, 8), std::max<LONG>(body.top - 30, 8),
                      std::min<LONG>(body.right + 30, front.right - front.left - 8),
                      std::min<LONG>(body.bottom + 30, front.bottom - front.top - 8)};
    const RECT marker = CharacterBox(*SteadyPicture(*session_, front), around, [](COLORREF c) {
        return GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80;
    });
    EXPECT_TRUE(marker.left < marker.right && marker.right - marker.left >= 8)
        << "the lock marker does not show at the hand";

    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(bar) != FALSE; }, 10000)) << "the lock bar went";

    // A drag that starts on the hand chooses it and pulls it, keying frame
    // 10; one Edit > Undo takes the keys back.
    DragFromTo(hand, {hand.x - 20, hand.y - 40});
    session_->Settle();
    session_->Screenshot(L"program-ik-arm.png");
    const RECT pulled = ArmedBody(front);
    EXPECT_LT(pulled.top, body.top - 15) << "the pulled hand rises on the screen";
    SaveAs("pulled-arm.ugh");
    EXPECT_GE(count("pulled-arm.ugh", "key 10:"), 1) << "the pull keys frame 10";
    // The locked hand keeps its turn; the arm bends toward the target within
    // its 60 degree cone and the chest turns the rest of the way: two rotation
    // keys of frame 10 turn by more than 20 degrees.
    const auto turnedKeys = [&](const std::string& name) {
        int turned = 0;
        for (const std::string& line : files_.DumpOf(name)) {
            const size_t at = line.find("key 10:");
            if (at == std::string::npos)
                continue;
            std::istringstream values(line.substr(at + 7));
            std::vector<float> m;
            for (float v = 0; m.size() < 16 && values >> v;)
                m.push_back(v);
            // The trace of a turn's 3 x 3 part is 1 + 2 cos(angle).
            if (m.size() == 16 && m[0] + m[5] + m[10] < 1 + 2 * std::cos(20.0f * 3.14159265f / 180))
                ++turned;
        }
        return turned;
    };
    EXPECT_EQ(turnedKeys("pulled-arm.ugh"), 2) << "the arm and the chest turn\n" << linesWith("pulled-arm.ugh", "key ");
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    SaveAs("pulled-arm-undone.ugh");
    EXPECT_EQ(count("pulled-arm-undone.ugh", "key 10:"), 0) << "Undo takes the pull back\n"
                                                            << linesWith("pulled-arm-undone.ugh", "key ");
    EXPECT_EQ(count("pulled-arm-undone.ugh", "Locked = -1"), 1) << "and only the pull";

    // Ctrl+click anchors the other hand, where the anchor marker, white,
    // stands; anchoring the locked hand clears the first anchor, and one
    // Edit > Undo gives it back.
    const auto anchored = [&](const std::string& name) {
        std::vector<std::string> owners;
        std::string object;
        for (const std::string& line : files_.DumpOf(name)) {
            if (line.rfind("  ", 0) != 0)
                object = line;
            else if (line.find("IsAnchor = -1") != std::string::npos)
                owners.push_back(object);
        }
        return owners;
    };
    const auto anchoredHand = [&](const std::string& name, const char* hand) {
        const std::vector<std::string> owners = anchored(name);
        return owners.size() == 1 && owners[0].find(hand) != std::string::npos;
    };
    const RECT rest = ArmedBody(front);
    const POINT otherHand{front.left + rest.left, front.top + (rest.top + rest.bottom) / 2};
    session_->PointAt(otherHand);
    DragFromTo(otherHand, otherHand, MouseButton::Left, {VK_CONTROL});
    SaveAs("anchored.ugh");
    EXPECT_TRUE(anchoredHand("anchored.ugh", "LeftHand")) << "Ctrl+click anchors the hand it lands on\n"
                                                          << ::testing::PrintToString(anchored("anchored.ugh"));
    session_->Screenshot(L"program-ik-anchor.png");
    const RECT aroundOther{std::max<LONG>(rest.left - 30, 8), std::max<LONG>(rest.top - 30, 8),
                           std::min<LONG>(rest.left + 30, front.right - front.left - 8),
                           std::min<LONG>(rest.bottom + 30, front.bottom - front.top - 8)};
    const RECT anchorMarker = CharacterBox(*SteadyPicture(*session_, front), aroundOther, [](COLORREF c) {
        return GetRValue(c) > 240 && GetGValue(c) > 240 && GetBValue(c) > 240;
    });
    EXPECT_TRUE(anchorMarker.left < anchorMarker.right && anchorMarker.right - anchorMarker.left >= 8)
        << "the anchor marker does not show at the hand";
    session_->PointAt(hand);
    DragFromTo(hand, hand, MouseButton::Left, {VK_CONTROL});
    SaveAs("anchored-again.ugh");
    EXPECT_TRUE(anchoredHand("anchored-again.ugh", "RightHand"))
        << "a second anchor clears the first\n"
        << ::testing::PrintToString(anchored("anchored-again.ugh"));
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    SaveAs("anchor-undone.ugh");
    EXPECT_TRUE(anchoredHand("anchor-undone.ugh", "LeftHand"))
        << "one Undo takes the second anchor back whole\n"
        << ::testing::PrintToString(anchored("anchor-undone.ugh"));

    // The pull chose the hand it started on, which Properties shows; flag
    // clicks choose nothing.
    const HWND list = session_->PropertiesList();
    ASSERT_NE(list, nullptr);
    const HWND name = session_->SelectPropertyRow(list, L"Name");
    ASSERT_NE(name, nullptr) << ::testing::PrintToString(ControlText(list));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(name) == L"RightHand"; }, 10000))
        << "Properties shows " << ::testing::PrintToString(ControlText(name));

    ClickRow(L"Rotate Key");
    EXPECT_TRUE(session_->Program().WaitForWindowGone(bar, 15000)) << "the lock bar stays after another tool";
}

// Select Bone on the two-armed character: a click on a hand's joint in the
// Front pane makes that hand the selected object, which the Skeleton tree
// and Properties show, and the view draws its axes (the Y axis, red, rises
// from the joint); a click on the other hand moves all of that over, and a
// click on empty space clears it.
TEST_F(ProgramTools, SelectBoneClickShowsTheBoneInTheTreeAndPropertiesAndDrawsItsAxes)
{
    ASSERT_TRUE(session_->OpenFile(files_.Path("armed.ugh")));
    session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
    ChooseCategory(0);
    ClickRow(L"Select Bone");
    const HWND skeleton = session_->TreeNamed(L"Skeleton");
    const HWND list = session_->PropertiesList();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_NE(list, nullptr);
    const RECT front = FrontPane();
    const RECT body = ArmedBody(front);
    ASSERT_LT(body.left, body.right) << "the body is not in the Front pane";
    const LONG middle = (body.top + body.bottom) / 2;
    // Whether the view draws a bone's axes at a joint (in the pane's pixels):
    // the red of its Y axis rises above the joint further than the joint's
    // own mark, also red once selected, reaches to its left.
    const auto axesAt = [&](LONG x) {
        const auto picture = SteadyPicture(*session_, front);
        const auto red = [&](LONG px, LONG py) {
            for (LONG d = -1; d <= 1; ++d) {
                const COLORREF c = picture->Pixel(px + (py == middle ? 0 : d), py + (py == middle ? d : 0));
                if (GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80)
                    return true;
            }
            return false;
        };
        LONG up = 0, left = 0;
        while (up < 40 && red(x, middle - up - 1))
            ++up;
        while (left < 40 && red(x - left - 1, middle))
            ++left;
        return up > left + 2;
    };
    struct Case {
        const wchar_t* bone;
        LONG x; // the joint, in the pane's pixels
        LONG other;
    };
    const Case cases[] = {{L"RightHand", body.right - 1, body.left}, {L"LeftHand", body.left, body.right - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.bone)));
        EXPECT_FALSE(axesAt(c.x)) << "axes before the click";
        ClickAt({front.left + c.x, front.top + middle});
        const HTREEITEM row = TreeItemNamed(Process(), skeleton, c.bone);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return TreeView_GetSelection(skeleton) == row; }, 10000))
            << "the Skeleton tree does not show the clicked bone";
        const HWND name = session_->SelectPropertyRow(list, L"Name");
        ASSERT_NE(name, nullptr) << ::testing::PrintToString(ControlText(list));
        EXPECT_TRUE(WaitUntil([&] { return ControlText(name) == c.bone; }, 10000))
            << "Properties shows " << ::testing::PrintToString(ControlText(name));
        EXPECT_TRUE(axesAt(c.x)) << "no axes at the clicked bone";
        EXPECT_FALSE(axesAt(c.other)) << "the other hand keeps its axes";
        session_->Screenshot(std::wstring(L"program-select-bone-") + c.bone + L".png");
    }
    // A click on empty space leaves no bone selected: the axes go, and the
    // tree and Properties show the skeleton.
    ClickAt({front.left + 12, front.top + 12});
    const HTREEITEM top = TreeItemNamed(Process(), skeleton, L"Skeleton");
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return TreeView_GetSelection(skeleton) == top; }, 10000))
        << "the Skeleton tree still shows a bone";
    const HWND name = session_->SelectPropertyRow(list, L"Name");
    ASSERT_NE(name, nullptr) << ::testing::PrintToString(ControlText(list));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(name) == L"Skeleton"; }, 10000))
        << "Properties shows " << ::testing::PrintToString(ControlText(name));
    for (const Case& c : cases)
        EXPECT_FALSE(axesAt(c.x)) << "axes stay at " << ::testing::PrintToString(std::wstring(c.bone));
    session_->Screenshot(L"program-select-bone-none.png");
}
