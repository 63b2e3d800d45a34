// Bones and weights put into the selected vertices, the vertices a change
// touches, the influences of the selection and a dragged weight, on vertex
// records alone.
#include "commands/WeightAssignment.h"
#include "mesh/MeshRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kinovane {
namespace {

// A selected vertex with bones in its four slots and the blends of slots 0 to 2.
tagVornVertex Influenced(std::array<BYTE, 4> bones, std::array<float, 3> blends, bool selected = true)
{
    // Value initialization zeroes the whole record, so fields the helper does not set, such as
    // position and normal, cannot differ from case to case.
    tagVornVertex v{};
    for (int i = 0; i < 4; ++i)
        v.matrixIndex[i] = bones[size_t(i)];
    // Only three weights are stored. Slot 3 has none of its own and reads as what is left of 1:
    // blends 0.1, 0.2, 0.3 give it 0.4, and blends that add up to 1 give it 0.
    v.blend0 = blends[0], v.blend1 = blends[1], v.blend2 = blends[2];
    v.flags = selected ? kElementSelected : 0;
    return v;
}

// A std::array compares by value, so one EXPECT_EQ covers all four slots, which the record's plain
// array would not allow.
std::array<BYTE, 4> Bones(const tagVornVertex& v)
{
    return {v.matrixIndex[0], v.matrixIndex[1], v.matrixIndex[2], v.matrixIndex[3]};
}

// One row of the table below: the vertex before the call, the assignment, and what the vertex must
// hold after it. The rows are brace-initialized, so the order of the fields here is the order of
// the values there.
struct AssignCase {
    const char* what;
    tagVornVertex before;
    WeightAssignment assignment;
    std::array<BYTE, 4> bones;
    std::array<float, 3> blends;
    // How many vertices AssignWeights answers as having no free slot; 0 or 1, since each row runs
    // on a single vertex.
    size_t notAssigned;
};

// The channel is zero-based, while the texts of the cases count from 1: "channel 2" is passed as
// 1. The bone matters only with kPutBone and the weight only with kSetWeight, so rows leave the
// other at a value that must have no effect.
WeightAssignment Assign(int channel, BYTE bone, int what, float weight = 1, bool adjust = false)
{
    WeightAssignment a;
    a.target.channel = channel;
    a.bone = bone;
    a.what = what;
    a.weight = weight;
    a.adjustOthers = adjust;
    return a;
}

// The channel stays kAnyChannel because the subset bone names the slot: for bone 5 in a vertex
// with bones 2 and 5 that is slot 1. Subset bone 0 stands for vertices without any bone.
WeightAssignment InSubset(BYTE subsetBone, BYTE bone, int what, float weight = 1, bool adjust = false)
{
    WeightAssignment a = Assign(kAnyChannel, bone, what, weight, adjust);
    a.target.subset = true;
    a.target.subsetBone = subsetBone;
    return a;
}

// Adjusting scales the other slots by one factor. For 0.5 in slot 0 of 0.2, 0.3, 0.5 the others
// add up to 0.8 and must fill 0.5, so the factor is 0.625: 0.3 becomes 0.1875 and 0.5 becomes
// 0.3125. Putting or clearing a bone without kSetWeight leaves the blends as they were, even in
// the slot that is cleared. In the row for channel 4 the weight belongs to slot 3, which has no
// blend, so the three blends stay at 1, 0, 0.
const AssignCase kAssignCases[] = {
    {"<any> with four other bones: nothing changes, the vertex is reported",
     Influenced({3, 5, 8, 9}, {0.1f, 0.2f, 0.3f}),
     Assign(kAnyChannel, 4, kPutBone),
     {3, 5, 8, 9},
     {0.1f, 0.2f, 0.3f},
     1},
    {"<any> with a bone the vertex has: it stays in its slot",
     Influenced({3, 5, 8, 9}, {0.1f, 0.2f, 0.3f}),
     Assign(kAnyChannel, 5, kPutBone),
     {3, 5, 8, 9},
     {0.1f, 0.2f, 0.3f},
     0},
    {"<any> takes the first free slot",
     Influenced({3, 0, 0, 0}, {1, 0, 0}),
     Assign(kAnyChannel, 4, kPutBone),
     {3, 4, 0, 0},
     {1, 0, 0},
     0},
    {"channel 2 with the bone in slot 0: slot 0 is used",
     Influenced({7, 2, 0, 0}, {0.6f, 0.4f, 0}),
     Assign(1, 7, kSetWeight, 0.3f),
     {7, 2, 0, 0},
     {0.3f, 0.4f, 0},
     0},
    {"channel 2 with a new bone replaces slot 1",
     Influenced({7, 2, 0, 0}, {0.6f, 0.4f, 0}),
     Assign(1, 9, kPutBone),
     {7, 9, 0, 0},
     {0.6f, 0.4f, 0},
     0},
    {"Set Weight 0.5 adjusting the others",
     Influenced({1, 2, 3, 0}, {0.2f, 0.3f, 0.5f}),
     Assign(0, 0, kSetWeight, 0.5f, true),
     {1, 2, 3, 0},
     {0.5f, 0.1875f, 0.3125f},
     0},
    {"1.5 is clamped when adjusting",
     Influenced({1, 2, 3, 0}, {0.2f, 0.3f, 0.5f}),
     Assign(0, 0, kSetWeight, 1.5f, true),
     {1, 2, 3, 0},
     {1, 0, 0},
     0},
    {"1.5 is kept without adjusting",
     Influenced({1, 2, 3, 0}, {0.2f, 0.3f, 0.5f}),
     Assign(0, 0, kSetWeight, 1.5f),
     {1, 2, 3, 0},
     {1.5f, 0.3f, 0.5f},
     0},
    {"<none> in channel 3 clears the slot",
     Influenced({1, 2, 3, 0}, {0.2f, 0.3f, 0.5f}),
     Assign(2, 0, kPutBone),
     {1, 2, 0, 0},
     {0.2f, 0.3f, 0.5f},
     0},
    {"an unselected vertex is left alone",
     Influenced({1, 0, 0, 0}, {1, 0, 0}, false),
     Assign(0, 5, kPutBone | kSetWeight, 0.5f),
     {1, 0, 0, 0},
     {1, 0, 0},
     0},
    {"bone and weight into channel 4",
     Influenced({1, 0, 0, 0}, {1, 0, 0}),
     Assign(3, 6, kPutBone | kSetWeight, 0.25f),
     {1, 0, 0, 6},
     {1, 0, 0},
     0},
    {"the unassigned subset gets slot 0",
     Influenced({0, 0, 0, 0}, {0, 0, 0}),
     InSubset(0, 4, kPutBone | kSetWeight, 0.7f),
     {4, 0, 0, 0},
     {0.7f, 0, 0},
     0},
    {"the unassigned subset leaves assigned vertices",
     Influenced({2, 0, 0, 0}, {1, 0, 0}),
     InSubset(0, 4, kPutBone | kSetWeight, 0.7f),
     {2, 0, 0, 0},
     {1, 0, 0},
     0},
    {"a bone's subset replaces that bone",
     Influenced({2, 5, 0, 0}, {0.5f, 0.5f, 0}),
     InSubset(5, 8, kPutBone | kSetWeight, 0.8f, true),
     {2, 8, 0, 0},
     {0.2f, 0.8f, 0},
     0},
};

TEST(WeightAssignment, AssignsBonesAndWeightsAsEachCaseSays)
{
    for (const AssignCase& c : kAssignCases) {
        SCOPED_TRACE(c.what);
        // The table is const and the call writes to the record, so each row works on a copy.
        tagVornVertex v = c.before;
        // Taken before the call, because AssignWeights works on the snapshot and the record
        // together and the two have to agree at the start.
        WeightSnapshot snapshot = TakeWeightSnapshot(&v, 1);
        const std::vector<USHORT> skipped = AssignWeights(&v, 1, snapshot, c.assignment);
        EXPECT_EQ(Bones(v), c.bones);
        // Scaling rounds, so the weights are compared within a tolerance, while bones must match
        // exactly.
        EXPECT_NEAR(v.blend0, c.blends[0], 1e-6f);
        EXPECT_NEAR(v.blend1, c.blends[1], 1e-6f);
        EXPECT_NEAR(v.blend2, c.blends[2], 1e-6f);
        EXPECT_EQ(skipped.size(), c.notAssigned);
    }
}

TEST(WeightAssignment, BoundsIncludeTheirEnds)
{
    WeightTarget target;
    target.channel = 0;
    target.bounds.useMore = true;
    target.bounds.more = 0.25f;
    // Each vertex tests one condition on slot 0: the first sits exactly on the bound 0.25, the
    // second is below it, the third has weight 0.5 there but no bone, and the fourth has bone and
    // weight but is not selected.
    const tagVornVertex vertices[] = {
        Influenced({1, 2, 0, 0}, {0.25f, 0.75f, 0}), Influenced({1, 2, 0, 0}, {0.2f, 0.8f, 0}),
        Influenced({0, 2, 0, 0}, {0.5f, 0.5f, 0}), Influenced({1, 0, 0, 0}, {0.9f, 0, 0}, false)};
    EXPECT_EQ(HighlightedVertices(vertices, 4, target), std::vector<USHORT>{0}) << "0.25 is included";
    // Both limits now apply at once. No weight is at least 0.25 and at most 0.2, so even the
    // second vertex, exactly on the upper end, is left out by the lower one.
    target.bounds.useLess = true;
    target.bounds.less = 0.2f;
    EXPECT_TRUE(HighlightedVertices(vertices, 4, target).empty());
    // Default bounds switch both limits off, which lets the second vertex in. The third still
    // fails, as weight alone does not count without a bone in the slot.
    target.bounds = {};
    EXPECT_EQ(HighlightedVertices(vertices, 4, target), (std::vector<USHORT>{0, 1})) << "slot 0 needs a bone";
    // With any channel, bone 2 in slot 1 is enough for the third vertex; the fourth stays out
    // because it is not selected.
    target.channel = kAnyChannel;
    EXPECT_EQ(HighlightedVertices(vertices, 4, target), (std::vector<USHORT>{0, 1, 2}));
    // Bone 2 is in slot 1 of all three selected vertices, so the average is taken over 0.75, 0.8
    // and 0.5, about 0.683, and not over the weights of slot 0.
    target.subset = true;
    target.subsetBone = 2;
    EXPECT_NEAR(AverageTargetWeight(vertices, HighlightedVertices(vertices, 4, target), target),
                (0.75f + 0.8f + 0.5f) / 3, 1e-6f);
}

TEST(WeightAssignment, DuplicateSlotsMergeIntoTheFirst)
{
    // Bone 6 is in slots 0 and 2, so 0.3 + 0.2 = 0.5 ends up in slot 0. Slot 2 must give up its
    // weight too, or the 0.2 would count twice.
    tagVornVertex v = Influenced({6, 0, 6, 0}, {0.3f, 0, 0.2f});
    EXPECT_TRUE(MergeDuplicateSlots(v));
    EXPECT_EQ(Bones(v), (std::array<BYTE, 4>{6, 0, 0, 0}));
    EXPECT_NEAR(v.blend0, 0.5f, 1e-6f);
    EXPECT_EQ(v.blend2, 0.0f);
    // Slot 3's weight is the remainder: 1 - 0.4 = 0.6 joins slot 0.
    tagVornVertex rest = Influenced({4, 0, 0, 4}, {0.4f, 0, 0});
    EXPECT_TRUE(MergeDuplicateSlots(rest));
    EXPECT_NEAR(rest.blend0, 1.0f, 1e-6f);
    EXPECT_EQ(rest.matrixIndex[3], 0);
    // Slots 2 and 3 both hold 0, which means empty, so they are no duplicate of each other.
    tagVornVertex plain = Influenced({1, 2, 0, 0}, {0.5f, 0.5f, 0});
    EXPECT_FALSE(MergeDuplicateSlots(plain));
}

TEST(WeightAssignment, ADragStartsEachStepFromTheWeightsAtItsStart)
{
    std::vector<tagVornVertex> vertices = {Influenced({1, 2, 0, 0}, {0.5f, 0.5f, 0}),
                                           Influenced({1, 3, 0, 0}, {0.2f, 0.8f, 0}),
                                           Influenced({2, 0, 0, 0}, {1, 0, 0})};
    WeightTarget target;
    target.channel = 0;
    // Taken once before the first step and const from here on: every step scales from these
    // weights.
    const WeightSnapshot start = TakeWeightSnapshot(vertices.data(), 3);
    WeightSnapshot snapshot = start;
    const std::vector<USHORT> highlighted = HighlightedVertices(vertices.data(), 3, target);
    // The step to 1.0 brings the other slots down to 0. A following step that scaled from there
    // would have no ratio left to restore, which is what this order of values would reveal.
    for (float x : {1.0f, 0.2f, 0.7f})
        ApplyDraggedWeight(vertices.data(), 3, start, snapshot, highlighted, target, x, true);
    EXPECT_NEAR(vertices[0].blend0, 0.7f, 1e-6f);
    EXPECT_NEAR(vertices[0].blend1, 0.3f, 1e-6f) << "scaled from 0.5, not from the step before";
    // From the start weights 0.2 and 0.8, slot 1 gets 0.8 * 0.3 / 0.8 = 0.3.
    EXPECT_NEAR(vertices[1].blend1, 0.3f, 1e-6f);
    EXPECT_NEAR(vertices[2].blend0, 0.7f, 1e-6f) << "slot 0 of every highlighted vertex";

    // "<any>" has no slot to drag: nothing changes.
    target.channel = kAnyChannel;
    const std::vector<tagVornVertex> held = vertices;
    // 0.1 differs from the 0.7 the vertices hold, so a write to slot 0 would show.
    ApplyDraggedWeight(vertices.data(), 3, start, snapshot, highlighted, target, 0.1f, true);
    EXPECT_EQ(vertices[0].blend0, held[0].blend0);
}

TEST(WeightAssignment, EachChannelTestsAndDragsItsOwnSlot)
{
    // Slot weights 0.1, 0.2, 0.3 and the remainder 0.4 in the first vertex,
    // reversed in the second: a bound around one slot's weight of the first
    // vertex picks it alone only when that slot is the one read.
    const std::vector<tagVornVertex> vertices = {Influenced({1, 2, 3, 4}, {0.1f, 0.2f, 0.3f}),
                                                 Influenced({1, 2, 3, 4}, {0.4f, 0.3f, 0.2f})};
    const float first[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        WeightTarget target;
        target.channel = channel;
        // The values fill useMore, more, useLess and less in that order. The margin of 0.01
        // absorbs the rounding of slot 3's computed remainder and is far below the 0.1 between
        // neighbouring weights.
        target.bounds = {true, first[channel] - 0.01f, true, first[channel] + 0.01f};
        const std::vector<USHORT> highlighted = HighlightedVertices(vertices.data(), 2, target);
        EXPECT_EQ(highlighted, std::vector<USHORT>{0});

        // Dragged to 0.6 with the others adjusted: they keep their ratios
        // and the four add up to 1.
        std::vector<tagVornVertex> dragged = vertices;
        const WeightSnapshot start = TakeWeightSnapshot(dragged.data(), 2);
        WeightSnapshot snapshot = start;
        ApplyDraggedWeight(dragged.data(), 2, start, snapshot, highlighted, target, 0.6f, true);
        for (int slot = 0; slot < 4; ++slot) {
            // The others share 1 - 0.6 = 0.4 in their old ratio. With channel 3 dragged, slot 0
            // gets 0.1 * 0.4 / 0.6, about 0.067, and slots 1 and 2 get about 0.133 and 0.2.
            const float expected = slot == channel ? 0.6f : first[slot] * 0.4f / (1 - first[channel]);
            // Read through GetVertexWeight because slot 3 has no blend field. Record and snapshot
            // are both checked, since a step has to leave them with the same weights.
            EXPECT_NEAR(GetVertexWeight(dragged[0], slot), expected, 1e-6f) << "slot " << slot;
            EXPECT_NEAR(snapshot[0][size_t(slot)], expected, 1e-6f) << "slot " << slot;
        }
        EXPECT_EQ(dragged[1].blend0, vertices[1].blend0) << "not highlighted";
    }
}

TEST(WeightAssignment, InfluencesCountTheSelectionMostFirst)
{
    // Bone 2 influences three selected vertices and bone 4 two; the fourth vertex has no bone.
    // Bone 9 is only in the unselected vertex and must not appear.
    const tagVornVertex vertices[] = {
        Influenced({4, 2, 0, 0}, {0.5f, 0.5f, 0}),  Influenced({2, 0, 0, 0}, {1, 0, 0}),
        Influenced({2, 4, 0, 0}, {0.6f, 0.4f, 0}),  Influenced({0, 0, 0, 0}, {0, 0, 0}),
        Influenced({9, 0, 0, 0}, {1, 0, 0}, false),
    };
    // The snapshot covers all five vertices, the unselected one too, because it is indexed by
    // vertex number.
    const WeightSnapshot snapshot = TakeWeightSnapshot(vertices, 5);
    const std::vector<BoneInfluence> found = CountInfluences(vertices, 5, snapshot, {});
    ASSERT_EQ(found.size(), 3u);
    // Its count of 1 is below bone 2's 3, so the entry for vertices without a bone comes first
    // whatever its count.
    EXPECT_EQ(found[0].bone, 0) << "the unassigned entry first";
    EXPECT_EQ(found[0].count, 1);
    EXPECT_EQ(found[1].bone, 2);
    EXPECT_EQ(found[1].count, 3);
    EXPECT_NEAR(found[1].average, (0.5f + 1 + 0.6f) / 3, 1e-6f);
    EXPECT_TRUE(found[1].varies);
    EXPECT_EQ(found[2].bone, 4);
    EXPECT_NEAR(found[2].average, 0.45f, 1e-6f);

    WeightBounds bounds;
    // Bone 4 keeps both its weights, 0.5 and 0.4, while bone 2 keeps only 0.5 of 0.5, 1 and 0.6.
    // The counts become 2 and 1, which turns the order of the two bones round.
    bounds.useLess = true;
    bounds.less = 0.5f;
    const std::vector<BoneInfluence> light = CountInfluences(vertices, 5, snapshot, bounds);
    ASSERT_EQ(light.size(), 3u);
    EXPECT_EQ(light[1].bone, 4) << "only weights up to 0.5 count";
    EXPECT_EQ(light[1].count, 2);
    EXPECT_EQ(light[2].bone, 2);
    EXPECT_EQ(light[2].count, 1);
    // A single counted weight has nothing to differ from.
    EXPECT_FALSE(light[2].varies);
}

} // namespace
} // namespace kinovane
