// The transform tools' key correction on a real skeleton, beside the model's
// own compensation run on the same cases, so that the two cannot drift.
#include "KeyCorrection.h"

#include "KeyListTracks.h"
#include "KeyframeEdits.h"
#include "SkeletonTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using xformtools::CorrectAnimationKeys;
using xformtools::CorrectKeyList;
using xformtools::kLeaveScaling;
using xformtools::kLeaveTranslation;

// Scales first, then turns about z. The translation is written straight into the last row, so
// neither the scale nor the turn changes it. A scale of 0 gives a matrix without an inverse, which
// the refusal test relies on.
tagMatrix Placed(float degreesZ, float scale, float x, float y, float z)
{
    CMat4 m;
    m.RotationXYZDegrees(0, 0, degreesZ);
    CMat4 s = CMat4::FromScaling(scale, scale, scale);
    s.Multiply(m);
    s.m[12] = x, s.m[13] = y, s.m[14] = z;
    return s;
}

// A root bone "hip" with the animations "Walk" and "Run" (20 frames each,
// keys at a few frames) and a child "leg" whose key list has no keys.
class KeyCorrectionTest : public SkeletonTree {
protected:
    // The keys are spread so that tracks disagree about their frames. Walk has all three tracks at
    // frame 1, only a rotation at 5, and no rotation at 9; Run has no scaling key, a rotation at 3
    // and a translation at 12. Frames with a key in just some tracks make the correction use
    // in-between values for the others.
    void SetUp() override
    {
        SkeletonTree::SetUp();
        DeclareKeyListAnimation();
        const tagMatrix hipRest = Placed(0, 1, 0, 1, 0);
        hip_ = Bone(L"hip", 1, nullptr, &hipRest);
        leg_ = Bone(L"leg", 2, hip_.Get());
        walk_ = KeysOf(hip_.Get(), L"Walk");
        run_ = KeysOf(hip_.Get(), L"Run");
        legWalk_ = KeysOf(leg_.Get(), L"LegWalk");
        Key(walk_.Get(), kScale, 1, {1, 2, 1});
        Turn(walk_.Get(), 1, 30);
        Key(walk_.Get(), kMove, 1, {0, 1, 0});
        Turn(walk_.Get(), 5, 90);
        Key(walk_.Get(), kMove, 9, {3, 0, -1});
        Key(walk_.Get(), kScale, 9, {2, 2, 2});
        Turn(run_.Get(), 3, -45);
        Key(run_.Get(), kMove, 12, {0, 0, 4});
    }
    // The key lists, animations and bones are let go before the base class takes down the tree
    // they belong to.
    void TearDown() override
    {
        walk_ = run_ = legWalk_ = nullptr;
        animations_.clear();
        hip_ = leg_ = nullptr;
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
    static void Turn(IAnimKeyList* list, LONG frame, float degreesZ)
    {
        const tagMatrix r = Placed(degreesZ, 1, 0, 0, 0);
        Key(list, kRotate, frame, std::vector<float>(r.m, r.m + 16));
    }
    // The order Walk, Run, LegWalk is fixed, because Near and Same compare two snapshots index by
    // index.
    std::vector<ListKeys> All() { return {Snapshot(walk_.Get()), Snapshot(run_.Get()), Snapshot(legWalk_.Get())}; }
    // Compares with a tolerance, for keys that were computed in two different ways. The inner call
    // needs its namespace: this member hides the Near that takes two single lists.
    static bool Near(const std::vector<ListKeys>& a, const std::vector<ListKeys>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (!testing::Near(a[i], b[i]))
                return false;
        return a.size() == b.size();
    }
    // Compares exactly, frames and values alike. It serves where keys must be the very ones from
    // before, after an undo or a refused call, and rounding would be no excuse.
    static bool Same(const std::vector<ListKeys>& a, const std::vector<ListKeys>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            for (int kind = 0; kind < 3; ++kind)
                if (a[i].tracks[kind] != b[i].tracks[kind])
                    return false;
        return a.size() == b.size();
    }
    static CMat4 Pose(IAnimKeyList* list, LONG frame)
    {
        CMat4 m;
        EXPECT_EQ(list->GetTransformByFrame(frame, &m), S_OK);
        return m;
    }
    // Every keyed frame of the list, with the animated transform at it.
    static std::map<LONG, tagMatrix> Posed(IAnimKeyList* list, const tagMatrix& local)
    {
        std::map<LONG, tagMatrix> posed;
        const ListKeys keys = Snapshot(list);
        // A frame keyed in several tracks is posed again and lands on the same entry, so Walk
        // gives frames 1, 5 and 9 and Run gives 3 and 12.
        for (const auto& track : keys.tracks)
            for (const auto& key : track)
                posed[key.first] = Product(Pose(list, key.first), local);
        return posed;
    }
    tagMatrix LocalOf(IBone* bone)
    {
        tagMatrix m{};
        EXPECT_EQ(bone->get_LocalMatrix(&m), S_OK);
        return m;
    }

    ComPtr<IBone> hip_, leg_;
    std::vector<ComPtr<IAnimation>> animations_;
    ComPtr<IAnimKeyList> walk_, run_, legWalk_;
};

// Both compensations on the same keys: the model's first, undone, then the
// plug-in's; the keys they leave must agree, on a keyed and a keyless bone.
TEST_F(KeyCorrectionTest, AgreesWithTheModelsCompensation)
{
    // Each flag is covered alone, and one row has none. CorrectAnimationKeys works from the
    // matrices it is given and does not read the bone's own, so the rows can be applied to hip and
    // leg without setting a local matrix.
    const struct {
        const char* what;
        tagMatrix oldLocal, newLocal;
        ULONG flags;
    } rows[] = {
        {"moved up by 10", Placed(0, 1, 0, 1, 0), Placed(0, 1, 0, 11, 0), kLeaveScaling},
        {"turned and moved", Placed(0, 1, 1, 0, 0), Placed(60, 1, 1, 2, 3), kLeaveScaling},
        {"scaled, scaling left", Placed(0, 2, 0, 0, 0), Placed(20, 3, 0, 1, 0), kLeaveScaling},
        {"scaled, every track", Placed(0, 2, 0, 0, 0), Placed(0, 3, 1, 0, 0), 0},
        {"turned, translation left", Placed(0, 1, 0, 1, 0), Placed(90, 1, 0, 3, 0), kLeaveTranslation},
    };
    StartUndo();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<ListKeys> before = All();
        for (IBone* bone : {hip_.Get(), leg_.Get()})
            ASSERT_EQ(UpdateAnimationKeys(ObjectOf(bone).Get(), &row.oldLocal, &row.newLocal, TRUE, row.flags), S_OK);
        const std::vector<ListKeys> model = All();
        // Guards the comparison below: if the model's compensation changed nothing, a plug-in that
        // did nothing would agree with it.
        ASSERT_FALSE(Near(model, before));
        // Each bone's call is an undo step of its own, so two steps take back both bones. The
        // exact check that follows makes sure the plug-in starts from the same keys as the model
        // did.
        ASSERT_EQ(handler_->Undo(2), S_OK);
        ASSERT_TRUE(Same(All(), before));
        for (IBone* bone : {hip_.Get(), leg_.Get()})
            ASSERT_EQ(CorrectAnimationKeys(bone, &row.oldLocal, &row.newLocal, TRUE, row.flags), S_OK);
        EXPECT_TRUE(Near(All(), model));
        ASSERT_EQ(handler_->Undo(2), S_OK);
        ASSERT_TRUE(Same(All(), before));
    }
}

