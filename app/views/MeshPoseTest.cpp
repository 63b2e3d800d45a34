// The selected mesh posed at a time into a caller's mesh: skinned by the
// skeleton (checked against the bones' own world matrices), or moved by
// the mesh keys under vertex animation; a target of other counts becomes a
// bare copy first, and a refused call changes nothing.
#include "MeshPose.h"

#include "CharacterFixture.h"
#include "ViewTestHost.h"
#include "anim/WorldTransform.h"
#include "mesh/MeshBuffer.h"
#include "mesh/MeshRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kinovane {
namespace {

using testing::CViewTestHost;
using testing::FilledCharacter;
using testing::OwnedCharacter;

// Treats p as a row vector with w = 1, so the translation in m[12] to m[14] is added whole. The
// fourth column is left out, which is right only for matrices without a projection.
CVec3 Times(const tagVertex3d& p, const CMat4& m)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// Copies the vertices while the lock is held, so a test can compare them after the mesh has been
// posed again.
std::vector<tagVornVertex> VerticesOf(IMesh* mesh)
{
    CMeshLock lock(mesh);
    return {lock.vertices, lock.vertices + lock.vertexCount};
}
std::vector<tagVornTriangle> FacesOf(IMesh* mesh)
{
    CMeshLock lock(mesh);
    return {lock.faces, lock.faces + lock.faceCount};
}

// Gives each test a filled character, a host whose selected mesh is source_, and a target that
// starts without vertices. Expected works the pose out from the bones' own transforms, so the
// skinning is checked against a second calculation.
class MeshPose : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros return from the function and cannot stand in a
    // constructor.
    MeshPose() : made_(testing::Fill(owned_.Get()))
    {
        host_.Attach(new CViewTestHost());
        EXPECT_EQ(owned_.Get()->GetDefaultMesh(source_.put()), S_OK);
        EXPECT_EQ(owned_.Get()->GetSkeleton(host_->skeleton.put()), S_OK);
        host_->selMesh = source_;
        ComPtr<IModel> model;
        EXPECT_EQ(owned_.Get()->GetModel(model.put()), S_OK);
        Bstr name(L"Target");
        EXPECT_EQ(model->CreateMesh(name.b, target_.put()), S_OK);
    }
    using Bstr = testing::Bstr;
    void SetAnimationType(LONG type)
    {
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = type;
        ASSERT_EQ(host_->Preference(L"View")->SetValueByName(L"AnimationType", &value), S_OK);
    }
    // The source vertex as the bones move it at a frame of the walk: 0.75 by
    // its first bone's rest-to-pose matrix, the rest unmoved (bone ID 0).
    CVec3 Expected(const tagVornVertex& v, LONG frame)
    {
        // Only matrixIndex[0] is looked up, so the result holds as long as the fixture weights
        // each source vertex 0.75 to that bone and leaves the rest to bone ID 0.
        for (IBone* bone : {made_.hips.Get(), made_.spine.Get(), made_.head.Get()}) {
            BYTE id = 0;
            bone->get_ID(&id);
            if (id != v.matrixIndex[0])
                continue;
            const ComPtr<IUserObject> object = testing::UserObjectOf(bone);
            // With row vectors the left factor acts first: the inverse rest transform takes the
            // point into the bone's space, then the animated one carries it to the frame. For a
            // bone still at rest the two cancel.
            CMat4 skin = GetWorldTransform(object.Get()).GetInverse();
            skin.Multiply(GetAnimatedWorldTransform(object.Get(), made_.walk.Get(), frame));
            const CVec3 moved = Times({v.x, v.y, v.z}, skin);
            // A vertex at y = 4 whose bone moves it to y = 8 lands at 0.75 * 8 + 0.25 * 4 = 7.
            return {0.75f * moved.x + 0.25f * v.x, 0.75f * moved.y + 0.25f * v.y, 0.75f * moved.z + 0.25f * v.z};
        }
        ADD_FAILURE() << "no bone " << int(v.matrixIndex[0]);
        return {};
    }

