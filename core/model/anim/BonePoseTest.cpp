/*
 * Checks the conversion of frames to times, the key transform of one bone and the posing of a bone
 * chain. Expected matrices are built as written-out products of simple factors and compared
 * element by element within a small tolerance. The track helper supplies real key tracks, so the
 * tests also run through the reading of keys.
 */
#include <gtest/gtest.h>

#include "anim/BonePose.h"

#include <array>
#include <vector>

namespace kinovane {
namespace {

constexpr float kPi = 3.14159265358979323846f;

void ExpectNear(const tagMatrix& a, const tagMatrix& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << what << " element " << i;
}

// Multiplies from left to right starting at the identity, so the factors are listed in the order
// of the formula, such as key, local, parent.
CMat4 Product(std::initializer_list<CMat4> factors)
{
    CMat4 result;
    for (const CMat4& f : factors)
        result.Multiply(f);
    return result;
}

CMat4 Rz(float a)
{
    CMat4 m;
    m.RotationZ(a);
    return m;
}

CMat4 Rx(float a)
{
    CMat4 m;
    m.RotationX(a);
    return m;
}

CMat4 T(float x, float y, float z)
{
    CMat4 m;
    m.Translation(x, y, z);
    return m;
}

// The three tracks of one bone with one key each at `frame` and the
// identity/zero/unit at frame 1, over ten frames.
struct Tracks {
    CKeyTrack rotation{KeyTrackKind::Rotation}, scaling{KeyTrackKind::Scaling}, translation{KeyTrackKind::Translation};

    Tracks(int32_t frame, const CMat4& r, std::array<float, 3> s, std::array<float, 3> t)
    {
        // The length is set before keys are made so that the frames used below lie within the
        // tracks.
        for (CKeyTrack* track : {&rotation, &scaling, &translation})
            track->SetNumFrames(10);
        rotation.CreateKey(1, nullptr, CMat4().m, 16);
        scaling.CreateKey(1, nullptr, nullptr, 0);
        translation.CreateKey(1, nullptr, nullptr, 0);
        rotation.SetValues(frame, r.m, 16);
        scaling.SetValues(frame, s.data(), 3);
        translation.SetValues(frame, t.data(), 3);
    }
    // The view points into this object, so the Tracks must outlive each pose that uses it.
    BoneTracks View() const { return {&rotation, &scaling, &translation}; }
};

TEST(BonePose, FramesBecomeTimesByTruncation)
{
    // Frame 10 at 24 gives 416.67 and becomes 416, where rounding would give 417. A rate of 0
    // gives time 0 instead of a division by zero.
    const struct {
        int32_t frame;
        float fps;
        ULONG time;
    } cases[] = {{1, 30, 33}, {3, 30, 100}, {10, 24, 416}, {0, 30, 0}, {5, 0, 0}, {7, 20, 350}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameToTime(c.frame, c.fps), c.time) << c.frame << " at " << c.fps;
}

TEST(BonePose, KeyTransformIsScaleThenRotationThenTranslation)
{
    const Tracks tracks(5, Rz(kPi / 2), {2, 3, 4}, {10, 20, 30});
    const CMat4 expected = Product({CMat4::FromScaling(2, 3, 4), Rz(kPi / 2), T(10, 20, 30)});
    ExpectNear(KeyTransformAtFrame(tracks.View(), 5), expected, "at the key");
    // At 1 frame per second, 5000 ms is exactly frame 5, so the result must equal the key itself.
    ExpectNear(KeyTransformAtTime(tracks.View(), 5000, 1), expected, "at its time");
    // Frames the tracks refuse keep every default.
    ExpectNear(KeyTransformAtFrame(tracks.View(), 0), CMat4(), "frame 0");
    ExpectNear(KeyTransformAtFrame(tracks.View(), 11), CMat4(), "past the end");
    // A missing track keeps its default.
    ExpectNear(KeyTransformAtFrame({&tracks.rotation, nullptr, nullptr}, 5), Rz(kPi / 2), "rotation only");
}

TEST(BonePose, ABoneChainIsKeyTimesLocalTimesItsParent)
{
    const Tracks root(4, Rz(kPi / 2), {1, 1, 1}, {0, 0, 5});
    const Tracks middle(4, Rx(kPi / 3), {2, 2, 2}, {1, 0, 0});
    const Tracks tip(4, CMat4(), {1, 1, 1}, {0, 3, 0});
    // The second number is an index into this list, not a bone ID: the tip's parent 1 is the bone
    // with ID 7.
    const std::vector<PoseBone> bones = {
        {1, -1, T(0, 1, 0), root.View()},
        {7, 0, T(0, 2, 0), middle.View()},
        {3, 1, Rz(kPi / 4), tip.View()},
        {9, 0, T(1, 0, 0), {}}, // a bone without keys rests relative to its parent
    };
    std::array<tagMatrix, 256> entries;
    std::array<DWORD, 256> boneMap;
    // A nonzero filling shows that the call clears the marks of IDs that no bone uses.
    boneMap.fill(7);
    const float fps = 10;
    PoseSkeletonAtTime(bones, true, FrameToTime(4, fps), fps, entries, boneMap);

    const CMat4 w1 = Product({Rz(kPi / 2), T(0, 0, 5), T(0, 1, 0)});
    const CMat4 w7 = Product({CMat4::FromScaling(2, 2, 2), Rx(kPi / 3), T(1, 0, 0), T(0, 2, 0), w1});
    const CMat4 w3 = Product({T(0, 3, 0), Rz(kPi / 4), w7});
    const CMat4 w9 = Product({T(1, 0, 0), w1});
    ExpectNear(entries[1], w1, "root");
    ExpectNear(entries[7], w7, "middle");
    ExpectNear(entries[3], w3, "tip");
    ExpectNear(entries[9], w9, "resting");
    ExpectNear(entries[0], CMat4(), "no bone");
    for (size_t id = 0; id < boneMap.size(); ++id)
        EXPECT_EQ(boneMap[id], DWORD(id == 0 || id == 1 || id == 3 || id == 7 || id == 9)) << id;

    // The rest pose ignores the keys.
    PoseSkeletonAtTime(bones, false, 0, fps, entries, boneMap);
    // With identity keys the tip is the product of the three local matrices, from the tip up to
    // the root.
    ExpectNear(entries[3], Product({Rz(kPi / 4), T(0, 2, 0), T(0, 1, 0)}), "rest tip");
}

TEST(BonePose, BonesBeyondTheArraysAreSkipped)
{
    // The arrays hold four entries, so ID 5 is skipped while ID 1 is placed. The map starts
    // uninitialized, so its zeros must come from the call.
    const std::vector<PoseBone> bones = {{1, -1, T(0, 1, 0), {}}, {5, 0, T(0, 1, 0), {}}};
    std::array<tagMatrix, 4> entries;
    std::array<DWORD, 4> boneMap;
    PoseSkeletonAtTime(bones, false, 0, 30, entries, boneMap);
    EXPECT_EQ(boneMap[0], 1u);
    EXPECT_EQ(boneMap[1], 1u);
    EXPECT_EQ(boneMap[2] + boneMap[3], 0u);
}

} // namespace
} // namespace kinovane
