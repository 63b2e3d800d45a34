/*
 * Checks that animated poses survive a change of a bone's rest matrix. The fixture hangs two key
 * lists under one bone; tests set keys, call one of the two helpers and compare snapshots of the
 * tracks or the poses computed from them. The main rule tested is that pose times local matrix is
 * the same before and after; other tests take simple moves, turns and scales whose new keys can be
 * worked out by hand. Undo tests start the history after the typical keys are set, so that a step
 * found later comes from the helper.
 */
#include "KeyframeEdits.h"

#include "KeyFrameListInterface.h"
#include "KeyListTracks.h"
#include "SkeletonTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace kinovane::testing {
namespace {

// The move goes into the last row after the turn is set, so it is not turned itself: Rotated(90,
// 0, 3, 0) still moves by (0, 3, 0).
tagMatrix Rotated(float degreesZ, float x = 0, float y = 0, float z = 0)
{
    CMat4 m;
    m.RotationXYZDegrees(0, 0, degreesZ);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

// With s 1 this is a pure move; with s 0 it has no inverse, which the bad-argument test uses.
tagMatrix Scaled(float s, float x = 0, float y = 0, float z = 0)
{
    CMat4 m = CMat4::FromScaling(s, s, s);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

// A bone "arm" with two key lists (the animations "Walk" and "Run", 20 frames
// each) and a bone "leg" without keys.
class KeyframeEditsTest : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        DeclareKeyListAnimation();
        arm_ = Bone(L"arm", 1);
        walk_ = KeysOf(arm_.Get(), L"Walk");
        run_ = KeysOf(arm_.Get(), L"Run");
    }
    // The references are dropped before the base fixture takes the tree down.
    void TearDown() override
    {
        walk_ = run_ = nullptr;
        animations_.clear();
        arm_ = nullptr;
        SkeletonTree::TearDown();
    }

    ComPtr<IAnimKeyList> KeysOf(IBone* bone, const wchar_t* animationName)
    {
        return MakeKeyList(top_.Get(), ObjectOf(bone).Get(), animationName, animations_);
    }
    static void Key(IAnimKeyList* list, KeyTrack kind, LONG frame, std::vector<float> values)
    {
        SetKey(list, kind, frame, std::move(values));
    }
    static void RotationKey(IAnimKeyList* list, LONG frame, float degreesZ)
    {
        const tagMatrix r = Rotated(degreesZ);
        Key(list, kRotate, frame, std::vector<float>(r.m, r.m + 16));
    }
    // The map merges frames keyed in more than one track and sorts them: the typical keys of
    // "Walk" give 1, 5, 9.
    static std::vector<LONG> KeyedFrames(const ListKeys& keys)
    {
        std::map<LONG, bool> frames;
        for (const auto& track : keys.tracks)
            for (const auto& key : track)
                frames[key.first] = true;
        std::vector<LONG> out;
        for (const auto& f : frames)
            out.push_back(f.first);
        return out;
    }
    static CMat4 Pose(IAnimKeyList* list, LONG frame)
    {
        CMat4 m;
        EXPECT_EQ(list->GetTransformByFrame(frame, &m), S_OK);
        return m;
    }
    // Keys at frames 1 (all three), 5 (rotation only) and 9 (translation and
    // scaling) in "Walk"; one rotation key at frame 3 in "Run".
    void TypicalKeys()
    {
        // The uneven scale (1, 2, 1) and the frames keyed in some tracks only make the split into
        // three tracks matter.
        Key(walk_.Get(), kScale, 1, {1, 2, 1});
        RotationKey(walk_.Get(), 1, 30);
        Key(walk_.Get(), kMove, 1, {0, 1, 0});
        RotationKey(walk_.Get(), 5, 90);
        Key(walk_.Get(), kMove, 9, {3, 0, -1});
        Key(walk_.Get(), kScale, 9, {2, 2, 2});
        RotationKey(run_.Get(), 3, -45);
    }

    ComPtr<IBone> arm_;
    std::vector<ComPtr<IAnimation>> animations_;
    ComPtr<IAnimKeyList> walk_, run_;
};

TEST_F(KeyframeEditsTest, TheAnimatedPoseStaysWhereItWas)
{
    const struct {
        const char* what;
        tagMatrix oldLocal, newLocal;
    } rows[] = {
        {"rest position moved up by 1", Scaled(1, 0, 1, 0), Scaled(1, 0, 2, 0)},
        {"rest turned and moved", Rotated(0, 1, 0, 0), Rotated(60, 1, 2, 3)},
        {"rest turned back", Rotated(45), Rotated(0)},
    };
    // The lists are not emptied between rows: the typical keys are set again, and default keys
    // made in "Run" by an earlier row stay and are checked as well.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TypicalKeys();
        // The expected products are taken before the call, since it overwrites the keys they come
        // from.
        std::map<IAnimKeyList*, std::map<LONG, CMat4>> posed;
        for (IAnimKeyList* list : {walk_.Get(), run_.Get()})
            for (LONG frame : KeyedFrames(Snapshot(list)))
                posed[list][frame] = Product(Pose(list, frame), row.oldLocal);

        ASSERT_EQ(UpdateAnimationKeys(ObjectOf(arm_.Get()).Get(), &row.oldLocal, &row.newLocal, TRUE, 0), S_OK);
        // In the last row the change is a turn by 45, so the key of 90 at frame 5 becomes 135;
        // with the local matrix now unturned, the product is as before.
        for (auto& [list, frames] : posed)
            for (auto& [frame, expected] : frames)
                ExpectMatrixNear(Product(Pose(list, frame), row.newLocal), expected, "frame " + std::to_string(frame));
    }
}

