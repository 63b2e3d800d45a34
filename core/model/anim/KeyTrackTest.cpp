/*
 * Checks a CKeyTrack through its public calls: keys are made, edited, looked up, appended, saved
 * and loaded, and the answers are compared with worked values or with a plain sorted list of
 * frames. Small helpers build a track, read back its chain of keys and save it to a rewound memory
 * stream; the tests share no state, since each builds its own tracks. The longer tests look keys
 * up between edits, so that the sorted frames a lookup leaves behind meet the next change. Damaged
 * payloads are put together byte by byte, because a track could not be made to save them.
 */
#include <gtest/gtest.h>

#include "anim/FrameTime.h"
#include "anim/KeyTrack.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

namespace kinovane {
namespace {

constexpr float kPi = 3.14159265358979323846f;

struct Vec {
    float x, y, z;
};

// Adds the keys through SetValues in the order listed, which need not ascend, so a test can also
// check that the links come out sorted. It passes three numbers a key and so serves scaling and
// translation tracks. The checks are EXPECT rather than ASSERT because a fatal gtest assertion
// can't be used in a function that returns a value.
CKeyTrack Track(KeyTrackKind kind, int32_t frames, std::initializer_list<std::pair<int32_t, Vec>> keys)
{
    CKeyTrack track(kind);
    EXPECT_EQ(track.SetNumFrames(frames), S_OK);
    for (const auto& [frame, v] : keys) {
        const float values[3] = {v.x, v.y, v.z};
        EXPECT_EQ(track.SetValues(frame, values, 3), S_OK);
    }
    return track;
}

// Walks the chain from FirstKey through NextKey until -1 and returns the frames in the order met.
// Nothing is sorted here, so a link out of order shows in the result.
std::vector<int32_t> Keys(const CKeyTrack& track)
{
    std::vector<int32_t> keys;
    for (int32_t k = track.FirstKey(); k >= 0;) {
        keys.push_back(k);
        // Starts at -1 so that a failing NextKey that writes nothing ends the walk instead of
        // repeating it.
        int32_t next = -1;
        EXPECT_EQ(track.NextKey(k, &next), S_OK);
        k = next;
    }
    return keys;
}

// The x value stored at a key. The tests often give each key its own frame number as x, so this
// tells which original key now sits at a frame after moves, mirroring or scaling.
float KeyX(const CKeyTrack& track, int32_t frame)
{
    float v[3] = {};
    EXPECT_EQ(track.GetValues(frame, v, 3), S_OK) << "frame " << frame;
    return v[0];
}

// A matrix made from angles has exact zeros and ones outside its 3 x 3 part, so keys made with it
// leave a rotation track in its nine-number form until a test alters one of the other numbers.
CMat4 RotationMatrix(float ax, float ay, float az)
{
    CMat4 m;
    m.RotationXYZ(ax, ay, az);
    return m;
}

TEST(KeyTrack, TracksWithoutKeysGiveTheirDefaultsEverywhere)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        KeyTrackKind kind;
        std::vector<float> expected;
    } cases[] = {
        {KeyTrackKind::Rotation, std::vector<float>(identity, identity + 16)},
        {KeyTrackKind::Scaling, {1, 1, 1}},
        {KeyTrackKind::Translation, {0, 0, 0}},
    };
    // A buffer of 16 is passed for the three-number kinds too: more room than NumValues() is
    // accepted, and just the first NumValues() numbers are compared.
    for (const auto& c : cases) {
        CKeyTrack track(c.kind);
        EXPECT_EQ(track.NumFrames(), -1);
        ASSERT_EQ(track.SetNumFrames(10), S_OK);
        for (int32_t frame : {1, 5, 10}) {
            float values[16] = {};
            ASSERT_EQ(track.ValueAtFrame(frame, values, 16), S_OK);
            EXPECT_EQ(std::vector<float>(values, values + track.NumValues()), c.expected) << frame;
        }
        // At 30 frames per second these times are frame 0 raised to 1, frame 7 (7.5 truncated) and
        // frame 3000, far past the 10 frames. The last one shows that a time beyond the end is
        // answered, where a frame beyond the end is an error.
        for (ULONG time : {0u, 250u, 100000u}) {
            float values[16] = {};
            ASSERT_EQ(track.ValueAtTime(time, 30, values, 16), S_OK);
            EXPECT_EQ(std::vector<float>(values, values + track.NumValues()), c.expected) << time;
        }
    }
}

TEST(KeyTrack, ValueByFrameHoldsTheEndsAndLerpsBetweenKeys)
{
    // Between the keys the weight is the share of the frames covered. Frame 7 lies (7 - 5) / (10 -
    // 5) = 0.4 of the way, so x is 10 + 0.4 x 10 = 14, y is 0.4 x 5 = 2 and z is -5 + 0.4 x 10 =
    // -1.
    const CKeyTrack track = Track(KeyTrackKind::Translation, 20, {{5, {10, 0, -5}}, {10, {20, 5, 5}}});
    const struct {
        int32_t frame;
        HRESULT hr;
        Vec expected;
    } cases[] = {
        {1, S_OK, {10, 0, -5}}, {4, S_OK, {10, 0, -5}}, {5, S_OK, {10, 0, -5}}, {7, S_OK, {14, 2, -1}},
        {9, S_OK, {18, 4, 3}},  {10, S_OK, {20, 5, 5}}, {11, S_OK, {20, 5, 5}}, {20, S_OK, {20, 5, 5}},
        {0, E_INVALIDARG, {}},  {21, E_INVALIDARG, {}}, {-3, E_INVALIDARG, {}},
    };
    for (const auto& c : cases) {
        float v[3] = {};
        EXPECT_EQ(track.ValueAtFrame(c.frame, v, 3), c.hr) << c.frame;
        if (c.hr != S_OK)
            continue;
        EXPECT_NEAR(v[0], c.expected.x, 1e-5f) << c.frame;
        EXPECT_NEAR(v[1], c.expected.y, 1e-5f) << c.frame;
        EXPECT_NEAR(v[2], c.expected.z, 1e-5f) << c.frame;
    }
    // Two numbers are too few for a translation; the call has to refuse the buffer rather than
    // fill part of it.
    float few[2];
    EXPECT_EQ(track.ValueAtFrame(7, few, 2), E_INVALIDARG);
}

