/*
 * Checks shape builders at two levels: directly on a CMeshBuffer, and through IMesh objects made
 * by NewMesh and read back under a CMeshLock. Small shapes are compared vertex by vertex and face
 * by face, so the numbering is fixed as well as the geometry; larger ones are checked by count
 * formulas, outward normals and texture coordinates recomputed by the matching generator. Tables
 * of refused calls then show what remains after a failure: a CMeshBuffer ends up empty, while a
 * mesh keeps the cube it had. Within a test the builder must have succeeded before its arrays are
 * indexed, which is why build results are asserted and not merely expected.
 */
#include <gtest/gtest.h>

#include "ModelTree.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "mesh/texcoords/TexCoordGenerators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using Triple = std::array<int, 3>;
using Point = std::array<float, 3>;

// Compares corner order exactly, so a triangle that starts at another corner fails even though it
// covers the same area: {5, 4, 0} does not match {0, 5, 4}.
void ExpectFaces(const CMeshBuffer& buffer, const std::vector<Triple>& expected, const char* name)
{
    // A count mismatch has to leave the helper here, because the loop indexes the buffer by the
    // expected size. ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(buffer.faceCount, LONG(expected.size())) << name;
    for (size_t f = 0; f < expected.size(); ++f) {
        const USHORT* index = buffer.faces[f].index;
        EXPECT_EQ((Triple{index[0], index[1], index[2]}), expected[f]) << name << " face " << f;
    }
}

// Order matters here too, since the face tables refer to vertices by their place in this list. The
// tolerance absorbs the rounding of positions that come from sines and cosines.
void ExpectPoints(const CMeshBuffer& buffer, const std::vector<Point>& expected, const char* name)
{
    ASSERT_EQ(buffer.vertexCount, LONG(expected.size())) << name;
    for (size_t v = 0; v < expected.size(); ++v) {
        const tagVornVertex& p = buffer.vertices[v];
        EXPECT_NEAR(p.x, expected[v][0], 1e-5) << name << " vertex " << v;
        EXPECT_NEAR(p.y, expected[v][1], 1e-5) << name << " vertex " << v;
        EXPECT_NEAR(p.z, expected[v][2], 1e-5) << name << " vertex " << v;
    }
}

// Does no range check: v has to be below vertexCount.
tagVertex3d Position(const CMeshBuffer& buffer, int v)
{
    const tagVornVertex& p = buffer.vertices[size_t(v)];
    return {p.x, p.y, p.z};
}

// Every face's normal, from its positions, points away from the centre.
void ExpectOutward(const CMeshBuffer& buffer, tagVertex3d centre, const char* name)
{
    // The test takes the vector from the centre to the face's centroid and wants a positive dot
    // product with the normal. That suits shapes whose faces can all be seen from the centre
    // passed in, such as the boxes, spheres and cylinders here; a tube's inner wall would fail
    // although correctly wound.
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        const USHORT* index = buffer.faces[f].index;
        const tagVertex3d a = Position(buffer, index[0]), b = Position(buffer, index[1]),
                          c = Position(buffer, index[2]);
        tagVertex3d normal;
        // A triangle without area has no direction to test, so the check ends at the first one.
        ASSERT_EQ(ComputeFaceNormal(a, b, c, normal), 1) << name << " face " << f << " is degenerate";
        const float dx = (a.x + b.x + c.x) / 3 - centre.x, dy = (a.y + b.y + c.y) / 3 - centre.y,
                    dz = (a.z + b.z + c.z) / 3 - centre.z;
        EXPECT_GT(normal.x * dx + normal.y * dy + normal.z * dz, 0) << name << " face " << f;
    }
}

// The builder's coordinates are those its generator writes over default
// faces (the faces it leaves alone keep 0, 0).
void ExpectDefaultUVs(const CMeshBuffer& buffer, const std::function<void(tagVornTriangle*, ULONG)>& generate,
                      const char* name)
{
    // The copy keeps indexes and normals as the builder left them and clears only the coordinates,
    // so the generator starts from the same faces without touching the buffer under test.
    std::vector<tagVornTriangle> copy(buffer.faces.get(), buffer.faces.get() + buffer.faceCount);
    for (tagVornTriangle& face : copy)
        for (tagVertex2d& uv : face.uv)
            uv = {0, 0};
    generate(copy.data(), ULONG(copy.size()));
    for (size_t f = 0; f < copy.size(); ++f)
        for (int c = 0; c < 3; ++c) {
            // Exact equality is intended: the same generator with the same arguments repeats the
            // same arithmetic, so a difference means that the builder passed other arguments or
            // changed the coordinates afterwards.
            EXPECT_EQ(buffer.faces[f].uv[c].x, copy[f].uv[c].x) << name << " face " << f << " corner " << c;
            EXPECT_EQ(buffer.faces[f].uv[c].y, copy[f].uv[c].y) << name << " face " << f << " corner " << c;
        }
}

