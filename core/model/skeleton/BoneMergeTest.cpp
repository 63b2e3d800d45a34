#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "anim/AnimTree.h"

namespace kinovane::testing {
namespace {

using BoneMerges = SkeletonTree;

// Merging one skeleton's bones into another: a bone of the same name in any
// case is the same bone and keeps its own ID and rest matrix; what is new
// below it comes in.
TEST_F(BoneMerges, ABoneOfTheSameNameIsTheSameBoneAndKeepsItsOwnSettings)
{
    CMat4 hipRest;
    hipRest.Translation(0, 1, 0);
    ComPtr<IBone> hip = Bone(L"Hip", 1, nullptr, &hipRest);
    Bone(L"Knee", 2, hip.Get());

    ComPtr<IUserObject> otherObject;
    ASSERT_EQ(top_->CreateChildByID(L"Other", kClassSkeleton, nullptr, otherObject.put()), S_OK);
    ComPtr<ISkeleton> other;
    ASSERT_EQ(otherObject.As(&other), S_OK);
    CMat4 theirRest;
    theirRest.Translation(5, 0, 0);
    ComPtr<IBone> theirHip, toe;
    BSTR name = SysAllocString(L"HIP");
    ASSERT_EQ(other->CreateBone(name, 9, &theirRest, theirHip.put()), S_OK);
    SysFreeString(name);
    name = SysAllocString(L"Toe");
    ASSERT_EQ(theirHip->CreateBone(name, 3, &theirRest, toe.put()), S_OK);
    SysFreeString(name);

    ComPtr<IMappingTable> table;
    ASSERT_EQ(skeletonObject_->MergeChildren(otherObject.Get(), table.put()), S_OK);

    LONG count = 0;
    ASSERT_EQ(skeleton_->get_BoneCount(&count), S_OK);
    EXPECT_EQ(count, 1) << "the two hips are one";
    ComPtr<IUserObject> merged;
    ASSERT_EQ(skeletonObject_->GetChildByName(L"Hip", merged.put()), S_OK);
    EXPECT_TRUE(SameComObject(merged.Get(), hip.Get()));
    EXPECT_EQ(IdOfBone(hip.Get()), 1);
    tagMatrix rest;
    ASSERT_EQ(hip->get_LocalMatrix(&rest), S_OK);
    ExpectMatrixNear(rest, hipRest, "the hip's rest matrix");
    ASSERT_EQ(hip->get_BoneCount(&count), S_OK);
    EXPECT_EQ(count, 2) << "the knee stays and the toe comes in";
    ComPtr<IUserObject> newToe;
    EXPECT_EQ(ObjectOf(hip.Get())->GetChildByName(L"Toe", newToe.put()), S_OK);
}

} // namespace
} // namespace kinovane::testing
