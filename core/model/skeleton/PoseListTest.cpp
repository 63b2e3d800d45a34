// The skeleton keeps a flat list of its bones for posing and walks its tree
// again only when the tree has changed shape. These tests change the tree,
// the keys and the animations between poses and compare every pose with the
// bones' own chains, which take no list.
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "skeleton/Bone.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

tagMatrix Moved(float x, float y, float z)
{
    CMat4 m;
    m.Translation(x, y, z);
    return m;
}

// Both angles come from the one argument, so a larger value turns the matrix further about two
// axes at once: Turned(2.0f) uses 2.0 and 1.0.
tagMatrix Turned(float a)
{
    CMat4 m;
    m.RotationXYZ(a, 0.5f * a, 0);
    return m;
}

// Compares the skeleton's transform list with the world matrix each bone computes for itself.
// Bones are looked up by ID again for every comparison, not taken from bones_, so objects that an
// undo has recreated are found as well.
class PoseLists : public SkeletonTree {
protected:
    // Every bone of the skeleton is marked and placed as its own chain places
    // it, and nothing else is marked.
    void ExpectPoseOfChains(ULONG time, IAnimation* animation, const std::string& what)
    {
        tagMatrix entries[256];
        ULONG map[256];
        // A fill that is no plausible matrix, so an entry the call fails to write cannot pass by
        // chance. The map gets no such fill because clearing it is part of the call being tested.
        std::memset(entries, 0xCD, sizeof entries);
        ASSERT_EQ(skeleton_->BuildTransformListTime(time, animation, entries, map, 256), S_OK) << what;
        // Index 0 is expected from the start: the list marks it for an identity matrix though it
        // belongs to no bone. Both vectors are filled in ascending ID order, so they compare
        // without sorting.
        std::vector<int> marked, expected{0};
        for (int id = 0; id < 256; ++id)
            if (map[id] == 1)
                marked.push_back(id);
        for (int id = 1; id < 256; ++id) {
            ComPtr<IBone> bone;
            if (skeleton_->GetBoneByID(BYTE(id), bone.put()) != S_OK)
                continue;
            auto* record = dynamic_cast<CBone*>(rootRecord_->FindObject(ObjectOf(bone.Get()).Get()));
            ASSERT_TRUE(record) << what;
            tagMatrix world{}, parent{};
            ASSERT_EQ(record->GetWorldAtTime(time, animation, &world, &parent), S_OK);
            expected.push_back(id);
            ExpectMatrixNear(entries[id], world, what + ", bone " + std::to_string(id) + " at " + std::to_string(time),
                             0);
        }
        EXPECT_EQ(marked, expected) << what;
    }

    // Gives the bone three rotation and three translation keys in the animation. With turn 0.1 the
    // angles are 0.2, 0.9 and 3.0, and the translation carries both turn and frame, so bones and
    // keys all differ.
    void KeyBone(IBone* bone, IAnimation* animation, float turn)
    {
        ComPtr<IUnknown> list;
        ASSERT_EQ(bone->GetAnimKeyList(animation, list.put()), S_OK);
        ComPtr<IAnimKeyList> keys;
        ASSERT_EQ(list.As(&keys), S_OK);
        ComPtr<IUnknown> rotation, translation;
        ASSERT_EQ(keys->GetRotationList(rotation.put()), S_OK);
        ASSERT_EQ(keys->GetTranslationList(translation.put()), S_OK);
        ComPtr<IKeyFrameList> r, t;
        ASSERT_EQ(rotation.As(&r), S_OK);
        ASSERT_EQ(translation.As(&t), S_OK);
        // The gaps are uneven, 7 and 21 frames, and frame 5 stays free for the key that the test
        // later creates between the first two.
        for (LONG frame : {2, 9, 30}) {
            const tagMatrix m = Turned(turn * float(frame));
            const float place[3] = {turn, float(frame), 1};
            ASSERT_EQ(r->SetValues(frame, m.m, 16), S_OK);
            ASSERT_EQ(t->SetValues(frame, place, 3), S_OK);
        }
    }

    // Looks only at the fixture's own animation, so the key changes made through it leave the
    // second animation's keys alone. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    ComPtr<IKeyFrameList> RotationOf(IBone* bone)
    {
        ComPtr<IUnknown> list;
        EXPECT_EQ(bone->GetAnimKeyList(Animation(), list.put()), S_OK);
        return list ? Track(ObjectOf(list.Get()).Get(), kClassRotateKeyList) : nullptr;
    }

    std::vector<ComPtr<IBone>> bones_;
};

