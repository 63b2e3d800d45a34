// The clean-up commands on a started character: bone influences repaired
// vertex by vertex, corner normals flipped by axis, the rest pose zeroed with
// positions kept, orphaned key lists removed, and flat fans of a mesh
// re-triangulated with fewer faces, each one undo step with its Output line.
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "JointZeroing.h"
#include "anim/AnimTree.h"
#include "TestBstr.h"
#include "commands/MeshCleanup.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshLock.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// ---- Clean Assignments on vertex records ----

struct Influences {
    // Three weights are stored for four bones; the fourth slot has no weight of its own and takes
    // what the others leave.
    BYTE bones[4];
    float blends[3];
};

tagVornVertex WeightedVertex(const Influences& in)
{
    tagVornVertex v{};
    for (int i = 0; i < 4; ++i)
        v.matrixIndex[i] = in.bones[i];
    v.blend0 = in.blends[0], v.blend1 = in.blends[1], v.blend2 = in.blends[2];
    return v;
}

// One vertex before and after the clean-up, with the options used and the expected counts of
// combined, adjusted and removed influences.
struct AssignmentCase {
    const char* what;
    Influences before;
    AssignmentCleanup options;
    Influences after;
    AssignmentCleanupCounts counts;
};

// In the options the third value is the allowed total, the fourth the lower limit and the fifth
// the upper one. The last case shows the order of the steps: bone 4 is merged to 0.9 + 0.3 = 1.2,
// the total of 1.26 is scaled to 1, and the 0.06 of bone 7, now about 0.048, falls below 0.1 and
// is removed. What remains is not scaled up again, so bone 4 ends at about 0.952. A removed
// influence leaves bone 0 with weight 0 in its slot.
const AssignmentCase kAssignmentCases[] = {
    {"a bone twice in one vertex becomes one influence",
     {{5, 0, 5, 0}, {0.3f, 0, 0.2f}},
     {kCombineDuplicates, 0, 1, 0, 1},
     {{5, 0, 0, 0}, {0.5f, 0, 0}},
     {1, 0, 0}},
    {"0.6 + 0.6 with total 1 gives 0.5 + 0.5",
     {{1, 2, 0, 0}, {0.6f, 0.6f, 0}},
     {kValidateTotals, 0, 1, 0, 1},
     {{1, 2, 0, 0}, {0.5f, 0.5f, 0}},
     {0, 1, 0}},
    {"the same with total 1.5 is left alone",
     {{1, 2, 0, 0}, {0.6f, 0.6f, 0}},
     {kValidateTotals, 0, 1.5f, 0, 1},
     {{1, 2, 0, 0}, {0.6f, 0.6f, 0}},
     {0, 0, 0}},
    // Slot 3 takes what is left (here -0.6), so with total 1 the sum is 1;
    // above 1 the fourth weight counts as 0 and the two others are scaled.
    {"slot 3 counts within a total of 1",
     {{1, 2, 0, 3}, {0.8f, 0.8f, 0}},
     {kValidateTotals, 0, 1, 0, 1},
     {{1, 2, 0, 3}, {0.8f, 0.8f, 0}},
     {0, 0, 0}},
    {"slot 3 counts as 0 beyond a total of 1",
     {{1, 2, 0, 3}, {0.8f, 0.8f, 0}},
     {kValidateTotals, 0, 1.2f, 0, 1},
     {{1, 2, 0, 3}, {0.6f, 0.6f, 0}},
     {0, 1, 0}},
    {"Less than 0.1 removes 0.05 and keeps 0.5",
     {{1, 2, 0, 0}, {0.05f, 0.5f, 0}},
     {kRemoveInRange | kRemoveLessThan, 0, 1, 0.1f, 1},
     {{0, 2, 0, 0}, {0, 0.5f, 0}},
     {0, 0, 1}},
    {"More than 0.9 removes 0.95",
     {{1, 2, 0, 0}, {0.95f, 0.05f, 0}},
     {kRemoveInRange | kRemoveMoreThan, 0, 1, 0.1f, 0.9f},
     {{0, 2, 0, 0}, {0, 0.05f, 0}},
     {0, 0, 1}},
    {"the range limits without Remove do nothing",
     {{1, 2, 0, 0}, {0.05f, 0.95f, 0}},
     {kRemoveLessThan | kRemoveMoreThan, 0, 1, 0.1f, 0.9f},
     {{1, 2, 0, 0}, {0.05f, 0.95f, 0}},
     {0, 0, 0}},
    {"all at once: merged, scaled, then the small one removed",
     {{4, 4, 7, 0}, {0.9f, 0.3f, 0.06f}},
     {31, 0, 1, 0.1f, 1},
     {{4, 0, 0, 0}, {1.2f / 1.26f, 0, 0}},
     {1, 1, 1}},
};