TEST(MeshBuilders, BoxOfOneSegmentHasRingsAndCapsInOrder)
{
    CMeshBuffer box;
    ASSERT_EQ(box.CreateBox(1, 1, 1, 1, 1, 1, FALSE), S_OK);
    // Uncentred, the box runs from the origin to (1, 1, 1). Each ring climbs in y first, then runs
    // along x and comes back down; ring z = 0 takes vertices 0 to 3 and ring z = 1 takes 4 to 7.
    ExpectPoints(box, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
                 "unit box");
    // Two triangles for each of the four ring edges come first, then two for the cap at z = 0 and
    // two for the cap at z = 1. The caps run opposite ways round so that both face out.
    ExpectFaces(box,
                {{0, 5, 4},
                 {0, 1, 5},
                 {1, 6, 5},
                 {1, 2, 6},
                 {2, 7, 6},
                 {2, 3, 7},
                 {3, 4, 7},
                 {3, 0, 4},
                 {0, 3, 2},
                 {0, 2, 1},
                 {4, 5, 6},
                 {4, 6, 7}},
                "unit box");
    ExpectOutward(box, {0.5f, 0.5f, 0.5f}, "unit box");
    ExpectDefaultUVs(
        box, [](auto f, auto n) { GenerateBoxUVs(f, n, 1, 1, 1, 1, 1, 1); }, "unit box");
}

TEST(MeshBuilders, BoxSegmentsGiveRingsAndCapInteriors)
{
    CMeshBuffer box;
    ASSERT_EQ(box.CreateBox(1, 1, 1, 2, 1, 1, FALSE), S_OK);
    // A ring has 2 * (2 + 1) = 6 points and there are two rings. A cap one segment high has no
    // interior point. The faces are 2 * 6 on the sides and 2 * 2 on each cap, 20 in all.
    EXPECT_EQ(box.vertexCount, 12);
    EXPECT_EQ(box.faceCount, 20);
    ExpectPoints(box,
                 {{0, 0, 0},
                  {0, 1, 0},
                  {0.5f, 1, 0},
                  {1, 1, 0},
                  {1, 0, 0},
                  {0.5f, 0, 0},
                  {0, 0, 1},
                  {0, 1, 1},
                  {0.5f, 1, 1},
                  {1, 1, 1},
                  {1, 0, 1},
                  {0.5f, 0, 1}},
                 "2 x 1 x 1");

    // Two by two: one interior point per cap, appended behind the rings.
    ASSERT_EQ(box.CreateBox(1, 1, 1, 2, 2, 1, FALSE), S_OK);
    // Two rings of 8 make 16 vertices, so the interior points are 16 at z = 0 and 17 at z = 1. The
    // sides take 2 * 8 faces and the caps 8 each, which gives 32.
    EXPECT_EQ(box.vertexCount, 18);
    EXPECT_EQ(box.faceCount, 32);
    EXPECT_NEAR(box.vertices[16].x, 0.5f, 1e-6);
    EXPECT_NEAR(box.vertices[16].y, 0.5f, 1e-6);
    EXPECT_NEAR(box.vertices[16].z, 0, 1e-6);
    EXPECT_NEAR(box.vertices[17].z, 1, 1e-6);
    // The first cap's first cell: corner at ring vertex 0, its right neighbour
    // on the bottom edge (7), the interior point (16) and the left edge (1).
    EXPECT_EQ((Triple{box.faces[16].index[0], box.faces[16].index[1], box.faces[16].index[2]}), (Triple{0, 7, 16}));
    // Cap faces start at index 16 because the 16 side faces precede them. Both triangles of the
    // cell share the diagonal from 0 to 16.
    EXPECT_EQ((Triple{box.faces[17].index[0], box.faces[17].index[1], box.faces[17].index[2]}), (Triple{0, 16, 1}));

    struct Case {
        const char* name;
        float w, h, l;
        ULONG sw, sh, sl;
    } cases[] = {{"3 x 2 x 4", 3, 2, 4, 3, 2, 4}, {"flat segments", 2, 1, 0.5f, 5, 1, 2}, {"many", 1, 1, 1, 4, 4, 4}};
    // One buffer serves all cases, so each build must also replace what the previous one left.
    for (const Case& c : cases) {
        ASSERT_EQ(box.CreateBox(c.w, c.h, c.l, c.sw, c.sh, c.sl, TRUE), S_OK) << c.name;
        const LONG ring = LONG(2 * (c.sw + c.sh));
        // For 3 x 2 x 4 a ring has 10 points: 10 * 5 on the rings plus 2 * (2 * 1) inside the caps
        // is 54 vertices, and 2 * 10 * 4 + 4 * 6 is 104 faces.
        EXPECT_EQ(box.vertexCount, ring * LONG(c.sl + 1) + 2 * LONG((c.sw - 1) * (c.sh - 1))) << c.name;
        EXPECT_EQ(box.faceCount, 2 * ring * LONG(c.sl) + 4 * LONG(c.sw * c.sh)) << c.name;
        // These boxes are built centred, so the origin is the point to face away from.
        ExpectOutward(box, {0, 0, 0}, c.name);
        ExpectDefaultUVs(
            box, [&](auto f, auto n) { GenerateBoxUVs(f, n, c.w, c.h, c.l, c.sw, c.sh, c.sl); }, c.name);
    }
}

