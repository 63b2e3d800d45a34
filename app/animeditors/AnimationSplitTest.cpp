/*
 * Checks the reading of range lists, the cutting of one animation into several and the joining of
 * several into one. The list tests run tables of texts and compare the ranges read, written out as
 * one string. The animation tests work on a small character whose key values tell where they came
 * from, and write bone and mesh keys as "frame:value" text, so one comparison covers both the
 * place and the content of the keys. Undo records of the setup are dropped before the operation
 * under test, so a single Undo can be shown to take back all of it.
 */
#include <gtest/gtest.h>

#include "AnimationSplit.h"
#include "KeyEditorFixture.h"
#include "KeyframeRecords.h"
#include "MeshAnimation.h"
#include "ModelTree.h"

#include <cmath>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Cuts each wide character down to one char, which keeps the text intact only for plain ASCII such
// as the names and messages used here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Puts the separator only between entries, so no ranges give an empty string and two give "Walk
// 1-2 | Run 3-4".
std::string RangesText(const std::vector<SplitRange>& ranges)
{
    std::string out;
    for (const SplitRange& r : ranges)
        out +=
            (out.empty() ? "" : " | ") + Narrow(r.name) + " " + std::to_string(r.first) + "-" + std::to_string(r.last);
    return out;
}

// Every case is read against 30 frames, which is why "25 99" ends at 30. Missing numbers read as
// 0, so a bare name gives 0-0 and is still accepted.
TEST(SplitRanges, ReadsBothSyntaxesAndTheirLineEnds)
{
    struct Case {
        const char* name;
        std::string text;
        int syntax;
        const char* ranges;
    } cases[] = {
        {"the examples, name first", "Walk 1-10\r\nRun 11-20\r\n'Long Jump' 21-30", kSplitNameFirst,
         "Walk 1-10 | Run 11-20 | Long Jump 21-30"},
        {"the examples, frames first, LF", "1-10 Walk\n11-20 Run\n21-30 Long Jump", kSplitFramesFirst,
         "Walk 1-10 | Run 11-20 | Long Jump 21-30"},
        {"a blank ending the name stays", "21-30 Long Jump \r\n", kSplitFramesFirst, "Long Jump  21-30"},
        {"double quotes", "\"Long Jump\" 21 30", kSplitNameFirst, "Long Jump 21-30"},
        {"a minus is skipped", "Walk -5 8", kSplitNameFirst, "Walk 5-8"},
        {"a last frame past the end is clamped", "Walk 25 99", kSplitNameFirst, "Walk 25-30"},
        {"empty lines and lone CRs pass", "\r\n\nWalk 1 2\r\r\n\nRun 3 4\n\n", kSplitNameFirst, "Walk 1-2 | Run 3-4"},
        {"a line without numbers", "Idle", kSplitNameFirst, "Idle 0-0"},
        {"nothing at all", "", kSplitNameFirst, ""},
    };
    for (const Case& c : cases) {
        std::vector<SplitRange> ranges;
        std::wstring error;
        EXPECT_TRUE(ParseSplitRanges(c.text, c.syntax, 30, ranges, error)) << c.name << ": " << Narrow(error);
        EXPECT_EQ(RangesText(ranges), c.ranges) << c.name;
    }
}

