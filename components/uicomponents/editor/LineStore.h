// The editor's text as an ordered list of line records, with text positions,
// flat indices, extraction and the line-level editing that joins and splits
// lines.
//
// Records live in one growing block and are named by their index in it, so
// growing the block never leaves a stale reference behind.
#pragma once

#include "TextLine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kinovane::editor {

// A line and a byte column in it (0-based).
struct TextPos {
    int line = 0;
    int column = 0;
    bool operator==(const TextPos&) const = default;
};

// Strictly earlier in the text.
inline bool Before(const TextPos& a, const TextPos& b) noexcept
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// Owned by one editor and used on its thread only. The editor keeps at
// least one line at all times; the position calls rely on it.
class CLineStore {
public:
    CLineStore();

    int Count() const noexcept { return static_cast<int>(order_.size()); }
    // `index` must be in [0, Count()): it is not checked. The reference stays
    // good until the block grows.
    CEditLine& Line(int index) noexcept { return records_[order_[index]]; }
    const CEditLine& Line(int index) const noexcept { return records_[order_[index]]; }
    size_t Capacity() const noexcept { return records_.size(); }

    // Grows the record block to at least n records.
    void Reserve(size_t n);
    // A new empty line at the end.
    void Append();
    // Opens count empty lines before index (an index outside the list appends).
    void InsertLines(int index, int count);
    // Takes lines out of the list, clears them and keeps them for reuse.
    void RemoveLine(int index) noexcept { RemoveLines(index, 1); }
    // Out-of-range starts are ignored and counts cut to the end;
    // onRemoveMarked runs for each removed line that carries markers.
    void RemoveLines(int index, int count) noexcept;
    // Clears every line and frees the block, leaving no line at all (call
    // Reset before positions are used again).
    void ClearAll() noexcept;
    // Leaves exactly one empty line.
    void Reset();

    // Called with every line about to be removed that carries markers.
    std::function<void(CEditLine&)> onRemoveMarked;

    // Lines from `from` on need their colour runs computed again. Constant
    // time: a line is due when its own flag is set or when it was coloured
    // before the latest mark that covers it.
    void MarkRecolour(int from) noexcept;
    bool NeedsRecolour(int index) const noexcept;
    void Recoloured(int index) noexcept;

    // Positions and flat indices over the whole text. Flat indices count
    // the terminators.
    // A line out of range becomes the last; a column past the end becomes the
    // end of the text, while a NEGATIVE column becomes the length including
    // the terminator (past the end).
    TextPos ClampPos(TextPos pos) const noexcept;
    int IndexFromPos(TextPos pos) const noexcept;
    // An index past the text (or negative) answers the end of the last line.
    TextPos PosFromIndex(int index) const noexcept;
    // p1 must not come after p2 and both lines must exist, else empty (0);
    // columns are clamped. Rectangular text joins its rows with CR LF.
    // TextBetween throws std::bad_alloc.
    std::string TextBetween(TextPos p1, TextPos p2, bool rectangular) const;
    int LengthBetween(TextPos p1, TextPos p2, bool rectangular) const noexcept;
    std::string AllText() const;

    // Removes from..to of a line; a negative or too large `to` takes the
    // terminator too and joins the next line. True when lines joined.
    bool DeleteInLine(int line, int from, int to);
    // Inserts stream text (cut after every LF) at a position; the end position.
    // Throws std::bad_alloc, possibly after lines have been opened: the text
    // is then not restored.
    TextPos InsertStream(TextPos pos, const char* text, int count);

    // Searches every line once from a position, wrapping around. Flags as
    // CEditLine::Find. True and the match position when found.
    bool FindAcross(TextPos from, const char* pattern, int n, int flags, TextPos* found) const noexcept;

private:
    std::vector<CEditLine> records_;
    std::vector<uint32_t> order_;    // records in use, in text order
    std::vector<uint32_t> freeList_; // records not in use
    uint32_t stamp_ = 1;             // colouring generation
    uint32_t markStamp_ = 0;         // generation of the latest mark
    int markFrom_ = INT32_MAX;       // the lowest line any pending mark covers
};

} // namespace kinovane::editor