TEST(MeshBuilders, SphereOfFourSidesAndTwoSegments)
{
    CMeshBuffer sphere;
    ASSERT_EQ(sphere.CreateSphere(1, 4, 2, 360), S_OK);
    // The poles are the first and last vertices, with the single ring of four between them at z =
    // 0.
    ExpectPoints(sphere, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, "sphere");
    // Four triangles fan around pole 0 and four around pole 5. The last one of each fan wraps from
    // ring vertex 4 back to 1, since a full turn stores no duplicate seam vertex.
    ExpectFaces(sphere, {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}},
                "sphere");
    ExpectOutward(sphere, {0, 0, 0}, "sphere");
    ExpectDefaultUVs(
        sphere, [](auto f, auto n) { GenerateSphereUVs(f, n, 1, 4, 2); }, "sphere");

    // Bands alternate their diagonals; all faces still point out.
    ASSERT_EQ(sphere.CreateSphere(2, 7, 5, 360), S_OK);
    // Five segments give four rings of 7 between the two poles. The faces are a fan of 7 at each
    // pole and 2 * 7 in each of the three bands between rings, 56 in all.
    EXPECT_EQ(sphere.vertexCount, 2 + 7 * 4);
    EXPECT_EQ(sphere.faceCount, 2 * 7 + 2 * 7 * 3);
    ExpectOutward(sphere, {0, 0, 0}, "7 x 5 sphere");
    ExpectDefaultUVs(
        sphere, [](auto f, auto n) { GenerateSphereUVs(f, n, 2, 7, 5); }, "7 x 5 sphere");

    // Too few sides and segments are raised to 3 and 2.
    ASSERT_EQ(sphere.CreateSphere(1, 1, 1, 360), S_OK);
    // Two poles and one ring of three make 5 vertices, and two fans of three make 6 faces.
    EXPECT_EQ(sphere.vertexCount, 5);
    EXPECT_EQ(sphere.faceCount, 6);
}

TEST(MeshBuilders, CylinderStripsAlternateAndCapsCloseBothEnds)
{
    CMeshBuffer cylinder;
    ASSERT_EQ(cylinder.CreateCylinder(1, 1, 2, 4, 1, 1, TRUE, 360), S_OK);
    // The ring of the first radius lies at z = +1 and the second at z = -1, half the length to
    // either side of the origin.
    ExpectPoints(cylinder,
                 {{1, 0, 1}, {0, 1, 1}, {-1, 0, 1}, {0, -1, 1}, {1, 0, -1}, {0, 1, -1}, {-1, 0, -1}, {0, -1, -1}},
                 "cylinder");
    // The quad diagonals zigzag round the strip: 1-4, then 1-6, 3-6 and 3-4. After the 8 side
    // faces each cap is a fan from its first ring vertex, which needs 4 - 2 = 2 triangles and no
    // centre vertex.
    ExpectFaces(cylinder,
                {{0, 1, 4},
                 {1, 5, 4},
                 {1, 2, 6},
                 {1, 6, 5},
                 {2, 3, 6},
                 {3, 7, 6},
                 {3, 0, 4},
                 {3, 4, 7},
                 {0, 2, 1},
                 {0, 3, 2},
                 {4, 5, 6},
                 {4, 6, 7}},
                "cylinder");
    ExpectOutward(cylinder, {0, 0, 0}, "cylinder");
    ExpectDefaultUVs(
        cylinder, [](auto f, auto n) { GenerateCylinderUVs(f, n, 1, 1, 2, 4, 1, 0, 1); }, "cylinder");

    // A negative length turns every face over: corners 0 and 1 swap.
    ASSERT_EQ(cylinder.CreateCylinder(1, 1, -2, 4, 1, 1, TRUE, 360), S_OK);
    // Face 0 was {0, 1, 4} for length 2. With the length negated the rings trade ends, which would
    // turn that winding inwards; swapping the first two corners turns it out again.
    EXPECT_EQ((Triple{cylinder.faces[0].index[0], cylinder.faces[0].index[1], cylinder.faces[0].index[2]}),
              (Triple{1, 0, 4}));
    ExpectOutward(cylinder, {0, 0, 0}, "negative length");
}

