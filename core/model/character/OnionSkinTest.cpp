/*
 * Checks the onion-skin plan without any COM objects: a lambda over a fixed list of keys stands in
 * for the animation's tracks. The first test turns each plan into a short text, so that one string
 * compares frames, directions and drawing order together. The others check opacities, times and
 * the byte order of colours.
 */
#include <gtest/gtest.h>

#include "character/OnionSkin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Keys of one track at fixed frames, answered the way a key list answers them.
KeyNeighbours KeysAt(std::vector<int32_t> keys)
{
    // Comparing with prevKey and nextKey as they are narrowed finds the nearest key on each side,
    // whatever the order of the list.
    return [keys](int32_t prev, int32_t next, int32_t& prevKey, int32_t& nextKey) {
        for (int32_t k : keys) {
            if (k < prev && k > 0 && k > prevKey)
                prevKey = k;
            if (k > next && k < nextKey)
                nextKey = k;
        }
    };
}

// Writes "<" before a backward frame and ">" before a forward one, so "<5 >9" is frame 5 behind
// and frame 9 ahead.
std::string Frames(const std::vector<OnionOverlay>& plan)
{
    std::string text;
    for (const OnionOverlay& o : plan)
        text += (text.empty() ? "" : " ") + std::string(o.backward ? "<" : ">") + std::to_string(o.frame);
    return text;
}

TEST(OnionSkin, OverlaysFollowDisplayAndDirection)
{
    const auto keys = KeysAt({1, 5, 9});
    const struct {
        OnionDisplay display;
        OnionDirection direction;
        LONG count;
        int32_t current;
        const char* expected;
    } cases[] = {
        // Frames before the first one are skipped.
        {OnionDisplay::Frame, OnionDirection::Both, 2, 1, ">2 >3"},
        {OnionDisplay::Frame, OnionDirection::Both, 2, 10, "<9 >11 <8 >12"},
        {OnionDisplay::Frame, OnionDirection::Forward, 3, 19, ">20"},
        {OnionDisplay::Frame, OnionDirection::Backward, 3, 3, "<2 <1"},
        // Neighbouring keys: none after the last key.
        {OnionDisplay::Keyframe, OnionDirection::Both, 2, 6, "<5 >9 <1"},
        {OnionDisplay::Keyframe, OnionDirection::Forward, 3, 0, ">1 >5 >9"},
        {OnionDisplay::Keyframe, OnionDirection::Backward, 1, 5, "<1"},
    };
    // In the case "<5 >9 <1", the first step goes from 6 to keys 5 and 9. The second goes from 5
    // to 1, and finds nothing after 9, so next becomes 21 and is dropped.
    for (const auto& c : cases) {
        OnionSkinSettings settings;
        settings.enabled = true;
        settings.display = c.display;
        settings.direction = c.direction;
        settings.numFrames = c.count;
        EXPECT_EQ(Frames(PlanOnionSkin(settings, 20, c.current, 2.0f, keys)), c.expected)
            << int(c.display) << " " << int(c.direction) << " at " << c.current;
    }
    // The defaults leave enabled false, which alone empties the plan.
    OnionSkinSettings off;
    EXPECT_TRUE(PlanOnionSkin(off, 20, 5, 2.0f, keys).empty());
}

TEST(OnionSkin, OpacityFadesFromStartToEndAndTimesFollowTheFrames)
{
    OnionSkinSettings settings;
    settings.enabled = true;
    settings.display = OnionDisplay::Frame;
    settings.direction = OnionDirection::Forward;
    settings.numFrames = 3;
    settings.startOpacity = 1.0f;
    settings.endOpacity = 0.0f;
    // 20 frames over 2 seconds: frame k at k x 100 ms.
    const auto plan = PlanOnionSkin(settings, 20, 4, 2.0f, nullptr);
    // Stops the test here on a wrong size, before the elements are indexed.
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].timeMs, 500u);
    EXPECT_EQ(plan[2].timeMs, 700u);
    EXPECT_EQ(plan[0].color, 0xFFFFFFFFu);
    // Halfway from 1 to 0 over three steps is 0.5, which rounds to 128, or 0x80, in all four
    // bytes.
    EXPECT_EQ(plan[1].color, 0x80808080u);
    EXPECT_EQ(plan[2].color, 0u);
}

TEST(OnionSkin, ColoursPutTheFirstComponentInTheLowestByte)
{
    const struct {
        float a, b, c, d;
        DWORD color;
    } cases[] = {
        {1, 0, 0, 0, 0x000000FF},
        {0, 0, 0, 1, 0xFF000000},
        {0.4f, 0.4f, 0.4f, 0.4f, 0x66666666},
        {0, 1, 0.5f, 0, 0x0080FF00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorFromFloats(c.a, c.b, c.c, c.d), c.color) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

} // namespace
} // namespace kinovane::testing
