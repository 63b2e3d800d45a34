/*
 * Checks the mesh's topology edits by running them on small meshes and comparing the resulting
 * positions, index triples and flags with expected ones. Most of the edits go through one table:
 * each row fills the same fixture, records an undo step, runs its edit, compares a snapshot and
 * undoes the step. Separate tests look at what the snapshot leaves out, such as corner normals,
 * colours and groups, and at edits refused for a held lock, a full mesh or a bad index. Welding is
 * compared with an independent search written out here, and a derived mesh class records which
 * removed vertices it is told about. Locks taken to prepare a mesh are closed before the edit,
 * since the edits need the mesh to themselves.
 */
#include <gtest/gtest.h>

#include "LockedEdits.h"
#include "ModelTree.h"
#include "mesh/MeshCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace kinovane::testing {
namespace {

using Positions = std::vector<std::array<float, 3>>;
using Triples = std::vector<std::array<int, 3>>;

// The letters let a test write a row of flags as a string: s selected, h hidden, H both, anything
// else neither. FlagString turns flags back into the same letters.
USHORT FlagsOf(char c)
{
    return c == 's' ? kElementSelected : c == 'h' ? kElementHidden : c == 'H' ? 3 : 0;
}

std::string FlagString(const std::vector<USHORT>& flags)
{
    std::string s;
    for (USHORT f : flags)
        s += ".shH"[f & 3];
    return s;
}

// Seven vertices and three faces: a quad of F0 (0 1 2) and F1 (2 1 3) at
// z = 0, F2 (3 4 5) whose first two corners coincide, and vertex 6 that no
// face uses. Every face corner has its own colour, so that a test sees which
// corner data moved.
void FillFixture(IMesh* mesh, const std::string& vertexFlags, const std::string& faceFlags)
{
    // Repeated as kFixture below, so a change here has to be made there too.
    const Positions p = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}};
    std::vector<tagVornVertex> vertices;
    for (size_t i = 0; i < p.size(); ++i) {
        vertices.push_back(Vertex(p[i][0], p[i][1], p[i][2]));
        // The flag strings are read by position and need a letter for each of the seven vertices
        // and three faces.
        vertices.back().flags = FlagsOf(vertexFlags[i]);
    }
    std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(2, 1, 3), Face(3, 4, 5)};
    for (size_t f = 0; f < faces.size(); ++f) {
        faces[f].flags = FlagsOf(faceFlags[f]);
        for (int k = 0; k < 3; ++k) {
            const tagVornVertex& v = vertices[faces[f].index[k]];
            faces[f].normals[k] = {0, 0, 1};
            // Coordinates follow position, so interpolated values can be worked out by hand:
            // vertex 1 at (2, 0) has (0.5, 0), vertex 2 at (0, 2) has (0, 0.5).
            faces[f].uv[k] = {v.x / 4, v.y / 4};
            // Ten per face plus the corner: corner 1 of F2 has 21, which tells both where a colour
            // came from and which corner it sat on.
            faces[f].diffuse[k] = ULONG(10 * f + k);
        }
    }
    Fill(mesh, vertices, faces);
}

// One row: the flags the fixture starts with, the edit, the result it must return, and the mesh
// expected afterwards. The expected state is compared for refused edits too.
struct TopologyCase {
    const char* what;
    const char* vertexFlags;
    const char* faceFlags;
    std::function<HRESULT(IMesh*)> op;
    HRESULT result;
    Positions positions; // empty: unchanged
    const char* expectedVertexFlags;
    Triples faces;
    const char* expectedFaceFlags;
};

// Rows whose edit moves nothing name this in full, because positions are compared as given, count
// included. It stands before the table so that it is already constructed when the rows copy it.
const Positions kFixture = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}};
const Triples kFixtureFaces = {{0, 1, 2}, {2, 1, 3}, {3, 4, 5}};

