/*
 * Checks that moving, turning, scaling and mirroring a character carry its top bones and its
 * default mesh along together, and that one undo takes both back. The fixture builds one triangle
 * and two bones; the tests call the transform interface on that character and read the outcome
 * from local matrices, mesh records or animation keys. Expected places are worked out from the
 * fixture's numbers, so changing its triangle or bones means changing the expectations too. Tests
 * that undo call StartUndo after their setup and before the transform.
 */
#include <gtest/gtest.h>

#include "CharacterRoot.h"
#include "CharacterTransform.h"
#include "KeyFrameListInterface.h"
#include "ModelTree.h"
#include "SkeletonTree.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "tree/ObjectFlags.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace kinovane::testing {
namespace {

struct Point {
    float x, y, z;
};

CMat4 Placed(float x, float y, float z)
{
    CMat4 m;
    m.Translation(x, y, z);
    return m;
}

// Compares only the place, elements 12 to 14. A wrong turn or scale goes unnoticed here, so tests
// that care about a bone's axes compare whole matrices.
void ExpectAt(const tagMatrix& m, Point p, const std::string& what)
{
    EXPECT_NEAR(m.m[12], p.x, 1e-4f) << what;
    EXPECT_NEAR(m.m[13], p.y, 1e-4f) << what;
    EXPECT_NEAR(m.m[14], p.z, 1e-4f) << what;
}

// Tells whether corner normals were made: the length is 1 after a rebuild and 0 while the face has
// none. Only the first corner is looked at.
float NormalLength(const tagVornTriangle& face)
{
    const tagVertex3d& n = face.normals[0];
    return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

// A character whose default mesh is one triangle and whose skeleton has a
// top bone "Hip" at (2, 1, 0) with "Knee" one unit below it.
class CharacterTransforms : public CharacterRoot {
protected:
    // The base class provides character_, so its setup runs first. Hip hangs directly under the
    // skeleton, so a transform is multiplied into its matrix; Knee hangs under Hip and merely
    // follows.
    void SetUp() override
    {
        CharacterRoot::SetUp();
        ASSERT_EQ(character_.As(&transform_), S_OK);
        ASSERT_EQ(character_->GetDefaultMesh(mesh_.put()), S_OK);
        // A smoothing group gives the face corner normals when normals are made.
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2, 7)});
        ComPtr<ISkeleton> skeleton;
        ASSERT_EQ(character_->GetSkeleton(skeleton.put()), S_OK);
        // Knee's matrix is relative to Hip: (0, -1, 0) below (2, 1, 0) puts it at (2, 0, 0) in the
        // character.
        CMat4 hip = Placed(2, 1, 0), knee = Placed(0, -1, 0);
        BSTR name = SysAllocString(L"Hip");
        ASSERT_EQ(skeleton->CreateBone(name, 1, &hip, hip_.put()), S_OK);
        SysFreeString(name);
        name = SysAllocString(L"Knee");
        ASSERT_EQ(hip_->CreateBone(name, 2, &knee, knee_.put()), S_OK);
        SysFreeString(name);
    }
    void TearDown() override
    {
        transform_ = nullptr;
        mesh_ = nullptr;
        hip_ = nullptr;
        knee_ = nullptr;
        CharacterRoot::TearDown();
    }

    static CMat4 Local(IBone* bone)
    {
        CMat4 m;
        EXPECT_EQ(bone->get_LocalMatrix(&m), S_OK);
        return m;
    }

    ComPtr<ICharacterTransform> transform_;
    ComPtr<IMesh> mesh_;
    ComPtr<IBone> hip_, knee_;
};

