// How the editor decides the colour of every character: its compiled copies
// of the coloured texts, text blocks, line markers and event strings, the
// block occurrences found in the text, and the colour runs of a line.
#pragma once

#include "CharClass.h"
#include "LineStore.h"
#include "com/ComPtr.h"

#include <memory>
#include <string>
#include <vector>

namespace kinovane::editor {

inline constexpr Colour kWindowText = 0x80000008u;

// A coloured text or an event string.
struct WordEntry {
    std::string text;
    Colour textColour = kWindowText;
    Colour backColour = kNoColour;
    bool caseSensitive = true;
    ComPtr<IUnknown> item; // identity of the item object
};

struct BlockEntry {
    std::string begin;
    std::string end;
    Colour textColour = kWindowText;
    Colour backColour = kNoColour;
    bool caseSensitive = true;
    bool allowColouring = true;
    bool multiLine = true;
    ComPtr<IUnknown> item;
};

struct MarkerEntry {
    long id = 0;
    int line = 0;
    Colour textColour = kNoColour;
    Colour backColour = kNoColour;
    ComPtr<IUnknown> picture; // IPicture, or none
    ComPtr<IUnknown> item;
    bool attached = false;
};

// One block found in the text. An open block has end index -1.
struct BlockOccurrence {
    int startIndex = 0;
    int endIndex = -1;
    int startLine = 0;
    int startColumn = 0;
    int endLine = 0;
    int endColumn = 0;
    const BlockEntry* block = nullptr;
};

// Adds a run to ordered, non-overlapping runs; it wins where they overlap.
// False (nothing changes) when the run is empty or reaches past visibleLength.
bool MergeRun(std::vector<ColourRun>& runs, const ColourRun& run, int visibleLength);

class CColouring {
public:
    explicit CColouring(CLineStore& lines) noexcept : lines_(lines) {}

    CCharClassifier classes;
    std::vector<std::unique_ptr<WordEntry>> words;        // ordered by text
    std::vector<std::unique_ptr<WordEntry>> eventStrings; // ordered by text
    std::vector<std::unique_ptr<BlockEntry>> blocks;      // in collection order
    std::vector<std::unique_ptr<MarkerEntry>> markers;
    std::vector<BlockOccurrence> occurrences; // in text order

    // Places an entry before the first existing entry that compares greater
    // (by bytes when the new entry is case sensitive, else ignoring case).
    static void InsertOrdered(std::vector<std::unique_ptr<WordEntry>>& list, std::unique_ptr<WordEntry> entry);
    // The entry whose text equals the bytes, found by binary search.
    const WordEntry* FindWord(const char* text, int n) const noexcept;

    // Hangs a marker on its line's list (nothing when the line does not exist).
    bool Attach(MarkerEntry* marker) noexcept;
    void Detach(MarkerEntry* marker) noexcept;

    // Recomputes the block occurrences from a line to the end of the text.
    void RescanBlocks(int fromLine);
    // Computes a line's colour runs: marker colours, else words, then blocks,
    // then highlights on top.
    void RecolourLine(int index);
    // Recolours the line when it is due.
    void EnsureColoured(int index)
    {
        if (lines_.NeedsRecolour(index))
            RecolourLine(index);
    }

    // Whether a line holds the begin or end text of a multi-line block.
    bool HoldsMultiLineBlockText(int index) const noexcept;

private:
    CLineStore& lines_;
};

} // namespace kinovane::editor
