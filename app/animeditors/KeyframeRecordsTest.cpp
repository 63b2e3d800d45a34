/*
 * Tests the records from gathering to writing back, on the fixture's character and through the
 * real system clipboard. Keys are set up and read back as text in which a star marks a selected
 * key, so one string comparison covers both frames and selection. The later tests check poses, the
 * round trip of bytes and the refusal of malformed blocks, including one placed directly on the
 * clipboard.
 */
#include <gtest/gtest.h>

#include "KeyEditorFixture.h"
#include "KeyframeRecords.h"

#include "ClipboardSession.h"
#include "GlobalMemory.h"

#include <cstring>

namespace kinovane::testing {
namespace {

// Adds a value reader and a clipboard window to the key editor fixture; the window is made on
// first use, so tests that leave the clipboard alone create none.
class KeyframeRecords : public KeyEditorFixture {
protected:
    float ValueAt(int bone, int kind, LONG frame)
    {
        float v[16] = {};
        EXPECT_EQ(List(bone, kind)->GetValues(frame, v, 16), S_OK);
        // The fixture's keys carry their frame number as a value, found in element 12 for rotation
        // lists and in element 0 for the others.
        return kind == kRotationKeys ? v[12] : v[0];
    }
    // A window of this thread for the clipboard.
    HWND Window()
    {
        // A real window is needed: with a null owner, emptying the clipboard leaves it without one
        // and setting data then fails. The window is never made visible.
        if (!window_)
            window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        return window_;
    }
    void TearDown() override
    {
        if (window_)
            DestroyWindow(window_);
        KeyEditorFixture::TearDown();
    }
    HWND window_ = nullptr;
};

TEST_F(KeyframeRecords, CopiedKeysKeepTheirDistancesAndLandAtTheGhostColumn)
{
    Keys(1, kTranslationKeys, "12* 15* 20");
    Keys(3, kRotationKeys, "13*");
    const std::vector<KeyframeRecord> records = GatherSelectedKeys(Scope());
    ASSERT_EQ(records.size(), 3u);
    std::string gathered;
    for (const KeyframeRecord& r : records)
        gathered += std::to_string(r.row) + "@" + std::to_string(r.frame) + "+" + std::to_string(r.offset) + " ";
    // Frame order wins over row order: row 259 at frame 13 stands between the two keys of row 513.
    // The offsets count from frame 12.
    EXPECT_EQ(gathered, "513@12+0 259@13+1 513@15+3 ");

    // Base frame 24 with the offsets 0, 1 and 3 gives the frames 24, 25 and 27.
    ExpectOneUndoStep([&] { EXPECT_TRUE(ApplyKeyRecords(Scope(), records, 24, L"Paste Keys")); }, L"Paste Keys",
                      "paste");
    // Only the pasted keys are selected afterwards; each keeps its value.
    EXPECT_EQ(Keys(1, kTranslationKeys), "12 15 20 24* 27*");
    EXPECT_EQ(Keys(3, kRotationKeys), "13 25*");
    // The key pasted at 27 came from frame 15 and still holds 15, which shows that the value
    // travels and is not worked out anew at the target.
    EXPECT_EQ(ValueAt(1, kTranslationKeys, 27), 15.0f);
    EXPECT_EQ(ValueAt(3, kRotationKeys, 25), 13.0f);

    // Pasted past the end, the animation grows to the last key.
    ExpectOneUndoStep([&] { EXPECT_TRUE(ApplyKeyRecords(Scope(), records, 40, L"Paste Keys")); }, L"Paste Keys",
                      "past the end");
    EXPECT_EQ(Keys(1, kTranslationKeys), "12 15 20 24 27 40* 43*");
    EXPECT_EQ(Keys(3, kRotationKeys), "13 25 41*");
    // The last key lands at 40 + 3 = 43, and the length follows it exactly.
    EXPECT_EQ(NumFramesOf(walk_.Get()), 43);
}

TEST_F(KeyframeRecords, RecordsOfBonesTheCharacterLacksAreSkipped)
{
    Keys(1, kScalingKeys, "5*");
    std::vector<KeyframeRecord> records = GatherSelectedKeys(Scope());
    ASSERT_EQ(records.size(), 1u);
    KeyframeRecord stray = records[0];
    // Only the bone ID differs from the valid record, so nothing else can be the reason for
    // skipping it.
    stray.boneID = 200;
    records.push_back(stray);
    ASSERT_TRUE(ApplyKeyRecords(Scope(), records, 9, L"Paste Keys"));
    // The state names the list as bone and kind, here bone 1 and scaling. The old key at 5 has
    // lost its star, and the length stays 30 because frame 9 lies within it.
    EXPECT_EQ(State(), "frames 30 | 1.2: 5 9*");
    // A key beyond the longest animation refuses the whole paste.
    EXPECT_FALSE(ApplyKeyRecords(Scope(), records, 1 << 21, L"Paste Keys"));
    EXPECT_EQ(State(), "frames 30 | 1.2: 5 9*");
}

TEST_F(KeyframeRecords, CopyPoseTakesEveryListAtTheFrameWithTheNearestKeysParameters)
{
    Keys(2, kTranslationKeys, "4 10");
    Keys(2, kRotationKeys, "9");
    // The second field is the tension, the one value by which the two keys are told apart below.
    const tagKeyParams early{0, 0.25f, 0, 0, 0, 0}, late{0, 0.75f, 0, 0, 0, 0};
    ASSERT_EQ(List(2, kTranslationKeys)->SetParams(4, &early), S_OK);
    ASSERT_EQ(List(2, kRotationKeys)->SetParams(9, &late), S_OK);
    const std::vector<KeyframeRecord> pose = GatherPose(Scope(), 7);
    // Four bones with three kinds each give 12 records, lists without any key included.
    EXPECT_EQ(pose.size(), 12u) << "every list of the four bones";
    for (const KeyframeRecord& r : pose) {
        EXPECT_EQ(r.offset, 0);
        EXPECT_EQ(r.frame, 7);
        EXPECT_EQ(r.row, KeyListRow(r.boneID, r.kind));
    }
    auto record = [&](int bone, int kind) {
        for (const KeyframeRecord& r : pose)
            if (r.boneID == bone && r.kind == kind)
                return r;
        return KeyframeRecord{};
    };
    // Halfway between 4 and 10 the value is interpolated; the parameters are
    // the earlier key's, or the later key's when there is no earlier one.
    EXPECT_GT(record(2, kTranslationKeys).values[0], 4.0f);
    EXPECT_LT(record(2, kTranslationKeys).values[0], 10.0f);
    EXPECT_EQ(record(2, kTranslationKeys).params.tension, 0.25f);
    EXPECT_EQ(record(2, kRotationKeys).params.tension, 0.75f);
    // This list has no key to borrow from, so its parameters stay zero.
    EXPECT_EQ(record(4, kScalingKeys).params.tension, 0.0f);
}

TEST_F(KeyframeRecords, TheClipboardCarriesRecordsBetweenCopyAndPaste)
{
    Keys(4, kTranslationKeys, "3* 6*");
    const std::vector<KeyframeRecord> records = GatherSelectedKeys(Scope());
    ASSERT_TRUE(CopyKeyframesToClipboard(Window(), records));
    EXPECT_TRUE(ClipboardHasKeyframes());
    std::vector<KeyframeRecord> back;
    std::string error;
    ASSERT_TRUE(PasteKeyframesFromClipboard(Window(), back, error)) << error;
    ASSERT_EQ(back.size(), records.size());
    // A bytewise comparison is valid because the packed record has no padding bytes of undefined
    // content.
    EXPECT_EQ(std::memcmp(back.data(), records.data(), records.size() * sizeof(KeyframeRecord)), 0);
}

TEST_F(KeyframeRecords, ForeignDataIsCheckedBeforeAnyUse)
{
    Keys(1, kRotationKeys, "5*");
    const std::vector<BYTE> good = EncodeKeyframes(GatherSelectedKeys(Scope()));
    // Overwrites a few bytes in a copy of the good block, which is 4 + 103 = 107 bytes long.
    // Positions count from the block's start: the record begins at 4, its kind lies 5 bytes
    // further (after row and bone ID) and its offset 11 bytes further.
    auto changed = [&](size_t at, const void* value, size_t size) {
        std::vector<BYTE> bytes = good;
        std::memcpy(bytes.data() + at, value, size);
        return bytes;
    };
    // The huge offset is still positive, so it is the upper limit that refuses it and not the test
    // for negative numbers.
    const LONG row1024 = 1024, offsetHuge = 0x7FFFFFF0;
    const SHORT kind3 = 3;
    const uint32_t two = 2, none = 0;
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
    } refused[] = {
        {"short of a count", {1, 0}},
        {"a count larger than the block", changed(0, &two, 4)},
        {"no keys", changed(0, &none, 4)},
        {"a record cut short", std::vector<BYTE>(good.begin(), good.end() - 1)},
        {"a wrong kind", changed(4 + 5, &kind3, 2)},
        {"row 1024", changed(4, &row1024, 4)},
        {"an offset no animation holds", changed(4 + 11, &offsetHuge, 4)},
    };
    for (const auto& c : refused) {
        std::vector<KeyframeRecord> out;
        std::string error;
        EXPECT_FALSE(DecodeKeyframes(c.bytes.data(), c.bytes.size(), out, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // A block larger than its records (as global memory may be) is read.
    std::vector<BYTE> padded = good;
    // The 13 extra bytes are too few for a second record: 116 - 4 = 112 bytes still hold just one.
    padded.resize(good.size() + 13);
    std::vector<KeyframeRecord> out;
    std::string error;
    EXPECT_TRUE(DecodeKeyframes(padded.data(), padded.size(), out, error)) << error;
    EXPECT_EQ(out.size(), 1u);

    // Put on the clipboard by someone else, the same data pastes nothing.
    const std::vector<BYTE> bad = changed(0, &two, 4);
    {
        // The inner scope destroys this session before the paste below opens the clipboard through
        // one of its own.
        CClipboardSession clipboard(Window());
        ASSERT_TRUE(clipboard.IsOpen());
        EmptyClipboard();
        ASSERT_TRUE(
            SetClipboardData(RegisterClipboardFormatW(kKeyframesFormat), NewGlobalBlock(bad.data(), bad.size())));
    }
    // The vector still holds the record read from the padded block, so finding it empty afterwards
    // shows that a refusal clears it.
    EXPECT_FALSE(PasteKeyframesFromClipboard(Window(), out, error));
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace kinovane::testing
