// Kinovane.exe's modelling tools as a person uses them: the fixture's mesh
// selected with Edit's Select All, Mesh > Extrude chosen in the "Tools" pane
// and dragged upwards in the Front pane, which changes the panes, and Edit >
// Undo giving the screen back; Split along a dragged line and Split Edges on
// an edge, each a step that Undo takes back; Mirror pressed in the tool's
// settings and the Face tool on three vertices, each undone.
#include "DesktopInput.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kModelTab = 2;
constexpr int kMeshCategory = 5;
constexpr int kCreate2dCategory = 3;
constexpr int kCreate3dCategory = 2;
// The colour the view's tools draw in (its ToolColor), as the screen shows it.
constexpr COLORREF kToolColour = RGB(0, 255, 0);
constexpr wchar_t kExtrudeText[] = L"Click and drag to extrude the selected faces.";

// The fixture opened, its mesh selected in the Model tree and the view in
// four panes: the view's client area on the screen.
RECT OpenWalkerInFourPanes(CProgramSession& session, const CCharacterFiles& files)
{
    RECT view{};
    const auto open = [&] {
        ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
        const HWND animations = session.TreeNamed(L"Animations");
        const HWND model = session.TreeNamed(L"Model");
        ASSERT_NE(animations, nullptr);
        ASSERT_NE(model, nullptr);
        session.ShowTab(animations, kModelTab);
        session.ClickTreeRow(model, L"Mesh");
        const HWND character = FindDescendant(session.Frame(), L"KinovaneCharacterView");
        ASSERT_NE(character, nullptr);
        view = ClientScreenRect(character);
        // The four panes, once drawn: the frames between the top two show
        // dark grey where a single pane shows its light background (or the
        // character's coloured faces).
        session.ChooseMenuItem(kViewMenu, kViewFourCorners);
        const std::vector<RECT> panes = FourPaneRects(view);
        const auto fourPanes = [&](const CMemoryBitmap& shown) {
            const LONG y = (panes[0].top + panes[0].bottom) / 2;
            for (LONG x = panes[0].right; x <= panes[1].left; ++x) {
                const COLORREF pixel = shown.Pixel(x, y);
                const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
                if (r + g + b < 150 && std::abs(r - g) < 20 && std::abs(g - b) < 20)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(WaitUntil([&] { return fourPanes(*SteadyPicture(session, view)); }, 15000))
            << "the view shows no four panes";
    };
    open();
    return view;
}

// Edit > Undo, the pointer moved to the Front pane's empty corner, and the
// panes named as they were before.
bool UndoGivesThePanesBack(CProgramSession& session, const CMemoryBitmap& before, RECT view,
                           std::initializer_list<RECT> panes)
{
    const RECT front = FourPaneRects(view).back();
    session.ChooseMenuItem(kEditMenu, kEditUndo);
    MoveTo({view.left + front.right - 10, view.top + front.bottom - 10});
    return WaitUntil(
        [&] {
            session.Settle();
            const std::unique_ptr<CMemoryBitmap> undone = CopyScreen(view);
            return std::all_of(panes.begin(), panes.end(),
                               [&](const RECT& pane) { return DifferingShare(before, *undone, 24, pane) == 0; });
        },
        15000);
}

// Where the pane shows selected faces: dark red, unlike the bright red of
// the axis; empty when it shows none.
RECT SelectedFaces(const CMemoryBitmap& shown, RECT pane)
{
    RECT found{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (LONG y = pane.top; y < pane.bottom; ++y)
        for (LONG x = pane.left; x < pane.right; ++x) {
            const COLORREF pixel = shown.Pixel(x, y);
            if (GetRValue(pixel) > 90 && GetRValue(pixel) < 220 && GetGValue(pixel) < 60 && GetBValue(pixel) < 60) {
                found.left = std::min(found.left, x);
                found.top = std::min(found.top, y);
                found.right = std::max(found.right, x);
                found.bottom = std::max(found.bottom, y);
            }
        }
    return IsRectEmpty(&found) ? RECT{} : found;
}

// The selected faces of the pane (in the view's client area) once the
// frame has taken the selection and the panes have drawn it steadily;
// `shown` gets the view as it then shows.
RECT ShownSelection(const CProgramSession& session, RECT view, RECT pane, std::unique_ptr<CMemoryBitmap>& shown)
{
    RECT mesh{};
    WaitUntil(
        [&] {
            session.Settle();
            shown = CopyScreen(view);
            mesh = SelectedFaces(*shown, pane);
            return !IsRectEmpty(&mesh) && DifferingShare(*shown, *CopyScreen(view), 8) == 0;
        },
        10000);
    return mesh;
}

// The screen point of a point of the view's client area.
POINT OnScreen(RECT view, LONG x, LONG y)
{
    return {view.left + x, view.top + y};
}

class ProgramModelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt);
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
    }

    // The fixture in four panes with every vertex and face of its mesh
    // selected (a click in an empty corner of the Front pane gives it the
    // keys, and Ctrl+A selects); the view's client area on the screen.
    RECT OpenWalkerAllSelected()
    {
        const RECT view = OpenWalkerInFourPanes(*session_, files_);
        if (IsRectEmpty(&view))
            return view;
        const RECT front = FourPaneRects(view).back();
        ClickAt(OnScreen(view, front.right - 10, front.bottom - 10));
        session_->Settle();
        Keys({VK_CONTROL, 'A'});
        return view;
    }

    std::wstring Status() const
    {
        return StatusPartText(session_->Program().Process(), FindDescendant(frame_, STATUSCLASSNAMEW), 0);
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
};

} // namespace