TEST(CleanVertexAssignments, RepairsEachCase)
{
    for (const AssignmentCase& c : kAssignmentCases) {
        SCOPED_TRACE(c.what);
        tagVornVertex v = WeightedVertex(c.before);
        const AssignmentCleanupCounts counts = CleanVertexAssignments(&v, 1, c.options);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v.matrixIndex[i], c.after.bones[i]) << "slot " << i;
        // Weights are compared with a tolerance because merging and scaling round, while bone
        // numbers and counts must match exactly.
        EXPECT_NEAR(v.blend0, c.after.blends[0], 1e-6f);
        EXPECT_NEAR(v.blend1, c.after.blends[1], 1e-6f);
        EXPECT_NEAR(v.blend2, c.after.blends[2], 1e-6f);
        EXPECT_EQ(counts.combined, c.counts.combined);
        EXPECT_EQ(counts.adjusted, c.counts.adjusted);
        EXPECT_EQ(counts.removed, c.counts.removed);
    }
}

using CleanupCommands = CommandFixture;

tagVertex3d At(const tagVornVertex& v)
{
    return {v.x, v.y, v.z};
}

std::wstring MeshName(IMesh* mesh)
{
    ComPtr<IUserObject> object;
    wchar_t name[64] = {};
    EXPECT_EQ(mesh->QueryInterface(IID_PPV_ARGS(object.put())), S_OK);
    object->GetName(name, 64);
    return name;
}

// Answers a copy, so the caller can keep the records for comparison after the lock is gone and
// while commands change the mesh.
std::vector<tagVornVertex> Vertices(IMesh* mesh)
{
    CMeshLock lock(mesh);
    return std::vector<tagVornVertex>(lock.vertices, lock.vertices + lock.vertexCount);
}

TEST_F(CleanupCommands, CleanAssignmentsIsOneUndoStepOnlyWhenSomethingChanged)
{
    // The first vertex names bone 5 in slots 0 and 2 with weights 0.3 and 0.2, which should become
    // 0.5 in slot 0 with slot 2 emptied.
    Fill(mesh_.Get(), {WeightedVertex({{5, 0, 5, 0}, {0.3f, 0, 0.2f}}), Vertex(1, 0, 0, 2), Vertex(0, 1, 0, 2)},
         {Face(0, 1, 2)});
    // Drops what filling the mesh may have recorded, so that the single step counted below is the
    // command's.
    handler_->Clear();
    CleanAssignments(host_.Get(), model_.Get(), {});
    const std::wstring name = MeshName(mesh_.Get());
    // With the default options all three steps report, also those that found nothing. The three
    // lines stand one after another in the collected output with no break between them.
    EXPECT_EQ(host_->output, name + L": Combined 1 duplicated bone influences" + name + L": Adjusted 0 weight totals" +
                                 name + L": Removed 0 assignments in weight range");
    EXPECT_EQ(LastUndo(), L"Clean Assignments");
    EXPECT_EQ(UndoSteps(), 1);
    const std::vector<tagVornVertex> cleaned = Vertices(mesh_.Get());
    EXPECT_EQ(cleaned[0].matrixIndex[2], 0);
    EXPECT_NEAR(cleaned[0].blend0, 0.5f, 1e-6f);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    // The vertices are read from the mesh again after each undo and redo; the copy in cleaned
    // would not follow the change.
    std::vector<tagVornVertex> undone = Vertices(mesh_.Get());
    EXPECT_EQ(undone[0].matrixIndex[2], 5) << "Undo gives the duplicate back";
    EXPECT_NEAR(undone[0].blend2, 0.2f, 1e-6f);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_EQ(Vertices(mesh_.Get())[0].matrixIndex[2], 0) << "Redo repeats the clean-up";

    // A second run finds nothing to change: no new undo step.
    handler_->Clear();
    CleanAssignments(host_.Get(), model_.Get(), {});
    EXPECT_TRUE(LastUndo().empty());
    // The earlier runs have written lines, so the output is emptied before the run that must stay
    // silent.
    host_->output.clear();
    CleanAssignments(host_.Get(), model_.Get(), {0, 0, 1, 0, 1});
    EXPECT_TRUE(host_->output.empty()) << "flags 0 does nothing at all";
}