TEST_F(KeyCorrectionTest, AMovedRootKeepsItsAnimatedPoseAtEveryKeyFrame)
{
    // The poses have to be recorded with the old matrix before any key changes. The hip goes from
    // y = 1 to y = 11, so Walk's translation at frame 1 goes from 1 to -9, and the posed height
    // stays 1 + 1 = -9 + 11 = 2. The move changes no scale, so leaving the scaling track out costs
    // nothing here.
    const tagMatrix oldLocal = LocalOf(hip_.Get());
    tagMatrix newLocal = oldLocal;
    newLocal.m[13] += 10;
    std::map<IAnimKeyList*, std::map<LONG, tagMatrix>> posed;
    for (IAnimKeyList* list : {walk_.Get(), run_.Get()})
        posed[list] = Posed(list, oldLocal);
    ASSERT_EQ(hip_->put_LocalMatrix(&newLocal), S_OK);
    ASSERT_EQ(CorrectAnimationKeys(hip_.Get(), &oldLocal, &newLocal, TRUE, kLeaveScaling), S_OK);
    // At frame 5 Walk has no translation key, yet its pose must hold too: the keys around it, at 1
    // and 9, are both shifted by the same -10.
    for (auto& [list, frames] : posed) {
        ASSERT_FALSE(frames.empty());
        for (auto& [frame, expected] : frames)
            ExpectMatrixNear(Product(Pose(list, frame), newLocal), expected, "frame " + std::to_string(frame));
    }
    // Frames without a key in any track were not given one.
    EXPECT_EQ(TrackOf(walk_.Get(), kMove)->FrameExists(5), S_FALSE);
    EXPECT_EQ(TrackOf(run_.Get(), kMove)->FrameExists(3), S_FALSE);
}