TEST_F(KeyframeEditsTest, MovingTheRestUpMovesTheTranslationKeysDown)
{
    Key(walk_.Get(), kMove, 2, {0, 5, 0});
    Key(walk_.Get(), kMove, 7, {1, 0, 0});
    // Old times the inverse of new is a move by (0, -1, 0), so (0, 5, 0) goes to (0, 4, 0) and (1,
    // 0, 0) to (1, -1, 0).
    const tagMatrix oldLocal = Scaled(1, 0, 1, 0), newLocal = Scaled(1, 0, 2, 0);
    ASSERT_EQ(UpdateAnimationKeys(ObjectOf(arm_.Get()).Get(), &oldLocal, &newLocal, TRUE, 0), S_OK);
    const ListKeys after = Snapshot(walk_.Get());
    const std::vector<float> two = {0, 4, 0}, seven = {1, -1, 0};
    EXPECT_EQ(after.tracks[kMove].at(2), two);
    EXPECT_EQ(after.tracks[kMove].at(7), seven);
    // The empty rotation and scaling tracks got their default key at frame 1.
    EXPECT_EQ(after.tracks[kScale].size(), 1u);
    EXPECT_EQ(after.tracks[kScale].at(1), std::vector<float>({1, 1, 1}));
    EXPECT_EQ(after.tracks[kRotate].size(), 1u);
}

TEST_F(KeyframeEditsTest, FlagsLeaveTheirTracksAlone)
{
    const struct {
        const char* what;
        tagMatrix oldLocal, newLocal;
        ULONG flags;
        bool scaleChanges, moveChanges, rotationChanges;
    } rows[] = {
        // Without translation only the rotational part counts: a pure move is nothing.
        {"a move, translation kept", Scaled(1, 0, 1, 0), Scaled(1, 0, 2, 0), kKeepTranslationKeys, false, false, false},
        {"a turn, translation kept", Rotated(0, 0, 1, 0), Rotated(90, 0, 3, 0), kKeepTranslationKeys, false, false,
         true},
        {"a scale", Scaled(2), Scaled(3), 0, true, true, false},
        // The new scale is left out: the old one lands on the translation keys.
        {"a scale, scaling kept", Scaled(2), Scaled(3), kKeepScalingKeys, false, true, false},
        {"a scale and a move, both kept", Scaled(2, 0, 1, 0), Scaled(3, 0, 4, 0),
         kKeepTranslationKeys | kKeepScalingKeys, false, false, false},
    };
    // Scaling 2 to 3 without flags is a change by 2/3: the scaling key (1, 2, 1) becomes (2/3,
    // 4/3, 2/3) and the move (0, 1, 0) becomes (0, 2/3, 0). With scaling kept the change is the
    // old scale 2 alone, so that move becomes (0, 2, 0).
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TypicalKeys();
        const ListKeys before = Snapshot(walk_.Get());
        ASSERT_EQ(UpdateAnimationKeys(ObjectOf(arm_.Get()).Get(), &row.oldLocal, &row.newLocal, TRUE, row.flags), S_OK);
        const ListKeys after = Snapshot(walk_.Get());
        // In track order, scaling, rotation, translation, which differs from the order of the
        // columns in the rows.
        const bool changes[3] = {row.scaleChanges, row.rotationChanges, row.moveChanges};
        for (KeyTrack kind : {kScale, kRotate, kMove}) {
            // Rewritten keys that should not change come back equal within rounding.
            ListKeys was, is;
            was.tracks[kind] = before.tracks[kind];
            is.tracks[kind] = after.tracks[kind];
            EXPECT_EQ(!Near(was, is), changes[kind]) << "track " << kind;
        }
    }
}

