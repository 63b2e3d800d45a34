// Kinovane.exe as a person meets it on a first session: the About box, Undo and Redo typed into a
// committed Properties box reach the program, watching an animation is no
// change to the document, Reset View undoes the wheel, a pane keeps a
// usable size and its show command brings it back, the first layout shows
// every pane readably, and the Properties box takes characters sent as
// Unicode input.
#include "ProgramSession.h"
#include "ViewPictures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// The height of the caption above a docked pane's content.
constexpr int kCaptionHeight = 21;
// The play bar's Play button.
constexpr UINT kPlayForward = 285;

std::wstring StatusText(const CProgramSession& session, int part)
{
    const HWND bar = FindDescendant(session.Frame(), STATUSCLASSNAMEW);
    return bar ? StatusPartText(session.Program().Process(), bar, part) : std::wstring();
}

bool ButtonEnabled(HWND toolbar, UINT command)
{
    const LRESULT state = SendMessageW(toolbar, TB_GETSTATE, command, 0);
    return state != -1 && (state & TBSTATE_ENABLED) != 0;
}

// The program started with the character opened through File > Open.
struct OpenedCharacter {
    explicit OpenedCharacter(const char* renderer = "ViewD3D9.dll") : session(renderer) {}
    CCharacterFiles files;
    CProgramSession session;
    ::testing::AssertionResult Open()
    {
        if (::testing::AssertionResult started = session.WaitForStart(); !started)
            return started;
        return session.OpenFile(files.Path("walker.ugh"));
    }
    // Open, then the view's area on the screen and its steady picture of
    // the character.
    ::testing::AssertionResult OpenInView();
    RECT viewArea{};
    std::unique_ptr<CMemoryBitmap> framed;
};

// Closing the window ends the program without a question: the document is
// unchanged. A question that comes is answered No, so that the program ends
// either way.
::testing::AssertionResult ClosesWithoutAQuestion(const CProgramSession& session)
{
    PostMessageW(session.Frame(), WM_CLOSE, 0, 0);
    HWND question = nullptr;
    WaitUntil([&] {
        // The question is a message box of the program's name; the start-up
        // splash, a dialog without a caption, may still be up.
        question = session.Program().FindWindowOf(kDialogClass, L"Kinovane");
        return question != nullptr || session.Program().Ended();
    });
    if (!question)
        return session.Program().WaitForExit() == 0 ? ::testing::AssertionSuccess()
                                                    : ::testing::AssertionFailure() << "the program did not end";
    SaveInBuildFolder(*CopyWholeScreen(), L"program-unexpected-question.png");
    const std::wstring text = TextOf(question);
    BringToFront(question);
    Keys({'N'});
    session.Program().WaitForExit();
    return ::testing::AssertionFailure() << "closing asked " << ::testing::PrintToString(text);
}

// The middle of a window on the screen.
POINT Middle(HWND window)
{
    const RECT rect = ScreenRect(window);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

} // namespace

// Help > About Kinovane... shows the About box, which OK closes. The
// Keyframe Editor's key opens the editor and closes it again.
TEST(ProgramFirstSession, HelpAboutShowsTheAboutBoxAndTheEditorsKeyTogglesTheKeyframeEditor)
{
    CProgramSession session("ViewD3D9.dll");
    ASSERT_TRUE(session.WaitForStart());
    EXPECT_EQ(StatusText(session, 0), L"");

    // Help opens with its letter; About is its last item.
    BringToFront(session.Frame());
    Keys({VK_MENU, 'H'});
    ASSERT_NE(session.WaitForPopupMenu(), nullptr) << "Alt+H opened no menu";
    ASSERT_TRUE(WaitUntil([&] { return session.InMenuMode(); }, 10000));
    Keys({VK_END});
    Keys({VK_RETURN});
    const HWND about = session.WaitForDialog(L"About Kinovane");
    ASSERT_NE(about, nullptr) << "Help > About Kinovane... showed no About box";
    EXPECT_EQ(TextOf(GetDlgItem(about, 363)), L"Kinovane 1.3.3");
    EXPECT_EQ(StatusText(session, 0), L"") << "the About box is there: nothing to say";
    session.Screenshot(L"program-about.png");
    BringToFront(about);
    Keys({VK_RETURN});
    EXPECT_TRUE(session.Program().WaitForWindowGone(about, 10000)) << "OK closes the About box";

    // Alt+0 toggles the Keyframe Editor.
    BringToFront(session.Frame());
    Keys({VK_MENU, '0'});
    HWND editor = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] { return (editor = session.Program().FindWindowOf(kDialogClass, L"Keyframe Editor", true)) != nullptr; },
        10000));
    BringToFront(session.Frame());
    Keys({VK_MENU, '0'});
    EXPECT_TRUE(WaitUntil([&] { return editor && !IsWindow(editor); }, 10000)) << "the key again closes the editor";
    EXPECT_TRUE(ClosesWithoutAQuestion(session));
}

