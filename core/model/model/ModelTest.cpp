/*
 * Exercises a model through its COM interfaces and its object tree, from the folders a new model
 * holds to the undo of a deleted group. The ModelTree fixture supplies the shared state: top_ as
 * the parent for objects made directly, modelObject_ and model_ as two views of one model, mesh_
 * as its default mesh and handler_ for undo. The group tests fill meshes with faces or vertices
 * whose group marks are known, act on the group object, and read the marks or the computed counts
 * back. Undo recording is started only after that setup, just before the deletion.
 */
#include <gtest/gtest.h>

#include "ModelTree.h"
#include "TestBstr.h"
#include "mesh/MeshObject.h"

#include <cmath>

namespace kinovane::testing {
namespace {

// The mask of all ones asks for every flag bit. A failed read is reported without ending the test,
// and flags starts at 0 in case nothing is written.
DWORD FlagsOf(IUserObject* object)
{
    DWORD flags = 0;
    EXPECT_EQ(object->GetFlags(0xFFFFFFFF, &flags), S_OK);
    return flags;
}

TEST_F(ModelTree, ANewModelHasItsFiveFoldersAndTheDefaultMesh)
{
    EXPECT_EQ(ChildNames(modelObject_.Get()), L"Meshes SmoothingGroups Groups Textures Materials");
    ComPtr<IUserObject> child;
    // The next sibling goes into its own pointer because child must hold the current object while
    // GetNextSibling runs on it. The loop ends on the first result other than S_OK, so it is the
    // name list above that proves there are five folders to visit.
    for (HRESULT hr = modelObject_->GetFirstChild(child.put()); hr == S_OK;) {
        EXPECT_EQ(FlagsOf(child.Get()), 0x230u) << NameOf(child.Get());
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    ComPtr<IUserObject> meshes;
    ASSERT_EQ(model_->GetMeshes(meshes.put()), S_OK);
    EXPECT_EQ(ChildNames(meshes.Get()), L"Mesh");
    // The mask 0x2C picks the bits 0x20, 0x08 and 0x04, of which only 0x20 may be set. A mesh made
    // by class ID further down has flags 174 (0xAE), where all three are set, so the default mesh
    // differs from an ordinary one.
    EXPECT_EQ(FlagsOf(MeshObject(mesh_.Get()).Get()) & 0x2C, 0x20u) << "no delete, no rename, merge";
    struct Count {
        // The calling convention is part of the member pointer's type, so it has to match that of
        // the interface methods.
        HRESULT (STDMETHODCALLTYPE IModel::*get)(LONG*);
        LONG expected;
    };
    for (const Count& c :
         {Count{&IModel::get_MeshCount, 1}, Count{&IModel::get_TextureCount, 0}, Count{&IModel::get_MaterialCount, 0},
          Count{&IModel::get_SmoothingGroupCount, 0}, Count{&IModel::get_GroupCount, 0}}) {
        // Starting at -1 exposes a getter that returns S_OK without writing, which a start of 0
        // would hide for the four empty folders.
        LONG n = -1;
        EXPECT_EQ((model_.Get()->*c.get)(&n), S_OK);
        EXPECT_EQ(n, c.expected);
    }
    BSTR name = nullptr;
    ASSERT_EQ(model_->get_Name(&name), S_OK);
    EXPECT_STREQ(name, L"Model");
    SysFreeString(name);
    EXPECT_EQ(modelObject_->SetName(L"Other"), E_FAIL);
}

TEST_F(ModelTree, AModelReadFromAStreamKeepsItsOwnFolders)
{
    ComPtr<IUserObject> copy;
    ASSERT_EQ(top_->CopyChild(L"Copy", modelObject_.Get(), nullptr, 3, copy.put()), S_OK);
    // The whole list is compared, so a second set of folders made beside the ones copied would
    // show up as extra names. The same holds for the single "Mesh" below.
    EXPECT_EQ(ChildNames(copy.Get()), L"Meshes SmoothingGroups Groups Textures Materials");
    ComPtr<IUserObject> meshes;
    ASSERT_EQ(copy->GetChildByName(L"Meshes", meshes.put()), S_OK);
    EXPECT_EQ(ChildNames(meshes.Get()), L"Mesh");
}

TEST_F(ModelTree, TheModelClassesCarryTheirIdsFlagsAndImplementations)
{
    ComPtr<IUserObject> colorMap;
    ASSERT_EQ(top_->GetObjectByID(kClassColorMap, colorMap.put()), S_OK);
    EXPECT_EQ(NameOf(colorMap.Get()), L"ColorMap");
    struct Case {
        DWORD classID;
        DWORD flags;
        bool mesh;
    };
    // The flags are compared whole, in decimal: 558 is 0x22E and 174 is 0xAE. The last column also
    // demands that asking the other five classes for IMesh fails.
    const Case cases[] = {
        {kClassMeshFolder, 558, false}, {kClassMatrix4x4, 33, false},     {kClassAnimKeyList, 289, false},
        {kClassMeshKeyList, 33, false}, {kClassSelectionGroup, 8, false}, {kClassMesh, 174, true},
    };
    for (const Case& c : cases) {
        ComPtr<IUserObject> made;
        ASSERT_EQ(top_->CreateChildByID(nullptr, c.classID, nullptr, made.put()), S_OK) << c.classID;
        EXPECT_EQ(FlagsOf(made.Get()), c.flags) << c.classID;
        ComPtr<IMesh> mesh;
        EXPECT_EQ(SUCCEEDED(made.As(&mesh)), c.mesh) << c.classID;
    }
    ComPtr<IUserClass> meshClass;
    ASSERT_EQ(top_->GetClassByID(kClassMesh, meshClass.put()), S_OK);
    // The derived class is defined at run time with Mesh as its only base, so the implementation
    // behind IMesh has to be found through the base class.
    ComPtr<IUserClass> derived = DefineClassIn(rootRecord_, L"SkinnedMesh", {meshClass.Get()});
    ComPtr<IUserObject> skinned;
    ASSERT_EQ(top_->CreateChild(L"S", derived.Get(), nullptr, skinned.put()), S_OK);
    ComPtr<IMesh> asMesh;
    EXPECT_EQ(skinned.As(&asMesh), S_OK) << "a schema class deriving from Mesh makes meshes";
    ComPtr<IUserObject> folder;
    ASSERT_EQ(top_->CreateChildByID(nullptr, kClassTextureFolder, nullptr, folder.put()), S_OK);
    EXPECT_EQ(folder->DerivesFromID(kClassFolder), S_OK);
}

TEST_F(ModelTree, LookupsByNameAndIdAnswerTheWantedInterface)
{
    ComPtr<IGroup> group;
    Bstr name(L"Arms");
    ASSERT_EQ(model_->CreateGroup(name.b, group.put()), S_OK);
    ComPtr<IGroup> found;
    EXPECT_EQ(model_->GetGroupByName(name.b, found.put()), S_OK);
    EXPECT_EQ(found.Get(), group.Get());
    EXPECT_EQ(model_->GetGroupByName(nullptr, found.put()), E_INVALIDARG);
    ULONG id = 0;
    ASSERT_EQ(group->get_ID(&id), S_OK);
    ComPtr<IGroup> byId;
    EXPECT_EQ(model_->GetGroupByID(id, byId.put()), S_OK);
    ComPtr<ISmoothingGroup> wrong;
    // Two failures are kept apart: an ID that names an object of another kind gives E_NOINTERFACE,
    // while an ID that finds no object gives E_FAIL. The result pointer is null after both.
    EXPECT_EQ(model_->GetSmoothingGroupByID(id, wrong.put()), E_NOINTERFACE);
    EXPECT_EQ(model_->GetSmoothingGroupByID(0x00FFFFF0, wrong.put()), E_FAIL);
    EXPECT_EQ(wrong.Get(), nullptr);
    ComPtr<IMesh> mesh;
    Bstr meshName(L"Mesh");
    EXPECT_EQ(model_->GetMeshByName(meshName.b, mesh.put()), S_OK);
    EXPECT_EQ(mesh.Get(), mesh_.Get());
    LONG groups = 0;
    model_->get_GroupCount(&groups);
    EXPECT_EQ(groups, 1);
}

TEST_F(ModelTree, SmoothingThresholdsAreClampedBySetterOnly)
{
    ComPtr<ISmoothingGroup> group;
    Bstr name(L"S");
    ASSERT_EQ(model_->CreateSmoothingGroup(name.b, 200.0f, group.put()), S_OK);
    float threshold = 0;
    group->get_Threshold(&threshold);
    EXPECT_EQ(threshold, 200.0f) << "creation stores the value as given";
    struct Case {
        float set, stored;
    };
    // The first put equals the stored 200 and must still end at 180, so the setter has to clamp
    // before it decides that nothing changed. Not a number comes after 45.5, so the 180 read then
    // can only come from that put.
    for (const Case& c : {Case{200, 180}, Case{-10, 0}, Case{45.5f, 45.5f}, Case{std::nanf(""), 180}}) {
        ASSERT_EQ(group->put_Threshold(c.set), S_OK);
        group->get_Threshold(&threshold);
        EXPECT_EQ(threshold, c.stored) << c.set;
    }
}

TEST_F(ModelTree, DeletingAGroupClearsItsFacesAndOneUndoRestoresBoth)
{
    ComPtr<IGroup> group;
    Bstr name(L"Legs");
    ASSERT_EQ(model_->CreateGroup(name.b, group.put()), S_OK);
    ULONG id = 0;
    group->get_ID(&id);
    ComPtr<IMesh> second;
    ASSERT_EQ(model_->CreateMesh(nullptr, second.put()), S_OK);
    for (IMesh* mesh : {mesh_.Get(), second.Get()}) {
        std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(2, 1, 0), Face(1, 2, 0)};
        // Faces 0 and 2 belong to the group. Face 1 carries the unrelated ID 77, which must
        // survive the deletion.
        faces[0].groupID = id, faces[2].groupID = id, faces[1].groupID = 77;
        Fill(mesh, {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, faces);
    }
    ComPtr<IUserObject> groupObject;
    ASSERT_EQ(group.As(&groupObject), S_OK);
    Emulate(kClassGroup, L"FaceCount");
    Var count;
    // The lower-case name shows that the lookup ignores case. Each mesh has two faces in the
    // group, so a count over both would give 4.
    ASSERT_EQ(groupObject->GetValueByName(L"facecount", &count), S_OK);
    EXPECT_EQ(V_I4(&count), 2) << "the default mesh only";
    const MeshRecords before[2] = {RecordsOf(mesh_.Get()), RecordsOf(second.Get())};

    StartUndo();
    // The undo group ties the removal and the face changes in two meshes together, so that a
    // single Undo(1) has to bring back everything.
    ASSERT_EQ(modelObject_->BeginUndoGroup(L"Delete Legs"), S_OK);
    ComPtr<IUserObject> groups;
    ASSERT_EQ(model_->GetGroups(groups.put()), S_OK);
    ASSERT_EQ(groups->RemoveChild(groupObject.Get()), S_OK);
    ASSERT_EQ(modelObject_->EndUndoGroup(TRUE), S_OK);
    // The test gives up its own references, so it does not itself keep the removed group alive
    // until the undo.
    group = nullptr;
    groupObject = nullptr;
    for (IMesh* mesh : {mesh_.Get(), second.Get()}) {
        // The lock lives for one pass of the loop, so neither mesh is still locked by the test
        // when Undo writes to it.
        CMeshLock lock(mesh);
        EXPECT_EQ(lock.faces[0].groupID, kNoModelID);
        EXPECT_EQ(lock.faces[1].groupID, 77u);
        EXPECT_EQ(lock.faces[2].groupID, kNoModelID);
    }
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before[0]);
    EXPECT_TRUE(RecordsOf(second.Get()) == before[1]);
    ComPtr<IGroup> back;
    EXPECT_EQ(model_->GetGroupByName(name.b, back.put()), S_OK);
    ULONG backId = 0;
    back->get_ID(&backId);
    // Faces refer to a group by ID, so a group restored under a new ID would leave the restored
    // faces pointing at nothing.
    EXPECT_EQ(backId, id) << "the group comes back with its ID";

    ASSERT_EQ(handler_->Redo(1), S_OK);
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.faces[0].groupID, kNoModelID) << "redo clears the faces again through the mesh unit";
}

TEST_F(ModelTree, SelectionGroupsCountByTheirMaskBit)
{
    std::vector<tagVornVertex> vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    // The mask 8 is bit 3 and 1 is bit 0: vertices 0 and 2 are in group 3, and vertex 2 is in
    // group 0 as well.
    vertices[0].selGroup = 8, vertices[2].selGroup = 8 | 1;
    std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(2, 1, 0)};
    faces[1].selGroup = 8;
    Fill(mesh_.Get(), vertices, faces);
    Emulate(kClassSelectionGroup, L"FaceCount");
    Emulate(kClassSelectionGroup, L"VertexCount");
    ComPtr<IUserObject> made;
    ASSERT_EQ(top_->CreateChildByID(L"Sel", kClassSelectionGroup, nullptr, made.put()), S_OK);
    ComPtr<ISelectionGroup> group;
    ASSERT_EQ(made.As(&group), S_OK);
    struct Case {
        LONG index;
        LONG faces, vertices;
    };
    // Index 3 finds face 1 and vertices 0 and 2, and index 0 finds vertex 2 alone. Index 20 lies
    // beyond the sixteen mask bits and counts nothing. Index 35 counts like 3, since 35 is 32 + 3.
    for (const Case& c : {Case{3, 1, 2}, Case{0, 0, 1}, Case{20, 0, 0}, Case{35, 1, 2}}) {
        ASSERT_EQ(group->put_index(c.index), S_OK);
        Var faceCount, vertexCount;
        ASSERT_EQ(made->GetValueByName(L"FaceCount", &faceCount), S_OK);
        ASSERT_EQ(made->GetValueByName(L"VertexCount", &vertexCount), S_OK);
        EXPECT_EQ(V_I4(&faceCount), c.faces) << c.index;
        EXPECT_EQ(V_I4(&vertexCount), c.vertices) << c.index;
    }
}

} // namespace
} // namespace kinovane::testing