TEST_F(KeyframeEditsTest, ChangeKeyframesWritesOnlyTheKeysThatExist)
{
    // Every track has a key somewhere, so none gets a default key at frame 1 and the snapshot
    // shows just the frames set here.
    RotationKey(walk_.Get(), 4, 0);
    Key(walk_.Get(), kScale, 6, {2, 2, 2});
    Key(walk_.Get(), kMove, 6, {1, 0, 0});
    const tagMatrix change = Rotated(90, 0, 0, 5);
    ASSERT_EQ(ChangeKeyframes(root_.Get(), walk_.Get(), &change, FALSE, 0), S_OK);
    const ListKeys after = Snapshot(walk_.Get());
    // Frame 4 had a rotation key only: no scaling or translation key appears there.
    EXPECT_EQ(after.tracks[kScale].count(4), 0u);
    EXPECT_EQ(after.tracks[kMove].count(4), 0u);
    const tagMatrix turned = Rotated(90);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after.tracks[kRotate].at(4)[i], turned.m[i], 1e-5f) << "element " << i;
    // Frame 6: scale 2, then the turn and the lift: (1, 0, 0) goes to (0, 1, 5).
    EXPECT_EQ(after.tracks[kRotate].count(6), 0u) << "a frame without a rotation key keeps none";
    EXPECT_NEAR(after.tracks[kMove].at(6)[0], 0, 1e-5f);
    EXPECT_NEAR(after.tracks[kMove].at(6)[1], 1, 1e-5f);
    EXPECT_NEAR(after.tracks[kMove].at(6)[2], 5, 1e-5f);
    EXPECT_EQ(after.tracks[kScale].at(6), std::vector<float>({2, 2, 2}));
}

TEST_F(KeyframeEditsTest, EmptyTracksGetTheirDefaultKeyTransformed)
{
    // The default keys together are the identity, so the result is the change itself split into
    // its parts.
    const tagMatrix change = Scaled(2, 1, 2, 3);
    ASSERT_EQ(ChangeKeyframes(root_.Get(), walk_.Get(), &change, FALSE, 0), S_OK);
    const ListKeys after = Snapshot(walk_.Get());
    EXPECT_EQ(after.tracks[kScale].at(1), std::vector<float>({2, 2, 2}));
    EXPECT_EQ(after.tracks[kMove].at(1), std::vector<float>({1, 2, 3}));
    const tagMatrix identity = CMat4();
    // The rotation key must hold neither the scale 2 nor the move (1, 2, 3).
    EXPECT_EQ(after.tracks[kRotate].at(1), std::vector<float>(identity.m, identity.m + 16));
    // One key per track: the animation's other frames stay without keys.
    for (const auto& track : after.tracks)
        EXPECT_EQ(track.size(), 1u);
}

TEST_F(KeyframeEditsTest, OneUndoStepRestoresEveryKey)
{
    TypicalKeys();
    StartUndo();
    const ListKeys walk = Snapshot(walk_.Get()), run = Snapshot(run_.Get());
    const tagMatrix oldLocal = Rotated(0, 0, 1, 0), newLocal = Rotated(30, 2, 0, 0);
    ASSERT_EQ(UpdateAnimationKeys(ObjectOf(arm_.Get()).Get(), &oldLocal, &newLocal, TRUE, 0), S_OK);
    const ListKeys walkAfter = Snapshot(walk_.Get()), runAfter = Snapshot(run_.Get());
    // Had nothing changed, the undo check below would pass by itself.
    ASSERT_FALSE(walkAfter == walk);
    EXPECT_EQ(LastUndo(), L"Update Animation Keys");
    // A single Undo has to restore both lists, which shows that their changes share one step.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(Snapshot(walk_.Get()) == walk);
    EXPECT_TRUE(Snapshot(run_.Get()) == run);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(Near(Snapshot(walk_.Get()), walkAfter));
    EXPECT_TRUE(Near(Snapshot(run_.Get()), runAfter));
}