TEST_F(PoseLists, EveryChangeBetweenPosesShowsInTheNextPose)
{
    MakeAnimation(25);
    ASSERT_EQ(Animation()->put_NumFrames(40), S_OK);
    const tagMatrix up = Moved(0, 1, 0);
    bones_.push_back(Bone(L"Spine", 1, nullptr, &up));
    bones_.push_back(Bone(L"Arm", 2, bones_[0].Get(), &up));
    bones_.push_back(Bone(L"Hand", 3, bones_[1].Get(), &up));
    bones_.push_back(Bone(L"Tail", 4, nullptr, &up));
    for (size_t i = 0; i < bones_.size(); ++i)
        KeyBone(bones_[i].Get(), Animation(), 0.1f * float(i + 1));
    ComPtr<IUserObject> run;
    ASSERT_EQ(animationFolder_->CreateChildByID(L"Run", kClassAnimation, nullptr, run.put()), S_OK);
    ComPtr<IAnimation> other;
    ASSERT_EQ(run.As(&other), S_OK);
    ASSERT_EQ(other->put_NumFrames(40), S_OK);
    // Only the arm is keyed in the second animation, so its poses mix a keyed bone with bones that
    // were given no keys.
    KeyBone(bones_[1].Get(), other.Get(), -0.3f);

    // The changes run in order on one tree and are never reset, so each pose shows the sum of the
    // steps so far; reordering them changes what the later ones act on.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing changed", [] {}},
        {"a key's value",
         [&] {
             const tagMatrix m = Turned(2.0f);
             ASSERT_EQ(RotationOf(bones_[2].Get())->SetValues(9, m.m, 16), S_OK);
         }},
        {"a key between keys",
         [&] { ASSERT_EQ(RotationOf(bones_[0].Get())->CreateFrame(5, Turned(1.5f).m, 16), S_OK); }},
        {"a key removed", [&] { ASSERT_EQ(RotationOf(bones_[0].Get())->RemoveFrame(9), S_OK); }},
        {"a local matrix",
         [&] {
             tagMatrix m = Moved(3, 0, 1);
             ASSERT_EQ(bones_[1]->put_LocalMatrix(&m), S_OK);
         }},
        {"a disabled track",
         [&] {
             ComPtr<IKeyFrameListEnable> enable;
             ASSERT_EQ(RotationOf(bones_[1].Get()).As(&enable), S_OK);
             ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);
         }},
        {"the frame rate", [&] { ASSERT_EQ(Animation()->put_FPS(12), S_OK); }},
        {"a new bone", [&] { bones_.push_back(Bone(L"Finger", 7, bones_[2].Get(), &up)); }},
        {"a bone moved under another",
         [&] { ASSERT_EQ(ObjectOf(bones_[1].Get())->MoveChild(ObjectOf(bones_[2].Get()).Get(), nullptr), S_OK); }},
        {"a bone moved back",
         [&] { ASSERT_EQ(skeletonObject_->MoveChild(ObjectOf(bones_[2].Get()).Get(), nullptr), S_OK); }},
        {"a key list removed",
         [&] {
             ComPtr<IUnknown> list;
             ASSERT_EQ(bones_[3]->GetAnimKeyList(Animation(), list.put()), S_OK);
             // The bone itself stays, so it must still be marked, now placed without keys.
             ASSERT_EQ(ObjectOf(list.Get())->RemoveSelf(), S_OK);
         }},
        {"a branch removed",
         [&] {
             // The undo step has to be open before the removal, because the next change takes back
             // exactly one step.
             StartUndo();
             ASSERT_EQ(ObjectOf(bones_[1].Get())->RemoveSelf(), S_OK);
         }},
        // The branch comes back as new objects read from the step's stream.
        {"the removal undone", [&] { ASSERT_EQ(handler_->Undo(1), S_OK); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        // A failed ASSERT inside a change returns from that lambda only, so the loop must stop the
        // test itself.
        if (HasFatalFailure())
            return;
        // Both animations in turn, so that each keeps a list of its own.
        for (ULONG time : {0u, 200u, 610u, 5000u}) {
            // At the 12 frames per second set midway, 610 ms is frame 7.32, between keys, and 5000
            // ms is frame 60, past the last key and the 40 frames.
            ExpectPoseOfChains(time, Animation(), std::string(what) + ", Walk");
            ExpectPoseOfChains(time, other.Get(), std::string(what) + ", Run");
            ExpectPoseOfChains(time, nullptr, std::string(what) + ", no animation");
        }
    }
}

} // namespace
} // namespace kinovane::testing
