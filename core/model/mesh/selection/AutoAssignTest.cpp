#include <gtest/gtest.h>

#include "ModelTree.h"
#include "SkeletonTree.h"
#include "StandIns.h"
#include "mesh/MeshCore.h"
#include "mesh/selection/AutoAssign.h"

#include <cmath>

namespace kinovane::testing {
namespace {

void FillBuffer(CMeshBuffer& buffer, const std::vector<tagVornVertex>& vertices,
                const std::vector<tagVornTriangle>& faces)
{
    buffer.vertexCount = buffer.faceCount = 0;
    ASSERT_EQ(buffer.AppendVertices(vertices.data(), LONG(vertices.size())), S_OK);
    ASSERT_EQ(buffer.AppendFaces(faces.data(), LONG(faces.size()), false), S_OK);
    buffer.UpdateFaceNormals();
}

std::vector<int> Slot0Bones(const CMeshBuffer& buffer)
{
    std::vector<int> bones;
    for (LONG v = 0; v < buffer.vertexCount; ++v)
        bones.push_back(buffer.vertices[v].matrixIndex[0]);
    return bones;
}

// A chain along x: bone 1 at the origin, its child 2 at (2, 0, 0), whose child 3 is at (4, 0, 0).
CBoneRig Chain()
{
    CBoneRig rig;
    const int b1 = rig.AddBone(1, -1);
    const int b2 = rig.AddBone(2, b1);
    rig.AddBone(3, b2);
    rig.positions[1].Set(0, 0, 0);
    rig.positions[2].Set(2, 0, 0);
    rig.positions[3].Set(4, 0, 0);
    return rig;
}

TEST(AutoAssign, NearestBoneAndConesAgainstHandComputedBones)
{
    // Squared distances to bones 1, 2, 3, and the cones (45 degrees) of bones 3 and 2 along +x:
    // 0 (5, 0.5): 25.25, 9.25, 1.25 -> 3, inside 3's cone.
    // 1 (4, 1.5): 18.25, 6.25, 2.25 -> 3, straight above 3 (outside) -> 2, inside 2's cone.
    // 2 (3.5, -2): 16.25, 6.25, 4.25 -> 3, outside -> 2, outside 2's cone (0.6 < 0.707) -> 1.
    // 3 (2.5, 1): 7.25, 1.25, 3.25 -> 2, outside 2's cone -> 1.
    // 4 (0.5, 0): 0.25 -> 1, behind the top-level bone, which is never treated.
    // 5 (1, 0.5): 1.25 to bones 1 and 2: the first bone of the walk wins.
    const std::vector<tagVornVertex> vertices = {Vertex(5, 0.5f, 0, 9), Vertex(4, 1.5f, 0), Vertex(3.5f, -2, 0),
                                                 Vertex(2.5f, 1, 0),    Vertex(0.5f, 0, 0), Vertex(1, 0.5f, 0)};
    const struct {
        LONG algorithm;
        std::vector<int> bones;
    } cases[] = {
        {0, {3, 3, 3, 2, 1, 1}},
        {7, {3, 3, 3, 2, 1, 1}},
        {2, {3, 2, 1, 1, 1, 1}},
    };
    const CBoneRig rig = Chain();
    for (const auto& c : cases) {
        CMeshBuffer buffer;
        FillBuffer(buffer, vertices, {});
        buffer.vertices[0].matrixIndex[2] = 4, buffer.vertices[0].blend1 = 0.5f;
        ASSERT_EQ(AutoAssignToRig(buffer, rig, 0, c.algorithm, 45), S_OK);
        EXPECT_EQ(Slot0Bones(buffer), c.bones) << "algorithm " << c.algorithm;
        for (LONG v = 0; v < buffer.vertexCount; ++v) {
            const tagVornVertex& x = buffer.vertices[v];
            EXPECT_EQ(x.blend0, 1.0f);
            EXPECT_EQ(x.blend1 + x.blend2, 0.0f) << "vertex " << v << " keeps no other weight";
            EXPECT_EQ(x.matrixIndex[1] + x.matrixIndex[2] + x.matrixIndex[3], 0) << "vertex " << v;
        }
    }
}

TEST(AutoAssign, TiesGoToTheFirstBoneOfThePreOrderWalkNotTheLowestId)
{
    CBoneRig rig;
    const int root = rig.AddBone(7, -1);
    rig.AddBone(3, root);
    rig.positions[7].Set(0, 0, 0);
    rig.positions[3].Set(2, 0, 0);
    CMeshBuffer buffer;
    FillBuffer(buffer, {Vertex(1, 0.5f, 0)}, {});
    ASSERT_EQ(AutoAssignToRig(buffer, rig, 0, 0, 30), S_OK);
    EXPECT_EQ(Slot0Bones(buffer), std::vector<int>{7});
}

TEST(AutoAssign, WhichVerticesAreListed)
{
    // 0: bone 5 in slot 1 only; 1: no bone, selected; 2: bone 2, selected; 3: no bone.
    std::vector<tagVornVertex> vertices = {Vertex(4, 0, 0), Vertex(4, 0, 0), Vertex(0, 0, 0), Vertex(0, 0, 0)};
    vertices[0].matrixIndex[1] = 5, vertices[0].blend1 = 0.5f;
    vertices[1].flags = vertices[2].flags = kElementSelected;
    vertices[2].matrixIndex[0] = 2, vertices[2].blend0 = 1;
    const struct {
        LONG which;
        std::vector<int> slot0;
        std::vector<int> slot1;
    } cases[] = {
        {0, {3, 3, 1, 1}, {0, 0, 0, 0}}, {1, {0, 3, 2, 1}, {5, 0, 0, 0}},  {2, {0, 3, 1, 0}, {5, 0, 0, 0}},
        {3, {0, 0, 2, 0}, {5, 0, 0, 0}}, {-1, {0, 0, 2, 0}, {5, 0, 0, 0}},
    };
    const CBoneRig rig = Chain();
    for (const auto& c : cases) {
        CMeshBuffer buffer;
        FillBuffer(buffer, vertices, {});
        ASSERT_EQ(AutoAssignToRig(buffer, rig, c.which, 0, 30), S_OK);
        EXPECT_EQ(Slot0Bones(buffer), c.slot0) << "whichVerts " << c.which;
        for (LONG v = 0; v < 4; ++v)
            EXPECT_EQ(buffer.vertices[v].matrixIndex[1], c.slot1[size_t(v)]) << "whichVerts " << c.which;
    }
}

TEST(AutoAssign, VisibleVerticesInsideABonesConeAndSegmentsThroughTheMesh)
{
    // Bone 1 at the origin points up at its only child, bone 2 at (0, 4, 0);
    // its cone (60 degrees) holds every vertex below. Bone 2 is the nearest
    // bone of all of them.
    // 0-2: a triangle at y = 3 facing up, away from bone 1: kept by bone 1.
    // 3-5: a triangle at y = 3 facing down, towards bone 1: nearest, bone 2.
    // 6: no face, but the segment from bone 1 passes through the first triangle: nearest, bone 2.
    // 7: no face and a free segment: bone 1.
    const std::vector<tagVornVertex> vertices = {Vertex(0, 3, 0.5f),    Vertex(1, 3, 0),    Vertex(0, 3, -1),
                                                 Vertex(3, 3, 0.5f),    Vertex(4, 3, 0),    Vertex(3, 3, -1),
                                                 Vertex(0.2f, 3.5f, 0), Vertex(-1, 3.5f, 0)};
    const std::vector<tagVornTriangle> faces = {Face(0, 2, 1), Face(3, 4, 5)};
    CBoneRig rig;
    rig.AddBone(2, rig.AddBone(1, -1));
    rig.positions[1].Set(0, 0, 0);
    rig.positions[2].Set(0, 4, 0);
    const struct {
        LONG algorithm;
        std::vector<int> bones;
    } cases[] = {
        {1, {1, 1, 1, 2, 2, 2, 2, 1}},
        {0, {2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        CMeshBuffer buffer;
        FillBuffer(buffer, vertices, faces);
        ASSERT_GT(buffer.faces[0].faceNormal.y, 0.99f) << "the fixture's first triangle faces up";
        ASSERT_LT(buffer.faces[1].faceNormal.y, -0.99f);
        ASSERT_EQ(AutoAssignToRig(buffer, rig, 0, c.algorithm, 60), S_OK);
        EXPECT_EQ(Slot0Bones(buffer), c.bones) << "algorithm " << c.algorithm;
    }
}

TEST(AutoAssign, ASegmentCrossesOnlyThroughTheInsideOfAFace)
{
    CMeshBuffer buffer;
    FillBuffer(buffer, {Vertex(0, 0, 0), Vertex(0, 0, 2), Vertex(2, 0, 0)}, {Face(0, 1, 2)});
    const struct {
        const char* what;
        CVec3 a, b;
        bool crosses;
    } cases[] = {
        {"through the middle", {0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, true},
        {"either way", {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}, true},
        {"beside the face", {2, -1, 2}, {2, 1, 2}, false},
        {"ending on the plane", {0.5f, -1, 0.5f}, {0.5f, 0, 0.5f}, false},
        {"on one side", {0.5f, 1, 0.5f}, {0.5f, 2, 0.5f}, false},
        {"slanted through", {0, -1, 0}, {1, 1, 1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentCrossesMesh(buffer, c.a, c.b), c.crosses) << c.what;
}

// The skeleton read from the tree: bones in pre-order, other children skipped.
class AutoAssignTree : public ModelTree {
protected:
    ComPtr<IUserObject> AddBone(IUserObject* parent, LONG id)
    {
        if (!boneClass_) {
            EXPECT_EQ(top_->GetClassByID(kClassBone, boneClass_.put()), S_OK);
            AddPropertyIn(top_.Get(), boneClass_.Get(), L"ID", L"Long");
        }
        ComPtr<IUserObject> bone;
        EXPECT_EQ(parent->CreateChildByID(nullptr, kClassBone, nullptr, bone.put()), S_OK);
        Var value{id};
        EXPECT_EQ(bone->SetValueByName(L"ID", &value), S_OK);
        return bone;
    }

    ComPtr<IUserClass> boneClass_;
};

TEST_F(AutoAssignTree, TheMeshReadsTheSkeletonsBonesAndAssignsItsVertices)
{
    ComPtr<IUserObject> skeletonObject, other;
    ASSERT_EQ(top_->CreateChildByID(L"Skeleton", kClassSkeleton, nullptr, skeletonObject.put()), S_OK);
    // Skeleton: 1 (2 (3), 0 (8)), a group, 9. Bone "0" has no usable ID and is
    // skipped with its child.
    ComPtr<IUserObject> b1 = AddBone(skeletonObject.Get(), 1);
    ComPtr<IUserObject> b2 = AddBone(b1.Get(), 2);
    AddBone(b2.Get(), 3);
    AddBone(AddBone(b1.Get(), 0).Get(), 8);
    ASSERT_EQ(skeletonObject->CreateChildByID(L"NotABone", kClassGroup, nullptr, other.put()), S_OK);
    AddBone(skeletonObject.Get(), 9);
    ComPtr<ISkeleton> skeleton;
    skeleton.Attach(new CSkeletonStandIn(
        skeletonObject.Get(), {{1, {0, 0, 0}}, {2, {2, 0, 0}}, {3, {4, 0, 0}}, {8, {9, 9, 9}}, {9, {0, -5, 0}}}));

    CBoneRig rig;
    ASSERT_EQ(ReadBoneRig(skeletonObject.Get(), skeleton.Get(), rig), S_OK);
    ASSERT_EQ(rig.bones.size(), 4u);
    const struct {
        BYTE id;
        int parent;
        std::vector<int> children;
    } expected[] = {{1, -1, {1}}, {2, 0, {2}}, {3, 1, {}}, {9, -1, {}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.bones[i].id, expected[i].id) << "bone " << i;
        EXPECT_EQ(rig.bones[i].parent, expected[i].parent) << "bone " << i;
        EXPECT_EQ(rig.bones[i].children, expected[i].children) << "bone " << i;
    }
    EXPECT_EQ(rig.Position(9).y, -5.0f);

    Fill(mesh_.Get(), {Vertex(4, 1.5f, 0), Vertex(0, -4, 0), Vertex(2.5f, 0, 0, 9)}, {});
    ComPtr<IMesh2> mesh2;
    ASSERT_EQ(mesh_.As(&mesh2), S_OK);
    ASSERT_EQ(mesh2->AutoAssignVertices(skeleton.Get(), 1, 2, 45), S_OK);
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.vertices[0].matrixIndex[0], 2) << "nearest 3, outside its cone";
    EXPECT_EQ(lock.vertices[1].matrixIndex[0], 9);
    EXPECT_EQ(lock.vertices[2].matrixIndex[0], 9) << "a vertex with a bone is not listed";
}

TEST_F(AutoAssignTree, ASkeletonWhoseRestPoseCannotBeReadIsRefusedAndChangesNothing)
{
    ComPtr<IUserObject> skeletonObject;
    ASSERT_EQ(top_->CreateChildByID(L"Skeleton", kClassSkeleton, nullptr, skeletonObject.put()), S_OK);
    Fill(mesh_.Get(), {Vertex(1, 0, 0, 4)}, {});
    const MeshRecords before = RecordsOf(mesh_.Get());
    ComPtr<IMesh2> mesh2;
    ASSERT_EQ(mesh_.As(&mesh2), S_OK);
    EXPECT_EQ(mesh2->AutoAssignVertices(nullptr, 0, 0, 30), E_INVALIDARG);
    ComPtr<ISkeleton> noPose;
    noPose.Attach(new CPoselessSkeletonStandIn(skeletonObject.Get()));
    EXPECT_EQ(mesh2->AutoAssignVertices(noPose.Get(), 0, 0, 30), E_NOTIMPL) << "the skeleton's own failure";
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before);

    // A skeleton without bones clears the listed vertices and gives them none.
    ComPtr<ISkeleton> empty;
    empty.Attach(new CSkeletonStandIn(skeletonObject.Get(), {}));
    ASSERT_EQ(mesh2->AutoAssignVertices(empty.Get(), 0, 0, 30), S_OK);
    CMeshLock lock(mesh_.Get());
    EXPECT_EQ(lock.vertices[0].matrixIndex[0], 0);
    EXPECT_EQ(lock.vertices[0].blend0, 0.0f);
}

// A real skeleton: the rest pose comes from the bones' local matrices,
// each placed in its parent's frame.
class AutoAssignSkeleton : public SkeletonTree {};

TEST_F(AutoAssignSkeleton, BonesArePlacedByTheirParentsAndVerticesGoToTheNearest)
{
    // Hip (4) at (0, 1, 0); Spine (7) 2 above it and turned a quarter round
    // z, so that its x axis points along y; in Spine's frame Head (2) is 1
    // along y and Arm (9) 2 along x:
    //   Head: (0, 1, 0) turned = (-1, 0, 0), + (0, 3, 0) = (-1, 3, 0)
    //   Arm:  (2, 0, 0) turned = (0, 2, 0),  + (0, 3, 0) = (0, 5, 0)
    auto moved = [](float x, float y, float z) {
        CMat4 m;
        m.Translation(x, y, z);
        return tagMatrix(m);
    };
    const tagMatrix hipLocal = moved(0, 1, 0);
    const tagMatrix spineLocal = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    const tagMatrix headLocal = moved(0, 1, 0);
    const tagMatrix armLocal = moved(2, 0, 0);
    ComPtr<IBone> hip = Bone(L"Hip", 4, nullptr, &hipLocal);
    ComPtr<IBone> spine = Bone(L"Spine", 7, hip.Get(), &spineLocal);
    Bone(L"Head", 2, spine.Get(), &headLocal);
    Bone(L"Arm", 9, spine.Get(), &armLocal);

    CBoneRig rig;
    ASSERT_EQ(ReadBoneRig(skeletonObject_.Get(), skeleton_.Get(), rig), S_OK);
    ASSERT_EQ(rig.bones.size(), 4u);
    const struct {
        BYTE id;
        int parent;
        CVec3 position;
    } bones[] = {{4, -1, {0, 1, 0}}, {7, 0, {0, 3, 0}}, {2, 1, {-1, 3, 0}}, {9, 1, {0, 5, 0}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.bones[i].id, bones[i].id) << "bone " << i;
        EXPECT_EQ(rig.bones[i].parent, bones[i].parent) << "bone " << i;
        const CVec3& p = rig.Position(bones[i].id);
        EXPECT_NEAR(p.x, bones[i].position.x, 1e-5f) << "bone " << int(bones[i].id);
        EXPECT_NEAR(p.y, bones[i].position.y, 1e-5f) << "bone " << int(bones[i].id);
        EXPECT_NEAR(p.z, bones[i].position.z, 1e-5f) << "bone " << int(bones[i].id);
    }

    // Nearest bones (squared distances):
    // 0 (0, 1.2, 0): Hip 0.04.
    // 1 (-1.2, 3.1, 0): Head 0.05, Spine 1.45.
    // 2 (0.3, 5.5, 0): Arm 0.34.
    // 3 (0.2, 2.8, 0): Spine 0.08.
    // 4 (-0.5, 3.5, 0): Spine and Head both 0.5: Spine comes first in the
    //   walk, although Head's ID is lower.
    // 5 (2, 0, 0) had bone 3 in its first slot; it is nearest Hip, 5.
    // With cones of 60 degrees, Spine's points at its first child, Head,
    // along -x: vertex 3 lies below-right of Spine (cosine -0.71) and goes to
    // Hip, vertex 4 above-left (0.71) stays. Head's and Arm's cones carry on
    // from Spine: vertex 1 (0.89 along -x) and vertex 2 (0.86 along +y) stay.
    const struct {
        LONG algorithm;
        float angle;
        std::vector<int> bones;
    } cases[] = {
        {0, 30, {4, 2, 9, 7, 7, 4}},
        {2, 60, {4, 2, 9, 4, 7, 4}},
    };
    ComPtr<IMesh2> mesh2;
    ASSERT_EQ(mesh_.As(&mesh2), S_OK);
    for (const auto& c : cases) {
        Fill(mesh_.Get(),
             {Vertex(0, 1.2f, 0), Vertex(-1.2f, 3.1f, 0), Vertex(0.3f, 5.5f, 0), Vertex(0.2f, 2.8f, 0),
              Vertex(-0.5f, 3.5f, 0), Vertex(2, 0, 0, 3)},
             {});
        ASSERT_EQ(mesh2->AutoAssignVertices(skeleton_.Get(), 0, c.algorithm, c.angle), S_OK);
        CMeshLock lock(mesh_.Get());
        ASSERT_EQ(lock.vertexCount, 6);
        for (LONG v = 0; v < 6; ++v) {
            EXPECT_EQ(lock.vertices[v].matrixIndex[0], c.bones[size_t(v)])
                << "algorithm " << c.algorithm << ", vertex " << v;
            EXPECT_EQ(lock.vertices[v].blend0, 1.0f) << "vertex " << v;
        }
    }
}

} // namespace
} // namespace kinovane::testing
