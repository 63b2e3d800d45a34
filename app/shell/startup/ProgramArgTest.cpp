// Kinovane.exe with the ARG plug-in, as a person uses it: the fixture
// character exported as one of the "Kinovane ARG Files", a new character,
// then File > Import of that file shows the same character and plays its
// walk. A damaged file is refused and the imported character stays.
#include "ProgramSession.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

using namespace kinovane::testing;

namespace {

// The rows of the three object trees, each tree's rows in order.
struct TreesShown {
    std::vector<std::wstring> animations, skeleton, model;
    bool operator==(const TreesShown&) const = default;
};

TreesShown Trees(const CProgramSession& session)
{
    TreesShown trees;
    const HANDLE process = session.Program().Process();
    if (const HWND tree = session.TreeNamed(L"Animations"))
        trees.animations = TreeRows(process, tree);
    if (const HWND tree = session.TreeNamed(L"Skeleton"))
        trees.skeleton = TreeRows(process, tree);
    if (const HWND tree = session.TreeNamed(L"Model"))
        trees.model = TreeRows(process, tree);
    return trees;
}

std::string Print(const TreesShown& trees)
{
    return "Animations " + ::testing::PrintToString(trees.animations) + "\nSkeleton " +
           ::testing::PrintToString(trees.skeleton) + "\nModel " + ::testing::PrintToString(trees.model);
}

// Whether a row shows the name, however deep it sits.
bool Holds(const std::vector<std::wstring>& rows, const std::wstring& name)
{
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::wstring& row) { return row.substr(row.find_first_not_of(L' ')) == name; });
}

} // namespace

TEST(ProgramArg, AnExportedArgFileImportedIntoANewCharacterShowsTheSameTreesAndPlays)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[0].screenTxt, {L"FmtArg.dll"});
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    const TreesShown opened = Trees(session);
    ASSERT_TRUE(Holds(opened.skeleton, L"Head") && Holds(opened.animations, L"Walk")) << Print(opened);
    const std::wstring openedCaption = TextOf(frame);
    session.Screenshot(L"program-import-arg-source.png");
    const HWND view = FindDescendant(frame, L"KinovaneCharacterView");
    ASSERT_NE(view, nullptr);
    const RECT viewOnScreen = ClientScreenRect(view);
    const auto sourceView = CopyScreen(viewOnScreen);

    // File > Export with the ARG type chosen writes the file; the document
    // stays the ".ugh" it was.
    session.ChooseMenuItem(kFileMenu, kFileExport);
    const HWND exportDialog = session.WaitForDialog(L"Export");
    ASSERT_NE(exportDialog, nullptr) << "no Export dialog";
    ASSERT_TRUE(session.ChooseFileType(exportDialog, L"Kinovane ARG Files"));
    session.AnswerFileDialog(exportDialog, files.Path("walker.arg"));
    ASSERT_TRUE(WaitUntil([&] { return files.Read("walker.arg").size() > 105; }, 15000)) << "no walker.arg";
    EXPECT_EQ(files.Read("walker.arg").substr(4, 5), "arg00");
    EXPECT_EQ(TextOf(frame), openedCaption);

    // File > New: the trees empty.
    session.ChooseMenuItem(kFileMenu, kFileNew);
    ASSERT_TRUE(WaitUntil([&] { return !Holds(Trees(session).skeleton, L"Head"); }, 15000)) << Print(Trees(session));

    // File > Import of the ARG file: the same trees as the ".ugh" showed.
    session.ChooseMenuItem(kFileMenu, kFileImport);
    const HWND importDialog = session.WaitForDialog(L"Import");
    ASSERT_NE(importDialog, nullptr) << "no Import dialog";
    session.AnswerFileDialog(importDialog, files.Path("walker.arg"));
    TreesShown imported;
    EXPECT_TRUE(WaitUntil([&] { return (imported = Trees(session)) == opened; }, 15000))
        << "opened:\n"
        << Print(opened) << "\nimported:\n"
        << Print(imported);
    EXPECT_NE(TextOf(frame), openedCaption) << "an import is no longer the opened file";
    // The view draws the imported character as it drew the ".ugh".
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(*sourceView, *CopyScreen(viewOnScreen), 24) < 0.002;
        },
        10000))
        << "the view shows the imported character otherwise";
    session.Screenshot(L"program-import-arg.png");

    // The imported walk plays: chosen in its tree, the play bar holds its 20
    // frames, and stepping on moves the frame and the character in the view.
    EXPECT_TRUE(session.StepAnimation(L"Walk", 20, 5, viewOnScreen, L"program-import-arg-played.png"));

    // A damaged ARG file is refused with a message; the imported character stays.
    files.WriteTruncated("walker.arg", "cut.arg");
    const std::wstring importedCaption = TextOf(frame);
    session.ChooseMenuItem(kFileMenu, kFileImport);
    const HWND again = session.WaitForDialog(L"Import");
    ASSERT_NE(again, nullptr);
    session.AnswerFileDialog(again, files.Path("cut.arg"));
    const HWND refused = session.WaitForDialog(nullptr);
    ASSERT_NE(refused, nullptr) << "no message for the damaged file";
    session.Press(refused, VK_RETURN);
    EXPECT_EQ(TextOf(frame), importedCaption);
    EXPECT_EQ(Trees(session), opened) << Print(Trees(session));

    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (const HWND question = session.WaitForDialog(L"Kinovane")) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}