TEST(MeshBuilders, ConeHasItsApexOnTheAxisAndACapFan)
{
    CMeshBuffer cone;
    ASSERT_EQ(cone.CreateCylinder(1, 0, 2, 8, 1, 1, TRUE, 360), S_OK);
    // The second radius is 0, so that end is one shared apex instead of a ring: 8 + 1 vertices.
    // The faces are one per side plus a fan of 8 - 2 on the only cap. Both counts are asserted
    // because the lines below index up to vertex 8 and face 13.
    ASSERT_EQ(cone.vertexCount, 9);
    ASSERT_EQ(cone.faceCount, 8 + 6);
    EXPECT_NEAR(cone.vertices[8].x, 0, 1e-6);
    EXPECT_NEAR(cone.vertices[8].y, 0, 1e-6);
    EXPECT_NEAR(cone.vertices[8].z, -1, 1e-6);
    // Each side face has the apex as its third corner.
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(cone.faces[f].index[2], 8) << f;
    // The cap faces follow the sides, fan out from ring vertex 0 and look along +z, away from the
    // apex at z = -1.
    for (int f = 8; f < 14; ++f) {
        EXPECT_EQ(cone.faces[f].index[0], 0) << f;
        EXPECT_NEAR(cone.faces[f].faceNormal.z, 1, 1e-5) << f;
    }
    ExpectOutward(cone, {0, 0, 0}, "cone");
    ExpectDefaultUVs(
        cone, [](auto f, auto n) { GenerateConeUVs(f, n, 1, 0, 2, 8, 1, 0, 1); }, "cone");
}

TEST(MeshBuilders, CapRingsAddRingsOnTheEndsAndTheBandSkipsThem)
{
    CMeshBuffer cylinder;
    ASSERT_EQ(cylinder.CreateCylinder(1, 1, 2, 4, 1, 3, FALSE, 360), S_OK);
    // Profile: the centre, two rings on the top, one step down, two rings and the centre at the bottom.
    EXPECT_EQ(cylinder.vertexCount, 1 + 4 * 4 + 1);
    // In order from the top: a fan of 4 round the centre, 8 between the two top rings, 8 down the
    // side, 8 between the bottom rings and a fan of 4. The side band therefore starts at face 12.
    EXPECT_EQ(cylinder.faceCount, 4 + 8 + 8 + 8 + 4);
    // Vertex 0 is the top centre, so the inner ring begins at 1 with radius 0.5 and the outer at 5
    // with radius 1.
    EXPECT_NEAR(cylinder.vertices[1].x, 0.5f, 1e-6);
    EXPECT_NEAR(cylinder.vertices[5].x, 1, 1e-6);
    ExpectOutward(cylinder, {0, 0, 0}, "cap rings");
    ExpectDefaultUVs(
        cylinder, [](auto f, auto n) { GenerateCylinderUVs(f, n, 1, 1, 2, 4, 1, 2, 0); }, "cap rings");
    EXPECT_EQ(cylinder.faces[0].uv[0].x, 0) << "the cap keeps default coordinates";
}

TEST(MeshBuilders, OpenLatheAppendsTheCentresBehindTheRings)
{
    const tagVertex3d profile[] = {{1, 0, 0}, {1, 1, 0}};
    const LatheSegment segment{0, 1};
    CMeshBuffer half;
    ASSERT_EQ(half.Lathe(&segment, 1, profile, 2, 2, 180, FALSE), S_OK);
    // The profile's x becomes the radius and its y becomes z. Two steps over 180 degrees need
    // three points a ring, because the end of an open sweep does not meet its start. The centres
    // are stored as vertices 6 and 7 although no face uses them without caps.
    ExpectPoints(half, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}, {0, 0, 0}, {0, 0, 1}},
                 "half turn");
    ExpectFaces(half, {{0, 1, 3}, {1, 4, 3}, {1, 2, 5}, {1, 5, 4}}, "half turn");
}

// Here sides counts the steps within the sweep, not in a full turn, and closed is the outcome the
// edge check should find.
struct SweptShape {
    const char* name;
    float sweep;
    int sides;
    std::function<HRESULT(CMeshBuffer&)> build;
    bool closed;
};

// Signed volume of the faces: the same sign for every shape wound like the
// builders wind a closed one.
double SignedVolume(const CMeshBuffer& buffer)
{
    // Adds up the tetrahedra between the origin and each face. On a closed mesh the sum does not
    // depend on where the origin lies and its sign gives the winding; on an open one it has no
    // such meaning, so the caller uses it for closed shapes only. Doubles limit the rounding when
    // terms cancel.
    double volume = 0;
    for (LONG f = 0; f < buffer.faceCount; ++f) {
        const USHORT* index = buffer.faces[f].index;
        const tagVertex3d a = Position(buffer, index[0]), b = Position(buffer, index[1]),
                          c = Position(buffer, index[2]);
        volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                   double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                  6;
    }
    return volume;
}

