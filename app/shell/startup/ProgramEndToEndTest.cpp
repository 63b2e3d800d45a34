// Kinovane.exe as a person meets it, once per renderer: started in a folder
// of its own with "screen.txt" naming the renderer, driven by clicks,
// keystrokes and window messages, and looked at on the screen. The
// character it opens is the test fixture written as a ".ugh" with a PNG
// texture beside it.
#include "ProgramSession.h"
#include "ReferenceView.h"
#include "ViewEnums.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

class ProgramEndToEnd : public ::testing::TestWithParam<RendererCase> {};

std::vector<std::wstring> Trimmed(std::vector<std::wstring> rows)
{
    for (std::wstring& row : rows)
        row.erase(0, row.find_first_not_of(L' '));
    return rows;
}

// The colour of the bones that no selection marks, by the default preferences.
constexpr COLORREF kBoneColour = RGB(0, 0, 255);
// The chosen bone's joint and the bones below it.
constexpr COLORREF kPrimaryBoneColour = RGB(255, 0, 0);
constexpr COLORREF kSelectedBoneColour = RGB(0, 192, 0);

// Whether a pixel within `radius` of the point has the colour.
bool NearColour(const CMemoryBitmap& bitmap, POINT at, COLORREF colour, int radius)
{
    for (int y = at.y - radius; y <= at.y + radius; ++y)
        for (int x = at.x - radius; x <= at.x + radius; ++x)
            if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height() && bitmap.Pixel(x, y) == colour)
                return true;
    return false;
}

// A pane without its border.
RECT Inside(RECT pane)
{
    InflateRect(&pane, -2, -2);
    return pane;
}

// The largest share of a pane's pixels that may differ between the screen
// and the reference drawing: a few pixels along the edges of lines.
constexpr double kAgreement = 0.002;

// The share of differing pixels in each pane of the view on the screen
// against the reference drawing.
std::array<double, 4> PaneDifferences(const CMemoryBitmap& shown, const ReferencePicture& reference)
{
    std::array<double, 4> shares{};
    for (std::size_t pane = 0; pane < shares.size(); ++pane)
        shares[pane] = DifferingShare(shown, *reference.view, 24, Inside(reference.panes[pane]));
    return shares;
}