// Expected values follow from the fixture. Deleting vertex 1 takes F0 and F1, which use it, and F2
// (3 4 5) is renumbered to (2 3 4). Welding merges 4 into 3 and moves 5 down to 4, so F2 becomes
// (3 3 4). Flattening y over all vertices gives the mean of 0, 0, 2, 2, 2, 2 and 9, which is 17 /
// 7. Snapping vertices 0 and 3 puts both at (1, 1, 0), halfway between (0, 0, 0) and (2, 2, 0).
const TopologyCase kTopologyCases[] = {
    {"delete a vertex with its faces; a selected face without it stays",
     ".s.....",
     "..s",
     [](IMesh* m) { return m->DeleteSelection(kMeshNoTris); },
     S_OK,
     {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}},
     "......",
     {{2, 3, 4}},
     "s"},
    {"delete selected vertices and faces",
     ".s.....",
     "..s",
     [](IMesh* m) { return m->DeleteSelection(0); },
     S_OK,
     {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}},
     "......",
     {},
     ""},
    {"delete selected faces only",
     ".s.....",
     "..s",
     [](IMesh* m) { return m->DeleteSelection(kMeshNoVerts); },
     S_OK,
     kFixture,
     ".s.....",
     {{0, 1, 2}, {2, 1, 3}},
     ".."},
    {"delete with neither vertices nor faces", ".s.....", "..s",
     [](IMesh* m) { return m->DeleteSelection(kMeshNoVerts | kMeshNoTris); }, S_OK, kFixture, ".s.....", kFixtureFaces,
     "..s"},
    {"duplicate a face: only the copy stays selected",
     ".......",
     "..s",
     [](IMesh* m) { return m->DuplicateSelection(nullptr, nullptr, TRUE, selSingle); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}},
     ".......sss",
     {{0, 1, 2}, {2, 1, 3}, {3, 4, 5}, {7, 8, 9}},
     "...s"},
    {"duplicate unselected: every selected vertex is copied",
     "s......",
     "..h",
     [](IMesh* m) { return m->DuplicateSelection(nullptr, nullptr, FALSE, selMulti); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}, {0, 0, 0}},
     "s.......",
     kFixtureFaces,
     "..h"},
    {"duplicate keeps the originals' selection",
     "s......",
     "..s",
     [](IMesh* m) { return m->DuplicateSelection(nullptr, nullptr, FALSE, selMulti); },
     S_OK,
     {{0, 0, 0},
      {2, 0, 0},
      {0, 2, 0},
      {2, 2, 0},
      {2, 2, 0},
      {4, 2, 0},
      {9, 9, 9},
      {0, 0, 0},
      {2, 2, 0},
      {2, 2, 0},
      {4, 2, 0}},
     "s..sss.....",
     {{0, 1, 2}, {2, 1, 3}, {3, 4, 5}, {8, 9, 10}},
     "..s."},
    {"snap the selected together",
     "s..s...",
     "...",
     [](IMesh* m) { return m->VertexSnapTogether(); },
     S_OK,
     {{1, 1, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}},
     "s..s...",
     kFixtureFaces,
     "..."},
    {"snap nothing", ".......", "...", [](IMesh* m) { return m->VertexSnapTogether(); }, S_OK, kFixture, ".......",
     kFixtureFaces, "..."},
    {"flatten x of the selected",
     ".s...s.",
     "...",
     [](IMesh* m) { return m->VertexFlattenX(FALSE); },
     S_OK,
     {{0, 0, 0}, {3, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {3, 2, 0}, {9, 9, 9}},
     ".s...s.",
     kFixtureFaces,
     "..."},
    {"flatten y of all",
     ".......",
     "...",
     [](IMesh* m) { return m->VertexFlattenY(TRUE); },
     S_OK,
     {{0, 17.f / 7, 0},
      {2, 17.f / 7, 0},
      {0, 17.f / 7, 0},
      {2, 17.f / 7, 0},
      {2, 17.f / 7, 0},
      {4, 17.f / 7, 0},
      {9, 17.f / 7, 9}},
     ".......",
     kFixtureFaces,
     "..."},
    {"flatten z of none", ".......", "...", [](IMesh* m) { return m->VertexFlattenZ(FALSE); }, S_OK, kFixture,
     ".......", kFixtureFaces, "..."},
    {"weld keeps the lower index; a degenerate face stays",
     ".......",
     "...",
     [](IMesh* m) { return m->VertexWeld(0.01f, TRUE); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}},
     "......",
     {{0, 1, 2}, {2, 1, 3}, {3, 3, 4}},
     "..."},
    {"weld of one selected vertex merges nothing", "....s..", "...",
     [](IMesh* m) { return m->VertexWeld(0.01f, FALSE); }, S_OK, kFixture, "....s..", kFixtureFaces, "..."},
    {"weld of the selected",
     "...ss..",
     "...",
     [](IMesh* m) { return m->VertexWeld(0.01f, FALSE); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}},
     "...s..",
     {{0, 1, 2}, {2, 1, 3}, {3, 3, 4}},
     "..."},
    {"remove orphans",
     ".......",
     "...",
     [](IMesh* m) { return m->VertexRemoveOrphans(TRUE); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}},
     "......",
     kFixtureFaces,
     "..."},
    {"a hidden orphan stays unless all", "......h", "...", [](IMesh* m) { return m->VertexRemoveOrphans(FALSE); }, S_OK,
     kFixture, "......h", kFixtureFaces, "..."},
    {"split an edge of two faces",
     ".ss....",
     "...",
     [](IMesh* m) { return m->VertexSplitEdge(); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}, {1, 1, 0}},
     ".ss.....",
     {{1, 7, 0}, {2, 7, 3}, {3, 4, 5}, {7, 2, 0}, {7, 1, 3}},
     "....."},
    {"split an edge of no face",
     "s.....s",
     "...",
     [](IMesh* m) { return m->VertexSplitEdge(); },
     S_OK,
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 2, 0}, {4, 2, 0}, {9, 9, 9}, {4.5f, 4.5f, 4.5f}},
     "s.....s.",
     kFixtureFaces,
     "..."},
    {"split needs two selected vertices", ".sss...", "...", [](IMesh* m) { return m->VertexSplitEdge(); }, E_FAIL,
     kFixture, ".sss...", kFixtureFaces, "..."},
    {"subdivide a face in three",
     ".......",
     "s..",
     [](IMesh* m) { return m->FaceSubdivide3(FALSE); },
     S_OK,
     {{0, 0, 0},
      {2, 0, 0},
      {0, 2, 0},
      {2, 2, 0},
      {2, 2, 0},
      {4, 2, 0},
      {9, 9, 9},
      {2 * 0.33333334f, 2 * 0.33333334f, 0}},
     ".......s",
     {{2, 0, 7}, {2, 1, 3}, {3, 4, 5}, {0, 1, 7}, {1, 2, 7}},
     "s..ss"},
    {"subdivide none in three", ".......", "...", [](IMesh* m) { return m->FaceSubdivide3(FALSE); }, S_OK, kFixture,
     ".......", kFixtureFaces, "..."},
    {"subdivide a quad in four: the shared midpoint once",
     ".......",
     "ss.",
     [](IMesh* m) { return m->FaceSubdivide4(FALSE); },
     S_OK,
     {{0, 0, 0},
      {2, 0, 0},
      {0, 2, 0},
      {2, 2, 0},
      {2, 2, 0},
      {4, 2, 0},
      {9, 9, 9},
      {1, 0, 0},
      {1, 1, 0},
      {0, 1, 0},
      {2, 1, 0},
      {1, 2, 0}},
     ".......sssss",
     {{8, 2, 9}, {10, 3, 11}, {3, 4, 5}, {0, 7, 9}, {7, 1, 8}, {7, 8, 9}, {2, 8, 11}, {8, 1, 10}, {8, 10, 11}},
     "ss.ssssss"},
    {"turn the quad's diagonal",
     ".......",
     "ss.",
     [](IMesh* m) { return m->FaceTurnEdge(); },
     S_OK,
     kFixture,
     ".......",
     {{0, 1, 3}, {2, 0, 3}, {3, 4, 5}},
     "ss."},
    {"turn needs a shared edge", ".......", "s.s", [](IMesh* m) { return m->FaceTurnEdge(); }, E_FAIL, kFixture,
     ".......", kFixtureFaces, "s.s"},
    {"turn needs two selected faces", ".......", "s..", [](IMesh* m) { return m->FaceTurnEdge(); }, E_FAIL, kFixture,
     ".......", kFixtureFaces, "s.."},
    {"reverse the selected faces",
     ".......",
     ".H.",
     [](IMesh* m) { return m->FaceReverseOrder(0, FALSE); },
     S_OK,
     kFixture,
     ".......",
     {{0, 1, 2}, {1, 2, 3}, {3, 4, 5}},
     ".H."},
    {"reverse all faces",
     ".......",
     "...",
     [](IMesh* m) { return m->FaceReverseOrder(0, TRUE); },
     S_OK,
     kFixture,
     ".......",
     {{1, 0, 2}, {1, 2, 3}, {4, 3, 5}},
     "..."},
};

