#include <gtest/gtest.h>

#include "IkChain.h"
#include "SkeletonTree.h"
#include "commands/TransformList.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace kinovane::testing {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

CVec3 At(const tagMatrix& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

float Distance(const tagVertex3d& a, const tagVertex3d& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

tagMatrix Offset(float x, float y, float z)
{
    CMat4 m;
    m.Translation(x, y, z);
    return m;
}

// root (1) at the origin with two arms along +X and -X, each an arm bone
// one unit out and a hand one unit further:
//   handL (3) - armL (2) - root (1) - armR (4) - handR (5)
// and a forearm (6) below handL, so that handL has a child to aim at.
class IkChainTest : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        ComPtr<IUserClass> boneClass;
        ASSERT_EQ(top_->GetClassByID(kClassBone, boneClass.put()), S_OK);
        AddPropertyIn(top_.Get(), boneClass.Get(), L"Locked", L"Bool", kPropEmulated);
        MakeAnimation(30);
        const tagMatrix left = Offset(1, 0, 0), right = Offset(-1, 0, 0);
        bones_[1] = Bone(L"root", 1);
        bones_[2] = Bone(L"armL", 2, bones_[1].Get(), &left);
        bones_[3] = Bone(L"handL", 3, bones_[2].Get(), &left);
        bones_[4] = Bone(L"armR", 4, bones_[1].Get(), &right);
        bones_[5] = Bone(L"handR", 5, bones_[4].Get(), &right);
        bones_[6] = Bone(L"fingerL", 6, bones_[3].Get(), &left);
        for (BYTE id = 1; id <= 6; ++id)
            KeyAtFrame(bones_[id].Get());
    }

    // Keys at frame 5, as the tool makes them before a drag.
    void KeyAtFrame(IBone* bone)
    {
        ComPtr<IAnimKeyList> keys;
        ASSERT_EQ(KeyList(bone, 20).As(&keys), S_OK);
        ComPtr<IUnknown> rotation, translation;
        ASSERT_EQ(keys->GetRotationList(rotation.put()), S_OK);
        ASSERT_EQ(keys->GetTranslationList(translation.put()), S_OK);
        ComPtr<IKeyFrameList> rotations, translations;
        ASSERT_EQ(rotation.As(&rotations), S_OK);
        ASSERT_EQ(translation.As(&translations), S_OK);
        const CMat4 identity;
        const float none[3] = {0, 0, 0};
        ASSERT_EQ(rotations->CreateFrame(5, identity.m, 16), S_OK);
        ASSERT_EQ(translations->CreateFrame(5, none, 3), S_OK);
    }
    void TearDown() override
    {
        chain_.Clear();
        for (auto& bone : bones_)
            bone = nullptr;
        SkeletonTree::TearDown();
    }

    CVec3 Posed(BYTE id)
    {
        CTransformList list;
        EXPECT_EQ(skeleton_->BuildTransformListFrame(5, animation_.Get(), list.entries, list.used, 256), S_OK);
        return At(list[id]);
    }

    void SetLocked(BYTE id)
    {
        VARIANT on;
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        ASSERT_EQ(ObjectOf(bones_[id].Get())->SetValueByName(L"Locked", &on), S_OK);
    }

    HRESULT Build(BYTE pulled, BYTE anchor = 0)
    {
        return chain_.Build(skeleton_.Get(), bones_[pulled].Get(), anchor ? bones_[anchor].Get() : nullptr, 5,
                            animation_.Get());
    }

    ComPtr<IBone> bones_[7];
    CIkChain chain_;
};