// ---- Flip Normals ----

TEST_F(CleanupCommands, FlipNormalsNegatesTheChosenAxesOfTheCornerNormals)
{
    // Bits 1, 2 and 4 of the mask stand for x, y and z. Turning all three axes, mask 7, is
    // recorded under its own undo name.
    struct Case {
        LONG mask;
        tagVertex3d expected;
        const wchar_t* undo;
    };
    const Case cases[] = {
        {1, {-1, 2, 3}, L"Flip Normals"},
        {2, {1, -2, 3}, L"Flip Normals"},
        {4, {1, 2, -3}, L"Flip Normals"},
        {7, {-1, -2, -3}, L"Reverse Normals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        tagVornTriangle face = Face(0, 1, 2);
        face.faceNormal = {0, 0, 1};
        // The three components differ in size, so a change on the wrong axis or a swap of axes
        // would show.
        for (tagVertex3d& n : face.normals)
            n = {1, 2, 3};
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {face});
        handler_->Clear();
        FlipNormals(host_.Get(), mesh_.Get(), c.mask);
        {
            // The lock lives in its own block so that it has ended before Undo changes the mesh.
            CMeshLock lock(mesh_.Get());
            for (const tagVertex3d& n : lock.faces[0].normals) {
                EXPECT_EQ(n.x, c.expected.x);
                EXPECT_EQ(n.y, c.expected.y);
                EXPECT_EQ(n.z, c.expected.z);
            }
            EXPECT_EQ(lock.faces[0].faceNormal.z, 1.0f) << "the face normal stays";
        }
        EXPECT_EQ(LastUndo(), c.undo);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        CMeshLock undone(mesh_.Get());
        EXPECT_EQ(undone.faces[0].normals[0].x, 1.0f);
        EXPECT_EQ(undone.faces[0].normals[0].y, 2.0f);
        EXPECT_EQ(undone.faces[0].normals[0].z, 3.0f);
    }
}

// ---- Zero Joints ----

CVec3 Translation(const tagMatrix& m)
{
    // Elements 12 to 14 hold the translation in these matrices.
    return CVec3(m.m[12], m.m[13], m.m[14]);
}

TEST_F(CleanupCommands, ZeroJointsKeepsWorldPositionsAndDropsRotations)
{
    CMat4 rootLocal;
    // The rotation is built first and the translation written after it, so that the rotation call
    // cannot overwrite it.
    rootLocal.RotationZ(0.7f);
    rootLocal.m[12] = 1, rootLocal.m[13] = 2, rootLocal.m[14] = 0;
    CMat4 childLocal;
    childLocal.RotationX(0.4f);
    childLocal.m[12] = 0, childLocal.m[13] = 3, childLocal.m[14] = 1;
    Bstr upper(L"Upper"), lower(L"Lower");
    ComPtr<IBone> root, child;
    ASSERT_EQ(skeleton_->CreateBone(upper.b, 1, &rootLocal, root.put()), S_OK);
    ASSERT_EQ(root->CreateBone(lower.b, 2, &childLocal, child.put()), S_OK);
    // The lists are indexed by bone ID, hence 256 entries although the skeleton gets just two
    // bones here.
    std::vector<CMat4> before(256), after(256);
    std::vector<ULONG> map(256);
    ASSERT_EQ(skeleton_->BuildLocalTransformList(before.data(), map.data(), 256), S_OK);
    // Creating the bones is not part of what is tested, so its undo steps are dropped.
    handler_->Clear();

    ZeroJoints(host_.Get());

    EXPECT_EQ(LastUndo(), L"Zero Joints");
    ASSERT_EQ(skeleton_->BuildLocalTransformList(after.data(), map.data(), 256), S_OK);
    // With the root's turn gone, the child's own translation has to take it over. Its offset (0,
    // 3, 1) turned by 0.7 about z keeps z at 1 and gets y = 3 * cos 0.7, about 2.29, so merely
    // clearing the rotations would move the child.
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        const CVec3 was = Translation(before[size_t(id)]), is = Translation(after[size_t(id)]);
        EXPECT_NEAR(is.x, was.x, 1e-5f);
        EXPECT_NEAR(is.y, was.y, 1e-5f);
        EXPECT_NEAR(is.z, was.z, 1e-5f);
        tagMatrix local{};
        ASSERT_EQ((id == 1 ? root : child)->get_LocalMatrix(&local), S_OK);
        CMat4 identity;
        // The first 12 elements are the three axis rows, which must equal the identity. The
        // translation in 12 to 14 is left out, since it is meant to differ.
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(local.m[k], identity.m[k], 1e-6f) << "element " << k << " is no pure translation";
    }
    ASSERT_EQ(handler_->Undo(1), S_OK);
    tagMatrix restored{};
    ASSERT_EQ(child->get_LocalMatrix(&restored), S_OK);
    // Element 5 is the cosine of the child's turn about x, about 0.92 for 0.4, whereas a zeroed
    // joint has 1 there.
    EXPECT_NEAR(restored.m[5], childLocal.m[5], 1e-6f) << "Undo gives the rotation back";
}

