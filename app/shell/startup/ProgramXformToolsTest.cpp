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
#include <cmath>
#include <optional>
#include <string>
#include <utility>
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
// The middle of the top row of a tool's settings.
constexpr int kFirstSettingMiddle = 8;

std::vector<tagVertex3d> PositionsOf(IMesh* mesh)
{
    std::vector<tagVertex3d> positions;
    CMeshLock lock(mesh);
    for (LONG i = 0; i < lock.vertexCount; ++i)
        positions.push_back({lock.vertices[i].x, lock.vertices[i].y, lock.vertices[i].z});
    return positions;
}

// The default mesh of a character read from a ".ugh" file and its key list
// of "Wave"; null when any is missing.
struct ReadWalker {
    OwnedCharacter owned;
    ComPtr<IMesh> mesh;
    ComPtr<IMeshKeyList> waveKeys;

    explicit ReadWalker(const std::string& path)
    {
        ComPtr<IAnimation> wave;
        ComPtr<IMeshAnimation> animated;
        Bstr name(L"Wave");
        if (ReadUghFile(path.c_str(), owned.Get(), nullptr, nullptr) != kUghOk ||
            FAILED(owned.Get()->GetDefaultMesh(mesh.put())) || FAILED(owned.Get()->GetAnimByName(name.b, wave.put())) ||
            FAILED(mesh.As(&animated)) || FAILED(animated->GetMeshKeyList(wave.Get(), waveKeys.put())))
            mesh = nullptr, waveKeys = nullptr;
    }
    bool Read() const { return mesh && waveKeys; }
};

// The positions of the default mesh of a ".ugh" file; none when it does not read.
std::vector<tagVertex3d> PositionsIn(const std::string& path)
{
    const ReadWalker walker(path);
    return walker.Read() ? PositionsOf(walker.mesh.Get()) : std::vector<tagVertex3d>{};
}

// The frames of the mesh keys of "Wave" in a ".ugh" file, and the positions
// of its key at `frame` when there is one.
struct WaveKeys {
    std::vector<LONG> frames;
    std::vector<tagVertex3d> at;
};
WaveKeys WaveKeysIn(const std::string& path, LONG frame)
{
    const ReadWalker walker(path);
    WaveKeys found;
    if (!walker.Read())
        return found;
    IMeshKeyList* keys = walker.waveKeys.Get();
    LONG frames = 0;
    LONG vertices = 0;
    keys->GetNumFrames(&frames);
    keys->GetNumVertices(&vertices);
    for (LONG f = 0; f <= frames; ++f)
        if (keys->FrameExists(f) == S_OK)
            found.frames.push_back(f);
    if (keys->FrameExists(frame) == S_OK && vertices > 0) {
        found.at.resize(size_t(vertices));
        if (FAILED(keys->GetVertexRange(frame, found.at.data(), 0, vertices)))
            found.at.clear();
    }
    return found;
}

// The angle, in degrees from 0 to 360, by which `after` is `before` turned
// about Z: measured along the line from the first vertex to the one
// farthest from it in XY, so that the pivot does not matter. None when the
// vertices changed in number or in Z, or are not turned as one.
std::optional<double> TurnAboutZ(const std::vector<tagVertex3d>& before, const std::vector<tagVertex3d>& after)
{
    if (before.size() < 2 || before.size() != after.size())
        return std::nullopt;
    const auto along = [](const std::vector<tagVertex3d>& v, size_t i) {
        return std::atan2(double(v[i].y - v[0].y), double(v[i].x - v[0].x));
    };
    const auto reach = [&](size_t i) { return std::hypot(before[i].x - before[0].x, before[i].y - before[0].y); };
    size_t farthest = 1;
    for (size_t i = 0; i < before.size(); ++i) {
        if (std::fabs(after[i].z - before[i].z) > 1e-3f)
            return std::nullopt;
        if (reach(i) > reach(farthest))
            farthest = i;
    }
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    const double turn = std::fmod((along(after, farthest) - along(before, farthest)) * kDegrees + 720.0, 360.0);
    // Every other vertex keeps its distance from the first: the mesh turned whole.
    for (size_t i = 1; i < before.size(); ++i)
        if (std::fabs(std::hypot(after[i].x - after[0].x, after[i].y - after[0].y) - reach(i)) > 1e-2)
            return std::nullopt;
    return turn;
}

