// Kinovane.exe with the COLLADA and dotXSI plug-ins, as a person uses them:
// File > Import of the duck shows it textured, of Testwuson made COLLADA
// (by assimp when the tests are built) shows its 37 bones, and of a dotXSI
// scene shows its meshes and materials.
#include "ProgramImports.h"
#include "ReferenceFile.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace kinovane::testing;

namespace {

// Two mesh models, a material in the library that the second model also
// names as its global material, and one only the library holds.
const char kScene[] = R"(xsi 0300txt 0032

SI_MaterialLibrary MATLIB {
2,
SI_Material Red {
1.0, 0.0, 0.0, 1.0,
20.0,
1.0, 1.0, 1.0,
0.0, 0.0, 0.0,
2,
0.3, 0.0, 0.0,
}
SI_Material Blue {
0.0, 0.0, 1.0, 1.0,
20.0,
1.0, 1.0, 1.0,
0.0, 0.0, 0.0,
2,
0.0, 0.0, 0.3,
}
}
SI_Model Floor {
SI_Mesh FloorMesh {
SI_Shape FloorShape {
1,
"ORDERED",
4, "POSITION",
-60,-30,-60, 60,-30,-60, 60,-30,60, -60,-30,60,
}
SI_PolygonList FloorFaces {
1, "", "Blue", 4,
4,
0,3,2,1,
}
}
}
SI_Model Tower {
SI_GlobalMaterial {
"Red",
"NODE",
}
SI_Mesh TowerMesh {
SI_Shape TowerShape {
1,
"ORDERED",
5, "POSITION",
30,-30,0, -30,-30,0, 30,0,0, -30,0,0, 30,30,0,
}
SI_TriStripList TowerStrips {
1, "", "Red",
SI_TriangleStrip {
5,
0,1,2,3,4,
}
}
}
}
)";

// The share of the picture's pixels whose colour passes the test.
template <class Test>
double ShareOf(const CMemoryBitmap& picture, Test&& test)
{
    long found = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const COLORREF pixel = picture.Pixel(x, y);
            found += test(GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
        }
    return double(found) / double(picture.Width() * picture.Height());
}

// The tower's red material, lit or in shade.
bool Red(int r, int g, int b)
{
    return r > 120 && g < 90 && b < 90;
}

// The duck's yellow texture; the material alone has no colour of its own.
bool Yellow(int r, int g, int b)
{
    return r > 120 && g > 100 && b < 60;
}

} // namespace

TEST(ProgramColladaXsi, ImportsTheDuckTestwusonsSkeletonAndADotXsiScene)
{
    CCharacterFiles files;
    {
        std::ofstream scene(files.Path("towers.xsi"), std::ios::binary);
        scene << kScene;
    }
    CProgramSession session(kRendererCases[0].screenTxt, {L"FmtCollada.dll", L"FmtXsi.dll"});
    const HWND frame = session.Frame();
    ASSERT_TRUE(session.WaitForStart());
    const RECT viewOnScreen = session.CharacterViewOnScreen();
    ASSERT_LT(viewOnScreen.left, viewOnScreen.right) << "no character view";
    session.Settle();
    const auto empty = CopyScreen(viewOnScreen);

    // The duck with duckCM.tga beside it.
    ASSERT_TRUE(ImportFile(session, ReferenceSamplePath("Collada/duck.dae"), L"Collada 1.5 Files"));
    EXPECT_TRUE(WaitUntil([&] { return Holds(Rows(session, L"Model"), L"blinn3"); }, 15000))
        << ::testing::PrintToString(Rows(session, L"Model"));
    EXPECT_TRUE(WaitForViewChange(session, *empty, viewOnScreen, 0.02)) << "the view does not show the duck";
    EXPECT_GT(ShareOf(*CopyScreen(viewOnScreen), Yellow), 0.1) << "the duck is not textured";
    session.Screenshot(L"program-import-duck-dae.png");

    // The dotXSI scene: both materials and the two models in the view.
    NewCharacter(session);
    session.Settle();
    const auto cleared = CopyScreen(viewOnScreen);
    ASSERT_TRUE(ImportFile(session, files.Path("towers.xsi"), L"SoftImage XSI Files"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::wstring> rows = Rows(session, L"Model");
            return Holds(rows, L"Red") && Holds(rows, L"Blue");
        },
        15000))
        << ::testing::PrintToString(Rows(session, L"Model"));
    EXPECT_TRUE(WaitForViewChange(session, *cleared, viewOnScreen, 0.01)) << "the view does not show the scene";
    EXPECT_GT(ShareOf(*CopyScreen(viewOnScreen), Red), 0.02) << "no red tower in the view";
    session.Screenshot(L"program-import-towers-xsi.png");

    // Testwuson's skin: every joint a bone.
    NewCharacter(session);
    const std::string wuson = kinovane::WideToAnsi(TestProgramFolder()) + "testwuson_collada.dae";
    ASSERT_TRUE(ImportFile(session, wuson, L"Collada 1.5 Files"));
    EXPECT_TRUE(WaitUntil([&] { return Holds(Rows(session, L"Skeleton"), L"Tail01"); }, 20000))
        << ::testing::PrintToString(Rows(session, L"Skeleton"));
    // The tree shows the skeleton, then each bone with its "Joint" row.
    const std::vector<std::wstring> rows = Rows(session, L"Skeleton");
    const auto bones = std::count_if(rows.begin(), rows.end(), [](const std::wstring& row) {
        const std::wstring name = row.substr(std::min(row.size(), row.find_first_not_of(L' ')));
        return name != L"Skeleton" && name != L"Joint";
    });
    EXPECT_EQ(bones, 37) << ::testing::PrintToString(rows);

    PostMessageW(frame, WM_CLOSE, 0, 0);
    if (const HWND question = session.WaitForDialog(L"Kinovane")) {
        BringToFront(question);
        Keys({'N'});
    }
    EXPECT_EQ(session.Program().WaitForExit(), 0);
}
