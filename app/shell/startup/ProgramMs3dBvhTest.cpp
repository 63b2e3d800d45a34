// Kinovane.exe with the MilkShape 3D and BVH plug-ins, as a person uses
// them: File > Import of a textured MS3D model shows it in the view, File >
// Import of a BVH motion file plays it, and the skeleton exported as MS3D
// and as Poser BVH comes back the same through File > Import of each.
#include "ProgramImports.h"
#include "ReferenceFile.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

using namespace kinovane::testing;

TEST(ProgramMs3dBvh, ImportsAModelAndAMotionAndExportsTheSkeletonInBothFormats)
{
    CCharacterFiles files;
    CProgramSession session(kRendererCases[0].screenTxt, {L"FmtMs3d.dll", L"FmtBvh.dll"}, {L"milkshape_ms3d.xml"});
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = session.CharacterViewOnScreen();
    ASSERT_LT(viewOnScreen.left, viewOnScreen.right) << "no character view";
    session.Settle();
    const auto empty = CopyScreen(viewOnScreen);

    // The jeep with its texture beside it.
    ASSERT_TRUE(ImportFile(session, ReferenceSamplePath("MS3D/jeep1.ms3d"), L"Milkshape3D Files"));
    EXPECT_TRUE(WaitUntil([&] { return Rows(session, L"Model").size() > 7; }, 15000))
        << ::testing::PrintToString(Rows(session, L"Model"));
    EXPECT_TRUE(WaitForViewChange(session, *empty, viewOnScreen, 0.02)) << "the view does not show the jeep";
    session.Screenshot(L"program-import-jeep1-ms3d.png");

    // The motion: its skeleton in the tree and its animation playing.
    NewCharacter(session);
    ASSERT_TRUE(ImportFile(session, ReferenceSamplePath("BVH/01_01.bvh"), L"BioVision BVH Files"));
    ASSERT_TRUE(WaitUntil([&] { return Holds(Rows(session, L"Skeleton"), L"RThumb"); }, 20000))
        << ::testing::PrintToString(Rows(session, L"Skeleton"));
    const std::vector<std::wstring> skeleton = Rows(session, L"Skeleton");
    // The figure stands some 30 units tall: View > Zoom Out, the menu's last
    // item, twice brings it whole into the view.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(session.OpenMenu(kViewMenu), nullptr);
        Keys({VK_UP});
        Keys({VK_RETURN});
        WaitUntil([&] { return !session.InMenuMode(); });
    }
    EXPECT_TRUE(session.StepAnimation(L"01_01", 2752, 40, viewOnScreen, L"program-import-01_01-bvh.png"));

    // Exported as MS3D and as Poser BVH, each imported into a new character
    // shows the same skeleton.
    ASSERT_TRUE(ExportFile(session, files.Path("motion.ms3d"), L"Milkshape3D Files"));
    ASSERT_TRUE(WaitUntil([&] { return files.Read("motion.ms3d").size() > 14; }, 15000)) << "no motion.ms3d";
    ASSERT_TRUE(ExportFile(session, files.Path("motion.bvh"), L"Poser BVH Files"));
    ASSERT_TRUE(WaitUntil([&] { return files.Read("motion.bvh").size() > 9; }, 15000)) << "no motion.bvh";
    EXPECT_NE(files.Read("motion.bvh").find("CHANNELS 9 "), std::string::npos);
    const struct {
        const char* file;
        const wchar_t* type;
    } exported[] = {{"motion.ms3d", L"Milkshape3D Files"}, {"motion.bvh", L"Poser BVH Files"}};
    for (const auto& file : exported) {
        NewCharacter(session);
        ASSERT_TRUE(ImportFile(session, files.Path(file.file), file.type)) << file.file;
        EXPECT_TRUE(WaitUntil([&] { return Rows(session, L"Skeleton") == skeleton; }, 20000))
            << file.file << ": " << ::testing::PrintToString(Rows(session, L"Skeleton"));
    }

    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (const HWND question = session.WaitForDialog(L"Kinovane")) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}