    // Must stay declared before made_: members are built in declaration order, and made_ is filled
    // from this character.
    OwnedCharacter owned_;
    FilledCharacter made_;
    ComPtr<CViewTestHost> host_;
    ComPtr<IMesh> source_, target_;
};

TEST_F(MeshPose, SkeletalPoseFollowsTheBonesAndStartsFromTheSourceEveryTime)
{
    const auto rest = VerticesOf(source_.Get());
    // Without keys the bones stay at rest: the pose is the source.
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 0, made_.wave.Get(), target_.Get()), S_OK);
    auto posed = VerticesOf(target_.Get());
    ASSERT_EQ(posed.size(), rest.size());
    for (std::size_t k = 0; k < rest.size(); ++k) {
        EXPECT_NEAR(posed[k].x, rest[k].x, 1e-4f);
        EXPECT_NEAR(posed[k].y, rest[k].y, 1e-4f);
        EXPECT_NEAR(posed[k].z, rest[k].z, 1e-4f);
    }

    // Frame 10 of the walk at 25 frames a second is 400 ms.
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 400, made_.walk.Get(), target_.Get()), S_OK);
    posed = VerticesOf(target_.Get());
    // Guards against an empty proof: if the walk left the bones at rest, expected and posed places
    // would agree without any skinning.
    bool moved = false;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        // The target has no bone assignments after the copy, so a match also shows that the
        // weights are read from the source mesh.
        const CVec3 want = Expected(rest[k], 10);
        EXPECT_NEAR(posed[k].x, want.x, 1e-3f) << "vertex " << k;
        EXPECT_NEAR(posed[k].y, want.y, 1e-3f) << "vertex " << k;
        EXPECT_NEAR(posed[k].z, want.z, 1e-3f) << "vertex " << k;
        moved = moved || std::fabs(posed[k].y - rest[k].y) > 0.01f;
    }
    EXPECT_TRUE(moved) << "the walk moves the mesh at frame 10";
    // If the second call started from the target's normals instead of the source's, the bones'
    // turn would be applied twice and the corners would differ.
    const auto first = FacesOf(target_.Get());
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 400, made_.walk.Get(), target_.Get()), S_OK);
    const auto second = FacesOf(target_.Get());
    for (std::size_t f = 0; f < first.size(); ++f)
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(second[f].normals[c].x, first[f].normals[c].x) << "a second call gives the same normals";
            EXPECT_FLOAT_EQ(second[f].normals[c].y, first[f].normals[c].y);
            EXPECT_FLOAT_EQ(second[f].normals[c].z, first[f].normals[c].z);
        }
    // The face normal is that of the posed corners.
    const auto& face = second[0];
    // The corners come from the first call at 400 ms and the face from the second, which works
    // because both give the same pose.
    tagVertex3d normal{};
    ComputeFaceNormal({posed[face.index[0]].x, posed[face.index[0]].y, posed[face.index[0]].z},
                      {posed[face.index[1]].x, posed[face.index[1]].y, posed[face.index[1]].z},
                      {posed[face.index[2]].x, posed[face.index[2]].y, posed[face.index[2]].z}, normal);
    EXPECT_NEAR(face.faceNormal.x, normal.x, 1e-4f);
    EXPECT_NEAR(face.faceNormal.y, normal.y, 1e-4f);
    EXPECT_NEAR(face.faceNormal.z, normal.z, 1e-4f);
}

