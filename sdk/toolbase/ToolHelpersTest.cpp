/*
 * Checks the free helpers for rounding, picking, colours, number text and key state, mostly with
 * tables of cases run in one loop that prints the case that failed. The key tests decide what
 * answers for the keyboard: a reader installed with ReplaceKeyStateReader, the keys given to a
 * CThreadKeys, or a CMessageKeys that speaks for one message while it lives. An installed reader
 * stays until the one it replaced is put back, so each of those tests restores it before it ends.
 */
#include <gtest/gtest.h>

#include "HeldKey.h"
#include "ToolHelpers.h"

#include <string>
#include <thread>

namespace kinovane {
namespace {

using testing::CThreadKeys;

TEST(RoundToStep, RoundsHalvesAwayFromZeroToWholeSteps)
{
    struct Case {
        float v, step, expected;
    };
    // Worked by the number of steps: 7 by 5 is 1.4 steps and gives 5, 7.5 by 5 is 1.5 steps and
    // gives 10, and -12.4 by 10 is -1.24 steps and gives -10.
    const Case cases[] = {
        {2.5f, 1, 3},        {-2.5f, 1, -3},   {0, 0.25f, 0},      {2.4f, 1, 2}, {-2.4f, 1, -2},
        {0.26f, 0.5f, 0.5f}, {0.24f, 0.5f, 0}, {-0.76f, 0.5f, -1}, {7, 5, 5},    {7.5f, 5, 10},
        {-12.4f, 10, -10},   {0.001f, 15, 0},  {44.9f, 15, 45},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RoundToStep(c.v, c.step), c.expected) << c.v << " by " << c.step;
}

TEST(RoundToStep, AZeroStepLeavesTheValue)
{
    // EXPECT_EQ asks for the very same float: a zero step must not lead to a division.
    EXPECT_EQ(RoundToStep(3.25f, 0), 3.25f);
    EXPECT_EQ(RoundToStep(-3.25f, 0), -3.25f);
}

TEST(SnapIfEnabled, RoundsOnlyWhenEnabled)
{
    EXPECT_FLOAT_EQ(SnapIfEnabled(1.3f, 0.5f, true), 1.5f);
    EXPECT_FLOAT_EQ(SnapIfEnabled(1.3f, 0.5f, false), 1.3f);
}

TEST(FindNearestScreenVertex, TakesTheFirstNearestVisibleVertexInFrontWithinTheRadius)
{
    constexpr USHORT kHidden = 2;
    struct Case {
        const char* what;
        tagVornVertex vertices[3];
        tagVertexScreen screen[3];
        int expected;
        float distanceSq;
    };
    const tagVornVertex plain{};
    tagVornVertex hiddenVertex{};
    hiddenVertex.flags = kHidden;
    // The point is (10, 10) and the radius 5, and distances are squared: (13, 10) is 9 away and
    // (15, 10) exactly 25. The fourth screen value is negative for a vertex behind the camera.
    // With no hit the index is -1 and the distance comes back as 26, one more than the squared
    // radius, not the 36 of the nearest vertex.
    const Case cases[] = {
        {"a hidden vertex on the point is passed over",
         {hiddenVertex, plain, plain},
         {{10, 10, 0, 1}, {12, 10, 0, 1}, {50, 50, 0, 1}},
         1,
         4},
        {"a vertex behind the camera is passed over",
         {plain, plain, plain},
         {{10, 10, 0, -1}, {10, 13, 0, 1}, {50, 50, 0, 1}},
         1,
         9},
        {"one exactly at the radius counts",
         {plain, plain, plain},
         {{15, 10, 0, 1}, {50, 50, 0, 1}, {60, 60, 0, 1}},
         0,
         25},
        {"the first of equal distances wins",
         {plain, plain, plain},
         {{50, 50, 0, 1}, {13, 10, 0, 1}, {7, 10, 0, 1}},
         1,
         9},
        {"none within the radius", {plain, plain, plain}, {{16, 10, 0, 1}, {50, 50, 0, 1}, {10, 16, 0, 1}}, -1, 26},
    };
    for (const Case& c : cases) {
        // No squared distance is negative, so a call that leaves the output unwritten fails the
        // check below.
        float d2 = -1;
        EXPECT_EQ(FindNearestScreenVertex(tagVertex2d{10, 10}, c.vertices, c.screen, 3, 5, &d2), c.expected) << c.what;
        EXPECT_FLOAT_EQ(d2, c.distanceSq) << c.what;
    }
}

TEST(ColorConversions, TurnColourReferencesIntoUnitFloatsAndBlendBack)
{
    float rgb[3];
    ColorRefToRgb(0xAB00FF80, rgb); // the top byte is no colour
    // Red is the lowest byte, 0x80 or 128, then green 0xFF, then blue 0.
    EXPECT_FLOAT_EQ(rgb[0], 128 * 0.003921569f);
    // The factor is 1/255 rounded up, so a full byte lands just above 1; code that needs at most 1
    // has to clamp.
    EXPECT_FLOAT_EQ(rgb[1], 1.0000001f);
    EXPECT_FLOAT_EQ(rgb[2], 0);

    struct Case {
        float from[3], to[3], t;
        ULONG expected;
    };
    // The blended channel is cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F, and 0.75 * 255 =
    // 191.25 gives 0xBF. Blue stays at 0.2 * 255 = 51, which is 0x33.
    const Case cases[] = {
        {{0, 1, 0}, {1, 1, 0}, 0.5f, 0x0000FF7F},
        {{0, 0, 0}, {1, 1, 1}, 0, 0x00000000},
        {{0, 0, 0}, {1, 1, 1}, 1, 0x00FFFFFF},
        {{1, 0, 0.2f}, {0, 0, 0.2f}, 0.25f, 0x003300BF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpRgb(c.from, c.to, c.t), c.expected) << std::hex << c.expected;
}

TEST(FormatFloat, PrintsWithTheGivenDigitsFixedOrShortest)
{
    struct Case {
        float value;
        int digits;
        bool fixed;
        const char* expected;
    };
    // With fixed set, digits counts the places after the point; otherwise it counts significant
    // digits and trailing zeros go, so 0.5 with 4 digits stays "0.5".
    const Case cases[] = {
        {0, 2, true, "0.00"},       {1, 4, true, "1.0000"},     {0.5f, 4, false, "0.5"},      {-2.26f, 1, true, "-2.3"},
        {1234.4f, 0, true, "1234"}, {1e20f, 3, false, "1e+20"}, {100000, 6, false, "100000"},
    };
    for (const Case& c : cases) {
        char wide[64];
        FormatFloat(wide, c.value, c.digits, c.fixed, false);
        EXPECT_STREQ(wide, c.expected) << c.value;
        char narrow[32];
        FormatFloatShort(narrow, c.value, c.digits, c.fixed, false);
        EXPECT_STREQ(narrow, c.expected) << c.value;
    }
}

TEST(FormatFloat, CutsTextLongerThanTheBufferAndEndsIt)
{
    char narrow[32];
    FormatFloatShort(narrow, 1e30f, 20, true, false);
    // The full text has 31 digits, a point and 20 places, 52 characters; the buffer keeps 31 and
    // the closing zero.
    EXPECT_EQ(std::string(narrow).size(), 31u);
    EXPECT_EQ(std::string(narrow).substr(0, 5), "10000");
    char wide[64];
    FormatFloat(wide, 1e30f, 40, true, false);
    // Here 31 + 1 + 40 = 72 characters are cut to 63.
    EXPECT_EQ(std::string(wide).size(), 63u);
}

TEST(FormatFloat, LocalizedTextFollowsTheUserNumberFormat)
{
    char decimal[8] = {};
    // The decimal sign is read from the user's settings, so the test also holds where it is a
    // comma.
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal), 0);
    char text[64];
    FormatFloat(text, 1, 4, true, true);
    EXPECT_EQ(std::string(text), std::string("1") + decimal + "0000");
    char shortText[32];
    FormatFloatShort(shortText, 0, 2, true, true);
    EXPECT_EQ(std::string(shortText), std::string("0") + decimal + "00");
}

TEST(HeldKeys, GivesBitIToTheIthKeyAsked)
{
    const KeyStateReader before = ReplaceKeyStateReader([](int key) { return key == VK_MENU || key == 'A'; });
    const int keys[] = {VK_CONTROL, VK_MENU, VK_SHIFT, 'A'};
    // Alt is at index 1 and A at index 3, so the bits are 2 + 8 = 10.
    EXPECT_EQ(HeldKeys(keys, 4), 0b1010u);
    EXPECT_EQ(HeldKeys(keys + 1, 1), 1u) << "the bits follow the list asked, not the key codes";
    EXPECT_EQ(HeldKeys(keys, 0), 0u);
    ReplaceKeyStateReader(before);
}

TEST(GetModifierKeys, ReadsShiftAndCtrlThroughTheKeySeam)
{
    struct Case {
        bool shift, control;
        ULONG expected;
    };
    // Shift is bit 1 and Ctrl bit 2, so both together give 3.
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const Case& c : cases) {
        // The reader refers to the case of this turn and must be put back before the turn ends. A
        // fatal ASSERT in between would return with it still installed.
        const KeyStateReader before = ReplaceKeyStateReader(
            [&](int key) { return (key == VK_SHIFT && c.shift) || (key == VK_CONTROL && c.control); });
        EXPECT_EQ(GetModifierKeys(), c.expected) << c.shift << c.control;
        ReplaceKeyStateReader(before);
    }
}