TEST(KeyTrack, ValueByTimeFollowsTheFrameOfTheTimeAndTheKeysTimes)
{
    // 20 frames per second: frame f stands at f x 50 ms.
    const CKeyTrack track = Track(KeyTrackKind::Scaling, 10, {{2, {0, 0, 0}}, {3, {10, 20, 30}}, {6, {40, 0, 0}}});
    // The frame picks the pair of keys, but the weight comes from the unrounded time. 225 ms is
    // frame 4 (4.5 truncated), between the keys at 150 and 300 ms; the weight is 75 / 150 = 0.5
    // and x is 10 + 0.5 x 30 = 25. Weighting by whole frames would give a third instead of a half.
    // The huge time at a rate of 1e9 is far beyond what an int32_t frame can hold and must still
    // end on the last key.
    const struct {
        ULONG time;
        float fps;
        float x;
    } cases[] = {
        {0, 20, 0},   // before frame 1: the first key
        {99, 20, 0},  // still frame 1
        {100, 20, 0}, // frame 2, weight 0
        {125, 20, 5}, // halfway to frame 3
        {149, 20, 9.8f},
        {150, 20, 10},  // on the key at 3
        {225, 20, 25},  // between 3 (150 ms) and 6 (300 ms)
        {300, 20, 40},  // on the last key
        {5000, 20, 40}, // past the last key and the last frame
        {0xFFFFFFFF, 1e9f, 40},
        {250, 10, 5}, // 10 fps: frame 2 at 200 ms, frame 3 at 300 ms
    };
    for (const auto& c : cases) {
        float v[3] = {};
        ASSERT_EQ(track.ValueAtTime(c.time, c.fps, v, 3), S_OK) << c.time;
        EXPECT_NEAR(v[0], c.x, 1e-4f) << c.time;
    }
}

TEST(KeyTrack, TimesBecomeFramesWithinOneAndTheLimitWhateverTheRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The third argument of FrameOfTime is the highest frame it may return, 1000 here. 700 ms at
    // 30 frames per second is exactly frame 21, so a product that came out a hair low would
    // truncate to 20. A negative or NaN rate gives frame 1. With an infinite rate, time 0 makes 0
    // x infinity, which is NaN and gives 1, while 5 ms gives infinity and stops at the limit.
    const struct {
        ULONG time;
        float fps;
        int32_t frame;
    } cases[] = {
        // Times on a frame give that frame.
        {0, 20, 1},
        {50, 20, 1},
        {99, 20, 1},
        {100, 20, 2},
        {149, 20, 2},
        {150, 20, 3},
        {300, 10, 3},
        {350, 20, 7},
        {700, 30, 21},
        {1000, 20, 20},
        {999, 25, 24},
        {1000, 25, 25},
        {0xFFFFFFFF, 1e9f, 1000},
        // Rates that are no rate.
        {500, -20, 1},
        {500, nan, 1},
        {0, inf, 1},
        {5, inf, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameOfTime(c.time, c.fps, 1000), c.frame) << c.time << " ms at " << c.fps;
}

TEST(KeyTrack, RotationsSlerpToPureRotationsButCopyTheEarlierKeyAtWeightZero)
{
    // Both keys carry a translation, which a slerp drops but a plain copy keeps. The translation
    // in the result therefore tells which of the two ways produced it.
    CKeyTrack track(KeyTrackKind::Rotation);
    ASSERT_EQ(track.SetNumFrames(10), S_OK);
    CMat4 first;
    first.m[12] = 7, first.m[13] = 8, first.m[14] = 9; // translation that only weight 0 keeps
    CMat4 second;
    second.RotationZ(kPi / 2);
    second.m[12] = 1, second.m[13] = 2, second.m[14] = 3;
    ASSERT_EQ(track.SetValues(1, first.m, 16), S_OK);
    ASSERT_EQ(track.SetValues(3, second.m, 16), S_OK);

    CMat4 out;
    // 10 ms at 10 frames per second is frame 0, raised to 1, where the first key sits. The bytes
    // are compared, not near values, since a round trip through quaternions would change the last
    // bits and lose the translation.
    ASSERT_EQ(track.ValueAtTime(10, 10, out.m, 16), S_OK); // frame 1, weight 0
    EXPECT_EQ(std::memcmp(out.m, first.m, sizeof out.m), 0);
    // The time of the later key is its frame: that key, as it is.
    ASSERT_EQ(track.ValueAtTime(300, 10, out.m, 16), S_OK);
    EXPECT_EQ(std::memcmp(out.m, second.m, sizeof out.m), 0);

    // Frame 2 is halfway between keys 1 and 3, so a turn of 90 degrees gives 45. The expected
    // matrix has no translation, so neither key's may leak into the blend.
    ASSERT_EQ(track.ValueAtFrame(2, out.m, 16), S_OK);
    CMat4 halfway;
    halfway.RotationZ(kPi / 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out.m[i], halfway.m[i], 1e-5f) << i;
}

TEST(KeyTrack, RotationKeysComeBackBitForBitWhicheverMatrixAKeyHolds)
{
    // Every key of a long take is a pure rotation until one matrix differs
    // in any other number, even a zero's sign: each key keeps its matrix.
    const struct {
        // The index of one number outside the rotation part, which lies at 0 to 2, 4 to 6 and 8 to
        // 10 of the row-major matrix. Any of these values forces the track to keep sixteen
        // numbers. The -0.0f compares equal to 0 with ==, so a test for a pure rotation by value
        // alone would lose its sign.
        int at;
        float value;
        bool bySetValues; // the odd matrix replaces a key's values, or makes a new key
    } odd[] = {{3, -0.0f, false}, {7, 1e-30f, true}, {12, 5.0f, false}, {14, -2.5f, true}, {15, 2.0f, false}};
    for (const auto& c : odd) {
        CKeyTrack track(KeyTrackKind::Rotation);
        ASSERT_EQ(track.SetNumFrames(1000), S_OK);
        std::vector<CMat4> made;
        for (int32_t frame = 1; frame <= 600; ++frame) {
            // The key of frame f goes to made[f - 1]; the comparisons below use the same offset.
            made.push_back(RotationMatrix(0.01f * float(frame), -0.5f, 0.002f * float(frame)));
            ASSERT_EQ(track.CreateKey(frame, nullptr, made.back().m, 16), S_OK);
        }
        // Taken while the slots still hold nine numbers, and compared bit for bit once they hold
        // sixteen: the change of storage must not alter what a lookup returns.
        CMat4 between;
        ASSERT_EQ(track.ValueAtTime(1500, 10, between.m, 16), S_OK); // halfway from frame 14 to 15
        CMat4 oddMatrix = RotationMatrix(1, 2, 3);
        oddMatrix.m[c.at] = c.value;
        // 300 is among the 600 existing keys, so its values are replaced while its neighbours must
        // survive the rebuild of the slots. 900 is a new key beyond the slots made so far, so the
        // track has to widen and grow in one call.
        const int32_t oddFrame = c.bySetValues ? 300 : 900;
        ASSERT_EQ(c.bySetValues ? track.SetValues(oddFrame, oddMatrix.m, 16)
                                : track.CreateKey(oddFrame, nullptr, oddMatrix.m, 16),
                  S_OK);
        if (c.bySetValues)
            made[size_t(oddFrame - 1)] = oddMatrix;
        // Copied after the slots have widened, so the copy has to carry the wider slot size along
        // with the values to read its keys at the right places.
        const CKeyTrack copy = track;
        for (const CKeyTrack* t : {static_cast<const CKeyTrack*>(&track), &copy}) {
            float values[16];
            for (int32_t frame = 1; frame <= 600; ++frame) {
                ASSERT_EQ(t->GetValues(frame, values, 16), S_OK);
                ASSERT_EQ(std::memcmp(values, made[size_t(frame - 1)].m, sizeof values), 0) << frame << " " << c.at;
            }
            // For frame 900 this is the one check of the odd matrix, as the loop above ends at
            // 600.
            ASSERT_EQ(t->GetValues(oddFrame, values, 16), S_OK);
            EXPECT_EQ(std::memcmp(values, oddMatrix.m, sizeof values), 0) << c.at;
            ASSERT_EQ(t->ValueAtTime(1500, 10, values, 16), S_OK);
            EXPECT_EQ(std::memcmp(values, between.m, sizeof values), 0) << c.at;
        }
    }
}

TEST(KeyTrack, FrameCountsBelowOneBecomeOneAndShrinkingDropsKeys)
{
    // 0 and -5 are raised to one frame; 1 is the smallest count taken as it is.
    for (int32_t n : {0, -5, 1}) {
        CKeyTrack track(KeyTrackKind::Translation);
        ASSERT_EQ(track.SetNumFrames(n), S_OK);
        EXPECT_EQ(track.NumFrames(), 1) << n;
    }
    CKeyTrack track = Track(KeyTrackKind::Translation, 10, {{2, {1, 0, 0}}, {6, {2, 0, 0}}, {9, {3, 0, 0}}});
    // The new end is itself a key: 6 stays and just 9 goes, and LastKey has to follow from 9 down
    // to 6.
    ASSERT_EQ(track.SetNumFrames(6), S_OK);
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(track.LastKey(), 6);
    ASSERT_EQ(track.SetNumFrames(12), S_OK);
    EXPECT_FALSE(track.IsKey(9)); // regrown slots come back empty
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{2, 6}));
}