bool Holds(const std::vector<std::wstring>& rows, const std::wstring& row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

TEST_P(ProgramEndToEnd, OpensEditsSavesAndCloses)
{
    const RendererCase& renderer = GetParam();
    CCharacterFiles files;
    CProgramSession session(renderer.screenTxt);
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    const std::vector<std::string> events = LogEvents(session.Copy().Log());
    EXPECT_TRUE(std::find(events.begin(), events.end(), std::string("Initializing renderer: ") + renderer.screenTxt) !=
                events.end())
        << session.Copy().Log();

    // The frame's parts: menu bar, tool bar, status bar, the 3D view, the
    // play bar, Output, the three object trees and the property browser.
    EXPECT_NE(GetMenu(frame), nullptr);
    const HWND toolbar = MainToolBar(frame);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_GT(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 0);
    EXPECT_NE(FindDescendant(frame, STATUSCLASSNAMEW), nullptr);
    const HWND view = FindDescendant(frame, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(FindDescendant(frame, L"AnimationView"), nullptr);
    EXPECT_NE(session.PropertiesList(), nullptr);
    EXPECT_EQ(FindDescendants(frame, [](HWND w) { return ClassOf(w) == L"ObjectTree"; }).size(), 3u);
    session.Screenshot(std::wstring(L"program-start-") + renderer.tag + L".png");

    // An open File menu.
    const HWND fileMenu = session.OpenMenu(kFileMenu);
    ASSERT_NE(fileMenu, nullptr);
    session.Settle(fileMenu);
    SaveInBuildFolder(*CopyWholeScreen(), std::wstring(L"program-file-menu-") + renderer.tag + L".png");
    session.CloseMenus();

    // File > Open through the real dialog; the caption names the file by its
    // path.
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));

    // The trees show the character's animations, bones and meshes.
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    const std::vector<std::wstring> animationRows = Trimmed(TreeRows(session.Program().Process(), animations));
    EXPECT_TRUE(Holds(animationRows, L"Walk") && Holds(animationRows, L"Wave"))
        << ::testing::PrintToString(animationRows);
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    ASSERT_NE(skeleton, nullptr);
    const std::vector<std::wstring> boneRows = TreeRows(session.Program().Process(), skeleton);
    EXPECT_TRUE(Holds(boneRows, L"  Hips") && Holds(boneRows, L"    Spine") && Holds(boneRows, L"      Head"))
        << ::testing::PrintToString(boneRows);
    const HWND model = session.TreeNamed(L"Model");
    ASSERT_NE(model, nullptr);
    const std::vector<std::wstring> modelRows = Trimmed(TreeRows(session.Program().Process(), model));
    EXPECT_TRUE(Holds(modelRows, L"Skin") && Holds(modelRows, L"Cloth") && Holds(modelRows, L"SkinMap"))
        << ::testing::PrintToString(modelRows);
    session.Screenshot(std::wstring(L"program-open-") + renderer.tag + L".png");

    // Four panes; the walk chosen in its tree and the play bar stepped on.
    session.ChooseMenuItem(kViewMenu, kViewFourCorners);
    const auto before = session.Screenshot(std::wstring(L"program-rest-") + renderer.tag + L".png");
    session.ClickTreeRow(animations, L"Walk");
    const HWND playBar = FindDescendant(FindDescendant(frame, L"AnimationView"), TOOLBARCLASSNAMEW);
    ASSERT_NE(playBar, nullptr);
    const RECT step = ToolbarButtonRect(session.Program().Process(), playBar, kStepForward);
    ASSERT_FALSE(IsRectEmpty(&step));
    // The play bar's boxes, left to right: the frame, the first and the
    // last frame of the loop. The walk has reached the play bar once the
    // last box shows its 20 frames.
    std::vector<HWND> boxes = FindDescendants(FindDescendant(frame, L"AnimationView"),
                                              [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Edit"; });
    ASSERT_EQ(boxes.size(), 3u);
    std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) { return ScreenRect(a).left < ScreenRect(b).left; });
    const auto frameIn = [](HWND box) { return std::wcstol(ControlText(box).c_str(), nullptr, 10); };
    ASSERT_TRUE(WaitUntil([&] { return frameIn(boxes[2]) == 20; }, 10000)) << "the walk is not in the play bar";
    const long first = frameIn(boxes[0]);
    // Clicks a little apart, so that no two make a double-click. They wait
    // in the program's queue while it draws: it has taken them all once the
    // frame box shows the tenth step.
    constexpr long kSteps = 10;
    for (int i = 0; i < kSteps; ++i)
        ClickAt({(step.left + step.right) / 2 + (i % 2 ? 4 : -4), (step.top + step.bottom) / 2});
    EXPECT_TRUE(WaitUntil([&] { return frameIn(boxes[0]) == first + kSteps; }, 20000))
        << "the play bar went from frame " << first << " to " << frameIn(boxes[0]);

    // The same pose drawn here through the same renderer, view size, layout
    // and framing, at the frame the play bar shows.
    const RECT viewOnScreen = ClientScreenRect(view);
    ReferenceScene scene;
    scene.renderer = renderer.screenTxt;
    scene.view = {viewOnScreen.right - viewOnScreen.left, viewOnScreen.bottom - viewOnScreen.top};
    scene.file = files.Path("walker.ugh");
    scene.animation = L"Walk";
    scene.frame = frameIn(boxes[0]);
    scene.layout = layout4Corners;
    const ReferencePicture reference = DrawReferenceView(scene);
    SaveInBuildFolder(*reference.view, std::wstring(L"program-reference-") + renderer.tag + L".png");
    BringToFront(frame);
    ASSERT_TRUE(reference.drawn);
    // The view draws the new frame on its redraw timer, a moment after the
    // play bar moved: the screen is looked at until it shows that frame.
    std::unique_ptr<CMemoryBitmap> shown;
    std::array<double, 4> differences{};
    WaitUntil(
        [&] {
            session.Settle();
            shown = CopyScreen(viewOnScreen);
            differences = PaneDifferences(*shown, reference);
            return std::all_of(differences.begin(), differences.end(), [](double d) { return d < kAgreement; });
        },
        10000);
    const auto posed = session.Screenshot(std::wstring(L"program-posed-") + renderer.tag + L".png");

    // Every pane shows the character moved: pixels of each quarter of the
    // view differ between the rest pose and the walk's frame.
    const RECT frameRect = ScreenRect(frame);
    RECT viewRect = viewOnScreen;
    OffsetRect(&viewRect, -frameRect.left, -frameRect.top);
    const int halfWidth = (viewRect.right - viewRect.left) / 2, halfHeight = (viewRect.bottom - viewRect.top) / 2;
    for (int pane = 0; pane < 4; ++pane) {
        const int left = viewRect.left + (pane % 2) * halfWidth, top = viewRect.top + (pane / 2) * halfHeight;
        const RECT quarter{left + 4, top + 20, left + halfWidth - 4, top + halfHeight - 4};
        EXPECT_GT(DifferingShare(*before, *posed, 24, quarter), 0.0005) << "pane " << pane << " did not change";
    }
    // Each pane agrees with the view's own drawing of the frame, and shows
    // the skeleton where the joints project, the perspective pane included.
    for (int pane = 0; pane < 4; ++pane) {
        EXPECT_LT(differences[std::size_t(pane)], kAgreement) << "pane " << pane << " differs from the drawing";
        const RECT inside = Inside(reference.panes[std::size_t(pane)]);
        const std::vector<POINT>& joints = reference.joints[std::size_t(pane)];
        EXPECT_EQ(joints.size(), 3u) << "pane " << pane;
        for (const POINT& joint : joints) {
            EXPECT_TRUE(PtInRect(&inside, joint)) << "pane " << pane << " joint " << joint.x << "," << joint.y;
            EXPECT_TRUE(NearColour(*shown, joint, kBoneColour, 1))
                << "pane " << pane << ": no bone at " << joint.x << "," << joint.y;
        }
    }

    // A bone chosen in the Skeleton tree shows its properties, and the view
    // marks it: its joint in the primary colour, the bone below it in the
    // selected one (the joints come in the order of the bones' IDs).
    session.ShowTab(animations, kSkeletonTab);
    session.ClickTreeRow(skeleton, L"Spine");
    const std::vector<POINT>& joints = reference.joints[0];
    ASSERT_EQ(joints.size(), 3u);
    const auto marked = [&] {
        const auto now = CopyScreen(viewOnScreen);
        return NearColour(*now, joints[1], kPrimaryBoneColour, 1) &&
               NearColour(*now, joints[2], kSelectedBoneColour, 1);
    };
    EXPECT_TRUE(WaitUntil([&] { return marked(); }, 10000)) << "the view does not mark the chosen bone";
    session.Screenshot(std::wstring(L"program-bone-") + renderer.tag + L".png");

    // The bone's name edited in Properties renames it.
    const HWND list = session.PropertiesList();
    ASSERT_NE(list, nullptr);
    session.EditNameInProperties(list, L"Back");
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, L"Back"));

    // Edit > Undo gives the bone its name back and Edit > Redo renames it
    // again, in the tree and in Properties. The frame offers a step a moment
    // after the change; the test waits for the tool bar's button to light
    // up, as a person sees it, before it opens the menu.
    const auto offered = [&](UINT command) {
        return WaitUntil(
            [&] {
                // -1 for a button the bar does not have.
                const LRESULT state = SendMessageW(toolbar, TB_GETSTATE, command, 0);
                return state != -1 && (state & TBSTATE_ENABLED) != 0;
            },
            10000);
    };
    // The Name row keeps its edit box.
    const auto nameBox = [&] { return ControlText(FindDescendant(list, L"Edit")); };
    const auto shownName = [&](const wchar_t* name) {
        EXPECT_TRUE(session.WaitForTreeRow(skeleton, name))
            << ::testing::PrintToString(TreeRows(session.Program().Process(), skeleton));
        EXPECT_TRUE(WaitUntil([&] { return nameBox() == name; }, 10000)) << ::testing::PrintToString(nameBox());
    };
    ASSERT_TRUE(offered(kUndoCommand)) << "Undo is not offered after the rename";
    session.ChooseMenuItem(kEditMenu, kEditUndo);
    shownName(L"Spine");
    session.Screenshot(std::wstring(L"program-undone-") + renderer.tag + L".png");
    ASSERT_TRUE(offered(kRedoCommand)) << "Redo is not offered after the undo";
    session.ChooseMenuItem(kEditMenu, kEditRedo);
    shownName(L"Back");

    // A number typed into Properties changes the bone and the view draws it:
    // the bone's Length, reached from the Name row with Down, replaced from
    // Home to End. Edit > Undo gives the old length back and the old picture.
    const auto unchanged = CopyScreen(viewOnScreen);
    const HWND lengthBox = session.SelectPropertyRow(list, L"Length");
    ASSERT_NE(lengthBox, nullptr) << "no Length row: " << ::testing::PrintToString(ControlText(list));
    const std::wstring oldLength = ControlText(lengthBox);
    const std::wstring newLength = oldLength == L"9" ? L"7" : L"9";
    Keys({VK_HOME});
    Keys({VK_SHIFT, VK_END});
    TypeText(newLength);
    Keys({VK_RETURN});
    EXPECT_TRUE(WaitUntil([&] { return ControlText(lengthBox) == newLength; }, 10000));
    const auto viewDiffers = [&](const CMemoryBitmap& from, double share) {
        return WaitUntil([&] { return DifferingShare(from, *CopyScreen(viewOnScreen), 24) > share; }, 10000);
    };
    EXPECT_TRUE(viewDiffers(*unchanged, 0.0005)) << "the view does not draw the new length";
    session.Screenshot(std::wstring(L"program-length-") + renderer.tag + L".png");
    session.ChooseMenuItem(kEditMenu, kEditUndo);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(lengthBox) == oldLength; }, 10000))
        << ::testing::PrintToString(ControlText(lengthBox));
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(*unchanged, *CopyScreen(viewOnScreen), 24) < 0.0005; }, 10000))
        << "the view does not draw the old length again";

    // File > Save As writes a file that reads back as the character with
    // its bone renamed; the caption follows the new path.
    session.ChooseMenuItem(kFileMenu, kFileSaveAs);
    const HWND saveAs = session.WaitForDialog(L"Save As");
    ASSERT_NE(saveAs, nullptr) << "no Save As dialog";
    session.Settle(saveAs);
    SaveInBuildFolder(*CopyWholeScreen(), std::wstring(L"program-save-as-") + renderer.tag + L".png");
    session.AnswerFileDialog(saveAs, files.Path("saved.ugh"));
    const std::wstring savedCaption = L"Kinovane - " + Wide(files.Path("saved.ugh"));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(frame) == savedCaption; })) << TextOf(frame);
    std::vector<std::string> back =
        files.Expected({{"/Skeleton/Hips/Spine", "/Skeleton/Hips/Back"}, {"Name = Spine", "Name = Back"}});
    // The bone clicked in the tree is the selected bone: the Select Bone tool
    // marks it in its selection matrix, which the file keeps.
    const auto matrix = std::find_if(back.begin(), back.end(), [](const std::string& line) {
        return line.rfind("./Skeleton/Hips/Back/", 0) == 0 && line.find(" [Matrix4x4] ") != std::string::npos;
    });
    ASSERT_NE(matrix, back.end()) << "the fixture's bone has no selection matrix";
    const auto selected = std::find(matrix, back.end(), "  Selected = 0");
    ASSERT_NE(selected, back.end());
    *selected = "  Selected = -1";
    const std::vector<std::string> saved = files.DumpOf("saved.ugh");
    EXPECT_EQ(saved, back) << DumpDifference(back, saved);

    // The saved file opened again is the same character: saved once more
    // under another name, it reads back equal.
    ASSERT_TRUE(session.OpenFile(files.Path("saved.ugh")));
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, L"Back"));
    session.ChooseMenuItem(kFileMenu, kFileSaveAs);
    const HWND resaveAs = session.WaitForDialog(L"Save As");
    ASSERT_NE(resaveAs, nullptr);
    session.AnswerFileDialog(resaveAs, files.Path("resaved.ugh"));
    const std::wstring resavedCaption = L"Kinovane - " + Wide(files.Path("resaved.ugh"));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(frame) == resavedCaption; })) << TextOf(frame);
    const std::vector<std::string> resaved = files.DumpOf("resaved.ugh");
    EXPECT_EQ(resaved, saved) << DumpDifference(saved, resaved);

    // A truncated file is refused with its message; the open character stays.
    files.WriteTruncated("walker.ugh", "cut.ugh");
    session.ChooseMenuItem(kFileMenu, kFileOpen);
    const HWND reopen = session.WaitForDialog(L"Open");
    ASSERT_NE(reopen, nullptr);
    session.AnswerFileDialog(reopen, files.Path("cut.ugh"));
    const HWND refused = session.WaitForDialog(nullptr);
    ASSERT_NE(refused, nullptr) << "no message for the truncated file";
    session.Press(refused, VK_RETURN);
    EXPECT_EQ(TextOf(frame), resavedCaption);
    EXPECT_TRUE(TreeItemNamed(session.Program().Process(), skeleton, L"Back"));

    // A save onto a read-only file fails, keeps that file and leaves the
    // document changed.
    session.ClickTreeRow(skeleton, L"Back");
    session.EditNameInProperties(list, L"Torso");
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, L"Torso"));
    files.WriteReadOnly("locked.ugh", "locked bytes");
    session.ChooseMenuItem(kFileMenu, kFileSaveAs);
    const HWND lockedSave = session.WaitForDialog(L"Save As");
    ASSERT_NE(lockedSave, nullptr);
    session.AnswerFileDialog(lockedSave, files.Path("locked.ugh"), {'Y'});
    const HWND failed = session.WaitForDialog(nullptr);
    ASSERT_NE(failed, nullptr) << "no message for the failed save";
    session.Press(failed, VK_RETURN);
    EXPECT_EQ(files.ReadHeld(), "locked bytes");
    EXPECT_EQ(TextOf(frame), resavedCaption);

    // Closing with the change unsaved asks; Cancel keeps the program and
    // the change.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    const HWND question = session.WaitForDialog(L"Kinovane");
    ASSERT_NE(question, nullptr) << "no question before closing a changed document";
    session.Press(question, VK_ESCAPE);
    EXPECT_FALSE(session.Program().Ended());
    EXPECT_TRUE(TreeItemNamed(session.Program().Process(), skeleton, L"Torso"));

    // Asked again, No closes it in order, "Exited" last in the log.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    const HWND again = session.WaitForDialog(L"Kinovane");
    ASSERT_NE(again, nullptr);
    BringToFront(again);
    Keys({'N'});
    EXPECT_EQ(session.Program().WaitForExit(), 0);
    const std::vector<std::string> closing = LogEvents(session.Copy().Log());
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back(), "Exited");
}

