/*
 * Builds small skeletons through their interfaces and compares the transform lists they produce
 * with matrix products worked out in the test. The fixture supplies the skeleton, the animation
 * and the key tracks; the frame rate given to MakeAnimation decides at what time a key falls, so
 * that call comes before any key list is made. A list is checked in two parts: the flags that tell
 * which bone IDs were written, and the matrices in those slots. Further tests cover the rules of
 * the tree itself, such as IDs, names, removal and copying.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "skeleton/Bone.h"
#include "skeleton/Skeleton.h"

#include <cmath>
#include <cstring>
#include <string>

namespace kinovane::testing {
namespace {

// The offset stands in the last row, so points are row vectors and the leftmost factor of a
// product acts first. That is why a child's matrix stands left of its parent's in the expected
// values below.
tagMatrix Translation(float x, float y, float z)
{
    tagMatrix m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
    return m;
}

tagMatrix Scaling(float x, float y, float z)
{
    tagMatrix m{{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
    return m;
}

tagMatrix RotationX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    tagMatrix m{{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
    return m;
}

// Row 0 is where the X axis goes, (cos a, sin a, 0), so a positive angle turns X towards Y.
tagMatrix RotationZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    tagMatrix m{{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return m;
}

// Both arrays start with filler: a flag of 7 can be told from the 0 and 1 a builder writes, and
// bytes of 0xCD show a matrix slot that was left alone.
struct TransformList {
    tagMatrix entries[256];
    ULONG map[256];
    TransformList()
    {
        std::memset(entries, 0xCD, sizeof entries);
        std::fill(std::begin(map), std::end(map), 7u);
    }
    // Expects 0 in the slots not flagged 1, so a slot the builder skipped fails as a leftover 7.
    // Use it on lists built with the full capacity of 256; a shorter one leaves 7s behind.
    std::vector<int> Marked() const
    {
        std::vector<int> ids;
        for (int i = 0; i < 256; ++i)
            if (map[i] == 1)
                ids.push_back(i);
            else
                EXPECT_EQ(map[i], 0u) << "entry " << i;
        return ids;
    }
};

// Spine (ID 1) with ArmL (2, holding Hand 4) and ArmR (3), and Tail (9) beside it.
struct Branching {
    tagMatrix l1, l2, l3, l4, l9;
    ComPtr<IBone> b1, b2, b3, b4, b9;
};

class Skeletons : public SkeletonTree {
protected:
    Branching MakeBranching()
    {
        Branching s;
        // The turn acts first and the offset second, so the arm's joint lies at (2, 0, 0) in the
        // spine's space whatever the angle.
        s.l1 = Translation(0, 1, 0), s.l2 = Product(RotationZ(1.0f), Translation(2, 0, 0));
        s.l3 = Scaling(1, 1, 3), s.l4 = Translation(5, 5, 5);
        s.l9 = Product(RotationX(-0.5f), Translation(0, 0, -4));
        s.b1 = Bone(L"Spine", 1, nullptr, &s.l1);
        s.b2 = Bone(L"ArmL", 2, s.b1.Get(), &s.l2);
        s.b3 = Bone(L"ArmR", 3, s.b1.Get(), &s.l3);
        s.b4 = Bone(L"Hand", 4, s.b2.Get(), &s.l4);
        s.b9 = Bone(L"Tail", 9, nullptr, &s.l9);
        return s;
    }
};

TEST_F(Skeletons, AChainPosedAtAFrameIsTheProductOfItsMatrices)
{
    MakeAnimation(20);
    const tagMatrix localA = Translation(1, 0, 0);
    const tagMatrix localB = Product(RotationZ(0.3f), Translation(0, 2, 0));
    const tagMatrix localC = Translation(0, 0, 3);
    // The IDs run 3, 8, 2 down the chain. A builder that worked in order of ID would reach C
    // before the parents its world matrix depends on.
    ComPtr<IBone> a = Bone(L"A", 3, nullptr, &localA);
    ComPtr<IBone> b = Bone(L"B", 8, a.Get(), &localB);
    ComPtr<IBone> c = Bone(L"C", 2, b.Get(), &localC);
    ASSERT_TRUE(a && b && c);

    // A turns about X from its first key on; B grows twice as large and
    // moves from (0, 2, 0) at frame 1 to (0, 4, 0) at frame 11; C has no keys.
    ComPtr<IUserObject> keysA = KeyList(a.Get(), 20), keysB = KeyList(b.Get(), 20);
    const tagMatrix turn = RotationX(0.4f);
    ASSERT_EQ(Track(keysA.Get(), kClassRotateKeyList)->SetValues(1, turn.m, 16), S_OK);
    const float grow[3] = {2, 2, 2}, from[3] = {0, 2, 0}, to[3] = {0, 4, 0};
    // Scale has a single key, at frame 1, whose value is expected to hold at frame 6 too.
    ASSERT_EQ(Track(keysB.Get(), kClassScaleKeyList)->SetValues(1, grow, 3), S_OK);
    ASSERT_EQ(Track(keysB.Get(), kClassTranslateKeyList)->SetValues(1, from, 3), S_OK);
    ASSERT_EQ(Track(keysB.Get(), kClassTranslateKeyList)->SetValues(11, to, 3), S_OK);

    // Frame 6 at 20 fps is 300 ms, halfway between the keys' 50 ms and 550 ms.
    TransformList list;
    ASSERT_EQ(skeleton_->BuildTransformListFrame(6, Animation(), list.entries, list.map, 256), S_OK);
    EXPECT_EQ(list.Marked(), (std::vector<int>{0, 2, 3, 8}));
    ExpectMatrixNear(list.entries[0], CMat4(), "entry 0");
    const tagMatrix worldA = Product(turn, localA);
    // Halfway between its keys B's offset is 2 + 0.5 * (4 - 2) = 3. The scale acts before the
    // offset, so the offset itself is not doubled.
    const tagMatrix keyB = Product(Scaling(2, 2, 2), Translation(0, 3, 0));
    // A key acts before the bone's own matrix, hence the order key, local, parent's world.
    const tagMatrix worldB = Product(Product(keyB, localB), worldA);
    const tagMatrix worldC = Product(localC, worldB);
    ExpectMatrixNear(list.entries[3], worldA, "A");
    ExpectMatrixNear(list.entries[8], worldB, "B");
    ExpectMatrixNear(list.entries[2], worldC, "C");

    // The same list by time; without an animation every bone is at rest.
    TransformList byTime;
    ASSERT_EQ(skeleton_->BuildTransformListTime(300, Animation(), byTime.entries, byTime.map, 256), S_OK);
    for (int id : {2, 3, 8})
        ExpectMatrixNear(byTime.entries[id], list.entries[id], "by time, bone " + std::to_string(id), 0);
    // One bone's world from its own chain, and its parent's, are the same.
    const tagMatrix top = CMat4();
    const struct {
        IBone* bone;
        tagMatrix world, parent;
    } chain[] = {{a.Get(), worldA, top}, {b.Get(), worldB, worldA}, {c.Get(), worldC, worldB}};
    for (const auto& link : chain) {
        // GetWorldAtTime is called on the CBone record behind the interface. The cast gives null
        // for a record of another class, and the assertion stops the test before it is used.
        auto* record = dynamic_cast<CBone*>(rootRecord_->FindObject(ObjectOf(link.bone).Get()));
        ASSERT_TRUE(record);
        tagMatrix world{}, parent{};
        ASSERT_EQ(record->GetWorldAtTime(300, Animation(), &world, &parent), S_OK);
        ExpectMatrixNear(world, link.world, "own chain, world of " + std::to_string(IdOfBone(link.bone)));
        ExpectMatrixNear(parent, link.parent, "own chain, parent of " + std::to_string(IdOfBone(link.bone)));
    }

    TransformList rest;
    ASSERT_EQ(skeleton_->BuildTransformListFrame(6, nullptr, rest.entries, rest.map, 256), S_OK);
    ExpectMatrixNear(rest.entries[2], Product(localC, Product(localB, localA)), "C at rest");
}

// Builds the same pose by frame and by time. At 20 frames a second frame 10 is 10 * 1000 / 20 =
// 500 ms; frame -3 must give the pose of time 0, and frame 25 lies past the last key.
TEST_F(Skeletons, FramesBecomeTimesAtTheAnimationsRate)
{
    MakeAnimation(20);
    ComPtr<IBone> bone = Bone(L"Hip", 1);
    ComPtr<IUserObject> keys = KeyList(bone.Get(), 30);
    // The hip moves 100 units between 50 ms and 1050 ms, so between the keys a conversion that is
    // one frame off shifts it by 5 units.
    const float start[3] = {0, 0, 0}, end[3] = {0, 0, 100};
    ASSERT_EQ(Track(keys.Get(), kClassTranslateKeyList)->SetValues(1, start, 3), S_OK);
    ASSERT_EQ(Track(keys.Get(), kClassTranslateKeyList)->SetValues(21, end, 3), S_OK);
    const struct {
        LONG frame;
        ULONG time;
    } cases[] = {{10, 500}, {1, 50}, {0, 0}, {-3, 0}, {21, 1050}, {25, 1250}};
    for (const auto& c : cases) {
        TransformList byFrame, byTime;
        ASSERT_EQ(skeleton_->BuildTransformListFrame(c.frame, Animation(), byFrame.entries, byFrame.map, 256), S_OK);
        ASSERT_EQ(skeleton_->BuildTransformListTime(c.time, Animation(), byTime.entries, byTime.map, 256), S_OK);
        ExpectMatrixNear(byFrame.entries[1], byTime.entries[1], "frame " + std::to_string(c.frame), 0);
    }
}

TEST_F(Skeletons, TheRestPoseOfABranchingSkeleton)
{
    const Branching s = MakeBranching();
    ASSERT_TRUE(s.b1 && s.b2 && s.b3 && s.b4 && s.b9);
    const tagMatrix &l1 = s.l1, &l2 = s.l2, &l3 = s.l3, &l4 = s.l4, &l9 = s.l9;

    TransformList list;
    // Despite its name the builder fills in world matrices: an entry is the bone's local matrix
    // times those of its ancestors.
    ASSERT_EQ(skeleton_->BuildLocalTransformList(list.entries, list.map, 256), S_OK);
    EXPECT_EQ(list.Marked(), (std::vector<int>{0, 1, 2, 3, 4, 9}));
    ExpectMatrixNear(list.entries[1], l1, "spine");
    ExpectMatrixNear(list.entries[2], Product(l2, l1), "left arm");
    ExpectMatrixNear(list.entries[3], Product(l3, l1), "right arm");
    ExpectMatrixNear(list.entries[4], Product(l4, Product(l2, l1)), "hand");
    ExpectMatrixNear(list.entries[9], l9, "tail");

    // A short list: bones whose IDs do not fit are left out, nothing is
    // written past its end, and the hand below an unlisted bone still is.
    TransformList shortList;
    // With room for 3 entries, slots 0, 1 and 2 are expected to hold a 1 each, which gives the sum
    // of 3.
    ASSERT_EQ(skeleton_->BuildLocalTransformList(shortList.entries, shortList.map, 3), S_OK);
    EXPECT_EQ(shortList.map[0] + shortList.map[1] + shortList.map[2], 3u);
    for (int i = 3; i < 256; ++i)
        ASSERT_EQ(shortList.map[i], 7u) << "flag " << i << " past the end";
    // The first byte of entry 3 shows whether a matrix was written past the end.
    const BYTE untouched = 0xCD;
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&shortList.entries[3])[0], untouched);
    EXPECT_EQ(skeleton_->BuildLocalTransformList(shortList.entries, shortList.map, 0), E_INVALIDARG);
}

// Computes each pose by two routes that must agree: the list, built for the whole skeleton in one
// call, and GetWorldAtTime, asked of one bone at a time. At 25 frames a second a frame lasts 40
// ms.
TEST_F(Skeletons, ABranchingSkeletonPosesEveryBoneAsItsOwnChainDoes)
{
    MakeAnimation(25);
    const Branching s = MakeBranching();
    ASSERT_TRUE(s.b1 && s.b2 && s.b3 && s.b4 && s.b9);
    IBone *b1 = s.b1.Get(), *b2 = s.b2.Get(), *b3 = s.b3.Get(), *b4 = s.b4.Get(), *b9 = s.b9.Get();
    // Keys on every bone but the tail; the hand's rotation track is
    // disabled, so it refuses its keys and the hand keeps the identity there.
    int n = 0;
    for (IBone* bone : {b1, b2, b3, b4}) {
        ComPtr<IUserObject> keys = KeyList(bone, 40);
        // n goes up in the first initializer, so the second one and the lines below see the new
        // value. The hand gets n = 4 and moves from (0, 4, 0) at frame 2 to (4, 0, 1) at frame 39.
        const tagMatrix early = RotationX(0.1f * float(++n)), late = RotationZ(0.2f * float(n));
        const float firstPlace[3] = {0, float(n), 0}, lastPlace[3] = {float(n), 0, 1};
        ASSERT_EQ(Track(keys.Get(), kClassRotateKeyList)->SetValues(3, early.m, 16), S_OK);
        ASSERT_EQ(Track(keys.Get(), kClassRotateKeyList)->SetValues(30, late.m, 16), S_OK);
        ASSERT_EQ(Track(keys.Get(), kClassTranslateKeyList)->SetValues(2, firstPlace, 3), S_OK);
        ASSERT_EQ(Track(keys.Get(), kClassTranslateKeyList)->SetValues(39, lastPlace, 3), S_OK);
        // The track is switched off after its keys were set, which is why the SetValues calls
        // above expect S_OK for the hand as well.
        if (bone == b4) {
            ComPtr<IKeyFrameListEnable> enable;
            ASSERT_EQ(Track(keys.Get(), kClassRotateKeyList).As(&enable), S_OK);
            ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);
        }
    }

    // The times fall before the first key (frame 2 is 80 ms), on the first rotation key (frame 3
    // is 120 ms), between keys, and beyond the last one (frame 39 is 1560 ms).
    for (ULONG time : {0u, 120u, 700u, 5000u}) {
        TransformList list;
        ASSERT_EQ(skeleton_->BuildTransformListTime(time, Animation(), list.entries, list.map, 256), S_OK);
        EXPECT_EQ(list.Marked(), (std::vector<int>{0, 1, 2, 3, 4, 9}));
        for (IBone* bone : {b1, b2, b3, b4, b9}) {
            auto* record = dynamic_cast<CBone*>(rootRecord_->FindObject(ObjectOf(bone).Get()));
            ASSERT_TRUE(record);
            tagMatrix world{}, parent{};
            ASSERT_EQ(record->GetWorldAtTime(time, Animation(), &world, &parent), S_OK);
            const std::string what = "bone " + std::to_string(IdOfBone(bone)) + " at " + std::to_string(time);
            ExpectMatrixNear(list.entries[IdOfBone(bone)], world, what, 0);
        }
        // At 700 ms (frame 17.5) the hand's translation lies between its
        // keys and its rotation stays the identity.
        if (time == 700) {
            // t is 620 / 1480, about 0.419, which puts the hand's key offset at about (1.68, 2.32,
            // 0.42).
            const float t = (700.0f - 80.0f) / (1560.0f - 80.0f);
            const tagMatrix key = Translation(4 * t, 4 - 4 * t, t);
            ExpectMatrixNear(list.entries[4], Product(Product(key, s.l4), list.entries[2]), "hand at 700");
        }
    }
}

TEST_F(Skeletons, BoneIDsAreUniqueInTheSkeleton)
{
    // The returned pointers are dropped at once; the bones live on in the tree and keep their IDs,
    // which the next check relies on.
    for (BYTE id = 1; id <= 4; ++id)
        ASSERT_TRUE(Bone(L"B", id));
    EXPECT_EQ(IdOfBone(Bone(L"Free", 0).Get()), 5) << "ID 0 takes the first free one";
    ComPtr<IBone> seven = Bone(L"Seven", 7);
    EXPECT_EQ(IdOfBone(seven.Get()), 7);

    ComPtr<IBone> again;
    // A taken ID is refused both directly under the skeleton and below another bone.
    EXPECT_EQ(skeleton_->CreateBone(nullptr, 7, nullptr, again.put()), E_FAIL);
    EXPECT_FALSE(again);
    EXPECT_EQ(seven->CreateBone(nullptr, 7, nullptr, again.put()), E_FAIL);

    ComPtr<IBone> found;
    ASSERT_EQ(skeleton_->GetBoneByID(7, found.put()), S_OK);
    EXPECT_EQ(found.Get(), seven.Get());
    // found still holds Seven before this call, so the next check shows that a failed lookup
    // leaves no old pointer behind.
    EXPECT_EQ(skeleton_->GetBoneByID(6, found.put()), E_FAIL);
    EXPECT_FALSE(found);
    EXPECT_EQ(skeleton_->GetBoneByID(1, nullptr), E_INVALIDARG);

    // A registered bone keeps its ID; only a bone outside a skeleton takes a new one.
    EXPECT_EQ(seven->put_ID(9), E_FAIL);
    EXPECT_EQ(IdOfBone(seven.Get()), 7);
    ComPtr<IUserObject> loose;
    // This bone hangs under the top object instead of the skeleton, so it may take 7 although
    // Seven has it.
    ASSERT_EQ(top_->CreateChildByID(L"Loose", kClassBone, nullptr, loose.put()), S_OK);
    ComPtr<IBone> looseBone;
    ASSERT_EQ(loose.As(&looseBone), S_OK);
    EXPECT_EQ(looseBone->put_ID(7), S_OK);
    EXPECT_EQ(IdOfBone(looseBone.Get()), 7);

    LONG total = 0, count = 0;
    // Six bones lie directly under the skeleton: the four from the loop, Free and Seven. The child
    // below Seven adds to the total but not to the count.
    ASSERT_TRUE(Bone(L"Child", 0, seven.Get()));
    ASSERT_EQ(skeleton_->get_BoneTotal(&total), S_OK);
    ASSERT_EQ(skeleton_->get_BoneCount(&count), S_OK);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(count, 6);
}

// Entry 0 of a transform list stands for "no bone": vertices that name it
// stay where they are, even once every ID is taken and a further bone has
// to make do with 0.
TEST_F(Skeletons, BonesBeyondTheLastFreeIDLeaveEntryZeroAlone)
{
    for (int i = 1; i <= 255; ++i)
        ASSERT_TRUE(Bone(L"B", 0)) << i;
    const tagMatrix moved = Translation(5, 0, 0);
    ComPtr<IBone> extra = Bone(L"Extra", 0, nullptr, &moved);
    ASSERT_TRUE(extra);
    EXPECT_EQ(IdOfBone(extra.Get()), 0);
    // Both late bones have an offset of 5, so either would show in entry 0 if its matrix were
    // written there.
    ComPtr<IBone> below = Bone(L"Below", 0, extra.Get(), &moved);
    ASSERT_TRUE(below);
    MakeAnimation(20);
    // Bones that share ID 0 each find their own key list, never the other's.
    for (IBone* bone : {extra.Get(), below.Get()}) {
        ComPtr<IUnknown> made, found;
        // The ID cannot tell these two bones apart, so the key list that comes back is identified
        // by its parent object.
        ASSERT_EQ(bone->CreateAnimKeyList(Animation(), made.put()), S_OK);
        ASSERT_EQ(bone->GetAnimKeyList(Animation(), found.put()), S_OK);
        ComPtr<IUserObject> parent;
        ASSERT_EQ(ObjectOf(found.Get())->GetParent(parent.put()), S_OK);
        EXPECT_EQ(parent.Get(), ObjectOf(bone).Get());
    }

    const tagMatrix identity = Translation(0, 0, 0);
    for (bool animated : {false, true}) {
        TransformList list;
        ASSERT_EQ(animated ? skeleton_->BuildTransformListTime(100, Animation(), list.entries, list.map, 256)
                           : skeleton_->BuildLocalTransformList(list.entries, list.map, 256),
                  S_OK);
        EXPECT_EQ(list.Marked().size(), 256u) << animated;
        // The bytes are compared, so entry 0 must be the exact identity; even a negative zero
        // would fail.
        EXPECT_EQ(std::memcmp(&list.entries[0], &identity, sizeof identity), 0) << animated;
    }
}

TEST_F(Skeletons, RemovingABranchEmptiesItsTableEntries)
{
    // The test keeps references to all three bones, so they outlive the removal. The lookups must
    // fail because the skeleton has dropped its entries for the whole branch, not because the
    // objects are gone.
    ComPtr<IBone> arm = Bone(L"Arm", 3);
    ComPtr<IBone> hand = Bone(L"Hand", 4, arm.Get());
    ComPtr<IBone> finger = Bone(L"Finger", 5, hand.Get());
    ASSERT_EQ(ObjectOf(arm.Get())->RemoveSelf(), S_OK);
    for (BYTE id : {3, 4, 5}) {
        ComPtr<IBone> found;
        EXPECT_EQ(skeleton_->GetBoneByID(id, found.put()), E_FAIL) << int(id);
    }
    // The IDs are free again.
    EXPECT_EQ(IdOfBone(Bone(L"New", 4).Get()), 4);
}

TEST_F(Skeletons, NamesAreUniqueAmongTheBonesAndFoundWithoutCase)
{
    ComPtr<IBone> left = Bone(L"Arm", 2);
    ComPtr<IBone> right = Bone(L"Arm", 3, left.Get());
    ComPtr<IBone> other = Bone(L"arm", 4);
    // A clash does not make the creation fail: the first bone keeps its name and the later one
    // gets another, which the test leaves open.
    EXPECT_EQ(NameOf(ObjectOf(left.Get()).Get()), L"Arm");
    EXPECT_NE(NameOf(ObjectOf(right.Get()).Get()), L"Arm") << "a bone below another";
    EXPECT_NE(NameOf(ObjectOf(other.Get()).Get()), L"Arm") << "a sibling in another case";
    // The bone with the highest ID counts as much as the first.
    ComPtr<IBone> tip = Bone(L"Tip", 255);
    EXPECT_NE(NameOf(ObjectOf(Bone(L"tip", 5).Get()).Get()), L"tip") << "a bone named as the one with ID 255";

    ComPtr<IBone> found;
    BSTR name = SysAllocString(L"ARM");
    EXPECT_EQ(skeleton_->GetBoneByName(name, found.put()), S_OK);
    EXPECT_EQ(found.Get(), left.Get());
    SysFreeString(name);
    name = SysAllocString(L"Leg");
    EXPECT_EQ(skeleton_->GetBoneByName(name, found.put()), E_FAIL);
    EXPECT_FALSE(found);
    SysFreeString(name);
    EXPECT_EQ(skeleton_->GetBoneByName(nullptr, found.put()), E_INVALIDARG);

    // Renaming follows the same rule; a bone outside a skeleton cannot be renamed.
    ASSERT_EQ(ObjectOf(other.Get())->SetName(L"ARM"), S_OK);
    EXPECT_NE(NameOf(ObjectOf(other.Get()).Get()), L"ARM");
    ComPtr<IUserObject> loose;
    ASSERT_EQ(top_->CreateChildByID(L"Loose", kClassBone, nullptr, loose.put()), S_OK);
    EXPECT_EQ(loose->SetName(L"Other"), E_FAIL);
}

TEST_F(Skeletons, ParentBones)
{
    ComPtr<IBone> top = Bone(L"Top", 1);
    ComPtr<IBone> nested = Bone(L"Nested", 2, top.Get());
    ComPtr<IBone> parent;
    // A top bone sits directly under the skeleton, which is no bone, and the call reports that as
    // E_NOINTERFACE.
    EXPECT_EQ(top->GetParentBone(parent.put()), E_NOINTERFACE);
    EXPECT_FALSE(parent);
    ASSERT_EQ(nested->GetParentBone(parent.put()), S_OK);
    EXPECT_EQ(parent.Get(), top.Get());
    LONG count = 0;
    ASSERT_EQ(top->get_BoneCount(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(Skeletons, CopyingASkeletonCopiesBonesAndTheirMatricesOnly)
{
    ComPtr<IUserObject> sourceObject;
    ASSERT_EQ(top_->CreateChildByID(L"Source", kClassSkeleton, nullptr, sourceObject.put()), S_OK);
    ComPtr<ISkeleton> source;
    ASSERT_EQ(sourceObject.As(&source), S_OK);
    const tagMatrix l1 = Translation(1, 2, 3), l2 = RotationZ(0.25f);
    ComPtr<IBone> root, child;
    ASSERT_EQ(source->CreateBone(nullptr, 1, const_cast<tagMatrix*>(&l1), root.put()), S_OK);
    ASSERT_EQ(root->CreateBone(nullptr, 2, const_cast<tagMatrix*>(&l2), child.put()), S_OK);
    // Socket is there to be left behind: the copy is expected to have no attachments.
    ComPtr<IUserObject> extra;
    ASSERT_EQ(ObjectOf(root.Get())->CreateChildByID(L"Socket", kClassAttachment, nullptr, extra.put()), S_OK);

    ASSERT_EQ(skeleton_->CopySkeleton(source.Get()), S_OK);
    // The refused call comes before the counts, which therefore also show that it left the copied
    // bones in place.
    EXPECT_EQ(skeleton_->CopySkeleton(nullptr), E_INVALIDARG);
    LONG bones = 0, attachments = 0;
    ASSERT_EQ(skeleton_->get_BoneTotal(&bones), S_OK);
    ASSERT_EQ(skeleton_->get_AttachmentTotal(&attachments), S_OK);
    EXPECT_EQ(bones, 2);
    EXPECT_EQ(attachments, 0);
    TransformList list;
    ASSERT_EQ(skeleton_->BuildLocalTransformList(list.entries, list.map, 256), S_OK);
    EXPECT_EQ(list.Marked(), (std::vector<int>{0, 1, 2}));
    ExpectMatrixNear(list.entries[2], Product(l2, l1), "copied child");
}

TEST_F(Skeletons, AttachmentsUnderTheSkeletonComeFirst)
{
    ComPtr<IBone> bone = Bone(L"Hand", 6);
    ComPtr<IUserObject> onBone, onSkeleton;
    // Grip is made before Origin, so the order expected further down cannot be the order of
    // creation.
    ASSERT_EQ(ObjectOf(bone.Get())->CreateChildByID(L"Grip", kClassAttachment, nullptr, onBone.put()), S_OK);
    ASSERT_EQ(skeletonObject_->CreateChildByID(L"Origin", kClassAttachment, nullptr, onSkeleton.put()), S_OK);
    ComPtr<IEnumUserObjects> list;
    LONG count = 0;
    ASSERT_EQ(skeleton_->GetAttachments(list.put(), &count), S_OK);
    EXPECT_EQ(count, 2);
    std::wstring names;
    for (;;) {
        ComPtr<IUserObject> item;
        ULONG fetched = 0;
        if (list->Next(1, item.put(), &fetched) != S_OK || !fetched)
            break;
        names += NameOf(item.Get()) + L";";
    }
    EXPECT_EQ(names, L"Origin;Grip;");
    // The bone counts its own attachment, while GetAttachments gathered both.
    LONG onBoneCount = 0;
    ASSERT_EQ(bone->get_AttachmentCount(&onBoneCount), S_OK);
    EXPECT_EQ(onBoneCount, 1);
}

} // namespace
} // namespace kinovane::testing
