/*
 * Exercises the edge table, the vertex-to-face map, its packed counterpart and the link pool on
 * small meshes. Tri makes the faces; FacesOn and the two CornersOf overloads flatten the lists
 * into a vector or a string, so one comparison covers both content and order. The edge table lists
 * places, counted over the faces it took, while the map lists mesh indices; the two differ once a
 * face is left out.
 */
#include <gtest/gtest.h>

#include "mesh/MeshRecords.h"
#include "mesh/VertexFaceMap.h"
#include "mesh/topology/EdgeTable.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Indices and flags are set after the initialiser, so nothing it writes can replace them.
tagVornTriangle Tri(USHORT a, USHORT b, USHORT c, USHORT flags = 0)
{
    tagVornTriangle face;
    InitTriangleRecord(face);
    face.index[0] = a, face.index[1] = b, face.index[2] = c;
    face.flags = flags;
    return face;
}

// The places of the faces on the edge a-b, in list order; empty without the edge.
std::vector<LONG> FacesOn(const CEdgeTable& table, USHORT a, USHORT b)
{
    std::vector<LONG> places;
    const LONG edge = table.Find(a, b);
    if (edge < 0)
        return places;
    // Walks the list from its head. The checks after the loop hold the stored count and tail
    // against what was walked, so each edge found through this helper has them tested too.
    for (const CFaceLink* link = table[edge].firstFace; link; link = link->next)
        places.push_back(link->place);
    EXPECT_EQ(LONG(places.size()), table[edge].faceCount) << a << "-" << b;
    EXPECT_EQ(table[edge].lastFace->place, places.back()) << a << "-" << b;
    return places;
}

// The faces using a vertex as "face:corner" in list order.
std::string CornersOf(const CVertexFaceMap& map, LONG vertex)
{
    std::string text;
    for (const CVertexFaceMap::Link* link = map.Head(vertex); link; link = link->next)
        text += std::to_string(link->face) + ":" + std::to_string(link->corner) + " ";
    return text;
}

std::string CornersOf(const CVertexCorners& corners, LONG vertex)
{
    std::string text;
    // A packed entry is face * 4 + corner, so 9 reads as 2:1. The text has the same form as the
    // map's, which makes the two comparable.
    for (const LONG* at = corners.Begin(vertex); at != corners.End(vertex); ++at)
        text += std::to_string(*at >> 2) + ":" + std::to_string(*at & 3) + " ";
    return text;
}

// The array is null because there is nothing to read, yet the four vertices exist and each must
// answer with an empty list.
TEST(Adjacency, AnEmptyFaceArrayHasNoEdgesAndNoCorners)
{
    CEdgeTable table;
    ASSERT_EQ(table.Build(nullptr, 0, 4, 0, 0), S_OK);
    EXPECT_EQ(table.EdgeCount(), 0);
    EXPECT_EQ(table.FacePlaces(), 0u);
    CVertexFaceMap map;
    ASSERT_EQ(map.Build(4, nullptr, 0, 0), S_OK);
    for (LONG v = 0; v < 4; ++v) {
        EXPECT_EQ(table.FirstEdgeOf(USHORT(v)), -1) << v;
        EXPECT_EQ(map.Head(v), nullptr) << v;
    }
}

TEST(Adjacency, FacesSharingAnEdgeInOppositeDirectionsShareOneRecord)
{
    // A quad of two triangles: 0-1-2 and 2-1-3 run along 1-2 in opposite
    // directions; a third face hangs on 1-2 (not a manifold).
    const std::vector<tagVornTriangle> faces = {Tri(0, 1, 2), Tri(2, 1, 3), Tri(1, 2, 4)};
    CEdgeTable table;
    ASSERT_EQ(table.Build(faces.data(), 2, 5, 0, 0), S_OK);
    EXPECT_EQ(table.EdgeCount(), 5) << "four border edges and the shared one";
    EXPECT_EQ(FacesOn(table, 2, 1), (std::vector<LONG>{0, 1})) << "both faces, in face order";
    EXPECT_EQ(FacesOn(table, 0, 1), (std::vector<LONG>{0}));
    EXPECT_EQ(FacesOn(table, 3, 2), (std::vector<LONG>{1}));
    EXPECT_EQ(table.EdgeOf(0, 1), table.EdgeOf(1, 0)) << "edge 1 of face 0 is edge 0 of face 1";
    const CEdgeTable::Edge& shared = table[table.Find(1, 2)];
    EXPECT_EQ(shared.low, 1);
    EXPECT_EQ(shared.high, 2);

    ASSERT_EQ(table.Build(faces.data(), 3, 5, 0, 0), S_OK) << "a rebuild starts afresh";
    EXPECT_EQ(FacesOn(table, 1, 2), (std::vector<LONG>{0, 1, 2}));
    // Face 1-2-4 adds the edges 2-4 and 1-4 and joins 1-2, which is there already: 5 + 2 = 7.
    EXPECT_EQ(table.EdgeCount(), 7);
}

