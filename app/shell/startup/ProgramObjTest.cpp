// Kinovane.exe with the OBJ and 3DS plug-ins, as a person uses them: the
// spider sample imported with its textures, exported as one of the
// "WaveFront OBJ Files", a new character, then File > Import of the export
// shows the same spider; a 3DS scene imported shows its objects as bones.
#include "ProgramSession.h"
#include "ReferenceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kinovane::testing;

namespace {

std::vector<std::wstring> SortedRows(const CProgramSession& session, const wchar_t* tree)
{
    std::vector<std::wstring> rows;
    if (const HWND found = session.TreeNamed(tree))
        rows = TreeRows(session.Program().Process(), found);
    for (std::wstring& row : rows)
        row.erase(0, row.find_first_not_of(L' '));
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool Holds(const std::vector<std::wstring>& rows, const std::wstring& name)
{
    return std::find(rows.begin(), rows.end(), name) != rows.end();
}

// The sample's files beside the ones the test writes, so that the
// textures the MTL file names are found beside each OBJ file.
void CopySamples(const CCharacterFiles& files, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        ASSERT_TRUE(CopyFileA(ReferenceSamplePath(name).c_str(),
                              files.Path(std::string(name).substr(std::string(name).find('/') + 1)).c_str(), FALSE))
            << name;
}

} // namespace

TEST(ProgramObj, TheSpiderImportedExportedAndImportedAgainShowsTheSame)
{
    CCharacterFiles files;
    CopySamples(files, {"OBJ/spider.obj", "OBJ/spider.mtl", "OBJ/SpiderTex.jpg", "OBJ/wal67ar_small.jpg",
                        "OBJ/wal69ar_small.jpg", "OBJ/drkwood2.jpg", "OBJ/engineflare1.jpg", "3DS/test1.3ds",
                        "3DS/IMAGE1.jpg", "3DS/IMAGE2.jpg", "3DS/CWALL02.jpg"});
    CProgramSession session(kRendererCases[0].screenTxt, {L"FmtObj.dll", L"Fmt3ds.dll"});
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = session.CharacterViewOnScreen();
    ASSERT_LT(viewOnScreen.left, viewOnScreen.right) << "no character view";
    session.Settle();
    const auto empty = CopyScreen(viewOnScreen);

    // File > Import of the spider: its materials and groups in the Model
    // tree and the spider in the view.
    session.ChooseMenuItem(kFileMenu, kFileImport);
    HWND dialog = session.WaitForDialog(L"Import");
    ASSERT_NE(dialog, nullptr) << "no Import dialog";
    session.AnswerFileDialog(dialog, files.Path("spider.obj"));
    ASSERT_TRUE(WaitUntil([&] { return Holds(SortedRows(session, L"Model"), L"HLeibTex"); }, 15000))
        << ::testing::PrintToString(SortedRows(session, L"Model"));
    const std::vector<std::wstring> spiderRows = SortedRows(session, L"Model");
    EXPECT_TRUE(Holds(spiderRows, L"Kopf")) << "a group of the file";
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(*empty, *CopyScreen(viewOnScreen), 24) > 0.01;
        },
        10000))
        << "the view shows no spider";
    const HWND animations = session.TreeNamed(L"Animations");
    ASSERT_NE(animations, nullptr);
    session.ShowTab(animations, kTexturesTab);
    session.Screenshot(L"program-import-spider-obj.png");
    const auto spiderView = CopyScreen(viewOnScreen);

    // File > Export as OBJ writes the OBJ and the MTL file beside it.
    session.ChooseMenuItem(kFileMenu, kFileExport);
    dialog = session.WaitForDialog(L"Export");
    ASSERT_NE(dialog, nullptr) << "no Export dialog";
    ASSERT_TRUE(session.ChooseFileType(dialog, L"WaveFront OBJ Files"));
    session.AnswerFileDialog(dialog, files.Path("again.obj"));
    ASSERT_TRUE(
        WaitUntil([&] { return files.Read("again.obj").size() > 10000 && !files.Read("again.mtl").empty(); }, 15000))
        << "no again.obj and again.mtl";

    // File > New, then File > Import of the export: the same rows and view.
    session.ChooseMenuItem(kFileMenu, kFileNew);
    ASSERT_TRUE(WaitUntil([&] { return !Holds(SortedRows(session, L"Model"), L"HLeibTex"); }, 15000));
    session.ChooseMenuItem(kFileMenu, kFileImport);
    dialog = session.WaitForDialog(L"Import");
    ASSERT_NE(dialog, nullptr);
    session.AnswerFileDialog(dialog, files.Path("again.obj"));
    EXPECT_TRUE(WaitUntil([&] { return SortedRows(session, L"Model") == spiderRows; }, 15000))
        << ::testing::PrintToString(SortedRows(session, L"Model"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            session.Settle();
            return DifferingShare(*spiderView, *CopyScreen(viewOnScreen), 24) < 0.002;
        },
        10000))
        << "the view shows the exported spider otherwise";
    session.Screenshot(L"program-import-spider-obj-again.png");

    // A 3DS scene: its nine boxes as bones.
    session.ChooseMenuItem(kFileMenu, kFileNew);
    ASSERT_TRUE(WaitUntil([&] { return !Holds(SortedRows(session, L"Model"), L"HLeibTex"); }, 15000));
    session.ChooseMenuItem(kFileMenu, kFileImport);
    dialog = session.WaitForDialog(L"Import");
    ASSERT_NE(dialog, nullptr);
    session.AnswerFileDialog(dialog, files.Path("test1.3ds"));
    const wchar_t* const boxes[] = {L"Box01", L"Box02", L"Box04", L"Box05", L"Box06",
                                    L"Box07", L"Box08", L"Box09", L"Box10"};
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::wstring> bones = SortedRows(session, L"Skeleton");
            return std::all_of(std::begin(boxes), std::end(boxes), [&](const wchar_t* b) { return Holds(bones, b); });
        },
        15000))
        << ::testing::PrintToString(SortedRows(session, L"Skeleton"));
    // The panes share one place: the hidden tree gives the strip under them.
    session.ShowTab(animations, kSkeletonTab);
    session.Screenshot(L"program-import-test1-3ds.png");

    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (const HWND question = session.WaitForDialog(L"Kinovane")) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}