TEST(SplitRanges, RefusesALongLineAndARangeThatRunsBackwardsNamingTheLine)
{
    struct Case {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"300 characters", "Walk 1 10\r\n" + std::string(300, 'a') + " 1 2\r\n", "Line 2 "},
        {"256 characters", "\n\nWalk 1 10\n" + std::string(256, 'b'), "Line 4 "},
        {"last before first", "Walk 1 10\nRun 20 11\n", "Line 2 "},
    };
    for (const Case& c : cases) {
        // The list starts with an entry in it, so finding it empty afterwards proves that a
        // refusal clears old content as well as the good lines read before the bad one.
        std::vector<SplitRange> ranges{{L"kept?", 1, 1}};
        std::wstring error;
        EXPECT_FALSE(ParseSplitRanges(c.text, kSplitNameFirst, 30, ranges, error)) << c.name;
        EXPECT_TRUE(ranges.empty()) << c.name << ": nothing half read";
        EXPECT_EQ(Narrow(error).rfind(c.line, 0), 0u) << c.name << ": " << Narrow(error);
    }
    std::vector<SplitRange> ranges;
    std::wstring error;
    // The last four of the 255 characters, at 251 to 254, become the numbers, so the length stays
    // exactly at kSplitLineLimit; one more would be refused.
    std::string longest(255, 'c');
    longest.replace(251, 4, " 1 2");
    EXPECT_TRUE(ParseSplitRanges(longest, kSplitNameFirst, 30, ranges, error)) << "255 characters fit";
}

// A character with a three-vertex default mesh and the 30-frame animation
// "Clip": translation keys of the hips at 1, 5, 12, 20, 25 and 30 and mesh
// keys at 3, 15 and 28, each holding its frame in x.
class SplitAndAppend : public KeyEditorFixture {
protected:
    void SetUp() override
    {
        KeyEditorFixture::SetUp();
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 1, 2)});
        ASSERT_EQ(mesh_.As(&meshAnimation_), S_OK);
        clip_ = Animation(L"Clip", 30);
        for (LONG frame : {1, 5, 12, 20, 25, 30})
            SetBoneKey(clip_.Get(), frame, float(frame));
        for (LONG frame : {3, 15, 28})
            SetMeshKey(clip_.Get(), frame, float(frame));
        // Drops whatever the setup recorded, so that LastUndo and Undo(1) in the tests concern the
        // split or join alone.
        handler_->Clear();
    }
    // Lets go of the interfaces taken in SetUp before the base fixture takes down the objects
    // behind them.
    void TearDown() override
    {
        clip_ = nullptr;
        meshAnimation_ = nullptr;
        KeyEditorFixture::TearDown();
    }

    ComPtr<IAnimation> Animation(const wchar_t* name, LONG frames)
    {
        ComPtr<IAnimation> animation;
        Bstr text(name);
        EXPECT_EQ(character_->CreateAnimation(text.b, animation.put()), S_OK);
        if (animation) {
            EXPECT_EQ(animation->put_NumFrames(frames), S_OK);
        }
        return animation;
    }
    // A name that isn't found gives null without failing the test, because the tests also use this
    // to show that Undo removed an animation.
    ComPtr<IAnimation> Find(const wchar_t* name)
    {
        ComPtr<IAnimation> animation;
        Bstr text(name);
        return SUCCEEDED(character_->GetAnimByName(text.b, animation.put())) ? animation : nullptr;
    }
    ComPtr<IKeyFrameList> Hips(IAnimation* animation)
    {
        return BoneKeyList(skeleton_.Get(), animation, 1, kTranslationKeys);
    }
    ComPtr<IMeshKeyList> MeshKeys(IAnimation* animation)
    {
        ComPtr<IMeshKeyList> list;
        EXPECT_EQ(meshAnimation_->GetMeshKeyList(animation, list.put()), S_OK);
        return list;
    }
    // SetValues adds a key at a free frame and overwrites one already there; the tests rely on
    // both. A failing ASSERT leaves only this helper, not the test that called it.
    void SetBoneKey(IAnimation* animation, LONG frame, float x)
    {
        const float values[3] = {x, 0, 0};
        ASSERT_EQ(Hips(animation)->SetValues(frame, values, 3), S_OK);
    }
    // Gives all three vertices the same x, matching the vertex count of the default mesh, so any
    // one vertex identifies the key.
    void SetMeshKey(IAnimation* animation, LONG frame, float x)
    {
        std::vector<tagVertex3d> vertices(3, tagVertex3d{x, 0, 0});
        ComPtr<IMeshKey> key;
        ASSERT_EQ(MeshKeys(animation)->CreateFrame(frame, vertices.data(), 3, key.put()), S_OK);
    }
    // The source's hips x at a frame between keys, as KeysOf writes it.
    std::string Between(LONG frame)
    {
        float values[3] = {};
        EXPECT_EQ(Hips(clip_.Get())->GetInterpolatedValuesByFrame(frame, values, 3), S_OK);
        return std::to_string(std::lround(values[0]));
    }
    // "frame:x" of every key of the hips' translations, then of the mesh keys.
    std::string KeysOf(IAnimation* animation)
    {
        std::string out = "bone";
        ComPtr<IKeyFrameList> hips = Hips(animation);
        for (LONG frame : KeyFrames(hips.Get())) {
            float values[3] = {};
            hips->GetValues(frame, values, 3);
            // Rounding keeps tiny float differences of interpolated values out of the compared
            // text.
            out += " " + std::to_string(frame) + ":" + std::to_string(std::lround(values[0]));
        }
        out += " mesh";
        ComPtr<IMeshKeyList> mesh = MeshKeys(animation);
        LONG numFrames = NumFramesOf(animation);
        // Asks for each frame in turn, starting at 0 although animations count from 1, so that a
        // key put one frame too early would show up.
        for (LONG frame = 0; frame <= numFrames; ++frame)
            if (mesh->FrameExists(frame) == S_OK) {
                tagVertex3d vertices[3] = {};
                mesh->GetVertexRange(frame, vertices, 0, 3);
                // Reads the last vertex: the buffer starts as zeros, so a key filled only in part
                // would show 0 here.
                out += " " + std::to_string(frame) + ":" + std::to_string(std::lround(vertices[2].x));
            }
        return out;
    }

    ComPtr<IMeshAnimation> meshAnimation_;
    ComPtr<IAnimation> clip_;
};

