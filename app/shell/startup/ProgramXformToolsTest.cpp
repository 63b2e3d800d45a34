// The transform tools of XformTools.dll in Kinovane.exe as a person uses
// them: every vertex of the walker's mesh selected, Move, Rotate and Scale
// Mesh dragged in the Front pane change what it shows and Edit > Undo puts
// it back; Rotate Normals draws the normals it turns; at frame 4 of "Wave"
// Move Mesh Key, after its question is answered, moves the key it makes.
#include "DesktopInput.h"
#include "MeshAnimation.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"
#include "mesh/MeshLock.h"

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
constexpr int kTransformCategory = 4;
constexpr int kMeshCategory = 5;
constexpr int kBoneCategory = 6;
constexpr int kVertexAnimationCategory = 8;

// The walker with the keys of "Wave" at frames 2 and 6 holding the mesh's own
// positions, so that the key between them shows the mesh's faces, and with
// corner normals along +z, written beside it as "keyed.ugh".
bool WriteKeyedWalker(const CCharacterFiles& files)
{
    OwnedCharacter owned;
    if (ReadUghFile(files.Path("walker.ugh").c_str(), owned.Get(), nullptr, nullptr) != kUghOk)
        return false;
    ComPtr<IMesh> mesh;
    ComPtr<IAnimation> wave;
    ComPtr<IMeshAnimation> animated;
    ComPtr<IMeshKeyList> keys;
    Bstr name(L"Wave");
    if (FAILED(owned.Get()->GetDefaultMesh(mesh.put())) || FAILED(owned.Get()->GetAnimByName(name.b, wave.put())) ||
        FAILED(mesh.As(&animated)) || FAILED(animated->GetMeshKeyList(wave.Get(), keys.put())) || !keys)
        return false;
    std::vector<tagVertex3d> positions;
    {
        CMeshLock lock(mesh.Get());
        for (LONG i = 0; i < lock.vertexCount; ++i)
            positions.push_back({lock.vertices[i].x, lock.vertices[i].y, lock.vertices[i].z});
        // Its faces, in no smoothing group, keep the corner normals they are given.
        for (LONG f = 0; f < lock.faceCount; ++f)
            for (tagVertex3d& normal : lock.faces[f].normals)
                normal = {0, 0, 1};
    }
    for (LONG frame : {2, 6})
        if (FAILED(keys->SetVertices(frame, positions.data(), nullptr, LONG(positions.size()))))
            return false;
    return WriteUghFile(files.Path("keyed.ugh").c_str(), owned.Get(), nullptr, nullptr) == kUghOk;
}