TEST(KeyTrack, EditsKeepTheKeyLinksInOrder)
{
    // Entered as 6, 2, 9, so the second key has to go in before the first one and the third after
    // it.
    CKeyTrack track = Track(KeyTrackKind::Translation, 10, {{6, {6, 0, 0}}, {2, {2, 0, 0}}, {9, {9, 0, 0}}});
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{2, 6, 9}));
    KeyParams params;
    ASSERT_EQ(track.GetParams(2, &params), S_OK);
    EXPECT_EQ(params.flags, 0u);

    const KeyParams tense{5, 0.5f, 0, 0, 0, 0};
    ASSERT_EQ(track.SetParams(6, tense), S_OK);
    // A copy takes the parameters along with the values, hence the flags of 5 at frame 4.
    EXPECT_EQ(track.CopyKey(6, 4), S_OK);
    ASSERT_EQ(track.GetParams(4, &params), S_OK);
    EXPECT_EQ(params.flags, 5u);
    // Frame 3 holds no key, so there is nothing to copy to 5. Copying 3 onto itself succeeds all
    // the same: equal frames count as nothing to do, key or no key.
    EXPECT_EQ(track.CopyKey(3, 5), E_INVALIDARG);
    EXPECT_EQ(track.CopyKey(3, 3), S_OK);
    EXPECT_EQ(track.CopyKey(6, 11), E_INVALIDARG);
    // Moves the last key in front of the first, which changes both ends of the chain at once; its
    // value of 9 has to arrive at frame 1.
    EXPECT_EQ(track.MoveKey(9, 1), S_OK);
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{1, 2, 4, 6}));
    EXPECT_EQ(KeyX(track, 1), 9);
    EXPECT_EQ(track.RemoveKey(4), S_OK);
    EXPECT_EQ(track.RemoveKey(4), E_INVALIDARG);
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{1, 2, 6}));

    const struct {
        int32_t frame;
        int32_t prev, next;
    } neighbours[] = {{1, -1, 2}, {2, 1, 6}, {4, 2, 6}, {6, 2, -1}, {10, 6, -1}};
    // Frames 4 and 10 hold no key here and answer with the nearest keys around them. A missing
    // neighbour is -1 with S_OK, so the result code does not tell whether there was one.
    for (const auto& n : neighbours) {
        int32_t prev = 0, next = 0;
        EXPECT_EQ(track.PrevKey(n.frame, &prev), S_OK);
        EXPECT_EQ(track.NextKey(n.frame, &next), S_OK);
        EXPECT_EQ(prev, n.prev) << n.frame;
        EXPECT_EQ(next, n.next) << n.frame;
    }
    int32_t out = 0;
    // Frame 11 is out of range: the call fails and still sets the output to -1, so a caller that
    // ignores the result does not read an old frame.
    EXPECT_EQ(track.PrevKey(11, &out), E_INVALIDARG);
    EXPECT_EQ(out, -1);
}