// Runs the transforms through one table. The undo that ends each case has to bring back the
// fixture's state, from which the next case starts, so the expected numbers do not build on each
// other.
TEST_F(CharacterTransforms, TopBonesAndTheDefaultMeshMoveTogetherAsOneUndoStep)
{
    StartUndo();
    const tagVertex3d origin{0, 0, 0}, right{1, 0, 0};
    using Op = std::function<HRESULT(ICharacterTransform*)>;
    const struct {
        const char* what;
        Op op;
        const wchar_t* undoName;
        // Local places. Scaling by (2, 3, 4) about (1, 0, 0) takes Hip's offset (1, 1, 0) to (2,
        // 3, 0), hence (3, 3, 0). Knee changes only when the mirror itself turns its Y round.
        Point hip, knee;
        Point vertices[3];
        // An odd number of mirrored axes turns the triangle inside out, so its corner order must
        // be reversed. Mirroring X and Y together equals a half turn about Z and keeps the order.
        bool reversed;
        // Turning and mirroring rebuild the normals. Moving, scaling and a mirror with no axis set
        // do not, so the face stays without them.
        bool normals;
    } cases[] = {
        {"move",
         [](ICharacterTransform* t) { return t->MoveCharacter(1, 2, 3); },
         L"Move Character",
         {3, 3, 3},
         {0, -1, 0},
         {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}},
         false,
         false},
        // A quarter turn about Y through (1, 0, 0) takes the origin to (1, 0, 1).
        {"rotate",
         [&](ICharacterTransform* t) { return t->RotateCharacter(0, 90, 0, right); },
         L"Rotate Character",
         {1, 1, -1},
         {0, -1, 0},
         {{1, 0, 1}, {1, 0, 0}, {1, 1, 1}},
         false,
         true},
        {"scale",
         [&](ICharacterTransform* t) { return t->ScaleCharacter(2, 3, 4, right); },
         L"Scale Character",
         {3, 3, 0},
         {0, -1, 0},
         {{-1, 0, 0}, {1, 0, 0}, {-1, 3, 0}},
         false,
         false},
        {"mirror x",
         [&](ICharacterTransform* t) { return t->MirrorCharacter(1, 0, 0, origin); },
         L"Mirror Character",
         {-2, 1, 0},
         {0, -1, 0},
         {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
         true,
         true},
        {"mirror x and y",
         [&](ICharacterTransform* t) { return t->MirrorCharacter(1, 1, 0, origin); },
         L"Mirror Character",
         {-2, -1, 0},
         {0, 1, 0},
         {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}},
         false,
         true},
        {"mirror z through (1, 0, 0)",
         [&](ICharacterTransform* t) { return t->MirrorCharacter(0, 0, 5, right); },
         L"Mirror Character",
         {2, 1, 0},
         {0, -1, 0},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         true,
         true},
        // The mesh follows the bones across a plane away from the origin.
        {"mirror x through (1, 0, 0)",
         [&](ICharacterTransform* t) { return t->MirrorCharacter(1, 0, 0, right); },
         L"Mirror Character",
         {0, 1, 0},
         {0, -1, 0},
         {{2, 0, 0}, {1, 0, 0}, {2, 1, 0}},
         true,
         true},
        {"mirror nothing",
         [&](ICharacterTransform* t) { return t->MirrorCharacter(0, 0, 0, right); },
         L"Mirror Character",
         {2, 1, 0},
         {0, -1, 0},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         false,
         false},
    };
    const MeshRecords before = RecordsOf(mesh_.Get());
    const CMat4 hipBefore = Local(hip_.Get()), kneeBefore = Local(knee_.Get());
    for (const auto& c : cases) {
        ASSERT_EQ(c.op(transform_.Get()), S_OK) << c.what;
        ExpectAt(Local(hip_.Get()), c.hip, std::string(c.what) + ": hip");
        ExpectAt(Local(knee_.Get()), c.knee, std::string(c.what) + ": knee");
        const MeshRecords after = RecordsOf(mesh_.Get());
        ASSERT_EQ(after.vertices.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(after.vertices[i].x, c.vertices[i].x, 1e-4f) << c.what << " vertex " << i;
            EXPECT_NEAR(after.vertices[i].y, c.vertices[i].y, 1e-4f) << c.what << " vertex " << i;
            EXPECT_NEAR(after.vertices[i].z, c.vertices[i].z, 1e-4f) << c.what << " vertex " << i;
        }
        // A nonzero result of memcmp becomes true: any change of the corner order counts as
        // reversed.
        const bool reversed = std::memcmp(after.faces[0].index, before.faces[0].index, sizeof before.faces[0].index);
        EXPECT_EQ(reversed, c.reversed) << c.what;
        EXPECT_NEAR(NormalLength(after.faces[0]), c.normals ? 1.0f : 0.0f, 1e-4f) << c.what;
        // Read before the undo, while the transform is still the newest step. Even the mirror with
        // no axis set leaves a step of its name.
        EXPECT_EQ(LastUndo(), c.undoName) << c.what;

        ASSERT_EQ(handler_->Undo(1), S_OK) << c.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << c.what;
        ExpectMatrixNear(Local(hip_.Get()), hipBefore, std::string(c.what) + ": hip after undo");
        ExpectMatrixNear(Local(knee_.Get()), kneeBefore, std::string(c.what) + ": knee after undo");
    }
}