POINT Middle(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class ProgramXformTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ = std::make_unique<CProgramSession>(kRendererCases[1].screenTxt,
                                                     std::vector<std::wstring>{L"XformTools.dll"});
        frame_ = session_->Frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(session_->WaitForStart());
        pane_ = FindDescendant(frame_, L"ToolBoxPane");
        ASSERT_NE(pane_, nullptr);
        combo_ = GetDlgItem(pane_, kCombo);
        list_ = GetDlgItem(pane_, kList);
        ASSERT_TRUE(combo_ && list_);
        ASSERT_TRUE(WriteKeyedWalker(files_));
        ASSERT_TRUE(session_->OpenFile(files_.Path("keyed.ugh")));
        // The mesh is the selected one; the view shows four panes, Front last.
        const HWND animations = session_->TreeNamed(L"Animations");
        const HWND model = session_->TreeNamed(L"Model");
        ASSERT_TRUE(animations && model);
        session_->ShowTab(animations, kModelTab);
        session_->ClickTreeRow(model, L"Mesh");
        session_->ChooseMenuItem(kViewMenu, kViewFourCorners);
        const HWND view = FindDescendant(frame_, L"KinovaneCharacterView");
        ASSERT_NE(view, nullptr);
        view_ = ClientScreenRect(view);
        front_ = FourPaneRects(view_).back();
    }

    HANDLE Process() const { return session_->Program().Process(); }
    std::unique_ptr<CMemoryBitmap> Steady() const { return SteadyPicture(*session_, view_); }
    void ChooseCategory(int index)
    {
        ClickAt(Middle(ScreenRect(combo_)));
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }, 10000));
        Keys({VK_HOME});
        for (int i = 0; i < index; ++i)
            Keys({VK_DOWN});
        Keys({VK_RETURN});
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(combo_, CB_GETCURSEL, 0, 0) == index; }, 10000));
    }
    void ClickRow(const std::wstring& text)
    {
        std::vector<std::wstring> rows;
        ASSERT_TRUE(WaitUntil(
            [&] {
                rows = ListViewRows(Process(), list_);
                return std::find(rows.begin(), rows.end(), text) != rows.end();
            },
            10000))
            << ::testing::PrintToString(rows);
        const int row = int(std::find(rows.begin(), rows.end(), text) - rows.begin());
        SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
        const POINT point = ListViewRowPoint(Process(), list_, row);
        ASSERT_GE(point.x, 0);
        ClickIn(list_, point);
        session_->Settle();
    }
    // The dark pixels of the mesh's faces in the pane.
    RECT MeshIn(const CMemoryBitmap& shown, const RECT& pane) const
    {
        RECT mesh{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
        for (LONG y = pane.top; y < pane.bottom; ++y)
            for (LONG x = pane.left; x < pane.right; ++x) {
                const COLORREF pixel = shown.Pixel(x, y);
                if (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 200) {
                    mesh.left = std::min(mesh.left, x);
                    mesh.top = std::min(mesh.top, y);
                    mesh.right = std::max(mesh.right, x);
                    mesh.bottom = std::max(mesh.bottom, y);
                }
            }
        return mesh;
    }
    POINT OnScreen(POINT inView) const { return {view_.left + inView.x, view_.top + inView.y}; }
    // Drags in the pane (the Front pane unless given) from the mesh's middle
    // by (dx, 0), and answers whether the pane then differs from `before`.
    bool DragChanges(const CMemoryBitmap& before, LONG dx, const wchar_t* shot = nullptr, const RECT* in = nullptr,
                     double share = 0.002)
    {
        const RECT pane = in ? *in : front_;
        // The tools move the selection wherever the drag starts: from the
        // mesh where it shows, else from the pane's middle.
        const RECT mesh = MeshIn(before, pane);
        const POINT from = OnScreen(Middle(mesh.left < mesh.right ? mesh : pane));
        DragFromTo(from, {from.x + dx, from.y});
        std::unique_ptr<CMemoryBitmap> after;
        const bool changed = WaitUntil(
            [&] {
                session_->Settle();
                after = CopyScreen(view_);
                return DifferingShare(before, *after, 24, pane) > share;
            },
            10000);
        if (shot)
            session_->Screenshot(shot);
        return changed;
    }
    // Edit > Undo, and whether the Front pane is back to `before`.
    bool UndoRestores(const CMemoryBitmap& before)
    {
        session_->ChooseMenuItem(kEditMenu, kEditUndo);
        return WaitUntil(
            [&] {
                session_->Settle();
                return DifferingShare(before, *CopyScreen(view_), 24, front_) < 0.0005;
            },
            10000);
    }
    // Every vertex selected: Ctrl+A with the view in front.
    void SelectEverything()
    {
        ClickAt(OnScreen({front_.right - 10, front_.bottom - 10}));
        Keys({VK_CONTROL, 'A'});
        session_->Settle();
    }

    CCharacterFiles files_;
    std::unique_ptr<CProgramSession> session_;
    HWND frame_ = nullptr;
    HWND pane_ = nullptr;
    HWND combo_ = nullptr;
    HWND list_ = nullptr;
    RECT view_{};
    RECT front_{};
};

} // namespace

TEST_F(ProgramXformTools, MoveRotateAndScaleMeshChangeTheFrontPaneAndUndoPutsItBack)
{
    SelectEverything();
    ChooseCategory(kTransformCategory);
    EXPECT_EQ(
        ListViewRows(Process(), list_),
        (std::vector<std::wstring>{L"Move Mesh", L"Rotate Mesh", L"Scale Mesh", L"Rotate Normals", L"Scale Normals",
                                   L"Move", L"Rotate", L"Scale", L"Mesh Widget", L"Mesh All Widget", L"Bone Widget",
                                   L"Skeleton Widget", L"Transform Widget", L"Transform All Widget"}));
    struct Case {
        const wchar_t* tool;
        LONG dx;
        const wchar_t* shot;
    } cases[] = {
        {L"Move Mesh", 40, L"program-move-mesh.png"}, {L"Rotate Mesh", 60, nullptr}, {L"Scale Mesh", 200, nullptr}};
    for (const Case& c : cases) {
        ClickRow(c.tool);
        const auto before = Steady();
        EXPECT_TRUE(DragChanges(*before, c.dx, c.shot)) << ::testing::PrintToString(std::wstring(c.tool));
        EXPECT_TRUE(UndoRestores(*before)) << ::testing::PrintToString(std::wstring(c.tool));
    }

    // Rotate Normals draws the normals it turns over the mesh. The Left
    // pane turns them about X: in the Front pane they would turn about
    // their own direction.
    ClickRow(L"Rotate Normals");
    const RECT left = FourPaneRects(view_)[1];
    const auto before = Steady();
    // The normals are short lines (three frame-of-reference units): a few pixels change.
    EXPECT_TRUE(DragChanges(*before, 60, L"program-rotate-normals.png", &left, 0));
}