TEST_F(SplitAndAppend, SplitCopiesEachRangesKeysFromFrameOneAsOneUndoStep)
{
    ASSERT_EQ(clip_->put_FPS(24), S_OK);
    const std::vector<SplitRange> ranges{{L"Step", 1, 10}, {L"Run", 11, 20}, {L"Long Jump", 21, 30}};
    const auto made = SplitAnimation(character_.Get(), clip_.Get(), ranges, false);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(LastUndo(), L"Split Animation");
    // A key lands at its source frame - first + 1 and keeps its value. For Run, 11 to 20, the bone
    // key of frame 12 goes to 2 and that of 20 to 10, and the mesh key of 15 goes to 5. Each range
    // spans 10 frames.
    struct Expect {
        const wchar_t* name;
        const char* keys;
    } expects[] = {
        {L"Step", "bone 1:1 5:5 mesh 3:3"},
        {L"Run", "bone 2:12 10:20 mesh 5:15"},
        {L"Long Jump", "bone 5:25 10:30 mesh 8:28"},
    };
    for (const Expect& e : expects) {
        ComPtr<IAnimation> animation = Find(e.name);
        ASSERT_TRUE(animation) << Narrow(e.name);
        EXPECT_EQ(NumFramesOf(animation.Get()), 10) << Narrow(e.name);
        float speed = 0;
        animation->get_FPS(&speed);
        EXPECT_EQ(speed, 24.0f) << Narrow(e.name);
        EXPECT_EQ(KeysOf(animation.Get()), e.keys) << Narrow(e.name);
    }
    ASSERT_EQ(handler_->Undo(1), S_OK);
    for (const Expect& e : expects)
        EXPECT_FALSE(Find(e.name)) << Narrow(e.name) << " gone with one Undo";
}

TEST_F(SplitAndAppend, ForcedEndsTakeTheInterpolatedSourcePose)
{
    // The range has 16 - 6 + 1 = 11 frames and no source key at either end, so the keys at 1 and
    // 11 must be made by interpolation, while 12 moves to 7 and the mesh key of 15 to 10.
    const auto made = SplitAnimation(character_.Get(), clip_.Get(), {{L"Mid", 6, 16}}, true);
    ASSERT_EQ(made.size(), 1u);
    // The mesh blends linearly: 3:3 .. 15:15 gives 6 at 6, 15:15 .. 28:28 16 at 16.
    EXPECT_EQ(KeysOf(made[0].Get()), "bone 1:" + Between(6) + " 7:12 11:" + Between(16) + " mesh 1:6 10:15 11:16");
}