TEST_F(ProgramModelling, ExtrudeDraggedUpInTheFrontPaneAndUndone)
{
    const RECT viewOnScreen = OpenWalkerAllSelected();
    ASSERT_FALSE(IsRectEmpty(&viewOnScreen));
    const RECT front = FourPaneRects(viewOnScreen).back();
    session_->ChooseTool(kMeshCategory, L"Extrude");
    ASSERT_TRUE(WaitUntil([&] { return Status() == kExtrudeText; }, 10000)) << Status();

    std::unique_ptr<CMemoryBitmap> before;
    const RECT mesh = ShownSelection(*session_, viewOnScreen, front, before);
    ASSERT_LT(mesh.left, mesh.right) << "the Front pane shows no selected faces";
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

    ASSERT_TRUE(session_->WaitForUndoOffered()) << "Undo is not offered after the extrusion";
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

    // Split: a line dragged across the middle of the mesh, then Enter in the
    // pane cuts the selected faces. Split Edges: a click just inside the
    // mesh's left edge puts a vertex into it. Each is a new step: Redo, which
    // the Undo before offered, is offered no longer.
    const HWND mainBar = MainToolBar(frame_);
    const auto redoOffered = [&] {
        const LRESULT state = SendMessageW(mainBar, TB_GETSTATE, kRedoCommand, 0);
        return state != -1 && (state & TBSTATE_ENABLED) != 0;
    };
    ASSERT_TRUE(WaitUntil(redoOffered, 10000)) << "Undo offers no Redo";
    session_->ChooseTool(kMeshCategory, L"Split");
    const LONG middle = viewOnScreen.top + (mesh.top + mesh.bottom) / 2;
    DragFromTo({viewOnScreen.left + mesh.left - 20, middle}, {viewOnScreen.left + mesh.right + 20, middle});
    session_->Settle();
    session_->Screenshot(L"program-split.png");
    Keys({VK_RETURN});
    ASSERT_TRUE(WaitUntil([&] { return !redoOffered(); }, 10000)) << "Enter after the line cut nothing";
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    ASSERT_TRUE(WaitUntil(redoOffered, 10000)) << "the cut is not undone";

    session_->ChooseTool(kMeshCategory, L"Split Edges");
    const POINT nearEdge{viewOnScreen.left + (mesh.left + mesh.right) / 2 - 4, viewOnScreen.top + mesh.bottom - 3};
    MoveTo(nearEdge);
    session_->Settle();
    session_->Screenshot(L"program-split-edges.png");
    ClickAt(nearEdge);
    ASSERT_TRUE(WaitUntil([&] { return !redoOffered(); }, 10000)) << "the click split no edge";
    session_->ChooseMenuItem(kEditMenu, kEditUndo);
    // Away from the mesh the edge's highlight goes, and the panes are as they were.
    MoveTo({viewOnScreen.left + front.right - 10, viewOnScreen.top + front.bottom - 10});
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            return DifferingShare(*before, *CopyScreen(viewOnScreen), 24, front) == 0;
        },
        15000))
        << "Undo left the split edge";
}

