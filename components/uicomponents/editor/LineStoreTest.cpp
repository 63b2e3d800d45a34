// The line store: lengths, positions, extraction, search and the joins and
// splits of line editing.
#include "LineStore.h"

#include <gtest/gtest.h>

namespace kinovane::editor {
namespace {

// The text goes into the one empty line a new store starts with. "ab\r\ncd" gives two lines, while
// a text ending in a line break leaves an empty line after it.
CLineStore Store(const std::string& text)
{
    CLineStore store;
    store.InsertStream({0, 0}, text.data(), static_cast<int>(text.size()));
    return store;
}

// Reads each line with its terminator, so a comparison also catches a CR LF that was lost or ended
// up on the wrong line.
std::vector<std::string> Lines(const CLineStore& store)
{
    std::vector<std::string> out;
    for (int i = 0; i < store.Count(); ++i)
        out.emplace_back(store.Line(i).Text(), store.Line(i).Length(true));
    return out;
}

TEST(LineStore, LengthsLeaveOutOnlyAFinalCrLf)
{
    // The final LF opens one more line, so the store holds "ab\r\n", "ab\n" and an empty line.
    const CLineStore store = Store("ab\r\nab\n");
    ASSERT_EQ(store.Count(), 3);
    // A lone LF ends a line but stays part of its visible text.
    EXPECT_EQ(store.Line(0).Length(false), 2);
    EXPECT_EQ(store.Line(0).Length(true), 4);
    EXPECT_EQ(store.Line(1).Length(false), 3);
    EXPECT_EQ(store.Line(2).Length(true), 0);
}

TEST(LineStore, PositionsClampAndMapToFlatIndices)
{
    const CLineStore three = Store("ab\r\ncdef\r\ng");
    struct Case {
        TextPos in, clamped;
    } cases[] = {
        {{5, 0}, {2, 0}}, {{1, -1}, {1, 6}}, {{1, 999}, {1, 4}}, {{-1, 1}, {2, 1}}, {{0, 1}, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(three.ClampPos(c.in), c.clamped) << c.in.line << "," << c.in.column;

    // The first line stores 4 bytes, so index 4 starts the second line and index 3 lies between CR
    // and LF.
    const CLineStore two = Store("ab\r\ncd");
    EXPECT_EQ(two.IndexFromPos({1, 0}), 4);
    EXPECT_EQ(two.PosFromIndex(4), (TextPos{1, 0}));
    EXPECT_EQ(two.PosFromIndex(3), (TextPos{0, 3}));
    EXPECT_EQ(two.PosFromIndex(100), (TextPos{1, 2}));
    EXPECT_EQ(two.PosFromIndex(-1), (TextPos{1, 2}));
}

TEST(LineStore, TextBetweenStreamAndRectangle)
{
    const CLineStore two = Store("ab\r\ncd");
    EXPECT_EQ(two.TextBetween({0, 1}, {1, 1}, false), "b\r\nc");
    EXPECT_EQ(two.LengthBetween({0, 1}, {1, 1}, false), 4);
    EXPECT_EQ(two.TextBetween({0, 0}, {0, 2}, false), "ab");

    // Columns 1 to 3 of the three rows are "bc", nothing and "fg". The short row still gets its CR
    // LF, so the length is 2 + 2 + 0 + 2 + 2 = 8.
    const CLineStore rect = Store("abc\r\nd\r\nefgh");
    EXPECT_EQ(rect.TextBetween({0, 1}, {1, 5}, true), "bc\r\n");
    EXPECT_EQ(rect.TextBetween({0, 1}, {2, 3}, true), "bc\r\n\r\nfg");
    EXPECT_EQ(rect.LengthBetween({0, 1}, {2, 3}, true), 8);
}

TEST(LineStore, FindInOneLine)
{
    struct Case {
        const char* line;
        const char* pattern;
        int from, to, flags, expected;
    } cases[] = {
        {"x ab,y", "ab", 0, -1, 4, -1},                              // a comma does not separate words
        {"x ab y", "ab", 0, -1, 4, 2},  {"ab y", "ab", 0, -1, 4, 0}, // the line start separates
        {"x AB y", "ab", 0, -1, 0, 2},                               // case ignored
        {"x AB y", "ab", 0, -1, 2, -1},                              // case matched
        {"ab ab", "ab", -1, 0, 1, 3},                                // backward: the nearest first
        {"ab ab", "ab", 2, 0, 1, 0},                                 // backward reaches column 0 last
        {"ab ab", "ab", 0, 0, 1, -1},                                // an upper end of 0 finds nothing
        {"abab", "ab", 1, -1, 0, 2},    {"a", "ab", 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        const CLineStore store = Store(c.line);
        EXPECT_EQ(store.Line(0).Find(c.pattern, static_cast<int>(strlen(c.pattern)), c.from, c.to, c.flags), c.expected)
            << c.line << " / " << c.pattern << " flags " << c.flags;
    }
}

TEST(LineStore, FindAcrossLinesWraps)
{
    const CLineStore store = Store("one\r\ntwo\r\nthree");
    TextPos found;
    ASSERT_TRUE(store.FindAcross({1, 2}, "one", 3, 0, &found));
    EXPECT_EQ(found, (TextPos{0, 0}));
    ASSERT_TRUE(store.FindAcross({0, 0}, "three", 5, 1, &found));
    EXPECT_EQ(found, (TextPos{2, 0}));
    EXPECT_FALSE(store.FindAcross({0, 0}, "four", 4, 0, &found));
}

TEST(LineStore, DeletingInALineJoinsLines)
{
    // A join needs a following line: deleting the last line to its end only empties it and returns
    // false. A `to` of 99 acts like -1 and takes the CR LF along.
    struct Case {
        const char* text;
        int line, from, to;
        bool joined;
        std::vector<std::string> after;
    } cases[] = {
        {"ab\r\ncd", 0, 0, -1, true, {"cd"}},          {"ab\r\ncd", 0, 1, -1, true, {"acd"}},
        {"ab\r\ncd", 0, 0, 1, false, {"b\r\n", "cd"}}, {"ab\r\ncd", 1, 0, -1, false, {"ab\r\n", ""}},
        {"ab\r\ncd", 0, 1, 99, true, {"acd"}},
    };
    for (const Case& c : cases) {
        CLineStore store = Store(c.text);
        EXPECT_EQ(store.DeleteInLine(c.line, c.from, c.to), c.joined) << c.text << " " << c.from << ".." << c.to;
        EXPECT_EQ(Lines(store), c.after) << c.text << " " << c.from << ".." << c.to;
    }
}

TEST(LineStore, InsertingTextSplitsTheLine)
{
    // The tail "def\r\n" moves behind the last inserted piece and keeps its terminator. The end
    // position {2, 1} lies just after the "3".
    CLineStore store = Store("abcdef\r\nnext");
    const TextPos end = store.InsertStream({0, 3}, "1\n2\n3", 5);
    EXPECT_EQ(end, (TextPos{2, 1}));
    EXPECT_EQ(Lines(store), (std::vector<std::string>{"abc1\n", "2\n", "3def\r\n", "next"}));
}

TEST(LineStore, RecordsAreReusedAndTheBlockGrowsOnDemand)
{
    CLineStore store;
    EXPECT_EQ(store.Capacity(), 32u);
    // With the line already there this makes 41 lines, more than the 32 records at hand, so the
    // block has to grow.
    store.InsertLines(1, 40);
    EXPECT_EQ(store.Count(), 41);
    EXPECT_EQ(store.Capacity(), 41u);
    // The 40 removed records are kept for reuse and serve the next insertion, so the capacity
    // stays at 41.
    store.RemoveLines(0, 40);
    store.InsertLines(0, 40);
    EXPECT_EQ(store.Capacity(), 41u);
}

TEST(LineStore, RecolourMarksCoverTheLinesFromTheMark)
{
    CLineStore store = Store("a\nb\nc\nd");
    // Every line is settled first, so only the mark can make one due afterwards.
    for (int i = 0; i < store.Count(); ++i)
        store.Recoloured(i);
    store.MarkRecolour(2);
    EXPECT_FALSE(store.NeedsRecolour(1));
    EXPECT_TRUE(store.NeedsRecolour(2));
    EXPECT_TRUE(store.NeedsRecolour(3));
    store.Recoloured(2);
    EXPECT_FALSE(store.NeedsRecolour(2));
    EXPECT_TRUE(store.NeedsRecolour(3));
}

} // namespace
} // namespace kinovane::editor
