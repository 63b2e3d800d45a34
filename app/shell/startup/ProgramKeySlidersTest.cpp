// Kinovane.exe's "Keyframe Sliders" window as a person uses it: with the walk
// and a bone chosen in their trees, the Key Sliders command opens the
// window naming them; thirty arrow clicks on the X bar turn the bone's key
// at the current frame, the thumb springs back at the end, and the saved
// file holds the new key; Edit > Undo takes the whole drag back.
#include "ProgramProcess.h"
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

constexpr MenuBarPlace kWindowMenu = MenuBarPlace(9);
constexpr int kWindowKeySliders = 19;
constexpr int kSubject = 1008;
constexpr int kBarX = 252;

} // namespace

TEST(ProgramKeySliders, JogsTheSelectedBonesKeyAsOneUndoStep)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[1].screenTxt);
    const HWND frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));

    const HWND animations = session.TreeNamed(L"Animations");
    const HWND skeleton = session.TreeNamed(L"Skeleton");
    ASSERT_NE(animations, nullptr);
    ASSERT_NE(skeleton, nullptr);
    session.ClickTreeRow(animations, L"Walk");
    session.ShowTab(animations, kSkeletonTab);
    session.ClickTreeRow(skeleton, L"Head");

    // The character as it stands before the jog, its bone chosen.
    const auto saveAs = [&](const char* name) {
        session.ChooseMenuItem(kFileMenu, kFileSaveAs);
        const HWND dialog = session.WaitForDialog(L"Save As");
        ASSERT_NE(dialog, nullptr);
        session.AnswerFileDialog(dialog, files.Path(name));
        ASSERT_TRUE(WaitUntil([&] { return TextOf(frame) == L"Kinovane - " + Wide(files.Path(name)); }));
    };
    saveAs("chosen.ugh");
    const std::vector<std::string> chosen = files.DumpOf("chosen.ugh");

    // Window > Key Sliders.
    session.ChooseMenuItem(kWindowMenu, kWindowKeySliders);
    const HWND sliders = session.WaitForDialog(L"Keyframe Sliders");
    if (!sliders)
        session.Screenshot(L"program-key-sliders-debug.png");
    ASSERT_NE(sliders, nullptr) << "the window did not open: "
                                << ::testing::PrintToString(StatusPartText(session.Program().Process(),
                                                                           FindDescendant(frame, STATUSCLASSNAMEW), 0))
                                << session.Copy().Log();
    const HWND subject = GetDlgItem(sliders, kSubject);
    EXPECT_TRUE(WaitUntil([&] { return ControlText(subject) == L"Modifying keys for: Walk:Head"; }, 10000))
        << ::testing::PrintToString(ControlText(subject));

    const HWND bar = GetDlgItem(sliders, kBarX);
    ASSERT_NE(bar, nullptr);
    const int middle = GetScrollPos(bar, SB_CTL);
    for (int i = 0; i < 30; ++i)
        SendMessageW(sliders, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), middle + 30 * 10000) << "thirty degrees to the right";
    session.Settle();
    session.Screenshot(L"program-key-sliders.png");
    SendMessageW(sliders, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), middle) << "the thumb springs back";

    // Saved, the file holds a rotation key of the head at the frame.
    saveAs("jogged.ugh");
    const std::vector<std::string> jogged = files.DumpOf("jogged.ugh");
    EXPECT_FALSE(jogged == chosen) << "the jog changed no key";
    EXPECT_NE(DumpDifference(chosen, jogged).find("key 1:"), std::string::npos) << DumpDifference(chosen, jogged);

    // One Edit > Undo takes the whole drag back.
    session.ChooseMenuItem(kEditMenu, kEditUndo);
    saveAs("undone.ugh");
    const std::vector<std::string> undone = files.DumpOf("undone.ugh");
    EXPECT_TRUE(undone == chosen) << DumpDifference(chosen, undone);
}