// Mesh > Mirror across the X plane through the origin, pressed in the
// tool's settings: the selected mesh turns over to the other side of the
// Front pane, and Edit > Undo puts it back.
TEST_F(ProgramModelling, MirrorAcrossXFromTheSettingsAndUndone)
{
    constexpr int kFirstSettingMiddle = 8;
    const RECT viewOnScreen = OpenWalkerAllSelected();
    ASSERT_FALSE(IsRectEmpty(&viewOnScreen));
    const RECT front = FourPaneRects(viewOnScreen).back();
    session_->ChooseTool(kMeshCategory, L"Mirror");
    HWND settings = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return (settings = FindDescendant(FindDescendant(frame_, L"ToolBoxPane"), L"KinovanePropertyList")) !=
                   nullptr;
        },
        10000))
        << "the Tools pane shows no settings";
    std::unique_ptr<CMemoryBitmap> before;
    const RECT mesh = ShownSelection(*session_, viewOnScreen, front, before);
    ASSERT_FALSE(IsRectEmpty(&mesh)) << "the Front pane shows no selected faces";

    ASSERT_TRUE(session_->PressPropertyButton(settings, L"Mirror", kFirstSettingMiddle))
        << ::testing::PrintToString(ControlText(settings));
    // The fixture lies right of the origin: mirrored, its faces show left of
    // where they were.
    RECT mirrored{};
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            mirrored = SelectedFaces(*CopyScreen(viewOnScreen), front);
            return !IsRectEmpty(&mirrored) && mirrored.right < mesh.right - 4;
        },
        15000))
        << "the mesh stays where it was: " << mesh.left << "-" << mesh.right << ", now " << mirrored.left << "-"
        << mirrored.right;
    session_->Screenshot(L"program-mirror.png");
    ASSERT_TRUE(session_->WaitForUndoOffered()) << "Undo is not offered after the mirror";
    EXPECT_TRUE(UndoGivesThePanesBack(*session_, *before, viewOnScreen, {front})) << "Undo left the mirror";
}

// Mesh > Face: three clicks on vertices of the mesh in the Front pane make a
// face of them that faces the pane; Edit > Undo takes it away again.
TEST_F(ProgramModelling, AFaceOnThreeClickedVerticesAndUndone)
{
    const RECT viewOnScreen = OpenWalkerAllSelected();
    ASSERT_FALSE(IsRectEmpty(&viewOnScreen));
    const RECT front = FourPaneRects(viewOnScreen).back();
    std::unique_ptr<CMemoryBitmap> before;
    const RECT mesh = ShownSelection(*session_, viewOnScreen, front, before);
    ASSERT_FALSE(IsRectEmpty(&mesh)) << "the Front pane shows no selected faces";
    session_->ChooseTool(kMeshCategory, L"Face");
    // The tool shows the vertices it picks from in its colour, on the view's
    // next frame, which comes on a timer that Settle does not wait for: the
    // picture the undone face must give back is the one with them.
    const auto toolVertexShown = [&](const CMemoryBitmap& shown) {
        for (LONG y = front.top; y < front.bottom; ++y)
            for (LONG x = front.left; x < front.right; ++x)
                if (shown.Pixel(x, y) == kToolColour)
                    return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            before = SteadyPicture(*session_, viewOnScreen);
            return toolVertexShown(*before);
        },
        15000))
        << "the Face tool shows no vertices in the Front pane";

    // The fixture's four vertices zig-zag along X, five units apart: up,
    // down, up. The Front pane shows its first face (the first three
    // vertices) and culls the second, which faces away: the selection spans
    // ten units, and the fourth vertex lies half as far again right of its
    // left edge, level with the second. The first, second and fourth make a
    // new face.
    const LONG width = mesh.right - mesh.left;
    for (const POINT corner : {POINT{mesh.left, mesh.bottom}, POINT{mesh.left + width / 2, mesh.top},
                               POINT{mesh.left + width * 3 / 2, mesh.top}}) {
        ClickAt(OnScreen(viewOnScreen, corner.x, corner.y));
        session_->Settle();
    }
    // The new face faces the pane: it covers the strip under its top edge
    // right of the old faces, where the pane showed its background.
    const RECT strip{mesh.right + 3, mesh.top + 2, mesh.left + width * 4 / 3, mesh.top + 5};
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            return DifferingShare(*before, *CopyScreen(viewOnScreen), 24, strip) > 0.5;
        },
        15000))
        << "no new face in the Front pane right of the old ones";
    session_->Screenshot(L"program-face.png");
    ASSERT_TRUE(session_->WaitForUndoOffered()) << "Undo is not offered after the face";
    EXPECT_TRUE(UndoGivesThePanesBack(*session_, *before, viewOnScreen, {front})) << "Undo left the face";
}