class MeshTopology : public ModelTree {
protected:
    // Holds copies instead of pointers into the mesh, so it can be compared after the lock is gone
    // and the mesh has been changed again.
    struct Snapshot {
        Positions positions;
        std::string vertexFlags;
        Triples faces;
        std::string faceFlags;
    };

    Snapshot Take()
    {
        // Released on return; a lock still held here would make the next edit fail.
        CMeshLock lock(mesh_.Get());
        Snapshot s;
        std::vector<USHORT> flags;
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            s.positions.push_back({lock.vertices[v].x, lock.vertices[v].y, lock.vertices[v].z});
            flags.push_back(lock.vertices[v].flags);
        }
        s.vertexFlags = FlagString(flags);
        // The list is used again for the faces, so the vertex flags must be cleared out first.
        flags.clear();
        for (LONG f = 0; f < lock.faceCount; ++f) {
            const tagVornTriangle& face = lock.faces[f];
            s.faces.push_back({face.index[0], face.index[1], face.index[2]});
            flags.push_back(face.flags);
        }
        s.faceFlags = FlagString(flags);
        return s;
    }
};

// The size check returns from this helper when counts differ, which keeps the loop inside both
// lists; the calling test goes on to its flag and face checks. The float comparison allows a few
// units in the last place, needed for values such as 17 / 7 and the thirds.
void ExpectPositions(const Positions& actual, const Positions& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(actual[i][size_t(a)], expected[i][size_t(a)]) << what << ", vertex " << i;
}

