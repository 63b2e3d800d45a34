// Colouring of a small Lua text: coloured words, comment and string blocks,
// line markers and highlights, checked as the spans of every line.
#include "Colouring.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kinovane::editor {
namespace {

// Checks the colouring by loading short texts into a real line store and comparing each line's
// coloured spans, written as strings, with the expected ones. The fixture holds the store and the
// colouring that works on it; its helpers add words, blocks and markers, Load scans the text, and
// Spans recolours the lines that are due before reading them. Blocks must be added before Load,
// while words are looked up only when a line is recoloured. MergeRun is tested on its own with a
// table of overlaps.
constexpr Colour kKeyword = 0x0000FF;
constexpr Colour kComment = 0x008000;
constexpr Colour kString = 0x800080;
constexpr Colour kMark = 0x00FFFF;

class Colouring : public ::testing::Test {
protected:
    Colouring() : colouring_(lines_) {}

    void Load(const std::string& text)
    {
        lines_.Reset();
        lines_.InsertStream({0, 0}, text.data(), static_cast<int>(text.size()));
        // The scan needs both the text and the blocks in place, and the recolouring marked next
        // reads the occurrences it finds.
        colouring_.RescanBlocks(0);
        lines_.MarkRecolour(0);
    }
    void Word(const char* text, bool caseSensitive = true)
    {
        auto entry = std::make_unique<WordEntry>();
        entry->text = text;
        entry->textColour = kKeyword;
        entry->caseSensitive = caseSensitive;
        CColouring::InsertOrdered(colouring_.words, std::move(entry));
    }
    BlockEntry* Block(const char* begin, const char* end, Colour colour, bool multiLine)
    {
        auto entry = std::make_unique<BlockEntry>();
        entry->begin = begin;
        entry->end = end;
        entry->textColour = colour;
        entry->multiLine = multiLine;
        colouring_.blocks.push_back(std::move(entry));
        // The pointer stays good as more blocks are added, because the vector moves its
        // unique_ptrs and not the entries.
        return colouring_.blocks.back().get();
    }
    MarkerEntry* Marker(int line, Colour text, Colour back)
    {
        auto entry = std::make_unique<MarkerEntry>();
        entry->line = line;
        entry->textColour = text;
        entry->backColour = back;
        colouring_.markers.push_back(std::move(entry));
        colouring_.Attach(colouring_.markers.back().get());
        return colouring_.markers.back().get();
    }

    // Each line's spans as "start+length:colour" with the coloured text.
    std::vector<std::string> Spans()
    {
        std::vector<std::string> out;
        for (int i = 0; i < lines_.Count(); ++i) {
            colouring_.EnsureColoured(i);
            std::ostringstream line;
            for (const ColourRun& run : lines_.Line(i).colourRuns) {
                // The stream position is still 0 for the first run, so only later runs get a space
                // in front.
                line << (line.tellp() > 0 ? " " : "") << std::string(lines_.Line(i).Text() + run.start, run.length)
                     << "=" << std::hex << run.text;
                if (run.back != kNoColour)
                    line << "/" << run.back;
                line << std::dec;
            }
            out.push_back(line.str());
        }
        return out;
    }