// Both structures must list a vertex's corners in the same order, even for vertex 3, which face 3
// uses at corners 0 and 1. In the empty mesh all five vertices have nothing to list.
TEST(Adjacency, PackedCornersRunInTheMapsOrder)
{
    // A face that uses one vertex twice, one past the vertex count, an
    // unused vertex (4) and none at all.
    const std::vector<std::vector<tagVornTriangle>> meshes = {
        {Tri(0, 1, 2), Tri(2, 1, 9), Tri(1, 3, 2), Tri(3, 3, 1), Tri(0, 2, 3)}, {}};
    for (const auto& faces : meshes) {
        CVertexFaceMap map;
        ASSERT_EQ(map.Build(5, faces.data(), LONG(faces.size()), 0), S_OK);
        CVertexCorners corners;
        ASSERT_EQ(corners.Build(5, faces.data(), LONG(faces.size())), S_OK);
        ASSERT_EQ(corners.VertexCount(), 5);
        for (LONG v = 0; v < 5; ++v)
            EXPECT_EQ(CornersOf(corners, v), CornersOf(map, v)) << v << " of " << faces.size() << " faces";
    }
    EXPECT_EQ(CVertexCorners().VertexCount(), 0) << "no vertices before a build";
}

// The two structures treat face 2-1-9 differently. The map drops only the corner at 9 and still
// lists face 1 under vertices 2 and 1; the edge table leaves out the whole face, so mesh face 2
// moves up to place 1.
TEST(Adjacency, AnIndexPastTheVertexCountIsLeftOut)
{
    const std::vector<tagVornTriangle> faces = {Tri(0, 1, 2), Tri(2, 1, 9), Tri(1, 3, 2)};
    CVertexFaceMap map;
    ASSERT_EQ(map.Build(4, faces.data(), LONG(faces.size()), 7), S_OK);
    EXPECT_EQ(CornersOf(map, 2), "2:2 1:0 0:2 ") << "latest face first";
    EXPECT_EQ(CornersOf(map, 1), "2:0 1:1 0:1 ");
    EXPECT_EQ(map.Head(2)->mark, 7u);

    CEdgeTable table;
    ASSERT_EQ(table.Build(faces.data(), LONG(faces.size()), 4, 0, 0), S_OK);
    ASSERT_EQ(table.FacePlaces(), 2u) << "the face that reaches vertex 9 is not taken";
    EXPECT_EQ(table.FaceAt(1), 2);
    EXPECT_EQ(FacesOn(table, 1, 2), (std::vector<LONG>{0, 1}));
    EXPECT_EQ(table.Find(2, 9), -1);
}

// Mask and value are both the selected bit, so the hidden bit of the last face plays no part. Mesh
// face 2 is the second one taken and has place 1.
TEST(Adjacency, AMaskedFaceAddsNothing)
{
    const std::vector<tagVornTriangle> faces = {Tri(0, 1, 2, kElementSelected), Tri(2, 1, 3),
                                                Tri(3, 1, 4, kElementSelected | kElementHidden)};
    CEdgeTable table;
    ASSERT_EQ(table.Build(faces.data(), LONG(faces.size()), 5, kElementSelected, kElementSelected), S_OK);
    ASSERT_EQ(table.FacePlaces(), 2u);
    EXPECT_EQ(table.FaceAt(0), 0);
    EXPECT_EQ(table.FaceAt(1), 2);
    EXPECT_EQ(FacesOn(table, 1, 2), (std::vector<LONG>{0})) << "the unselected face is not on the edge";
    EXPECT_EQ(FacesOn(table, 2, 3), std::vector<LONG>{});
    EXPECT_EQ(FacesOn(table, 1, 3), (std::vector<LONG>{1}));
}

TEST(Adjacency, LinksComeFromBlocksKeptBetweenBuilds)
{
    // 1,500 separate triangles need 4,500 links: five blocks, made once.
    std::vector<tagVornTriangle> faces;
    for (USHORT f = 0; f < 1500; ++f)
        faces.push_back(Tri(USHORT(3 * f), USHORT(3 * f + 1), USHORT(3 * f + 2)));
    CEdgeTable table;
    // The second round draws on links already used in the first; a leftover next pointer would
    // show as extra places in FacesOn.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(table.Build(faces.data(), LONG(faces.size()), 4500, 0, 0), S_OK);
        EXPECT_EQ(table.EdgeCount(), 4500);
        EXPECT_EQ(FacesOn(table, 4497, 4499), (std::vector<LONG>{1499})) << "round " << round;
    }
    CLinkPool pool;
    std::vector<CFaceLink*> links;
    // 2 x 1024 + 1 = 2049 links fill two blocks, and the last one opens a third.
    for (size_t i = 0; i < 2 * CLinkPool::kBlockSize + 1; ++i)
        links.push_back(pool.PoolAllocLarge());
    EXPECT_EQ(pool.BlockCount(), 3u);
    pool.Reset();
    EXPECT_EQ(pool.PoolAllocLarge(), links.front()) << "a reset hands the first block out again";
    EXPECT_EQ(pool.BlockCount(), 3u);
}

} // namespace
} // namespace kinovane::testing