// ---- Clean Ugh File ----

TEST_F(CleanupCommands, CleanUghFileRemovesKeyListsWithoutAnAnimation)
{
    Bstr name(L"Hip"), walkName(L"Walk");
    ComPtr<IBone> bone;
    ASSERT_EQ(skeleton_->CreateBone(name.b, 1, nullptr, bone.put()), S_OK);
    ComPtr<IAnimation> walk;
    ASSERT_EQ(character_->CreateAnimation(walkName.b, walk.put()), S_OK);
    ComPtr<IUserObject> boneObject;
    ASSERT_EQ(bone.As(&boneObject), S_OK);
    ComPtr<IUserObject> orphan, kept;
    // Both lists are created alike under the bone. What tells them apart is the animation that
    // only the second one is given below, before the command runs.
    ASSERT_EQ(boneObject->CreateChildByID(L"Orphan", kClassAnimKeyList, nullptr, orphan.put()), S_OK);
    ASSERT_EQ(boneObject->CreateChildByID(L"Kept", kClassAnimKeyList, nullptr, kept.put()), S_OK);
    ComPtr<IAnimKeyList> keptKeys;
    ASSERT_EQ(kept.As(&keptKeys), S_OK);
    ASSERT_EQ(keptKeys->putref_Animation(walk.Get()), S_OK);
    handler_->Clear();

    CleanUghFile(host_.Get());

    // Both lines are expected on every run, the mesh line with a count of 0 as no mesh list is
    // orphaned.
    EXPECT_EQ(host_->output, L"Clean Ugh: Removed 1 Invalid AnimKeyLists\r\n"
                             L"Clean Ugh: Removed 0 Invalid MeshKeyLists\r\n");
    // Looks for the two objects themselves instead of expecting a fixed number, so other key lists
    // under the bone do not matter.
    std::vector<ComPtr<IUserObject>> lists = ChildrenDerivedFrom(boneObject.Get(), kClassAnimKeyList);
    EXPECT_EQ(std::find(lists.begin(), lists.end(), orphan), lists.end());
    EXPECT_NE(std::find(lists.begin(), lists.end(), kept), lists.end());
    EXPECT_EQ(LastUndo(), L"Clean Ugh File");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // After the undo there must be exactly one list more than after the clean-up.
    EXPECT_EQ(ChildrenDerivedFrom(boneObject.Get(), kClassAnimKeyList).size(), lists.size() + 1)
        << "Undo brings it back";
}

// ---- Reduce Face Count ----

// A grid of cells x cells quads (two triangles each) in the plane z = 0,
// each cell's material from `material`; positions pass through `place`.
struct Grid {
    int cells = 3;
    float step = 1;
    // By default all cells share one material, so that materials put no limit on the reduction.
    std::function<ULONG(int, int)> material = [](int, int) { return kNoModelID; };
    // Moves a point of the flat grid to its final position, for instance to bend or tilt the
    // surface.
    std::function<CVec3(CVec3)> place = [](CVec3 p) { return p; };
};