TEST_F(KeyCorrectionTest, ABoneWithoutKeysGetsKeysAtFrameOne)
{
    // The new matrix both turns and moves, so each of the two handled tracks has something to take
    // back. Its scale is 1, which lets the pose come out whole although scaling is left out.
    const tagMatrix oldLocal = LocalOf(leg_.Get()), newLocal = Placed(90, 1, 0, 10, 0);
    ASSERT_EQ(CorrectAnimationKeys(leg_.Get(), &oldLocal, &newLocal, TRUE, kLeaveScaling), S_OK);
    const ListKeys keys = Snapshot(legWalk_.Get());
    EXPECT_TRUE(keys.tracks[kScale].empty()) << "the scaling track is left alone";
    // One key each: CorrectKeyList creates the default at frame 1 and then corrects it in place,
    // and finds no other keyed frame.
    ASSERT_EQ(keys.tracks[kRotate].size(), 1u);
    ASSERT_EQ(keys.tracks[kMove].size(), 1u);
    // The keys undo the new rest pose: key x new local is the old local.
    ExpectMatrixNear(Product(Pose(legWalk_.Get(), 1), newLocal), oldLocal, "frame 1");
}

TEST_F(KeyCorrectionTest, OneUndoStepRestoresKeysAndMatrix)
{
    StartUndo();
    const std::vector<ListKeys> before = All();
    const tagMatrix oldLocal = LocalOf(hip_.Get()), newLocal = Placed(45, 1, 2, 1, 0);
    IUserObject* hip = ObjectOf(hip_.Get()).Get();
    // The outer group stands for a tool's own. The group that CorrectAnimationKeys opens closes
    // inside it, so the matrix and the keys become one step under the outer name.
    ASSERT_EQ(hip->BeginUndoGroup(L"Move Object"), S_OK);
    tagMatrix put = newLocal;
    ASSERT_EQ(hip_->put_LocalMatrix(&put), S_OK);
    ASSERT_EQ(CorrectAnimationKeys(hip_.Get(), &oldLocal, &newLocal, TRUE, kLeaveScaling), S_OK);
    ASSERT_EQ(hip->EndUndoGroup(TRUE), S_OK);
    EXPECT_EQ(LastUndo(), L"Move Object");
    // Without a visible change first, the restored keys below would prove nothing.
    ASSERT_FALSE(Near(All(), before));
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(Same(All(), before));
    ExpectMatrixNear(LocalOf(hip_.Get()), oldLocal, "rest after undo", 0);
}

TEST_F(KeyCorrectionTest, WithoutUndoNoStepIsRecorded)
{
    StartUndo();
    const tagMatrix oldLocal = LocalOf(hip_.Get()), newLocal = Placed(0, 1, 0, 5, 0);
    ASSERT_EQ(CorrectAnimationKeys(hip_.Get(), &oldLocal, &newLocal, FALSE, kLeaveScaling), S_OK);
    EXPECT_EQ(LastUndo(), L"");
    // Undo units flow again afterwards.
    ASSERT_EQ(CorrectAnimationKeys(hip_.Get(), &newLocal, &oldLocal, TRUE, kLeaveScaling), S_OK);
    EXPECT_EQ(LastUndo(), L"Update Animation Keys");
}

TEST_F(KeyCorrectionTest, RefusedCallsChangeNothing)
{
    StartUndo();
    const std::vector<ListKeys> before = All();
    // Both have a scale of 0 but are refused at different places: without flags the determinant
    // check stops flat, while with kLeaveScaling the row length check stops flatMoved before it is
    // divided.
    const tagMatrix identity = CMat4(), flat = Placed(0, 0, 0, 0, 0), flatMoved = Placed(0, 0, 1, 1, 1);
    // A usable correction, so that each CorrectKeyList row fails for its one null argument alone.
    const tagMatrix change = Placed(10, 1, 0, 0, 0);
    // The calls run while this array is being filled, not in the loop below, so the snapshot has
    // to be taken above it.
    const struct {
        const char* what;
        HRESULT result;
        HRESULT got;
    } rows[] = {
        {"no bone", E_POINTER, CorrectAnimationKeys(nullptr, &identity, &identity, TRUE, 0)},
        {"no old matrix", E_POINTER, CorrectAnimationKeys(hip_.Get(), nullptr, &identity, TRUE, 0)},
        {"no new matrix", E_POINTER, CorrectAnimationKeys(hip_.Get(), &identity, nullptr, TRUE, 0)},
        {"a flat new matrix", E_INVALIDARG, CorrectAnimationKeys(hip_.Get(), &identity, &flat, TRUE, 0)},
        {"a zero scale left out", E_INVALIDARG,
         CorrectAnimationKeys(hip_.Get(), &identity, &flatMoved, TRUE, kLeaveScaling)},
        {"no root", E_POINTER, CorrectKeyList(nullptr, walk_.Get(), &change, TRUE, 0)},
        {"no key list", E_POINTER, CorrectKeyList(root_.Get(), nullptr, &change, TRUE, 0)},
        {"no correction", E_POINTER, CorrectKeyList(root_.Get(), walk_.Get(), nullptr, TRUE, 0)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.got, row.result) << row.what;
    // The refusals come before the first write and before an undo group is opened, so neither keys
    // nor undo steps may differ.
    EXPECT_TRUE(Same(All(), before));
    EXPECT_EQ(LastUndo(), L"");
}

} // namespace
} // namespace kinovane::testing