// A renderer that cannot start gives way to the last of the others, and the
// program keeps running; a damaged "ui.xml" and "layout.bin" leave the
// default user interface and placement.
TEST(ProgramFallback, FailingRendererAndDamagedFilesGiveTheDefaults)
{
    ProgramCopyOptions options;
    options.renderers = {L"ViewGL.dll"};
    options.screenTxt = "ViewStandInFailCreate.dll";
    CProgramCopy copy(options);
    ASSERT_TRUE(CopyFileW((TestProgramFolder() + L"StandInRenderers\\ViewStandInFailCreate.dll").c_str(),
                          (copy.Path() + L"Renderers\\ViewStandInFailCreate.dll").c_str(), FALSE));
    copy.WriteFile(L"ui.xml", "<Schema><Menu name=\"MainMenu\"><Menu name=\"File\" Cap");
    copy.WriteFile(L"layout.bin", std::string("\x07\x00\xff\xff damaged layout", 20));

    CRunningProgram program(copy);
    const HWND frame = program.WaitForWindow(kFrameClass);
    ASSERT_NE(frame, nullptr) << copy.Log();
    ASSERT_TRUE(program.WaitForLogLine(copy, "Startup successful")) << copy.Log();
    // The failed start is dropped without a word (no host is attached to
    // the view yet at start-up), and the start succeeds on what remains.
    const std::vector<std::string> events = LogEvents(copy.Log());
    const auto chosen = std::find(events.begin(), events.end(), "Initializing renderer: ViewStandInFailCreate.dll");
    ASSERT_NE(chosen, events.end()) << copy.Log();
    ASSERT_NE(chosen + 1, events.end());
    EXPECT_EQ(chosen[1], "Renderer initialized successfully");

    const RECT placed = ScreenRect(frame);
    EXPECT_EQ(placed.left, 190);
    EXPECT_EQ(placed.top, 162);
    EXPECT_EQ(placed.right - placed.left, 900);
    EXPECT_EQ(placed.bottom - placed.top, 700);
    const HWND toolbar = MainToolBar(frame);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_GT(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 0);
    const HWND view = FindDescendant(frame, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);

    // The view draws through the OpenGL renderer it fell back to, not the
    // plain window colour of the GDI entry: its grid shows.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
    const auto shot = CopyScreen(ScreenRect(frame));
    SaveInBuildFolder(*shot, L"program-fallback.png");
    RECT viewRect = ScreenRect(view);
    OffsetRect(&viewRect, -placed.left, -placed.top);
    EXPECT_GT(ColourCount(*shot, viewRect), 4) << "an empty view";

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    const std::vector<std::string> closing = LogEvents(copy.Log());
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(closing.back(), "Exited");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramEndToEnd, ::testing::ValuesIn(kRendererCases), RendererCaseName);
