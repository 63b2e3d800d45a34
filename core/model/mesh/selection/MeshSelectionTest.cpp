/*
 * Checks how mesh operations change the selected and hidden flags, the object IDs, the selection
 * groups and the bone weights stored in vertices and faces. A test fills mesh_ with known records,
 * calls the mesh interface, then reads the records back under a lock or through the count getters
 * and compares them with literal tables. MeshSelection supplies a small mesh whose flags are
 * written as strings; MeshBones adds bones on top of it for the skinning operations. The closing
 * tests check that edits are refused while another lock is held, and that a refused bone leaves
 * the records untouched.
 */
#include <gtest/gtest.h>

#include "LockedEdits.h"
#include "ModelTree.h"
#include "StandIns.h"
#include "mesh/MeshCore.h"

#include <functional>
#include <string>

namespace kinovane::testing {
namespace {

// Element flags written one character per element: '.' plain, 's'
// selected, 'h' hidden, 'H' hidden and selected.
USHORT FlagsOf(char c)
{
    switch (c) {
    case 's':
        return kElementSelected;
    case 'h':
        return kElementHidden;
    case 'H':
        return kElementSelected | kElementHidden;
    default:
        return 0;
    }
}

// The flag value itself is the index: selected is bit 0 and hidden bit 1, so hidden and selected
// gives 3 and 'H'. The mask keeps other flag bits from indexing past the array.
char CharOf(USHORT flags)
{
    const char chars[4] = {'.', 's', 'h', 'H'};
    return chars[flags & 3];
}

// Five vertices and three faces: F0 (0 1 2) in group G, smoothing group S,
// material M; F1 (1 3 2) in G only; F2 (2 3 4) in S and M.
class MeshSelection : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        ASSERT_EQ(modelObject_->CreateChildByID(L"G", kClassGroup, nullptr, groupObject_.put()), S_OK);
        ASSERT_EQ(groupObject_.As(&group_), S_OK);
        ASSERT_EQ(modelObject_->CreateChildByID(L"S", kClassSmoothingGroup, nullptr, smoothObject_.put()), S_OK);
        ASSERT_EQ(smoothObject_.As(&smooth_), S_OK);
        ASSERT_EQ(modelObject_->CreateChildByID(L"M", kClassGroup, nullptr, materialObject_.put()), S_OK);
        material_.Attach(new CMaterialStandIn(materialObject_.Get()));
        g_ = IdOf(groupObject_.Get()), s_ = IdOf(smoothObject_.Get()), m_ = IdOf(materialObject_.Get());
    }
    // The interface pointers are let go before the base class takes down the tree they came from.
    void TearDown() override
    {
        material_ = nullptr;
        group_ = nullptr;
        smooth_ = nullptr;
        ModelTree::TearDown();
    }

    // Rebuilds the whole mesh, so nothing is left from an earlier case. The strings are indexed by
    // element, so they need at least five and three characters.
    void FillFlags(const std::string& vertexFlags, const std::string& faceFlags)
    {
        std::vector<tagVornVertex> v = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0),
                                        Vertex(0, 2, 0)};
        std::vector<tagVornTriangle> f = {Face(0, 1, 2, s_), Face(1, 3, 2), Face(2, 3, 4, s_)};
        f[0].groupID = g_, f[1].groupID = g_;
        f[0].matID = m_, f[2].matID = m_;
        for (size_t i = 0; i < v.size(); ++i)
            v[i].flags = FlagsOf(vertexFlags[i]);
        for (size_t i = 0; i < f.size(); ++i)
            f[i].flags = FlagsOf(faceFlags[i]);
        // Selection groups are bit masks, and an element belongs to a group when they share a bit.
        // Vertex 2 holds 6, so it answers to both 4 and 2, while a call with 5 reaches vertices 0
        // and 2 through bit 2 and vertex 3 through bit 0.
        const USHORT vertexGroups[5] = {4, 0, 6, 1, 0}, faceGroups[3] = {0, 4, 2};
        for (size_t i = 0; i < v.size(); ++i)
            v[i].selGroup = vertexGroups[i];
        for (size_t i = 0; i < f.size(); ++i)
            f[i].selGroup = faceGroups[i];
        Fill(mesh_.Get(), v, f);
    }

    // The lock ends with the function, so the next edit does not meet it.
    std::string VertexFlags()
    {
        CMeshLock lock(mesh_.Get());
        std::string s;
        for (LONG i = 0; i < lock.vertexCount; ++i)
            s += CharOf(lock.vertices[i].flags);
        return s;
    }
    std::string FaceFlags()
    {
        CMeshLock lock(mesh_.Get());
        std::string s;
        for (LONG i = 0; i < lock.faceCount; ++i)
            s += CharOf(lock.faces[i].flags);
        return s;
    }
    // The caller borrows the pointer; mesh2_ holds the reference and must outlive its use.
    IMesh2* Mesh2()
    {
        mesh2_ = nullptr;
        EXPECT_EQ(mesh_.As(&mesh2_), S_OK);
        return mesh2_.Get();
    }

    ComPtr<IUserObject> groupObject_, smoothObject_, materialObject_;
    ComPtr<IGroup> group_;
    ComPtr<ISmoothingGroup> smooth_;
    ComPtr<IMaterial> material_;
    ComPtr<IMesh2> mesh2_;
    ULONG g_ = 0, s_ = 0, m_ = 0;
};

