// Kinovane.exe with the ARG and FBX plug-ins, as a person uses them: the
// walker imported from an ARG file, then File > Export as FBX writes a file
// that assimp reads (the reference check in app/shell/CMakeLists.txt holds
// its counts); File > Import of an FBX sample shows its mesh and skeleton
// and plays its take, and its export comes back the same.
#include "FbxRecords.h"
#include "ProgramImports.h"
#include "ReferenceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kinovane::testing;

TEST(ProgramFbx, TheWalkerImportedFromArgIsExportedAsFbx)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[0].screenTxt, {L"FmtArg.dll", L"FmtFbx.dll"});
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    ASSERT_TRUE(session.OpenFile(files.Path("walker.ugh")));
    ASSERT_TRUE(ExportFile(session, files.Path("walker.arg"), L"Kinovane ARG Files"));
    ASSERT_TRUE(WaitUntil([&] { return files.Read("walker.arg").size() > 105; }, 15000)) << "no walker.arg";

    const std::wstring openedCaption = TextOf(frame);
    ASSERT_TRUE(ImportFile(session, files.Path("walker.arg"), L"Kinovane ARG Files"));
    ASSERT_TRUE(
        WaitUntil([&] { return TextOf(frame) != openedCaption && Holds(Rows(session, L"Skeleton"), L"Head"); }, 15000))
        << "the imported walker";
    ASSERT_TRUE(ExportFile(session, files.Path("walker.fbx"), L"AutoDesk FBX Files")) << "no FBX type to export";
    kinovane::fbx::FbxRecordList top;
    kinovane::ReadError error;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string bytes = files.Read("walker.fbx");
            return kinovane::fbx::ReadFbxRecords(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), top, error);
        },
        15000))
        << "no readable walker.fbx: " << error.what;
    const auto objects = std::find_if(top.begin(), top.end(), [](const auto& r) { return r.name == "Objects"; });
    ASSERT_NE(objects, top.end());
    EXPECT_EQ(std::count_if(objects->children.begin(), objects->children.end(),
                            [](const auto& r) { return r.name == "Model"; }),
              4)
        << "Mesh1 and the three bones";
    EXPECT_TRUE(Holds(Rows(session, L"Skeleton"), L"Head")) << "the character stays as it was";
    // The imported character after its export, the layer's version line in
    // the Output pane.
    session.Settle();
    session.Screenshot(L"program-export-fbx.png");

    // The reference check reads the file the program wrote.
    if (const std::string reference = ReferenceFilePath(); !reference.empty()) {
        EXPECT_TRUE(CopyFileA(files.Path("walker.fbx").c_str(), reference.c_str(), FALSE));
    }

    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (const HWND question = session.WaitForDialog(L"Kinovane")) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}

TEST(ProgramFbx, AnImportedSampleShowsItsMeshAndSkeletonPlaysAndComesBackThroughExport)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[0].screenTxt, {L"FmtFbx.dll"});
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = session.CharacterViewOnScreen();
    ASSERT_LT(viewOnScreen.left, viewOnScreen.right) << "no character view";
    session.Settle();
    const auto empty = CopyScreen(viewOnScreen);

    ASSERT_TRUE(ImportFile(session, ReferenceSamplePath("FBX/huesitos.fbx"), L"AutoDesk FBX Files"));
    ASSERT_TRUE(WaitUntil([&] { return Holds(Rows(session, L"Skeleton"), L"Cylinder"); }, 20000))
        << ::testing::PrintToString(Rows(session, L"Skeleton"));
    EXPECT_TRUE(WaitForViewChange(session, *empty, viewOnScreen, 0.02)) << "the view does not show the mesh";
    const std::vector<std::wstring> skeleton = Rows(session, L"Skeleton");
    // 40 frames at 25 fps: the take's 1.56 s and its first frame.
    EXPECT_TRUE(session.StepAnimation(L"Armature|Action", 40, 20, viewOnScreen, L"program-import-huesitos-fbx.png"));

    // Exported, then imported into a new character: the same skeleton.
    ASSERT_TRUE(ExportFile(session, files.Path("huesitos.fbx"), L"AutoDesk FBX Files"));
    ASSERT_TRUE(WaitUntil([&] { return files.Read("huesitos.fbx").size() > 1000; }, 15000)) << "no huesitos.fbx";
    NewCharacter(session);
    ASSERT_TRUE(ImportFile(session, files.Path("huesitos.fbx"), L"AutoDesk FBX Files"));
    // The export's own mesh node "Mesh1" joins the bones.
    EXPECT_TRUE(WaitUntil([&] { return Holds(Rows(session, L"Skeleton"), L"Mesh1"); }, 20000))
        << ::testing::PrintToString(Rows(session, L"Skeleton"));
    for (const std::wstring& row : skeleton)
        EXPECT_TRUE(Holds(Rows(session, L"Skeleton"), row.substr(row.find_first_not_of(L' '))))
            << "after the round trip: " << ::testing::PrintToString(row);
    EXPECT_TRUE(
        session.StepAnimation(L"Armature|Action", 40, 20, viewOnScreen, L"program-import-huesitos-again-fbx.png"));

    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (const HWND question = session.WaitForDialog(L"Kinovane")) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}