TEST_F(MeshPose, ATargetOfOtherCountsBecomesABareCopyOneOfTheSameCountsKeepsItsIDs)
{
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 0, nullptr, target_.Get()), S_OK);
    auto vertices = VerticesOf(target_.Get());
    auto faces = FacesOf(target_.Get());
    ASSERT_EQ(vertices.size(), 4u);
    ASSERT_EQ(faces.size(), 2u);
    for (const tagVornVertex& v : vertices) {
        EXPECT_EQ(v.blend0, 0.0f);
        EXPECT_EQ(v.matrixIndex[0], 0);
        EXPECT_EQ(v.matrixIndex[1], 0);
    }
    for (const tagVornTriangle& f : faces) {
        EXPECT_EQ(f.matID, ULONG(-1));
        EXPECT_EQ(f.groupID, ULONG(-1));
        EXPECT_EQ(f.smoothID, ULONG(-1));
    }
    // Now of the same counts: its own IDs and assignments stay.
    {
        // The inner scope ends this lock before the next call poses the same mesh.
        CMeshLock lock(target_.Get());
        // 77 here and 9 below differ from the -1 and 0 of a fresh copy, so their survival shows
        // that equal counts skip the copying.
        lock.faces[0].matID = 77;
        lock.vertices[0].matrixIndex[0] = 9;
    }
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 400, made_.walk.Get(), target_.Get()), S_OK);
    EXPECT_EQ(FacesOf(target_.Get())[0].matID, 77u);
    EXPECT_EQ(VerticesOf(target_.Get())[0].matrixIndex[0], 9);
}

TEST_F(MeshPose, VertexAnimationTakesThePositionsOfTheMeshKeys)
{
    SetAnimationType(1);
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 0, nullptr, target_.Get()), S_OK); // the copy
    auto before = FacesOf(target_.Get());
    // The wave's keys: frame 2 and frame 6 differ in vertex 3's y (1, then 7);
    // frame 4 (160 ms at 25 frames a second) lies halfway.
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 160, made_.wave.Get(), target_.Get()), S_OK);
    const auto vertices = VerticesOf(target_.Get());
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(vertices[k].x, float(k), 1e-4f);
        EXPECT_NEAR(vertices[k].y, 1.0f, 1e-4f);
        EXPECT_NEAR(vertices[k].z, -float(k), 1e-4f);
    }
    // Halfway between 1 and 7 is 4. The wide bounds rule out a pose that snaps to either key but
    // do not fix the interpolation curve.
    EXPECT_GT(vertices[3].y, 1.5f);
    EXPECT_LT(vertices[3].y, 6.5f);
    const auto after = FacesOf(target_.Get());
    EXPECT_EQ(std::memcmp(&after[0].faceNormal, &before[0].faceNormal, sizeof(tagVertex3d)), 0)
        << "face normals stay under vertex animation";

    // No animation, so no mesh keys: nothing is written.
    ASSERT_EQ(PoseSelectedMesh(host_.Get(), 400, nullptr, target_.Get()), S_OK);
    // Compared exactly with the pose at 160 ms: the call succeeds, yet it does not bring back the
    // source's places.
    const auto still = VerticesOf(target_.Get());
    for (std::size_t k = 0; k < still.size(); ++k) {
        EXPECT_EQ(still[k].x, vertices[k].x) << k;
        EXPECT_EQ(still[k].y, vertices[k].y) << k;
        EXPECT_EQ(still[k].z, vertices[k].z) << k;
    }
}