void FillGrid(IMesh* mesh, const Grid& grid)
{
    std::vector<tagVornVertex> vertices;
    // A row of cells has one more vertex than cells: 3 x 3 cells give 4 x 4 = 16 vertices and 18
    // faces.
    const int side = grid.cells + 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const CVec3 p = grid.place(CVec3(float(x) * grid.step, float(y) * grid.step, 0));
            vertices.push_back(Vertex(p.x, p.y, p.z));
        }
    std::vector<tagVornTriangle> faces;
    // Vertices are numbered row by row, so (2, 1) in a grid of 3 cells is 1 * 4 + 2 = 6.
    const auto at = [&](int x, int y) { return USHORT(y * side + x); };
    // The two triangles of a cell share the diagonal from (x, y + 1) to (x + 1, y) and run round
    // in the same direction. Their normals therefore agree, and a flat grid really counts as flat.
    for (int y = 0; y < grid.cells; ++y)
        for (int x = 0; x < grid.cells; ++x)
            for (const auto& corners : {std::vector<USHORT>{at(x, y), at(x, y + 1), at(x + 1, y)},
                                        std::vector<USHORT>{at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)}}) {
                tagVornTriangle face = Face(corners[0], corners[1], corners[2]);
                face.matID = grid.material(x, y);
                ComputeFaceNormal(At(vertices[corners[0]]), At(vertices[corners[1]]), At(vertices[corners[2]]),
                                  face.faceNormal);
                faces.push_back(face);
            }
    Fill(mesh, vertices, faces);
}

// The figures compared before and after a reduction: the counts, the total surface, and whether
// all face normals are finite numbers.
struct Shape {
    LONG vertices = 0;
    LONG faces = 0;
    double area = 0;
    bool finite = true;
};

Shape Measure(IMesh* mesh)
{
    CMeshLock lock(mesh);
    Shape shape{lock.vertexCount, lock.faceCount};
    for (LONG f = 0; f < lock.faceCount; ++f) {
        const tagVornTriangle& face = lock.faces[f];
        const tagVornVertex& a = lock.vertices[face.index[0]];
        const tagVornVertex& b = lock.vertices[face.index[1]];
        const tagVornVertex& c = lock.vertices[face.index[2]];
        CVec3 cross;
        CVec3(b.x - a.x, b.y - a.y, b.z - a.z).Cross(CVec3(c.x - a.x, c.y - a.y, c.z - a.z), cross);
        // The area of a triangle is half the length of the cross product of two edges; a cell of
        // step 1 gives 0.5 + 0.5. A hole or overlapping faces in a flat region would change the
        // sum, which the counts alone would not reveal.
        shape.area += 0.5 * std::sqrt(double(cross.LengthSquared()));
        // A face with no area has no direction, and scaling its zero vector to unit length would
        // give NaN; that is what this looks for.
        for (float value : {face.faceNormal.x, face.faceNormal.y, face.faceNormal.z})
            shape.finite = shape.finite && std::isfinite(value);
    }
    return shape;
}

struct ReduceCase {
    const char* what;
    Grid grid;
    float angle;
    // Where the exact number depends on the order in which vertices are taken, -1 asks for at
    // least one.
    LONG removedVertices; // -1: some, not counted here
};

CVec3 Tilted(CVec3 p)
{
    // A plane through the grid turned about two axes, so that the face
    // normals agree only up to rounding.
    CMat4 turn;
    turn.RotationXYZ(0.3f, 0.77f, 0.1f);
    return CVec3(p.x * turn.m[0] + p.y * turn.m[4] + p.z * turn.m[8],
                 p.x * turn.m[1] + p.y * turn.m[5] + p.z * turn.m[9],
                 p.x * turn.m[2] + p.y * turn.m[6] + p.z * turn.m[10]);
}

// In the grid with alternating materials each inner vertex touches cells of both kinds, so none
// may go. In the bent grid the columns x = 0 to 3 lie at heights 0, 0, 0.5 and 1.5, which gives
// slopes of 0, about 27 and 45 degrees. The inner columns thus bend by about 27 and 18 degrees,
// both more than the allowed 10.
const ReduceCase kReduceCases[] = {
    {"the flat 3 x 3 grid", {}, 15, -1},
    {"angle 0 on an exactly flat grid", {}, 0, -1},
    {"two materials in alternate cells", {3, 1, [](int x, int y) { return ULONG((x + y) % 2); }}, 15, 0},
    {"bends steeper than the angle",
     {3, 1, [](int, int) { return kNoModelID; }, [](CVec3 p) { return CVec3(p.x, p.y, p.x > 1.5f ? p.x - 1.5f : 0); }},
     10,
     0},
    {"a tilted grid whose normals agree only up to rounding", {4, 0.1f, [](int, int) { return 7u; }, Tilted}, 1, -1},
};