TEST(CMessageKeys, ShiftCtrlAndTheAltGivenComeFromTheMessageAndOtherKeysFromTheKeyboard)
{
    // The thread's key state says otherwise wherever it can: Shift, Alt and
    // A down, Ctrl up.
    const CThreadKeys thread({VK_SHIFT, VK_MENU, 'A'});
    struct Case {
        WPARAM flags;
        int alt;
        ULONG modifiers;
        bool altHeld;
    };
    // An alt of 0 means up, 1 means down and -1 leaves the answer to the thread's keys, where Alt
    // is down.
    const Case cases[] = {
        {0, 0, 0, false},          {MK_LBUTTON | MK_CONTROL, 0, 2, false},
        {MK_SHIFT, 1, 1, true},    {MK_SHIFT | MK_CONTROL, -1, 3, true}, // Alt not read: the keyboard's
        {MK_RBUTTON, -1, 0, true},
    };
    for (const Case& c : cases) {
        const CMessageKeys message(c.flags, c.alt);
        EXPECT_EQ(GetModifierKeys(), c.modifiers) << c.flags << " " << c.alt;
        EXPECT_EQ(IsKeyHeld(VK_MENU), c.altHeld) << c.flags << " " << c.alt;
        const int keys[] = {VK_CONTROL, 'A', VK_MENU, VK_SHIFT};
        // The list is Ctrl, A, Alt, Shift, worth 1, 2, 4 and 8. A is down in every case, so its 2
        // is constant; Shift and Ctrl with Alt held give 15.
        EXPECT_EQ(HeldKeys(keys, 4),
                  (c.modifiers & 2 ? 1u : 0u) | 2u | (c.altHeld ? 4u : 0u) | (c.modifiers & 1 ? 8u : 0u))
            << c.flags << " " << c.alt << ": A is the keyboard's";
    }
    EXPECT_EQ(GetModifierKeys(), 1u) << "without a message the keyboard answers again";
}