// Runs the table on one mesh, refilled for each row, so no row depends on the outcome of the one
// before.
TEST_F(MeshTopology, EachEditGivesItsVerticesAndFacesAndUndoRestoresTheMeshExactly)
{
    StartUndo();
    for (const TopologyCase& c : kTopologyCases) {
        FillFixture(mesh_.Get(), c.vertexFlags, c.faceFlags);
        // Whole records are kept for the undo check, because Snapshot covers positions, indices
        // and flags but not normals, texture coordinates or colours.
        const MeshRecords before = RecordsOf(mesh_.Get());
        // The edits do not record undo themselves, so the unit has to be made here, while the mesh
        // still holds the fixture.
        ASSERT_EQ(mesh_->CreateMeshUndoUnit(5, L"Edit"), S_OK) << c.what;
        ASSERT_EQ(c.op(mesh_.Get()), c.result) << c.what;
        const Snapshot after = Take();
        ExpectPositions(after.positions, c.positions, c.what);
        EXPECT_EQ(after.vertexFlags, c.expectedVertexFlags) << c.what;
        EXPECT_EQ(after.faces, c.faces) << c.what;
        EXPECT_EQ(after.faceFlags, c.expectedFaceFlags) << c.what;
        // A refused edit must leave the records as filled. There is no change to take back, so the
        // row ends before the undo.
        if (FAILED(c.result)) {
            EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what << ": a refused edit changes nothing";
            continue;
        }
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what << ": undo";
    }
}

TEST_F(MeshTopology, DuplicatedFacesTakeTheGivenGroups)
{
    ComPtr<IUserObject> groupObject, smoothObject;
    ASSERT_EQ(modelObject_->CreateChildByID(L"G", kClassGroup, nullptr, groupObject.put()), S_OK);
    ASSERT_EQ(modelObject_->CreateChildByID(L"S", kClassSmoothingGroup, nullptr, smoothObject.put()), S_OK);
    ComPtr<IGroup> group;
    ComPtr<ISmoothingGroup> smooth;
    ASSERT_EQ(groupObject.As(&group), S_OK);
    ASSERT_EQ(smoothObject.As(&smooth), S_OK);
    // F0 is the selected face, so its copy is appended as face 3 with corners 7, 8 and 9.
    FillFixture(mesh_.Get(), ".......", "s..");
    {
        CMeshLock lock(mesh_.Get());
        // Values unlike those of a freshly filled face show that the copy takes these fields from
        // the original. The block ends the lock before the edit.
        lock.faces[0].matID = 77, lock.faces[0].selGroup = 5;
    }
    ASSERT_EQ(mesh_->DuplicateSelection(group.Get(), smooth.Get(), TRUE, selMulti), S_OK);
    CMeshLock lock(mesh_.Get());
    ASSERT_EQ(lock.faceCount, 4);
    const tagVornTriangle& copy = lock.faces[3];
    EXPECT_EQ(copy.groupID, IdOf(groupObject.Get()));
    EXPECT_EQ(copy.smoothID, IdOf(smoothObject.Get()));
    EXPECT_EQ(copy.matID, 77u) << "everything else is copied";
    EXPECT_EQ(copy.selGroup, 5);
    // Corner 2 of face 0 was filled with colour 10 * 0 + 2.
    EXPECT_EQ(copy.diffuse[2], 2u);
    EXPECT_EQ(lock.faces[0].groupID, kNoModelID) << "the original keeps its group";
    // Vertex 0 started unselected. Duplicating a selected face selects its corners, and selMulti
    // leaves them so; vertex 7 is the copy of vertex 0.
    EXPECT_EQ(FlagString({lock.vertices[0].flags, lock.vertices[7].flags}), "ss") << "selMulti keeps the original";
}

TEST_F(MeshTopology, SplitsCarryCornerNormalsCoordinatesAndColours)
{
    FillFixture(mesh_.Get(), ".ss....", "...");
    {
        CMeshLock lock(mesh_.Get());
        // F0 (0 1 2): corner normals that average to something that needs normalising.
        lock.faces[0].normals[1] = {1, 0, 0};
        // Corner 0 keeps (0, 0, 1) from the fixture, so all three corners differ and a normal that
        // lands on the wrong corner shows.
        lock.faces[0].normals[2] = {0, 1, 0};
    }
    ASSERT_EQ(mesh_->VertexSplitEdge(), S_OK);
    CMeshLock lock(mesh_.Get());
    // The normals (1, 0, 0) and (0, 1, 0) average to (0.5, 0.5, 0); at unit length both components
    // are 1 / sqrt(2), about 0.707.
    const float r = 1 / std::sqrt(2.0f);
    // F0 ran 1 -> 2 along the edge from corner 1: it became (1 m 0) and (m 2 0) was appended.
    const tagVornTriangle& f0 = lock.faces[0];
    // Faces on the edge are split in order, so the second half of F0 is appended first, as face 3,
    // and that of F1 follows as face 4.
    const tagVornTriangle& added = lock.faces[3];
    EXPECT_FLOAT_EQ(f0.normals[1].x, r);
    EXPECT_FLOAT_EQ(f0.normals[1].y, r);
    EXPECT_EQ(f0.normals[0].x, 1.0f);
    EXPECT_FLOAT_EQ(added.normals[0].y, r);
    EXPECT_EQ(added.normals[1].y, 1.0f);
    // Corner 2 of the appended half is old corner 0, whose normal pointed along z.
    EXPECT_EQ(added.normals[2].z, 1.0f);
    // Coordinates: corners 1 (0.5, 0) and 2 (0, 0.5) meet at (0.25, 0.25).
    EXPECT_FLOAT_EQ(f0.uv[1].x, 0.25f);
    EXPECT_FLOAT_EQ(added.uv[0].y, 0.25f);
    EXPECT_EQ(added.uv[2].x, 0.0f);
    // Colours keep the face's corner order from before the split.
    for (int k = 0; k < 3; ++k) {
        // F0's colours were 0, 1 and 2. Both halves show them in that order although their indices
        // now start at old corner 1, because the split rewrites indices, normals and texture
        // coordinates alone.
        EXPECT_EQ(f0.diffuse[k], ULONG(k));
        EXPECT_EQ(added.diffuse[k], ULONG(k));
    }
}

