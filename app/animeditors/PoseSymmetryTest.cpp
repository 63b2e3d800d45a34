/*
 * Tests how left and right bones are paired by name and how poses are flipped or copied across the
 * pair. PoseFlip adds an arm on each side to the skeletal fixture. Its tests write keys with Pose,
 * send a command through Run and read the result back as text with PoseAt, Keys or AllKeys. Run
 * collects the captions of notices and rebuilds the rows, so the checks that follow see the lists
 * as the command left them. The last test uses the plain fixture, where no bone has a partner.
 */
#include <gtest/gtest.h>

#include "KeyEditorFixture.h"
#include "PoseSymmetry.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kinovane::testing {
namespace {

// Each wide character is cut down to one char, which is enough for the ASCII names and captions
// compared here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(SymmetryNames, PairNamesThatDifferOnlyBySide)
{
    struct Case {
        const wchar_t *left, *right;
        bool pair;
    } cases[] = {
        {L"Left_Arm", L"Right_Arm", true}, {L"L_Arm", L"R_Arm", true},   {L"arm_l", L"arm_r", true},
        {L"LeftHand", L"RIGHTHAND", true}, {L"Spine", L"Spine2", false}, {L"Left_Arm", L"Right_Leg", false},
    };
    // Two names form a pair when SymmetryName gives the same result for both, so the comparison
    // itself is checked against the expected flag. The hand names also differ in case, and Spine2
    // shows that a trailing digit is no side mark.
    for (const Case& c : cases)
        EXPECT_EQ(SymmetryName(c.left) == SymmetryName(c.right), c.pair) << Narrow(c.left) << " / " << Narrow(c.right);
}

// The skeletal fixture with Left_Arm (5) and Right_Arm (6) under the spine.
class PoseFlip : public KeyEditorFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to come first because it makes spine_. Clearing the undo history
        // last keeps the two new bones out of it, so that LastUndo answers for the command under
        // test.
        KeyEditorFixture::SetUp();
        Bone(spine_.Get(), L"Left_Arm", 5);
        Bone(spine_.Get(), L"Right_Arm", 6);
        Rebuild();
        handler_->Clear();
    }
    // Writes a rotation key as a matrix of 16 floats and a translation key of 3 floats at the same
    // frame. A failing ASSERT leaves this helper but not the test that called it.
    void Pose(int bone, LONG frame, CVec3 t, CVec3 angles)
    {
        CMat4 rotation;
        rotation.RotationXYZ(angles.x, angles.y, angles.z);
        ASSERT_EQ(List(bone, kRotationKeys)->CreateFrame(frame, rotation.m, 16), S_OK);
        const float values[3] = {t.x, t.y, t.z};
        ASSERT_EQ(List(bone, kTranslationKeys)->CreateFrame(frame, values, 3), S_OK);
    }
    // "t(x,y,z) r(x,y,z)" of the bone's keys at the frame, to two decimals.
    std::string PoseAt(int bone, LONG frame)
    {
        float t[3] = {};
        CMat4 r;
        if (List(bone, kTranslationKeys)->FrameExists(frame) != S_OK ||
            List(bone, kRotationKeys)->FrameExists(frame) != S_OK)
            return "no key";
        List(bone, kTranslationKeys)->GetValues(frame, t, 3);
        List(bone, kRotationKeys)->GetValues(frame, r.m, 16);
        const CVec3 a = r.GetEulerAngles(0);
        char text[128];
        // A tiny negative value such as -0.001 would print as "-0.00" and fail the text
        // comparison, so what rounds to zero is made plain zero first.
        auto z = [](float v) { return std::fabs(v) < 0.005f ? 0.0f : v; };
        std::snprintf(text, sizeof text, "t(%.2f,%.2f,%.2f) r(%.2f,%.2f,%.2f)", z(t[0]), z(t[1]), z(t[2]), z(a.x),
                      z(a.y), z(a.z));
        return text;
    }
    std::string AllKeys()
    {
        std::string out;
        for (int bone = 1; bone <= 6; ++bone)
            for (int kind = 0; kind < 3; ++kind)
                out += std::to_string(bone) + "." + std::to_string(kind) + ": " + Keys(bone, kind) + " | ";
        return out;
    }
    void Run(PoseCommand command, LONG frame)
    {
        // Notices of an earlier run are dropped, so each run is judged by its own.
        notices_.clear();
        RunPoseCommand(Scope(), command, frame,
                       [this](const wchar_t* caption, const std::wstring&) { notices_ += Narrow(caption) + ";"; });
        Rebuild();
    }
    std::string notices_;
};

TEST_F(PoseFlip, PairsLeftAndRightAndLeavesTheRestAlone)
{
    bool chosen[256] = {};
    chosen[6] = true;
    std::vector<SymmetryPair> pairs;
    // The answer counts real pairs, here 1, while the list also holds each lone bone paired with
    // itself, such as 1-1. Only bone 6 is chosen, yet the entry 5-6 is marked for processing.
    EXPECT_EQ(FindSymmetricPairs(skeleton_.Get(), pairs, chosen), 1);
    std::string found;
    for (const SymmetryPair& p : pairs)
        found += std::to_string(p.idA) + "-" + std::to_string(p.idB) + (p.process ? "*" : "") + " ";
    EXPECT_EQ(found, "1-1 2-2 3-3 4-4 5-6* ") << "the pair is processed when either side is chosen";
}