// One operation with the flag strings before and after it. The operation gets the mesh as IMesh;
// the selection group cases ignore that argument and go through Mesh2() to the same mesh.
struct FlagCase {
    const char* what;
    const char* vertices;
    const char* faces;
    std::function<HRESULT(IMesh*)> op;
    const char* expectedVertices;
    const char* expectedFaces;
};

TEST_F(MeshSelection, SelectionAndVisibilityFollowTheRuleOfEachOperation)
{
    // In the group toggle, vertices 1 and 2 belong to both faces of G and flip twice, ending
    // unselected; vertex 0 flips once from selected to plain and vertex 3 once to selected, which
    // gives "...s.". Showing G turns "HHhh." into "ss...", since only the hidden bit goes and an
    // earlier selection reappears. Hiding works the other way and drops the selection. The group
    // 0x10004 acts as 4, which hides vertices 0 and 2 and face F1.
    const FlagCase cases[] = {
        {"select all leaves hidden elements unselected", ".h...", "..h", [](IMesh* m) { return m->SelectAll(TRUE, 0); },
         "shsss", "ssh"},
        {"deselect all deselects hidden elements too", "sHs..", "sHs", [](IMesh* m) { return m->SelectAll(FALSE, 0); },
         ".h...", ".h."},
        {"select all without vertices", ".....", "...", [](IMesh* m) { return m->SelectAll(TRUE, kMeshNoVerts); },
         ".....", "sss"},
        {"invert keeps hidden elements unselected", "s.h..", "s.H", [](IMesh* m) { return m->InvertSelection(0); },
         ".shss", ".sh"},
        {"invert without faces", "s....", "s..", [](IMesh* m) { return m->InvertSelection(kMeshNoTris); }, ".ssss",
         "s.."},
        {"select a group alone", "....s", "..s",
         [this](IMesh* m) { return m->SelectGroup(group_.Get(), TRUE, selSingle); }, "ssss.", "ss."},
        {"toggling a group toggles a shared vertex once per face", "s....", "...",
         [this](IMesh* m) { return m->SelectGroup(group_.Get(), TRUE, selMultiToggle); }, "...s.", "ss."},
        {"a null group stands for faces without one", ".....", "...",
         [](IMesh* m) { return m->SelectGroup(nullptr, TRUE, selMulti); }, "..sss", "..s"},
        {"deselecting a group", "sssss", "sss",
         [this](IMesh* m) { return m->SelectGroup(group_.Get(), FALSE, selMulti); }, "....s", "..s"},
        {"select a smoothing group alone", ".....", ".s.",
         [this](IMesh* m) { return m->SelectSmoothingGroup(smooth_.Get(), TRUE, selSingle); }, "sssss", "s.s"},
        {"select by material keeps the vertex selection", "s....", ".s.",
         [this](IMesh* m) { return m->SelectByMaterial(material_.Get(), TRUE, selSingle); }, "s....", "s.s"},
        {"hide the selected vertices only", "ss...", "s..", [](IMesh* m) { return m->Hide(FALSE, kMeshNoTris); },
         "hh...", "s.."},
        {"hide everything", "s....", "...", [](IMesh* m) { return m->Hide(TRUE, 0); }, "hhhhh", "hhh"},
        {"show all keeps the selection", "Hh...", "H..", [](IMesh* m) { return m->ShowAll(0); }, "s....", "s.."},
        {"hide a group with its vertices", "sssss", "sss",
         [this](IMesh* m) { return m->ShowGroup(group_.Get(), FALSE); }, "hhhhs", "hhs"},
        {"show a group", "HHhh.", "Hh.", [this](IMesh* m) { return m->ShowGroup(group_.Get(), TRUE); }, "ss...", "s.."},
        {"hide a smoothing group", ".....", "...",
         [this](IMesh* m) { return m->ShowSmoothingGroup(smooth_.Get(), FALSE); }, "hhhhh", "h.h"},
        {"select a selection group alone: faces do not select their vertices", "....s", "s..",
         [this](IMesh*) { return Mesh2()->SelectSelectionGroup(4, TRUE, selSingle); }, "s.s..", ".s."},
        {"deselect a selection group", "sssss", "sss",
         [this](IMesh*) { return Mesh2()->SelectSelectionGroup(2, FALSE, selMulti); }, "ss.ss", "ss."},
        {"toggle a selection group", "s.s..", "...",
         [this](IMesh*) { return Mesh2()->SelectSelectionGroup(5, TRUE, selMultiToggle); }, "...s.", ".s."},
        {"hide a selection group by its low 16 bits", "sssss", "sss",
         [this](IMesh*) { return Mesh2()->ShowSelectionGroup(0x10004, FALSE); }, "hshss", "shs"},
        {"show a selection group", "hhhhh", "hhh", [this](IMesh*) { return Mesh2()->ShowSelectionGroup(2, TRUE); },
         "hh.hh", "hh."},
    };
    for (const FlagCase& c : cases) {
        FillFlags(c.vertices, c.faces);
        // A failed call ends the test here, as the flags would then say nothing about the rule.
        ASSERT_EQ(c.op(mesh_.Get()), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), c.expectedVertices) << c.what;
        EXPECT_EQ(FaceFlags(), c.expectedFaces) << c.what;
    }
}