TEST(CMessageKeys, AnInnerMessageCountsUntilItEndsAndTheReplacedReaderAndOtherThreadsGoFirst)
{
    const CThreadKeys thread({});
    {
        const CMessageKeys outer(MK_SHIFT, 0);
        {
            const CMessageKeys inner(MK_CONTROL, 1);
            EXPECT_EQ(GetModifierKeys(), 2u);
            EXPECT_TRUE(IsKeyHeld(VK_MENU));
        }
        EXPECT_EQ(GetModifierKeys(), 1u) << "the outer message's keys again";
        EXPECT_FALSE(IsKeyHeld(VK_MENU));

        // GetModifierKeys gives 0 to 3 here, so 99 would show that the thread never wrote its
        // answer. The join makes the value ready to read.
        ULONG elsewhere = 99;
        std::thread([&] { elsewhere = GetModifierKeys(); }).join();
        EXPECT_EQ(elsewhere, 0u) << "another thread handles no message of this one";

        // The outer message still says Shift, which would give 1; the 2 proves that the reader is
        // asked first.
        const KeyStateReader before = ReplaceKeyStateReader([](int key) { return key == VK_CONTROL; });
        EXPECT_EQ(GetModifierKeys(), 2u) << "a test's reader stands for the keyboard and the message alike";
        ReplaceKeyStateReader(before);
    }
    EXPECT_EQ(GetModifierKeys(), 0u);
}

} // namespace
} // namespace kinovane
