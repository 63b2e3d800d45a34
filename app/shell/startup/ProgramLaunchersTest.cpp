// Kinovane.exe's dialog launchers as a person meets them: each toggled tool
// window opens on its command, closes on the second run and opens again on
// the third; View > Background Images... puts the texture picture behind
// the Front pane; Vertex > Edit... moves the selected vertices onto a typed
// point and Edit > Undo gives them back.
#include "ModelTree.h"
#include "ProgramProcess.h"
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr int kViewBackgroundImages = 25;
constexpr MenuBarPlace kVertexMenu = MenuBarPlace(3);
constexpr int kVertexEdit = 7;
constexpr int kModelTab = 2;
constexpr int kViewList = 202, kBrowse = 281, kPathField = 286;
constexpr int kFront = 4;
constexpr int kVertexFields[] = {201, 202, 203};
constexpr int kVertexCount = 1008;

// The share of the area's pixels in the two colours of the fixture's
// texture, a cyan and a magenta, as the renderer shades them.
double SkinShare(const CMemoryBitmap& picture)
{
    long skin = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const COLORREF c = picture.Pixel(x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            const bool cyan = g > r + 80 && b > r + 80;
            const bool magenta = r > g + 80 && b > g + 80;
            skin += cyan || magenta ? 1 : 0;
        }
    return double(skin) / double(std::max(1, picture.Width() * picture.Height()));
}

} // namespace

TEST(ProgramLaunchers, EachToggledWindowOpensClosesAndOpensAgainOnItsCommand)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    // The commands as the menus give them.
    const struct {
        MenuBarPlace menu;
        int item;
        const wchar_t* caption;
    } windows[] = {
        {MenuBarPlace(6), 0, L"Transform Options"},           // Transform > Transform Options
        {MenuBarPlace(9), 19, L"Keyframe Sliders"},           // Window > Key Sliders
        {MenuBarPlace(9), 18, L"Keyframe Editor"},            // Window > Keyframe Editor
        {MenuBarPlace(7), 0, L"Assign Influences + Weights"}, // Skeleton > Assign Selected Vertices to Bone
    };
    // An open window is moved off the menu bar, which the next run clicks.
    const auto moveAside = [&](HWND window) {
        const RECT frame = ScreenRect(session.Frame());
        SetWindowPos(window, nullptr, frame.right - 200, frame.bottom - 200, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        session.Settle(window);
    };
    for (const auto& w : windows) {
        session.ChooseMenuItem(w.menu, w.item);
        const HWND first = session.WaitForDialog(w.caption);
        ASSERT_NE(first, nullptr) << w.caption << " did not open";
        moveAside(first);
        session.ChooseMenuItem(w.menu, w.item);
        EXPECT_TRUE(session.Program().WaitForWindowGone(first)) << "the second run closes " << w.caption;
        session.ChooseMenuItem(w.menu, w.item);
        const HWND again = session.WaitForDialog(w.caption);
        ASSERT_NE(again, nullptr) << "the third run opens " << w.caption;
        EXPECT_NE(again, first);
        EXPECT_TRUE(IsWindowVisible(again));
        moveAside(again);
        session.ChooseMenuItem(w.menu, w.item);
        EXPECT_TRUE(session.Program().WaitForWindowGone(again)) << w.caption;
    }
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}