TEST_F(ProgramXformTools, MoveMeshKeyMakesTheKeyAtFrameFourAndUndoRemovesIt)
{
    SelectEverything();
    const RECT view = view_;
    session_->ShowTab(session_->TreeNamed(L"Animations"), kAnimationsTab);
    // Wave moves only its mesh keys, which skeletal animation does not show:
    // the steps to frame 4 leave the view as it was.
    EXPECT_FALSE(session_->StepAnimation(L"Wave", 8, 3, view, L"program-mesh-key-frame.png"));
    ChooseCategory(kVertexAnimationCategory);
    // Picking the tool while skeletal animation is shown asks to show vertex
    // animation: the box is answered Yes.
    ClickRow(L"Move Mesh Key");
    HWND question = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (question = session_->Program().FindWindowOf(kDialogClass, L"Move Mesh Key")); }, 10000))
        << "no question on picking the tool";
    SendMessageW(question, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(session_->Program().WaitForWindowGone(question, 10000));
    // The view shows the mesh keys' positions from now on: at frame 4 they
    // are the mesh's own.
    const auto before = Steady();
    EXPECT_TRUE(DragChanges(*before, 40, L"program-mesh-key.png"));
    EXPECT_TRUE(UndoRestores(*before));
}

TEST_F(ProgramXformTools, MoveAllMovesTheWholeCharacterAndUndoPutsItBack)
{
    ChooseCategory(kMeshCategory);
    ClickRow(L"Move All");
    // Move All needs no selected vertex: it takes the whole mesh and skeleton.
    const auto before = Steady();
    EXPECT_TRUE(DragChanges(*before, 40, L"program-move-all.png"));
    EXPECT_TRUE(UndoRestores(*before));
}

TEST_F(ProgramXformTools, MoveObjectMovesTheChosenBoneAndUndoPutsItBack)
{
    const HWND skeleton = session_->TreeNamed(L"Skeleton");
    ASSERT_NE(skeleton, nullptr);
    session_->ShowTab(session_->TreeNamed(L"Animations"), kSkeletonTab);
    session_->ClickTreeRow(skeleton, L"Head");
    ChooseCategory(kBoneCategory);
    ClickRow(L"Move Object");
    const auto before = Steady();
    EXPECT_TRUE(DragChanges(*before, 40, L"program-move-object.png"));
    EXPECT_TRUE(UndoRestores(*before));
}

TEST_F(ProgramXformTools, MoveTakesVerticesAndBonesAndOneUndoPutsBothBack)
{
    SelectEverything();
    const HWND skeleton = session_->TreeNamed(L"Skeleton");
    ASSERT_NE(skeleton, nullptr);
    session_->ShowTab(session_->TreeNamed(L"Animations"), kSkeletonTab);
    session_->ClickTreeRow(skeleton, L"Head");
    ChooseCategory(kTransformCategory);
    ClickRow(L"Move");
    const auto before = Steady();
    EXPECT_TRUE(DragChanges(*before, 40, L"program-move-selection.png"));
    EXPECT_TRUE(UndoRestores(*before));
}

namespace {

// The widgets keep their places in the registry from one run to the next:
// each run of these starts from the panes' top-left corners.
class ProgramWidget : public ProgramXformTools {
protected:
    void SetUp() override
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Ostravel\\Kinovane 1.3.3\\Mesh Widget");
        ProgramXformTools::SetUp();
    }
    void TearDown() override
    {
        ProgramXformTools::TearDown();
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Ostravel\\Kinovane 1.3.3\\Mesh Widget");
    }
    // The gizmo's square at (x, y) of the pane.
    static RECT GizmoIn(const RECT& pane, LONG x = 0, LONG y = 0)
    {
        return {pane.left + x, pane.top + y, pane.left + x + 50, pane.top + y + 50};
    }
    POINT InFront(LONG x, LONG y) const { return OnScreen({front_.left + x, front_.top + y}); }
};

} // namespace