TEST_F(MeshTopology, ReversingSwapsEveryCornerFieldAndNegatesNormals)
{
    // Runs once without and once with kMeshNormals: the face normal turns both times, the corner
    // normals just the second time.
    for (ULONG flags : {0ul, kMeshNormals}) {
        FillFixture(mesh_.Get(), ".......", "s..");
        {
            CMeshLock lock(mesh_.Get());
            tagVornTriangle& f = lock.faces[0];
            f.faceNormal = {0, 0, 1};
            // Corner 0 gets values that corner 1 does not have, so the exchange is visible in each
            // field.
            f.specular[0] = 100, f.uvgroup[0] = 7, f.normals[0] = {1, 0, 0};
        }
        ASSERT_EQ(mesh_->FaceReverseOrder(flags, FALSE), S_OK);
        // Ends with the loop body, before the mesh is filled again for the next flags.
        CMeshLock lock(mesh_.Get());
        const tagVornTriangle& f = lock.faces[0];
        // (0 1 2) became (1 0 2), so what was set on corner 0 is now on corner 1.
        EXPECT_EQ(f.index[1], 0);
        EXPECT_EQ(f.specular[1], 100u);
        EXPECT_EQ(f.uvgroup[1], 7);
        EXPECT_EQ(f.diffuse[0], 1u);
        // Vertex 1 is now the first corner, and its x of 2 gave a coordinate of 2 / 4.
        EXPECT_EQ(f.uv[0].x, 0.5f);
        EXPECT_EQ(f.faceNormal.z, -1.0f);
        const float sign = flags ? -1.0f : 1.0f;
        EXPECT_EQ(f.normals[1].x, sign) << "flags " << flags;
        // Corner 2 does not change places, yet its normal is negated along with the others.
        EXPECT_EQ(f.normals[2].z, sign) << "flags " << flags;
    }
}

TEST_F(MeshTopology, DuplicateFacesGoRotationsStay)
{
    const std::vector<tagVornVertex> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    // Faces 0, 2 and 4 are the same triple; 1 is a rotation of it and 3 runs the other way round.
    // With all considered, 2 and 4 go. With 2 and 4 selected, face 0 does not count, so 2 is kept
    // as the first and only 4 goes.
    const struct {
        const char* what;
        const char* faceFlags;
        LONG all;
        Triples expected;
    } cases[] = {
        {"all", ".....", TRUE, {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}}},
        {"the selected", "..s.s", FALSE, {{0, 1, 2}, {1, 2, 0}, {0, 1, 2}, {0, 2, 1}}},
        {"an unselected first face does not count", ".ss.s", FALSE, {{0, 1, 2}, {1, 2, 0}, {0, 1, 2}, {0, 2, 1}}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since the edit before has shortened the mesh.
        std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(1, 2, 0), Face(0, 1, 2), Face(0, 2, 1),
                                              Face(0, 1, 2)};
        for (size_t f = 0; f < faces.size(); ++f)
            faces[f].flags = FlagsOf(c.faceFlags[f]);
        Fill(mesh_.Get(), vertices, faces);
        ASSERT_EQ(mesh_->FaceRemoveDuplicates(c.all), S_OK) << c.what;
        EXPECT_EQ(Take().faces, c.expected) << c.what;
    }
}

TEST_F(MeshTopology, TurningTheSharedEdgeOfTwoTriangles)
{
    // (A B C) and (B A D) become (A D C) and (B C D).
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, -1, 0)},
         {Face(0, 1, 2), Face(1, 0, 3)});
    // Turning needs exactly two selected faces, and this mesh has two; the flag leaves the
    // vertices out of the selection.
    ASSERT_EQ(mesh_->SelectAll(TRUE, kMeshNoVerts), S_OK);
    ASSERT_EQ(mesh_->FaceTurnEdge(), S_OK);
    // The shared edge 0-1 is edge 0 in both faces. Corner 1 of (0 1 2) takes vertex 3 from the
    // other face, and corner 1 of (1 0 3) takes vertex 2.
    EXPECT_EQ(Take().faces, (Triples{{0, 3, 2}, {1, 2, 3}}));
}