TEST(ProgramLaunchers, BackgroundImagesPutsAPictureBehindTheFrontPane)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    session.ChooseMenuItem(kViewMenu, kViewFourCorners);
    const RECT view = session.CharacterViewOnScreen();
    ASSERT_FALSE(IsRectEmpty(&view));
    RECT front = FourPaneRects(view).back();
    OffsetRect(&front, view.left, view.top);
    RECT top = FourPaneRects(view).front();
    OffsetRect(&top, view.left, view.top);
    EXPECT_LT(SkinShare(*SteadyPicture(session, front)), 0.001) << "no picture behind the pane yet";

    session.ChooseMenuItem(kViewMenu, kViewBackgroundImages);
    const HWND dialog = session.WaitForDialog(L"Set Background Images");
    ASSERT_NE(dialog, nullptr);
    SendMessageW(GetDlgItem(dialog, kViewList), LB_SETCURSEL, kFront, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kViewList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kViewList)));
    // Browse opens a modal file dialog: the click is posted.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kBrowse, BN_CLICKED), 0);
    const HWND open = session.WaitForDialog(L"Background Image", dialog);
    ASSERT_NE(open, nullptr) << "no file dialog";
    session.AnswerFileDialog(open, files.Path("skin.png"));
    ASSERT_TRUE(session.Program().WaitForWindowGone(open));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(GetDlgItem(dialog, kPathField)).ends_with(L"skin.png"); }))
        << ::testing::PrintToString(ControlText(GetDlgItem(dialog, kPathField)));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(session.Program().WaitForWindowGone(dialog));

    RedrawWindow(session.Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(WaitUntil([&] { return SkinShare(*SteadyPicture(session, front)) > 0.02; }, 15000))
        << "the Front pane shows the picture; share " << SkinShare(*CopyScreen(front));
    EXPECT_LT(SkinShare(*CopyScreen(top)), 0.001) << "the Top pane has no picture";
    session.Screenshot(L"program-background-image.png");
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}

TEST(ProgramLaunchers, EditVertexMovesTheSelectedVerticesAndUndoGivesThemBack)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const HWND animations = session.TreeNamed(L"Animations");
    const HWND model = session.TreeNamed(L"Model");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(model, nullptr);
    session.ShowTab(animations, kModelTab);
    session.ClickTreeRow(model, L"Mesh");
    // A click in an empty corner of the view gives it the keys; Ctrl+A
    // selects every vertex of the selected mesh.
    const RECT view = session.CharacterViewOnScreen();
    ClickAt({view.right - 10, view.bottom - 10});
    session.Settle();
    Keys({VK_CONTROL, 'A'});
    session.Settle();
    const auto saveAs = [&](const char* name) { ASSERT_TRUE(session.SaveAs(files.Path(name))); };
    saveAs("selected.ugh");
    // The positions of the mesh's vertices in a saved file, x, y, z in turn.
    const auto positionsIn = [&](const char* name) {
        std::vector<float> positions;
        OwnedCharacter loaded;
        ComPtr<IMesh> mesh;
        if (ReadUghFile(files.Path(name).c_str(), loaded.Get(), nullptr, nullptr) != kUghOk ||
            FAILED(loaded.Get()->GetDefaultMesh(mesh.put())))
            return positions;
        for (const tagVornVertex& vertex : RecordsOf(mesh.Get()).vertices)
            positions.insert(positions.end(), {vertex.x, vertex.y, vertex.z});
        return positions;
    };

    session.ChooseMenuItem(kVertexMenu, kVertexEdit);
    const HWND dialog = session.WaitForDialog(L"Edit Vertex");
    ASSERT_NE(dialog, nullptr) << "Vertex > Edit... did not open";
    const std::wstring count = ControlText(GetDlgItem(dialog, kVertexCount));
    EXPECT_TRUE(count.starts_with(L"Number of vertices selected: ")) << ::testing::PrintToString(count);
    EXPECT_NE(count, L"Number of vertices selected: 0");
    for (int axis = 0; axis < 3; ++axis) {
        static const wchar_t* const kPoint[] = {L"3", L"4", L"5"};
        SendMessageW(GetDlgItem(dialog, kVertexFields[axis]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kPoint[axis]));
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(session.Program().WaitForWindowGone(dialog));

    saveAs("moved.ugh");
    const std::vector<float> moved = positionsIn("moved.ugh");
    ASSERT_FALSE(moved.empty());
    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved[i], float(3 + i % 3)) << "coordinate " << i;

    session.ChooseMenuItem(kEditMenu, kEditUndo);
    saveAs("undone.ugh");
    // The vertices are back where they were; their normals are made anew.
    EXPECT_EQ(positionsIn("undone.ugh"), positionsIn("selected.ugh"));
    EXPECT_EQ(session.CloseDiscardingChanges(), 0);
}
