/*
 * Checks both halves of the influence path: a table of cases drives the insertion by weight, and
 * one hand-built set is stored into a vertex. The cases cover order, overflow past four and ties.
 */
#include "BlendWeights.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kinovane::kit;

TEST(BlendWeights, KeepTheFourHeaviestInDecreasingOrder)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, float>> influences;
        std::vector<int> bones; // held, heaviest first
    } cases[] = {
        {"one", {{7, 1.0f}}, {7}},
        {"given lightest first", {{1, 0.1f}, {2, 0.2f}, {3, 0.7f}}, {3, 2, 1}},
        {"five: the lightest dropped", {{1, 0.3f}, {2, 0.05f}, {3, 0.25f}, {4, 0.2f}, {5, 0.2f}}, {1, 3, 4, 5}},
        {"a fifth lighter than all", {{1, 0.4f}, {2, 0.3f}, {3, 0.2f}, {4, 0.1f}, {5, 0.01f}}, {1, 2, 3, 4}},
        {"equal weights keep their order", {{1, 0.5f}, {2, 0.5f}}, {1, 2}},
    };
    for (const auto& c : cases) {
        BlendWeights weights;
        for (const auto& [bone, weight] : c.influences)
            InsertBlendWeight(weights, bone, weight);
        // Has to stop the test on a mismatch, because the loop below indexes the expected bones by
        // the held count.
        ASSERT_EQ(weights.count, int(c.bones.size())) << c.what;
        for (int i = 0; i < weights.count; ++i) {
            EXPECT_EQ(weights.bone[i], c.bones[std::size_t(i)]) << c.what << " slot " << i;
            if (i > 0)
                EXPECT_GE(weights.weight[i - 1], weights.weight[i]) << c.what;
        }
    }
}

TEST(BlendWeights, StoreMapsBonesAndLeavesTheFourthImplicit)
{
    BlendWeights weights;
    InsertBlendWeight(weights, 0, 0.4f);
    // Bone 2 goes in before bone 1, so the stored IDs read 11, 13, 12. Had the table been indexed
    // by slot, they would read 11, 12, 13.
    InsertBlendWeight(weights, 2, 0.3f);
    InsertBlendWeight(weights, 1, 0.2f);
    InsertBlendWeight(weights, 9, 0.1f); // beyond the ID table
    const unsigned char ids[] = {11, 12, 13};
    tagVornVertex vertex{};
    StoreBlendWeights(weights, ids, 3, vertex);
    EXPECT_EQ(vertex.matrixIndex[0], 11);
    EXPECT_EQ(vertex.matrixIndex[1], 13);
    EXPECT_EQ(vertex.matrixIndex[2], 12);
    // The fallback 0 is not the ID of bone 0, which is 11 here.
    EXPECT_EQ(vertex.matrixIndex[3], 0);
    EXPECT_FLOAT_EQ(vertex.blend0, 0.4f);
    EXPECT_FLOAT_EQ(vertex.blend1, 0.3f);
    EXPECT_FLOAT_EQ(vertex.blend2, 0.2f);
}

} // namespace