// Swept shapes run from 0 to their sweep and no further: no face reaches
// across more than one step around the axis, and the vertices span the
// sweep exactly. Capped ones are closed (every edge is met once each way, a
// slice by its cut sides) and wound outwards; a closed outline swept without
// caps, as a tube's, keeps its cut sides open.
TEST(MeshBuilders, SweptShapesSpanTheirSweepAndCapsCloseASlice)
{
    // A square outline between radius 1 and 2. Its fourth segment returns from point 3 to point 0,
    // which makes the swept surface a tube.
    const tagVertex3d ring[] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    const LatheSegment outline[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    const SweptShape cases[] = {
        {"whole sphere", 360, 8, [](CMeshBuffer& b) { return b.CreateSphere(1, 8, 4, 360); }, true},
        {"sphere slice 300", 300, 8, [](CMeshBuffer& b) { return b.CreateSphere(1, 8, 4, 300); }, true},
        {"cylinder slice 300", 300, 8, [](CMeshBuffer& b) { return b.CreateCylinder(1, 1, 2, 8, 2, 1, TRUE, 300); },
         true},
        {"cone slice 90", 90, 6, [](CMeshBuffer& b) { return b.CreateCylinder(1, 0, 2, 6, 1, 1, TRUE, 90); }, true},
        {"cylinder slice of negative length", 210, 8,
         [](CMeshBuffer& b) { return b.CreateCylinder(1, 0.5f, -2, 8, 1, 1, TRUE, 210); }, true},
        {"uncapped cylinder slice", 300, 8,
         [](CMeshBuffer& b) { return b.CreateCylinder(1, 1, 2, 8, 1, 1, FALSE, 300); }, false},
        {"tube outline slice without caps", 40, 8,
         [&](CMeshBuffer& b) { return b.Lathe(outline, 4, ring, 4, 8, 40, FALSE); }, false},
    };
    CMeshBuffer whole;
    ASSERT_EQ(whole.CreateSphere(1, 8, 4, 360), S_OK);
    // The sphere serves as reference for the sign, so the check does not depend on which sign the
    // winding convention gives to an outward shape.
    const double outwards = SignedVolume(whole);
    for (const SweptShape& c : cases) {
        CMeshBuffer shape;
        ASSERT_EQ(c.build(shape), S_OK) << c.name;
        // Gives a vertex's angle in degrees from 0 up to 360, or -1 on the axis, where an angle
        // means nothing. Values a little below 0 are rounding at the start of the sweep and stay
        // as they are; adding 360 would move that vertex to the far end.
        const auto angle = [&](int v) {
            const tagVertex3d p = Position(shape, v);
            if (std::hypot(p.x, p.y) < 1e-4)
                return -1.0; // on the axis
            const double degrees = std::atan2(p.y, p.x) * 180 / 3.14159265358979323846;
            return degrees < -0.01 ? degrees + 360 : degrees;
        };
        double low = 360, high = 0;
        const bool slice = c.sweep < 360;
        // For the 300 degree sphere with 8 sides a step is 37.5 degrees.
        const double step = c.sweep / float(c.sides);
        for (LONG f = 0; f < shape.faceCount; ++f) {
            double faceLow = 360, faceHigh = -1;
            for (USHORT v : shape.faces[f].index)
                if (const double a = angle(v); a >= 0)
                    faceLow = std::min(faceLow, a), faceHigh = std::max(faceHigh, a);
            // Still -1 when all three corners lie on the axis, so the face has no angle to
            // contribute.
            if (faceHigh < 0)
                continue;
            // A full turn is exempt: its last step joins 315 degrees to 0 with eight sides, which
            // would read as a spread of 315.
            if (slice) {
                EXPECT_LE(faceHigh - faceLow, step + 0.01) << c.name << " face " << f << " reaches across";
            }
            low = std::min(low, faceLow), high = std::max(high, faceHigh);
        }
        EXPECT_NEAR(low, 0, 0.01) << c.name;
        // A slice has vertices at its very end. In a full turn the last ones stand one step before
        // 360, at 315 for eight sides, because the end reuses the vertices at 0.
        EXPECT_NEAR(high, slice ? c.sweep : 360 - step, 0.01) << c.name;

        // Counts directed edges, so 1-2 and 2-1 are separate keys. In a consistently wound surface
        // neighbouring faces run along their shared edge in opposite directions.
        std::map<std::pair<int, int>, int> edges;
        for (LONG f = 0; f < shape.faceCount; ++f) {
            const USHORT* index = shape.faces[f].index;
            for (int k = 0; k < 3; ++k)
                ++edges[{index[k], index[(k + 1) % 3]}];
        }
        bool closed = true;
        for (const auto& [edge, uses] : edges) {
            // A second use in the same direction means a doubled face or a neighbour wound the
            // other way, which is wrong for open shapes as well.
            EXPECT_EQ(uses, 1) << c.name << " edge " << edge.first << "-" << edge.second << " used twice one way";
            // An edge without its reverse lies on a border, and one such edge is enough to make
            // the shape open.
            closed = closed && edges.count({edge.second, edge.first}) == 1;
        }
        EXPECT_EQ(closed, c.closed) << c.name;
        if (c.closed) {
            EXPECT_GT(SignedVolume(shape) * outwards, 0) << c.name << " is wound inwards";
        }
    }
}

struct RefusedBuild {
    const char* name;
    std::function<HRESULT(CMeshBuffer&)> build;
};

// Covers zero and negative sizes, indexes past the point list, and shapes with more vertices than
// 16-bit face indexes can reach. A box of 200 segments each way would need 800 * 201 = 160800 ring
// vertices alone.
TEST(MeshBuilders, RefusedArgumentsLeaveTheBufferEmpty)
{
    const tagVertex3d points[] = {{1, 0, 0}, {1, 1, 0}};
    // With two points the valid indexes are 0 and 1, so 2 is the first one out of range.
    const LatheSegment outside{0, 2};
    const ULONG badIndex[] = {0, 1, 2};
    const RefusedBuild cases[] = {
        {"box segment 0", [](CMeshBuffer& b) { return b.CreateBox(1, 1, 1, 1, 0, 1, FALSE); }},
        {"box past 65536 vertices", [](CMeshBuffer& b) { return b.CreateBox(1, 1, 1, 200, 200, 200, FALSE); }},
        {"sphere radius 0", [](CMeshBuffer& b) { return b.CreateSphere(0, 8, 4, 360); }},
        {"sphere past 65536 vertices", [](CMeshBuffer& b) { return b.CreateSphere(1, 1000, 1000, 360); }},
        {"cylinder negative radius", [](CMeshBuffer& b) { return b.CreateCylinder(-1, 1, 1, 8, 1, 1, 1, 360); }},
        {"cylinder both radii 0", [](CMeshBuffer& b) { return b.CreateCylinder(0, 0, 1, 8, 1, 1, 1, 360); }},
        {"cylinder no cap ring", [](CMeshBuffer& b) { return b.CreateCylinder(1, 1, 1, 8, 1, 0, 1, 360); }},
        {"lathe segment past the points", [&](CMeshBuffer& b) { return b.Lathe(&outside, 1, points, 2, 8, 360, 0); }},
        {"lathe without sides", [&](CMeshBuffer& b) { return b.Lathe(nullptr, 0, points, 2, 0, 360, 0); }},
        {"triangle index past the points", [&](CMeshBuffer& b) { return b.AddTriangles(points, 2, badIndex, 3); }},
    };
    for (const RefusedBuild& c : cases) {
        CMeshBuffer buffer;
        // Starts from a filled buffer, so that finding it empty proves the refused call cleared
        // it.
        ASSERT_EQ(buffer.CreateBox(1, 1, 1, 1, 1, 1, FALSE), S_OK);
        // AddTriangles is tested from zero counts instead: here the check is that a refused call
        // adds nothing, not that it clears a box.
        if (std::string(c.name).rfind("triangle", 0) == 0)
            buffer.vertexCount = buffer.faceCount = 0;
        EXPECT_EQ(c.build(buffer), E_INVALIDARG) << c.name;
        EXPECT_EQ(buffer.vertexCount, 0) << c.name;
        EXPECT_EQ(buffer.faceCount, 0) << c.name;
    }
}

TEST(MeshPrimitives, CubeCentredSpansMinusHalfToHalfWithNormals)
{
    ComPtr<IMesh> mesh = NewMesh();
    ASSERT_EQ(mesh->CreateCube(1, 1, 1, TRUE), S_OK);
    tagVertex3d min{}, max{};
    ASSERT_EQ(mesh->GetBoundingBox(TRUE, &min, &max), S_OK);
    EXPECT_FLOAT_EQ(min.x, -0.5f);
    EXPECT_FLOAT_EQ(min.z, -0.5f);
    EXPECT_FLOAT_EQ(max.y, 0.5f);
    CMeshLock lock(mesh.Get());
    ASSERT_EQ(lock.faceCount, 12);
    // Corner normals were built: each points out of the box like its face.
    for (LONG f = 0; f < lock.faceCount; ++f)
        for (const tagVertex3d& n : lock.faces[f].normals) {
            const tagVertex3d& fn = lock.faces[f].faceNormal;
            EXPECT_GT(n.x * fn.x + n.y * fn.y + n.z * fn.z, 0) << f;
        }
}

// One row of a refusal table: a call on a mesh that already holds a cube, and the result it must
// return.
struct MeshCall {
    const char* name;
    std::function<HRESULT(IMesh*)> call;
    HRESULT expected;
};

TEST(MeshPrimitives, RefuseWhileLockedAndRefuseNegativeCounts)
{
    const MeshCall cases[] = {
        {"cube", [](IMesh* m) { return m->CreateCube(1, 1, 1, FALSE); }, E_FAIL},
        {"cylinder", [](IMesh* m) { return m->CreateCylinder(1, 1, 1, 8, 1, TRUE); }, E_FAIL},
        {"sphere", [](IMesh* m) { return m->CreateSphere(1, 8, 4); }, E_FAIL},
        {"geosphere", [](IMesh* m) { return m->CreateGeoSphere(1, 2, baseIcosa); }, E_FAIL},
    };
    for (const MeshCall& c : cases) {
        ComPtr<IMesh> mesh = NewMesh();
        ASSERT_EQ(mesh->CreateCube(2, 2, 2, FALSE), S_OK);
        // The arguments in this table are valid, so the held lock is what makes the calls fail.
        CMeshLock lock(mesh.Get());
        EXPECT_EQ(c.call(mesh.Get()), c.expected) << c.name;
        EXPECT_EQ(lock.vertexCount, 8) << c.name;
        // Lets go of the lock before asking the mesh itself for its count; 12 faces show that the
        // cube survived.
        lock.Unlock();
        LONG faces = 0;
        mesh->GetFaceCount(&faces);
        EXPECT_EQ(faces, 12) << c.name << ": the refused call changed the mesh";
    }
    // No lock is held for these, so the arguments alone decide. The last two rows have counts
    // whose product exceeds 32 bits, and the size check has to refuse those too.
    const MeshCall refusals[] = {
        {"negative cylinder sides", [](IMesh* m) { return m->CreateCylinder(1, 1, 1, -8, 1, TRUE); }, E_INVALIDARG},
        {"negative sphere slices", [](IMesh* m) { return m->CreateSphere(1, 8, -4); }, E_INVALIDARG},
        {"geosphere radius 0", [](IMesh* m) { return m->CreateGeoSphere(0, 2, baseIcosa); }, E_INVALIDARG},
        {"geosphere negative subdivisions", [](IMesh* m) { return m->CreateGeoSphere(1, -1, baseIcosa); },
         E_INVALIDARG},
        {"geosphere past 65536 vertices", [](IMesh* m) { return m->CreateGeoSphere(1, 9, baseIcosa); }, E_INVALIDARG},
        // Built aside: the mesh keeps its cube.
        {"sphere past 65536 vertices", [](IMesh* m) { return m->CreateSphere(1, 100000, 100000); }, E_INVALIDARG},
        {"cylinder past 65536 vertices", [](IMesh* m) { return m->CreateCylinder(1, 1, 1, 70000, 70000, TRUE); },
         E_INVALIDARG},
    };
    for (const MeshCall& c : refusals) {
        ComPtr<IMesh> mesh = NewMesh();
        ASSERT_EQ(mesh->CreateCube(2, 2, 2, FALSE), S_OK);
        EXPECT_EQ(c.call(mesh.Get()), c.expected) << c.name;
        LONG faces = 0;
        mesh->GetFaceCount(&faces);
        EXPECT_EQ(faces, 12) << c.name << ": the refused call changed the mesh";
    }
}

TEST(MeshPrimitives, GeoSphereCountsLieOnTheSphere)
{
    struct Case {
        eGeoSphereBaseShape shape;
        LONG subdivisions;
        // Each further level turns a face into four, and a closed mesh of triangles has faces / 2
        // + 2 vertices: icosahedron level 2 has 80 and 42. Level 0 counts as level 1, and the
        // unknown shape value 7 gives the octahedron's 6 and 8.
        LONG vertices, faces;
    } cases[] = {{baseIcosa, 1, 12, 20}, {baseIcosa, 2, 42, 80}, {baseIcosa, 0, 12, 20},           {baseTetra, 1, 4, 4},
                 {baseTetra, 3, 34, 64}, {baseOcta, 2, 18, 32},  {eGeoSphereBaseShape(7), 1, 6, 8}};
    for (const Case& c : cases) {
        ComPtr<IMesh> mesh = NewMesh();
        ASSERT_EQ(mesh->CreateGeoSphere(2, c.subdivisions, c.shape), S_OK) << c.shape << "/" << c.subdivisions;
        CMeshLock lock(mesh.Get());
        EXPECT_EQ(lock.vertexCount, c.vertices) << c.shape << "/" << c.subdivisions;
        EXPECT_EQ(lock.faceCount, c.faces) << c.shape << "/" << c.subdivisions;
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            const tagVornVertex& p = lock.vertices[v];
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2, 1e-5) << v;
        }
        for (LONG f = 0; f < lock.faceCount; ++f) {
            // One corner is enough: all three lie in the face's plane, so their dot products with
            // its normal are equal.
            const tagVornVertex& p = lock.vertices[lock.faces[f].index[0]];
            const tagVertex3d& n = lock.faces[f].faceNormal;
            EXPECT_GT(n.x * p.x + n.y * p.y + n.z * p.z, 0) << "face " << f << " points in";
        }
    }
}