TEST_F(KeyframeEditsTest, WithoutUndoNothingIsRecorded)
{
    TypicalKeys();
    StartUndo();
    const tagMatrix oldLocal = Rotated(0, 0, 1, 0), newLocal = Rotated(30, 2, 0, 0);
    ASSERT_EQ(UpdateAnimationKeys(ObjectOf(arm_.Get()).Get(), &oldLocal, &newLocal, FALSE, 0), S_OK);
    // The undo group is opened even with `undo` FALSE; with no units in it, no step may be left
    // behind.
    EXPECT_EQ(LastUndo(), L"");
    const tagMatrix change = Rotated(10);
    ASSERT_EQ(ChangeKeyframes(root_.Get(), walk_.Get(), &change, FALSE, 0), S_OK);
    EXPECT_EQ(LastUndo(), L"");
    // Undo units are allowed again afterwards.
    ASSERT_EQ(ChangeKeyframes(root_.Get(), walk_.Get(), &change, TRUE, 0), S_OK);
    EXPECT_EQ(LastUndo(), L"Change Keyframes");
}

TEST_F(KeyframeEditsTest, BadArgumentsChangeNothing)
{
    TypicalKeys();
    StartUndo();
    const ListKeys before = Snapshot(walk_.Get());
    // flat fails the last inverse check; noScaleAtAll fails the earlier one, where its zero scale
    // would have to be divided out.
    const tagMatrix identity = CMat4(), flat = Scaled(0), noScaleAtAll = Scaled(0, 1, 1, 1);
    IUserObject* arm = ObjectOf(arm_.Get()).Get();
    const struct {
        const char* what;
        HRESULT result;
        std::function<HRESULT()> call;
    } rows[] = {
        {"no object", E_POINTER, [&] { return UpdateAnimationKeys(nullptr, &identity, &identity, TRUE, 0); }},
        {"no old matrix", E_POINTER, [&] { return UpdateAnimationKeys(arm, nullptr, &identity, TRUE, 0); }},
        {"no new matrix", E_POINTER, [&] { return UpdateAnimationKeys(arm, &identity, nullptr, TRUE, 0); }},
        {"a flat new matrix", E_INVALIDARG, [&] { return UpdateAnimationKeys(arm, &identity, &flat, TRUE, 0); }},
        {"a scale of zero left out", E_INVALIDARG,
         [&] { return UpdateAnimationKeys(arm, &identity, &noScaleAtAll, TRUE, kKeepScalingKeys); }},
        {"no root", E_POINTER, [&] { return ChangeKeyframes(nullptr, walk_.Get(), &identity, TRUE, 0); }},
        {"no key list", E_POINTER, [&] { return ChangeKeyframes(root_.Get(), nullptr, &identity, TRUE, 0); }},
        {"no matrix", E_POINTER, [&] { return ChangeKeyframes(root_.Get(), walk_.Get(), nullptr, TRUE, 0); }},
    };
    // The keys and the history are compared after each call, so a refusal that comes after a
    // recording or a write fails here.
    for (const auto& row : rows) {
        EXPECT_EQ(row.call(), row.result) << row.what;
        EXPECT_TRUE(Snapshot(walk_.Get()) == before) << row.what;
        EXPECT_EQ(LastUndo(), L"") << row.what;
    }
}

TEST_F(KeyframeEditsTest, AKeyListWithoutAnAnimationIsLeftAsItIs)
{
    ComPtr<IUserObject> object;
    ASSERT_EQ(ObjectOf(arm_.Get())->CreateChildByID(L"", kClassAnimKeyList, nullptr, object.put()), S_OK);
    ComPtr<IAnimKeyList> loose;
    ASSERT_EQ(object.As(&loose), S_OK);
    // The list's own frame count is set, but ChangeKeyframes() takes the count from the animation.
    // With none to ask, it returns before it records or writes anything.
    ASSERT_EQ(loose->SetNumFrames(20), S_OK);
    Key(loose.Get(), kMove, 3, {1, 1, 1});
    const ListKeys before = Snapshot(loose.Get());
    const tagMatrix change = Scaled(2, 5, 5, 5);
    EXPECT_EQ(ChangeKeyframes(root_.Get(), loose.Get(), &change, TRUE, 0), S_OK);
    EXPECT_TRUE(Snapshot(loose.Get()) == before);
}

} // namespace
} // namespace kinovane::testing