TEST_F(CharacterTransforms, ScalingAndTurningReachTheTopBonesAxes)
{
    const tagVertex3d right{1, 0, 0};
    ASSERT_EQ(transform_->ScaleCharacter(2, 3, 4, right), S_OK);
    // Hip had neither turn nor scale, so its axes become the scale factors themselves.
    CMat4 want = CMat4::FromScaling(2, 3, 4);
    want.m[12] = 3, want.m[13] = 3;
    ExpectMatrixNear(Local(hip_.Get()), want, "scaled hip");
    ExpectMatrixNear(Local(knee_.Get()), Placed(0, -1, 0), "knee keeps its place below the hip");

    ASSERT_EQ(transform_->RotateCharacter(0, 0, 90, tagVertex3d{0, 0, 0}), S_OK);
    CMat4 quarter;
    quarter.RotationXYZDegrees(0, 0, 90);
    // The transform is multiplied in after the bone's own matrix. The other order would turn first
    // and then stretch along different axes.
    want.Multiply(quarter);
    ExpectMatrixNear(Local(hip_.Get()), want, "scaled and turned hip");
}

// The keys are those of Hip, whose ID is 1. They have to be mirrored along with the local matrix,
// or the animation would still play on the old side.
TEST_F(CharacterTransforms, MirroringCarriesTheBoneKeysAcross)
{
    ComPtr<IAnimation> walk;
    BSTR name = SysAllocString(L"Walk");
    ASSERT_EQ(character_->CreateAnimation(name, walk.put()), S_OK);
    SysFreeString(name);
    ASSERT_EQ(walk->put_NumFrames(10), S_OK);
    ComPtr<IAnimKeyList> keys;
    ASSERT_EQ(walk->GetAnimKeyList(1, keys.put()), S_OK);
    ComPtr<IUnknown> rotationObject, translationObject;
    ASSERT_EQ(keys->GetRotationList(rotationObject.put()), S_OK);
    ASSERT_EQ(keys->GetTranslationList(translationObject.put()), S_OK);
    ComPtr<IKeyFrameList> rotation, translation;
    ASSERT_EQ(rotationObject.As(&rotation), S_OK);
    ASSERT_EQ(translationObject.As(&translation), S_OK);
    CMat4 turn;
    turn.RotationXYZDegrees(10, 30, 20);
    ASSERT_EQ(rotation->CreateFrame(3, turn.m, 16), S_OK);
    const float step[3] = {1, 2, 3};
    ASSERT_EQ(translation->CreateFrame(3, step, 3), S_OK);
    // The second key shows that the mirror goes through the list and does not stop at the first
    // key.
    ASSERT_EQ(translation->CreateFrame(7, step, 3), S_OK);

    StartUndo();
    ASSERT_EQ(transform_->MirrorCharacter(1, 0, 0, tagVertex3d{0, 0, 0}), S_OK);
    // Across the plane x = 0 the angle about X stays, those about Y and Z turn round.
    CMat4 mirrored;
    mirrored.RotationXYZDegrees(10, -30, -20);
    CMat4 got;
    ASSERT_EQ(rotation->GetValues(3, got.m, 16), S_OK);
    ExpectMatrixNear(got, mirrored, "rotation key");
    for (LONG frame : {3, 7}) {
        float moved[3] = {};
        ASSERT_EQ(translation->GetValues(frame, moved, 3), S_OK);
        EXPECT_FLOAT_EQ(moved[0], -1) << frame;
        EXPECT_FLOAT_EQ(moved[1], 2) << frame;
        EXPECT_FLOAT_EQ(moved[2], 3) << frame;
    }
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ASSERT_EQ(rotation->GetValues(3, got.m, 16), S_OK);
    ExpectMatrixNear(got, turn, "rotation key after undo");
    float back[3] = {};
    ASSERT_EQ(translation->GetValues(7, back, 3), S_OK);
    EXPECT_FLOAT_EQ(back[0], 1);
}