// The walker with the keys of "Wave" at frames 2 and 6 holding the mesh's own
// positions, so that the key between them shows the mesh's faces, and with
// corner normals along +z, written beside it as "keyed.ugh".
bool WriteKeyedWalker(const CCharacterFiles& files)
{
    ReadWalker walker(files.Path("walker.ugh"));
    if (!walker.Read())
        return false;
    std::vector<tagVertex3d> positions = PositionsOf(walker.mesh.Get());
    {
        CMeshLock lock(walker.mesh.Get());
        // Its faces, in no smoothing group, keep the corner normals they are given.
        for (LONG f = 0; f < lock.faceCount; ++f)
            for (tagVertex3d& normal : lock.faces[f].normals)
                normal = {0, 0, 1};
    }
    for (LONG frame : {2, 6})
        if (FAILED(walker.waveKeys->SetVertices(frame, positions.data(), nullptr, LONG(positions.size()))))
            return false;
    return WriteUghFile(files.Path("keyed.ugh").c_str(), walker.owned.Get(), nullptr, nullptr) == kUghOk;
}

POINT Middle(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class ProgramXformTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_ =
            std::make_unique<CProgramSession>(kRendererCases[1].screenTxt, std::vector<std::wstring>{L"XformTools.dll"},
                                              std::vector<std::wstring>{}, programFiles_);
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
    // The pixels of the mesh's faces in the pane: their red material as the
    // light shades it, which neither the grey grid nor the pure red of the X
    // axis is.
    static bool IsFacePixel(COLORREF pixel)
    {
        const int red = GetRValue(pixel), green = GetGValue(pixel), blue = GetBValue(pixel);
        return red >= green + 60 && red >= blue + 60 && green >= 20 && blue >= 20;
    }
    RECT MeshIn(const CMemoryBitmap& shown, const RECT& pane) const
    {
        RECT mesh{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
        for (LONG y = pane.top; y < pane.bottom; ++y)
            for (LONG x = pane.left; x < pane.right; ++x) {
                if (IsFacePixel(shown.Pixel(x, y))) {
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
    // by `by` pixels, and answers whether the pane then differs from `before`.
    bool DragChanges(const CMemoryBitmap& before, SIZE by, const wchar_t* shot = nullptr, const RECT* in = nullptr,
                     double share = 0.002)
    {
        const RECT pane = in ? *in : front_;
        // The tools move the selection wherever the drag starts: from the
        // mesh where it shows, else from the pane's middle.
        const RECT mesh = MeshIn(before, pane);
        const POINT from = OnScreen(Middle(mesh.left < mesh.right ? mesh : pane));
        DragFromTo(from, {from.x + by.cx, from.y + by.cy});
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
    // Edit > Undo, and whether the pane (the Front pane unless given) is back to `before`.
    bool UndoRestores(const CMemoryBitmap& before, const RECT* in = nullptr)
    {
        session_->ChooseMenuItem(kEditMenu, kEditUndo);
        return WaitUntil(
            [&] {
                session_->Settle();
                return DifferingShare(before, *CopyScreen(view_), 24, in ? *in : front_) < 0.0005;
            },
            10000);
    }
    // The settings of the tool picked last, in the Tools pane.
    HWND Settings() const
    {
        HWND settings = nullptr;
        EXPECT_TRUE(
            WaitUntil([&] { return (settings = FindDescendant(pane_, L"KinovanePropertyList")) != nullptr; }, 10000))
            << "the Tools pane shows no settings";
        return settings;
    }
    // Every vertex selected: Ctrl+A with the view in front.
    void SelectEverything()
    {
        ClickAt(OnScreen({front_.right - 10, front_.bottom - 10}));
        Keys({VK_CONTROL, 'A'});
        session_->Settle();
    }

    // Files of the program folder as an earlier run left them.
    std::vector<std::pair<std::wstring, std::string>> programFiles_;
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
        SIZE by;
        const wchar_t* shot;
    } cases[] = {{L"Move Mesh", {40, 0}, L"program-move-mesh.png"},
                 {L"Rotate Mesh", {60, 0}, nullptr},
                 {L"Scale Mesh", {200, 0}, nullptr}};
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(std::wstring(c.tool));
        ClickRow(c.tool);
        const auto before = Steady();
        EXPECT_TRUE(DragChanges(*before, c.by, c.shot)) << what;
        EXPECT_TRUE(UndoRestores(*before)) << what;
    }

    // Rotate Normals draws the normals it turns over the mesh. The Left
    // pane turns them about X: in the Front pane they would turn about
    // their own direction.
    ClickRow(L"Rotate Normals");
    const RECT left = FourPaneRects(view_)[1];
    const auto before = Steady();
    // The normals are short lines (three frame-of-reference units): a few pixels change.
    EXPECT_TRUE(DragChanges(*before, {60, 0}, L"program-rotate-normals.png", &left, 0));
}

// The selected vertices follow the pointer: a drag in any direction of the
// Front or the Left pane moves the mesh's faces there by as many pixels, up
// and down as well as across.
TEST_F(ProgramXformTools, MoveMeshMovesTheFacesAsFarAsThePointerInEveryDirection)
{
    SelectEverything();
    ChooseCategory(kTransformCategory);
    ClickRow(L"Move Mesh");
    const RECT left = FourPaneRects(view_)[1];
    struct Case {
        const char* pane;
        RECT in;
        SIZE by;
        const wchar_t* shot;
    } cases[] = {
        {"Front", front_, {30, 0}, nullptr}, {"Front", front_, {0, -30}, L"program-move-mesh-up.png"},
        {"Front", front_, {0, 30}, nullptr}, {"Front", front_, {-30, 20}, nullptr},
        {"Left", left, {0, -30}, nullptr},   {"Left", left, {30, 10}, nullptr},
    };
    // The pointer lands within a pixel of where the driver sends it, and
    // the faces' edges are drawn smoothed.
    constexpr LONG kSlack = 2;
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.pane) + " by " + std::to_string(c.by.cx) + ", " + std::to_string(c.by.cy);
        const auto before = Steady();
        const RECT from = MeshIn(*before, c.in);
        ASSERT_LT(from.left, from.right) << what << ": no faces in the pane";
        EXPECT_TRUE(DragChanges(*before, c.by, c.shot, &c.in)) << what;
        const RECT to = MeshIn(*Steady(), c.in);
        EXPECT_NEAR(to.left - from.left, c.by.cx, kSlack) << what;
        EXPECT_NEAR(to.right - from.right, c.by.cx, kSlack) << what;
        EXPECT_NEAR(to.top - from.top, c.by.cy, kSlack) << what;
        EXPECT_NEAR(to.bottom - from.bottom, c.by.cy, kSlack) << what;
        EXPECT_TRUE(UndoRestores(*before, &c.in)) << what;
    }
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
    EXPECT_TRUE(DragChanges(*before, {40, 0}, L"program-mesh-key.png"));
    // Once the drag has ended the pane shows the key it made.
    const RECT from = MeshIn(*before, front_);
    const RECT to = MeshIn(*Steady(), front_);
    ASSERT_LT(from.left, from.right) << "no faces in the Front pane";
    EXPECT_NEAR(to.left - from.left, 40, 2);
    EXPECT_NEAR(to.right - from.right, 40, 2);
    // The file saved then holds a key at frame 4: the mesh's positions moved
    // along X as far as the pointer went, at the pane's 3 pixels a unit.
    ASSERT_TRUE(session_->SaveAs(files_.Path("key-made.ugh")));
    const std::vector<tagVertex3d> mesh = PositionsIn(files_.Path("keyed.ugh"));
    const WaveKeys made = WaveKeysIn(files_.Path("key-made.ugh"), 4);
    EXPECT_EQ(made.frames, (std::vector<LONG>{2, 4, 6}));
    ASSERT_EQ(made.at.size(), mesh.size());
    for (size_t i = 0; i < mesh.size(); ++i) {
        // The pointer lands within a pixel of where the driver sends it.
        EXPECT_NEAR(made.at[i].x - mesh[i].x, 40.0f / 3, 0.34f) << "vertex " << i;
        EXPECT_NEAR(made.at[i].y, mesh[i].y, 1e-3f) << "vertex " << i;
        EXPECT_NEAR(made.at[i].z, mesh[i].z, 1e-3f) << "vertex " << i;
    }
    EXPECT_TRUE(UndoRestores(*before));
    ASSERT_TRUE(session_->SaveAs(files_.Path("key-undone.ugh")));
    EXPECT_EQ(WaveKeysIn(files_.Path("key-undone.ugh"), 4).frames, (std::vector<LONG>{2, 6}))
        << "Edit > Undo leaves the key the drag made";
}

TEST_F(ProgramXformTools, MoveAllMovesTheWholeCharacterAndUndoPutsItBack)
{
    ChooseCategory(kMeshCategory);
    ClickRow(L"Move All");
    // Move All needs no selected vertex: it takes the whole mesh and skeleton.
    const auto before = Steady();
    EXPECT_TRUE(DragChanges(*before, {40, 0}, L"program-move-all.png"));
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
    EXPECT_TRUE(DragChanges(*before, {40, 0}, L"program-move-object.png"));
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
    EXPECT_TRUE(DragChanges(*before, {40, 0}, L"program-move-selection.png"));
    EXPECT_TRUE(UndoRestores(*before));
}

// LockX, switched on in the settings with Space on its row, keeps the
// vertices' X: the drag right that moves them moves nothing until it is
// switched off again.
TEST_F(ProgramXformTools, LockXInTheSettingsKeepsTheMeshWhereItIsOnADragAlongX)
{
    SelectEverything();
    ChooseCategory(kTransformCategory);
    ClickRow(L"Move Mesh");
    const HWND settings = Settings();
    ASSERT_NE(settings, nullptr);
    session_->SelectPropertyRow(settings, L"LockX", kFirstSettingMiddle);
    ASSERT_EQ(CProgramSession::SelectedPropertyRow(settings), L"LockX")
        << ::testing::PrintToString(ControlText(settings));
    Keys({VK_SPACE});
    session_->Settle();
    const auto before = Steady();
    EXPECT_FALSE(DragChanges(*before, {40, 0})) << "LockX on, a drag along X moved the mesh";
    // Space again frees X, and the same drag moves the mesh.
    session_->SelectPropertyRow(settings, L"LockX", kFirstSettingMiddle);
    ASSERT_EQ(CProgramSession::SelectedPropertyRow(settings), L"LockX");
    Keys({VK_SPACE});
    session_->Settle();
    EXPECT_TRUE(DragChanges(*Steady(), {40, 0})) << "LockX off, a drag along X left the mesh";
}

// A value typed into MoveX and Enter in the view move the selected vertices
// at once, and Edit > Undo puts them back.
TEST_F(ProgramXformTools, MoveXTypedAndEnterMoveTheMeshAndUndoPutsItBack)
{
    SelectEverything();
    ChooseCategory(kTransformCategory);
    ClickRow(L"Move Mesh");
    const HWND settings = Settings();
    ASSERT_NE(settings, nullptr);
    session_->TypeIntoPropertyRow(settings, L"MoveX", L"1", kFirstSettingMiddle);
    const auto before = Steady();
    // Enter goes to the pane that has the keys: a click (which moves
    // nothing) gives them to the Front pane.
    ClickAt(OnScreen({front_.right - 10, front_.bottom - 10}));
    Keys({VK_RETURN});
    EXPECT_TRUE(WaitUntil(
        [&] {
            session_->Settle();
            return DifferingShare(*before, *CopyScreen(view_), 24, front_) > 0.002;
        },
        10000))
        << "MoveX 1 and Enter left the Front pane as it was";
    session_->Screenshot(L"program-move-typed.png");
    EXPECT_TRUE(UndoRestores(*before));
}

// Angle snap at 15 degrees, as an earlier run left it in the preferences of
// "ui.xml": a drag of Rotate Mesh that would turn the mesh by 22 degrees turns
// it by a whole step; View > Snap Angles switched off, the same drag turns
// it by what it measures.
class ProgramXformToolsSnapped : public ProgramXformTools {
protected:
    ProgramXformToolsSnapped()
    {
        programFiles_ = {{L"ui.xml", "<schema><PreferenceFolder name=\"Preferences\"><GridPreferences name=\"Grid\" "
                                     "UseAngleSnap=\"True\" SnapAngle=\"15\"/></PreferenceFolder></schema>"}};
    }
};

TEST_F(ProgramXformToolsSnapped, RotateMeshTurnsByWholeStepsOfTheSnapAngleUntilSnapAnglesIsSwitchedOff)
{
    // Snap Angles among the View menu's items that the arrow keys stop at.
    constexpr int kViewSnapAngles = 21;
    // Half a degree a pixel: 44 pixels measure 22 degrees.
    constexpr SIZE kDrag{44, 0};
    SelectEverything();
    ChooseCategory(kTransformCategory);
    ClickRow(L"Rotate Mesh");
    const std::vector<tagVertex3d> opened = PositionsIn(files_.Path("keyed.ugh"));
    ASSERT_FALSE(opened.empty());

    EXPECT_TRUE(DragChanges(*Steady(), kDrag, L"program-rotate-snapped.png"));
    ASSERT_TRUE(session_->SaveAs(files_.Path("snapped.ugh")));
    const std::vector<tagVertex3d> snapped = PositionsIn(files_.Path("snapped.ugh"));
    const std::optional<double> turn = TurnAboutZ(opened, snapped);
    ASSERT_TRUE(turn.has_value());
    // Dragged right in the Front pane the mesh turns clockwise on the screen.
    EXPECT_NEAR(*turn, 345.0, 0.01);

    session_->ChooseMenuItem(kViewMenu, kViewSnapAngles);
    session_->Settle();
    EXPECT_TRUE(DragChanges(*Steady(), kDrag));
    ASSERT_TRUE(session_->SaveAs(files_.Path("free.ugh")));
    const std::optional<double> freeTurn = TurnAboutZ(snapped, PositionsIn(files_.Path("free.ugh")));
    ASSERT_TRUE(freeTurn.has_value());
    // The pointer lands within a pixel of where the driver sends it: half a
    // degree either way.
    EXPECT_NEAR(*freeTurn, 338.0, 0.51);
}

namespace {

// The widgets keep their places in the registry from one run to the next:
// each run of these starts from the panes' top-left corners.
class ProgramWidget : public ProgramXformTools {
protected:
    static constexpr int kFrontPane = 3;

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
    // The gizmo's square at (x, y) of a pane, in the view.
    RECT GizmoIn(int pane, LONG x = 0, LONG y = 0) const
    {
        const POINT origin = PaneOrigin(view_, pane);
        return {origin.x + x, origin.y + y, origin.x + x + 50, origin.y + y + 50};
    }
    // A point of the Front pane's own coordinates, on the screen.
    POINT InFront(LONG x, LONG y) const
    {
        const POINT origin = PaneOrigin(view_, kFrontPane);
        return OnScreen({origin.x + x, origin.y + y});
    }
    // The Front pane right of the gizmo, its circle and its icons, which
    // reach 75 pixels from the pane's left.
    RECT FrontBesideTheGizmo() const
    {
        RECT beside = front_;
        beside.left = std::max(beside.left, PaneOrigin(view_, kFrontPane).x + 80);
        return beside;
    }
};

} // namespace

// Mesh Widget draws its gizmo at the top left of every pane. In the Front
// pane its Move Mesh icon picks that tool and a click on the X handle
// restricts it to X, moving nothing itself; a press elsewhere then drags
// the selected mesh along X only, however the pointer goes; a drag inside
// the circle moves that pane's gizmo and leaves the mesh.
TEST_F(ProgramWidget, MeshWidgetShowsInEachPaneItsXHandleKeepsTheDragOnXAndADragInItsCircleMovesIt)
{
    SelectEverything();
    ChooseCategory(kTransformCategory);
    const auto plain = Steady();
    ClickRow(L"Mesh Widget");
    // The view draws on a timer: it is watched until the gizmo shows in
    // every pane, as a person would wait for it.
    auto shown = Steady();
    const auto gizmoEverywhere = [&] {
        for (int pane = 0; pane < 4; ++pane)
            if (DifferingShare(*plain, *shown, 24, GizmoIn(pane)) <= 0.2)
                return false;
        return true;
    };
    WaitUntil(
        [&] {
            shown = Steady();
            return gizmoEverywhere();
        },
        10000);
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_GT(DifferingShare(*plain, *shown, 24, GizmoIn(pane)), 0.2) << "a gizmo in pane " << pane;

    // The icons lie 54 to 70 pixels down, the five 19 apart from x -21: Move
    // Mesh is the third. The X handle is the gizmo's lower left arm.
    ClickAt(InFront(25, 62));
    session_->Settle();
    ClickAt(InFront(9, 43));
    session_->Settle();
    const auto restricted = Steady();
    session_->Screenshot(L"program-widget.png");
    const RECT area = FrontBesideTheGizmo();
    const RECT from = MeshIn(*shown, area);
    ASSERT_LT(from.left, from.right) << "no faces in the Front pane";
    EXPECT_EQ(DifferingShare(*shown, *restricted, 24, area), 0.0) << "the clicks on the widget moved the mesh";

    EXPECT_TRUE(DragChanges(*restricted, {40, 30}, nullptr, &area));
    const RECT to = MeshIn(*Steady(), area);
    // The pointer lands within a pixel of where the driver sends it, and
    // the faces' edges are drawn smoothed.
    constexpr LONG kSlack = 2;
    EXPECT_NEAR(to.left - from.left, 40, kSlack);
    EXPECT_NEAR(to.right - from.right, 40, kSlack);
    EXPECT_NEAR(to.top - from.top, 0, kSlack) << "the drag left X";
    EXPECT_NEAR(to.bottom - from.bottom, 0, kSlack) << "the drag left X";
    ASSERT_TRUE(UndoRestores(*restricted, &area));

    // A drag inside the circle, off the handles and icons, moves the Front
    // pane's gizmo down, clear of the mesh: the scene shows again where it
    // was. The mesh stays.
    // The press waits until the pointer's entry into the pane has reached
    // the program, and the view, which draws on a timer, is watched until
    // the gizmo shows at its new place.
    session_->PointAt(InFront(5, 5));
    DragFromTo(InFront(5, 5), InFront(5, 125));
    auto moved = Steady();
    EXPECT_TRUE(WaitUntil(
        [&] {
            moved = Steady();
            return DifferingShare(*plain, *moved, 24, GizmoIn(kFrontPane, 0, 120)) > 0.2;
        },
        10000))
        << "the gizmo at its new place";
    session_->Screenshot(L"program-widget-moved.png");
    EXPECT_LT(DifferingShare(*plain, *moved, 24, GizmoIn(kFrontPane)), 0.05) << "the scene where it was";
    EXPECT_GT(DifferingShare(*plain, *moved, 24, GizmoIn(0)), 0.2) << "the Top pane's gizmo where it was";
    EXPECT_EQ(MeshIn(*moved, area).left, from.left) << "the gizmo's drag moved the mesh";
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
    EXPECT_TRUE(DragChanges(*before, {60, 0}, L"program-rotate-object-local.png"));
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
    EXPECT_TRUE(DragChanges(*base, {40, 0}));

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