TEST(MeshPrimitives, GeoSphereTurnsYUpAndMapsLongitudeToU)
{
    ComPtr<IMesh> mesh = NewMesh();
    ASSERT_EQ(mesh->CreateGeoSphere(2, 1, baseOcta), S_OK);
    CMeshLock lock(mesh.Get());
    // (x, y, z) becomes (2x, -2z, 2y).
    const Point expected[] = {{2, 0, 0}, {-2, 0, 0}, {0, 0, 2}, {0, 0, -2}, {0, -2, 0}, {0, 2, 0}};
    for (int v = 0; v < 6; ++v) {
        EXPECT_NEAR(lock.vertices[v].x, expected[v][0], 1e-5) << v;
        EXPECT_NEAR(lock.vertices[v].y, expected[v][1], 1e-5) << v;
        EXPECT_NEAR(lock.vertices[v].z, expected[v][2], 1e-5) << v;
    }
    struct UVCase {
        int face;
        // Three u, v pairs in corner order. Vertex 0 has longitude 0 and vertex 4 has 270 degrees,
        // u 0.75. With vertex 0 moved to u 1 their edge covers a quarter of the texture instead of
        // running back across three quarters.
        float uv[6];
    } uvCases[] = {
        // (0, 4, 2) wraps round the seam: its corner at u 0 moves to 1.
        {0, {1, 0.5f, 0.75f, 0.5f, 0.25f, 1}},
        // (0, 2, 5) does not.
        {4, {0, 0.5f, 0.25f, 1, 0.25f, 0.5f}},
    };
    for (const UVCase& c : uvCases)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lock.faces[c.face].uv[k].x, c.uv[2 * k], 1e-6) << c.face << " corner " << k;
            EXPECT_NEAR(lock.faces[c.face].uv[k].y, c.uv[2 * k + 1], 1e-6) << c.face << " corner " << k;
        }
}