// Enter commits the typed name; Ctrl+Z and Ctrl+Y then undo and redo the
// rename in the program, the box following, while text typed and not yet
// committed is the box's own to undo. Leaving the box afterwards commits
// nothing stale.
TEST(ProgramFirstSession, UndoAndRedoTypedIntoACommittedPropertiesBoxReachTheProgram)
{
    OpenedCharacter opened;
    ASSERT_TRUE(opened.Open());
    CProgramSession& session = opened.session;
    const HWND frame = session.Frame();
    const HWND toolbar = MainToolBar(frame);
    const HWND animations = session.TreeNamed(L"Animations");
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    const HWND list = session.PropertiesList();
    ASSERT_TRUE(toolbar && animations && skeleton && list);
    session.ShowTab(animations, kSkeletonTab);
    session.ClickTreeRow(skeleton, L"Head");
    session.EditNameInProperties(list, L"Skull");
    ASSERT_TRUE(session.WaitForTreeRow(skeleton, L"Skull"));
    const HWND box = FindDescendant(list, L"Edit");
    ASSERT_NE(box, nullptr);
    const auto shows = [&](const wchar_t* name) {
        return WaitUntil(
            [&] {
                return TreeItemNamed(session.Program().Process(), skeleton, name) != nullptr &&
                       ControlText(box) == name;
            },
            10000);
    };
    const auto treeAndBox = [&] {
        return ::testing::PrintToString(TreeRows(session.Program().Process(), skeleton)) + " box " +
               ::testing::PrintToString(ControlText(box));
    };

    // The focus stays in the box after Enter.
    Keys({VK_CONTROL, 'Z'});
    EXPECT_TRUE(shows(L"Head")) << "Ctrl+Z did not undo the rename: " << treeAndBox();
    EXPECT_TRUE(WaitUntil([&] { return ButtonEnabled(toolbar, kRedoCommand); }, 10000));
    session.Screenshot(L"program-properties-undo.png");
    Keys({VK_CONTROL, 'Y'});
    EXPECT_TRUE(shows(L"Skull")) << "Ctrl+Y did not redo the rename: " << treeAndBox();

    // Typed and not committed: Ctrl+Z takes back the typing, not the rename.
    Keys({VK_END});
    TypeText(L"X");
    EXPECT_TRUE(WaitUntil([&] { return ControlText(box) == L"SkullX"; }, 10000)) << treeAndBox();
    Keys({VK_CONTROL, 'Z'});
    EXPECT_TRUE(WaitUntil([&] { return ControlText(box) == L"Skull"; }, 10000)) << treeAndBox();
    session.Settle();
    EXPECT_NE(TreeItemNamed(session.Program().Process(), skeleton, L"Skull"), nullptr) << treeAndBox();
    // The box is back at the committed name: the next Ctrl+Z is the program's.
    Keys({VK_CONTROL, 'Z'});
    EXPECT_TRUE(shows(L"Head")) << treeAndBox();

    // The focus leaves the box for the tree: nothing is committed, so the
    // rename stays to be redone.
    session.ClickTreeRow(skeleton, L"Spine");
    session.Settle();
    EXPECT_NE(TreeItemNamed(session.Program().Process(), skeleton, L"Head"), nullptr) << treeAndBox();
    EXPECT_TRUE(ButtonEnabled(toolbar, kRedoCommand)) << "a stale commit cleared the redo";
}