TEST(KeyTrack, ScalingMovesKeysOutwardOntoTheirDestinations)
{
    // Keys move from the last down. In the first case 3 would go to 6, beyond the 4 frames, and
    // stays; then 2 goes to 4 and 1 to 2. That leaves frames 2, 3, 4 with the values 1, 3, 2.
    // Moving from the front would put key 1 on top of key 2 before key 2 had left. With a scale of
    // 1.5, key 3 goes to 4 (4.5 truncated) and 2 goes to 3.
    const struct {
        int32_t frames;
        std::vector<int32_t> keys;
        float scale;
        std::vector<int32_t> expected;
        std::vector<float> xs; // the key values in order: each key keeps its own
    } cases[] = {
        {4, {1, 2, 3}, 2, {2, 3, 4}, {1, 3, 2}},
        {10, {1, 2, 3}, 3, {3, 6, 9}, {1, 2, 3}},
        {5, {2, 4}, 2, {4}, {2}}, // 4 cannot move, so the key of 2 replaces it
        {6, {2, 3}, 1.5f, {3, 4}, {2, 3}},
        {6, {2, 3}, 1, {2, 3}, {2, 3}},
    };
    for (const auto& c : cases) {
        CKeyTrack track(KeyTrackKind::Translation);
        ASSERT_EQ(track.SetNumFrames(c.frames), S_OK);
        for (int32_t k : c.keys) {
            const float v[3] = {float(k), 0, 0};
            track.SetValues(k, v, 3);
        }
        ASSERT_EQ(track.Scale(c.scale), S_OK);
        EXPECT_EQ(Keys(track), c.expected) << c.scale;
        std::vector<float> xs;
        for (int32_t k : Keys(track))
            xs.push_back(KeyX(track, k));
        EXPECT_EQ(xs, c.xs) << c.scale;
    }
    CKeyTrack track(KeyTrackKind::Translation);
    // A scale below 1 is refused even on a track that has no frames yet.
    EXPECT_EQ(track.Scale(0.5f), E_INVALIDARG);
}

