/*
 * Drives CMirrorTool through its property setters on a small mesh and compares the mesh's records
 * before and after. Each test starts from SetUp, which fills four vertices and two faces, starts
 * the tool and empties the undo history, so step counts begin at zero. Selection is written
 * straight into the mesh flags, put_Mirror runs the step, and RecordsOf takes the copies that are
 * compared.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "MirrorTool.h"
#include "ModelTree.h"
#include "mesh/MeshLock.h"

#include <vector>

namespace kinovane::testing {
namespace {

constexpr USHORT kSelected = 1;

// Positions, corners, uv and corner normals alike (the face normals are the
// update's to recompute).
bool SameGeometry(const MeshRecords& a, const MeshRecords& b)
{
    if (a.vertices.size() != b.vertices.size() || a.faces.size() != b.faces.size())
        return false;
    for (size_t v = 0; v < a.vertices.size(); ++v)
        if (a.vertices[v].x != b.vertices[v].x || a.vertices[v].y != b.vertices[v].y ||
            a.vertices[v].z != b.vertices[v].z)
            return false;
    for (size_t f = 0; f < a.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            if (a.faces[f].index[k] != b.faces[f].index[k] || a.faces[f].uv[k].x != b.faces[f].uv[k].x ||
                a.faces[f].uv[k].y != b.faces[f].uv[k].y || a.faces[f].normals[k].x != b.faces[f].normals[k].x ||
                a.faces[f].normals[k].z != b.faces[f].normals[k].z)
                return false;
    return true;
}

class MirrorTool : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        host_->selectedMesh = mesh_;
        host_->makesMeshes = true;
        tool_.Attach(new CMirrorTool());
        ASSERT_EQ(tool_->Startup(host_.Get(), view_.Get()), S_OK);
        // Four vertices, two faces with their own uv and corner normals.
        std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(2, 1, 3)};
        // Corner k gets uv (k, 10 + k) and normal z 0.8, 0.7 or 0.6, so no two corners of a face
        // are alike and a swap of two shows in the records.
        for (tagVornTriangle& face : faces)
            for (int k = 0; k < 3; ++k) {
                face.uv[k] = {float(k), float(10 + k)};
                face.normals[k] = {0.6f, 0.0f, 0.8f - 0.1f * float(k)};
            }
        // The x values 1, 3, 5 and 2 give the centres the tests expect: 3 for vertices 0 and 2,
        // 2.75 for all four.
        Fill(mesh_.Get(), {Vertex(1, 0, 0), Vertex(3, 2, 0), Vertex(5, 4, 6), Vertex(2, 2, 2)}, faces);
        // The fill must not count among the steps the tests expect.
        handler_->Clear();
    }
    void TearDown() override
    {
        // The tool is shut down and released before the base fixture takes its own parts down.
        tool_->Shutdown();
        tool_ = nullptr;
        BoneToolFixture::TearDown();
    }
    void SelectAll(bool on)
    {
        CMeshLock lock(mesh_.Get());
        for (LONG v = 0; v < lock.vertexCount; ++v)
            lock.vertices[v].flags = on ? kSelected : 0;
        for (LONG f = 0; f < lock.faceCount; ++f)
            lock.faces[f].flags = on ? kSelected : 0;
    }
    // One coordinate of each corner of the plane square; the list is empty while the lock reports
    // no vertices, as before the square is built.
    std::vector<float> SquareAxis(int axis)
    {
        std::vector<float> values;
        CMeshLock lock(tool_->PlaneSquare());
        for (LONG v = 0; v < lock.vertexCount; ++v)
            values.push_back(axis == 0 ? lock.vertices[v].x : axis == 1 ? lock.vertices[v].y : lock.vertices[v].z);
        return values;
    }

    ComPtr<CMirrorTool> tool_;
};

TEST_F(MirrorTool, MirroringTheSelectionTwiceRestoresTheMesh)
{
    // Origin 0 is the world origin, 1 the selection's centre and 2 the user point. The last row
    // mirrors across z = 3, so z becomes 6 - z: 0 turns into 6 and 2 into 4.
    const struct {
        SHORT direction, origin;
        float point[3];
    } rows[] = {{0, 0, {0, 0, 0}}, {1, 1, {0, 0, 0}}, {2, 2, {1, 2, 3}}};
    for (const auto& row : rows) {
        SelectAll(true);
        handler_->Clear();
        ASSERT_EQ(tool_->put_direction(row.direction), S_OK);
        ASSERT_EQ(tool_->put_Origin(row.origin), S_OK);
        ASSERT_EQ(tool_->put_x(row.point[0]), S_OK);
        ASSERT_EQ(tool_->put_y(row.point[1]), S_OK);
        ASSERT_EQ(tool_->put_z(row.point[2]), S_OK);
        // Taken anew for each row, because the undo at the end leaves the mesh mirrored once.
        const MeshRecords before = RecordsOf(mesh_.Get());
        ASSERT_EQ(tool_->put_Mirror(VARIANT_TRUE), S_OK);
        const MeshRecords once = RecordsOf(mesh_.Get());
        EXPECT_FALSE(once == before) << "direction " << row.direction;
        // A reflection turns a face inside out; swapping two corners turns it back. In the first
        // row (0, 1, 2) becomes (1, 0, 2), and the uv have to travel with their corners.
        EXPECT_EQ(once.faces[0].index[0], before.faces[0].index[1]) << "corners 0 and 1 trade places";
        EXPECT_EQ(once.faces[0].uv[0].y, before.faces[0].uv[1].y);
        EXPECT_EQ(UndoSteps(), 1);
        EXPECT_EQ(LastUndo(), L"Mirror");
        ASSERT_EQ(tool_->put_Mirror(VARIANT_TRUE), S_OK);
        const MeshRecords twice = RecordsOf(mesh_.Get());
        // The reflection computes positions and may round, so they compare within a few units in
        // the last place, unlike the indices and uv, which only change places.
        for (size_t v = 0; v < before.vertices.size(); ++v) {
            EXPECT_FLOAT_EQ(twice.vertices[v].x, before.vertices[v].x) << row.direction << ", vertex " << v;
            EXPECT_FLOAT_EQ(twice.vertices[v].y, before.vertices[v].y) << row.direction << ", vertex " << v;
            EXPECT_FLOAT_EQ(twice.vertices[v].z, before.vertices[v].z) << row.direction << ", vertex " << v;
        }
        for (size_t f = 0; f < before.faces.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(twice.faces[f].index[k], before.faces[f].index[k]);
                EXPECT_EQ(twice.faces[f].uv[k].x, before.faces[f].uv[k].x);
                EXPECT_EQ(twice.faces[f].normals[k].z, before.faces[f].normals[k].z);
                EXPECT_EQ(twice.faces[f].normals[k].x, before.faces[f].normals[k].x);
            }
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(SameGeometry(RecordsOf(mesh_.Get()), once)) << "undo takes one mirror back";
    }
}

TEST_F(MirrorTool, AcrossTheCentreOfTheSelection)
{
    // Vertices 0 and 2 selected: their centre is x = 3, so 1 -> 5 and 5 -> 1.
    {
        CMeshLock lock(mesh_.Get());
        // The face flags stay clear, which is what the winding check at the end rests on.
        lock.vertices[0].flags = lock.vertices[2].flags = kSelected;
    }
    ASSERT_EQ(tool_->put_Origin(1), S_OK);
    ASSERT_EQ(tool_->put_Mirror(VARIANT_TRUE), S_OK);
    const MeshRecords after = RecordsOf(mesh_.Get());
    EXPECT_FLOAT_EQ(after.vertices[0].x, 5);
    EXPECT_FLOAT_EQ(after.vertices[2].x, 1);
    EXPECT_FLOAT_EQ(after.vertices[1].x, 3) << "not selected";
    EXPECT_EQ(after.faces[0].index[0], 0) << "no face selected: the winding stays";
}

TEST_F(MirrorTool, NothingSelectedOrNoMeshLeavesNoUndoStep)
{
    SelectAll(false);
    const MeshRecords before = RecordsOf(mesh_.Get());
    // With the centre as origin and no vertex selected there is nothing to average, and the mesh
    // still has to come out unchanged.
    ASSERT_EQ(tool_->put_Origin(1), S_OK);
    // An empty selection is a success that edits nothing; having no mesh and no character, further
    // down, is a failure.
    ASSERT_EQ(tool_->put_Mirror(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
    EXPECT_EQ(UndoSteps(), 0);

    host_->selectedMesh = nullptr;
    const ComPtr<ICharacter> character = host_->character;
    host_->character = nullptr;
    SelectAll(true);
    EXPECT_EQ(tool_->put_Mirror(VARIANT_TRUE), E_FAIL) << "nothing ran";
    host_->character = character;
    EXPECT_EQ(UndoSteps(), 0);
    ASSERT_FALSE(host_->helpTexts.empty());
    EXPECT_EQ(host_->helpTexts.back().first, L"Select a mesh to mirror.");
}

TEST_F(MirrorTool, MirrorAllTakesTheCentreOfEveryVertex)
{
    // No vertex is selected, so a moved vertex proves that MirrorAll ignores the selection.
    SelectAll(false);
    ASSERT_EQ(tool_->put_Origin(1), S_OK);
    ASSERT_EQ(tool_->put_MirrorAll(VARIANT_TRUE), S_OK);
    ASSERT_EQ(tool_->put_Mirror(VARIANT_TRUE), S_OK);
    // Mean x of 1, 3, 5, 2 is 2.75.
    const MeshRecords after = RecordsOf(mesh_.Get());
    // Vertex 0 goes to 2 * 2.75 - 1 = 4.5 and vertex 2 to 5.5 - 5 = 0.5.
    EXPECT_FLOAT_EQ(after.vertices[0].x, 4.5f);
    EXPECT_FLOAT_EQ(after.vertices[2].x, 0.5f);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Mirror All");
    ASSERT_EQ(tool_->put_MirrorAll(VARIANT_FALSE), S_OK);
}

TEST_F(MirrorTool, TheUserPointFollowsTheMouseAlongTheMirrorAxisOnly)
{
    EXPECT_EQ(SquareAxis(1), std::vector<float>{}) << "no square before the settings change";
    ASSERT_EQ(tool_->put_direction(1), S_OK);
    EXPECT_EQ(SquareAxis(1), (std::vector<float>{0, 0, 0, 0})) << "the square lies in the y plane";
    ASSERT_EQ(tool_->put_Origin(2), S_OK);
    // Pixel (130, 50) is world (3, 5): only y is taken.
    ASSERT_EQ(tool_->SetStartPoint(1, 3, 0, 120, 80), S_OK);
    ASSERT_EQ(tool_->SetCurPoint(1, 3, 0, 130, 50), S_OK);
    ASSERT_EQ(tool_->SetLastPoint(1, 3, 0), S_OK);
    // Starting from -1 shows that the getters wrote the zeros.
    float x = -1, y = -1, z = -1;
    tool_->get_x(&x), tool_->get_y(&y), tool_->get_z(&z);
    EXPECT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 5);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(UndoSteps(), 0) << "placing the point edits nothing";
    ASSERT_EQ(tool_->put_Origin(0), S_OK);
}

} // namespace
} // namespace kinovane::testing