// Create 2D > Star from FlatShapes.dll: a drag in the Front pane adds a star
// to the selected mesh, and Edit > Undo takes it away again.
TEST(ProgramFlatShapes, AStarDraggedInTheFrontPaneAndUndone)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt, {L"FlatShapes.dll"});
    const HWND frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = OpenWalkerInFourPanes(session, files);
    ASSERT_FALSE(IsRectEmpty(&viewOnScreen));
    session.ChooseTool(kCreate2dCategory, L"Star");
    const RECT front = FourPaneRects(viewOnScreen).back();
    const std::unique_ptr<CMemoryBitmap> before = SteadyPicture(session, viewOnScreen);
    // Left of the mesh, in the lower half of the pane.
    const POINT centre{viewOnScreen.left + front.left + (front.right - front.left) / 4,
                       viewOnScreen.top + front.top + (front.bottom - front.top) * 2 / 3};
    DragFromTo(centre, {centre.x + 30, centre.y});
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(*before, *CopyScreen(viewOnScreen), 24, front) > 0.001;
        },
        15000))
        << "no star in the Front pane";
    session.Screenshot(L"program-star.png");
    ASSERT_TRUE(session.WaitForUndoOffered()) << "Undo is not offered after the star";
    EXPECT_TRUE(UndoGivesThePanesBack(session, *before, viewOnScreen, {front})) << "Undo left the star";
}

// Create 3D > Box: a drag in the Front pane spans the box's front, a move
// upwards gives its depth and a click ends it; the box shows in every pane
// and Edit > Undo takes it away again.
TEST(ProgramShapes, ABoxDraggedThenClickedInTheFrontPaneAndUndone)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_NE(session.Frame(), nullptr);
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = OpenWalkerInFourPanes(session, files);
    ASSERT_FALSE(IsRectEmpty(&viewOnScreen));
    session.ChooseTool(kCreate3dCategory, L"Box");
    const std::vector<RECT> panes = FourPaneRects(viewOnScreen);
    const RECT front = panes.back();
    const std::unique_ptr<CMemoryBitmap> before = SteadyPicture(session, viewOnScreen);
    // Left of the mesh, in the lower half of the pane.
    const POINT centre{viewOnScreen.left + front.left + (front.right - front.left) / 4,
                       viewOnScreen.top + front.top + (front.bottom - front.top) * 2 / 3};
    DragFromTo(centre, {centre.x + 25, centre.y + 20});
    MoveTo({centre.x + 25, centre.y - 10});
    session.Settle();
    ClickAt({centre.x + 25, centre.y - 10});
    std::unique_ptr<CMemoryBitmap> shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            shown = CopyScreen(viewOnScreen);
            return DifferingShare(*before, *shown, 24, front) > 0.001 &&
                   DifferingShare(*before, *shown, 24, panes[0]) > 0;
        },
        15000))
        << "no box in the Front and Top panes";
    session.Screenshot(L"program-box.png");
    ASSERT_TRUE(session.WaitForUndoOffered()) << "Undo is not offered after the box";
    EXPECT_TRUE(UndoGivesThePanesBack(session, *before, viewOnScreen, {front, panes[0]})) << "Undo left the box";
    session.Screenshot(L"program-box-undone.png");
}

// Tools > Lathe Tool: a profile of three clicks in the dialog's editor, OK,
// and the surface shows in the panes; Edit > Undo takes it away again.
TEST(ProgramLathe, AProfileDrawnInTheDialogIsTurnedIntoTheMesh)
{
    constexpr int kToolsMenu = 8;
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    const HWND frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = OpenWalkerInFourPanes(session, files);
    ASSERT_FALSE(IsRectEmpty(&viewOnScreen));
    const std::unique_ptr<CMemoryBitmap> before = SteadyPicture(session, viewOnScreen);

    session.ChooseMenuItem(MenuBarPlace(kToolsMenu), 0);
    const HWND dialog = session.Program().WaitForWindow(kDialogClass, L"Lathe");
    ASSERT_NE(dialog, nullptr) << "no Lathe dialog";
    const HWND editor = FindDescendant(dialog, L"LatheBox");
    ASSERT_NE(editor, nullptr);
    RECT area;
    GetClientRect(editor, &area);
    for (const POINT p : {POINT{area.right / 5, area.bottom / 2}, POINT{area.right / 2, area.bottom / 5},
                          POINT{area.right * 4 / 5, area.bottom * 2 / 3}})
        ClickIn(editor, p);
    session.Settle(dialog);
    session.Screenshot(L"program-lathe-dialog.png");
    const RECT ok = ScreenRect(GetDlgItem(dialog, IDOK));
    ClickAt({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    ASSERT_TRUE(session.Program().WaitForWindowGone(dialog, 10000)) << "OK did not close the dialog";
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(*before, *CopyScreen(viewOnScreen), 24) > 0.001;
        },
        15000))
        << "the panes show no lathe";
    session.Screenshot(L"program-lathe.png");
    ASSERT_TRUE(session.WaitForUndoOffered()) << "Undo is not offered after the lathe";
    session.ChooseMenuItem(kEditMenu, kEditUndo);
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(*before, *CopyScreen(viewOnScreen), 24) == 0;
        },
        15000))
        << "Undo left the lathe";
}