// The frame slider dragged, Play and a frame number typed into the play bar
// show the animation; none of them changes the document, so closing asks
// nothing.
TEST(ProgramFirstSession, WatchingAnAnimationIsNoChange)
{
    OpenedCharacter opened;
    ASSERT_TRUE(opened.Open());
    CProgramSession& session = opened.session;
    const HWND frame = session.Frame();
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session.ClickTreeRow(animations, L"Walk");
    const HWND bar = FindDescendant(frame, L"AnimationView");
    ASSERT_NE(bar, nullptr);
    const HWND playBar = FindDescendant(bar, TOOLBARCLASSNAMEW);
    ASSERT_NE(playBar, nullptr);
    std::vector<HWND> boxes = FindDescendants(bar, [](HWND w) { return IsWindowVisible(w) && ClassOf(w) == L"Edit"; });
    ASSERT_EQ(boxes.size(), 3u);
    std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) { return ScreenRect(a).left < ScreenRect(b).left; });
    const auto frameIn = [](HWND box) { return std::wcstol(ControlText(box).c_str(), nullptr, 10); };
    ASSERT_TRUE(WaitUntil([&] { return frameIn(boxes[2]) == 20; }, 10000)) << "the walk is not in the play bar";

    // The slider dragged from its left end (the first frame) to its middle.
    const std::vector<HWND> sliders = FindDescendants(bar, [](HWND w) { return ClassOf(w) == L"KinovaneRangeSlider"; });
    ASSERT_EQ(sliders.size(), 1u);
    const RECT track = ScreenRect(sliders[0]);
    const long before = frameIn(boxes[0]);
    DragFromTo({track.left + 8, track.top + 5}, {(track.left + track.right) / 2, track.top + 5});
    EXPECT_TRUE(WaitUntil([&] { return frameIn(boxes[0]) != before; }, 10000)) << "the slider did not move";

    // Play until the frame moves on; a second click on Play stops it.
    const long first = frameIn(boxes[0]);
    const RECT play = ToolbarButtonRect(session.Program().Process(), playBar, kPlayForward);
    ASSERT_FALSE(IsRectEmpty(&play));
    const POINT playAt{(play.left + play.right) / 2, (play.top + play.bottom) / 2};
    ClickAt(playAt);
    EXPECT_TRUE(WaitUntil([&] { return frameIn(boxes[0]) != first; }, 10000)) << "Play did not play";
    ClickAt({playAt.x + 3, playAt.y});

    // A frame number typed into the frame box.
    ClickAt(Middle(boxes[0]));
    Keys({VK_HOME});
    Keys({VK_SHIFT, VK_END});
    TypeText(L"7");
    Keys({VK_RETURN});
    session.Settle();
    EXPECT_TRUE(ClosesWithoutAQuestion(session));
}

::testing::AssertionResult OpenedCharacter::OpenInView()
{
    if (::testing::AssertionResult opened = Open(); !opened)
        return opened;
    const HWND view = FindDescendant(session.Frame(), L"KinovaneCharacterView");
    if (!view)
        return ::testing::AssertionFailure() << "no view";
    viewArea = ClientScreenRect(view);
    framed = SteadyPicture(session, viewArea);
    if (!(CharacterShare(*framed) > 0.002))
        return ::testing::AssertionFailure() << "the opened character does not show";
    return ::testing::AssertionSuccess();
}

// The colours of "backface.bmp", the picture laid on faces seen from behind.
constexpr COLORREF kBackFaceColours[] = {RGB(0x96, 0x28, 0x28), RGB(0x5A, 0x5A, 0x5A)};

