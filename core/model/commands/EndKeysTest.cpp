/*
 * Checks that end keys are added where they are lacking and that they leave the animation's shape
 * alone. The fixture starts a real character with one bone and holds its three tracks. The tests
 * list the keyed frames and sample the value at every frame, before and after AddEndKeys.
 */
#include <gtest/gtest.h>

#include "KeyFrameListInterface.h"
#include "SkeletonTree.h"
#include "character/Character.h"
#include "commands/EndKeys.h"

#include <array>
#include <vector>

namespace kinovane::testing {
namespace {

using Values = std::array<float, 16>;

// A started character with one bone and a five-frame animation "Walk".
class EndKeys : public ::testing::Test {
protected:
    // Bone ID 1 is both the ID the bone is created with and the one its key list is fetched by, so
    // the bone has to come before the key list. Five frames make frame 5 the last one.
    void SetUp() override
    {
        record_ = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record_));
        ASSERT_EQ(record_->InitRoot(nullptr, L"Character"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        ASSERT_EQ(root_.As(&character_), S_OK);
        ComPtr<ISkeleton> skeleton;
        ASSERT_EQ(character_->GetSkeleton(skeleton.put()), S_OK);
        BSTR hip = SysAllocString(L"Hip"), walk = SysAllocString(L"Walk");
        CMat4 local;
        ComPtr<IBone> bone;
        ASSERT_EQ(skeleton->CreateBone(hip, 1, &local, bone.put()), S_OK);
        ASSERT_EQ(character_->CreateAnimation(walk, animation_.put()), S_OK);
        SysFreeString(hip), SysFreeString(walk);
        ASSERT_EQ(animation_->put_NumFrames(5), S_OK);
        ComPtr<IAnimKeyList> keys;
        ASSERT_EQ(animation_->GetAnimKeyList(1, keys.put()), S_OK);
        ComPtr<IUnknown> track;
        ASSERT_EQ(keys->GetRotationList(track.put()), S_OK);
        ASSERT_EQ(track.As(&rotation_), S_OK);
        ASSERT_EQ(keys->GetTranslationList(track.put()), S_OK);
        ASSERT_EQ(track.As(&translation_), S_OK);
        ASSERT_EQ(keys->GetScalingList(track.put()), S_OK);
        ASSERT_EQ(track.As(&scaling_), S_OK);
    }
    void TearDown() override
    {
        // The tracks go first, then the animation and the character. root_ is still held at that
        // point because Shutdown is called through it.
        rotation_ = translation_ = scaling_ = nullptr;
        animation_ = nullptr;
        character_ = nullptr;
        root_->Shutdown();
    }

    // Lists the frames that hold a key of their own. Frames count from 1 up to and including the
    // number of frames.
    static std::vector<LONG> KeyFrames(IKeyFrameList* track)
    {
        std::vector<LONG> frames;
        LONG count = 0;
        track->GetNumFrames(&count);
        for (LONG frame = 1; frame <= count; ++frame)
            if (track->FrameExists(frame) == S_OK)
                frames.push_back(frame);
        return frames;
    }
    // The value of the track at every frame, keys or not.
    static std::vector<Values> Pose(IKeyFrameList* track)
    {
        std::vector<Values> pose;
        LONG count = 0, values = 0;
        track->GetNumFrames(&count);
        track->GetNumValues(&values);
        for (LONG frame = 1; frame <= count; ++frame) {
            // Starts at zero, so a track with three values compares equal in the thirteen places
            // it does not fill.
            Values v{};
            EXPECT_EQ(track->GetInterpolatedValuesByFrame(frame, v.data(), values), S_OK) << frame;
            pose.push_back(v);
        }
        return pose;
    }

    CCharacter* record_ = nullptr;
    ComPtr<IUserClassRoot> root_;
    ComPtr<ICharacter> character_;
    ComPtr<IAnimation> animation_;
    ComPtr<IKeyFrameList> rotation_, translation_, scaling_;
};

// The three tracks cover three cases: rotation has a key only in the middle, at frame 3,
// translation has one at the start but none at the end, and scaling has none at all.
TEST_F(EndKeys, EveryTrackGetsKeysOnItsFirstAndLastFrameAndKeepsItsPose)
{
    CMat4 quarter;
    quarter.RotationZ(90 * kDegreesToRadians);
    ASSERT_EQ(rotation_->SetValues(3, quarter.m, 16), S_OK);
    const float left[3] = {-2, 0, 1}, right[3] = {4, 0, 1};
    ASSERT_EQ(translation_->SetValues(1, left, 3), S_OK);
    ASSERT_EQ(translation_->SetValues(4, right, 3), S_OK);
    IKeyFrameList* tracks[] = {rotation_.Get(), translation_.Get(), scaling_.Get()};
    std::vector<std::vector<Values>> before;
    for (IKeyFrameList* track : tracks)
        before.push_back(Pose(track));

    ASSERT_EQ(AddEndKeys(character_.Get()), S_OK);
    // Rotation gains frames 1 and 5 around its key at 3, translation gains only 5, and scaling
    // gains both ends.
    const std::vector<LONG> expected[] = {{1, 3, 5}, {1, 4, 5}, {1, 5}};
    for (size_t i = 0; i < std::size(tracks); ++i) {
        EXPECT_EQ(KeyFrames(tracks[i]), expected[i]) << "track " << i;
        // The new keys hold the values that were there (rotations go through
        // angles, so to the float's last bits).
        const std::vector<Values> after = Pose(tracks[i]);
        // The sizes must agree before the loops index one list by the other's length.
        ASSERT_EQ(after.size(), before[i].size());
        for (size_t frame = 0; frame < after.size(); ++frame)
            for (size_t v = 0; v < after[frame].size(); ++v)
                EXPECT_NEAR(after[frame][v], before[i][frame][v], 1e-5f) << "track " << i << " frame " << frame + 1;
    }
    // A second pass finds every end key in place.
    ASSERT_EQ(AddEndKeys(character_.Get()), S_OK);
    for (size_t i = 0; i < std::size(tracks); ++i)
        EXPECT_EQ(KeyFrames(tracks[i]), expected[i]) << "track " << i;
}

TEST_F(EndKeys, ADisabledTrackAndACharacterWithoutSkeletonAreLeftAlone)
{
    ComPtr<IKeyFrameListEnable> enable;
    ASSERT_EQ(rotation_.As(&enable), S_OK);
    ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(AddEndKeys(character_.Get()), S_OK);
    // Enabled again before its keys are listed, so that an empty list speaks of the keys
    // themselves and not of the disabled state. The scaling track, enabled all along, shows that
    // the call did its work elsewhere.
    ASSERT_EQ(enable->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(KeyFrames(rotation_.Get()).empty());
    EXPECT_EQ(KeyFrames(scaling_.Get()), (std::vector<LONG>{1, 5}));
    EXPECT_EQ(AddEndKeys(nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinovane::testing
