/*
 * Checks the scanner on short texts held in memory: the predicates alone, token reading with and
 * without delimiters, and the limits on seeking, writing, peeking and copying. Most tests use a
 * pair of scanners, one full over the source text and one empty over a small token buffer, and
 * compare the token, the count returned and the cursor. One test runs two such pairs side by side
 * to show that the inline line-end tests and the called predicates agree.
 */
#include "TextScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The scanners point into `source` and `token` of the same object, so both live exactly as long as
// the scanners do.
struct Scanners {
    explicit Scanners(const char* text, std::size_t tokenSize = sizeof token) : source(text)
    {
        // size() leaves out the string's terminating zero, so the limit lies right behind the last
        // character.
        in.Attach(source.data(), source.size(), 1);
        out.Attach(token, tokenSize, 0);
    }
    std::string source;
    char token[32] = {};
    CTextScanner in, out;
};

TEST(TextScanner, PredicatesTakeOnlyTheLowByte)
{
    struct Case {
        int character;
        bool space, notDigit, notLineEnd;
    } cases[] = {
        {' ', true, true, true},    {'\t', true, true, true}, {'\n', true, true, false},
        {'\r', true, true, false},  {0, true, true, true},    {'7', false, false, true},
        {'-', false, false, true},  {'x', false, true, true}, {0x100 + ' ', true, true, true},
        {0x10D, true, true, false},
    };
    // The last two cases have bits above the low byte: 0x100 + ' ' must count as a space and 0x10D
    // as a carriage return.
    for (const Case& c : cases) {
        EXPECT_EQ(IsSpace(c.character) != 0, c.space) << c.character;
        EXPECT_EQ(IsNotDigitOrMinus(c.character) != 0, c.notDigit) << c.character;
        EXPECT_EQ(IsNotLineEnd(c.character) != 0, c.notLineEnd) << c.character;
        EXPECT_EQ(IsLineEnd(c.character) != 0, !c.notLineEnd) << c.character;
    }
}

// The line-end predicates are tested inline; any other predicate through
// its call. Both must read the same tokens and stop at the same places.
int CalledLineEnd(int character)
{
    return IsLineEnd(character);
}
int CalledNotLineEnd(int character)
{
    return IsNotLineEnd(character);
}

TEST(TextScanner, LineEndPredicatesReadAsAnyOtherPredicateWould)
{
    const struct {
        ScannerPredicate inlined, called;
    } pairs[] = {{IsLineEnd, CalledLineEnd}, {IsNotLineEnd, CalledNotLineEnd}};
    for (const char* text : {"", "\n", "\r\n\r\n", "one", "one\r\ntwo\n\nthree", "\n\nlead", "tail\r"})
        for (const auto& pair : pairs)
            for (const bool skip : {false, true}) {
                Scanners a(text), b(text);
                // Each pass moves both pairs on, by a token, a run or the single step at the end,
                // so the loop finishes for each text.
                while (a.in.Remaining() || b.in.Remaining()) {
                    const std::size_t readA = a.in.ReadUntil(a.out, pair.inlined, skip, true, true);
                    const std::size_t readB = b.in.ReadUntil(b.out, pair.called, skip, true, true);
                    // Stops the test at the first difference, as the two pairs would no longer be
                    // at the same place.
                    ASSERT_EQ(readA, readB) << text;
                    EXPECT_STREQ(a.token, b.token) << text;
                    ASSERT_EQ(a.in.SkipWhile(pair.inlined), b.in.SkipWhile(pair.called)) << text;
                    ASSERT_EQ(a.in.Tell(), b.in.Tell()) << text;
                    if (readA == 0 && a.in.Remaining() == b.in.Remaining()) {
                        // Stuck before a character neither call passes: step over it.
                        a.in.Skip(1), b.in.Skip(1);
                    }
                }
            }
    // Without a predicate nothing is passed.
    Scanners none("abc");
    EXPECT_EQ(none.in.SkipWhile(nullptr), 0u);
    // Not even `skip` moves the cursor, because SkipWhile gets the same null predicate.
    EXPECT_EQ(none.in.ReadUntil(none.out, nullptr, true, true, true), 0u);
    EXPECT_EQ(none.in.Tell(), 0u);
}

