/*
 * Checks that a bone's key lists stay in step with the animation they belong to: frame counts,
 * creation and lookup, the posed matrix, and undo of deletions. The fixture adds small readers to
 * the shared skeleton tree; the tests build bones and an animation, act through the COM interfaces
 * and read the result back through the bone, the animation's table or the single tracks. Bones are
 * made both before and after the animation, since a list has to appear in either order.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "anim/AnimTree.h"

namespace kinovane::testing {
namespace {

class BoneKeyLists : public SkeletonTree {
protected:
    // Drops the result code: if the call fails without writing, the -1 remains and matches no
    // expected frame count.
    static LONG TrackFrames(IUserObject* keyList, DWORD trackClass)
    {
        LONG frames = -1;
        Track(keyList, trackClass)->GetNumFrames(&frames);
        return frames;
    }

    // Counts the key lists among the bone's child objects, so a duplicate would show as 2 and a
    // removed list as 0.
    static LONG KeyListCount(IBone* bone)
    {
        LONG count = -1;
        ObjectOf(bone)->GetChildCountByDerivedClassID(kClassAnimKeyList, &count, 0);
        return count;
    }

    ComPtr<IUserObject> AnimationObject() const { return ObjectOf(animation_.Get()); }
};

TEST_F(BoneKeyLists, AListGivenItsAnimationsTreeInterfaceHandsOutTheAnimation)
{
    MakeAnimation(20);
    ComPtr<IBone> bone = Bone(L"Hip", 4);
    ComPtr<IUserObject> made;
    // Made by class ID instead of through the bone's CreateAnimKeyList, so the test hands the list
    // its animation itself, below.
    ASSERT_EQ(ObjectOf(bone.Get())->CreateChildByID(L"", kClassAnimKeyList, nullptr, made.put()), S_OK);
    ComPtr<IAnimKeyList> list;
    ASSERT_EQ(made.As(&list), S_OK);
    // Code that holds the animation as a tree object passes that pointer on.
    ComPtr<IUserObject> animationObject = AnimationObject();
    // The cast changes the type but not the address: the list receives an IUserObject pointer
    // labelled IAnimation. An IAnimation method called straight through it would land in the wrong
    // vtable, so the list has to query for the real interface.
    ASSERT_EQ(list->putref_Animation(reinterpret_cast<IAnimation*>(animationObject.Get())), S_OK);

    ComPtr<IAnimation> owner;
    ASSERT_EQ(list->get_Animation(owner.put()), S_OK);
    EXPECT_EQ(owner.Get(), Animation());
    // Going through the returned pointer shows that it works as an IAnimation and that the
    // animation knows this list: the 30 must arrive in the rotate, scale and translate tracks
    // alike.
    ASSERT_EQ(owner->put_NumFrames(30), S_OK);
    for (DWORD track : {kClassRotateKeyList, kClassScaleKeyList, kClassTranslateKeyList})
        EXPECT_EQ(TrackFrames(made.Get(), track), 30) << track;
}

TEST_F(BoneKeyLists, NumFramesReachesTheListsOfBonesMadeBeforeAndAfterTheAnimation)
{
    ComPtr<IBone> before = Bone(L"Hip", 1);
    MakeAnimation(20);
    ComPtr<IBone> after = Bone(L"Knee", 2, before.Get());
    ASSERT_EQ(Animation()->put_NumFrames(45), S_OK);
    for (IBone* bone : {before.Get(), after.Get()}) {
        ComPtr<IUnknown> found;
        ASSERT_EQ(bone->GetAnimKeyList(Animation(), found.put()), S_OK);
        EXPECT_EQ(TrackFrames(ObjectOf(found.Get()).Get(), kClassTranslateKeyList), 45);
        // The test created no list itself, so exactly one per bone means that it was made along
        // with the bone or the animation, and not twice.
        EXPECT_EQ(KeyListCount(bone), 1);
    }
}

TEST_F(BoneKeyLists, CreatingMakesTheMissingListOnceAndEntersItInTheAnimation)
{
    MakeAnimation(20);
    // Set before the bone exists, so the 12 frames read from the remade list further down must
    // have come from the animation.
    ASSERT_EQ(Animation()->put_NumFrames(12), S_OK);
    ComPtr<IBone> bone = Bone(L"Hip", 7);
    ComPtr<IUnknown> existing;
    ASSERT_EQ(bone->GetAnimKeyList(Animation(), existing.put()), S_OK);
    // Leaves a bone without a list while its animation lives on, the state in which
    // CreateAnimKeyList has something to make.
    ASSERT_EQ(ObjectOf(bone.Get())->RemoveChild(ObjectOf(existing.Get()).Get()), S_OK);

    // Starts out holding the old list, so the check would fail if that pointer were still there
    // after the failed lookup.
    ComPtr<IUnknown> none = existing;
    EXPECT_EQ(bone->GetAnimKeyList(Animation(), none.put()), E_FAIL);
    EXPECT_FALSE(none);
    ComPtr<IAnimKeyList> inTable;
    // The animation's table is looked up by bone ID, here 7; removing the list from the bone must
    // also have emptied that entry.
    EXPECT_EQ(Animation()->GetAnimKeyList(7, inTable.put()), E_FAIL);

    ComPtr<IUnknown> made, again;
    ASSERT_EQ(bone->CreateAnimKeyList(Animation(), made.put()), S_OK);
    ASSERT_EQ(bone->CreateAnimKeyList(Animation(), again.put()), S_OK);
    EXPECT_EQ(made.Get(), again.Get());
    EXPECT_EQ(KeyListCount(bone.Get()), 1);
    EXPECT_EQ(TrackFrames(ObjectOf(made.Get()).Get(), kClassRotateKeyList), 12);
    ASSERT_EQ(Animation()->GetAnimKeyList(7, inTable.put()), S_OK);
    // The two pointers are of different interface types, so their addresses may differ for one
    // object; identity needs the COM comparison.
    EXPECT_TRUE(SameComObject(inTable.Get(), made.Get()));

    ComPtr<IUnknown> refused;
    // A missing animation is a bad argument, told apart from the E_FAIL that reports a missing
    // list.
    EXPECT_EQ(bone->CreateAnimKeyList(nullptr, refused.put()), E_INVALIDARG);
    EXPECT_EQ(bone->GetAnimKeyList(nullptr, refused.put()), E_INVALIDARG);
}

// The pose follows the animation's own frame rate (10 here, not the default
// 20): keys at frames 1 and 11 stand at 100 ms and 1100 ms.
TEST_F(BoneKeyLists, ABonesPoseIsItsListsKeyTransformAtTheAnimationsRate)
{
    MakeAnimation(10);
    // Unit scaling gives the identity, and the parent matrix below is the identity too, so the
    // bone's entry is its key transform alone and can be compared with the list's.
    const tagMatrix local = CMat4::FromScaling(1, 1, 1);
    ComPtr<IBone> bone = Bone(L"Hip", 3, nullptr, &local);
    ComPtr<IUserObject> keys = KeyList(bone.Get(), 20);
    const float from[3] = {0, 0, 0}, to[3] = {0, 0, 100};
    ASSERT_EQ(Track(keys.Get(), kClassTranslateKeyList)->SetValues(1, from, 3), S_OK);
    ASSERT_EQ(Track(keys.Get(), kClassTranslateKeyList)->SetValues(11, to, 3), S_OK);
    // At rate 10 a frame lasts 100 ms, so 500 ms lies 400 ms into the 1000 ms between the keys:
    // 0.4 x 100 = 40. Times before the first key or after the last hold that key's value, hence 0
    // at 0 ms and 100 at 1900 ms.
    const struct {
        ULONG time;
        float z;
    } cases[] = {{0, 0}, {100, 0}, {500, 40}, {1100, 100}, {1900, 100}};
    const tagMatrix parent = CMat4();
    for (const auto& c : cases) {
        tagMatrix entries[256];
        ULONG map[256] = {};
        // The result lands at the index given by the bone's ID, 3 here; the arrays have 256 places
        // because an ID is one byte.
        ASSERT_EQ(bone->GetTransforms(c.time, Animation(), const_cast<tagMatrix*>(&parent), entries, map, 256), S_OK);
        tagMatrix key;
        ComPtr<IAnimKeyList> list;
        ASSERT_EQ(keys.As(&list), S_OK);
        ASSERT_EQ(list->GetTransformByTime(c.time, &key), S_OK);
        // Tolerance 0: the bone must hand on the very matrix its list computes, whereas the
        // interpolated z below may be off by rounding.
        ExpectMatrixNear(entries[3], key, "time " + std::to_string(c.time), 0);
        EXPECT_NEAR(entries[3].m[14], c.z, 1e-4f) << "time " << c.time;
    }
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// Deleting a bone takes its key lists and clears the vertex slots naming it;
// deleting an animation takes every bone's key list for it. Undoing either
// (the removal and its clean-up are two steps) brings the lists back into
// the animation's table with their keys.
TEST_F(BoneKeyLists, UndoingTheDeletionOfABoneOrAnAnimationBringsBackItsKeyLists)
{
    MakeAnimation(20);
    ComPtr<IBone> hip = Bone(L"Hip", 1);
    ComPtr<IBone> knee = Bone(L"Knee", 2, hip.Get());
    tagVornVertex weighted = Vertex(1, 0, 0);
    // Slot 0 names the knee and slot 1 the hip. The knee hangs below the hip, so deleting the hip
    // must clear the knee's slot too.
    weighted.blend0 = 0.5f, weighted.matrixIndex[0] = 2, weighted.matrixIndex[1] = 1;
    Fill(mesh_.Get(), {weighted, Vertex(0, 1, 0), Vertex(0, 0, 1)}, {Face(0, 1, 2)});
    const float bent[3] = {0, 3, 0};
    ASSERT_EQ(Track(KeyList(knee.Get(), 20).Get(), kClassTranslateKeyList)->SetValues(5, const_cast<float*>(bent), 3),
              S_OK);
    const MeshRecords before = RecordsOf(mesh_.Get());
    // Started after the setup, so that the deletion below is the step that Undo(1) takes back.
    StartUndo();

    // Undo brings back a new animation object: it is found by name.
    auto kneeKeyAtFrame5 = [&]() -> std::string {
        // Looks everything up afresh on each call and answers in text, so a failed comparison
        // tells a missing list from a missing key or a wrong number.
        ComPtr<IBone> bone;
        ComPtr<IUserObject> animationObject;
        ComPtr<IAnimation> animation;
        ComPtr<IAnimKeyList> list;
        if (FAILED(skeleton_->GetBoneByID(2, bone.put())) ||
            FAILED(animationFolder_->GetChildByName(L"Walk", animationObject.put())) ||
            FAILED(animationObject.As(&animation)) || FAILED(animation->GetAnimKeyList(2, list.put())))
            return "no knee key list";
        float v[3] = {};
        ComPtr<IUnknown> track;
        ComPtr<IKeyFrameList> keys;
        if (FAILED(list->GetTranslationList(track.put())) || FAILED(track.As(&keys)) ||
            keys->GetValues(5, v, 3) != S_OK)
            return "no key";
        return std::to_string(int(v[1]));
    };
    ASSERT_EQ(kneeKeyAtFrame5(), "3");

    ASSERT_EQ(ObjectOf(hip.Get())->RemoveSelf(), S_OK);
    EXPECT_EQ(kneeKeyAtFrame5(), "no knee key list");
    EXPECT_EQ(RecordsOf(mesh_.Get()).vertices[0].matrixIndex[0], 0);
    // One step: the removal with the vertex slots it cleared.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(kneeKeyAtFrame5(), "3") << "bone, key list and its keys back";
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << "the vertex slots back";

    ASSERT_EQ(ObjectOf(Animation())->RemoveSelf(), S_OK);
    // Fetched again by ID after the undo instead of reusing the pointer from before the deletion.
    // It then serves across the second undo, because that one concerns the animation and the bone
    // stays in the tree.
    ComPtr<IBone> bone;
    ASSERT_EQ(skeleton_->GetBoneByID(2, bone.put()), S_OK);
    EXPECT_EQ(KeyListCount(bone.Get()), 0);
    // One step: the animation with the key lists it took from the bones.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(KeyListCount(bone.Get()), 1);
    EXPECT_EQ(kneeKeyAtFrame5(), "3") << "the animation and every key list back";
}

} // namespace
} // namespace kinovane::testing