TEST(KeyTrack, ReversingSwapsKeysAcrossTheRange)
{
    // A key k in the range goes to from + to - k. For 2 to 5 that sends 2 to 5, 3 to 4 and 4 to 3,
    // while 8 lies outside and stays; for 1 to 10 the four keys land on 9, 8, 7 and 3. Swapped
    // ends mean the same range. An end of -1, or 11 of 10 frames, leaves the keys alone and still
    // returns S_OK.
    const struct {
        int32_t from, to;
        std::vector<int32_t> keys;
    } cases[] = {
        {2, 5, {3, 4, 5, 8}}, // 2<->5, 3<->4
        {5, 2, {3, 4, 5, 8}}, {-1, 5, {2, 3, 4, 8}}, {2, 11, {2, 3, 4, 8}}, {1, 10, {3, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        CKeyTrack track =
            Track(KeyTrackKind::Translation, 10, {{2, {2, 0, 0}}, {3, {3, 0, 0}}, {4, {4, 0, 0}}, {8, {8, 0, 0}}});
        ASSERT_EQ(track.Reverse(c.from, c.to), S_OK);
        EXPECT_EQ(Keys(track), c.keys) << c.from << ".." << c.to;
    }
    CKeyTrack track = Track(KeyTrackKind::Translation, 10, {{2, {2, 0, 0}}, {3, {3, 0, 0}}});
    track.Reverse(2, 5);
    // The frames alone would look right even if values had been mixed up, so the values are
    // checked as well: 2 went to 5 and 3 to 4.
    EXPECT_EQ(KeyX(track, 5), 2);
    EXPECT_EQ(KeyX(track, 4), 3);
}

// Hands back the stream rewound, as saving leaves it at the end of what was written and Load reads
// from the current position.
ComPtr<IStream> Saved(const CKeyTrack& track)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    EXPECT_EQ(track.Save(stream.Get()), S_OK);
    RewindStream(stream.Get());
    return stream;
}

// Lookups between keys search the keys' frames in order; every kind of edit
// must leave them right, however far apart the keys lie. Each step compares
// every frame with the neighbours the key links give.
TEST(KeyTrack, EveryEditLeavesTheKeysBetweenFramesRight)
{
    CKeyTrack track = Track(KeyTrackKind::Translation, 400, {{200, {0, 0, 0}}, {7, {0, 0, 0}}, {399, {0, 0, 0}}});
    // Compares each frame's answers with a search in the list from Keys. It also leaves the sorted
    // key frames built, so the edit that follows a call has to update or forget them. An ASSERT
    // that fails in here leaves just the lambda; the test goes on with its next step.
    const auto expectLookups = [&track](const char* step) {
        const std::vector<int32_t> keys = Keys(track);
        for (int32_t frame = 1; frame <= track.NumFrames(); ++frame) {
            // The first key strictly above the frame. On a key this is already the following one,
            // so above - 1 is the key itself, and between two keys it is the earlier of them.
            const auto above = std::upper_bound(keys.begin(), keys.end(), frame);
            int32_t next = -1;
            ASSERT_EQ(track.NextKey(frame, &next), S_OK);
            EXPECT_EQ(next, above == keys.end() ? -1 : *above) << step << ", frame " << frame;
            if (track.IsKey(frame)) {
                int32_t before = 0;
                ASSERT_EQ(track.PrevKey(frame, &before), S_OK);
                const auto at = std::lower_bound(keys.begin(), keys.end(), frame);
                EXPECT_EQ(before, at == keys.begin() ? -1 : *(at - 1)) << step << ", key before " << frame;
            }
            float v[3] = {};
            ASSERT_EQ(track.ValueAtFrame(frame, v, 3), S_OK);
            float want = 0;
            if (keys.empty())
                want = 0;
            else if (above == keys.begin())
                want = KeyX(track, keys.front());
            else if (above == keys.end() || track.IsKey(frame))
                want = KeyX(track, *(above - 1));
            else {
                const int32_t p = *(above - 1), n = *above;
                // With keys at 150 and 200 that hold their own frame numbers, frame 160 gives 150
                // + 10 / 50 x 50 = 160. The tolerance of 1e-3 leaves room for float rounding at
                // values of a few hundred.
                want = KeyX(track, p) + float(frame - p) / float(n - p) * (KeyX(track, n) - KeyX(track, p));
            }
            EXPECT_NEAR(v[0], want, 1e-3f) << step << ", frame " << frame;
            // At 10 frames a second the frame's time finds the same keys.
            float byTime[3] = {};
            // frame x 100 ms x 10 / 1000 is the frame again, and the times between keys stand in
            // the same ratio as the frames, so both calls must give the same value.
            ASSERT_EQ(track.ValueAtTime(ULONG(frame) * 100, 10, byTime, 3), S_OK);
            EXPECT_NEAR(byTime[0], want, 1e-3f) << step << ", time of frame " << frame;
        }
    };
    const auto set = [&track](int32_t frame) {
        const float v[3] = {float(frame), 0, 0};
        return track.SetValues(frame, v, 3);
    };
    // Replaces the zeros the keys were made with, since equal values would hide a lookup that
    // picked the wrong pair.
    for (int32_t frame : {7, 200, 399})
        ASSERT_EQ(set(frame), S_OK);
    expectLookups("three keys far apart");
    // These land between existing keys and in no order; 8 comes right after the first key, at 7.
    for (int32_t frame : {100, 300, 8, 150, 250})
        ASSERT_EQ(set(frame), S_OK);
    expectLookups("keys added between");
    ASSERT_EQ(track.RemoveKey(200), S_OK);
    ASSERT_EQ(track.RemoveKey(7), S_OK);
    expectLookups("keys removed");
    // The keys are now 8, 100, 250, 300, 390, 399; the copy adds 60.
    ASSERT_EQ(track.MoveKey(150, 390), S_OK);
    ASSERT_EQ(track.CopyKey(8, 60), S_OK);
    expectLookups("keys moved and copied");
    // Each key k goes to 401 - k, which gives 2, 11, 101, 151, 301, 341, 393. Cutting to 300
    // frames then leaves the first four, and scaling by 1.3 turns those into 2, 14, 131, 196.
    ASSERT_EQ(track.Reverse(1, 400), S_OK);
    expectLookups("reversed");
    ASSERT_EQ(track.SetNumFrames(300), S_OK);
    expectLookups("shortened");
    ASSERT_EQ(track.Scale(1.3f), S_OK);
    expectLookups("scaled");
    ComPtr<IStream> stream = Saved(track);
    ASSERT_EQ(track.Load(stream.Get(), kKeyParamsStreamVersion), S_OK);
    expectLookups("loaded");
    // Edits straight after loading find the loaded keys.
    ASSERT_EQ(track.Load(Saved(track).Get(), kKeyParamsStreamVersion), S_OK);
    // Keys follows the links without looking up a value, so the edits below meet the track as Load
    // left it. The frames are 2, 14, 131 and 196; the edits remove 14, add 3 right behind the
    // first key and remove the last, which leaves 2, 3 and 131.
    const std::vector<int32_t> loaded = Keys(track);
    ASSERT_GE(loaded.size(), 3u);
    ASSERT_EQ(track.RemoveKey(loaded[1]), S_OK);
    ASSERT_EQ(set(loaded[0] + 1), S_OK);
    ASSERT_EQ(track.RemoveKey(loaded.back()), S_OK);
    expectLookups("edited after loading");
    track.Clear();
    // Clearing removes the keys but keeps the frame count, so the loop still visits 300 frames and
    // expects the default of 0.
    expectLookups("cleared");
    ASSERT_EQ(set(42), S_OK);
    expectLookups("one key again");
}

// The keys are found a word of 64 frames at a time: keys on either side of
// word edges, alone in a word or many words apart, must answer every
// frame's neighbours and count as a list of the same frames does, however
// they were made and removed.
TEST(KeyTrack, KeysOnWordEdgesAnswerTheirNeighboursAtEveryFrame)
{
    // Frame f is bit f % 64 of word f / 64: 63 is the last bit of word 0 and 64 the first of word
    // 1, while 191 and 192 part words 2 and 3, and 1023 and 1024 part words 15 and 16. The
    // removals take away a first or last key where they can, so the ends have to be found again
    // from the bits, as when 1 goes and 63 becomes the first key.
    const struct {
        const char* name;
        std::vector<int32_t> keys;
        std::vector<int32_t> removed;
    } cases[] = {
        {"edges of the first words", {1, 63, 64, 65, 127, 128}, {64, 1}},
        {"words apart", {2, 191, 192, 700, 1023, 1024}, {192, 1024}},
        {"one key on an edge", {256}, {}},
        {"the first and last frames", {1, 1100}, {1100}},
        {"every frame of a word", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> keys = c.keys;
        // An empty list stands for 64 to 127, which sets each bit of word 1 and none in the words
        // beside it.
        if (keys.empty())
            for (int32_t frame = 64; frame < 128; ++frame)
                keys.push_back(frame);
        CKeyTrack track(KeyTrackKind::Translation);
        ASSERT_EQ(track.SetNumFrames(1100), S_OK);
        // Created from the last down, so each key lands below the others.
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            const float v[3] = {float(*key), 0, 0};
            ASSERT_EQ(track.CreateKey(*key, nullptr, v, 3), S_OK) << c.name;
        }
        for (const int32_t frame : c.removed) {
            ASSERT_EQ(track.RemoveKey(frame), S_OK) << c.name;
            keys.erase(std::find(keys.begin(), keys.end(), frame));
        }
        EXPECT_EQ(Keys(track), keys) << c.name;
        EXPECT_EQ(track.KeyCount(), int32_t(keys.size())) << c.name;
        EXPECT_EQ(track.FirstKey(), keys.front()) << c.name;
        EXPECT_EQ(track.LastKey(), keys.back()) << c.name;
        for (int32_t frame = 1; frame <= 1100; ++frame) {
            // The key above a frame comes from upper_bound and the key below from lower_bound, so
            // that a frame holding a key is not its own neighbour. Between keys both searches stop
            // at the same place.
            const auto above = std::upper_bound(keys.begin(), keys.end(), frame);
            const auto atOrAbove = std::lower_bound(keys.begin(), keys.end(), frame);
            int32_t prev = 0, next = 0;
            ASSERT_EQ(track.PrevKey(frame, &prev), S_OK);
            ASSERT_EQ(track.NextKey(frame, &next), S_OK);
            EXPECT_EQ(prev, atOrAbove == keys.begin() ? -1 : atOrAbove[-1]) << c.name << ", frame " << frame;
            EXPECT_EQ(next, above == keys.end() ? -1 : *above) << c.name << ", frame " << frame;
            EXPECT_EQ(track.IsKey(frame), atOrAbove != keys.end() && *atOrAbove == frame)
                << c.name << ", frame " << frame;
        }
        // Cut at a word edge, the keys beyond it go.
        ASSERT_EQ(track.SetNumFrames(128), S_OK);
        keys.erase(std::upper_bound(keys.begin(), keys.end(), 128), keys.end());
        EXPECT_EQ(Keys(track), keys) << c.name << ", cut";
        EXPECT_EQ(track.KeyCount(), int32_t(keys.size())) << c.name << ", cut";
        EXPECT_EQ(track.LastKey(), keys.empty() ? -1 : keys.back()) << c.name << ", cut";
    }
}

// A track sized to its animation but never keyed, then resized and keyed:
// every query and edit that finds no key answers as for an empty track, and
// the first key lands wherever the frame count last said.
TEST(KeyTrack, ResizedTracksWithoutKeysTakeTheirFirstKeyAnywhere)
{
    CKeyTrack track(KeyTrackKind::Rotation);
    ASSERT_EQ(track.SetNumFrames(50), S_OK);
    // Starts at 0, not -1, so the checks below show that the call wrote the -1 itself.
    int32_t found = 0;
    EXPECT_EQ(track.PrevKey(40, &found), S_OK);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(track.NextKey(1, &found), S_OK);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(track.Reverse(1, 50), S_OK);
    EXPECT_EQ(track.Scale(2), S_OK);
    EXPECT_EQ(track.RemoveKey(7), E_INVALIDARG);
    EXPECT_EQ(track.CopyKey(7, 8), E_INVALIDARG);
    KeyParams params;
    EXPECT_EQ(track.GetParams(7, &params), E_INVALIDARG);
    EXPECT_EQ(track.SetParams(7, params), E_INVALIDARG);
    track.Clear();
    EXPECT_EQ(track.KeyCount(), 0);

    // Saved and read back without keys, it keeps its length.
    CKeyTrack loaded(KeyTrackKind::Rotation);
    ASSERT_EQ(loaded.Load(Saved(track).Get(), kKeyParamsStreamVersion), S_OK);
    EXPECT_EQ(loaded.NumFrames(), 50);
    // The loaded track has no keys to show its length, so a key one past the end is tried: it is
    // refused because the 50 frames came back with the payload.
    EXPECT_EQ(loaded.CreateKey(51, nullptr, nullptr, 0), E_INVALIDARG);

    // No keys exist at either size, so both calls change the count alone, and the last one decides
    // that frame 200 may take a key.
    ASSERT_EQ(track.SetNumFrames(20), S_OK);
    ASSERT_EQ(track.SetNumFrames(200), S_OK);
    EXPECT_EQ(track.NumFrames(), 200);
    const CMat4 turn = RotationMatrix(0.5f, 0, 0);
    ASSERT_EQ(track.CreateKey(200, nullptr, turn.m, 16), S_OK);
    // Null values make a key with the default, the identity for a rotation. This key goes in below
    // the first one, at 200, so frame 1 afterwards holds the identity of key 3 and not the turn.
    ASSERT_EQ(track.CreateKey(3, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{3, 200}));
    float values[16];
    ASSERT_EQ(track.GetValues(200, values, 16), S_OK);
    EXPECT_EQ(std::memcmp(values, turn.m, sizeof values), 0);
    ASSERT_EQ(track.ValueAtFrame(1, values, 16), S_OK);
    EXPECT_EQ(std::memcmp(values, CMat4().m, sizeof values), 0);

    // Parameters given to one key leave the others at zero, and a cleared
    // track's new keys start from zero again.
    const KeyParams given{5, 0.5f, -0.25f, 1, 2, 3};
    ASSERT_EQ(track.SetParams(200, given), S_OK);
    ASSERT_EQ(track.GetParams(200, &params), S_OK);
    EXPECT_EQ(std::memcmp(&params, &given, sizeof params), 0);
    ASSERT_EQ(track.GetParams(3, &params), S_OK);
    EXPECT_EQ(params.flags, 0u);
    EXPECT_EQ(params.tension, 0.0f);
    // Clear has to wipe the parameters too. Key 200 is made again at the frame that had them,
    // where anything left over would show.
    track.Clear();
    ASSERT_EQ(track.CreateKey(200, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(track.GetParams(200, &params), S_OK);
    EXPECT_EQ(params.flags, 0u);
    EXPECT_EQ(params.tension, 0.0f);
    ASSERT_EQ(track.CreateKey(3, nullptr, nullptr, 0), S_OK);

    ASSERT_EQ(track.SetNumFrames(100), S_OK);
    EXPECT_EQ(Keys(track), (std::vector<int32_t>{3}));
}

// Everything a track answers about its frames: two tracks that agree here
// (and save alike) hold the same keys, values bit for bit and parameters.
void ExpectSameTracks(const CKeyTrack& got, const CKeyTrack& want, const char* name)
{
    ASSERT_EQ(got.NumFrames(), want.NumFrames()) << name;
    EXPECT_EQ(Keys(got), Keys(want)) << name;
    EXPECT_EQ(got.LastKey(), want.LastKey()) << name;
    const int n = got.NumValues();
    for (int32_t frame = 1; frame <= want.NumFrames(); ++frame) {
        // Both buffers start at zero in full, so the comparison of 16 numbers also holds for kinds
        // that write three and for frames without a key, where the calls fail.
        float a[16] = {}, b[16] = {};
        EXPECT_EQ(got.GetValues(frame, a, n), want.GetValues(frame, b, n)) << name << ", frame " << frame;
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << name << ", frame " << frame;
        ASSERT_EQ(got.ValueAtFrame(frame, a, n), S_OK);
        ASSERT_EQ(want.ValueAtFrame(frame, b, n), S_OK);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << name << ", between keys at frame " << frame;
        // Filled with nines so that a difference shows at frames without a key: if one track wrote
        // zeros there and the other wrote nothing, buffers that began at zero would still look
        // equal.
        KeyParams pa{9, 9, 9, 9, 9, 9}, pb = pa;
        EXPECT_EQ(got.GetParams(frame, &pa), want.GetParams(frame, &pb)) << name << ", frame " << frame;
        EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << name << ", parameters at frame " << frame;
        int32_t ka = 0, kb = 0;
        EXPECT_EQ(got.PrevKey(frame, &ka), S_OK);
        EXPECT_EQ(want.PrevKey(frame, &kb), S_OK);
        EXPECT_EQ(ka, kb) << name << ", key before frame " << frame;
    }
    const auto bytes = [](const CKeyTrack& track) {
        ComPtr<IStream> stream = Saved(track);
        std::vector<BYTE> out;
        BYTE chunk[256];
        ULONG read = 0;
        // Reads until a call succeeds with no bytes or fails, so the payload's length need not be
        // known.
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0)
            out.insert(out.end(), chunk, chunk + read);
        return out;
    };
    const std::vector<BYTE> saved = bytes(got);
    // Two saves that wrote nothing would compare equal, so there must be some bytes first.
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(saved, bytes(want)) << name;
}

// A run of keys after the last, appended in one go, leaves the track as the
// same keys created one by one: into an empty track or after keys, across
// frames without keys and beyond the slots made so far, with a key that
// is no pure rotation, over parameters a removed key left behind, and
// while the sorted frames of an earlier lookup are kept. Edits afterwards
// find the same links.
TEST(KeyTrack, AppendedRunsMatchKeysCreatedOneByOne)
{
    const struct {
        const char* name;
        KeyTrackKind kind;
        int32_t frames;
        std::vector<int32_t> before;
        int32_t removedWithParams; // 0: none
        bool looked;               // a lookup between the first two keys before the run
        std::vector<LONG> run;
        int notPure; // the index of a run key with a translation, -1 none
    } cases[] = {
        {"empty track", KeyTrackKind::Rotation, 40, {}, 0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        {"gaps past the made slots", KeyTrackKind::Rotation, 600, {2, 5}, 0, true, {6, 9, 300, 301, 599}, -1},
        {"a key no pure rotation", KeyTrackKind::Rotation, 30, {1}, 0, false, {3, 4, 5, 9}, 2},
        {"the first key no pure rotation", KeyTrackKind::Rotation, 30, {}, 0, false, {30}, 0},
        {"over a removed key's parameters", KeyTrackKind::Translation, 20, {1, 3}, 3, false, {2, 3, 4, 20}, -1},
        {"translations after a lookup", KeyTrackKind::Translation, 700, {4, 10}, 0, true, {11, 12, 13, 500, 700}, -1},
    };
    for (const auto& c : cases) {
        CKeyTrack appended(c.kind), single(c.kind);
        const bool rotation = c.kind == KeyTrackKind::Rotation;
        // A wider stride than the key's values, as a caller's records may be.
        const size_t stride = rotation ? 17 : 4;
        const auto valuesOf = [&](int32_t frame, bool notPure) {
            std::vector<float> v(stride, 99.0f);
            if (rotation) {
                CMat4 m = RotationMatrix(0.1f * float(frame), 0.2f, -0.3f * float(frame));
                if (notPure)
                    m.m[13] = 2.5f;
                std::copy(m.m, m.m + 16, v.begin());
            } else {
                v[0] = float(frame), v[1] = -float(frame), v[2] = 0.5f;
            }
            return v;
        };
        // Both tracks go through the same calls up to here, so a later difference can come from
        // the run alone.
        for (CKeyTrack* track : {&appended, &single}) {
            ASSERT_EQ(track->SetNumFrames(c.frames), S_OK);
            for (const int32_t frame : c.before) {
                ASSERT_EQ(track->CreateKey(frame, nullptr, valuesOf(frame, false).data(), track->NumValues()), S_OK);
            }
            // Sets parameters on a key and removes it. The run makes a key at that frame again,
            // and it must start from zero parameters and not take up the old ones.
            if (c.removedWithParams) {
                ASSERT_EQ(track->SetParams(c.removedWithParams, KeyParams{3, 1, 2, 3, 4, 5}), S_OK);
                ASSERT_EQ(track->RemoveKey(c.removedWithParams), S_OK);
            }
            // A lookup between two keys sorts their frames.
            float v[16];
            if (c.looked) {
                ASSERT_EQ(track->ValueAtFrame(c.before.front() + 1, v, 16), S_OK);
            }
        }
        std::vector<float> values;
        for (size_t i = 0; i < c.run.size(); ++i) {
            // The same numbers go to the single track at once and into the joined buffer, where
            // key i starts at i x stride.
            const std::vector<float> v = valuesOf(c.run[i], int(i) == c.notPure);
            values.insert(values.end(), v.begin(), v.end());
            ASSERT_EQ(single.CreateKey(c.run[i], nullptr, v.data(), single.NumValues()), S_OK) << c.name;
        }
        // AppendKeys expects its keys to be appendable, so this is checked first.
        ASSERT_EQ(appended.AppendableKeys(c.run.data(), c.run.size()), c.run.size()) << c.name;
        ASSERT_EQ(appended.AppendKeys(c.run.data(), values.data(), c.run.size(), stride), S_OK) << c.name;
        ExpectSameTracks(appended, single, c.name);

        // Takes away the run's last key and writes one just before its first frame. That frame may
        // be new, as 29 before 30, or an existing key that is overwritten, as 5 before 6. A run
        // that starts at 1 has no frame before it and uses the track's last frame instead.
        for (CKeyTrack* track : {&appended, &single}) {
            ASSERT_EQ(track->RemoveKey(c.run.back()), S_OK);
            ASSERT_EQ(track->CreateKey(c.run.front() - 1 > 0 ? c.run.front() - 1 : c.frames, nullptr,
                                       valuesOf(7, false).data(), track->NumValues()),
                      S_OK);
        }
        ExpectSameTracks(appended, single, c.name);
    }
}

// How many keys from a run's front can be appended: ascending above the
// last key and within the frames.
TEST(KeyTrack, RunsAreAppendableUpToTheFirstKeyOutOfOrder)
{
    CKeyTrack track(KeyTrackKind::Translation);
    ASSERT_EQ(track.SetNumFrames(10), S_OK);
    const float v[3] = {1, 2, 3};
    ASSERT_EQ(track.CreateKey(4, nullptr, v, 3), S_OK);
    // The last key is 4 and the frames end at 10. Counting stops at the first frame that does not
    // fit: in 5, 7, 7, 9 the second 7 does not ascend, which gives 2 although 9 would fit, and in
    // 4, 5 the 4 equals the last key, which gives 0.
    const struct {
        std::vector<LONG> run;
        size_t appendable;
    } cases[] = {
        {{5, 6, 10}, 3}, {{5, 7, 7, 9}, 2}, {{6, 5}, 1}, {{4, 5}, 0}, {{2}, 0}, {{9, 11}, 1}, {{0, 5}, 0}, {{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(track.AppendableKeys(c.run.data(), c.run.size()), c.appendable) << ::testing::PrintToString(c.run);
    }
    CKeyTrack empty(KeyTrackKind::Translation);
    ASSERT_EQ(empty.SetNumFrames(3), S_OK);
    // With no keys LastKey is -1, so 0 would ascend above it; it is refused because frames begin
    // at 1. In the other run 4 lies past the 3 frames.
    const LONG fromZero[] = {0, 1}, fromOne[] = {1, 2, 3, 4};
    EXPECT_EQ(empty.AppendableKeys(fromZero, 2), 0u);
    EXPECT_EQ(empty.AppendableKeys(fromOne, 4), 3u);
}

TEST(KeyTrack, PayloadRoundTripsKeysAndParameters)
{
    CKeyTrack track = Track(KeyTrackKind::Translation, 30, {{3, {1, 2, 3}}, {17, {-4, 5, 6.5f}}, {30, {0, 0, 9}}});
    // Just the middle key gets parameters, and each field differs, so a swapped field or a shifted
    // key would show.
    const KeyParams params{7, 0.25f, -0.5f, 1, 2, 3};
    ASSERT_EQ(track.SetParams(17, params), S_OK);
    ComPtr<IStream> stream = Saved(track);

    CKeyTrack loaded(KeyTrackKind::Translation);
    ASSERT_EQ(loaded.Load(stream.Get(), kKeyParamsStreamVersion), S_OK);
    EXPECT_EQ(loaded.NumFrames(), 30);
    EXPECT_EQ(Keys(loaded), (std::vector<int32_t>{3, 17, 30}));
    for (int32_t k : {3, 17, 30}) {
        float a[3], b[3];
        track.GetValues(k, a, 3);
        loaded.GetValues(k, b, 3);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << k;
    }
    KeyParams got;
    ASSERT_EQ(loaded.GetParams(17, &got), S_OK);
    EXPECT_EQ(std::memcmp(&got, &params, sizeof got), 0);
    // The step back from the last key shows that a loaded track can be walked in both directions.
    int32_t prev = 0;
    loaded.PrevKey(30, &prev);
    EXPECT_EQ(prev, 17);

    // Older object streams carry no parameters.
    RewindStream(stream.Get());
    // 0x10000 is one below the version from which parameters follow the keys. The same bytes are
    // read again, but the parameters after the keys are not taken, so key 17 has zeros.
    CKeyTrack old(KeyTrackKind::Translation);
    ASSERT_EQ(old.Load(stream.Get(), 0x10000), S_OK);
    ASSERT_EQ(old.GetParams(17, &got), S_OK);
    EXPECT_EQ(got.flags, 0u);
}

TEST(KeyTrack, SavedRotationKeysComeBackAsTheirPureRotation)
{
    CKeyTrack track(KeyTrackKind::Rotation);
    ASSERT_EQ(track.SetNumFrames(5), S_OK);
    CMat4 key = RotationMatrix(0.3f, -0.7f, 1.1f);
    CMat4 withTranslation = key;
    // Saving keeps the turn and not the translation: the 4 and 5 set here must come back as the
    // zeros of key. The loaded numbers are compared within a tolerance, unlike the copies in
    // memory, which match bit for bit.
    withTranslation.m[12] = 4, withTranslation.m[13] = 5;
    ASSERT_EQ(track.SetValues(2, withTranslation.m, 16), S_OK);
    ComPtr<IStream> stream = Saved(track);
    CKeyTrack loaded(KeyTrackKind::Rotation);
    ASSERT_EQ(loaded.Load(stream.Get(), kKeyParamsStreamVersion), S_OK);
    CMat4 out;
    ASSERT_EQ(loaded.GetValues(2, out.m, 16), S_OK);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out.m[i], key.m[i], 1e-5f) << i;
}

// Header: frames, first, last, version; then (own, next, x, y, z) per key.
struct RawKey {
    // own is the frame a key says it stands at and next the frame of the following key, -1 after
    // the last. Five members of 4 bytes leave no padding, so a key can be written as one block of
    // 20 bytes.
    int32_t own, next;
    float x, y, z;
};

// Writes the header, the keys and then one zero parameter block of 24 bytes a key, without
// checking whether the numbers make sense together. `cut` drops that many bytes from the end and
// must not exceed the total: with no keys, a cut of 6 leaves 10 of the header's 16 bytes.
ComPtr<IStream> RawPayload(int32_t frames, int32_t first, int32_t last, int32_t version, std::vector<RawKey> keys,
                           size_t cut = 0)
{
    std::vector<unsigned char> bytes;
    auto put = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    };
    put(&frames, 4), put(&first, 4), put(&last, 4), put(&version, 4);
    for (const RawKey& k : keys)
        put(&k, sizeof k);
    const KeyParams params;
    for (size_t i = 0; i < keys.size(); ++i)
        put(&params, sizeof params);
    bytes.resize(bytes.size() - cut);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    WriteExact(stream.Get(), bytes.data(), ULONG(bytes.size()));
    RewindStream(stream.Get());
    return stream;
}

TEST(KeyTrack, DamagedPayloadsAreRefusedAndLeaveTheTrackAsItWas)
{
    // The broken links fail in different ways: a key says 3 where the header led to 2, a link goes
    // from 4 back to 2, one goes to 7 past the stated last key of 5 though within the 10 frames,
    // and a chain ends at 2 before reaching 5. The frame count that is too high is one above
    // kMaxTrackFrames, the smallest that must be refused.
    const struct {
        const char* what;
        ComPtr<IStream> stream;
    } cases[] = {
        {"version", RawPayload(10, 2, 2, 2, {{2, -1, 1, 1, 1}})},
        {"too many frames", RawPayload(kMaxTrackFrames + 1, 2, 2, 3, {{2, -1, 1, 1, 1}})},
        {"first beyond the frames", RawPayload(10, 11, 11, 3, {{11, -1, 1, 1, 1}})},
        {"negative first with a last", RawPayload(10, -1, 4, 3, {})},
        {"key not where linked", RawPayload(10, 2, 5, 3, {{3, 5, 1, 1, 1}, {5, -1, 1, 1, 1}})},
        {"link loops back", RawPayload(10, 2, 5, 3, {{2, 4, 1, 1, 1}, {4, 2, 1, 1, 1}})},
        {"link beyond last", RawPayload(10, 2, 5, 3, {{2, 7, 1, 1, 1}, {7, -1, 1, 1, 1}})},
        {"chain ends before last", RawPayload(10, 2, 5, 3, {{2, -1, 1, 1, 1}})},
        {"short keys", RawPayload(10, 2, 5, 3, {{2, 5, 1, 1, 1}, {5, -1, 1, 1, 1}}, 30)},
        {"short parameters", RawPayload(10, 2, 5, 3, {{2, 5, 1, 1, 1}, {5, -1, 1, 1, 1}}, 4)},
        {"short header", RawPayload(10, 2, 5, 3, {}, 6)},
    };
    for (const auto& c : cases) {
        // The track differs from the payloads in its frame count, its key and its value, so
        // anything taken over before the damage was found would show. The key count and the value
        // are checked as well, since Load has to leave the old contents whole on failure.
        CKeyTrack track = Track(KeyTrackKind::Translation, 4, {{1, {5, 5, 5}}});
        EXPECT_EQ(track.Load(c.stream.Get(), kKeyParamsStreamVersion), E_FAIL) << c.what;
        EXPECT_EQ(track.NumFrames(), 4) << c.what;
        EXPECT_EQ(Keys(track), std::vector<int32_t>{1}) << c.what;
        EXPECT_EQ(KeyX(track, 1), 5) << c.what;
    }
}

} // namespace
} // namespace kinovane