// Text attached to be read (a file's read-only view) reads as attached text
// does, and a write into it stores nothing.
TEST(TextScanner, ReadOnlyTextReadsAndTakesNoWrites)
{
    static const char text[] = "one two";
    CTextScanner in, out;
    char token[8] = {};
    // The size leaves out the literal's zero: seven characters are attached.
    in.AttachText(text, sizeof text - 1);
    out.Attach(token, sizeof token, 0);
    // Three characters of "one" and the space behind it; three of the seven are left.
    EXPECT_EQ(in.ReadUntil(out, IsSpace, true, true, true), 4u);
    EXPECT_STREQ(token, "one");
    EXPECT_EQ(in.Write("xx", 2), 0u);
    // A refused write leaves cursor and limit alone; otherwise "two" could not be read next.
    EXPECT_EQ(in.Remaining(), 3u);
    EXPECT_EQ(in.ReadUntil(out, IsSpace, true, true, true), 3u);
    EXPECT_STREQ(token, "two");
    // Attached again as a buffer, it takes writes once more.
    char buffer[4] = {};
    // Attach clears the read-only state that AttachText set.
    in.Attach(buffer, sizeof buffer, 0);
    EXPECT_EQ(in.Write("ab", 2), 2u);
}

TEST(TextScanner, ReadUntilTakesATokenAndItsDelimiters)
{
    struct Case {
        const char* text;
        ScannerPredicate predicate;
        bool skip;
        std::size_t consumed;
        const char* token;
        std::size_t cursor;
    } cases[] = {
        {"abc   def", IsSpace, true, 6, "abc", 6},
        {"abc   def", IsSpace, false, 3, "abc", 3},
        {"-12x 4", IsNotDigitOrMinus, false, 3, "-12", 3},
        {"word", IsSpace, true, 4, "word", 4},
        {"", IsSpace, true, 0, "", 0},
    };
    // The count includes delimiters only when they are skipped: "abc   def" gives 3 + 3 = 6 with
    // `skip` and 3 without. In "-12x 4" the "x" ends the number and stays unread.
    for (const Case& c : cases) {
        Scanners s(c.text);
        EXPECT_EQ(s.in.ReadUntil(s.out, c.predicate, c.skip, true, true), c.consumed) << c.text;
        EXPECT_STREQ(s.token, c.token) << c.text;
        EXPECT_EQ(s.in.Tell(), c.cursor) << c.text;
    }
}

TEST(TextScanner, ReadsWordsNumbersAndLinesOfAFile)
{
    Scanners s("vertex 1.5 -2\r\n# the rest\r\nend");
    s.in.ReadUntil(s.out, IsSpace, true, true, true);
    EXPECT_STREQ(s.token, "vertex");
    s.in.ReadUntil(s.out, IsSpace, true, true, true);
    // Passes nothing here, since ReadUntil has already skipped the space; the call is harmless
    // when no white space is left.
    s.in.SkipWhile(IsSpace);
    EXPECT_DOUBLE_EQ(atof(s.token), 1.5);
    // Stops at the carriage return and leaves it unread, because `skip` is off; the SkipWhile
    // below passes the line break.
    s.in.ReadUntil(s.out, IsNotDigitOrMinus, false, true, true);
    s.in.SkipWhile(IsSpace);
    EXPECT_EQ(atoi(s.token), -2);
    // Passes "# the rest" up to its line break, which the next call takes as white space.
    s.in.SkipWhile(IsNotLineEnd);
    s.in.SkipWhile(IsSpace);
    s.in.ReadUntil(s.out, IsSpace, true, true, true);
    EXPECT_STREQ(s.token, "end");
    EXPECT_EQ(s.in.Remaining(), 0u);
    EXPECT_EQ(s.in.ReadUntil(s.out, IsSpace, true, true, true), 0u);
    EXPECT_STREQ(s.token, "") << "at the limit the token is just its terminator";
}