// Whether a colour lies within `tolerance` of one of the colours in each channel.
bool NearOneOf(COLORREF c, std::initializer_list<COLORREF> colours, int tolerance)
{
    for (COLORREF wanted : colours)
        if (std::abs(GetRValue(c) - GetRValue(wanted)) <= tolerance &&
            std::abs(GetGValue(c) - GetGValue(wanted)) <= tolerance &&
            std::abs(GetBValue(c) - GetBValue(wanted)) <= tolerance)
            return true;
    return false;
}

// The pixels of a picture near one of the colours.
long PixelsNear(const CMemoryBitmap& picture, std::initializer_list<COLORREF> colours, int tolerance)
{
    long count = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            count += NearOneOf(picture.Pixel(x, y), colours, tolerance) ? 1 : 0;
    return count;
}

// The share of the picture's pixels near one of `colours` whose right-hand
// neighbour is near one too: about 1 for stripes or patches of a colour,
// far less for speckle, where neighbouring pixels differ.
double RunShare(const CMemoryBitmap& picture, std::initializer_list<COLORREF> colours, int tolerance)
{
    const auto within = [&](COLORREF c) { return NearOneOf(c, colours, tolerance); };
    long found = 0, runs = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x + 1 < picture.Width(); ++x)
            if (within(picture.Pixel(x, y))) {
                ++found;
                runs += within(picture.Pixel(x + 1, y)) ? 1 : 0;
            }
    return found ? double(runs) / double(found) : 0.0;
}

class ProgramBackFaces : public ::testing::TestWithParam<RendererCase> {};

// Show Backfaces on the opened character drawn textured: the faces it turns towards the
// camera keep their colour, and the face it turns away shows the picture of
// "backface.bmp" in its stripes, not as speckle; the GDI screen, which draws
// no pictures, shows that face white and not the whole character white.
TEST_P(ProgramBackFaces, OnlyTheFaceTurnedAwayShowsThePicture)
{
    const RendererCase& renderer = GetParam();
    const bool gdi = std::string(renderer.screenTxt) == "default";
    OpenedCharacter opened(renderer.screenTxt);
    ASSERT_TRUE(opened.OpenInView());
    CProgramSession& session = opened.session;
    const RECT area = opened.viewArea;
    // The textured drawing, as the character's head was seen.
    session.ChooseMenuItem(kViewMenu, kViewTextured);
    const auto before = SteadyPicture(session, area);
    const double framed = CharacterShare(*before);
    ASSERT_GT(framed, 0.002) << "the textured character does not show";
    const long pixels = long(before->Width()) * before->Height();
    const std::initializer_list<COLORREF> white = {RGB(255, 255, 255)};
    const std::initializer_list<COLORREF> picture = {kBackFaceColours[0], kBackFaceColours[1]};
    const auto shows = [&](const CMemoryBitmap& shot) {
        return gdi ? PixelsNear(shot, white, 4) - PixelsNear(*before, white, 4) : PixelsNear(shot, picture, 12);
    };

    session.ChooseMenuItem(kViewMenu, kViewShowBackfaces);
    long shown = 0;
    const bool appeared = WaitUntil([&] { return (shown = shows(*CopyScreen(area))) > pixels / 100; }, 10000);
    session.Screenshot(std::wstring(L"program-backfaces-") + renderer.tag + L".png");
    if (!gdi)
        session.Screenshot(L"program-backfaces.png");
    EXPECT_TRUE(appeared) << "the face turned away shows " << shown << " pixels of " << pixels;
    const auto after = CopyScreen(area);
    // The faces turned towards the camera are not drawn over.
    const double kept = CharacterShare(*after);
    EXPECT_GT(kept, 0.8 * framed) << "the character covered " << framed << " of the pane, then " << kept;
    if (!gdi) {
        const double runs = RunShare(*after, picture, 12);
        EXPECT_GT(runs, 0.6) << "the picture shows as speckle";
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramBackFaces,
                         ::testing::Values(kRendererCases[0], RendererCase{"default", L"gdi"}),
                         [](const ::testing::TestParamInfo<RendererCase>& info) {
                             return std::string(info.param.tag[0] == L'd' ? "Direct3D9" : "GDI");
                         });

// Two wheel notches over the Perspective pane move the camera along its
// view; Reset View gives the pane its first framing back. The pictures are told
// apart by how much of the pane the character covers, so that the first one
// is taken only once the opened character is on the screen.
TEST(ProgramFirstSession, ResetViewUndoesTheWheel)
{
    OpenedCharacter opened;
    ASSERT_TRUE(opened.OpenInView());
    CProgramSession& session = opened.session;
    const RECT area = opened.viewArea;
    const auto framedPicture = std::move(opened.framed);
    const double framed = CharacterShare(*framedPicture);
    SaveInBuildFolder(*framedPicture, L"program-wheel-framed.png");
    // The wheel goes to the window with the focus: a click on an empty
    // corner of the pane gives it the focus, as a person's hand does.
    BringToFront(session.Frame());
    ClickAt({area.left + 12, area.bottom - 12});
    session.Settle();
    TurnWheel({(area.left + area.right) / 2, (area.top + area.bottom) / 2}, 2);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(CharacterShare(*CopyScreen(area)) - framed) > 0.2 * framed; }, 10000))
        << "the wheel did not move the camera";
    const auto closer = SteadyPicture(session, area);
    const double zoomed = CharacterShare(*closer);
    SaveInBuildFolder(*closer, L"program-wheel-zoomed.png");
    // Two notches bring the camera closer, not to a close-up: the whole
    // character still shows.
    EXPECT_GT(zoomed, 1.2 * framed) << "the character covered " << framed << " of the pane, then " << zoomed;
    EXPECT_FALSE(CharacterTouchesTheEdge(*closer)) << "two notches gave a close-up";
    BringToFront(session.Frame());
    Keys({VK_MENU, 'R'});
    EXPECT_TRUE(WaitUntil([&] { return std::abs(CharacterShare(*CopyScreen(area)) - framed) < 0.1 * framed; }, 10000))
        << "Reset View did not frame the character again";
    const auto again = SteadyPicture(session, area);
    SaveInBuildFolder(*again, L"program-wheel-reset.png");
    EXPECT_LT(DifferingShare(*framedPicture, *again, 8), 0.01) << "Reset View framed the character otherwise";
}

