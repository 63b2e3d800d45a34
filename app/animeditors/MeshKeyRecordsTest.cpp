/*
 * Compares mesh-key edits by their whole result, written as one text. A state such as "frames 10
 * 2:2,2,2,2 5*:5,2,2,2" holds the animation's length, then for each key its frame, a star if it is
 * selected, and one value per vertex. Keys start with their frame as that value, so a key that
 * moved still shows where it came from. ExpectOneStep runs an edit, checks the state and undoes
 * it, which lets one set of keys serve several cases. The plain data test needs neither the
 * fixture nor a window.
 */
#include <gtest/gtest.h>

#include "MeshKeyFixture.h"
#include "MeshAnimation.h"
#include "KeyframeRecords.h"
#include "MeshKeyRecords.h"
#include "ModelTree.h"

#include <cmath>
#include <cstring>
#include <string>

namespace kinovane::testing {
namespace {

// The mesh-key fixture with a window of this thread for the clipboard.
class MeshKeyEdits : public MeshKeyFixture {
protected:
    // The window is created on demand, so it may be null here; it goes before the fixture takes
    // down its own state.
    void TearDown() override
    {
        if (window_)
            DestroyWindow(window_);
        MeshKeyFixture::TearDown();
    }
    MeshKeyScope Scope() { return {host_.Get(), morph_.Get(), mesh_.Get(), list_.Get()}; }
    HWND Window()
    {
        if (!window_)
            window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        return window_;
    }
    // Undo(1) has to restore the state of before in full, so an edit that left two undo steps
    // would fail here. After a pass the keys are as they were, ready for the next edit.
    void ExpectOneStep(const std::function<void()>& edit, const wchar_t* step, const std::string& after)
    {
        const std::string before = MeshState();
        edit();
        EXPECT_EQ(MeshState(), after);
        EXPECT_EQ(LastUndo(), step);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_EQ(MeshState(), before) << "one Undo gives everything back";
    }