TEST_F(ProgramWidget, MeshWidgetShowsInEachPaneAndADragInsideItsCircleMovesIt)
{
    SelectEverything();
    ChooseCategory(kTransformCategory);
    const auto plain = Steady();
    ClickRow(L"Mesh Widget");
    const auto shown = Steady();
    session_->Screenshot(L"program-widget.png");
    for (const RECT& pane : FourPaneRects(view_))
        EXPECT_GT(DifferingShare(*plain, *shown, 24, GizmoIn(pane)), 0.2) << "a gizmo in every pane";

    // A drag inside the circle, off the handles and icons, moves the Front
    // pane's gizmo: the scene shows again where it was.
    DragFromTo(InFront(5, 5), InFront(125, 65));
    session_->Settle();
    const auto moved = Steady();
    session_->Screenshot(L"program-widget-moved.png");
    EXPECT_GT(DifferingShare(*plain, *moved, 24, GizmoIn(front_, 120, 60)), 0.2) << "the gizmo at its new place";
    EXPECT_LT(DifferingShare(*plain, *moved, 24, GizmoIn(front_, 0, 0)),
              DifferingShare(*plain, *shown, 24, GizmoIn(front_)))
        << "the old place shows more of the scene";
}

TEST_F(ProgramXformTools, RotateObjectLocalTurnsTheChosenBoneAndUndoPutsItBack)
{
    const HWND skeleton = session_->TreeNamed(L"Skeleton");
    ASSERT_NE(skeleton, nullptr);
    session_->ShowTab(session_->TreeNamed(L"Animations"), kSkeletonTab);
    // The spine turns about its own origin: the head it carries swings round.
    session_->ClickTreeRow(skeleton, L"Spine");
    ChooseCategory(kBoneCategory);
    ClickRow(L"Rotate Object Local");
    const auto before = Steady();
    EXPECT_TRUE(DragChanges(*before, 60, L"program-rotate-object-local.png"));
    EXPECT_TRUE(UndoRestores(*before));
}

TEST_F(ProgramXformTools, MoveAllWithCorrectAnimationsKeepsWalksPoseOnTheMesh)
{
    // Selected, the mesh's faces show red; Move All takes them all anyway.
    SelectEverything();
    // Where the Front pane shows pixels of one colour: the red faces, the blue joints.
    const auto shownIn = [&](const CMemoryBitmap& shown, bool blue) {
        RECT found{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
        for (LONG y = front_.top; y < front_.bottom; ++y)
            for (LONG x = front_.left; x < front_.right; ++x) {
                const COLORREF pixel = shown.Pixel(x, y);
                const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
                if (blue ? (b > r + 120 && b > g + 120) : (r > g + 60 && r > b + 60)) {
                    found.left = std::min(found.left, x);
                    found.top = std::min(found.top, y);
                    found.right = std::max(found.right, x);
                    found.bottom = std::max(found.bottom, y);
                }
            }
        return found;
    };
    const HWND animations = session_->TreeNamed(L"Animations");
    session_->ShowTab(animations, kAnimationsTab);
    ASSERT_TRUE(session_->StepAnimation(L"Walk", 20, 5, view_, L"program-walk.png"));
    const auto walking = Steady();
    const RECT posed = shownIn(*walking, false);
    const RECT joints = shownIn(*walking, true);
    ASSERT_LT(posed.left, posed.right) << "the mesh shows in the Front pane";
    ASSERT_LT(joints.left, joints.right) << "the joints show in the Front pane";

    // Move All edits the base pose; CorrectAnimations (on) moves Walk's keys with it.
    session_->ShowTab(animations, kModelTab);
    ChooseCategory(kMeshCategory);
    ClickRow(L"Move All");
    const auto base = Steady();
    EXPECT_TRUE(DragChanges(*base, 40));

    // Back at the same frame of Walk (the play bar kept it) the corrected
    // keys hold the skeleton's pose where it was before the move; the
    // mesh's vertices, which no bone carries, stay moved.
    session_->ShowTab(animations, kAnimationsTab);
    session_->StepAnimation(L"Walk", 20, 0, view_, L"program-move-all-walk.png");
    const auto after = Steady();
    const RECT kept = shownIn(*after, true);
    EXPECT_NEAR(kept.left, joints.left, 2);
    EXPECT_NEAR(kept.right, joints.right, 2);
    EXPECT_NEAR(kept.top, joints.top, 2);
    EXPECT_NEAR(kept.bottom, joints.bottom, 2);
    EXPECT_GT(shownIn(*after, false).right, posed.right + 5) << "the mesh went with the drag";
}
