/*
 * Checks the split search alone on hand-placed pixels, then the whole tool on a two-bone skeleton
 * driven through its pointer methods, down to the undo. The first test needs no host or view; the
 * second takes its host, view, skeleton and undo handler from the fixture.
 */
#include <gtest/gtest.h>

#include "BoneToolFixture.h"
#include "SplitBoneTool.h"
#include "commands/BoneWalk.h"
#include "commands/TransformList.h"

#include <cmath>

namespace kinovane::testing {
namespace {

// Bones whose joints show at the given pixels; bone 1 is the top.
BoneJoints Screen(std::initializer_list<std::pair<BYTE, tagVertex2d>> points)
{
    BoneJoints joints;
    for (const auto& [id, at] : points) {
        joints.screen[id] = {at.x, at.y, 0.5f, 1};
        joints.used[id] = 1;
    }
    return joints;
}

TEST(SplitBone, TheNearestSegmentWithinTheTolerance)
{
    // 1 at (0, 0) with children 2 at (100, 0) and 3 at (0, 100); 4 under 2
    // on 2's own joint.
    const BoneJoints joints = Screen({{1, {0, 0}}, {2, {100, 0}}, {3, {0, 100}}, {4, {100, 0}}});
    std::array<BYTE, 256> parents{};
    parents[2] = 1;
    parents[3] = 1;
    parents[4] = 2;
    struct Case {
        const char* what;
        tagVertex2d cursor;
        BYTE bone;
        float t;
    };
    // Traced with tolerance 20: (10, 30) lies 30 pixels from bone 2's segment and 10 from bone
    // 3's, so 3 wins with t = 30 / 100. (50, 40) is 40 and 50 away, so neither counts. (10, 10) is
    // 10 from both, and the later bone 3 is not strictly nearer.
    const Case cases[] = {
        {"on a quarter of the segment", {25, 5}, 2, 0.25f},
        {"the nearer of two segments", {10, 30}, 3, 0.3f},
        {"beyond the end of the segment", {110, 2}, 0, 0},
        {"before its start", {-5, -2}, 0, 0},
        {"too far from every segment", {50, 40}, 0, 0},
        {"equally near two segments keeps the lower ID", {10, 10}, 2, 0.1f},
        {"a segment of no length is never found", {100, 1}, 2, 1.0f},
    };
    for (const Case& c : cases) {
        // A miss is expected to leave bone at 0, so the ID check below also catches an output
        // written without a find.
        BYTE bone = 0;
        float t = -1;
        const bool found = FindBoneSplit(joints, parents, c.cursor, 20, bone, t);
        EXPECT_EQ(found, c.bone != 0) << c.what;
        EXPECT_EQ(bone, c.bone) << c.what;
        if (c.bone) {
            EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        }
    }
    BYTE bone = 0;
    float t = 0;
    const BoneJoints lone = Screen({{1, {0, 0}}});
    EXPECT_FALSE(FindBoneSplit(lone, {}, {0, 0}, 20, bone, t)) << "a root bone offers no segment";
}

class SplitBoneTool : public BoneToolFixture {};

TEST_F(SplitBoneTool, ASplitAtAQuarterKeepsTheBoneInPlaceAndUndoesInOneStep)
{
    CMat4 turn, out;
    // With the root turned, the arm's world position differs from its local (4, 0, 0), so a mix-up
    // of the two spaces fails the checks.
    turn.RotationZ(0.5f);
    BSTR rootName = SysAllocString(L"root");
    BSTR armName = SysAllocString(L"arm");
    ComPtr<IBone> root, arm;
    ASSERT_EQ(skeleton_->CreateBone(rootName, 1, &turn, root.put()), S_OK);
    out.Translation(4, 0, 0);
    ASSERT_EQ(root->CreateBone(armName, 2, &out, arm.put()), S_OK);
    SysFreeString(rootName);
    SysFreeString(armName);
    // Emptied once the bones exist, so the undo step checked below can only come from the split.
    handler_->Clear();
    ComPtr<CSplitBoneTool> tool;
    tool.Attach(new CSplitBoneTool());
    ASSERT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);

    auto posed = [&](BYTE id) {
        CTransformList list;
        EXPECT_EQ(skeleton_->BuildTransformListTime(0, nullptr, list.entries, list.used, 256), S_OK);
        return TranslationOf(list[id]);
    };
    // Also used to aim the pointer: the formula below puts the world origin at pixel (100, 100),
    // 10 pixels to a unit, with y upwards.
    const CVec3 before = posed(2);
    // A quarter of the way from the root's joint to the arm's.
    const float x = 100 + 10 * 0.25f * before.x, y = 100 - 10 * 0.25f * before.y;
    ASSERT_EQ(tool->SetStartPoint(1, 3, 4, x, y), S_OK);
    ASSERT_EQ(tool->SetLastPoint(1, 3, 4), S_OK);

    ComPtr<IBone> parent;
    ASSERT_EQ(arm->GetParentBone(parent.put()), S_OK);
    BYTE parentId = 0;
    ASSERT_EQ(parent->get_ID(&parentId), S_OK);
    EXPECT_NE(parentId, 1) << "the arm hangs from the new bone";
    const CVec3 inserted = posed(parentId);
    EXPECT_NEAR(inserted.x, 0.25f * before.x, 1e-4f);
    EXPECT_NEAR(inserted.y, 0.25f * before.y, 1e-4f);
    const CVec3 after = posed(2);
    EXPECT_NEAR(after.x, before.x, 1e-4f) << "the split bone keeps its world position";
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_EQ(LastUndo(), L"Split Bone");

    // One undo must take back the new bone, the move and the changed offset together.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    parent = nullptr;
    ASSERT_EQ(arm->GetParentBone(parent.put()), S_OK);
    ASSERT_EQ(parent->get_ID(&parentId), S_OK);
    EXPECT_EQ(parentId, 1);
    EXPECT_NEAR(posed(2).x, before.x, 1e-4f);
    tool->Shutdown();
}

} // namespace
} // namespace kinovane::testing