// The bones are transformed before the mesh is asked for, and the mesh's failure is what the call
// returns. So E_FAIL comes with Hip already moved, and the undo step still takes that back.
TEST_F(CharacterTransforms, WithoutADefaultMeshTheBonesStillMove)
{
    // A character without its model (and so without a default mesh).
    ComPtr<IUserObject> model, folder;
    ASSERT_EQ(top_->GetFirstChildByDerivedClassID(kClassModel, model.put()), S_OK);
    for (HRESULT hr = model->GetFirstChild(folder.put()); hr == S_OK && folder;) {
        ASSERT_EQ(folder->SetFlags(kFlagSystem, 0), S_OK);
        ComPtr<IUserObject> next;
        hr = folder->GetNextSibling(next.put());
        folder = next;
    }
    ASSERT_EQ(model->SetFlags(kFlagSystem, 0), S_OK);
    ASSERT_EQ(model->RemoveSelf(), S_OK);
    ComPtr<IMesh> none;
    ASSERT_EQ(character_->GetDefaultMesh(none.put()), E_FAIL);
    StartUndo();
    EXPECT_EQ(transform_->MoveCharacter(1, 0, 0), E_FAIL);
    ExpectAt(Local(hip_.Get()), {3, 1, 0}, "hip");
    EXPECT_EQ(LastUndo(), L"Move Character");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ExpectAt(Local(hip_.Get()), {2, 1, 0}, "hip after undo");
}

// A mirror is its own inverse: across x = 1 Hip goes from 2 to 0 and back to 2. Knee is turned
// about three axes because an unturned bone would hide errors in the mirrored rotation.
TEST_F(CharacterTransforms, MirroringTwiceAcrossOnePlaneRestoresTurnedBones)
{
    CMat4 turned;
    turned.RotationXYZDegrees(20, -35, 50);
    turned.m[12] = 0.5f, turned.m[13] = -1, turned.m[14] = 2;
    ASSERT_EQ(knee_->put_LocalMatrix(&turned), S_OK);
    const CMat4 hip = Local(hip_.Get());
    const tagVertex3d centre{1, 2, 3};
    // Each pair ends where it began, so the same expected matrices serve for all three axes.
    for (LONG axis = 0; axis < 3; ++axis) {
        const LONG flags[3] = {axis == 0, axis == 1, axis == 2};
        ASSERT_EQ(transform_->MirrorCharacter(flags[0], flags[1], flags[2], centre), S_OK);
        ASSERT_EQ(transform_->MirrorCharacter(flags[0], flags[1], flags[2], centre), S_OK);
        ExpectMatrixNear(Local(knee_.Get()), turned, "knee across axis " + std::to_string(axis));
        ExpectMatrixNear(Local(hip_.Get()), hip, "hip across axis " + std::to_string(axis));
    }
}

} // namespace
} // namespace kinovane::testing