// Checks Measure against Place. Each weighting is tried alone, so a mistake shows under its own
// name, and then in one run where different weightings follow each other.
TEST_F(MeshPose, MeasuredBoxesHoldThePlacesOfEveryWeighting)
{
    BYTE hips = 0, spine = 0;
    made_.hips->get_ID(&hips);
    made_.spine->get_ID(&spine);
    struct Case {
        const char* what;
        BYTE bones[4];
        // Three weights serve four bones and the last bone gets what is left: 0.4, 0 and 0 leave
        // 0.6 for bones[3].
        float blends[3];
        USHORT flags;
    };
    const Case cases[] = {
        {"one bone at full weight", {hips, 0, 0, 0}, {1, 0, 0}, kElementSelected},
        {"two bones", {hips, spine, 0, 0}, {0.7f, 0.3f, 0}, 0},
        {"a bone with zero weight", {spine, hips, 0, 0}, {0, 1, 0}, kElementSelected},
        {"the rest to the fourth bone", {hips, 0, 0, spine}, {0.4f, 0, 0}, 0},
        {"a weight on bone 0", {0, spine, 0, 0}, {0.5f, 0.5f, 0}, kElementSelected},
        {"no weights", {0, 0, 0, 0}, {0, 0, 0}, 0},
    };
    std::vector<tagVornVertex> vertices;
    // Adds three vertices a case, so case i fills the places 3i to 3i + 2, 18 in all; the loop
    // below relies on this. The -0.0f counts because memcmp tells it from 0.0f.
    for (const Case& c : cases)
        for (const tagVertex3d& at : {tagVertex3d{-0.0f, 2, 0}, tagVertex3d{1.5f, -3, 7}, tagVertex3d{-4, 0.25f, -1}}) {
            tagVornVertex v{};
            v.x = at.x, v.y = at.y, v.z = at.z;
            std::memcpy(v.matrixIndex, c.bones, sizeof(c.bones));
            v.blend0 = c.blends[0], v.blend1 = c.blends[1], v.blend2 = c.blends[2];
            v.flags = c.flags;
            vertices.push_back(v);
        }
    CSkinningPose pose;
    ASSERT_EQ(pose.SetFrame(host_->skeleton.Get(), made_.walk.Get(), 10), S_OK);
    // On a tie std::min and std::max return their first argument, here the box's own value. With
    // the arguments swapped, 0.0f and -0.0f could trade places and the bytewise comparison could
    // fail.
    const auto grow = [](PlaceBox& box, const tagVertex3d& p) {
        box.minimum = {std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y), std::min(box.minimum.z, p.z)};
        box.maximum = {std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y), std::max(box.maximum.z, p.z)};
        box.any = true;
    };
    // Each case alone and all together give the boxes of the places Place gives, bit for bit.
    for (std::size_t first = 0; first <= vertices.size(); first += 3) {
        // When first reaches 18 no case is left, and this last round takes the whole run from 0.
        const std::size_t count = first == vertices.size() ? vertices.size() : 3;
        const std::size_t from = first == vertices.size() ? 0 : first;
        const PlaceBox start{{1e6f, 1e6f, 1e6f}, {-1e6f, -1e6f, -1e6f}, false};
        PlaceBox all = start, marked = start, wantAll = start, wantMarked = start;
        for (std::size_t k = from; k < from + count; ++k) {
            grow(wantAll, pose.Place(vertices[k]));
            if (vertices[k].flags & kElementSelected)
                grow(wantMarked, pose.Place(vertices[k]));
        }
        pose.Measure(vertices.data() + from, LONG(count), kElementSelected, all, marked);
        const char* what = first == vertices.size() ? "all cases" : cases[first / 3].what;
        for (const auto& [got, want] : {std::pair{&all, &wantAll}, std::pair{&marked, &wantMarked}}) {
            EXPECT_EQ(std::memcmp(&got->minimum, &want->minimum, sizeof(tagVertex3d)), 0) << what;
            EXPECT_EQ(std::memcmp(&got->maximum, &want->maximum, sizeof(tagVertex3d)), 0) << what;
            // Where the case's flags are 0, marked must stay as it started, with any false.
            EXPECT_EQ(got->any, want->any) << what;
        }
        EXPECT_TRUE(all.any) << what;
    }
}

TEST_F(MeshPose, RefusedCallsChangeNothing)
{
    const auto untouched = VerticesOf(target_.Get());
    ASSERT_TRUE(untouched.empty());
    // The mesh is put back before the skeleton is taken away, so the two E_FAIL results have
    // separate causes.
    host_->selMesh = nullptr;
    EXPECT_EQ(PoseSelectedMesh(host_.Get(), 0, made_.walk.Get(), target_.Get()), E_FAIL) << "no selected mesh";
    host_->selMesh = source_;
    host_->skeleton = nullptr;
    EXPECT_EQ(PoseSelectedMesh(host_.Get(), 0, made_.walk.Get(), target_.Get()), E_FAIL) << "no skeleton";
    EXPECT_TRUE(VerticesOf(target_.Get()).empty());
    // The skeleton is still missing here, so E_INVALIDARG also shows that a null argument is
    // reported ahead of the host's state.
    EXPECT_EQ(PoseSelectedMesh(host_.Get(), 0, made_.walk.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(PoseSelectedMesh(nullptr, 0, made_.walk.Get(), target_.Get()), E_INVALIDARG);
}

} // namespace
} // namespace kinovane
