/*
 * Drives the Split and Split Edges tools with mouse calls on small flat meshes and checks the mesh
 * records, undo steps and help texts that come out. A test of a cut fills the shared mesh with
 * FillFlat, clears the undo history, copies the records, makes the gesture and compares the
 * records after it. Split's lines are given in world units and pass through Pixel, while Split
 * Edges gets its cursor straight in pixels. Because uv, normals and areas follow from the
 * positions by simple rules, the expected results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "ModelTree.h"
#include "SplitTools.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

// The bit of a face's flags that marks it selected. FillFlat sets no other bit, so the tests can
// compare the whole flags value with it.
constexpr USHORT kSelected = 1;

// Holds world positions in the plane z = 0 as well as pixels. Nothing in the type tells the two
// apart, so a caller has to know which it has.
struct Point {
    float x, y;
};

// Faces in the plane z = 0 whose corners carry uv = position / 2, so that a
// cut point's interpolated uv can be checked against its position.
void FillFlat(IMesh* mesh, const std::vector<Point>& points, const std::vector<std::array<USHORT, 3>>& triangles,
              const std::vector<int>& selected)
{
    std::vector<tagVornVertex> vertices;
    for (const Point& p : points)
        vertices.push_back(Vertex(p.x, p.y, 0));
    std::vector<tagVornTriangle> faces;
    for (size_t f = 0; f < triangles.size(); ++f) {
        tagVornTriangle face = Face(triangles[f][0], triangles[f][1], triangles[f][2]);
        for (int k = 0; k < 3; ++k) {
            // uv and normals belong to a face's corners, not to the vertices, so a shared vertex
            // gets them once in each face: (2, 2) has uv (1, 1) in both faces of kQuad.
            const Point& p = points[face.index[k]];
            face.uv[k] = {p.x / 2, p.y / 2};
            face.normals[k] = {0, 0, 1};
        }
        face.flags = std::count(selected.begin(), selected.end(), int(f)) ? kSelected : 0;
        faces.push_back(face);
    }
    Fill(mesh, vertices, faces);
}

// Half the cross product of the two edges from corner 0, in x and y alone: positive for a
// counter-clockwise face, negative for a clockwise one, 0 for a flat one. (0, 0), (2, 0), (2, 2)
// gives 0.5 * (2 * 2 - 2 * 0) = 2.
float SignedArea(const MeshRecords& r, const tagVornTriangle& f)
{
    const tagVornVertex &a = r.vertices[f.index[0]], &b = r.vertices[f.index[1]], &c = r.vertices[f.index[2]];
    return 0.5f * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// Pixel of a world point in the stand-in view's panes.
Point Pixel(float x, float y)
{
    // Ten pixels to a world unit, the origin at pixel (100, 100) and y running down the screen, so
    // (1, 2) lands on (110, 80).
    return {100 + 10 * x, 100 - 10 * y};
}

// Both outlines run counter-clockwise, so faces that take their corners in that order have a
// positive SignedArea. The tests divide kQuad along its diagonal into the faces (0 1 2) and (0 2
// 3).
const std::vector<Point> kTriangle = {{0, 0}, {2, 0}, {0, 2}};
const std::vector<Point> kQuad = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};

class SplitTools : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        host_->selectedMesh = mesh_;
        host_->makesMeshes = true;
        split_.Attach(new CSplitTool());
        edges_.Attach(new CSplitEdgeTool());
        ASSERT_EQ(split_->Startup(host_.Get(), view_.Get()), S_OK);
        ASSERT_EQ(edges_->Startup(host_.Get(), view_.Get()), S_OK);
    }
    void TearDown() override
    {
        // The tools were started with the fixture's host and view, so they are shut down and
        // released before the base class takes its own parts down.
        split_->Shutdown();
        edges_->Shutdown();
        split_ = nullptr;
        edges_ = nullptr;
        BoneToolFixture::TearDown();
    }
    // A line dragged between two world points.
    void DragLine(Point from, Point to)
    {
        // The release makes no cut. It leaves the quad standing, and the mesh changes when
        // put_Split is called.
        const Point a = Pixel(from.x, from.y), b = Pixel(to.x, to.y);
        ASSERT_EQ(split_->SetStartPoint(1, 3, 0, a.x, a.y), S_OK);
        ASSERT_EQ(split_->SetCurPoint(1, 3, 0, b.x, b.y), S_OK);
        ASSERT_EQ(split_->SetLastPoint(1, 3, 0), S_OK);
    }

    ComPtr<CSplitTool> split_;
    ComPtr<CSplitEdgeTool> edges_;
};

TEST_F(SplitTools, ThePlaneCutsTheSelectedTrianglesIntoPiecesThatCoverThem)
{
    struct Case {
        const char* what;
        std::vector<Point> points;
        std::vector<std::array<USHORT, 3>> faces;
        std::vector<int> selected;
        Point from, to;
        // S_FALSE also covers a plane that lies along an edge: the line x + y = 2 touches two
        // corners of kTriangle but crosses no edge between its ends.
        HRESULT result;
        size_t vertices, faceCount;
    };
    // A face crossed on two edges gives three pieces, one cut through a corner gives two. The line
    // x = 1 meets the two faces of kQuad at (1, 0), (1, 1) and (1, 2): 4 + 3 = 7 vertices, as the
    // point on the shared diagonal is added once, and 2 * 3 = 6 faces. With face 0 alone selected
    // it adds (1, 0) and (1, 1), and three pieces beside the untouched face make 4.
    const Case cases[] = {
        {"a plane through a vertex", kTriangle, {{0, 1, 2}}, {0}, {-1, -1}, {2, 2}, S_OK, 4, 2},
        {"a plane through two vertices", kTriangle, {{0, 1, 2}}, {0}, {3, -1}, {-1, 3}, S_FALSE, 3, 1},
        {"an edge shared by two selected faces", kQuad, {{0, 1, 2}, {0, 2, 3}}, {0, 1}, {1, -1}, {1, 3}, S_OK, 7, 6},
        {"an edge shared with an unselected face", kQuad, {{0, 1, 2}, {0, 2, 3}}, {0}, {1, -1}, {1, 3}, S_OK, 6, 4},
        {"a plane past the faces", kQuad, {{0, 1, 2}, {0, 2, 3}}, {0, 1}, {5, -1}, {5, 3}, S_FALSE, 4, 2},
    };
    for (const Case& c : cases) {
        FillFlat(mesh_.Get(), c.points, c.faces, c.selected);
        // Empties the undo history after the fill, so that the steps counted below are the
        // gesture's own.
        handler_->Clear();
        const MeshRecords before = RecordsOf(mesh_.Get());
        DragLine(c.from, c.to);
        EXPECT_EQ(split_->put_Split(VARIANT_TRUE), c.result) << c.what;
        const MeshRecords after = RecordsOf(mesh_.Get());
        ASSERT_EQ(after.vertices.size(), c.vertices) << c.what;
        ASSERT_EQ(after.faces.size(), c.faceCount) << c.what;
        if (c.result == S_FALSE) {
            EXPECT_TRUE(after == before) << c.what;
            EXPECT_EQ(UndoSteps(), 0) << c.what;
            continue;
        }
        // The unselected faces come first, unchanged.
        size_t unselected = 0;
        for (const tagVornTriangle& face : before.faces)
            if (!(face.flags & kSelected)) {
                const tagVornTriangle& kept = after.faces[unselected++];
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(kept.index[k], face.index[k]) << c.what << ": an unselected face keeps its corners";
                    EXPECT_EQ(kept.uv[k].x, face.uv[k].x) << c.what;
                }
                EXPECT_EQ(kept.flags, face.flags) << c.what;
            }
        float areaBefore = 0, areaAfter = 0;
        for (const tagVornTriangle& face : before.faces)
            if (face.flags & kSelected)
                areaBefore += SignedArea(before, face);
        // The count of unselected faces is now the index of the first piece.
        for (size_t f = unselected; f < after.faces.size(); ++f) {
            const tagVornTriangle& piece = after.faces[f];
            const float area = SignedArea(after, piece);
            EXPECT_GT(area, 0) << c.what << ": piece " << f << " is wound like its face and not flat";
            areaAfter += area;
            EXPECT_EQ(piece.flags, kSelected) << c.what;
            for (int k = 0; k < 3; ++k) {
                const tagVornVertex& v = after.vertices[piece.index[k]];
                EXPECT_NEAR(piece.uv[k].x, v.x / 2, 1e-5f) << c.what << ": uv follows the cut";
                EXPECT_NEAR(piece.uv[k].y, v.y / 2, 1e-5f) << c.what << ": uv follows the cut";
                EXPECT_NEAR(piece.normals[k].z, 1, 1e-5f) << c.what;
            }
        }
        // With each piece known to have a positive area, the sum shows whether one is lost or
        // doubled: for both faces of kQuad it has to stay 4.
        EXPECT_NEAR(areaAfter, areaBefore, 1e-4f) << c.what << ": the pieces cover their faces";
        // The line is written as x - y * dx / dy = constant, which works for an upright line but
        // needs dy other than 0, so a case that cuts must not use a level line. From (-1, -1) to
        // (2, 2) the constant is -1 + 1 = 0, which the added vertex (1, 1) meets.
        for (size_t v = before.vertices.size(); v < after.vertices.size(); ++v)
            EXPECT_NEAR(after.vertices[v].x - after.vertices[v].y * (c.to.x - c.from.x) / (c.to.y - c.from.y),
                        c.from.x - c.from.y * (c.to.x - c.from.x) / (c.to.y - c.from.y), 1e-4f)
                << c.what << ": new vertex " << v << " lies on the line";
        EXPECT_EQ(UndoSteps(), 1) << c.what;
        EXPECT_EQ(LastUndo(), L"Split") << c.what;
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what << ": undo gives the faces back";
    }
}

TEST_F(SplitTools, SplitRefusesWithoutQuadSelectionOrMesh)
{
    FillFlat(mesh_.Get(), kTriangle, {{0, 1, 2}}, {});
    handler_->Clear();
    EXPECT_EQ(split_->put_Split(VARIANT_TRUE), E_FAIL) << "no quad yet";
    // This quad stays for the rest of the test, so the later refusals come from the selection and
    // the mesh, not from a missing quad.
    DragLine({-1, -1}, {2, 2});
    EXPECT_EQ(split_->put_Split(VARIANT_TRUE), E_FAIL) << "no selected face";
    ASSERT_FALSE(host_->helpTexts.empty());
    EXPECT_EQ(host_->helpTexts.back().first, L"Please select at least one triangle");
    host_->selectedMesh = nullptr;
    // The character is held here while the host goes without it, and is put back right after the
    // call. Only with both it and the selected mesh gone is the text about a missing mesh
    // expected.
    const ComPtr<ICharacter> character = host_->character;
    host_->character = nullptr;
    EXPECT_EQ(split_->put_Split(VARIANT_TRUE), E_FAIL);
    host_->character = character;
    EXPECT_EQ(host_->helpTexts.back().first, L"Select a mesh to split its faces.");
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(SplitTools, TheQuadShowsSnappedPointsWhileTheDragKeepsItsOwn)
{
    // The grid has unit spacing: A at (0.4, 0.3) shows at (0, 0) and B at (2.7, 1.6) at (3, 2).
    // Vertex 2 of the quad carries A and vertex 1 carries B.
    view_->snapToGrid = 1;
    DragLine({0.4f, 0.3f}, {2.7f, 1.6f});
    CMeshLock quad(split_->PlaneQuad());
    ASSERT_EQ(quad.vertexCount, 4);
    EXPECT_EQ(quad.vertices[2].x, 0) << "A on the grid";
    EXPECT_EQ(quad.vertices[2].y, 0);
    EXPECT_EQ(quad.vertices[1].x, 3) << "B on the grid";
    EXPECT_EQ(quad.vertices[1].y, 2);
    quad.Unlock();
    // The next point snaps from the raw position, not from the snapped one.
    const Point b = Pixel(2.4f, 1.6f);
    // B moves by -0.3 in x. From the raw 2.7 that gives 2.4, which snaps to 2; added to the
    // snapped 3 it would give 2.7 and snap to 3 again, so this step tells the two apart.
    ASSERT_EQ(split_->SetCurPoint(1, 3, 0, b.x, b.y), S_OK);
    CMeshLock again(split_->PlaneQuad());
    EXPECT_EQ(again.vertices[1].x, 2);
    EXPECT_EQ(again.vertices[2].x, 0);
}

TEST_F(SplitTools, SplitEdgesFindsTheEdgeUnderTheCursor)
{
    struct Case {
        const char* what;
        float tolerance;
        Point cursor; // pixels
        LONG face;    // hovered afterwards, -1 none
        // How far along the edge the nearest point lies, from 0 at its first corner to 1 at its
        // second: pixel x = 102 on the edge from 100 to 120 gives 2 / 20 = 0.1.
        float t;
    };
    // Face 0 (0 1 2) of the quad: edge 0 from pixel (100, 100) to (120, 100).
    const Case cases[] = {
        {"past the end of an edge", 5, {125, 101}, -1, 0},
        {"exactly at the tolerance", 5, {110, 105}, -1, 0},
        {"just inside the tolerance", 5.01f, {110, 105}, 0, 0.5f},
        {"near the first corner", 20, {102, 101}, 0, 0.1f},
    };
    // The distance is to the edge itself, not to its endless line: (125, 101) is 1 pixel off the
    // line but about 5.1 from the end (120, 100). The tolerance is exclusive, so a cursor 5 pixels
    // away is missed at 5 and found at 5.01.
    for (const Case& c : cases) {
        FillFlat(mesh_.Get(), kQuad, {{0, 1, 2}, {0, 2, 3}}, {});
        // Makes the view report face 0 under the cursor whatever the pixel is, so a cursor just
        // outside the quad, such as (110, 105), can still find an edge.
        view_->faceHit = 0;
        ASSERT_EQ(edges_->put_Tolerance(c.tolerance), S_OK);
        LONG handled = 0;
        EXPECT_EQ(edges_->OnSetCursor(3, 0, c.cursor.x, c.cursor.y, &handled), c.face >= 0 ? S_OK : E_FAIL) << c.what;
        EXPECT_EQ(edges_->HoveredFace(), c.face) << c.what;
        EXPECT_EQ(handled, c.face >= 0 ? 1 : 0) << c.what;
        if (c.face >= 0) {
            EXPECT_NEAR(edges_->HoveredT(), c.t, 1e-5f) << c.what;
        }
    }
}

TEST_F(SplitTools, SplitEdgesDividesTheHoveredFaceAndItsNeighboursOnTheEdge)
{
    struct Case {
        const char* what;
        std::vector<Point> points;
        std::vector<std::array<USHORT, 3>> faces;
        Point cursor;
        size_t vertices, faceCount;
        // The position expected for the new vertex, in world units, and the uv expected at each
        // face corner that uses it.
        Point added, midUv;
    };
    // Four faces on the edge 0-1, two on each side and two in each winding, to show that the split
    // reaches more than one neighbour.
    const std::vector<Point> fan = {{0, 0}, {2, 0}, {1, 1}, {1, -1}, {1, 0.5f}, {1, -0.5f}};
    const Case cases[] = {
        {"Adjacent, the cursor near the edge",
         kQuad,
         {{0, 1, 2}, {0, 2, 3}},
         {109.5f, 89.5f},
         5,
         4,
         {1, 1},
         {0.5f, 0.5f}},
        {"Adjacent, the cursor farther away",
         kQuad,
         {{0, 1, 2}, {0, 2, 3}},
         {104, 86},
         5,
         3,
         {0.9f, 0.9f},
         {0.5f, 0.5f}},
        {"an edge of four faces",
         fan,
         {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}},
         {110, 100.5f},
         7,
         8,
         {1, 0},
         {0.5f, 0}},
        {"near one end the uv is the middle's",
         kQuad,
         {{0, 1, 2}, {0, 2, 3}},
         {118, 100.5f},
         5,
         3,
         {1.8f, 0},
         {0.5f, 0}},
    };
    // Both diagonal cases have the same edge nearest, but (109.5, 89.5) is about 0.7 pixels from
    // it and splits both faces, while (104, 86) is about 7.1 away and splits the hovered face
    // alone. In the last case t is 18 / 20 = 0.9, which puts the vertex at x = 1.8 while its uv
    // stays the midpoint's 0.5.
    for (const Case& c : cases) {
        FillFlat(mesh_.Get(), c.points, c.faces, {});
        handler_->Clear();
        view_->faceHit = 0;
        ASSERT_EQ(edges_->put_Tolerance(20), S_OK);
        const MeshRecords before = RecordsOf(mesh_.Get());
        ASSERT_EQ(edges_->SetStartPoint(1, 3, 0, c.cursor.x, c.cursor.y), S_OK);
        const MeshRecords after = RecordsOf(mesh_.Get());
        ASSERT_EQ(after.vertices.size(), c.vertices) << c.what;
        ASSERT_EQ(after.faces.size(), c.faceCount) << c.what;
        // The new vertex is expected behind the old ones, so the old count is its index.
        const USHORT n = USHORT(before.vertices.size());
        EXPECT_NEAR(after.vertices[n].x, c.added.x, 1e-4f) << c.what;
        EXPECT_NEAR(after.vertices[n].y, c.added.y, 1e-4f) << c.what;
        int corners = 0;
        for (const tagVornTriangle& face : after.faces)
            for (int k = 0; k < 3; ++k)
                if (face.index[k] == n) {
                    // The midpoint's uv, wherever along the edge the vertex sits.
                    EXPECT_NEAR(face.uv[k].x, c.midUv.x, 1e-5f) << c.what;
                    EXPECT_NEAR(face.uv[k].y, c.midUv.y, 1e-5f) << c.what;
                    ++corners;
                }
        // Each split face adds one face and leaves two pieces that meet at the new vertex, so the
        // edge of four faces gives 2 * (8 - 4) = 8 corners.
        EXPECT_EQ(size_t(corners), 2 * (c.faceCount - before.faces.size())) << c.what << ": two pieces a split face";
        // Areas are taken without their sign here, so these checks show cover and flat pieces, not
        // winding.
        float areaBefore = 0, areaAfter = 0;
        for (const tagVornTriangle& face : before.faces)
            areaBefore += std::fabs(SignedArea(before, face));
        for (const tagVornTriangle& face : after.faces) {
            EXPECT_GT(std::fabs(SignedArea(after, face)), 1e-6f) << c.what << ": no flat piece";
            areaAfter += std::fabs(SignedArea(after, face));
        }
        EXPECT_NEAR(areaAfter, areaBefore, 1e-4f) << c.what;
        EXPECT_EQ(UndoSteps(), 1) << c.what;
        EXPECT_EQ(LastUndo(), L"Split Edges") << c.what;
    }
}

TEST_F(SplitTools, SplitEdgesAwayFromEveryEdgeChangesNothing)
{
    FillFlat(mesh_.Get(), kQuad, {{0, 1, 2}, {0, 2, 3}}, {});
    handler_->Clear();
    const MeshRecords before = RecordsOf(mesh_.Get());
    // With no face reported under the cursor nothing is split, even though (110, 100) lies right
    // on an edge.
    view_->faceHit = -1;
    ASSERT_EQ(edges_->SetStartPoint(1, 3, 0, 110, 100), S_OK);
    view_->faceHit = 0;
    ASSERT_EQ(edges_->put_Tolerance(2), S_OK);
    // The diagonal is nearest, about 4.2 pixels away, and the other two edges of face 0 are 7
    // away, all beyond the tolerance of 2. A click that finds no edge still returns S_OK.
    ASSERT_EQ(edges_->SetStartPoint(1, 3, 0, 113, 93), S_OK) << "inside the face, far from its edges";
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(SplitTools, AMeshOf65535VerticesIsRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* what;
        // Each gesture checks its own result, as the tools report the refusal differently:
        // put_Split returns E_FAIL, while the Split Edges press returns S_OK and tells the user by
        // the help text alone.
        std::function<void()> gesture;
    };
    const Case cases[] = {
        {"Split",
         [&] {
             DragLine({1, -1}, {1, 3});
             EXPECT_EQ(split_->put_Split(VARIANT_TRUE), E_FAIL);
         }},
        {"Split Edges", [&] { ASSERT_EQ(edges_->SetStartPoint(1, 3, 0, 110, 100.5f), S_OK); }},
    };
    for (const Case& c : cases) {
        // The quad's four corners and filler up to the most a mesh may hold.
        std::vector<Point> points = kQuad;
        // No face uses the filler vertices; they only bring the count to the limit, so that even
        // the single vertex of Split Edges is one too many.
        points.resize(65535, Point{9, 9});
        // Both faces are selected so that Split gets past its selection check and is refused for
        // the vertex count.
        FillFlat(mesh_.Get(), points, {{0, 1, 2}, {0, 2, 3}}, {0, 1});
        handler_->Clear();
        view_->faceHit = 0;
        const MeshRecords before = RecordsOf(mesh_.Get());
        c.gesture();
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what;
        EXPECT_EQ(UndoSteps(), 0) << c.what;
        ASSERT_FALSE(host_->helpTexts.empty()) << c.what;
        EXPECT_EQ(host_->helpTexts.back().first, L"The mesh cannot hold more than 65,535 vertices.") << c.what;
    }
}

} // namespace
} // namespace kinovane::testing