TEST(MeshPrimitives, GeoSphereSubdivisionNumbersMidpointsAsEdgesAreMet)
{
    ComPtr<IMesh> mesh = NewMesh();
    ASSERT_EQ(mesh->CreateGeoSphere(1, 2, baseOcta), S_OK);
    CMeshLock lock(mesh.Get());
    // Face 0 (0, 4, 2) meets edges 0-4, 4-2 and 2-0 first: vertices 6, 7 and 8.
    // It becomes (m12, c2, m20) and its copies follow the original faces.
    EXPECT_EQ((Triple{lock.faces[0].index[0], lock.faces[0].index[1], lock.faces[0].index[2]}), (Triple{7, 2, 8}));
    // The 8 original faces keep their slots, so the three extra triangles of face f start at 8 + 3
    // * f: 8 for face 0 and 11 for face 1.
    EXPECT_EQ((Triple{lock.faces[8].index[0], lock.faces[8].index[1], lock.faces[8].index[2]}), (Triple{0, 6, 8}));
    EXPECT_EQ((Triple{lock.faces[9].index[0], lock.faces[9].index[1], lock.faces[9].index[2]}), (Triple{6, 4, 7}));
    EXPECT_EQ((Triple{lock.faces[10].index[0], lock.faces[10].index[1], lock.faces[10].index[2]}), (Triple{6, 7, 8}));
    // Face 1 (2, 4, 1) shares edge 4-2 (vertex 7) and adds 4-1 and 1-2.
    EXPECT_EQ((Triple{lock.faces[11].index[0], lock.faces[11].index[1], lock.faces[11].index[2]}), (Triple{2, 7, 10}));
    // Midpoint of (1, 0, 0) and (0, 0, 1) on the unit sphere, then turned Y up.
    const float h = std::sqrt(0.5f);
    // The midpoint (0.5, 0, 0.5) is pushed out to length 1, giving (h, 0, h), and the turn (x, -z,
    // y) makes that (h, -h, 0).
    EXPECT_NEAR(lock.vertices[6].x, h, 1e-6);
    EXPECT_NEAR(lock.vertices[6].y, -h, 1e-6);
    EXPECT_NEAR(lock.vertices[6].z, 0, 1e-6);
}

} // namespace
} // namespace kinovane::testing