TEST_F(CleanupCommands, ReduceFaceCountKeepsTheSurfaceAndItsBorder)
{
    for (const ReduceCase& c : kReduceCases) {
        SCOPED_TRACE(c.what);
        FillGrid(mesh_.Get(), c.grid);
        const Shape before = Measure(mesh_.Get());
        // Holds all vertices in grid order, not just the border, so that index i below is still
        // the grid position i.
        std::vector<tagVornVertex> border;
        for (const tagVornVertex& v : Vertices(mesh_.Get()))
            border.push_back(v);
        handler_->Clear();
        // Emptied in each pass, so that the last entry checked below comes from this run.
        host_->meshUpdates.clear();
        // The counts start at -1, a value no reduction gives, so the checks fail if the command
        // does not write them.
        LONG faces = -1, vertices = -1;
        ASSERT_EQ(ReduceFaceCount(host_.Get(), mesh_.Get(), c.angle, &faces, &vertices), S_OK);
        const Shape after = Measure(mesh_.Get());
        // Taking out an inner vertex with n faces round it leaves a hole that n - 2 triangles
        // fill, so each removed vertex costs exactly two faces: six faces become four.
        EXPECT_EQ(faces, 2 * vertices);
        EXPECT_EQ(after.faces, before.faces - faces);
        EXPECT_EQ(after.vertices, before.vertices - vertices);
        if (c.removedVertices >= 0)
            EXPECT_EQ(vertices, c.removedVertices);
        else
            EXPECT_GT(vertices, 0);
        EXPECT_TRUE(after.finite) << "no NaN in the new faces";
        EXPECT_NEAR(after.area, before.area, 1e-4 * before.area) << "the fans cover the holes exactly";
        // Every vertex on the grid's border is still there.
        const std::vector<tagVornVertex> now = Vertices(mesh_.Get());
        const int side = c.grid.cells + 1;
        for (int i = 0; i < side * side; ++i) {
            const int x = i % side, y = i / side;
            // Inner vertices are skipped, as they may have been removed.
            if (x != 0 && y != 0 && x != c.grid.cells && y != c.grid.cells)
                continue;
            bool found = false;
            // The search goes by position because removal can shift the indices. Exact comparison
            // is right here: vertices that stay must keep their coordinates bit for bit.
            for (const tagVornVertex& v : now)
                found =
                    found || (v.x == border[size_t(i)].x && v.y == border[size_t(i)].y && v.z == border[size_t(i)].z);
            EXPECT_TRUE(found) << "border vertex " << i;
        }
        // Holds for the cases without a removal as well, so the update is expected even when the
        // geometry stays the same.
        ASSERT_FALSE(host_->meshUpdates.empty());
        EXPECT_EQ(host_->meshUpdates.back(), 7u) << "normals are built again";
        // The undo is tried just where something was removed; otherwise no step is expected to be
        // there.
        if (vertices > 0) {
            EXPECT_EQ(LastUndo(), L"Reduce Face Count");
            ASSERT_EQ(handler_->Undo(1), S_OK);
            EXPECT_EQ(Measure(mesh_.Get()).faces, before.faces) << "Undo gives every face back";
        }
    }
}

// A closed fan of n triangles round a centre on a regular polygon.
void FillFan(IMesh* mesh, int n)
{
    // The centre is vertex 0 and the ring follows as 1 to n, which is why the faces add 1 to the
    // ring position.
    std::vector<tagVornVertex> vertices{Vertex(0, 0, 0)};
    std::vector<tagVornTriangle> faces;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        vertices.push_back(Vertex(float(std::cos(a)), float(std::sin(a)), 0));
    }
    for (int i = 0; i < n; ++i) {
        // The remainder closes the ring: with n = 3 the last face, i = 2, joins vertex 3 back to
        // vertex 1. The next ring vertex comes before the current one, which gives the same
        // direction of turn as in FillGrid.
        tagVornTriangle face = Face(0, USHORT(1 + (i + 1) % n), USHORT(1 + i));
        ComputeFaceNormal(At(vertices[0]), At(vertices[face.index[1]]), At(vertices[face.index[2]]), face.faceNormal);
        faces.push_back(face);
    }
    Fill(mesh, vertices, faces);
}