TEST_F(MeshTopology, EveryEditIsRefusedWhileAnotherLockIsHeld)
{
    // Two selected vertices on an edge and two selected faces that share one: splitting and
    // turning would succeed on this mesh without the lock. They return E_FAIL for a wrong
    // selection too, so another fixture could hide a missing lock check.
    FillFixture(mesh_.Get(), ".ss....", "ss.");
    IMesh* m = mesh_.Get();
    const std::function<HRESULT()> edits[] = {
        [&] { return m->DeleteSelection(0); },
        [&] { return m->DuplicateSelection(nullptr, nullptr, TRUE, selSingle); },
        [&] { return m->VertexSnapTogether(); },
        [&] { return m->VertexWeld(1, TRUE); },
        [&] { return m->VertexRemoveOrphans(TRUE); },
        [&] { return m->VertexSplitEdge(); },
        [&] { return m->VertexFlattenX(TRUE); },
        [&] { return m->VertexFlattenY(TRUE); },
        [&] { return m->VertexFlattenZ(TRUE); },
        [&] { return m->FaceSubdivide3(TRUE); },
        [&] { return m->FaceSubdivide4(TRUE); },
        [&] { return m->FaceTurnEdge(); },
        [&] { return m->FaceReverseOrder(0, TRUE); },
        [&] { return m->FaceRemoveDuplicates(TRUE); },
    };
    ExpectRefusedWhileLocked(m, edits);
}

TEST_F(MeshTopology, EditsThatFindNoRoomOrBrokenFacesChangeNothing)
{
    // A mesh with every vertex a 16-bit index reaches.
    std::vector<tagVornVertex> vertices(size_t(kMaxMeshVertices), Vertex(0, 0, 0));
    // Distinct positions keep the vertices apart, so a record that moved would differ from the one
    // in its old place.
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].x = float(i);
    // Vertices 0 and 1 are the ends of the edge both faces share, and the first face is selected,
    // so each edit below has something to do and fails for want of room rather than for its
    // selection.
    vertices[0].flags = vertices[1].flags = kElementSelected;
    std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(1, 0, 3)};
    faces[0].flags = kElementSelected;
    Fill(mesh_.Get(), vertices, faces);
    const MeshRecords full = RecordsOf(mesh_.Get());
    // Each of these needs at least one more vertex: three for the copied face, one for the split
    // edge, one for the face centre, and five for the distinct edges of the two faces divided in
    // four.
    const struct {
        const char* what;
        std::function<HRESULT()> op;
    } noRoom[] = {
        {"duplicate", [&] { return mesh_->DuplicateSelection(nullptr, nullptr, TRUE, selSingle); }},
        {"split an edge", [&] { return mesh_->VertexSplitEdge(); }},
        {"subdivide in three", [&] { return mesh_->FaceSubdivide3(FALSE); }},
        {"subdivide in four", [&] { return mesh_->FaceSubdivide4(TRUE); }},
    };
    for (const auto& c : noRoom) {
        EXPECT_EQ(c.op(), E_OUTOFMEMORY) << c.what;
        // The edits run one after another on the same mesh, so this also confirms that the next
        // one starts from the full, unchanged records.
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == full) << c.what;
    }

    // Faces written in place that name a vertex past the array.
    FillFixture(mesh_.Get(), ".s.....", "s..");
    {
        CMeshLock lock(mesh_.Get());
        // Written straight into the record; the fixture has vertices 0 to 6. F2 is not selected,
        // which shows that the edits check the faces they would not otherwise work on.
        lock.faces[2].index[1] = 40;
    }
    const MeshRecords broken = RecordsOf(mesh_.Get());
    // Splitting an edge, turning one and reversing faces are not listed: they compare or move
    // indices without looking up the vertices behind them, so a bad index does not make them fail.
    const std::function<HRESULT()> edits[] = {
        [&] { return mesh_->DeleteSelection(0); },
        [&] { return mesh_->DuplicateSelection(nullptr, nullptr, TRUE, selSingle); },
        [&] { return mesh_->VertexWeld(1, TRUE); },
        [&] { return mesh_->VertexRemoveOrphans(TRUE); },
        [&] { return mesh_->FaceSubdivide3(TRUE); },
        [&] { return mesh_->FaceSubdivide4(TRUE); },
        [&] { return mesh_->FaceRemoveDuplicates(TRUE); },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        EXPECT_EQ(edits[i](), E_FAIL) << "edit " << i;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == broken) << "edit " << i;
    }
}

