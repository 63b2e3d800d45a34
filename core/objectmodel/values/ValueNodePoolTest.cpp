// The value-node pool: whole chunks of 64, the last chunk asked first.
#include <gtest/gtest.h>

#include "values/ValueNodePool.h"

#include <vector>

namespace kinovane {
namespace {

TEST(ValueNodePool, ChunksGrowByWholeChunksAndTheLastIsAskedFirst)
{
    CValueNodePool pool;
    std::vector<CValueNode*> nodes;
    for (int i = 0; i < 65; ++i)
        nodes.push_back(pool.Allocate());
    EXPECT_EQ(pool.ChunkCount(), 2u) << "the 65th node comes from a second chunk";
    CValueNode* fromFirst = nodes[3];
    ReleaseValueNode(fromFirst);
    CValueNode* next = pool.Allocate();
    EXPECT_NE(next, fromFirst) << "the second chunk still has free nodes";
    EXPECT_EQ(next->chunk, nodes[64]->chunk);

    // Filling the second chunk hands the released node out again.
    for (int i = 0; i < 62; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.Allocate(), fromFirst);
    EXPECT_EQ(pool.ChunkCount(), 2u);
}

TEST(ValueNodePool, ReleasedNodesAreEmpty)
{
    CValueNodePool pool;
    CValueNode* node = pool.Allocate();
    V_VT(&node->value) = VT_BSTR;
    V_BSTR(&node->value) = SysAllocString(L"held");
    ReleaseValueNode(node);
    EXPECT_EQ(V_VT(&node->value), VT_EMPTY) << "the value is cleared when the node goes back";
    EXPECT_EQ(node->chunk, nullptr);
}

} // namespace
} // namespace kinovane