TEST(IkAngles, ClampToRange)
{
    struct Case {
        float a, start, sweep, want;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 1.0f, 1.0f},           // inside stays
        {2.0f, 0.5f, 1.0f, 1.5f},           // past the end: the end
        {0.2f, 0.5f, 1.0f, 0.5f},           // before the start: the start
        {1.0f, 0.5f, 0.0f, 0.5f},           // sweep 0 pins to the start
        {0.0f, 0.5f, 0.0f, 0.5f},           // ... from either side
        {6.0f, 0.5f, 1.0f, 0.5f},           // just below 2 pi is nearer the start across zero
        {1.0f, 0.5f, -0.2f, 0.3f},          // a negative sweep clamps every angle ...
        {0.5f, 0.5f, -0.2f, 0.3f},          // ... even the start itself
        {0.1f, 2 * kPi - 0.2f, 0.5f, 0.1f}, // a range across zero holds the angle past zero
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ClampAngleToRange(c.a, c.start, c.sweep), c.want, 1e-5f)
            << "a " << c.a << " start " << c.start << " sweep " << c.sweep;
    EXPECT_NEAR(AngleDifference(0.1f, 2 * kPi - 0.1f), 0.2f, 1e-5f);
    EXPECT_NEAR(AngleDifference(2 * kPi - 0.1f, 0.1f), -0.2f, 1e-5f);
}

TEST_F(IkChainTest, ChainsFromThePulledBone)
{
    struct Case {
        BYTE pulled, anchor;
        const char* links; // bone IDs in chain order, R marks a reversed link
        int effector, anchorLink;
    };
    const Case cases[] = {
        {3, 0, "3 2 1", 0, 2},       // up to the top without anchor
        {3, 3, "3", 0, 0},           // the pulled bone is the anchor
        {3, 5, "3 2 1 4R 5R", 0, 4}, // across the common ancestor down to the anchor
        {6, 2, "6 3 2 1", 0, 2},     // the anchor above the pulled bone
        {2, 6, "1 2R 3R 6R", 1, 3},  // the anchor below the pulled bone
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Build(c.pulled, c.anchor), S_OK);
        std::string links;
        for (const auto& link : chain_.Links())
            links += (links.empty() ? "" : " ") + std::to_string(link->boneID) + (link->reversed ? "R" : "");
        EXPECT_EQ(links, c.links) << "pulled " << int(c.pulled) << " anchor " << int(c.anchor);
        EXPECT_EQ(chain_.GetEffector()->index, c.effector);
        EXPECT_EQ(chain_.GetAnchorLink()->index, c.anchorLink);
        // The links' worlds start as the frame's pose.
        for (const auto& link : chain_.Links())
            EXPECT_LT(Distance(At(link->world), Posed(link->boneID)), 1e-4f) << "bone " << int(link->boneID);
    }
}

TEST_F(IkChainTest, PullsTheHandAndWritesKeysThatPoseIt)
{
    ASSERT_EQ(Build(3), S_OK);
    const CVec3 target(1.2f, 1.2f, 0);
    chain_.Solve(target, false, 15, 0.05f, 50);
    const CVec3 solved = At(chain_.GetEffector()->world);
    EXPECT_LT(Distance(solved, target), 0.05f);
    ASSERT_EQ(chain_.WriteKeys(5), S_OK);
    EXPECT_LT(Distance(Posed(3), solved), 1e-3f) << "the keys pose the hand where the solve put it";
    EXPECT_LT(Distance(Posed(2), At(chain_.LinkOfBone(2)->world)), 1e-3f) << "and the arm";
    EXPECT_LT(Distance(Posed(1), CVec3()), 1e-4f) << "the base stays";
}

TEST_F(IkChainTest, SolveEdgeCases)
{
    struct Case {
        const char* what;
        BYTE pulled, anchor;
        int maxIterations;
        int wantPasses; // -1: not checked
        bool moves;
    };
    const Case cases[] = {
        {"the pulled bone is its own anchor", 3, 3, 10, 0, false},
        {"maxIterations 0 still runs one pass", 3, 0, 0, 1, true},
        {"maxIterations 1 runs one pass", 3, 0, 1, 1, true},
        {"an unreachable target stops once nothing turns", 3, 0, 100, -1, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Build(c.pulled, c.anchor), S_OK);
        const CVec3 before = At(chain_.GetEffector()->world);
        const int passes = chain_.Solve(CVec3(0, 5, 0), false, 15, 0.01f, c.maxIterations);
        if (c.wantPasses >= 0)
            EXPECT_EQ(passes, c.wantPasses) << c.what;
        else
            EXPECT_LT(passes, c.maxIterations) << c.what;
        EXPECT_EQ(Distance(At(chain_.GetEffector()->world), before) > 0.1f, c.moves) << c.what;
    }
}

