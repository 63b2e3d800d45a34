/*
 * Runs the texture coordinate generators on records filled with a marker value and compares single
 * faces with literal expected coordinates. Faces supplies the records, so a value still at the
 * marker shows a face the generator passed over. Rows of both tables wrap a generator call in the
 * same callable type: the row fixes the shape, the test hands in array and count. One table lists
 * expected faces, the other arguments that must be refused without a write.
 */
#include <gtest/gtest.h>

#include "mesh/MeshRecords.h"
#include "mesh/texcoords/TexCoordGenerators.h"

#include <array>
#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

// Faces whose coordinates were not written keep this value.
constexpr float kUntouched = -7;

// Returns n initialised records with every uv pair at -7. The coordinates expected here lie
// between 0 and 1, and -7 is exact in a float, so EXPECT_EQ can tell an unwritten value.
std::vector<tagVornTriangle> Faces(size_t n)
{
    std::vector<tagVornTriangle> faces(n);
    for (tagVornTriangle& face : faces) {
        // The initialiser runs before the uv loop; in the other order, anything it writes to uv
        // would replace the marker.
        InitTriangleRecord(face);
        for (tagVertex2d& uv : face.uv)
            uv = {kUntouched, kUntouched};
    }
    return faces;
}

using Generator = std::function<HRESULT(tagVornTriangle*, ULONG)>;
using Corners = std::array<float, 6>; // u0 v0 u1 v1 u2 v2

// One face of one generator run. faceCount is what the generator is told, and face must stay below
// it, because the record at index faceCount is the guard behind the run.
struct FaceCase {
    const char* name;
    size_t faceCount;
    Generator generate;
    size_t face;
    Corners expected;
};

// With 4 sides u moves by 1/4 per quad, and a fan's pole sits half a step in: the first sphere fan
// triangle spans u 1 to 0.75 with its pole at 1 - 0.125 = 0.875.
const float kQuarter = 0.25f, kEighth = 0.125f;