TEST_F(SplitAndAppend, NewAnimationsOwnTheirKeys)
{
    const auto made = SplitAnimation(character_.Get(), clip_.Get(), {{L"Run", 11, 20}}, false);
    ASSERT_EQ(made.size(), 1u);
    const std::string before = KeysOf(clip_.Get());
    // Frame 2 of the new animation came from frame 12 of the source, and mesh frame 5 from 15.
    // Were a key shared, these edits would change the text taken from the source just before.
    SetBoneKey(made[0].Get(), 2, 99);
    std::vector<tagVertex3d> moved(3, tagVertex3d{77, 0, 0});
    ASSERT_EQ(MeshKeys(made[0].Get())->SetVertexRange(5, moved.data(), 0, 3), S_OK);
    EXPECT_EQ(KeysOf(made[0].Get()), "bone 2:99 10:20 mesh 5:77");
    EXPECT_EQ(KeysOf(clip_.Get()), before);
}

TEST_F(SplitAndAppend, AppendJoinsThePartsInTheirOrderAsOneUndoStep)
{
    ComPtr<IAnimation> walk = walk_, run = Animation(L"Run", 20), idle = Animation(L"Idle", 5);
    ASSERT_EQ(walk->put_NumFrames(10), S_OK);
    SetBoneKey(walk.Get(), 1, 1);
    SetBoneKey(walk.Get(), 10, 10);
    SetBoneKey(run.Get(), 1, 101);
    SetBoneKey(run.Get(), 20, 120);
    SetBoneKey(idle.Get(), 3, 55);
    SetMeshKey(run.Get(), 4, 104);
    // Each part is shifted by the summed lengths of the parts before it. After Walk's 10 frames,
    // Run's keys at 1 and 20 land on 11 and 30 and its mesh key at 4 on 14; in the other order
    // Walk starts at 21. The parts are plain pointers, kept alive by the ComPtrs above.
    struct Case {
        const char* name;
        std::vector<IAnimation*> parts;
        const char* info;
        const char* keys;
    } cases[] = {
        {"Walk then Run",
         {walk.Get(), run.Get()},
         "Walk;1;10;\r\nRun;11;30;\r\n",
         "bone 1:1 10:10 11:101 30:120 mesh 14:104"},
        {"Run then Walk",
         {run.Get(), walk.Get()},
         "Run;1;20;\r\nWalk;21;30;\r\n",
         "bone 1:101 20:120 21:1 30:10 mesh 4:104"},
    };
    for (const Case& c : cases) {
        handler_->Clear();
        EXPECT_EQ(AppendFrameInfo(c.parts), c.info) << c.name;
        ComPtr<IAnimation> joined = AppendAnimations(character_.Get(), c.parts, L"Joined", false);
        ASSERT_TRUE(joined) << c.name;
        EXPECT_EQ(NumFramesOf(joined.Get()), 30) << c.name;
        EXPECT_EQ(KeysOf(joined.Get()), c.keys) << c.name << ": Idle, left out, adds nothing";
        EXPECT_EQ(LastUndo(), L"Append Animations") << c.name;
        // This also frees the name "Joined" for the next case.
        ASSERT_EQ(handler_->Undo(1), S_OK) << c.name;
        EXPECT_FALSE(Find(L"Joined")) << c.name << ": gone with one Undo";
    }
    ComPtr<IAnimation> none = AppendAnimations(character_.Get(), {}, L"Empty", false);
    ASSERT_TRUE(none);
    EXPECT_EQ(NumFramesOf(none.Get()), 1) << "no part: the least an animation holds";
}

} // namespace
} // namespace kinovane::testing
