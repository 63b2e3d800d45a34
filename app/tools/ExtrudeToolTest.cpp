/*
 * Runs the extrude tool against a real mesh, a host and an undo handler from the fixture, and
 * compares the mesh's records before and after. A test fills a mesh, selects faces by their flags,
 * then either plays a press, moves and a release through `Drag` or calls the action or the script
 * method. Undo history is cleared before most gestures, so the step count belongs to that gesture
 * alone. Copies are found through the selected faces' new indices, while the original corner comes
 * from the records taken beforehand.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "ExtrudeTool.h"
#include "ModelTree.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Written to and compared with a face's whole flags value, so a face selected here carries no
// other flag.
constexpr USHORT kSelected = 1;

// A flat grid of cells x cells squares in the plane z = 0, two triangles a
// square, every triangle wound the same way (an open surface).
void FillGrid(IMesh* mesh, int cells)
{
    // Vertices lie row by row, cells + 1 to a row. With two cells a side that makes 9 vertices,
    // and the middle one, at (1, 1), has index 1 * 3 + 1 = 4.
    std::vector<tagVornVertex> vertices;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            vertices.push_back(Vertex(float(x), float(y), 0));
    std::vector<tagVornTriangle> faces;
    const auto at = [cells](int x, int y) { return USHORT(y * (cells + 1) + x); };
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // Both triangles run along the square's diagonal, in opposite directions. The first
            // square of a 2 x 2 grid gives (0, 1, 4) and (0, 4, 3): 4 -> 0 in one, 0 -> 4 in the
            // other, which is what makes the winding agree.
            faces.push_back(Face(at(x, y), at(x + 1, y), at(x + 1, y + 1)));
            faces.push_back(Face(at(x, y), at(x + 1, y + 1), at(x, y + 1)));
        }
    Fill(mesh, vertices, faces);
}

// Replaces the selection instead of adding to it: a face that is not listed gets flags 0, so an
// empty list deselects the whole mesh. The lock ends with the function, before the tool works on
// the mesh.
void SelectFaces(IMesh* mesh, const std::vector<int>& selected)
{
    CMeshLock lock(mesh);
    for (LONG f = 0; f < lock.faceCount; ++f)
        lock.faces[f].flags = std::count(selected.begin(), selected.end(), f) ? kSelected : 0;
}

// Each undirected edge with the number of faces that run along it a -> b
// and b -> a: on a consistently wound closed surface every edge has one of each.
bool ClosedAndConsistent(const MeshRecords& records)
{
    // A multiset keeps repeats, so an edge that two faces run along in the same direction counts 2
    // and fails the test. A set would hide that. An open border fails by the other count, as its
    // reverse direction is found 0 times.
    std::multiset<std::pair<USHORT, USHORT>> directed;
    for (const tagVornTriangle& face : records.faces)
        for (int k = 0; k < 3; ++k)
            directed.insert({face.index[k], face.index[(k + 1) % 3]});
    for (const auto& [a, b] : directed)
        if (directed.count({a, b}) != 1 || directed.count({b, a}) != 1)
            return false;
    return true;
}

class ExtrudeTool : public BoneToolFixture {
protected:
    void SetUp() override
    {
        BoneToolFixture::SetUp();
        // The mesh is selected before the tool starts, so each test begins with something to
        // extrude unless it takes the selection away itself.
        host_->selectedMesh = mesh_;
        tool_.Attach(new CExtrudeTool());
        ASSERT_EQ(tool_->Startup(host_.Get(), view_.Get()), S_OK);
    }
    void TearDown() override
    {
        // The tool was given the host and the view at startup, so it is shut down and released
        // while the fixture still holds them.
        tool_->Shutdown();
        tool_ = nullptr;
        BoneToolFixture::TearDown();
    }

    // A press at pixel (100, 100) dragged through the points to the last one
    // and released: ten pixels a unit, upwards on the screen is +y.
    void Drag(std::vector<std::pair<float, float>> points)
    {
        // All calls must return S_OK, also for a drag that the tool refuses: a refusal shows in
        // the help text and in the unchanged mesh, not in the result.
        ASSERT_EQ(tool_->SetStartPoint(1, 3, 0, 100, 100), S_OK);
        for (auto [x, y] : points)
            ASSERT_EQ(tool_->SetCurPoint(1, 3, 0, x, y), S_OK);
        ASSERT_EQ(tool_->SetLastPoint(1, 3, 0), S_OK);
    }

    // A drag that the tool refuses: the mesh as it was, no undo step, and
    // the reason in the help text.
    void ExpectRefusedDrag(const wchar_t* reason)
    {
        // With the history empty, a count of 0 afterwards proves that this drag recorded nothing.
        // The drag goes 20 pixels up, so a tool that did accept it would visibly move the copies
        // by 2.
        handler_->Clear();
        const MeshRecords before = RecordsOf(mesh_.Get());
        Drag({{100, 80}});
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << ::testing::PrintToString(std::wstring(reason));
        EXPECT_EQ(UndoSteps(), 0);
        ASSERT_FALSE(host_->helpTexts.empty());
        EXPECT_EQ(host_->helpTexts.back().first, reason);
    }

    ComPtr<CExtrudeTool> tool_;
};

TEST_F(ExtrudeTool, CopiesTheSelectionsVerticesAndClosesItsBorderWithSideFaces)
{
    struct Case {
        const char* what;
        bool cube; // else a 2 x 2 grid
        std::vector<int> selected;
        LONG newVertices, sideFaces;
        bool closed; // the result is a closed surface wound one way
    };
    // Side faces are two for each border edge of the selection. Two triangles sharing an edge have
    // 4 border edges, so 8 side faces; two that meet only at a vertex have 6, so 12, but share one
    // copy there and need 5 vertices instead of 6. That pair is not marked closed because four
    // side walls meet along the line from the shared vertex to its copy, so its directed edges
    // occur twice.
    const Case cases[] = {
        {"one triangle of a closed mesh", true, {0}, 3, 6, true},
        {"two faces sharing an edge", true, {0, 1}, 4, 8, true},
        {"two faces that meet at a vertex", true, {0, 4}, 5, 12, false},
        {"every face around an inner vertex", false, {0, 1, 2, 3, 4, 5, 6, 7}, 9, 16, false},
        {"a face on an open border", false, {0}, 3, 6, false},
    };
    for (const Case& c : cases) {
        c.cube ? FillCube(mesh_.Get()) : FillGrid(mesh_.Get(), 2);
        SelectFaces(mesh_.Get(), c.selected);
        handler_->Clear();
        const MeshRecords before = RecordsOf(mesh_.Get());
        const LONG n = LONG(before.vertices.size());
        // Two moves show that the offset is measured from the press: the copies must end 2 units
        // up. Adding each move's whole offset would give 1 + 2 = 3.
        Drag({{100, 90}, {100, 80}});
        const MeshRecords after = RecordsOf(mesh_.Get());
        ASSERT_EQ(LONG(after.vertices.size()), n + c.newVertices) << c.what;
        ASSERT_EQ(after.faces.size(), before.faces.size() + size_t(c.sideFaces)) << c.what;
        // Copies are appended, so the indices below n still name the old vertices, and those must
        // stay where they were.
        for (LONG v = 0; v < n; ++v)
            EXPECT_EQ(after.vertices[size_t(v)].y, before.vertices[size_t(v)].y) << c.what << ": old vertex " << v;
        for (int f : c.selected)
            for (int k = 0; k < 3; ++k) {
                const tagVornVertex& copy = after.vertices[after.faces[size_t(f)].index[k]];
                const tagVornVertex& original = before.vertices[before.faces[size_t(f)].index[k]];
                // Exact equality holds for x and z because an upward drag must not touch them at
                // all; only y goes through arithmetic and gets a tolerance.
                EXPECT_EQ(copy.x, original.x) << c.what << ": face " << f << " corner " << k;
                EXPECT_FLOAT_EQ(copy.y, original.y + 2) << c.what << ": face " << f << " corner " << k;
                EXPECT_EQ(copy.z, original.z) << c.what << ": face " << f << " corner " << k;
            }
        // Old faces keep their places in the table. A selected face must have moved over entirely
        // to copies, index n or above, and an unselected one must use none, or it would be dragged
        // along.
        for (size_t f = 0; f < before.faces.size(); ++f) {
            const bool selected = std::count(c.selected.begin(), c.selected.end(), int(f)) > 0;
            for (USHORT index : after.faces[f].index)
                EXPECT_EQ(index >= n, selected) << c.what << ": face " << f << " uses the copies when selected";
        }
        // Side faces follow the old ones and must come out unselected, so that extruding again
        // lifts the same faces and not the walls. Their smoothing ID is compared with that of face
        // 0, which is selected in each case.
        for (size_t f = before.faces.size(); f < after.faces.size(); ++f) {
            EXPECT_EQ(after.faces[f].flags, 0) << c.what << ": side face " << f;
            EXPECT_EQ(after.faces[f].smoothID, before.faces[0].smoothID) << c.what;
        }
        if (c.closed) {
            EXPECT_TRUE(ClosedAndConsistent(after)) << c.what << ": the side faces close the surface";
        }
        EXPECT_EQ(UndoSteps(), 1) << c.what;
        EXPECT_EQ(LastUndo(), L"Extrude") << c.what;
        // Undo must restore the records exactly, vertices and indices included. The second undo
        // after the redo shows that redoing leaves an undo step that is still complete.
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what << ": undo gives the mesh back";
        ASSERT_EQ(handler_->Redo(1), S_OK);
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == after) << c.what << ": redo extrudes again";
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what << ": and undo gives it back again";
    }
}

TEST_F(ExtrudeTool, AnOpenBorderEdgeIsClosedAgainstTheOldVertices)
{
    // One lone triangle: its three edges are border edges, taken in the
    // table's order (0-2, 0-1, 1-2); the copies are 3, 4 and 5.
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
    SelectFaces(mesh_.Get(), {0});
    Drag({{100, 80}});
    const MeshRecords after = RecordsOf(mesh_.Get());
    std::vector<std::vector<USHORT>> faces;
    for (const tagVornTriangle& face : after.faces)
        faces.push_back({face.index[0], face.index[1], face.index[2]});
    // Each border edge gives two triangles. Edge 0-2 becomes the wall 2, 0, 3, 5, split into (5,
    // 0, 3) and (2, 0, 5). It runs 3 -> 5 where the lifted triangle (3, 4, 5) runs 5 -> 3, so the
    // winding carries on across the edge. A change in edge order or in the split breaks this
    // comparison even if the surface looks the same.
    const std::vector<std::vector<USHORT>> expected = {{3, 4, 5}, {5, 0, 3}, {2, 0, 5}, {3, 1, 4},
                                                       {0, 1, 3}, {4, 2, 5}, {1, 2, 4}};
    EXPECT_EQ(faces, expected);
}

TEST_F(ExtrudeTool, LocksAndTheGridShapeTheMovement)
{
    struct Case {
        const char* what;
        int lockedAxis; // -1 none
        bool snap;
        std::vector<std::pair<float, float>> drag;
        float rise; // of the copies, in y
        int undoSteps;
    };
    // The grid case separates rounding the total from rounding each move. The drag reaches 0.4,
    // 1.4 and 2.6 units; the total 2.6 rounds to 3, while the moves 0.4, 1.0 and 1.2 rounded
    // singly would add up to only 2.
    const Case cases[] = {
        {"a free drag", -1, false, {{100, 86}}, 1.4f, 1},
        {"LockY with an upward drag", 1, false, {{100, 86}}, 0, 0},
        {"LockX with an upward drag", 0, false, {{100, 86}}, 1.4f, 1},
        {"grid steps of the total drag", -1, true, {{100, 96}, {100, 86}, {100, 74}}, 3, 1},
        {"on the grid a small drag moves nothing", -1, true, {{100, 97}}, 0, 0},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        SelectFaces(mesh_.Get(), {2});
        handler_->Clear();
        const MeshRecords before = RecordsOf(mesh_.Get());
        // The tool keeps its locks from one case to the next, so both are written on each pass,
        // also when they are off.
        ASSERT_EQ(tool_->put_LockX(c.lockedAxis == 0 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        ASSERT_EQ(tool_->put_LockY(c.lockedAxis == 1 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        view_->snapToGrid = c.snap;
        Drag(c.drag);
        const MeshRecords after = RecordsOf(mesh_.Get());
        // Copies and side faces are added at the press, before it is known whether the drag will
        // move them. A gesture that ends with no movement must therefore take them away again, not
        // just skip the undo step.
        if (c.undoSteps == 0) {
            EXPECT_TRUE(after == before) << c.what << ": nothing moved, so nothing was added";
        } else {
            ASSERT_EQ(after.vertices.size(), before.vertices.size() + 3) << c.what;
            for (int k = 0; k < 3; ++k) {
                const tagVornVertex& copy = after.vertices[after.faces[2].index[k]];
                const tagVornVertex& original = before.vertices[before.faces[2].index[k]];
                EXPECT_NEAR(copy.y - original.y, c.rise, 1e-5f) << c.what << ": corner " << k;
                EXPECT_EQ(copy.x, original.x) << c.what << ": corner " << k;
            }
        }
        EXPECT_EQ(UndoSteps(), c.undoSteps) << c.what;
    }
    ASSERT_EQ(tool_->put_LockX(VARIANT_FALSE), S_OK);
    ASSERT_EQ(tool_->put_LockY(VARIANT_FALSE), S_OK);
}

TEST_F(ExtrudeTool, WithoutASelectionOrAMeshNothingIsRecordedAndTheUserLearnsWhy)
{
    FillCube(mesh_.Get());
    SelectFaces(mesh_.Get(), {});
    ExpectRefusedDrag(L"Please select at least one face.");

    // A host that has no mesh to give.
    host_->selectedMesh = nullptr;
    const ComPtr<ICharacter> character = host_->character;
    host_->character = nullptr;
    // A face is selected here, so the missing mesh is the only reason left for the refusal and the
    // help text can't be the one about faces.
    SelectFaces(mesh_.Get(), {0});
    ExpectRefusedDrag(L"Select a mesh to extrude its faces.");
    const MeshRecords selected = RecordsOf(mesh_.Get());
    // Unlike the refused drag, the action reports the refusal to its caller as E_FAIL.
    EXPECT_EQ(tool_->put_Extrude(VARIANT_TRUE), E_FAIL) << "nothing ran";
    host_->character = character;
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == selected);
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(ExtrudeTool, AMeshNear65535VerticesIsRefusedBeforeAnythingChanges)
{
    // 65,533 vertices: a selected triangle would need three more.
    std::vector<tagVornVertex> vertices(65533, Vertex(5, 5, 5));
    vertices[0] = Vertex(0, 0, 0), vertices[1] = Vertex(1, 0, 0), vertices[2] = Vertex(0, 1, 0);
    Fill(mesh_.Get(), vertices, {Face(0, 1, 2)});
    SelectFaces(mesh_.Get(), {0});
    ExpectRefusedDrag(L"The mesh cannot hold more than 65,535 vertices.");

    // One vertex fewer and the same triangle fits: exactly 65,535.
    vertices.pop_back();
    Fill(mesh_.Get(), vertices, {Face(0, 1, 2)});
    SelectFaces(mesh_.Get(), {0});
    Drag({{100, 80}});
    LONG count = 0;
    ASSERT_EQ(mesh_->GetVertexCount(&count), S_OK);
    EXPECT_EQ(count, 65535);
}

TEST_F(ExtrudeTool, TheActionAndTheScriptMethodExtrudeByTheGivenAmounts)
{
    struct Case {
        const char* what;
        std::vector<VARIANT> params;
        HRESULT result;
        bool extruded;
    };
    ComPtr<IUserObject> meshObject;
    ASSERT_EQ(mesh_.As(&meshObject), S_OK);
    VARIANT object;
    VariantInit(&object);
    V_VT(&object) = VT_DISPATCH;
    V_DISPATCH(&object) = nullptr;
    // The query leaves a reference in the variant, which is released by clearing `object` at the
    // end. The copies in the cases are plain copies of the struct without references of their own,
    // so they must not be cleared.
    ASSERT_EQ(meshObject->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&object))), S_OK);
    VARIANT nothing;
    VariantInit(&nothing);
    VARIANT half;
    V_VT(&half) = VT_R4;
    V_R4(&half) = 0.5f;
    VARIANT one;
    V_VT(&one) = VT_I4;
    V_I4(&one) = 1;
    // The amounts mix a float and an integer variant on purpose: the integer 1 must arrive as a
    // movement of 1.0. An empty first argument is no error but a call that does nothing.
    const Case cases[] = {
        {"three arguments", {object, half, half}, E_FAIL, false},
        {"no object", {nothing, half, one, half}, S_OK, false},
        {"a mesh and three amounts", {object, half, one, half}, S_OK, true},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        SelectFaces(mesh_.Get(), {0});
        handler_->Clear();
        const MeshRecords before = RecordsOf(mesh_.Get());
        // The call takes a pointer to writable variants, and the cases are const, so each run gets
        // its own copy.
        std::vector<VARIANT> params = c.params;
        tagVornMethodCall call{};
        call.Name = L"extrude";
        call.numParams = LONG(params.size());
        call.paramValues = params.data();
        EXPECT_EQ(tool_->OnExtrudeCall(call), c.result) << c.what;
        const MeshRecords after = RecordsOf(mesh_.Get());
        EXPECT_EQ(after.vertices.size(), before.vertices.size() + (c.extruded ? 3 : 0)) << c.what;
        if (c.extruded) {
            const tagVornVertex& copy = after.vertices[after.faces[0].index[0]];
            const tagVornVertex& original = before.vertices[before.faces[0].index[0]];
            EXPECT_FLOAT_EQ(copy.x - original.x, 0.5f) << c.what;
            EXPECT_FLOAT_EQ(copy.y - original.y, 1.0f) << c.what;
            EXPECT_FLOAT_EQ(copy.z - original.z, 0.5f) << c.what;
        }
        EXPECT_EQ(UndoSteps(), c.extruded ? 1 : 0) << c.what;
    }

    // The action takes the settings, with their locks.
    FillCube(mesh_.Get());
    SelectFaces(mesh_.Get(), {0});
    const MeshRecords before = RecordsOf(mesh_.Get());
    ASSERT_EQ(tool_->put_x(2), S_OK);
    ASSERT_EQ(tool_->put_z(3), S_OK);
    // z is set to 3 and then locked, so the copies must stay at their original z although the
    // setting holds a value.
    ASSERT_EQ(tool_->put_LockZ(VARIANT_TRUE), S_OK);
    ASSERT_EQ(tool_->put_Extrude(VARIANT_TRUE), S_OK);
    const MeshRecords after = RecordsOf(mesh_.Get());
    ASSERT_EQ(after.vertices.size(), before.vertices.size() + 3);
    const tagVornVertex& copy = after.vertices[after.faces[0].index[1]];
    const tagVornVertex& original = before.vertices[before.faces[0].index[1]];
    EXPECT_FLOAT_EQ(copy.x - original.x, 2);
    EXPECT_FLOAT_EQ(copy.z, original.z) << "z is locked";
    VariantClear(&object);
}

} // namespace
} // namespace kinovane::testing