    // Declared before colouring_, which keeps a reference to it, so that it is destroyed after it.
    CLineStore lines_;
    CColouring colouring_;
};

TEST_F(Colouring, LuaTextWithKeywordsBlocksAndMarkers)
{
    Word("local");
    Word("function");
    Word("end", false);
    Word("return");
    // Must come before the "--" block: both match at "--[[" and the earlier one is taken.
    Block("--[[", "]]", kComment, true);
    Block("--", "\r\n", kComment, false);
    Block("\"", "\"", kString, false);
    Load("local function f(x) -- doubles\r\n"
         "  return x * 2 --[[ kept\r\n"
         "  across ]] END\r\n"
         "print(\"end\")\r\n"
         "x=endif;END");
    Marker(3, kNoColour, kNoColour); // a picture only: colours stay
    // The keyword inside the quotes takes the string's colour, END matches because its entry
    // ignores case, and "endif" stays plain because words match whole.
    EXPECT_EQ(Spans(), (std::vector<std::string>{
                           "local=ff function=ff -- doubles=8000",
                           "return=ff --[[ kept=8000",
                           "  across ]]=8000 END=ff",
                           "\"end\"=800080",
                           "END=ff",
                       }));

    Marker(3, 0x112233, kMark);
    EXPECT_EQ(Spans()[3], "print(\"end\")=112233/ffff");
}

TEST_F(Colouring, BlocksEndAtTheLineOrRunOn)
{
    BlockEntry* comment = Block("--", "]]", kComment, false);
    Load("a -- b\r\nc ]] d");
    // The block closes at the end of its line, so the "]]" on the next line has nothing to end.
    EXPECT_EQ(Spans(), (std::vector<std::string>{"-- b=8000", ""}));
    comment->multiLine = true;
    // Occurrences are stored, so changing a block's setting shows only after a new scan and a
    // recolouring.
    colouring_.RescanBlocks(0);
    lines_.MarkRecolour(0);
    EXPECT_EQ(Spans(), (std::vector<std::string>{"-- b=8000", "c ]]=8000"}));
    Load("a -- b\r\nc d");
    EXPECT_EQ(Spans(), (std::vector<std::string>{"-- b=8000", "c d=8000"}));
    ASSERT_EQ(colouring_.occurrences.size(), 1u);
    // No "]]" follows, so the block runs to the end of the text and stays open.
    EXPECT_EQ(colouring_.occurrences[0].endIndex, -1);
}

TEST_F(Colouring, RescanningFromALineKeepsTheBlockItBeginsIn)
{
    Block("/*", "*/", kComment, true);
    Load("/* a\r\nb\r\nc */ d\r\ne");
    ASSERT_EQ(colouring_.occurrences.size(), 1u);
    // The edit on line 1 leaves the block open from line 0 and finds its end again.
    lines_.Line(1).InsertAt("x", 1, 0);
    colouring_.RescanBlocks(1);
    ASSERT_EQ(colouring_.occurrences.size(), 1u);
    EXPECT_EQ(colouring_.occurrences[0].startLine, 0);
    EXPECT_EQ(colouring_.occurrences[0].endLine, 2);
    EXPECT_EQ(colouring_.occurrences[0].endColumn, 4);
    EXPECT_EQ(colouring_.occurrences[0].endIndex, 6 + 4 + 4);
}

TEST_F(Colouring, HighlightsOverrideWordsOnlyWhereTheyLie)
{
    Word("endif");
    Load("x endif y");
    // The length comes first: 3 characters at column 4. The word spans columns 2 to 6, so "en"
    // keeps its colour and "dif" is covered.
    lines_.Line(0).highlights.push_back({3, 4, 0x111111, 0x222222});
    lines_.MarkRecolour(0);
    EXPECT_EQ(Spans()[0], "en=ff dif=111111/222222");
}

TEST(MergeRun, NewRunsWinWhereTheyOverlap)
{
    using Runs = std::vector<ColourRun>;
    // These runs cover columns 2 to 5 and 10 to 12, leaving a gap from 6 to 9.
    const Runs base = {{4, 2, 1, kNoColour}, {3, 10, 2, kNoColour}};
    struct Case {
        ColourRun run;
        Runs expected;
    } cases[] = {
        {{1, 0, 9}, {{1, 0, 9}, {4, 2, 1}, {3, 10, 2}}},            // before everything
        {{2, 7, 9}, {{4, 2, 1}, {2, 7, 9}, {3, 10, 2}}},            // in a gap
        {{4, 2, 9}, {{4, 2, 9}, {3, 10, 2}}},                       // replaces exactly
        {{2, 3, 9}, {{1, 2, 1}, {2, 3, 9}, {1, 5, 1}, {3, 10, 2}}}, // splits a run
        {{6, 4, 9}, {{2, 2, 1}, {6, 4, 9}, {3, 10, 2}}},            // cuts the end of one
        {{9, 4, 9}, {{2, 2, 1}, {9, 4, 9}}},                        // covers the next
        {{2, 14, 9}, {{4, 2, 1}, {3, 10, 2}, {2, 14, 9}}},          // after everything
    };
    for (const Case& c : cases) {
        Runs runs = base;
        EXPECT_TRUE(MergeRun(runs, c.run, 20));
        EXPECT_EQ(runs, c.expected) << "run at " << c.run.start << " length " << c.run.length;
    }
    Runs runs = base;
    // An empty run, then one that would end at 23 of 20: both are refused and the runs stay
    // untouched.
    EXPECT_FALSE(MergeRun(runs, {0, 3, 9, kNoColour}, 20));
    EXPECT_FALSE(MergeRun(runs, {5, 18, 9, kNoColour}, 20));
    EXPECT_EQ(runs, base);
}

} // namespace
} // namespace kinovane::editor