// The weld as a 16 x 16 x 16 grid of chains over the box of the considered
// vertices searches it: the vertex each vertex merges into, or itself.
std::vector<LONG> SixteenCellWeld(const std::vector<tagVornVertex>& vertices, float epsilon, bool all)
{
    auto considered = [&](const tagVornVertex& v) { return all || (v.flags & kElementSelected); };
    // The box starts inside out, so the first considered vertex with ordinary coordinates sets
    // both sides.
    float low[3] = {9999999.0f, 9999999.0f, 9999999.0f}, high[3] = {-9999999.0f, -9999999.0f, -9999999.0f};
    for (const tagVornVertex& v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        if (considered(v))
            for (int a = 0; a < 3; ++a) {
                // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does
                // not spoil the box for the rest.
                low[a] = std::fmin(low[a], p[a]);
                high[a] = std::fmax(high[a], p[a]);
            }
    }
    auto cell = [&](int a, float value) {
        // The added 1 keeps the divisor from being zero when all vertices share a coordinate. With
        // low 0 and high 31, the value 20 gives 20 / 32 * 16 = 10, cell 10.
        const float scaled = (value - low[a]) / (high[a] - low[a] + 1.0f) * 16.0f;
        // The negated comparison sends NaN to cell 0 together with values below the box, and both
        // ends are clamped before the conversion, which is undefined for a float that does not fit
        // an int.
        return !(scaled >= 0.0f) ? 0 : scaled >= 15.0f ? 15 : int(scaled);
    };
    // Holds kept vertices alone: one that merges is not entered, so a merge target is itself kept
    // and there is no chain of merges to follow.
    std::vector<std::vector<LONG>> chains(16 * 16 * 16);
    std::vector<LONG> into(vertices.size());
    for (size_t v = 0; v < vertices.size(); ++v) {
        into[v] = LONG(v);
        const tagVornVertex& p = vertices[v];
        if (!considered(p))
            continue;
        const int c[3] = {cell(0, p.x), cell(1, p.y), cell(2, p.z)};
        LONG found = -1;
        // Visits the cell and its neighbours in rising x, then y, then z, and stops at the first
        // match. This order is part of the expected result, because a vertex may have several kept
        // vertices in reach; the nearest is not sought.
        for (int x = std::max(c[0] - 1, 0); x <= std::min(c[0] + 1, 15) && found < 0; ++x)
            for (int y = std::max(c[1] - 1, 0); y <= std::min(c[1] + 1, 15) && found < 0; ++y)
                for (int z = std::max(c[2] - 1, 0); z <= std::min(c[2] + 1, 15) && found < 0; ++z) {
                    // Must match the numbering used when a vertex is entered below: cell (1, 2, 3)
                    // is (1 * 16 + 2) * 16 + 3 = 291.
                    const std::vector<LONG>& chain = chains[size_t((x * 16 + y) * 16 + z)];
                    // Read from the back, so within a cell the vertex entered last is tried first.
                    for (auto w = chain.rbegin(); w != chain.rend() && found < 0; ++w) {
                        const tagVornVertex& q = vertices[size_t(*w)];
                        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                        // Squaring makes a negative distance act like its size, and the strict
                        // comparison means a distance of 0 merges not even coincident vertices.
                        // NaN fails the comparison, as does the infinite gap between an infinite
                        // coordinate and a finite one.
                        if (dx * dx + dy * dy + dz * dz < epsilon * epsilon)
                            found = *w;
                    }
                }
        if (found >= 0)
            into[v] = found;
        else
            chains[size_t((c[0] * 16 + c[1]) * 16 + c[2])].push_back(LONG(v));
    }
    return into;
}