// Hidden elements count when their selected bit is set: 's' and 'H' make two vertices, while the
// 'h' adds nothing.
TEST_F(MeshSelection, CountsIncludeHiddenSelectedElements)
{
    FillFlags("sH.h.", "Hs.");
    LONG vertices = 0, faces = 0;
    ASSERT_EQ(mesh_->GetSelVertexCount(&vertices), S_OK);
    ASSERT_EQ(mesh_->GetSelFaceCount(&faces), S_OK);
    EXPECT_EQ(vertices, 2);
    EXPECT_EQ(faces, 2);
}

// FALSE as the last argument limits an assignment to selected elements, here vertices 1 and 3 and
// faces F0 and F2, and TRUE reaches all. F1 therefore keeps group G but still receives the
// material.
TEST_F(MeshSelection, FacesAndSelectionGroupsAreAssignedToAllOrTheSelected)
{
    FillFlags(".s.H.", "s.H");
    ASSERT_EQ(mesh_->AssignToGroup(nullptr, FALSE), S_OK);
    ASSERT_EQ(mesh_->AssignToSmoothingGroup(nullptr, FALSE), S_OK);
    ASSERT_EQ(mesh_->AssignMaterial(material_.Get(), TRUE), S_OK);
    // The middle argument tells whether the bits are set or cleared; the other bits stay. F2
    // starts at 2, has no bit 2 to lose and then gains 0x18, giving 0x1A. Vertex 3 goes from 1 to
    // 0x19 in the same way.
    ASSERT_EQ(Mesh2()->AssignToSelectionGroup(4, FALSE, TRUE), S_OK);
    ASSERT_EQ(Mesh2()->AssignToSelectionGroup(0x18, TRUE, FALSE), S_OK);
    CMeshLock lock(mesh_.Get());
    const struct {
        ULONG group, smooth, material;
        USHORT selGroup;
    } faces[] = {
        {kNoModelID, kNoModelID, m_, 0x18},
        {g_, kNoModelID, m_, 0},
        {kNoModelID, kNoModelID, m_, 0x1A},
    };
    for (LONG f = 0; f < lock.faceCount; ++f) {
        EXPECT_EQ(lock.faces[f].groupID, faces[f].group) << "face " << f;
        EXPECT_EQ(lock.faces[f].smoothID, faces[f].smooth) << "face " << f;
        EXPECT_EQ(lock.faces[f].matID, faces[f].material) << "face " << f;
        EXPECT_EQ(lock.faces[f].selGroup, faces[f].selGroup) << "face " << f;
    }
    // Bit 2 cleared everywhere, bits 3 and 4 set on the selected (hidden ones included).
    const USHORT vertexGroups[5] = {0, 0x18, 2, 0x19, 0};
    for (LONG v = 0; v < lock.vertexCount; ++v)
        EXPECT_EQ(lock.vertices[v].selGroup, vertexGroups[v]) << "vertex " << v;
}

