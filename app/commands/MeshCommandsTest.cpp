/*
 * Runs mesh commands by ID on a cube and checks the name of the undo step, the resulting marks or
 * assignments, and that undo and redo restore the mesh records. Most tests are tables of cases: a
 * case refills the cube, marks elements, selects the current object, calls ExpectStep and then
 * counts what is selected or hidden. ExpectStep clears the undo list, so what a case finds there
 * comes from its own command. It leaves the mesh in the state after the command, which the later
 * checks rely on.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "CommandIds.h"
#include "MeshCommands.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using commands::RunMeshCommand;

// How many vertices and faces are selected and hidden.
struct Marks {
    LONG selectedVertices, selectedFaces, hiddenVertices, hiddenFaces;
    bool operator==(const Marks&) const = default;
};

// Lets a failed EXPECT_EQ on Marks print the four counts in readable form.
std::ostream& operator<<(std::ostream& out, const Marks& m)
{
    return out << "{sel " << m.selectedVertices << "/" << m.selectedFaces << ", hidden " << m.hiddenVertices << "/"
               << m.hiddenFaces << "}";
}

Marks MarksOf(IMesh* mesh)
{
    Marks m{};
    // The lock lives until the return, so a caller may lock the mesh again right afterwards.
    CMeshLock lock(mesh);
    for (LONG i = 0; i < lock.vertexCount; ++i) {
        m.selectedVertices += (lock.vertices[i].flags & kElementSelected) ? 1 : 0;
        m.hiddenVertices += (lock.vertices[i].flags & kElementHidden) ? 1 : 0;
    }
    for (LONG i = 0; i < lock.faceCount; ++i) {
        m.selectedFaces += (lock.faces[i].flags & kElementSelected) ? 1 : 0;
        m.hiddenFaces += (lock.faces[i].flags & kElementHidden) ? 1 : 0;
    }
    return m;
}

// Marks vertices and faces by index.
void Mark(IMesh* mesh, std::vector<int> vertices, std::vector<int> faces, USHORT flag = kElementSelected)
{
    // Flags are added with OR, so marks made earlier stay. The indexes are not checked and must
    // lie within the mesh.
    CMeshLock lock(mesh);
    for (int v : vertices)
        lock.vertices[v].flags |= flag;
    for (int f : faces)
        lock.faces[f].flags |= flag;
}

// Gives the indexes 0 to count - 1, so Range(8) names the eight vertices of the cube.
std::vector<int> Range(int count)
{
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(i);
    return all;
}

class MeshCommands : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillCube(mesh_.Get());
        // Clearing the handler after the cube is filled starts the test with an empty undo list.
        handler_->Clear();
    }

    // Runs the command and checks its one undo step: its name, and that undo
    // gives back the records exactly and redo the changed ones. An empty name
    // means no step at all and an unchanged mesh.
    void ExpectStep(UINT id, const std::wstring& name, const std::string& what, LONG modifiers = 0)
    {
        // Taken before the command runs, as the state that undo has to bring back.
        const MeshRecords before = RecordsOf(mesh_.Get());
        // With the list emptied here, an empty name after a single undo proves that the command
        // made one step and not two.
        handler_->Clear();
        // The command must report its ID as handled even in the cases where no step is expected.
        EXPECT_TRUE(RunMeshCommand(id, Context(modifiers))) << what;
        EXPECT_EQ(LastUndo(), name) << what;
        const MeshRecords after = RecordsOf(mesh_.Get());
        if (name.empty()) {
            EXPECT_TRUE(after == before) << what << ": nothing changes without a step";
            return;
        }
        // A named step has to come with a real change; otherwise the undo comparison below would
        // prove nothing.
        EXPECT_FALSE(after == before) << what;
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_EQ(handler_->Undo(1), S_OK) << what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << what << ": undo gives the mesh back";
        EXPECT_EQ(LastUndo(), L"") << what << ": one step";
        ASSERT_EQ(handler_->Redo(1), S_OK) << what;
        // Redo comes last so that the mesh is left as the command made it, and callers can inspect
        // the marks afterwards.
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == after) << what << ": redo";
    }

    // Takes the getter as a member pointer, so one helper serves the different folders of the
    // model, such as GetGroups and GetMeshes.
    ComPtr<IUserObject> Folder(HRESULT (STDMETHODCALLTYPE IModel::*get)(IUserObject**))
    {
        ComPtr<IUserObject> folder;
        EXPECT_EQ((model_.Get()->*get)(folder.put()), S_OK);
        return folder;
    }

    // A face group holding the given faces of the cube.
    ComPtr<IGroup> GroupOf(const wchar_t* name, std::vector<int> faces)
    {
        ComPtr<IGroup> group;
        Bstr text(name);
        EXPECT_EQ(model_->CreateGroup(text.b, group.put()), S_OK);
        ULONG id = 0;
        group->get_ID(&id);
        // The group ID is written straight into the face records, not through an assign command,
        // so the setup does not depend on the code under test.
        CMeshLock lock(mesh_.Get());
        for (int f : faces)
            lock.faces[f].groupID = id;
        return group;
    }
};

TEST_F(MeshCommands, SelectionAndVisibilityCommandsChangeTheirMarksInOneNamedStep)
{
    // The cube has 8 vertices and 12 triangles, two for each of its six sides.
    const std::vector<int> allV = Range(8), allF = Range(12);
    struct Case {
        UINT id;
        std::function<void(IMesh*)> prepare;
        const wchar_t* name; // empty: no step
        Marks after;
    };
    const auto none = [](IMesh*) {};
    const auto all = [&](IMesh* m) { Mark(m, allV, allF); };
    // Half of the cube is marked, 4 of 8 vertices and 6 of 12 faces. Inverting gives the same
    // counts again, so for those cases it is the record comparison in ExpectStep that shows that
    // the marks moved.
    const auto half = [&](IMesh* m) { Mark(m, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}); };
    // Two vertices and one face are hidden, different numbers, so that unhiding only vertices
    // leaves {0, 1} and unhiding only faces leaves {2, 0}.
    const auto hidden = [&](IMesh* m) { Mark(m, {0, 1}, {0}, kElementHidden); };
    const Case cases[] = {
        {commandids::kEditSelectAll, none, L"Select All", {8, 12, 0, 0}},
        {commandids::kEditSelectAll, all, L"", {8, 12, 0, 0}}, // everything selected already: no step
        {commandids::kEditInvertSelection, half, L"Invert Selection", {4, 6, 0, 0}},
        {commandids::kEditSelectNone, all, L"Deselect All", {0, 0, 0, 0}},
        {commandids::kEditSelectNone, none, L"", {0, 0, 0, 0}},
        {commandids::kEditSelectAllVerts, none, L"Select All Vertices", {8, 0, 0, 0}},
        {commandids::kEditSelectAllFaces, none, L"Select All Faces", {0, 12, 0, 0}},
        {commandids::kEditInvertSelectedVerts, half, L"Invert Selected Vertices", {4, 6, 0, 0}},
        {commandids::kEditInvertSelectedFaces, half, L"Invert Selected Faces", {4, 6, 0, 0}},
        {commandids::kEditDeselectAllVerts, all, L"Deselect All Vertices", {0, 12, 0, 0}},
        {commandids::kEditDeselectAllFaces, all, L"Deselect All Faces", {8, 0, 0, 0}},
        {commandids::kEditHideAll, none, L"Hide All", {0, 0, 8, 12}},
        {commandids::kEditHideAllVerts, none, L"Hide All Vertices", {0, 0, 8, 0}},
        {commandids::kEditHideAllFaces, none, L"Hide All Faces", {0, 0, 0, 12}},
        {commandids::kEditHideSelection, none, L"", {0, 0, 0, 0}}, // nothing selected: the command does not run
        {commandids::kEditHideSelection, half, L"Hide Selection", {0, 0, 4, 6}},
        {commandids::kEditHideSelectedVerts,
         [](IMesh* m) { Mark(m, {}, {0}); },
         L"",
         {0, 1, 0, 0}}, // no selected vertex
        {commandids::kEditHideSelectedVerts, half, L"Hide Selected Vertices", {0, 6, 4, 0}},
        {commandids::kEditHideSelectedFaces, half, L"Hide Selected Faces", {4, 0, 0, 6}},
        {commandids::kEditUnhideAll, hidden, L"Unhide All", {0, 0, 0, 0}},
        {commandids::kEditUnhideAllVerts, hidden, L"Unhide All Vertices", {0, 0, 0, 1}},
        {commandids::kEditUnhideAllFaces, hidden, L"Unhide All Faces", {0, 0, 2, 0}},
        {commandids::kEditUnhideAll, none, L"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh cube for each case keeps the marks of the case before out of the counts.
        FillCube(mesh_.Get());
        c.prepare(mesh_.Get());
        const std::string what = std::to_string(c.id);
        ExpectStep(c.id, c.name, what);
        // For the hide commands this also checks that hidden elements lose their selection: Hide
        // Selection turns 4 and 6 selected into 4 and 6 hidden, with none left selected.
        EXPECT_EQ(MarksOf(mesh_.Get()), c.after) << what;
        ASSERT_FALSE(host_->meshUpdates.empty()) << what;
        EXPECT_EQ(host_->meshUpdates.back(), 5u) << what << ": the views hear of every selection change";
    }
}

TEST_F(MeshCommands, FaceVerticesAndVertexFacesFollowTheModifierKeys)
{
    // Worked through for face vertices: with vertex 7 selected, a plain click leaves 0, 2 and 3,
    // which makes 3, and Shift keeps vertex 7 for 4. With 0 and 7 selected, Ctrl turns 0 off and 2
    // and 3 on while 7 stays, which makes 3 again.
    struct Case {
        UINT id;
        std::vector<int> vertices, faces; // selected before
        LONG modifiers;
        Marks after;
        const char* what;
    };
    // Face 0 uses vertices 0, 3, 2; six faces use vertex 0, four vertex 1, two both.
    const Case cases[] = {
        {commandids::kEditSelectFaceVertices,
         {7},
         {0},
         0,
         {3, 1, 0, 0},
         "without a key the vertex selection starts empty"},
        {commandids::kEditSelectFaceVertices, {7}, {0}, commands::kShiftKey, {4, 1, 0, 0}, "Shift adds"},
        {commandids::kEditSelectFaceVertices,
         {0, 7},
         {0},
         commands::kCtrlKey,
         {3, 1, 0, 0},
         "Ctrl toggles each corner"},
        {commandids::kEditSelectVertexFaces, {0}, {11}, 0, {1, 6, 0, 0}, "the faces of vertex 0"},
        {commandids::kEditSelectVertexFaces, {0}, {11}, commands::kShiftKey, {1, 7, 0, 0}, "Shift keeps face 11"},
        {commandids::kEditSelectVertexFaces,
         {0, 1},
         {},
         commands::kCtrlKey,
         {2, 6, 0, 0},
         "a face with two selected corners is toggled twice"},
    };
    // The Ctrl case on vertices 0 and 1 makes 6 + 4 = 10 toggles. The two faces that use both
    // corners are toggled twice and end unselected, so 10 - 4 = 6 faces remain.
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        Mark(mesh_.Get(), c.vertices, c.faces);
        // The table holds only two commands, so the undo name follows from the ID.
        ExpectStep(c.id, c.id == commandids::kEditSelectFaceVertices ? L"Select Face Vertices" : L"Select Vertex Faces",
                   c.what, c.modifiers);
        EXPECT_EQ(MarksOf(mesh_.Get()), c.after) << c.what;
    }
}

TEST_F(MeshCommands, GroupCommandsActOnTheCurrentGroupOrEveryGroupOfTheFolder)
{
    // Legs has four faces and Arms two, with none in common, so the folder commands must reach 4 +
    // 2 = 6 faces.
    const ComPtr<IGroup> legs = GroupOf(L"Legs", {0, 1, 2, 3});
    const ComPtr<IGroup> arms = GroupOf(L"Arms", {8, 9});
    const ComPtr<IUserObject> folder = Folder(&IModel::GetGroups);
    struct Case {
        UINT id;
        // Held as IUnknown so that a group, the folder, the mesh or null can all stand as the
        // current object.
        IUnknown* current;
        std::vector<int> selectedFaces;
        LONG modifiers;
        const wchar_t* name;
        LONG selectedAfter, hiddenAfter;
        const char* what;
    };
    // Face 10 lies in neither group and shows what happens to an older selection: a plain click
    // drops it for 4 faces, Shift keeps it for 5. With face 0 selected, Ctrl turns it off and 1, 2
    // and 3 on, which makes 3. Deselecting from 0, 1 and 10 leaves only 10.
    const Case cases[] = {
        {commandids::kGroupSelectGroup, legs.Get(), {10}, 0, L"Select Group", 4, 0, "a click selects the group only"},
        {commandids::kGroupSelectGroup, legs.Get(), {10}, commands::kShiftKey, L"Select Group", 5, 0, "Shift adds"},
        {commandids::kGroupSelectGroup, legs.Get(), {0}, commands::kCtrlKey, L"Select Group", 3, 0, "Ctrl toggles"},
        {commandids::kGroupDeselectGroup,
         legs.Get(),
         {0, 1, 10},
         commands::kCtrlKey,
         L"Deselect Group",
         1,
         0,
         "Deselect ignores the keys"},
        {commandids::kGroupHideGroup, legs.Get(), {}, 0, L"Hide Group", 0, 4, "hide"},
        {commandids::kGroupSelectGroup, mesh_.Get(), {}, 0, L"", 0, 0, "the current object is no group"},
        {commandids::kGroupSelectGroup, nullptr, {}, 0, L"", 0, 0, "no current object"},
        {commandids::kGroupSelectAllGroups,
         folder.Get(),
         {},
         0,
         L"Select All Groups",
         6,
         0,
         "every group of the folder"},
        {commandids::kGroupHideAllGroups, folder.Get(), {}, 0, L"Hide All Groups", 0, 6, "every group hidden"},
    };
    for (const Case& c : cases) {
        FillCube(mesh_.Get());
        {
            // The group IDs are written again on the refilled cube. The block releases this lock
            // before Mark takes one of its own.
            CMeshLock lock(mesh_.Get());
            ULONG legsId = 0, armsId = 0;
            legs->get_ID(&legsId), arms->get_ID(&armsId);
            for (int f : {0, 1, 2, 3})
                lock.faces[f].groupID = legsId;
            for (int f : {8, 9})
                lock.faces[f].groupID = armsId;
        }
        Mark(mesh_.Get(), {}, c.selectedFaces);
        // Selecting comes after the mesh is prepared and sets the object that the command takes as
        // its current one.
        Select(c.current);
        ExpectStep(c.id, c.name, c.what, c.modifiers);
        const Marks after = MarksOf(mesh_.Get());
        EXPECT_EQ(after.selectedFaces, c.selectedAfter) << c.what;
        EXPECT_EQ(after.hiddenFaces, c.hiddenAfter) << c.what;
    }
}

TEST_F(MeshCommands, AssigningFacesToAGroupRecordsOnlyTheGroupIds)
{
    // The group starts without faces, so an ID found on a face later can only come from the
    // command.
    const ComPtr<IGroup> legs = GroupOf(L"Legs", {});
    ULONG id = 0;
    legs->get_ID(&id);
    Mark(mesh_.Get(), {}, {6, 7});
    Select(legs.Get());
    ExpectStep(commandids::kGroupAssignGroup, L"Assign Group", "assign");
    {
        // The block ends the lock before the next command has to change the mesh.
        CMeshLock lock(mesh_.Get());
        // The whole cube is checked, so a command that also touched unselected faces would fail
        // here.
        for (int f = 0; f < 12; ++f)
            EXPECT_EQ(lock.faces[f].groupID, (f == 6 || f == 7) ? id : kNoModelID) << f;
    }
    // Remove Selection From Group needs no group under the menu.
    Select(mesh_.Get());
    // Faces 6 and 7 are still selected, since ExpectStep ends with a redo, so this command has
    // faces to work on.
    ExpectStep(commandids::kGroupUnassignGroup, L"Unassign Group", "unassign");
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.faces[6].groupID, kNoModelID);
}

TEST_F(MeshCommands, SelectionGroupCommandsUseTheBitOfTheGroupIndex)
{
    ComPtr<IUserObject> made;
    ASSERT_EQ(top_->CreateChildByID(L"Sel", kClassSelectionGroup, nullptr, made.put()), S_OK);
    ComPtr<ISelectionGroup> group;
    ASSERT_EQ(made.As(&group), S_OK);
    // The index is a bit position: index 3 stands for the mask 1 << 3 = 8 in the selGroup fields.
    ASSERT_EQ(group->put_index(3), S_OK);
    // Vertex 1 belongs to another group only and must stay out of the single-group cases. Face 5
    // belongs to two groups, so its value 8 | 1 = 9 has to be tested by bit, not by equality.
    const auto prepare = [&] {
        FillCube(mesh_.Get());
        CMeshLock lock(mesh_.Get());
        lock.vertices[0].selGroup = 8;  // group 3
        lock.vertices[1].selGroup = 4;  // group 2
        lock.faces[5].selGroup = 8 | 1; // groups 3 and 0
    };
    struct Case {
        UINT id;
        IUnknown* current;
        const wchar_t* name;
        Marks after;
        const char* what;
    };
    // Mask 8 meets vertex 0 and face 5, giving {1, 1}; the mask of every group also meets vertex
    // 1, giving {2, 1}.
    const Case cases[] = {
        {commandids::kSelectionGroupSelectSelectionGroup,
         made.Get(),
         L"Select Selection Group",
         {1, 1, 0, 0},
         "mask 8 for index 3"},
        {commandids::kSelectionGroupHideSelectionGroup,
         made.Get(),
         L"Hide Selection Group",
         {0, 0, 1, 1},
         "hide by mask 8"},
        {commandids::kSelectionGroupSelectAllSelectionGroups,
         mesh_.Get(),
         L"Select All Selection Groups",
         {2, 1, 0, 0},
         "0xFFFF whatever the current object"},
        {commandids::kSelectionGroupSelectSelectionGroup,
         mesh_.Get(),
         L"",
         {0, 0, 0, 0},
         "no selection group under the menu"},
    };
    for (const Case& c : cases) {
        prepare();
        Select(c.current);
        ExpectStep(c.id, c.name, c.what);
        EXPECT_EQ(MarksOf(mesh_.Get()), c.after) << c.what;
    }
}

TEST_F(MeshCommands, AssigningASelectionGroupAnnouncesItsNewCounts)
{
    ComPtr<IUserClass> groupClass;
    ASSERT_EQ(top_->GetClassByID(kClassSelectionGroup, groupClass.put()), S_OK);
    // The two counts are declared on the class before the object is made, as emulated, read-only
    // values that are not persisted. The test reads them by name after the command.
    AddPropertyIn(top_.Get(), groupClass.Get(), L"VertexCount", L"Long",
                  kPropEmulated | kPropReadOnly | kPropNoPersist);
    AddPropertyIn(top_.Get(), groupClass.Get(), L"FaceCount", L"Long", kPropEmulated | kPropReadOnly | kPropNoPersist);
    ComPtr<IUserObject> made;
    ASSERT_EQ(top_->CreateChildByID(L"Sel", kClassSelectionGroup, nullptr, made.put()), S_OK);
    ComPtr<ISelectionGroup> group;
    ASSERT_EQ(made.As(&group), S_OK);
    ASSERT_EQ(group->put_index(2), S_OK);
    // Three vertices and one face, so a mix-up of the two counts would show.
    Mark(mesh_.Get(), {0, 1, 2}, {4});
    Select(made.Get());
    ExpectStep(commandids::kSelectionGroupAssignSelectionGroup, L"Assign Selection Group", "assign");
    LONG vertices = 0, faces = 0;
    EXPECT_EQ(made->GetValueLongByName(L"VertexCount", &vertices), S_OK);
    EXPECT_EQ(made->GetValueLongByName(L"FaceCount", &faces), S_OK);
    EXPECT_EQ(vertices, 3);
    EXPECT_EQ(faces, 1);
    CMeshLock lock(mesh_.Get());
    // Index 2 gives the bit 1 << 2 = 4; vertex 3 was not selected and keeps 0.
    EXPECT_EQ(lock.vertices[0].selGroup, 4);
    EXPECT_EQ(lock.vertices[3].selGroup, 0);
}

TEST_F(MeshCommands, MaterialCommandsSelectAndUnassignTheirFaces)
{
    ComPtr<IMaterial> skin;
    Bstr name(L"Skin");
    ASSERT_EQ(model_->CreateMaterial(name.b, skin.put()), S_OK);
    ULONG id = 0;
    skin->get_ID(&id);
    // Faces 0 to 2 carry the material and only face 1 is selected, so commands for the material
    // and commands for the selection give different results.
    const auto prepare = [&] {
        FillCube(mesh_.Get());
        CMeshLock lock(mesh_.Get());
        for (int f : {0, 1, 2})
            lock.faces[f].matID = id;
        lock.faces[1].flags = kElementSelected;
    };
    struct Case {
        UINT id;
        const wchar_t* name;
        LONG selectedFaces;
        // Which of the faces 0 to 2 keep the material after the command; the others must hold
        // kNoModelID.
        std::vector<int> stillAssigned;
    };
    // Selecting by material gives 3 faces. Selecting those without one gives 12 - 3 = 9, so face 1
    // loses its selection. The two unassign commands leave the selection at 1; the second frees
    // only face 1, so 0 and 2 keep the material.
    const Case cases[] = {
        {commandids::kMaterialSelectByMaterial, L"Select Faces by Material", 3, {0, 1, 2}},
        {commandids::kMaterialDeselectByMaterial, L"Deselect Faces by Material", 0, {0, 1, 2}},
        {commandids::kMaterialSelectUnassigned, L"Select Faces With No Material", 9, {0, 1, 2}},
        {commandids::kMaterialUnassignMaterialAll, L"Unassign Material From All Faces", 1, {}},
        {commandids::kMaterialUnassignMaterial, L"Unassign Material From Selection", 1, {0, 2}},
    };
    for (const Case& c : cases) {
        prepare();
        Select(skin.Get());
        ExpectStep(c.id, c.name, std::to_string(c.id));
        EXPECT_EQ(MarksOf(mesh_.Get()).selectedFaces, c.selectedFaces) << c.id;
        // This lock ends with the loop pass, before prepare refills the mesh for the next case.
        CMeshLock lock(mesh_.Get());
        for (int f = 0; f < 3; ++f) {
            const bool assigned = std::find(c.stillAssigned.begin(), c.stillAssigned.end(), f) != c.stillAssigned.end();
            EXPECT_EQ(lock.faces[f].matID, assigned ? id : kNoModelID) << c.id << " face " << f;
        }
    }

    // Assign To Selection records one unit of its own, without a group.
    prepare();
    Select(skin.Get());
    {
        CMeshLock lock(mesh_.Get());
        // Face 1 is selected too, from prepare, but it has the material already; face 7 is the one
        // whose assignment changes.
        lock.faces[7].flags = kElementSelected;
    }
    ExpectStep(commandids::kMaterialAssignMaterial, L"Assign Material", "assign");
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.faces[7].matID, id);
}

TEST_F(MeshCommands, MeshRowsChangeTheMeshUnderTheMenuAndAllMeshesMakeOneStep)
{
    const ComPtr<IUserObject> meshes = Folder(&IModel::GetMeshes);
    // The default mesh comes first, so all[0] is the mesh that the context selects, and all[1] and
    // all[2] are the new ones.
    std::vector<ComPtr<IMesh>> all = {mesh_};
    for (const wchar_t* name : {L"Second", L"Third"}) {
        Bstr text(name);
        ComPtr<IMesh> made;
        ASSERT_EQ(model_->CreateMesh(text.b, made.put()), S_OK);
        FillCube(made.Get());
        all.push_back(made);
    }
    // Drops whatever the creation of the meshes recorded, so the names read below belong to the
    // commands.
    handler_->Clear();

    // Hide Mesh on the second mesh leaves the selected (default) mesh alone.
    Select(all[1].Get());
    EXPECT_TRUE(RunMeshCommand(commandids::kMeshHideMesh, Context()));
    EXPECT_EQ(LastUndo(), L"Hide Mesh");
    EXPECT_EQ(MarksOf(all[1].Get()), (Marks{0, 0, 8, 12}));
    EXPECT_EQ(MarksOf(mesh_.Get()), (Marks{0, 0, 0, 0}));
    // Clearing again leaves only the step for all meshes to undo, while the second mesh stays
    // hidden.
    handler_->Clear();

    Select(meshes.Get());
    EXPECT_TRUE(RunMeshCommand(commandids::kMeshHideAllMeshes, Context()));
    EXPECT_EQ(LastUndo(), L"Hide All Meshes");
    for (const ComPtr<IMesh>& mesh : all)
        EXPECT_EQ(MarksOf(mesh.Get()), (Marks{0, 0, 8, 12}));
    // One undo must restore all three meshes to their state before the command. For the second
    // mesh that state is hidden, not shown.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(LastUndo(), L"") << "one step for the three meshes";
    EXPECT_EQ(MarksOf(all[0].Get()), (Marks{0, 0, 0, 0}));
    EXPECT_EQ(MarksOf(all[1].Get()), (Marks{0, 0, 8, 12})) << "hidden before by Hide Mesh";
    EXPECT_EQ(MarksOf(all[2].Get()), (Marks{0, 0, 0, 0}));
}

} // namespace
} // namespace kinovane::testing
