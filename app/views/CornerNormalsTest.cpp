// The corner normals of a frame: corners that bring one normal to one vertex
// share its skinning and its colour, and every corner's colour is what
// skinning and lighting it alone would give.
#include "CornerNormals.h"

#include <gtest/gtest.h>

#include <map>

namespace kinovane {
namespace {

// Normals facing the head light squarely, edge on and away from it.
const tagVertex3d kToward{0, 0, -1}, kEdge{1, 0, 0}, kAway{0, 0, 1};

// Vertex 1 turns its normals around; the others keep them. Counts calls.
struct CountedSkin {
    int calls = 0;
    auto For(LONG vertex)
    {
        return [this, vertex](const tagVertex3d& n) {
            ++calls;
            return vertex == 1 ? tagVertex3d{-n.x, -n.y, -n.z} : n;
        };
    }
};

TEST(CornerNormals, CornersShareASkinnedNormalOnlyForTheSameVertexAndNormal)
{
    // Three faces over vertices 0, 1, 2, 3; face 2 is flat.
    struct Corner {
        LONG face;
        int c;
        LONG vertex;
        tagVertex3d normal;
    };
    const Corner corners[] = {
        {0, 0, 0, kToward}, {0, 1, 1, kToward}, {0, 2, 2, kEdge}, {1, 0, 0, kToward}, // shares face 0's corner 0
        {1, 1, 2, kAway},   // vertex 2 with another normal: its own
        {1, 2, 3, kToward}, // another vertex with the same normal: its own
    };
    CCornerNormals normals;
    normals.Reset(4, 3);
    CountedSkin skin;
    for (const Corner& k : corners)
        normals.SetCorner(k.face, k.c, k.vertex, k.normal);
    normals.SetFace(2, 1, kAway);
    normals.SkinAll([&](const tagVertex3d& normal, LONG vertex) { return skin.For(vertex)(normal); });
    EXPECT_EQ(skin.calls, 6);
    EXPECT_EQ(normals.DistinctCount(), 6u);

    const HeadLight light = PlainLight(0x00000000, 0x00FFFFFF, CVec3(0, 0, 1));
    const ULONG white = ShadeNormal(light, kToward), black = ShadeNormal(light, kAway);
    ASSERT_NE(white, black);
    std::map<std::size_t, ULONG> expected;
    for (const Corner& k : corners)
        expected[3 * std::size_t(k.face) + std::size_t(k.c)] =
            ShadeNormal(light, CountedSkin().For(k.vertex)(k.normal));
    for (std::size_t k = 6; k < 9; ++k)
        expected[k] = white; // vertex 1 turns kAway toward the light
    EXPECT_EQ(expected[1], black) << "vertex 1 turns its normals";

    struct Case {
        const char* what;
        std::vector<LONG> only;
        bool all;
    };
    const Case cases[] = {{"every face", {}, true}, {"one face listed", {2}, false}, {"all listed", {2, 0, 1}, false}};
    for (const Case& c : cases) {
        // A light in between lights the normals otherwise, so that a colour
        // left from it shows.
        normals.Shade(PlainLight(0x00808080, 0x00000000, CVec3(0, 0, 1)), nullptr);
        const CornerColors colors = normals.Shade(light, c.all ? nullptr : &c.only);
        std::vector<LONG> faces = c.all ? std::vector<LONG>{0, 1, 2} : c.only;
        for (LONG f : faces)
            for (std::size_t k = 3 * std::size_t(f); k < 3 * std::size_t(f) + 3; ++k)
                EXPECT_EQ(colors.Of(k), expected[k]) << c.what << ", corner " << k;
    }
}

TEST(CornerNormals, AListOfFewFacesLightsItsNormalsUnderEachNewLight)
{
    // Ten faces over vertices 0 to 29, each corner its own normal: a list
    // of one face is below what lighting every normal would pay for.
    CCornerNormals normals;
    normals.Reset(30, 10);
    CountedSkin skin;
    for (LONG f = 0; f < 10; ++f)
        for (int c = 0; c < 3; ++c)
            normals.SetCorner(f, c, 3 * f + c, kToward);
    normals.SkinAll([&](const tagVertex3d& normal, LONG vertex) { return skin.For(vertex)(normal); });
    const std::vector<LONG> only{4};
    for (ULONG ambient : {0x00000000u, 0x00404040u, 0x00000000u}) {
        const HeadLight light = PlainLight(ambient, 0x00000000, CVec3(0, 0, 1));
        const CornerColors colors = normals.Shade(light, &only);
        for (std::size_t k = 12; k < 15; ++k)
            EXPECT_EQ(colors.Of(k), ShadeNormal(light, kToward)) << "ambient " << ambient << ", corner " << k;
    }
}

} // namespace
} // namespace kinovane