TEST_F(IkChainTest, JointLimits)
{
    struct Case {
        const char* what;
        ULONG jointType;
        float sweep; // degrees, for pitch and yaw
        bool elbowTurns;
    };
    const Case cases[] = {
        {"a cone of 360 degrees is free", 3, 360, true},
        {"a cone of more than 360 degrees is free", 3, 400, true},
        {"no rotation bit keeps the direction", 0, 360, false},
        {"a pitch sweep of 0 pins the angle", 1, 0, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(bones_[2]->put_JointType(c.jointType), S_OK);
        ASSERT_EQ(bones_[2]->put_PitchSweep(c.sweep), S_OK);
        ASSERT_EQ(bones_[2]->put_YawSweep(c.sweep), S_OK);
        ASSERT_EQ(Build(3), S_OK);
        const CIkLink& elbow = *chain_.LinkOfBone(2);
        const CMat4 start = elbow.rotation;
        // Pinned or free, a pinned elbow keeps the same turn for any target.
        chain_.Solve(CVec3(1.0f, 1.5f, 0.3f), false, 15, 0.01f, 20);
        const CMat4 first = elbow.rotation;
        chain_.Solve(CVec3(0.5f, -1.2f, 0.8f), false, 15, 0.01f, 20);
        float moved = 0, between = 0;
        for (int i = 0; i < 12; ++i) {
            moved = std::max(moved, std::fabs(first.m[i] - start.m[i]));
            between = std::max(between, std::fabs(elbow.rotation.m[i] - first.m[i]));
        }
        EXPECT_EQ(moved > 1e-3f || between > 1e-3f, c.elbowTurns) << c.what;
    }
}

TEST_F(IkChainTest, AConeJointBendsToItsEdgeOnTheSideItsYawAllows)
{
    // armL bends up to 60 degrees from its rest direction (+X); the yaw of a
    // cone is the side it bends to, measured from the aim frame's -Y (world
    // down for a bone along X). The root is locked, so only the arm turns,
    // and the target straight above the arm asks for a bend of 90 degrees.
    struct Case {
        const char* what;
        float yawStart, yawSweep;
        bool up; // the hand ends above the arm, else below it
    };
    const Case cases[] = {
        {"to any side: up to the cone's edge", 0, 360, true},
        {"only downward sides: never up", 300, 120, false},
    };
    SetLocked(1);
    for (const Case& c : cases) {
        ASSERT_EQ(bones_[2]->put_JointType(3), S_OK);
        ASSERT_EQ(bones_[2]->put_PitchStart(0), S_OK);
        ASSERT_EQ(bones_[2]->put_PitchSweep(60), S_OK);
        ASSERT_EQ(bones_[2]->put_YawStart(c.yawStart), S_OK);
        ASSERT_EQ(bones_[2]->put_YawSweep(c.yawSweep), S_OK);
        ASSERT_EQ(Build(3), S_OK);
        chain_.Solve(CVec3(1, 1.5f, 0), false, 15, 0.01f, 20);
        ASSERT_EQ(chain_.WriteKeys(5), S_OK);
        const CVec3 arm = Posed(2), hand = Posed(3);
        EXPECT_LT(Distance(arm, CVec3(1, 0, 0)), 1e-4f) << c.what << ": the locked root keeps the arm in place";
        const float bend = std::acos(std::clamp(hand.x - arm.x, -1.0f, 1.0f)) * 180 / kPi;
        EXPECT_NEAR(bend, 60, 0.5f) << c.what;
        EXPECT_EQ(hand.y > arm.y, c.up) << c.what << ": the hand ends at y " << hand.y;
    }
}

TEST_F(IkChainTest, AnAnchorStaysOverManySolvesAndInItsKeys)
{
    ASSERT_EQ(Build(3, 5), S_OK);
    const CVec3 anchor = Posed(5);
    const CVec3 targets[] = {{1.5f, 1, 0}, {0, 2, 0.5f}, {-0.5f, -1, 1}, {2, 0.5f, -0.5f}};
    for (int round = 0; round < 5; ++round)
        for (const CVec3& target : targets) {
            chain_.Solve(target, true, 15, 0.01f, 10);
            ASSERT_EQ(chain_.WriteKeys(5), S_OK);
            EXPECT_LT(Distance(At(chain_.GetAnchorLink()->world), anchor), 1e-3f) << "in the chain";
        }
    EXPECT_LT(Distance(Posed(5), anchor), 1e-2f) << "in the written keys";
    EXPECT_GT(Distance(Posed(3), CVec3(2, 0, 0)), 0.5f) << "the pulled hand moved";
}

TEST_F(IkChainTest, ALockedLinkNeverTurnsButItsNeighboursDo)
{
    const tagMatrix down = Offset(1, 0, 0);
    ComPtr<IBone> wrist = Bone(L"wrist", 7, bones_[6].Get(), &down);
    KeyAtFrame(wrist.Get());
    SetLocked(3);
    ComPtr<IBone> pulled = wrist;
    ASSERT_EQ(chain_.Build(skeleton_.Get(), pulled.Get(), nullptr, 5, animation_.Get()), S_OK);
    const CMat4 locked = chain_.LinkOfBone(3)->rotation;
    const CMat4 beside = chain_.LinkOfBone(6)->rotation;
    const CMat4 above = chain_.LinkOfBone(2)->rotation;
    chain_.Solve(CVec3(1, 2.5f, 0), false, 15, 0.01f, 20);
    float lockedMoved = 0, besideMoved = 0, aboveMoved = 0;
    for (int i = 0; i < 12; ++i) {
        lockedMoved = std::max(lockedMoved, std::fabs(chain_.LinkOfBone(3)->rotation.m[i] - locked.m[i]));
        besideMoved = std::max(besideMoved, std::fabs(chain_.LinkOfBone(6)->rotation.m[i] - beside.m[i]));
        aboveMoved = std::max(aboveMoved, std::fabs(chain_.LinkOfBone(2)->rotation.m[i] - above.m[i]));
    }
    EXPECT_LT(lockedMoved, 1e-6f);
    EXPECT_GT(besideMoved, 1e-3f);
    EXPECT_GT(aboveMoved, 1e-3f);
}

TEST_F(IkChainTest, SlidesStayWithinTheirRange)
{
    // handL may slide along X only, 0 .. 0.5; it turns not at all.
    ASSERT_EQ(bones_[3]->put_JointType(8), S_OK);
    ComPtr<IUserObject> joint;
    ASSERT_EQ(ObjectOf(bones_[3].Get())->GetFirstChildByDerivedClassID(kClassJoint, joint.put()), S_OK);
    ComPtr<IJoint> limits;
    ASSERT_EQ(joint.As(&limits), S_OK);
    ASSERT_EQ(limits->put_SlideStartX(0), S_OK);
    ASSERT_EQ(limits->put_SlideSweepX(0.5f), S_OK);
    ASSERT_EQ(Build(6, 2), S_OK);
    chain_.Solve(CVec3(5, 0.1f, 0), false, 15, 0.001f, 30);
    const CIkLink& hand = *chain_.LinkOfBone(3);
    EXPECT_NEAR(hand.slide.x, 0.5f, 1e-4f) << "pulled far out, the slide stops at its end";
    EXPECT_EQ(hand.slide.y, 0.0f);
    EXPECT_EQ(hand.slide.z, 0.0f);
    ASSERT_EQ(chain_.WriteKeys(5), S_OK);
    EXPECT_LT(Distance(Posed(3), At(hand.world)), 1e-3f) << "the slide is written as a translation key";
    EXPECT_NEAR(Distance(Posed(3), Posed(2)), 1.5f, 1e-3f);
}

} // namespace
} // namespace kinovane::testing
