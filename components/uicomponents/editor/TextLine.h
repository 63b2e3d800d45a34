// One line of the code editor's text: its bytes in the ANSI code page with
// the terminator that ended it, and what the colouring last computed for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::editor {

using Colour = uint32_t; // an OLE colour; kNoColour stands for "none"
inline constexpr Colour kNoColour = 0xFFFFFFFFu;

// A coloured span of a line, in bytes.
struct ColourRun {
    int32_t length = 0;
    int32_t start = 0;
    Colour text = 0;
    Colour back = kNoColour;
    bool operator==(const ColourRun&) const = default;
};

struct MarkerEntry;

class CEditLine {
public:
    // The visible length leaves out a final CR LF; a lone LF stays visible.
    int Length(bool withTerminator) const noexcept;
    const char* Text() const noexcept { return text_.c_str(); }
    bool HasTerminator() const noexcept;

    // Each returns false and leaves the line as it was when memory runs out.
    bool SetText(const char* bytes, int count) noexcept;
    bool InsertAt(const char* bytes, int count, int column) noexcept;
    // to < 0 means the end of the text, terminator included.
    void DeleteRange(int from, int to) noexcept;

    // The first and last column (inclusive) of the run of characters of one
    // class around column; a column outside the text gives itself twice.
    template <class Classify>
    void WordAt(int column, Classify classify, int* first, int* last) const noexcept
    {
        const int length = Length(true);
        *first = *last = column;
        if (column < 0 || column >= length)
            return;
        const int cls = classify(static_cast<unsigned char>(text_[column]));
        while (*first > 0 && classify(static_cast<unsigned char>(text_[*first - 1])) == cls)
            --*first;
        while (*last + 1 < length && classify(static_cast<unsigned char>(text_[*last + 1])) == cls)
            ++*last;
    }

    // Flags: 1 backward, 2 match case, 4 whole word. A negative from or to
    // stands for the visible length. The column of the match or -1.
    int Find(const char* pattern, int n, int from, int to, int flags) const noexcept;

    // Empties the line; attached markers are the caller's to detach first.
    void Clear() noexcept;

    // What the colouring keeps for the line.
    std::vector<ColourRun> colourRuns;
    std::vector<ColourRun> wordRuns;
    std::vector<ColourRun> highlights;
    std::vector<MarkerEntry*> markers;
    bool recolour = false;
    uint32_t colourStamp = 0; // see CLineStore::NeedsRecolour
    int cachedExtent = -1;    // pixel width of the visible text; -1 unknown

private:
    void Changed() noexcept { cachedExtent = -1; }

    std::string text_;
};

// The separators of a whole-word search.
inline bool IsWordSeparator(unsigned char c) noexcept
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Case-insensitive comparison of n bytes in the ANSI code page, multi-byte aware.
// Bytes compare through their upper case, the trail byte of a double-byte
// character as it is.
bool EqualNoCase(const char* a, const char* b, int n) noexcept;
unsigned char UpperByte(unsigned char c) noexcept;
int CompareNoCase(const char* a, int na, const char* b, int nb) noexcept;

} // namespace kinovane::editor