TEST(MeshWeld, MergesEachVertexIntoTheVertexTheSixteenCellGridFindsFirst)
{
    // Clusters of one to five vertices closer than the distance, so that a
    // vertex often has two kept vertices in reach and the search order
    // decides. One face per vertex shows where each vertex went.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float spacing;  // between cluster centres
        float epsilon;  // the weld distance
        bool all;       // else every other vertex is selected
        float oddValue; // given to every 97th vertex's x unless 0
    } cases[] = {
        {"distance far below a coarse cell", 1.0f, 0.3f, true, 0},
        {"distance above a coarse cell: neighbours beyond the next cell are missed", 0.5f, 2.0f, true, 0},
        {"only the selected", 1.0f, 0.3f, false, 0},
        {"a negative distance welds as its size", 1.0f, -0.3f, true, 0},
        {"infinite and NaN coordinates merge with nothing", 1.0f, 0.3f, true, inf},
        {"NaN coordinates", 1.0f, 0.3f, true, nan},
        {"far coordinates, a tiny distance", 1e20f, 1e15f, true, 0},
        {"a distance whose square is infinite", 1.0f, 1e20f, true, 0},
        {"a zero distance", 1.0f, 0.0f, true, 0},
    };
    for (const auto& c : cases) {
        std::vector<tagVornVertex> vertices;
        // The fixed seed repeats the same vertices from run to run, so a failure can be
        // reproduced.
        std::mt19937 random(17);
        std::uniform_real_distribution<float> jitter(-0.45f, 0.45f);
        // Scatter follows the weld distance up to 1e10 and is 1 beyond that, so the huge distances
        // do not blow up the clusters. For a distance of 0 it is 0: the members of a cluster
        // coincide and must still stay apart.
        const float reach = std::fabs(c.epsilon) < 1e10f ? std::fabs(c.epsilon) : 1.0f;
        // Finishes the cluster it is in, so the total ends between 3000 and 3004, well within the
        // 16-bit indices used for the faces.
        for (int cluster = 0; vertices.size() < 3000; ++cluster) {
            // Centres fill a grid 17 wide and 13 deep, 221 to a layer: cluster 240 sits at column
            // 2, row 1, layer 1, each times the spacing.
            const float cx = float(cluster % 17) * c.spacing, cy = float(cluster / 17 % 13) * c.spacing,
                        cz = float(cluster / 221) * c.spacing;
            const int size = 1 + int(random() % 5);
            for (int i = 0; i < size; ++i) {
                // Each axis strays by up to 0.45 of the distance, so two members may be about 1.56
                // distances apart corner to corner. Some pairs in a cluster are therefore in reach
                // and others are not.
                tagVornVertex v =
                    Vertex(cx + jitter(random) * reach, cy + jitter(random) * reach, cz + jitter(random) * reach);
                if (c.oddValue != 0 && vertices.size() % 97 == 0)
                    v.x = c.oddValue;
                // Without `all`, vertices at odd positions are selected; the shuffle then spreads
                // them through the mesh.
                v.flags = c.all || vertices.size() % 2 ? kElementSelected : 0;
                vertices.push_back(v);
            }
        }
        // Clusters are visited out of order, so that merges reach back.
        std::shuffle(vertices.begin(), vertices.end(), random);
        std::vector<tagVornTriangle> faces;
        for (size_t v = 0; v < vertices.size(); ++v)
            faces.push_back(Face(USHORT(v), USHORT(v), USHORT(v)));
        const std::vector<LONG> into = SixteenCellWeld(vertices, c.epsilon, c.all);
        std::vector<LONG> renumbered(vertices.size());
        std::vector<float> keptX;
        // One forward pass is enough: a vertex merges into an earlier one, whose new number is
        // already known. If 1 merges into 0 and 3 into 2, the new numbers are 0, 0, 1, 1.
        for (size_t v = 0; v < vertices.size(); ++v)
            if (into[v] == LONG(v)) {
                renumbered[v] = LONG(keptX.size());
                keptX.push_back(vertices[v].x);
            } else {
                renumbered[v] = renumbered[size_t(into[v])];
            }

        ComPtr<IMesh> mesh = NewMesh();
        Fill(mesh.Get(), vertices, faces);
        ASSERT_EQ(mesh->VertexWeld(c.epsilon, c.all), S_OK) << c.what;
        const MeshRecords after = RecordsOf(mesh.Get());
        ASSERT_EQ(after.vertices.size(), keptX.size()) << c.what;
        size_t wrong = 0;
        // Welding keeps degenerate faces, so face v is still at position v and its index tells
        // which kept vertex v went to. Mismatches are counted to report one figure per case
        // instead of thousands of lines.
        for (size_t v = 0; v < vertices.size(); ++v)
            wrong += after.faces[v].index[0] != renumbered[v];
        EXPECT_EQ(wrong, 0u) << c.what;
        // A kept vertex does not move, so x must be equal exactly. NaN is not equal to itself and
        // needs its own test.
        for (size_t k = 0; k < keptX.size(); ++k)
            ASSERT_TRUE(after.vertices[k].x == keptX[k] || (std::isnan(keptX[k]) && std::isnan(after.vertices[k].x)))
                << c.what << ": kept vertex " << k;
    }
}

// A mesh that records what it tells its key lists.
class CRecordingMesh final : public CMesh {
public:
    // One entry per notification, so a test can tell a single call naming two vertices from two
    // calls, and from none at all.
    std::vector<std::vector<USHORT>> calls;

protected:
    void VerticesRemoved(const std::vector<USHORT>& removed) noexcept override
    {
        EXPECT_EQ(LockCount(), 0) << "told after the mesh's lock is released";
        // Stores a copy, because the list passed in is a reference that belongs to the caller.
        calls.push_back(removed);
    }
};

TEST(MeshKeyListNotice, EditsThatRemoveVerticesNameExactlyThoseVertices)
{
    const struct {
        const char* what;
        const char* vertexFlags;
        std::function<HRESULT(IMesh*)> op;
        // The indices are those from before the edit: welding names 4, which merged into 3, and
        // removing orphans names 6. An empty outer list means that no call may come, not a call
        // with an empty list.
        std::vector<std::vector<USHORT>> calls;
    } cases[] = {
        {"delete", "ss.....", [](IMesh* m) { return m->DeleteSelection(0); }, {{0, 1}}},
        {"delete faces only", "ss.....", [](IMesh* m) { return m->DeleteSelection(kMeshNoVerts); }, {}},
        {"weld", ".......", [](IMesh* m) { return m->VertexWeld(0.01f, TRUE); }, {{4}}},
        {"orphans", ".......", [](IMesh* m) { return m->VertexRemoveOrphans(TRUE); }, {{6}}},
        {"a hidden orphan stays", "......h", [](IMesh* m) { return m->VertexRemoveOrphans(FALSE); }, {}},
    };
    for (const auto& c : cases) {
        ComPtr<CRecordingMesh> mesh;
        mesh.Attach(new CRecordingMesh());
        // No face is selected, so in the delete cases the vertex flags alone decide what goes;
        // deleting faces only then removes no vertex and must stay silent.
        FillFixture(mesh.Get(), c.vertexFlags, "...");
        ASSERT_EQ(c.op(mesh.Get()), S_OK) << c.what;
        EXPECT_EQ(mesh->calls, c.calls) << c.what;
    }
}

} // namespace
} // namespace kinovane::testing
