// Picking in a front pane of the view: vertices, faces, bones and the axis
// gizmo found where the pane shows them. The scene: a square of two front
// faces sharing a diagonal, a vertex of no face, and a triangle that turns
// its back to the camera.
#include "CharacterView.h"

#include "CharacterFixture.h"
#include "ContextMenuTool.h"
#include "OutlineGrid.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "com/ComIdentity.h"
#include "VornHitTest.h"
#include "classes/BuiltinClassIDs.h"
#include "model/ModelClassIDs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kinovane {
namespace {

using testing::CViewFixture;
using testing::CViewTestHost;
using testing::FilledCharacter;
using testing::OwnedCharacter;

// SetUp turns this pane to the front view, so the x and y of the scene lie in the plane of the
// picture and a face's winding there decides whether it counts as front.
constexpr SHORT kPane = 0;

// Drains the enumerator one item at a time and keeps its order, which the nearest-first test
// relies on. The loop stops at the first result other than S_OK. A null enumerator gives an empty
// list, so an empty result here does not prove that the call handed out an enumerator.
std::vector<LONG> All(IEnumIndex* items)
{
    std::vector<LONG> out;
    LONG item = 0;
    while (items && items->Next(1, &item, nullptr) == S_OK)
        out.push_back(item);
    return out;
}

// Takes its list by value, so the caller's order survives. Box and outline results go through here
// because the tests fix only which items are found, not their order.
std::vector<LONG> Sorted(std::vector<LONG> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// Holds a view joined to a test host and a character whose default mesh is the scene. The tests
// never write screen coordinates for scene points by hand: they project world points with At and
// pick there, so the expectations do not depend on the pane's size or scale.
class Picking : public ::testing::Test {
protected:
    // The order matters. The character is filled before the host hands it to the view, and the
    // pane gets its layout and direction before BuildScene, which projects points through that
    // pane to decide how each face is wound.
    void SetUp() override
    {
        made_ = testing::Fill(owned_.Get());
        host_.Attach(new CViewTestHost());
        host_->character = ComPtr<ICharacter>(owned_.Get());
        ASSERT_EQ(view()->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
        view()->put_Layout(layout4Corners);
        view()->SetViewDir(kPane, viewFront);
        ASSERT_EQ(view()->QueryInterface(IID_PPV_ARGS(hit_.put())), S_OK);
        ASSERT_EQ(owned_.Get()->GetDefaultMesh(mesh_.put()), S_OK);
        BuildScene();
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order of declaration, so host_ would go before ui_. The
        // query interface is let go and the view is detached from the host here, while both still
        // exist.
        hit_ = nullptr;
        view()->SetEditCharacter(nullptr);
    }
    ICharacterView* view() const { return ui_.Interface(); }

    // Projects one world point into the pane. It uses EXPECT because a gtest ASSERT can only
    // return from a void function; if the projection fails, the failure is recorded and the zeroed
    // point is returned.
    tagVertexScreen At(const tagVertex3d& p)
    {
        tagVertex3d world = p;
        tagVertexScreen s{};
        EXPECT_EQ(view()->WorldToScreen(kPane, &world, 1, &s), S_OK);
        return s;
    }
    // Corners 0 to 2 of a face, ordered so that it faces the camera (or not).
    void Wind(tagVornTriangle& face, const std::vector<tagVornVertex>& v, bool front)
    {
        // Projects one corner of the face as it is ordered now, so this works only once the pane
        // has its layout and direction.
        const auto s = [&](int c) { return At({v[face.index[c]].x, v[face.index[c]].y, v[face.index[c]].z}); };
        const int winding = ScreenWinding(s(0), s(1), s(2));
        // A winding of 0 gives no side to choose. The assertion leaves only this helper, with the
        // face unchanged, and the caller goes on.
        ASSERT_NE(winding, 0);
        // Swapping corners 1 and 2 reverses the winding and keeps corner 0 in place. Only the
        // indices move, so any per-corner data set earlier, such as uv, no longer matches its
        // corner.
        if ((winding == 1) != front) // winding 1 faces the camera in a right-handed view
            std::swap(face.index[1], face.index[2]);
    }
    void BuildScene()
    {
        // Vertices 0 to 3 go round the square, 4 stands alone at (30, 0), and 5 to 7 form the
        // triangle on the left. Tests name these by number, so reordering them changes the
        // expected results throughout.
        const float points[8][3] = {{-10, -10, 0}, {10, -10, 0},  {10, 10, 0},   {-10, 10, 0},
                                    {30, 0, 0},    {-40, -10, 0}, {-20, -10, 0}, {-30, 10, 0}};
        vertices_.assign(8, tagVornVertex{});
        for (int i = 0; i < 8; ++i)
            vertices_[std::size_t(i)].x = points[i][0], vertices_[std::size_t(i)].y = points[i][1],
            vertices_[std::size_t(i)].z = points[i][2];
        std::vector<tagVornTriangle> faces(3);
        // Face 0 is the lower right half of the square and face 1 the upper left. They share the
        // diagonal from vertex 0 to vertex 2, so a point with y below x lies in face 0.
        const USHORT index[3][3] = {{0, 1, 2}, {0, 2, 3}, {5, 6, 7}};
        for (int f = 0; f < 3; ++f) {
            InitTriangleRecord(faces[std::size_t(f)]);
            for (int c = 0; c < 3; ++c) {
                faces[std::size_t(f)].index[c] = index[f][c];
                const tagVornVertex& v = vertices_[index[f][c]];
                // Maps the square's range of -10 to 10 onto 0 to 1: a corner at x = 10 gets (10 +
                // 10) / 20 = 1. The separate triangle falls outside that range, for example -1.5
                // at x = -40.
                faces[std::size_t(f)].uv[c] = {(v.x + 10) / 20, (v.y + 10) / 20};
            }
        }
        Wind(faces[0], vertices_, true);
        Wind(faces[1], vertices_, true);
        Wind(faces[2], vertices_, false);
        // Wind may have swapped two indices without their uv, so the uv are worked out again from
        // the final corner order. Without this pass a swapped face would carry corner 1's uv at
        // corner 2, and the interpolated uv checked later would be wrong.
        for (auto& face : faces)
            for (int c = 0; c < 3; ++c) {
                const tagVornVertex& v = vertices_[face.index[c]];
                face.uv[c] = {(v.x + 10) / 20, (v.y + 10) / 20};
            }
        // Vertex and face numbers in the mesh are the positions in these arrays; the picks are
        // compared against those numbers.
        ASSERT_EQ(mesh_->SetData(vertices_.data(), 8, faces.data(), 3, 0), S_OK);
    }
    // The status is only expected, not asserted, so after a failed pick the list still comes back,
    // empty if nothing was handed out.
    std::vector<LONG> Vertices(float x, float y, float tolerance, ULONG flags)
    {
        ComPtr<IEnumIndex> found;
        EXPECT_EQ(hit_->HitTestVertex(kPane, x, y, tolerance, flags, found.put()), S_OK);
        return All(found.Get());
    }
    // Picks exactly where the vertex is drawn, with a tolerance of 2. The scene's vertices are at
    // least 10 units apart in the world, so a vertex is meant to answer alone. The z of 0 fits the
    // scene, which is flat.
    std::vector<LONG> VerticesNear(int vertex, ULONG flags)
    {
        const tagVertexScreen s = At({vertices_[std::size_t(vertex)].x, vertices_[std::size_t(vertex)].y, 0});
        return Vertices(s.x, s.y, 2, flags);
    }
    // Replaces the whole flag word rather than adding to it, so passing 0 shows the vertex again.
    // It changes the mesh only; the copy in vertices_ keeps its old flags.
    void SetVertexFlags(int vertex, USHORT flags)
    {
        CMeshLock lock(mesh_.Get());
        lock.vertices[vertex].flags = flags;
    }

    // Declared first so that it is destroyed last, after the interfaces taken from the view and
    // the host it was joined to.
    CViewFixture ui_;
    OwnedCharacter owned_;
    FilledCharacter made_;
    ComPtr<CViewTestHost> host_;
    ComPtr<IVornHitTest2> hit_;
    ComPtr<IMesh> mesh_;
    // The positions as they were handed to the mesh, kept so that VerticesNear can project a
    // vertex without locking the mesh.
    std::vector<tagVornVertex> vertices_;
};

TEST_F(Picking, VerticesAreFoundOnceWhereTheyShowAndBackOnlyOnesWithBackFaces)
{
    struct Case {
        int vertex;
        ULONG flags;
        std::vector<LONG> found;
    };
    // Vertex 4 pairs with vertex 5: belonging to no face leaves a vertex pickable with or without
    // back faces, while belonging only to a turned-away face makes it depend on htBackfaces.
    const Case cases[] = {
        {2, 0, {2}},           // shared by two front faces: listed once
        {4, 0, {4}},           // used by no face
        {4, htBackfaces, {4}}, //
        {5, 0, {}},            // used only by a face turned away
        {5, htBackfaces, {5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerticesNear(c.vertex, c.flags), c.found) << "vertex " << c.vertex << " flags " << c.flags;
    // Vertex 2 was found with the same flags in the first case, so the empty list that follows is
    // due to the hidden flag alone.
    SetVertexFlags(2, kElementHidden);
    EXPECT_EQ(VerticesNear(2, 0), std::vector<LONG>{}) << "hidden";
    EXPECT_EQ(VerticesNear(2, htIncludeHidden), std::vector<LONG>{2});
    // Taken after the picks above, which use a mark in the vertex flags as scratch space. A mark
    // left behind would show up here as a changed flag word.
    CMeshLock lock(mesh_.Get());
    for (LONG v = 0; v < lock.vertexCount; ++v)
        EXPECT_EQ(lock.vertices[v].flags & kElementTemp, 0) << "the scratch mark is cleared on vertex " << v;
}

TEST_F(Picking, TheNearestVertexComesFirstAndBoxesOfEitherSignFindTheSame)
{
    // A quarter of the way from vertex 1 to vertex 2 is the world point (10, -5), 5 units from
    // vertex 1 and 15 from vertex 2. Vertices 0 and 4 are both about 20.6 away, a tie, so only the
    // first two places are checked.
    const tagVertexScreen one = At({10, -10, 0}), two = At({10, 10, 0});
    const float x = one.x + (two.x - one.x) * 0.25f, y = one.y + (two.y - one.y) * 0.25f;
    const std::vector<LONG> nearest = Vertices(x, y, 200, 0);
    ASSERT_GE(nearest.size(), 2u);
    EXPECT_EQ(nearest[0], 1);
    EXPECT_EQ(nearest[1], 2);
    // Starts at a value that is neither a valid index nor the -1 of a miss, so a call that fails
    // to write its result is noticed.
    LONG single = -5;
    EXPECT_EQ(hit_->HitTestSingleVertex(kPane, x, y, 200, 0, &single), S_OK);
    EXPECT_EQ(single, 1);
    // With a tolerance of 1 the point is too far from either vertex. A single vertex query reports
    // a miss as S_FALSE with index -1, unlike the single face query, which returns E_FAIL.
    EXPECT_EQ(hit_->HitTestSingleVertex(kPane, x, y, 1, 0, &single), S_FALSE);
    EXPECT_EQ(single, -1);

    // One unit of margin round the square takes its four corners and leaves out vertex 4 at x = 30
    // and the triangle, whose nearest corner is at x = -20.
    const tagVertexScreen low = At({-11, -11, 0}), high = At({11, 11, 0});
    ComPtr<IEnumIndex> forward, backward;
    ASSERT_EQ(hit_->HitTestVertexBox(kPane, low.x, low.y, high.x - low.x, high.y - low.y, 0, forward.put()), S_OK);
    // Starts from the opposite corner, so both the width and the height change sign while the box
    // covers the same area.
    ASSERT_EQ(hit_->HitTestVertexBox(kPane, high.x, high.y, low.x - high.x, low.y - high.y, 0, backward.put()), S_OK);
    const std::vector<LONG> square = Sorted(All(forward.Get()));
    EXPECT_EQ(square, (std::vector<LONG>{0, 1, 2, 3}));
    EXPECT_EQ(Sorted(All(backward.Get())), square);
}

// A box handed over while the view picks gives what the listed box finds,
// each vertex once, over several batches, also when the visitor changes each
// vertex as it comes: hiding it (which the pick leaves out) or toggling it.
TEST_F(Picking, AVisitedBoxHandsOverWhatTheListedBoxFindsEachOnceWhileTheVisitorChangesIt)
{
    // Gives 1600 grid vertices, enough for the pick to need more than one batch, while each index
    // still fits the USHORT of a face corner.
    constexpr LONG kSide = 40;
    // The extra element has index 1600 and stays zeroed, which puts it at the origin, on top of
    // grid vertex 820. Being in no face, it is found whether or not back faces are asked for.
    std::vector<tagVornVertex> grid(size_t(kSide * kSide + 1), tagVornVertex{});
    for (LONG v = 0; v < kSide * kSide; ++v)
        grid[size_t(v)].x = float(v % kSide - kSide / 2), grid[size_t(v)].y = float(v / kSide - kSide / 2);
    std::vector<tagVornTriangle> faces;
    for (LONG row = 0; row + 1 < kSide; ++row)
        for (LONG column = 0; column + 1 < kSide; ++column) {
            const LONG corner = row * kSide + column;
            // Splits each cell along one diagonal. For the first cell the corners are 0, 1, 41 and
            // 0, 41, 40.
            const LONG cell[2][3] = {{corner, corner + 1, corner + kSide + 1},
                                     {corner, corner + kSide + 1, corner + kSide}};
            for (const auto& corners : cell) {
                tagVornTriangle face{};
                InitTriangleRecord(face);
                for (int c = 0; c < 3; ++c)
                    face.index[c] = USHORT(corners[c]);
                // Cells in columns 0 to 4 turn away. Vertices in column 5 also belong to front
                // cells of the next column, so only the vertices of columns 0 to 4 need
                // htBackfaces.
                Wind(face, grid, column >= 5);
                faces.push_back(face);
            }
        }
    // A grid of vertices one unit apart about the origin, the cells of its
    // first five columns turned away from the camera, and a vertex of no face
    // at the middle. The box: every column up to x = 10, the turned-away
    // ones among them.
    const tagVertexScreen low = At({-kSide / 2 - 0.5f, -kSide / 2 - 0.5f, 0}), high = At({10.5f, kSide / 2.0f, 0});
    // Records what is handed over and changes the same vertices through the caller's lock while
    // the visit is still running. This shows whether the pick depends on flags that an earlier
    // batch has already altered.
    struct Visitor final : IVornHitVisitor {
        void STDMETHODCALLTYPE OnHits(const LONG* indices, ULONG count) noexcept override
        {
            ++batches;
            for (ULONG i = 0; i < count; ++i) {
                visited.push_back(indices[i]);
                // Toggling twice restores the flag, so a vertex handed over twice would end up
                // unchanged. Setting it twice leaves no trace; there the comparison of the visited
                // list catches the repeat.
                lock->vertices[indices[i]].flags = USHORT(toggle ? lock->vertices[indices[i]].flags ^ kElementHidden
                                                                 : lock->vertices[indices[i]].flags | kElementHidden);
            }
        }
        // Borrowed, not owned. It must be set before the visit starts and outlive it, because
        // OnHits uses it without a null check.
        CMeshLock* lock = nullptr;
        bool toggle = false;
        std::vector<LONG> visited;
        int batches = 0;
    };
    struct Case {
        const char* what;
        ULONG flags;
        bool toggle;
    };
    // Hiding is paired with picks that skip hidden vertices, and toggling with picks that include
    // them. So in the first pair each handed-over vertex turns into one the pick would leave out.
    const Case cases[] = {
        {"front, each hidden as it comes", 0, false},
        {"back faces too", htBackfaces, false},
        {"hidden ones too, each toggled", htIncludeHidden, true},
        {"everything, each toggled", htBackfaces | htIncludeHidden, true},
    };
    ComPtr<IVornHitVisit> visits;
    ASSERT_EQ(view()->QueryInterface(IID_PPV_ARGS(visits.put())), S_OK);
    for (const Case& c : cases) {
        // Every seventh vertex starts hidden.
        for (LONG v = 0; v < LONG(grid.size()); ++v)
            grid[size_t(v)].flags = v % 7 ? 0 : kElementHidden;
        // Loads the starting flags anew, undoing what the previous case's visitor changed. The
        // grid array itself is never touched by the visitor, which lets the check below use it as
        // the state before the visit.
        ASSERT_EQ(mesh_->SetData(grid.data(), LONG(grid.size()), faces.data(), LONG(faces.size()), 0), S_OK);
        ComPtr<IEnumIndex> found;
        // The listed pick runs before the visitor changes anything, so both picks start from the
        // same flags.
        ASSERT_EQ(hit_->HitTestVertexBox(kPane, low.x, low.y, high.x - low.x, high.y - low.y, c.flags, found.put()),
                  S_OK);
        const std::vector<LONG> listed = Sorted(All(found.Get()));
        // Guards against a box that finds too little to fill several batches. The smallest case
        // has 26 columns of 40 rows, 1040 vertices, less about a seventh that start hidden, so
        // roughly 890 remain.
        ASSERT_GT(listed.size(), 600u) << c.what;
        // Index 1600 is not a multiple of 7, so the loose vertex starts visible and belongs in the
        // list in all four cases.
        EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), kSide * kSide)) << c.what;

        // Held across the visit, since the visitor writes through it, and read again afterwards
        // for the final flags.
        CMeshLock lock(mesh_.Get());
        Visitor visitor;
        visitor.lock = &lock;
        visitor.toggle = c.toggle;
        ASSERT_EQ(visits->VisitVertexBox(kPane, low.x, low.y, high.x - low.x, high.y - low.y, c.flags, &visitor), S_OK);
        // With a single batch nothing could be picked after a change, and the test would prove
        // nothing about changes made during the visit.
        EXPECT_GT(visitor.batches, 1) << c.what;
        EXPECT_EQ(Sorted(visitor.visited), listed) << c.what;
        // Checks the whole mesh, so a vertex outside the result must keep its starting flags.
        // Vertex 14 starts hidden at (-6, -20): the first case skips it and it stays hidden, while
        // a toggling case visits it and leaves it visible.
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            const bool visited = std::binary_search(listed.begin(), listed.end(), v);
            const USHORT was = grid[size_t(v)].flags;
            const USHORT expected = visited ? USHORT(c.toggle ? was ^ kElementHidden : was | kElementHidden) : was;
            ASSERT_EQ(lock.vertices[v].flags, expected) << c.what << ", vertex " << v;
        }
    }
    EXPECT_EQ(visits->VisitVertexBox(kPane, 0, 0, 5, 5, 0, nullptr), E_POINTER);
}

TEST_F(Picking, FacesUnderAPointGiveTheirPointAndUvButNotOnAnEdgeOrFromBehind)
{
    // A point inside the lower right face of the square: world (5, -3).
    const tagVertexScreen inside = At({5, -3, 0});
    LONG face = -5;
    tagVertex3d pos{};
    tagVertex2d uv{};
    // At (5, -3) the uv is (5 + 10) / 20 = 0.75 and (-3 + 10) / 20 = 0.35. A wrong pairing of uv
    // with corners would show here even if the face index were right.
    ASSERT_EQ(hit_->HitTestSingleFace(kPane, inside.x, inside.y, 0, &face, &pos, &uv), S_OK);
    EXPECT_EQ(face, 0);
    EXPECT_NEAR(pos.x, 5, 1e-3f);
    EXPECT_NEAR(pos.y, -3, 1e-3f);
    EXPECT_NEAR(uv.x, 0.75f, 1e-4f);
    EXPECT_NEAR(uv.y, 0.35f, 1e-4f);
    ComPtr<IEnumHitTest> records;
    ASSERT_EQ(hit_->HitTestFaceEx(kPane, inside.x, inside.y, 0, records.put()), S_OK);
    faceHitInfo record{};
    ASSERT_EQ(records->Next(1, &record, nullptr), S_OK);
    EXPECT_EQ(record.index, 0);

    // On the shared diagonal: neither face's triangle holds the point.
    const tagVertexScreen a = At({-10, -10, 0}), c = At({10, 10, 0});
    // The middle of the two projected corners is the world origin, on the edge that faces 0 and 1
    // share. A point on an edge belongs to neither triangle, so the call succeeds with an empty
    // list.
    ComPtr<IEnumIndex> onEdge;
    ASSERT_EQ(hit_->HitTestFace(kPane, (a.x + c.x) / 2, (a.y + c.y) / 2, 0, onEdge.put()), S_OK);
    EXPECT_EQ(All(onEdge.Get()), std::vector<LONG>{});

    // The triangle that turns away is found only with back faces.
    const tagVertexScreen back = At({-30, -3, 0});
    // The index still holds 0 from the hit above, so the -1 checked next must have been written by
    // this miss. The position and uv pointers may be null when they are not wanted.
    EXPECT_EQ(hit_->HitTestSingleFace(kPane, back.x, back.y, 0, &face, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(face, -1);
    EXPECT_EQ(hit_->HitTestSingleFace(kPane, back.x, back.y, htBackfaces, &face, nullptr, nullptr), S_OK);
    EXPECT_EQ(face, 2);
}

TEST_F(Picking, FaceBoxesTakeFacesTheyTouchEitherWayRound)
{
    const tagVertexScreen low = At({0, 0, 0}), high = At({5, 5, 0}); // inside the upper left face only
    struct Case {
        float x, y, w, h;
        ULONG flags;
        std::vector<LONG> faces;
    };
    // Spans the square and the triangle on its left, so the turned-away face 2 is left out by its
    // facing and not by its place.
    const tagVertexScreen left = At({-45, -15, 0}), right = At({15, 15, 0});
    const Case cases[] = {
        {low.x, low.y, high.x - low.x, high.y - low.y, 0, {0, 1}},   // crosses the diagonal
        {high.x, high.y, low.x - high.x, low.y - high.y, 0, {0, 1}}, // the same box from its other corner
        {left.x, left.y, right.x - left.x, right.y - left.y, 0, {0, 1}},
        {left.x, left.y, right.x - left.x, right.y - left.y, htBackfaces, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        ComPtr<IEnumIndex> found;
        ASSERT_EQ(hit_->HitTestFaceBox(kPane, c.x, c.y, c.w, c.h, c.flags, found.put()), S_OK);
        EXPECT_EQ(Sorted(All(found.Get())), c.faces) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    // A small box wholly inside one face touches it through its first corner.
    const tagVertexScreen inner = At({5, -3, 0});
    ComPtr<IEnumIndex> found;
    ASSERT_EQ(hit_->HitTestFaceBox(kPane, inner.x, inner.y, 1, 1, 0, found.put()), S_OK);
    EXPECT_EQ(All(found.Get()), std::vector<LONG>{0});
}

TEST_F(Picking, AHiddenFaceIsFoundOnlyWithHiddenOnesAndAHiddenCornerLeavesItsFaceFound)
{
    // Face 1 (vertices 0, 2, 3) is taken out of the view by its own flag; its
    // corner 3, which no other face uses, hidden alone only loses its mark.
    const tagVertexScreen inside = At({-5, 3, 0});
    // Encloses the whole square but stops short of the triangle, whose nearest corner is at x =
    // -20, so only faces 0 and 1 can appear in the boxed results.
    const tagVertexScreen left = At({-15, -15, 0}), right = At({15, 15, 0});
    struct Case {
        const char* hidden;
        ULONG flags;
        LONG single;
        std::vector<LONG> boxed;
    };
    // An expected single index of -1 also stands for an expected E_FAIL. The vertex rows are the
    // same with and without htIncludeHidden, because a face's own flag decides, not those of its
    // corners.
    const Case cases[] = {
        {"face", 0, -1, {0}},
        {"face", htIncludeHidden, 1, {0, 1}},
        {"vertex", 0, 1, {0, 1}},
        {"vertex", htIncludeHidden, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the lock before the picks run. Both flags are written in each
            // case, so nothing hidden by the previous case remains.
            CMeshLock lock(mesh_.Get());
            // Converted to std::string because comparing two character pointers with == would
            // compare addresses, not text.
            const bool face = std::string(c.hidden) == "face";
            lock.faces[1].flags = face ? kElementHidden : 0;
            lock.vertices[3].flags = face ? 0 : kElementHidden;
        }
        LONG single = -5;
        EXPECT_EQ(hit_->HitTestSingleFace(kPane, inside.x, inside.y, c.flags, &single, nullptr, nullptr),
                  c.single < 0 ? E_FAIL : S_OK)
            << c.hidden << " flags " << c.flags;
        EXPECT_EQ(single, c.single) << c.hidden << " flags " << c.flags;
        ComPtr<IEnumIndex> found;
        ASSERT_EQ(hit_->HitTestFaceBox(kPane, left.x, left.y, right.x - left.x, right.y - left.y, c.flags, found.put()),
                  S_OK);
        EXPECT_EQ(Sorted(All(found.Get())), c.boxed) << c.hidden << " flags " << c.flags;
    }
}

// A C-shaped outline around a 5 x 5 grid of vertices (10 apart, two front
// faces per cell): its mouth, open to the right along the middle row, holds
// the vertices (0, 0), (10, 0) and (20, 0), which the outline's bounds and
// its arms surround but which lie outside it.
TEST_F(Picking, AnOutlineTakesWhatItEnclosesAndNothingInItsMouth)
{
    testing::OutlineGrid scene;
    // References, not copies: Wind reorders the scene's own faces, so FaceInside and the mesh see
    // the same corner order.
    std::vector<tagVornVertex>& grid = scene.vertices;
    std::vector<tagVornTriangle>& faces = scene.faces;
    for (tagVornTriangle& face : faces)
        Wind(face, grid, true);
    ASSERT_EQ(mesh_->SetData(grid.data(), LONG(grid.size()), faces.data(), LONG(faces.size()), 0), S_OK);
    const auto inMouth = &testing::OutlineGrid::InMouth;
    const auto& corners = testing::OutlineGrid::kCorners;
    std::vector<tagVertex2d> outline;
    // The picks take the outline in screen coordinates, so each world corner is projected first.
    for (const auto& corner : corners) {
        const tagVertexScreen s = At({corner[0], corner[1], 0});
        outline.push_back({s.x, s.y});
    }
    struct Case {
        const char* what;
        bool reversed;     // traced the other way round
        LONG hiddenVertex; // -1: none
        ULONG flags;
    };
    const Case cases[] = {
        {"counter-clockwise", false, -1, 0},
        {"clockwise", true, -1, 0},
        {"a hidden vertex left out", false, 6, 0},
        {"a hidden vertex taken with hidden ones", false, 6, htIncludeHidden},
    };
    for (const Case& c : cases) {
        std::vector<tagVertex2d> traced = outline;
        // The enclosed set must not depend on which way round the outline was drawn, so the
        // expectations below ignore this choice.
        if (c.reversed)
            std::reverse(traced.begin(), traced.end());
        // No index equals -1, so the cases without a hidden vertex clear the flags of all
        // vertices, including the one hidden by an earlier case.
        for (LONG v = 0; v < LONG(grid.size()); ++v)
            SetVertexFlags(v, v == c.hiddenVertex ? kElementHidden : 0);
        std::vector<LONG> vertices, enclosedFaces;
        for (LONG v = 0; v < LONG(grid.size()); ++v)
            if (!inMouth(grid[std::size_t(v)].x, grid[std::size_t(v)].y) &&
                (v != c.hiddenVertex || (c.flags & htIncludeHidden)))
                vertices.push_back(v);
        // The hidden vertex plays no part here, unlike in the vertex list: a face with a hidden
        // corner is still expected.
        for (LONG f = 0; f < LONG(faces.size()); ++f)
            if (scene.FaceInside(faces[std::size_t(f)]))
                enclosedFaces.push_back(f);
        ComPtr<IEnumIndex> found;
        ASSERT_EQ(hit_->HitTestVertexPath(kPane, traced.data(), LONG(traced.size()), c.flags, found.put()), S_OK);
        EXPECT_EQ(Sorted(All(found.Get())), vertices) << c.what;
        ASSERT_EQ(hit_->HitTestFacePath(kPane, traced.data(), LONG(traced.size()), c.flags, found.put()), S_OK);
        EXPECT_EQ(Sorted(All(found.Get())), enclosedFaces) << c.what;
        // Keeps the comparison above meaningful: if FaceInside accepted every face, an outline
        // pick that ignored the mouth would pass as well.
        EXPECT_LT(enclosedFaces.size(), faces.size()) << "the mouth leaves faces out";
    }
    // Faces turned away are taken only with back faces.
    for (tagVornTriangle& face : faces)
        std::swap(face.index[1], face.index[2]);
    // All faces were wound to the front, so swapping two corners of each turns them all away. The
    // mesh holds its own data and sees this only after it is set again.
    ASSERT_EQ(mesh_->SetData(grid.data(), LONG(grid.size()), faces.data(), LONG(faces.size()), 0), S_OK);
    ComPtr<IEnumIndex> found;
    ASSERT_EQ(hit_->HitTestFacePath(kPane, outline.data(), LONG(outline.size()), 0, found.put()), S_OK);
    EXPECT_EQ(All(found.Get()), std::vector<LONG>{});
    ASSERT_EQ(hit_->HitTestFacePath(kPane, outline.data(), LONG(outline.size()), htBackfaces, found.put()), S_OK);
    EXPECT_FALSE(All(found.Get()).empty());
}

TEST_F(Picking, BonesAreFoundWithinFiveBoneSizesWhenVisible)
{
    ComPtr<IUserClass> boneClass;
    // The bone class is given a Visible property that defaults to true, so the hips start out
    // pickable and can be hidden later by name.
    ASSERT_EQ(owned_.Top()->GetClassByID(kClassBone, boneClass.put()), S_OK);
    testing::AddPropertyIn(owned_.Top(), boneClass.Get(), L"Visible", L"Bool", 0, L"True");
    // The reach is five bone sizes, 5 x 4 = 20 here, so the offsets of 19 and 21 fall just inside
    // and just outside it.
    view()->put_BoneSize(4);
    const tagVertexScreen hips = At({1, 2, 3});
    ComPtr<IUserObject> found;
    ASSERT_EQ(hit_->HitTestSingleObject(kPane, hips.x + 19, hips.y, nullptr, 0, found.put()), S_OK);
    EXPECT_TRUE(SameComObject(found.Get(), made_.hips.Get()));
    // Cleared first, so that the null checked after the miss is not mixed up with the bone found
    // before.
    found = nullptr;
    EXPECT_EQ(hit_->HitTestSingleObject(kPane, hips.x + 21, hips.y, nullptr, 0, found.put()), E_FAIL)
        << "more than 5 x 4 pixels away";
    EXPECT_EQ(found.Get(), nullptr);
    // Setting the type and the boolean is enough. A VT_BOOL variant owns no memory, so it needs no
    // clearing.
    VARIANT hidden;
    V_VT(&hidden) = VT_BOOL;
    V_BOOL(&hidden) = VARIANT_FALSE;
    ASSERT_EQ(testing::UserObjectOf(made_.hips.Get())->SetValueByName(L"Visible", &hidden), S_OK);
    found = nullptr;
    // The status is left unchecked on purpose of the claim being narrow: whether something else
    // answers at this point is open, and only the hips must not.
    hit_->HitTestSingleObject(kPane, hips.x, hips.y, nullptr, 0, found.put());
    EXPECT_FALSE(SameComObject(found.Get(), made_.hips.Get())) << "a hidden bone is passed over";
}

TEST_F(Picking, TheAxisGizmoAnswersThePlaneHandleBeforeTheAxes)
{
    tagMatrix identity = CMat4();
    struct Case {
        tagVertex3d at;
        ULONG flags;
        ULONG hit;
    };
    // With an identity matrix and a size of 50, the XY handle lies along x = 50 and y = 50 and is
    // hit there, but not in the area it frames: (25, 25) finds nothing. Handles missing from the
    // flags are passed over even when the point is on them.
    const Case cases[] = {
        {{50, 45, 0}, AXIS_ALL, AXIS_XY},           // on the XY handle's edge
        {{50, 50, 0}, AXIS_ALL, AXIS_XY},           // its corner
        {{25, 0, 0}, AXIS_ALL, AXIS_X},             //
        {{25, 0, 0}, AXIS_ALL & ~ULONG(AXIS_X), 0}, // the X axis is not asked for
        {{0, 25, 0}, AXIS_Y, AXIS_Y},               //
        {{25, 25, 0}, AXIS_ALL, 0},                 // between the axes
        {{60, 0, 0}, AXIS_X, 0},                    // beyond the axis' end
    };
    for (const Case& c : cases) {
        const tagVertexScreen s = At(c.at);
        tagVertex2d point{s.x, s.y};
        // Starts non-zero, so the cases that expect 0 also prove that a miss writes its result.
        ULONG hit = 0xFF;
        ASSERT_EQ(view()->HitTestAxis(kPane, &point, &identity, 50, c.flags, &hit), S_OK);
        EXPECT_EQ(hit, c.hit) << c.at.x << "," << c.at.y;
    }
    tagVertex2d point{0, 0};
    ULONG hit = 0;
    EXPECT_EQ(view()->HitTestAxis(-1, &point, &identity, 50, AXIS_ALL, &hit), E_INVALIDARG);
}

TEST_F(Picking, HitTestMeshPicksTheNearestFrontFaceOfAnyPlacedMesh)
{
    // Shifts the mesh by 100 along x without changing its data. The world point (105, -3) is then
    // (5, -3) in the mesh's own space, which is why the expected position and uv equal those of
    // the unmoved face test.
    CMat4 moved;
    moved.Translation(100, 0, 0);
    const tagVertexScreen at = At({105, -3, 0});
    tagVertex2d point{at.x, at.y};
    LONG face = -5;
    tagVertex3d pos{};
    tagVertex2d uv{};
    ASSERT_EQ(view()->HitTestMesh(kPane, &point, 0, mesh_.Get(), &moved, nullptr, 0, nullptr, &face, &pos, &uv), S_OK);
    EXPECT_EQ(face, 0);
    EXPECT_NEAR(pos.x, 5, 1e-3f) << "the point in the mesh's own space";
    EXPECT_NEAR(uv.x, 0.75f, 1e-4f);
    // World x = 70 is x = -30 in the mesh, inside the triangle that turns its back.
    const tagVertexScreen back = At({70, -3, 0});
    tagVertex2d behind{back.x, back.y};
    EXPECT_EQ(view()->HitTestMesh(kPane, &behind, 1, mesh_.Get(), &moved, nullptr, 0, nullptr, &face, nullptr, nullptr),
              E_FAIL)
        << "back faces are never hit";
    EXPECT_EQ(face, -1);
    EXPECT_EQ(view()->HitTestMesh(kPane, nullptr, 0, mesh_.Get(), &moved, nullptr, 0, nullptr, &face, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(Picking, WithoutACharacterOrWithABadPaneNothingIsPickedAndUnofferedQueriesSaySo)
{
    ComPtr<IEnumIndex> items;
    // The layout has four panes, 0 to 3, so 4 is out of range. The face query refuses it, while
    // the vertex query succeeds with nothing in its list; callers cannot treat the two alike.
    EXPECT_EQ(hit_->HitTestFace(4, 10, 10, 0, items.put()), E_INVALIDARG);
    EXPECT_EQ(hit_->HitTestVertex(4, 10, 10, 5, 0, items.put()), S_OK) << "an empty list";
    EXPECT_EQ(All(items.Get()), std::vector<LONG>{});
    LONG index = 7;
    EXPECT_EQ(hit_->HitTestSingleEdge(kPane, 0, 0, 1, 0, &index), E_NOTIMPL);
    EXPECT_EQ(hit_->HitTestEdge(kPane, 0, 0, 1, 0, items.put()), E_NOTIMPL);
    EXPECT_EQ(hit_->HitTestEdgeBox(kPane, 0, 0, 1, 1, 0, items.put()), E_NOTIMPL);
    tagVertex2d path[2] = {{0, 0}, {5, 5}};
    EXPECT_EQ(hit_->HitTestEdgePath(kPane, path, 2, 0, items.put()), E_NOTIMPL);
    // Two points enclose nothing; a negative count or a missing outline is refused.
    EXPECT_EQ(hit_->HitTestVertexPath(kPane, path, 2, 0, items.put()), S_OK);
    EXPECT_EQ(All(items.Get()), std::vector<LONG>{});
    EXPECT_EQ(hit_->HitTestFacePath(kPane, path, 2, 0, items.put()), S_OK);
    EXPECT_EQ(All(items.Get()), std::vector<LONG>{});
    EXPECT_EQ(hit_->HitTestVertexPath(kPane, path, -1, 0, items.put()), E_INVALIDARG);
    EXPECT_EQ(hit_->HitTestFacePath(kPane, nullptr, 3, 0, items.put()), E_INVALIDARG);
    // A marker that is never dereferenced. The object queries succeed without finding anything,
    // and the marker shows that they really write null to the result.
    IEnumUserObjects* objects = reinterpret_cast<IEnumUserObjects*>(0x1);
    EXPECT_EQ(hit_->HitTestObject(kPane, 0, 0, nullptr, 0, &objects), S_OK);
    EXPECT_EQ(objects, nullptr);
    objects = reinterpret_cast<IEnumUserObjects*>(0x1);
    EXPECT_EQ(hit_->HitTestObjectBox(kPane, 0, 0, 5, 5, nullptr, 0, &objects), S_OK);
    EXPECT_EQ(objects, nullptr);
    objects = reinterpret_cast<IEnumUserObjects*>(0x1);
    EXPECT_EQ(hit_->HitTestObjectPath(kPane, path, 2, nullptr, 0, &objects), S_OK);
    EXPECT_EQ(objects, nullptr);

    // Only the host loses its character; the view stays attached to it. The picks must notice this
    // when they are called, and from here on they answer E_FAIL rather than an empty list. This
    // comes last because the calls above need a character.
    host_->character = nullptr;
    EXPECT_EQ(hit_->HitTestVertex(kPane, 0, 0, 5, 0, items.put()), E_FAIL);
    EXPECT_EQ(hit_->HitTestVertexBox(kPane, 0, 0, 5, 5, 0, items.put()), E_FAIL);
    EXPECT_EQ(hit_->HitTestFace(kPane, 0, 0, 0, items.put()), E_FAIL);
    EXPECT_EQ(hit_->HitTestFaceBox(kPane, 0, 0, 5, 5, 0, items.put()), E_FAIL);
    EXPECT_EQ(hit_->HitTestSingleFace(kPane, 0, 0, 0, &index, nullptr, nullptr), E_FAIL);
    ComPtr<IUserObject> bone;
    EXPECT_EQ(hit_->HitTestSingleObject(kPane, 0, 0, nullptr, 0, bone.put()), E_FAIL);
    ComPtr<IVornHitTest> first;
    EXPECT_EQ(view()->QueryInterface(IID_PPV_ARGS(first.put())), S_OK) << "both tables answer";
}

// ---- the context-menu tool ---------------------------------------------------------------------

// The custom events "ContextMenu" an object hears: x, y and showDefault.
class CMenuEventRecorder final : public CComObject<IKinovaneEvents> {
public:
    // Coordinates are kept as received, so that they can be compared with the cursor position.
    struct Raised {
        LONG x, y;
        bool showDefault;
    };
    std::vector<Raised> raised;
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // Other events are passed over with S_OK. The null check comes before the name is turned
        // into a string, and the count check before the three parameters are read.
        if (event->type != eventCustom || !event->custom.Name || std::wstring(event->custom.Name) != L"ContextMenu" ||
            event->custom.numParams != 3)
            return S_OK;
        const VARIANT* p = event->custom.paramValues;
        // Reads the parameters by position. A coordinate that is not VT_I4 is stored as -1 and a
        // flag that is not VT_BOOL as false, so a wrong type shows up as a wrong value. The flag
        // is compared with VARIANT_FALSE because a true variant boolean is -1, not 1.
        raised.push_back({V_VT(&p[0]) == VT_I4 ? V_I4(&p[0]) : -1, V_VT(&p[1]) == VT_I4 ? V_I4(&p[1]) : -1,
                          V_VT(&p[2]) == VT_BOOL && V_BOOL(&p[2]) != VARIANT_FALSE});
        return S_OK;
    }
};

// The event as the schema's Instance class declares it, given to the bone class.
void DeclareMenuEvent(IUserObject* top, IUserClass* boneClass)
{
    // The class is also reachable as an object, and it is through that interface that children can
    // be created under it.
    ComPtr<IUserObject> classObject;
    ASSERT_EQ(ComPtr<IUserClass>(boneClass).As(&classObject), S_OK);
    ComPtr<IUserObject> menuEvent;
    ASSERT_EQ(classObject->CreateChildByID(L"ContextMenu", kClassCustomEvent, nullptr, menuEvent.put()), S_OK);
    // The parameters are created in the order in which the recorder reads them. Each pair deduces
    // to two wide character pointers, so the three share one type and can form a list.
    for (const auto& [name, type] :
         {std::pair{L"x", L"Long"}, std::pair{L"y", L"Long"}, std::pair{L"showDefault", L"Bool"}}) {
        ComPtr<IUserObject> parameter;
        ASSERT_EQ(menuEvent->CreateChildByID(name, kClassParameter, nullptr, parameter.put()), S_OK);
        ComPtr<IUserProperty> property;
        ASSERT_EQ(parameter.As(&property), S_OK);
        ComPtr<IUserDataType> dataType;
        // Data types are looked up by name from the top object. A failed assertion leaves only
        // this helper; the test that called it goes on.
        ASSERT_EQ(top->GetDataTypeByName(type, dataType.put()), S_OK) << type;
        ASSERT_EQ(property->putref_DataType(dataType.Get()), S_OK);
    }
}

TEST_F(Picking, TheContextMenuToolRaisesTheMenuOnTheBoneOrTheViewer)
{
    ComPtr<IUserClass> boneClass;
    ASSERT_EQ(owned_.Top()->GetClassByID(kClassBone, boneClass.put()), S_OK);
    // Done before anything listens or the tool runs, so the hips' class already knows the event
    // when it is raised.
    DeclareMenuEvent(owned_.Top(), boneClass.Get());
    // A size of 2 limits a bone's reach to 10, which helps keep the point over the face clear of
    // the hips.
    view()->put_BoneSize(2);
    ComPtr<IVisualPlugin> tool;
    ASSERT_EQ(CreateViewBuiltinTool(L"ContextMenu", tool.put()), S_OK);
    ASSERT_EQ(tool->Startup(static_cast<IEditCharacter*>(host_.Get()), view()), S_OK);

    ComPtr<IUserObject> viewer;
    ASSERT_EQ(host_->uiTop->GetObjectByPath(L"./Schema/Viewer", viewer.put()), S_OK);
    ComPtr<CMenuEventRecorder> onViewer, onHips;
    onViewer.Attach(new CMenuEventRecorder());
    onHips.Attach(new CMenuEventRecorder());
    // Listen fills these in, and StopListening needs them to end the right subscription.
    DWORD viewerCookie = 0, hipsCookie = 0;
    ASSERT_EQ(viewer->Listen(onViewer.Get(), eventCustom, 1, ltInstance, nullptr, &viewerCookie), S_OK);
    const ComPtr<IUserObject> hipsObject = testing::UserObjectOf(made_.hips.Get());
    // A plain pointer borrowed from hipsObject, which keeps the bone alive for the rest of the
    // test.
    IUserObject* hips = hipsObject.Get();
    ASSERT_EQ(hips->Listen(onHips.Get(), eventCustom, 1, ltInstance, nullptr, &hipsCookie), S_OK);

    const tagVertexScreen overHips = At({1, 2, 3});
    const tagVertexScreen overFace = At({5, -3, 0});
    const tagVertexScreen empty = At({80, 80, 0});
    // The face point is on the square's face and far from every bone.
    LONG face = -1;
    // Confirms that the point really is over a face, so the third case tests a face and not
    // another empty spot.
    ASSERT_EQ(hit_->HitTestSingleFace(kPane, overFace.x, overFace.y, 0, &face, nullptr, nullptr), S_OK);
    ASSERT_GE(face, 0);
    // The position is read back instead of assumed, because the system may keep the cursor within
    // the screen or not move it at all.
    SetCursorPos(123, 45);
    POINT cursor{};
    GetCursorPos(&cursor);

    struct Case {
        const char* where;
        tagVertexScreen at;
        bool onBone;
    };
    const Case cases[] = {
        {"over the hips", overHips, true}, {"over empty space", empty, false}, {"over a face", overFace, false}};
    for (const Case& c : cases) {
        // Recorders, selection and counter are reset for each case, so the exact counts below
        // belong to this case alone.
        onViewer->raised.clear();
        onHips->raised.clear();
        host_->selection = nullptr;
        host_->selections = 0;
        // The drag starts 30 to the left of the target, so the result has to come from the current
        // point and not from where the drag began.
        ASSERT_EQ(tool->SetStartPoint(0, kPane, viewFront, c.at.x - 30, c.at.y), S_OK);
        ASSERT_EQ(tool->SetCurPoint(0, kPane, viewFront, c.at.x, c.at.y), S_OK);
        // Ending the drag is what raises the menu event, after a start point and a current point
        // have been given.
        EXPECT_EQ(tool->SetLastPoint(0, kPane, viewFront), S_OK) << c.where;
        const std::vector<CMenuEventRecorder::Raised>& raised = c.onBone ? onHips->raised : onViewer->raised;
        ASSERT_EQ(raised.size(), 1u) << c.where;
        // The event goes to one object only: a bone that was hit takes it instead of the viewer.
        EXPECT_TRUE((c.onBone ? onViewer : onHips)->raised.empty()) << c.where;
        EXPECT_EQ(raised[0].x, cursor.x) << c.where << ": at the cursor, not the pane point";
        EXPECT_EQ(raised[0].y, cursor.y) << c.where;
        EXPECT_EQ(raised[0].showDefault, c.onBone) << c.where;
        // Over a bone the selection is set exactly once; over empty space or a face it is left
        // alone.
        EXPECT_EQ(host_->selections, c.onBone ? 1 : 0) << c.where;
        if (c.onBone) {
            EXPECT_TRUE(SameComObject(host_->selection.Get(), hips)) << "the bone becomes the selection";
        }
    }

    // Without the viewer object there is nothing to raise it on.
    ComPtr<IUserObject> schema;
    ASSERT_EQ(host_->uiTop->GetObjectByPath(L"./Schema", schema.put()), S_OK);
    // The listener is removed while the viewer is still in the tree, before the object is taken
    // out of the schema.
    viewer->StopListening(viewerCookie);
    ASSERT_EQ(schema->RemoveChild(viewer.Get()), S_OK);
    ASSERT_EQ(tool->SetCurPoint(0, kPane, viewFront, empty.x, empty.y), S_OK);
    // Over empty space the event would go to the viewer, which is now gone. The tool must treat
    // this as nothing to do and still succeed.
    EXPECT_EQ(tool->SetLastPoint(0, kPane, viewFront), S_OK);
    hips->StopListening(hipsCookie);
    EXPECT_EQ(tool->Shutdown(), S_OK);

    struct Text {
        // A pointer to an interface method, so one loop can check three getters of the same shape.
        // The calling convention is part of the type and must match the interface.
        HRESULT (STDMETHODCALLTYPE IVisualPlugin::*get)(BSTR*);
        const wchar_t* expected;
    };
    for (const Text& t : {Text{&IVisualPlugin::get_Name, L"ContextMenu"}, Text{&IVisualPlugin::get_Version, L"1.0.0"},
                          Text{&IVisualPlugin::get_Desc, L"Shows the context menu for the viewer."}}) {
        BSTR text = nullptr;
        ASSERT_EQ((tool.Get()->*t.get)(&text), S_OK);
        EXPECT_EQ(std::wstring(text), t.expected);
        // The getter hands the string to the caller, who must free it.
        SysFreeString(text);
    }
    EXPECT_EQ(CreateViewBuiltinTool(L"Extrude", tool.put()), E_INVALIDARG) << "only the view's own tools";
    EXPECT_EQ(tool.Get(), nullptr);
}

} // namespace
} // namespace kinovane
