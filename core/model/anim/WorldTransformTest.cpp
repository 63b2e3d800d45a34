// World matrices of objects far below the bones that move them.
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "SmallStack.h"
#include "anim/WorldTransform.h"
#include "classes/BuiltinClassIDs.h"

namespace kinovane::testing {
namespace {

class DeepWorldTransforms : public SkeletonTree {};

struct Walk {
    IUserObject* object;
    IAnimation* animation;
    CMat4 world;
};

// Run on a thread with a small stack: a walk that took a call per level
// would overflow it long before it reached the top.
TEST_F(DeepWorldTransforms, AnObjectThousandsOfLevelsBelowABoneTakesTheBonesPose)
{
    CMat4 local;
    local.Translation(1, 2, 3);
    ComPtr<IBone> hip = Bone(L"Hip", 1, nullptr, &local);
    MakeAnimation(20);
    ComPtr<IKeyFrameList> moves = Track(KeyList(hip.Get(), 10).Get(), kClassTranslateKeyList);
    const float key[3] = {10, 0, 0};
    ASSERT_EQ(moves->SetValues(3, const_cast<float*>(key), 3), S_OK);

    const struct {
        const char* what;
        int depth;
    } cases[] = {{"the bone itself", 0}, {"just below", 1}, {"very deep", 5000}};
    for (const auto& c : cases) {
        ComPtr<IUserObject> deepest = ObjectOf(hip.Get());
        for (int level = 0; level < c.depth; ++level) {
            ComPtr<IUserObject> below;
            ASSERT_EQ(deepest->CreateChildByID(L"level", kClassFolder, nullptr, below.put()), S_OK) << c.what;
            deepest = below;
        }
        Walk walk{deepest.Get(), Animation(), CMat4()};
        OnSmallStack(64 * 1024, [&walk] { walk.world = GetAnimatedWorldTransform(walk.object, walk.animation, 3); });
        // Key x local: the bone's rest offset moved by the key.
        const float expected[3] = {11, 2, 3};
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(walk.world.m[12 + i], expected[i]) << c.what << " position " << i;
        EXPECT_FLOAT_EQ(walk.world.m[0], 1) << c.what;
    }
}

} // namespace
} // namespace kinovane::testing