// The sizer above Properties dragged down past the Tools pane leaves
// Properties its caption and a row; hidden and shown again with the
// Window commands' keys, it comes back.
TEST(ProgramFirstSession, APaneKeepsAUsableSizeAndComesBackWhenShown)
{
    CProgramSession session("ViewD3D9.dll");
    ASSERT_TRUE(session.WaitForStart());
    const HWND frame = session.Frame();
    const HWND list = session.PropertiesList();
    ASSERT_NE(list, nullptr);
    const auto usable = [&] {
        const RECT shown = ScreenRect(list);
        return IsWindowVisible(list) && shown.bottom - shown.top >= 18;
    };
    ASSERT_TRUE(usable());
    // The sizer is the band between the pane above and Properties' caption.
    const RECT before = ScreenRect(list);
    const int x = (before.left + before.right) / 2;
    const RECT client = ClientScreenRect(frame);
    BringToFront(frame);
    DragFromTo({x, before.top - kCaptionHeight - 3}, {x, client.bottom - 4});
    session.Settle();
    EXPECT_TRUE(usable()) << "the drag left Properties " << ScreenRect(list).bottom - ScreenRect(list).top << " pixels";

    // Alt+Shift+4 hides it, Alt+4 shows it again.
    Keys({VK_MENU, VK_SHIFT, '4'});
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(list); }, 10000)) << "Alt+Shift+4 left Properties";
    Keys({VK_MENU, '4'});
    EXPECT_TRUE(WaitUntil(usable, 10000)) << "Alt+4 did not bring Properties back";
    session.Screenshot(L"program-panes-restored.png");
}

