/*
 * Tests the bone aiming functions, first as plain matrix arithmetic and then on small skeletons.
 * The skeleton tests build bones with known local matrices, let the skeleton fill a transform list
 * where one is needed, and compare directions, rolls and matrices with values worked out by hand.
 * Output arguments are often preset to wrong values, so a function that forgets to write its
 * result fails.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "commands/BoneAim.h"
#include "commands/BoneWalk.h"

#include <cmath>
#include <string>

namespace kinovane::testing {
namespace {

// Clears the translation first, so the vector is carried as a direction and only the linear part
// of the matrix is tested.
CVec3 Through(const tagMatrix& m, const tagVertex3d& v)
{
    CMat4 linear(m);
    linear.m[12] = linear.m[13] = linear.m[14] = 0;
    CVec3 out;
    TransformVec3(linear, v, out);
    return out;
}

void ExpectVectorNear(const tagVertex3d& got, const tagVertex3d& want, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(BoneAimMath, RotateOntoTurnsOneDirectionOntoTheOther)
{
    const struct {
        CVec3 a, b;
        bool identity; // parallel, opposite or zero: no turn
        const char* what;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1}, true, "same"},
        {{0, 0, 1}, {0, 0, -1}, true, "opposite"},
        {{0, 0, 0}, {0, 1, 0}, true, "zero"},
        {{1, 0, 0}, {0, 1, 0}, false, "x onto y"},
        {CVec3(1, 2, 3).Normalized(), CVec3(-2, 0, 1).Normalized(), false, "oblique"},
    };
    for (const auto& c : cases) {
        CMat4 out;
        // A stale value in the output: the identity cases pass only if the function resets the
        // matrix itself.
        out.m[0] = 9;
        MatrixRotateOnto(c.a, c.b, out);
        if (c.identity) {
            // Zero tolerance is possible because these cases return the identity before any
            // arithmetic is done on the matrix.
            ExpectMatrixNear(out, CMat4(), c.what, 0);
            continue;
        }
        ExpectVectorNear(Through(out, c.a), c.b, c.what);
        // A rotation: the axis about which it turns stays where it is.
        CVec3 axis;
        c.a.Cross(c.b, axis);
        ExpectVectorNear(Through(out, axis), axis, std::string(c.what) + " axis");
        // Determinant 1 rules out a reflection or a scale, which could also carry a onto b.
        EXPECT_NEAR(out.Determinant(), 1.0f, 1e-4f) << c.what;
    }
}

TEST(BoneAimMath, RotateTowardsTurnsTheFraction)
{
    const CVec3 a(1, 0, 0), b(0, 1, 0);
    CMat4 whole, towards;
    MatrixRotateOnto(a, b, whole);
    MatrixRotateTowards(a, b, 1.0f, towards);
    // Compared without tolerance, since the fraction 1 must return the same matrix and not one
    // rebuilt from a quaternion.
    ExpectMatrixNear(towards, whole, "t = 1", 0);
    MatrixRotateTowards(a, b, 0.5f, towards);
    // Half of the quarter turn from X to Y is 45 degrees, whose sine and cosine are both the
    // square root of 0.5.
    const float h = std::sqrt(0.5f);
    ExpectVectorNear(Through(towards, a), CVec3(h, h, 0), "half way");
    MatrixRotateTowards(a, b, 0.0f, towards);
    ExpectVectorNear(Through(towards, a), a, "no way");
}

// Adds a translation matrix helper and the transform list of the current skeleton to the shared
// skeleton fixture.
class BoneAim : public SkeletonTree {
protected:
    static tagMatrix Moved(float x, float y, float z)
    {
        CMat4 m;
        m.Translation(x, y, z);
        return m;
    }
    // The list is a snapshot: bones created or changed after the call are not in it.
    CTransformList Rest()
    {
        CTransformList list;
        EXPECT_EQ(skeleton_->BuildLocalTransformList(list.entries, list.used, CTransformList::kSize), S_OK);
        return list;
    }
};

TEST_F(BoneAim, TheChildDirectionIsTowardsTheMeanOfTheChildBones)
{
    // The hip stands at (1, 1, 1), so the children are at (3, 1, 1) and (1, 3, 1). Their offsets
    // average to (1, 1, 0), and the hip's own position drops out.
    const tagMatrix at = Moved(1, 1, 1), right = Moved(2, 0, 0), up = Moved(0, 2, 0);
    ComPtr<IBone> hip = Bone(L"Hip", 1, nullptr, &at);
    ComPtr<IBone> a = Bone(L"A", 2, hip.Get(), &right);
    ComPtr<IBone> b = Bone(L"B", 3, hip.Get(), &up);
    // The bone's "LocalMatrix" and "Joint" children are not bones: they do not count.
    const CTransformList list = Rest();

    CVec3 d;
    EXPECT_NEAR(ChildBoneDirection(hip.Get(), list, d), std::sqrt(2.0f), 1e-5f);
    const float h = std::sqrt(0.5f);
    ExpectVectorNear(d, CVec3(h, h, 0), "from the list");

    // The parent is turned by one radian and moved by 5. The turn must show in the direction,
    // while the move must not, because it shifts bone and children alike.
    CMat4 parent;
    parent.RotationZ(1.0f);
    parent.m[12] = 5;
    d.Set(0, 0, 0);
    EXPECT_NEAR(ChildBoneDirectionFromLocal(hip.Get(), parent, d), std::sqrt(2.0f), 1e-5f);
    ExpectVectorNear(d, Through(parent, CVec3(h, h, 0)), "from the local matrices");

    // A bone without child bones aims along Z with no length.
    d.Set(1, 1, 1);
    EXPECT_EQ(ChildBoneDirection(a.Get(), list, d), 0.0f);
    ExpectVectorNear(d, CVec3(0, 0, 1), "leaf", 0);
    d.Set(1, 1, 1);
    EXPECT_EQ(ChildBoneDirectionFromLocal(b.Get(), CMat4(), d), 0.0f);
    ExpectVectorNear(d, CVec3(0, 0, 1), "leaf from local", 0);
}

TEST_F(BoneAim, TheRollIsTheTurnOfThePoseAboutTheNewAxis)
{
    ComPtr<IBone> hip = Bone(L"Hip", 1);
    // The last case below aims along X, so the bone's X row can't show the turn. There side is Z,
    // the resting Y axis measures 90 degrees and the Y axis turned by 30 measures 120, giving 30.
    CMat4 turnZ, turnX, turnY;
    turnZ.RotationZ(40 * kDegreesToRadians);
    turnX.RotationX(30 * kDegreesToRadians);
    turnY.RotationY(25 * kDegreesToRadians);
    const struct {
        CMat4 local; // the bone's rest matrix (its parent is the identity)
        CMat4 posed; // the bone's entry of the list
        CVec3 direction;
        float roll;
        const char* what;
    } cases[] = {
        {CMat4(), CMat4(), {0, 0, 1}, 0, "rest"},
        {turnY, turnY, {0, 0, 1}, 0, "turned rest"},
        {CMat4(), turnZ, {0, 0, 1}, 40, "posed about the axis"},
        {CMat4(), turnX, {1, 0, 0}, 30, "axis along X: measured on Y"},
    };
    for (const auto& c : cases) {
        CMat4 local = c.local;
        ASSERT_EQ(hip->put_LocalMatrix(&local), S_OK);
        CTransformList list;
        // The bone has ID 1 and no parent, so its rest side is its local matrix times entry 0 of
        // the list, and only entry 1 carries the pose.
        list[1] = c.posed;
        EXPECT_NEAR(ComputeBoneRoll(hip.Get(), list, c.direction), c.roll, 1e-3f) << c.what;
    }
}

TEST_F(BoneAim, AimingPointsTheZAxisAtTheChildren)
{
    const tagMatrix side = Moved(0, 0, 0), ahead = Moved(3, 0, 0);
    ComPtr<IBone> arm = Bone(L"Arm", 1, nullptr, &side);
    ComPtr<IBone> hand = Bone(L"Hand", 2, arm.Get(), &ahead);
    CVec3 d;
    CMat4 aimed;
    AimBoneAlong(arm.Get(), Rest(), d, aimed);
    ExpectVectorNear(d, CVec3(1, 0, 0), "direction");
    ExpectVectorNear(aimed.GetAxisZ(), CVec3(1, 0, 0), "aimed Z");
    ExpectVectorNear(TranslationOf(aimed), CVec3(), "no move");

    // Fixes the stored roll, so that the expected matrix can be built with roll 0.
    ASSERT_EQ(arm->put_JointRoll(0), S_OK);
    CMat4 built;
    BoneMatrixFromDirection(arm.Get(), CMat4(), d, built);
    CMat4 want;
    want.SetDirectionRoll(CVec3(1, 0, 0), 0);
    CMat4 along;
    // The hand lies 3 units from the arm, so that is the length of the offset. The move has to be
    // multiplied on after the rotation, as the function does, or the translation would point along
    // X.
    along.Translation(0, 0, 3);
    want.Multiply(along);
    ExpectMatrixNear(built, want, "rotation moved along Z by the length");
}

} // namespace
} // namespace kinovane::testing