// Face numbers follow from the faces before them. The 4 x 4 sphere has 4 fan faces and 8 per band,
// so the bands start at 4 and 12 and the bottom fan at 20. The capped cylinder has 4 + 8 cap
// faces, then 2 x 8 band faces, so 28 opens the second cap. Parity picks a quad's diagonal: with
// 0, triangle A ends below its first corner, with 1 below its second. The 1x2x2 box has 6 quads a
// ring, so u steps by 1/6 and its second row starts at face 12.
const FaceCase kFaceCases[] = {
    // A 1 x 1 x 1 box: four side quads round u, then the top and bottom quads.
    {"box side 0 A",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     0,
     {0, 0, kQuarter, kQuarter, 0, kQuarter}},
    {"box side 0 B",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     1,
     {0, 0, kQuarter, 0, kQuarter, kQuarter}},
    {"box side 3 A",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     6,
     {0.75f, 0, 1, kQuarter, 0.75f, kQuarter}},
    {"box top A",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     8,
     {0.5f, 0.5f, 0.75f, 0.5f, 0.75f, 0.75f}},
    {"box top B",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     9,
     {0.5f, 0.5f, 0.75f, 0.75f, 0.5f, 0.75f}},
    {"box bottom A",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     10,
     {kQuarter, 0.75f, kQuarter, 0.5f, 0, 0.5f}},
    {"box bottom B",
     12,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     11,
     {kQuarter, 0.75f, 0, 0.5f, 0, 0.75f}},
    // Two side rows: the second row's v continues by 0.25 / s2.
    {"box 1x2x2 second side row",
     2 * 6 * 2 + 4 + 4,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 2, 2); },
     12,
     {0, 0.125f, 1.0f / 6, kQuarter, 0, kQuarter}},

    // Sphere of 4 sides and 2 segments: fans only.
    {"sphere top fan 0",
     8,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 2); },
     0,
     {1 - kEighth, 1, 0.75f, 0.5f, 1, 0.5f}},
    {"sphere top fan 3",
     8,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 2); },
     3,
     {kQuarter - kEighth, 1, 0, 0.5f, kQuarter, 0.5f}},
    {"sphere bottom fan 0",
     8,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 2); },
     4,
     {1, 0.5f, 0.75f, 0.5f, 1 - kEighth, 0}},
    // Sphere of 4 sides and 4 segments: band 1 starts with parity 1, band 2 with 0.
    {"sphere band 1 quad 0 A",
     24,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 4); },
     4,
     {1, 0.75f, 0.75f, 0.75f, 0.75f, 0.5f}},
    {"sphere band 1 quad 1 A",
     24,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 4); },
     6,
     {0.75f, 0.75f, 0.5f, 0.75f, 0.75f, 0.5f}},
    {"sphere band 2 quad 0 A",
     24,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 4); },
     12,
     {1, 0.5f, 0.75f, 0.5f, 1, kQuarter}},
    {"sphere band 2 quad 0 B",
     24,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 4); },
     13,
     {0.75f, 0.5f, 0.75f, kQuarter, 1, kQuarter}},
    {"sphere bottom fan after bands",
     24,
     [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 4); },
     20,
     {1, kQuarter, 0.75f, kQuarter, 1 - kEighth, 0}},

    // Cylinder without caps: the first quad has parity 0, the second row starts with 1.
    {"cylinder quad 0 A",
     16,
     [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 2, 4, 2, 0, 1); },
     0,
     {1, 1, 0.75f, 1, 1, 0.5f}},
    {"cylinder quad 0 B",
     16,
     [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 2, 4, 2, 0, 1); },
     1,
     {0.75f, 1, 0.75f, 0.5f, 1, 0.5f}},
    {"cylinder row 1 quad 0 A",
     16,
     [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 2, 4, 2, 0, 1); },
     8,
     {1, 0.5f, 0.75f, 0.5f, 0.75f, 0}},
    // Two cap segments: 4 + 2 x 4 cap faces are skipped; the band starts with parity 2 mod 2 = 0.
    {"cylinder with caps skips the cap",
     40,
     [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 2, 4, 2, 2, 1); },
     11,
     {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},
    {"cylinder with caps first band quad",
     40,
     [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 2, 4, 2, 2, 1); },
     12,
     {1, 1, 0.75f, 1, 1, 0.5f}},
    {"cylinder with caps leaves the second cap",
     40,
     [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 2, 4, 2, 2, 1); },
     28,
     {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched}},

    // Cone with its apex at the far end: one band row, then the apex fan.
    {"cone apex last band",
     12,
     [](auto f, auto n) { return GenerateConeUVs(f, n, 1, 0, 2, 4, 2, 0, 1); },
     0,
     {1, 1, 0.75f, 1, 1, 0.5f}},
    {"cone apex last fan",
     12,
     [](auto f, auto n) { return GenerateConeUVs(f, n, 1, 0, 2, 4, 2, 0, 1); },
     9,
     {0.75f, 0.5f, 0.5f, 0.5f, 0.75f - kEighth, 0}},
    // Cone with its apex first: the fan, then bands from parity 1.
    {"cone apex first fan",
     12,
     [](auto f, auto n) { return GenerateConeUVs(f, n, 0, 1, 2, 4, 2, 0, 1); },
     0,
     {1 - kEighth, 1, 0.75f, 0.5f, 1, 0.5f}},
    {"cone apex first band",
     12,
     [](auto f, auto n) { return GenerateConeUVs(f, n, 0, 1, 2, 4, 2, 0, 1); },
     4,
     {1, 0.5f, 0.75f, 0.5f, 0.75f, 0}},

    // Torus of 4 columns and 3 rows: row i starts with parity i mod 2.
    {"torus row 0",
     24,
     [](auto f, auto n) { return GenerateTorusUVs(f, n, 2, 1, 0, 4, 3); },
     0,
     {1, 1, 0.75f, 1, 1, 2.0f / 3}},
    {"torus row 1",
     24,
     [](auto f, auto n) { return GenerateTorusUVs(f, n, 2, 1, 0, 4, 3); },
     8,
     {1, 2.0f / 3, 0.75f, 2.0f / 3, 0.75f, 1.0f / 3}},
    // Tube of 3 sides and 1 + 1 segments: four rows of 3 quads.
    {"tube row 3",
     24,
     [](auto f, auto n) { return GenerateTubeUVs(f, n, 2, 1, 1, 1, 1, 3); },
     18,
     {1, kQuarter, 2.0f / 3, kQuarter, 2.0f / 3, 0}},

    // Writing stops at the faces given.
    {"box with too few faces writes what is there",
     3,
     [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); },
     2,
     {kQuarter, 0, 0.5f, kQuarter, kQuarter, kQuarter}},
};

// Every row gets fresh records, so no row sees coordinates left by another. The vector is one
// record longer than the generator is told, which makes a write one face too far show up as a
// changed marker.
TEST(TexCoordGenerators, WriteEachPatternAtItsFace)
{
    for (const FaceCase& c : kFaceCases) {
        std::vector<tagVornTriangle> faces = Faces(c.faceCount + 1);
        ASSERT_EQ(c.generate(faces.data(), ULONG(c.faceCount)), S_OK) << c.name;
        const tagVertex2d* uv = faces[c.face].uv;
        const Corners got{uv[0].x, uv[0].y, uv[1].x, uv[1].y, uv[2].x, uv[2].y};
        // The tolerance covers rounding: steps such as 1/3 and 1/6 have no exact float, and
        // repeated addition carries the error along.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.name << " value " << i;
        // The record behind the faces given is never written.
        EXPECT_EQ(faces[c.faceCount].uv[0].x, kUntouched) << c.name;
    }
}