// A name typed as Unicode key events (as the Open dialog takes them) and a
// character an input method sends as WM_CHAR both reach the Properties box,
// and Enter renames the bone with them.
TEST(ProgramFirstSession, ThePropertiesBoxTakesUnicodeInput)
{
    OpenedCharacter opened;
    ASSERT_TRUE(opened.Open());
    CProgramSession& session = opened.session;
    const HWND animations = session.TreeNamed(L"Animations");
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    const HWND list = session.PropertiesList();
    ASSERT_TRUE(animations && skeleton && list);
    session.ShowTab(animations, kSkeletonTab);
    session.ClickTreeRow(skeleton, L"Head");
    const HWND box = session.SelectPropertyRow(list, L"Name");
    ASSERT_NE(box, nullptr);
    const RECT place = ScreenRect(box);
    ClickAt({place.right - 2, (place.top + place.bottom) / 2});
    for (int i = 0; i < 8; ++i)
        Keys({VK_BACK});
    const std::wstring typed = L"Sch\u00E4del\u982D";
    TypeText(typed);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(box) == typed; }, 10000))
        << ::testing::PrintToString(ControlText(box));
    PostMessageW(box, WM_CHAR, 0x00E9, 1);
    const std::wstring named = typed + L"\u00E9";
    EXPECT_TRUE(WaitUntil([&] { return ControlText(box) == named; }, 10000))
        << ::testing::PrintToString(ControlText(box));
    Keys({VK_RETURN});
    EXPECT_TRUE(session.WaitForTreeRow(skeleton, named))
        << ::testing::PrintToString(TreeRows(session.Program().Process(), skeleton));
}

// A first start on a 1280 x 1024 screen (a 900 x 700 window): Properties
// shows a dozen rows, Output several lines, the trees and the view room of
// their own.
TEST(ProgramFirstSession, TheFirstLayoutShowsEveryPaneReadably)
{
    CProgramSession session("ViewD3D9.dll");
    ASSERT_TRUE(session.WaitForStart());
    const HWND frame = session.Frame();
    // The picture shows the layout once the start-up splash, a dialog
    // without a caption, has gone.
    EXPECT_TRUE(WaitUntil([&] { return session.Program().FindWindowOf(kDialogClass, L"") == nullptr; }, 20000));
    session.Screenshot(L"program-first-layout.png");
    const auto height = [](HWND window) {
        const RECT rect = ScreenRect(window);
        return window && IsWindowVisible(window) ? rect.bottom - rect.top : 0;
    };
    const std::vector<HWND> outputs = FindDescendants(frame, [](HWND w) {
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        return ClassOf(w) == L"Edit" && (style & ES_MULTILINE) && (style & ES_READONLY) && (style & WS_HSCROLL);
    });
    ASSERT_EQ(outputs.size(), 1u) << "the Output window";
    EXPECT_GE(height(session.PropertiesList()), 180) << "Properties";
    EXPECT_GE(height(outputs[0]), 80) << "Output";
    EXPECT_GE(height(session.TreeNamed(L"Animations")), 100) << "the trees";
    EXPECT_GE(height(FindDescendant(frame, L"KinovaneCharacterView")), 300) << "the view";

    // The tabs under the trees keep their captions whole: a tab the strip
    // has to cut gets an even share of it, so the tabs of the longer
    // captions would come out equally wide. "Animations" is the longest,
    // "Model" the shortest.
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    std::vector<int> widths;
    for (int tab = kAnimationsTab; tab <= kTexturesTab; ++tab) {
        const RECT place = TabRectOf(session.Program().Process(), animations, tab);
        widths.push_back(place.right - place.left);
    }
    const int animationsTab = widths[0], skeletonTab = widths[1], modelTab = widths[2], texturesTab = widths[3];
    EXPECT_GT(modelTab, 0);
    EXPECT_GT(animationsTab, skeletonTab) << "Animations and Skeleton share the strip evenly";
    EXPECT_GT(animationsTab, texturesTab) << "Animations and Textures share the strip evenly";
    EXPECT_GT(skeletonTab, modelTab) << "Skeleton and Model share the strip evenly";
    EXPECT_GT(texturesTab, modelTab) << "Textures and Model share the strip evenly";
}