    HWND window_ = nullptr;
};

// The frame is the offset plus 1, so Record(3, 6, 2) has frame 4, offset 3 and two vertices at x
// 6.
MeshKeyRecord Record(LONG offset, float x, size_t vertices = 4)
{
    return {0, offset + 1, offset, std::vector<tagVertex3d>(vertices, tagVertex3d{x, 0, 0})};
}

TEST(MeshKeysData, ReadsWhatWasWrittenAndRefusesWhatTheBlockCannotHold)
{
    const std::vector<MeshKeyRecord> records{Record(0, 5), Record(3, 6, 2)};
    const std::vector<BYTE> good = EncodeMeshKeys(records);
    // A count of 4 bytes, two record heads of 20 and six vertices of 12: 116 bytes.
    ASSERT_EQ(good.size(), 4u + 2 * 20 + 6 * 12);
    // Overwrites one 32-bit field of the good bytes. The first record's offset is at 4 + 12 and
    // its vertex count at 4 + 16; its four vertices take 48 bytes, so the second record's vertex
    // count is at 4 + 20 + 48 + 16 = 88.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<BYTE> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    std::vector<BYTE> padded = good;
    padded.resize(good.size() + 9);
    // The huge vertex count is chosen for its product: 0x40000000 * 12 is 0 in 32 bits, so a size
    // check done in 32 bits would let it pass.
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        bool reads;
        size_t records;
    } cases[] = {
        {"as written", good, true, 2},
        {"a block larger than asked for", padded, true, 2},
        {"no key", EncodeMeshKeys({}), true, 0},
        {"cut in the last vertices", std::vector<BYTE>(good.begin(), good.end() - 1), false, 0},
        {"a count beyond the block", patched(0, 3), false, 0},
        {"a huge count", patched(0, 0xFFFFFFFFu), false, 0},
        {"a vertex count beyond the block", patched(4 + 20 + 48 + 16, 3), false, 0},
        {"a huge vertex count", patched(4 + 16, 0x40000000u), false, 0},
        {"a negative offset", patched(4 + 12, 0xFFFFFFFFu), false, 0},
        {"shorter than a count", std::vector<BYTE>{1, 0}, false, 0},
    };
    for (const Case& c : cases) {
        // One record is there beforehand, so the size check also proves that a refused block and a
        // count of 0 both empty the output.
        std::vector<MeshKeyRecord> out{Record(0, 1)};
        std::string error;
        EXPECT_EQ(DecodeMeshKeys(c.bytes.data(), c.bytes.size(), out, error), c.reads) << c.name;
        EXPECT_EQ(out.size(), c.records) << c.name;
        EXPECT_EQ(error.empty(), c.reads) << c.name << ": " << error;
    }
    std::vector<MeshKeyRecord> out;
    std::string error;
    ASSERT_TRUE(DecodeMeshKeys(good.data(), good.size(), out, error));
    EXPECT_EQ(out[1].offset, 3);
    EXPECT_EQ(out[1].frame, 4);
    ASSERT_EQ(out[1].vertices.size(), 2u);
    EXPECT_EQ(out[1].vertices[1].x, 6.0f);
}

TEST_F(MeshKeyEdits, CopyingNoKeyPutsAnEmptyListAndAShortBlockPastesNothing)
{
    // No star means no selected key, so the gathered list is empty, yet the format still has to
    // appear on the clipboard.
    MeshKeys("2 4 6");
    ASSERT_TRUE(CopyMeshKeysToClipboard(Window(), GatherSelectedMeshKeys(Scope(), 1)));
    EXPECT_TRUE(ClipboardHasMeshKeys());
    std::vector<MeshKeyRecord> out{Record(0, 1)};
    std::string error;
    ASSERT_TRUE(PasteMeshKeysFromClipboard(Window(), out, error)) << error;
    EXPECT_TRUE(out.empty()) << "count 0: nothing to place";

    // Cutting 12 bytes removes exactly one vertex, so the last record's vertex count asks for more
    // than the block holds.
    MeshKeys("2* 4 6*");
    std::vector<BYTE> bytes = EncodeMeshKeys(GatherSelectedMeshKeys(Scope(), 1));
    ASSERT_TRUE(PutClipboardBytes(Window(), RegisterClipboardFormatW(kMeshKeysFormat),
                                  std::vector<BYTE>(bytes.begin(), bytes.end() - 12)));
    EXPECT_FALSE(PasteMeshKeysFromClipboard(Window(), out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
}

TEST_F(MeshKeyEdits, PastedKeysKeepTheirDistancesAndLengthenTheAnimation)
{
    MeshKeys("2* 4 6*");
    const std::vector<MeshKeyRecord> copied = GatherSelectedMeshKeys(Scope(), 1);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[1].offset, 4);
    // Offsets 0 and 4 from base frame 8 give frames 8 and 12, and the length grows from 10 to 12.
    // The selection passes from the copied keys to the pasted ones.
    ExpectOneStep([&] { EXPECT_TRUE(PasteMeshKeys(Scope(), copied, 8, {})); }, L"Paste Keys",
                  "frames 12 2:2,2,2,2 4:4,4,4,4 6:6,6,6,6 8*:2,2,2,2 12*:6,6,6,6");
}

TEST_F(MeshKeyEdits, APasteIntoGroupsChangesOnlyTheirVertices)
{
    MeshKeys("2* 5");
    const std::vector<MeshKeyRecord> copied = GatherSelectedMeshKeys(Scope(), 1);
    // Key 2 is pasted onto key 5. Group 8 leaves vertex 0 at 5 and group 7 leaves vertex 3 at 5;
    // no group at all means every vertex.
    struct Case {
        std::vector<ULONG> groups;
        const char* state;
    } cases[] = {
        {{8}, "frames 10 2:2,2,2,2 5*:5,2,2,2"},
        {{7}, "frames 10 2:2,2,2,2 5*:2,2,2,5"},
        {{}, "frames 10 2:2,2,2,2 5*:2,2,2,2"},
    };
    // A record of two vertices: the other two keep the pose at the frame.
    MeshKeyRecord shortRecord = copied.front();
    shortRecord.vertices.resize(2);
    ExpectOneStep([&] { PasteMeshKeys(Scope(), {shortRecord}, 5, {}); }, L"Paste Keys",
                  "frames 10 2:2,2,2,2 5*:2,2,5,5");
    for (const Case& c : cases)
        ExpectOneStep([&] { PasteMeshKeys(Scope(), copied, 5, c.groups); }, L"Paste Keys", c.state);
}

TEST_F(MeshKeyEdits, MovesStopAtFrameOneAndShortOfKeysThatStay)
{
    // Only the landing frames count, not the keys passed over: by 4, key 5 would land on the
    // staying 9, so 3 is applied, while by 7 both keys jump past 9 to 10 and 12.
    struct Case {
        const char* keys;
        LONG by, applied;
        const char* state;
    } cases[] = {
        {"3* 5* 9", -6, -2, "frames 10 1*:3,3,3,3 3*:5,5,5,5 9:9,9,9,9"},
        {"3* 5* 9", 3, 3, "frames 10 6*:3,3,3,3 8*:5,5,5,5 9:9,9,9,9"},
        {"3* 5* 9", 4, 3, "frames 10 6*:3,3,3,3 8*:5,5,5,5 9:9,9,9,9"},
        {"3* 5* 9", 7, 7, "frames 12 9:9,9,9,9 10*:3,3,3,3 12*:5,5,5,5"},
    };
    for (const Case& c : cases) {
        MeshKeys(c.keys);
        ExpectOneStep([&] { EXPECT_EQ(MoveSelectedMeshKeys(Scope(), c.by), c.applied) << c.by; }, L"Move Keys",
                      c.state);
    }
    MeshKeys("1* 5");
    EXPECT_EQ(MoveSelectedMeshKeys(Scope(), -3), 0) << "already at frame 1";
    EXPECT_TRUE(LastUndo().empty()) << "no step for no move";
}

TEST_F(MeshKeyEdits, ScalingKeepsEveryKeyOnAFrameOfItsOwn)
{
    // Distances from the kept end scale with the span. With 2 4 6 and the left end dragged by 1,
    // the span shrinks from 4 to 3, key 4 lies 1.5 before the end and lands on 4. With 2 3 6
    // dragged by -3, the last key would end on frame 3 and leave the middle one no frame, so it
    // stops at -2.
    struct Case {
        const char* keys;
        bool rightEnd;
        LONG by, applied;
        const char* state;
    } cases[] = {
        {"2 4 6", true, 4, 4, "frames 10 2:2,2,2,2 6:4,4,4,4 10:6,6,6,6"},
        {"2 4 6", false, 1, 1, "frames 10 3:2,2,2,2 4:4,4,4,4 6:6,6,6,6"},
        {"2 4 6", true, 12, 12, "frames 18 2:2,2,2,2 10:4,4,4,4 18:6,6,6,6"},
        {"2 3 6", true, -3, -2, "frames 10 2:2,2,2,2 3:3,3,3,3 4:6,6,6,6"},
        {"2 4 6", false, -3, -1, "frames 10 1:2,2,2,2 3:4,4,4,4 6:6,6,6,6"}, // stops at frame 1
    };
    for (const Case& c : cases) {
        MeshKeys(c.keys);
        ExpectOneStep([&] { EXPECT_EQ(ScaleMeshKeys(Scope(), c.rightEnd, c.by), c.applied) << c.by; }, L"Scale Keys",
                      c.state);
    }
    for (const char* keys : {"4", "2 4 6"}) {
        MeshKeys(keys);
        const std::string before = MeshState();
        EXPECT_EQ(ScaleMeshKeys(Scope(), true, std::string(keys) == "4" ? 3 : 0), 0) << keys;
        EXPECT_EQ(MeshState(), before) << keys << ": one key, or no change of the span, moves nothing";
        EXPECT_TRUE(LastUndo().empty()) << keys;
    }
}

TEST_F(MeshKeyEdits, SelectionAndDeleteAreOneStepEach)
{
    MeshKeys("2 4* 6 8");
    // Toggling 3 to 6 clears key 4 and sets key 6. The undo then selects 4 again, which is why the
    // delete below removes 4 and not 6.
    ExpectOneStep([&] { SelectMeshKeyRange(Scope(), 3, 6, true, kSelectToggle); }, L"Select Keys",
                  "frames 10 2:2,2,2,2 4:4,4,4,4 6*:6,6,6,6 8:8,8,8,8");
    ExpectOneStep([&] { DeleteSelectedMeshKeys(Scope()); }, L"Delete Keyframes",
                  "frames 10 2:2,2,2,2 6:6,6,6,6 8:8,8,8,8");
}

} // namespace
} // namespace kinovane::testing