TEST(TextScanner, ALongTokenIsCutAtItsBufferAndStillConsumed)
{
    Scanners s("abcdefghij klm", 4);
    // Ten letters and one space are consumed, although the token buffer holds only four bytes.
    EXPECT_EQ(s.in.ReadUntil(s.out, IsSpace, true, true, true), 11u);
    EXPECT_STREQ(s.token, "abc") << "the token ends inside its buffer";
    // Three letters and the zero fill the four bytes exactly, so nothing is cut this time.
    s.in.ReadUntil(s.out, IsSpace, true, true, true);
    EXPECT_STREQ(s.token, "klm");
}

TEST(TextScanner, AnEmptyScannerTakesWritesUpToItsSize)
{
    char buffer[5] = {};
    CTextScanner scanner;
    scanner.Attach(buffer, sizeof buffer, 0x100); // only the low byte of "full" counts
    // An empty buffer has nothing to read, whatever its size: cursor and limit both stand at its
    // start.
    EXPECT_EQ(scanner.Remaining(), 0u);
    EXPECT_EQ(scanner.Write("abcdefg", 7), 5u);
    EXPECT_EQ(scanner.Remaining(), 0u);
    // Back inside the five bytes just written, which leaves four to read.
    EXPECT_EQ(scanner.Seek(1, 0), 1);
    EXPECT_EQ(scanner.Remaining(), 4u);
    EXPECT_EQ(scanner.Write("X", 1), 1u);
    EXPECT_EQ(scanner.Remaining(), 0u) << "what lay behind the written bytes is dropped";
    // The limit now lies behind the "X", at position 2, and whence 2 counts from there.
    EXPECT_EQ(scanner.Seek(0, 2), 2);
    scanner.Rewind();
    EXPECT_EQ(scanner.Tell(), 0u);
    EXPECT_EQ(scanner.Remaining(), 0u);
}

TEST(TextScanner, SeekMovesOnlyWithinTheTextButAnswersTheTarget)
{
    struct Case {
        long offset;
        int whence;
        long result;
        std::size_t cursor;
    } cases[] = {
        {3, 0, 3, 3}, {2, 1, 4, 4}, {-1, 2, 5, 5}, {7, 0, 7, 2}, {-5, 1, -3, 2}, {1, 2, 7, 2},
    };
    // Each case starts at position 2 of six characters. From there 2 with whence 1 gives 4, and -1
    // with whence 2 gives 6 - 1 = 5. The targets 7 and -3 lie outside the text, so they are
    // returned while the cursor stays at 2.
    for (const Case& c : cases) {
        Scanners s("abcdef");
        s.in.Skip(2);
        EXPECT_EQ(s.in.Seek(c.offset, c.whence), c.result) << c.offset << " whence " << c.whence;
        EXPECT_EQ(s.in.Tell(), c.cursor) << c.offset << " whence " << c.whence;
    }
}

TEST(TextScanner, PeekCopyToAndSkipStopAtTheLimit)
{
    Scanners s("hello world");
    char peeked[8] = {};
    EXPECT_EQ(s.in.Peek(peeked, 5), 5u);
    EXPECT_STREQ(peeked, "hello");
    EXPECT_EQ(s.in.Tell(), 0u);
    EXPECT_NE(s.in.PeekChar(IsNotLineEnd), 0);
    EXPECT_EQ(s.in.CopyTo(s.out, 6), 6u);
    // CopyTo adds no terminator, so the comparison gives the length itself.
    EXPECT_EQ(std::string(s.token, 6), "hello ");
    // Skip answers the new position, 11, and not the five characters it passed.
    EXPECT_EQ(s.in.Skip(100), 11u);
    EXPECT_EQ(s.in.PeekChar(IsNotLineEnd), 0) << "nothing at the limit";
    EXPECT_EQ(s.in.Read(peeked, 3), 0u);
}

} // namespace