TEST_F(CleanupCommands, ReduceFaceCountTakesFansOfUpTo31Faces)
{
    // Just the centre can go, since the ring is the border. A fan of 6 leaves 4 faces and one of
    // 31 leaves 29, while 32 is over the limit and stays whole. The fan of 3 is the smallest case
    // and leaves a single triangle.
    for (const auto& [n, removed] : std::vector<std::pair<int, LONG>>{{3, 1}, {6, 1}, {31, 1}, {32, 0}, {40, 0}}) {
        SCOPED_TRACE(n);
        FillFan(mesh_.Get(), n);
        LONG faces = 0, vertices = 0;
        ASSERT_EQ(ReduceFaceCount(host_.Get(), mesh_.Get(), 5, &faces, &vertices), S_OK);
        EXPECT_EQ(vertices, removed);
        EXPECT_EQ(Measure(mesh_.Get()).faces, n - 2 * removed);
    }
}

// Adds the masked flag itself instead of testing it, which gives a count as long as the selected
// bit has the value 1.
int SelectedIn(const CMeshLock& lock, bool faces)
{
    int count = 0;
    if (faces)
        for (LONG f = 0; f < lock.faceCount; ++f)
            count += lock.faces[f].flags & kElementSelected;
    else
        for (LONG v = 0; v < lock.vertexCount; ++v)
            count += lock.vertices[v].flags & kElementSelected;
    return count;
}

TEST_F(CleanupCommands, ReduceFaceCountKeepsTheSelectionAndNeedsAMesh)
{
    // Selected: the border vertices 0 and 3 and face 0 (all its corners on the border).
    FillGrid(mesh_.Get(), {});
    {
        // The selection is made in a block of its own, so the lock has ended before the command
        // works on the mesh.
        CMeshLock lock(mesh_.Get());
        // Vertices 0 and 3 are the ends of the first grid row, and face 0 has the corners 0, 4 and
        // 1. None of them belongs to a fan that can be removed, so the selection must come through
        // whole.
        lock.vertices[0].flags |= kElementSelected;
        lock.vertices[3].flags |= kElementSelected;
        lock.faces[0].flags |= kElementSelected;
    }
    LONG faces = 0, vertices = 0;
    ASSERT_EQ(ReduceFaceCount(host_.Get(), mesh_.Get(), 15, &faces, &vertices), S_OK);
    EXPECT_GT(vertices, 0);
    {
        CMeshLock lock(mesh_.Get());
        EXPECT_EQ(SelectedIn(lock, false), 2);
        EXPECT_EQ(SelectedIn(lock, true), 1) << "new faces are not selected";
        // Counts vertices and faces that still carry either of the two bits in 0x6000; adding the
        // comparison gives 1 for each, whichever bit is set.
        int marked = 0;
        for (LONG v = 0; v < lock.vertexCount; ++v)
            marked += (lock.vertices[v].flags & 0x6000) != 0;
        for (LONG f = 0; f < lock.faceCount; ++f)
            marked += (lock.faces[f].flags & 0x6000) != 0;
        EXPECT_EQ(marked, 0) << "the command's own marks are cleared";
    }

    // Everything selected where nothing qualifies: nothing is deleted for being selected.
    FillGrid(mesh_.Get(), {3, 1, [](int x, int y) { return ULONG((x + y) % 2); }});
    {
        CMeshLock lock(mesh_.Get());
        for (LONG v = 0; v < lock.vertexCount; ++v)
            lock.vertices[v].flags |= kElementSelected;
        for (LONG f = 0; f < lock.faceCount; ++f)
            lock.faces[f].flags |= kElementSelected;
    }
    // The counts are still above 0 from the first run, so a 0 here shows that the command has
    // written them.
    ASSERT_EQ(ReduceFaceCount(host_.Get(), mesh_.Get(), 15, &faces, &vertices), S_OK);
    EXPECT_EQ(vertices, 0);
    {
        CMeshLock lock(mesh_.Get());
        // All 4 x 4 vertices and all 3 x 3 x 2 faces must still be there and still be selected.
        EXPECT_EQ(SelectedIn(lock, false), 16);
        EXPECT_EQ(SelectedIn(lock, true), 18);
    }

    EXPECT_EQ(ReduceFaceCount(host_.Get(), nullptr, 15, &faces, &vertices), E_INVALIDARG);
    EXPECT_EQ(faces, 0);
    EXPECT_EQ(vertices, 0);
}

} // namespace
} // namespace kinovane::testing