// Bones as tree objects with an "ID" value.
class MeshBones : public MeshSelection {
protected:
    ComPtr<IBone> MakeBone(BYTE id)
    {
        if (!boneClass_) {
            EXPECT_EQ(top_->GetClassByID(kClassBone, boneClass_.put()), S_OK);
            AddPropertyIn(top_.Get(), boneClass_.Get(), L"ID", L"Long");
        }
        ComPtr<IUserObject> bone;
        EXPECT_EQ(top_->CreateChildByID(nullptr, kClassBone, nullptr, bone.put()), S_OK);
        Var value{LONG(id)};
        EXPECT_EQ(bone->SetValueByName(L"ID", &value), S_OK);
        ComPtr<IBone> standIn;
        standIn.Attach(new CBoneStandIn(bone.Get()));
        return standIn;
    }

    ComPtr<IUserClass> boneClass_;
};

// Four bone slots but three stored weights: slot 3 takes what the others leave of 1. With a first
// weight of 0.4 and the rest zero, slot 3 weighs 0.6.
struct Skin {
    BYTE bones[4];
    float blends[3];
};

tagVornVertex Skinned(const Skin& skin, USHORT flags)
{
    tagVornVertex v = Vertex(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        v.matrixIndex[i] = skin.bones[i];
    v.blend0 = skin.blends[0], v.blend1 = skin.blends[1], v.blend2 = skin.blends[2];
    v.flags = flags;
    return v;
}

// Weights are compared exactly, which works because the expected values are stored as given and
// not computed.
TEST_F(MeshBones, AssignmentsChangeBonesAndWeightsOfAllOrTheSelected)
{
    ComPtr<IBone> b5 = MakeBone(5), b7 = MakeBone(7), b9 = MakeBone(9);
    const Skin initial[4] = {
        {{5, 7, 0, 0}, {0.5f, 0.5f, 0}},
        {{7, 0, 0, 5}, {0.6f, 0, 0}},
        {{9, 9, 0, 0}, {0.2f, 0.8f, 0}},
        {{0, 0, 0, 0}, {0, 0, 0}},
    };
    const USHORT flags[4] = {kElementSelected, kElementSelected | kElementHidden, 0, kElementSelected};
    struct Case {
        const char* what;
        std::function<HRESULT()> op;
        Skin expected[4];
    };
    // Assigning puts the bone in slot 0 with weight 1 and clears the other slots. A null bone thus
    // leaves bone 0 with weight 1, whereas unassigning leaves all weights at 0. Reassigning writes
    // the new bone and weight into the first matching slot and does not rebalance: vertex 2 ends
    // with 0.75 and 0.8. In vertex 1 the match is slot 3, so the given 0.25 is dropped and 0.6
    // stays in slot 0.
    const Case cases[] = {
        {"assign the selected, hidden ones included",
         [&] { return mesh_->AssignVertices(b9.Get(), FALSE); },
         {{{9, 0, 0, 0}, {1, 0, 0}}, {{9, 0, 0, 0}, {1, 0, 0}}, initial[2], {{9, 0, 0, 0}, {1, 0, 0}}}},
        {"a null bone assigns bone 0",
         [&] { return mesh_->AssignVertices(nullptr, TRUE); },
         {{{0, 0, 0, 0}, {1, 0, 0}}, {{0, 0, 0, 0}, {1, 0, 0}}, {{0, 0, 0, 0}, {1, 0, 0}}, {{0, 0, 0, 0}, {1, 0, 0}}}},
        {"reassign the first slot of the old bone; slot 3 keeps no weight",
         [&] { return mesh_->ReassignVertices(b5.Get(), b9.Get(), 0.25f, TRUE); },
         {{{9, 7, 0, 0}, {0.25f, 0.5f, 0}}, {{7, 0, 0, 9}, {0.6f, 0, 0}}, initial[2], initial[3]}},
        {"only the first match changes",
         [&] { return mesh_->ReassignVertices(b9.Get(), b7.Get(), 0.75f, TRUE); },
         {initial[0], initial[1], {{7, 9, 0, 0}, {0.75f, 0.8f, 0}}, initial[3]}},
        {"unassign the selected",
         [&] { return mesh_->UnassignVertices(FALSE); },
         {{{0, 0, 0, 0}, {0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0}}, initial[2], {{0, 0, 0, 0}, {0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        std::vector<tagVornVertex> vertices;
        for (int i = 0; i < 4; ++i)
            vertices.push_back(Skinned(initial[i], flags[i]));
        Fill(mesh_.Get(), vertices, {});
        ASSERT_EQ(c.op(), S_OK) << c.what;
        CMeshLock lock(mesh_.Get());
        for (int i = 0; i < 4; ++i) {
            const tagVornVertex& v = lock.vertices[i];
            for (int slot = 0; slot < 4; ++slot)
                EXPECT_EQ(v.matrixIndex[slot], c.expected[i].bones[slot]) << c.what << ", vertex " << i;
            EXPECT_EQ(v.blend0, c.expected[i].blends[0]) << c.what << ", vertex " << i;
            EXPECT_EQ(v.blend1, c.expected[i].blends[1]) << c.what << ", vertex " << i;
            EXPECT_EQ(v.blend2, c.expected[i].blends[2]) << c.what << ", vertex " << i;
        }
    }
}

TEST_F(MeshBones, SelectAssignedAndUnassignedLookAtBonesWithWeight)
{
    ComPtr<IBone> b5 = MakeBone(5), b7 = MakeBone(7);
    // 0: bone 5 weight 1; 1: bone 5 in slot 1 with weight 0; 2: bone 5 in
    // slot 3 with the rest of the weight; 3: hidden, bone 5; 4: no bone;
    // 5: bone 7 in slot 0 with weight 0 only.
    const Skin skins[6] = {
        {{5, 0, 0, 0}, {1, 0, 0}}, {{7, 5, 0, 0}, {1, 0, 0}}, {{7, 0, 0, 5}, {0.4f, 0, 0}},
        {{5, 0, 0, 0}, {1, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0}}, {{7, 0, 0, 0}, {0, 0, 0}},
    };
    struct Case {
        const char* what;
        const char* flags;
        std::function<HRESULT()> op;
        const char* expected;
    };
    // Vertex 1 names bone 5 with weight 0 and is not matched, while vertex 2 is matched through
    // the remaining 0.6 of slot 3. Vertex 5 names bone 7 without weight, so it counts as
    // unassigned. Hidden vertex 3 stays selected when bone 5 is deselected, but selSingle clears
    // it along with the old selection.
    const Case cases[] = {
        {"select bone 5 alone", "....ss", [&] { return mesh_->SelectAssigned(b5.Get(), TRUE, selSingle); }, "s.sh.."},
        {"deselect bone 5", "ssssss", [&] { return mesh_->SelectAssigned(b5.Get(), FALSE, selMulti); }, ".s.Hss"},
        {"toggle bone 7", "ss....", [&] { return mesh_->SelectAssigned(b7.Get(), TRUE, selMultiToggle); }, "s.sh.."},
        {"select the unassigned alone", "ssss..", [&] { return mesh_->SelectUnassigned(TRUE, selSingle); }, "...hss"},
        {"deselect the unassigned", "ssssss", [&] { return mesh_->SelectUnassigned(FALSE, selMulti); }, "sssH.."},
    };
    for (const Case& c : cases) {
        std::vector<tagVornVertex> vertices;
        for (int i = 0; i < 6; ++i)
            vertices.push_back(Skinned(skins[i], FlagsOf(c.flags[i])));
        // Vertex 3 is hidden in all cases, so an 's' in its place in the flag string means 'H'.
        vertices[3].flags |= kElementHidden;
        Fill(mesh_.Get(), vertices, {});
        ASSERT_EQ(c.op(), S_OK) << c.what;
        EXPECT_EQ(VertexFlags(), c.expected) << c.what;
    }
}

// Null objects are valid arguments here, standing for "none", so the lock is the reason for a
// refusal.
TEST_F(MeshBones, EveryEditIsRefusedWhileAnotherLockIsHeld)
{
    ComPtr<IBone> b5 = MakeBone(5);
    FillFlags("s.s..", "s..");
    IMesh* m = mesh_.Get();
    IMesh2* m2 = Mesh2();
    const std::function<HRESULT()> edits[] = {
        [&] { return m->InvertSelection(0); },
        [&] { return m->SelectGroup(group_.Get(), TRUE, selSingle); },
        [&] { return m->SelectSmoothingGroup(nullptr, TRUE, selSingle); },
        [&] { return m->SelectAll(TRUE, 0); },
        [&] { return m->SelectByMaterial(nullptr, TRUE, selSingle); },
        [&] { return m->SelectAssigned(b5.Get(), TRUE, selSingle); },
        [&] { return m->SelectUnassigned(TRUE, selSingle); },
        [&] { return m->AssignVertices(b5.Get(), TRUE); },
        [&] { return m->ReassignVertices(nullptr, b5.Get(), 1, TRUE); },
        [&] { return m->UnassignVertices(TRUE); },
        [&] { return m->ShowGroup(nullptr, FALSE); },
        [&] { return m->ShowSmoothingGroup(nullptr, FALSE); },
        [&] { return m->ShowAll(0); },
        [&] { return m->Hide(TRUE, 0); },
        [&] { return m->AssignToGroup(nullptr, TRUE); },
        [&] { return m->AssignToSmoothingGroup(nullptr, TRUE); },
        [&] { return m->AssignMaterial(nullptr, TRUE); },
        [&] { return m2->SelectSelectionGroup(4, TRUE, selSingle); },
        [&] { return m2->ShowSelectionGroup(4, FALSE); },
        [&] { return m2->AssignToSelectionGroup(4, TRUE, TRUE); },
    };
    ExpectRefusedWhileLocked(m, edits);
    // The same calls then succeed in turn on the unlocked mesh, which proves that their arguments
    // were acceptable.
    for (size_t i = 0; i < std::size(edits); ++i)
        EXPECT_EQ(edits[i](), S_OK) << "edit " << i << " without another lock";
}

TEST_F(MeshBones, ABoneWithoutAReadableIdIsRefused)
{
    FillFlags("sssss", "sss");
    ComPtr<IUserObject> plain;
    ASSERT_EQ(top_->CreateChildByID(L"NoID", kClassGroup, nullptr, plain.put()), S_OK);
    ComPtr<IBone> standIn;
    standIn.Attach(new CBoneStandIn(plain.Get()));
    IBone* notABone = standIn.Get();
    const MeshRecords before = RecordsOf(mesh_.Get());
    EXPECT_EQ(mesh_->AssignVertices(notABone, TRUE), E_INVALIDARG);
    EXPECT_EQ(mesh_->SelectAssigned(notABone, TRUE, selSingle), E_INVALIDARG);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);
}

} // namespace
} // namespace kinovane::testing