// Radius 0 comes first, so faces 0 to 7 are the apex fan. With 8 sides the first triangle spans u
// 1 to 0.875 and its pole belongs at 0.9375.
TEST(TexCoordGenerators, ApexTrianglesOfAConeHaveThreeDistinctCorners)
{
    std::vector<tagVornTriangle> faces = Faces(8 * 3);
    // The 24 records hold the fan of 8 and one band row of 2 x 8. Three slices have a second band
    // row, but a run that ends before it still answers S_OK.
    ASSERT_EQ(GenerateConeUVs(faces.data(), 24, 0, 1, 2, 8, 3, 0, 0), S_OK);
    for (int t = 0; t < 8; ++t) {
        const tagVertex2d* uv = faces[t].uv;
        // Corner 0 is the pole. As its u is the mean of the other two, it differs from both as
        // soon as those differ from each other.
        EXPECT_NEAR(uv[0].x, (uv[1].x + uv[2].x) / 2, 1e-6) << t;
        EXPECT_NE(uv[1].x, uv[2].x) << t;
        EXPECT_NE(uv[0].y, uv[1].y) << t;
    }
}

struct RefusalCase {
    const char* name;
    Generator generate;
};

// Each row breaks one rule and keeps the others, so a refusal can be traced to that rule. The 47
// and 23 rows ignore the count they are handed and pass one face too few: the torus needs 2 x 8 x
// 3 = 48, the tube 2 x 3 x 2 x (1 + 1) = 24.
const RefusalCase kRefusals[] = {
    {"box s1 0", [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 0, 1, 1); }},
    {"box s3 0", [](auto f, auto n) { return GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 0); }},
    {"sphere 2 sides", [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 2, 4); }},
    {"sphere 1 segment", [](auto f, auto n) { return GenerateSphereUVs(f, n, 1, 4, 1); }},
    {"cylinder 2 sides", [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 1, 2, 1, 0, 0); }},
    {"cylinder 0 slices", [](auto f, auto n) { return GenerateCylinderUVs(f, n, 1, 1, 1, 4, 0, 0, 0); }},
    {"cylinder both radii 0", [](auto f, auto n) { return GenerateCylinderUVs(f, n, 0, 0, 1, 4, 1, 0, 0); }},
    {"cone both radii 0", [](auto f, auto n) { return GenerateConeUVs(f, n, 0, 0, 1, 4, 1, 0, 0); }},
    {"torus 2 rows", [](auto f, auto n) { return GenerateTorusUVs(f, n, 2, 1, 0, 8, 2); }},
    {"torus 0 columns", [](auto f, auto n) { return GenerateTorusUVs(f, n, 2, 1, 0, 0, 3); }},
    {"torus 47 of 48 faces", [](auto f, auto) { return GenerateTorusUVs(f, 47, 2, 1, 0, 8, 3); }},
    {"torus both radii 0", [](auto f, auto n) { return GenerateTorusUVs(f, n, 0, 0, 0, 8, 3); }},
    {"tube 2 sides", [](auto f, auto n) { return GenerateTubeUVs(f, n, 2, 1, 1, 1, 1, 2); }},
    {"tube seg2 0", [](auto f, auto n) { return GenerateTubeUVs(f, n, 2, 1, 1, 1, 0, 3); }},
    {"tube 23 of 24 faces", [](auto f, auto) { return GenerateTubeUVs(f, 23, 2, 1, 1, 1, 1, 3); }},
};

TEST(TexCoordGenerators, RefuseBadArgumentsWithoutWriting)
{
    for (const RefusalCase& c : kRefusals) {
        // 64 records are more than any torus or tube row needs, so only the rows that pass their
        // own count run short of faces.
        std::vector<tagVornTriangle> faces = Faces(64);
        EXPECT_EQ(c.generate(faces.data(), 64), E_INVALIDARG) << c.name;
        for (const tagVornTriangle& face : faces)
            ASSERT_EQ(face.uv[0].x, kUntouched) << c.name;
    }
    // The counterpart of the 47-face row: exactly 48 faces are enough, so the limit is inclusive.
    std::vector<tagVornTriangle> faces = Faces(48);
    EXPECT_EQ(GenerateTorusUVs(faces.data(), 48, 2, 1, 0, 8, 3), S_OK);
}

} // namespace
} // namespace kinovane::testing