TEST_F(PoseFlip, FlipSwapsThePairAndMirrorsALoneBoneAtTheFrame)
{
    Pose(5, 10, {1, 2, 3}, {0.1f, 0.2f, 0.3f});
    Pose(6, 10, {4, 5, 6}, {0.4f, 0.5f, 0.6f});
    Pose(2, 10, {7, 8, 9}, {0.1f, 0.2f, 0.3f});
    // Bone 5 takes the pose of bone 6 mirrored: x changes sign, 4 to -4, and so do the angles
    // about y and z, so (0.4, 0.5, 0.6) becomes (0.4, -0.5, -0.6). Bone 2 has no partner and
    // mirrors its own pose.
    Run(PoseCommand::FlipCurrent, 10);
    EXPECT_EQ(notices_, "");
    EXPECT_EQ(PoseAt(5, 10), "t(-4.00,5.00,6.00) r(0.40,-0.50,-0.60)");
    EXPECT_EQ(PoseAt(6, 10), "t(-1.00,2.00,3.00) r(0.10,-0.20,-0.30)");
    EXPECT_EQ(PoseAt(2, 10), "t(-7.00,8.00,9.00) r(0.10,-0.20,-0.30)") << "mirrored on the world's YZ plane";
}

TEST_F(PoseFlip, CopiesOneSideMirroredOntoTheOther)
{
    struct Case {
        PoseCommand command;
        const char *left, *right, *spine;
    } cases[] = {
        {PoseCommand::CopyLeftToRight, "t(1.00,2.00,3.00) r(0.10,0.20,0.30)", "t(-1.00,2.00,3.00) r(0.10,-0.20,-0.30)",
         "t(7.00,8.00,9.00) r(0.10,0.20,0.30)"},
        {PoseCommand::CopyRightToLeft, "t(-4.00,5.00,6.00) r(0.40,-0.50,-0.60)", "t(4.00,5.00,6.00) r(0.40,0.50,0.60)",
         "t(7.00,8.00,9.00) r(0.10,0.20,0.30)"},
    };
    for (const Case& c : cases) {
        // All three poses are written again in each pass, because the command before has changed
        // one arm at frame 10.
        Pose(5, 10, {1, 2, 3}, {0.1f, 0.2f, 0.3f});
        Pose(6, 10, {4, 5, 6}, {0.4f, 0.5f, 0.6f});
        Pose(2, 10, {7, 8, 9}, {0.1f, 0.2f, 0.3f});
        Run(c.command, 10);
        EXPECT_EQ(PoseAt(5, 10), c.left);
        EXPECT_EQ(PoseAt(6, 10), c.right);
        EXPECT_EQ(PoseAt(2, 10), c.spine) << "a lone bone keeps its pose";
    }
}

TEST_F(PoseFlip, FlipAllBakesEveryListAtEveryKeyedFrame)
{
    // The keyed frames are the union over all lists, 5 and 15 from one and 10 from the other.
    // Every list must end with all three, also those that had no key, and the frame 0 passed to
    // Run gets none.
    Keys(5, kTranslationKeys, "5 15");
    Keys(6, kRotationKeys, "10");
    Run(PoseCommand::FlipAll, 0);
    for (int bone = 1; bone <= 6; ++bone)
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(Keys(bone, kind), "5 10 15") << bone << "." << kind;
    EXPECT_EQ(LastUndo(), L"Flip All Poses");
}

TEST_F(PoseFlip, OneUndoGivesBackAFrameThatHadNoKey)
{
    Keys(5, kTranslationKeys, "5 15");
    Keys(6, kRotationKeys, "10");
    const std::string before = AllKeys();
    // Frame 12 lies between keys, so the flip has to create one in each list, even in the scaling
    // list of bone 3. A single undo must take all of them out again.
    Run(PoseCommand::FlipCurrent, 12);
    EXPECT_EQ(Keys(3, kScalingKeys), "12");
    EXPECT_EQ(LastUndo(), L"Flip Pose");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    Rebuild();
    EXPECT_EQ(AllKeys(), before);
    EXPECT_TRUE(LastUndo().empty()) << "one step";
}

// The plain fixture has no pair: the user is told, and the flip still mirrors.
using PoseWithoutPairs = KeyEditorFixture;

TEST_F(PoseWithoutPairs, SaysSoAndStillMirrorsEachBone)
{
    CMat4 rotation;
    rotation.RotationXYZ(0.1f, 0.2f, 0.3f);
    ASSERT_EQ(List(2, kRotationKeys)->CreateFrame(4, rotation.m, 16), S_OK);
    const float t[3] = {7, 8, 9};
    ASSERT_EQ(List(2, kTranslationKeys)->CreateFrame(4, t, 3), S_OK);
    std::string notices;
    // The first 46 characters of the text are exactly its first sentence, so the wording after it
    // is free to change.
    RunPoseCommand(Scope(), PoseCommand::FlipCurrent, 4, [&](const wchar_t* caption, const std::wstring& text) {
        notices += Narrow(caption) + ": " + Narrow(text).substr(0, 46);
    });
    EXPECT_EQ(notices, "No symmetry found: Pose flipping requires a symmetrical skeleton.");
    float after[3] = {};
    List(2, kTranslationKeys)->GetValues(4, after, 3);
    EXPECT_NEAR(after[0], -7, 1e-4);
    EXPECT_NEAR(after[1], 8, 1e-4);
}

} // namespace
} // namespace kinovane::testing
