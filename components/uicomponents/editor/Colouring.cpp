/*
 * Turns the editor's text into ordered colour runs in two stages. RescanBlocks walks the text from
 * a line to its end and records where blocks begin and end; RecolourLine then builds one line's
 * runs from its markers, words, those occurrences and its highlights, using MergeRun to lay each
 * later layer over the earlier ones. The occurrences are the state shared between the stages, so
 * after a change to text or blocks the scan must come first and the recolouring second. Attach and
 * Detach tie markers to lines and make the line due for recolouring.
 */
#include "Colouring.h"

#include <algorithm>
#include <cstring>

namespace kinovane::editor {

bool MergeRun(std::vector<ColourRun>& runs, const ColourRun& run, int visibleLength)
{
    // The run must fit whole and is not clipped: with 20 visible characters, a run of 5 at 18
    // would end at 23 and is refused.
    if (run.length <= 0 || run.start < 0 || run.start + run.length > visibleLength)
        return false;
    const int newStart = run.start;
    const int newEnd = run.start + run.length;
    std::vector<ColourRun> merged;
    // The most there can be: every old run, the new one, and one extra piece when an old run is
    // split in two.
    merged.reserve(runs.size() + 2);
    bool inserted = false;
    for (const ColourRun& old : runs) {
        const int start = old.start;
        const int end = old.start + old.length;
        if (start >= newEnd) {
            if (!inserted) {
                merged.push_back(run);
                inserted = true;
            }
            merged.push_back(old);
            continue;
        }
        if (end <= newStart) {
            merged.push_back(old);
            continue;
        }
        // Overlap: keep what lies outside the new run on either side.
        if (start < newStart)
            merged.push_back({newStart - start, start, old.text, old.back});
        // Pushed after any left remainder and before any right one, which keeps the order. Laying
        // 2 characters at 3 over a run of 4 at 2 gives 1 at 2, 2 at 3 and 1 at 5. Further old runs
        // under the new one find it already inserted.
        if (!inserted) {
            merged.push_back(run);
            inserted = true;
        }
        if (end > newEnd)
            merged.push_back({end - newEnd, newEnd, old.text, old.back});
    }
    // Reached when there were no runs or all of them end before the new one.
    if (!inserted)
        merged.push_back(run);
    // The result is swapped in only when complete, so a failed allocation leaves the caller's runs
    // as they were.
    runs.swap(merged);
    return true;
}

namespace {

// Only the sign of the result counts, as with memcmp. When one text begins the other, the shorter
// comes first: "end" against "endif" gives 3 - 5 = -2.
int CompareEntry(const std::string& text, bool caseSensitive, const char* other, int n) noexcept
{
    if (caseSensitive) {
        const int common = std::min(static_cast<int>(text.size()), n);
        const int c = memcmp(text.data(), other, common);
        if (c != 0)
            return c;
        return static_cast<int>(text.size()) - n;
    }
    return CompareNoCase(text.data(), static_cast<int>(text.size()), other, n);
}

} // namespace

void CColouring::InsertOrdered(std::vector<std::unique_ptr<WordEntry>>& list, std::unique_ptr<WordEntry> entry)
{
    // An entry equal to existing ones goes after them, and one with nothing greater in the list
    // goes to the end.
    auto at = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<WordEntry>& existing) {
        return CompareEntry(existing->text, entry->caseSensitive, entry->text.data(),
                            static_cast<int>(entry->text.size())) > 0;
    });
    list.insert(at, std::move(entry));
}

const WordEntry* CColouring::FindWord(const char* text, int n) const noexcept
{
    int low = 0;
    int high = static_cast<int>(words.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const WordEntry& entry = *words[middle];
        // Each entry is compared by its own case setting, so an "end" that ignores case can match
        // END.
        const int c = CompareEntry(entry.text, entry.caseSensitive, text, n);
        if (c == 0)
            return &entry;
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

bool CColouring::Attach(MarkerEntry* marker) noexcept
{
    if (marker->attached || marker->line < 0 || marker->line >= lines_.Count())
        return false;
    // The function is noexcept, so a failed allocation must be caught here. The attached flag is
    // set only after the push has succeeded.
    try {
        lines_.Line(marker->line).markers.push_back(marker);
    } catch (...) {
        return false;
    }
    marker->attached = true;
    lines_.Line(marker->line).recolour = true;
    return true;
}

void CColouring::Detach(MarkerEntry* marker) noexcept
{
    if (!marker->attached)
        return;
    marker->attached = false;
    if (marker->line < 0 || marker->line >= lines_.Count())
        return;
    auto& list = lines_.Line(marker->line).markers;
    // The list holds bare pointers owned elsewhere, so a marker must be detached before its entry
    // is destroyed.
    list.erase(std::remove(list.begin(), list.end(), marker), list.end());
    lines_.Line(marker->line).recolour = true;
}

void CColouring::RescanBlocks(int fromLine)
{
    // The text must have at least one line: with none, the upper bound would be -1, below the
    // lower one.
    fromLine = std::clamp(fromLine, 0, lines_.Count() - 1);
    // Occurrences are tested too, so that those left after the last block was removed are still
    // cleared.
    if (occurrences.empty() && blocks.empty())
        return;
    int index = lines_.IndexFromPos({fromLine, 0});
    // The first occurrence that reaches the line; an open one reaches everything.
    auto found = std::find_if(occurrences.begin(), occurrences.end(),
                              [&](const BlockOccurrence& o) { return o.endIndex < 0 || o.endIndex >= index; });
    const BlockEntry* open = nullptr;
    BlockOccurrence current;
    if (found != occurrences.end() && found->startIndex < index) {
        // The scan resumes inside this block and reads its entry through the stored pointer, so
        // the entry must still exist. The occurrence leaves the list and is pushed again when its
        // end is found.
        current = *found;
        open = current.block;
        occurrences.erase(found, occurrences.end());
    } else {
        occurrences.erase(found, occurrences.end());
    }
    // A block whose begin text is empty would match everywhere: it is left out.
    std::vector<const BlockEntry*> usable;
    for (const auto& block : blocks)
        if (!block->begin.empty())
            usable.push_back(block.get());

    const int count = lines_.Count();
    for (int line = fromLine; line < count; ++line) {
        const CEditLine& l = lines_.Line(line);
        const char* text = l.Text();
        const int length = l.Length(true);
        int column = 0;
        while (column < length) {
            if (open) {
                const int n = static_cast<int>(open->end.size());
                if (n <= length - column && EqualNoCase(text + column, open->end.data(), n)) {
                    int endColumn = column + n;
                    // An end text that takes in the line break is cut back to before it. For "--
                    // x\r\n" the end "\r\n" matches at column 4 and ends at 6, so 4 is stored. The
                    // last line has no break to cut.
                    if (endColumn >= length && line != count - 1)
                        endColumn -= 2;
                    current.endLine = line;
                    current.endColumn = endColumn;
                    current.endIndex = index + endColumn;
                    occurrences.push_back(current);
                    open = nullptr;
                    // An empty end text closes the block right after its begin text.
                    column += n;
                    continue;
                }
                ++column;
                continue;
            }
            const BlockEntry* opened = nullptr;
            // The first match in collection order wins, so "--[[" must stand before "--" or it
            // would never open.
            for (const BlockEntry* block : usable) {
                const int n = static_cast<int>(block->begin.size());
                if (n > length - column)
                    continue;
                const bool match = block->caseSensitive ? memcmp(text + column, block->begin.data(), n) == 0
                                                        : EqualNoCase(text + column, block->begin.data(), n);
                if (match) {
                    opened = block;
                    break;
                }
            }
            if (!opened) {
                ++column;
                continue;
            }
            current = {};
            current.startIndex = index + column;
            current.startLine = line;
            current.startColumn = column;
            current.block = opened;
            open = opened;
            // Stepping over the begin text keeps a quote that both opens and closes a block from
            // closing itself at once.
            column += static_cast<int>(opened->begin.size());
        }
        if (open && !open->multiLine) {
            // The end column counts the line break here; RecolourLine clips it to the visible
            // length.
            current.endLine = line;
            current.endColumn = length;
            current.endIndex = index + length;
            occurrences.push_back(current);
            open = nullptr;
        }
        index += length;
    }
    if (open) {
        current.endLine = count - 1;
        current.endColumn = lines_.Line(count - 1).Length(true);
        // The index -1 is what marks the block as open; readers must test it before trusting the
        // end line and column.
        current.endIndex = -1;
        occurrences.push_back(current);
    }
}

void CColouring::RecolourLine(int index)
{
    CEditLine& line = lines_.Line(index);
    line.colourRuns.clear();
    line.wordRuns.clear();
    const int visible = line.Length(false);
    lines_.Recoloured(index);

    if (!line.markers.empty()) {
        // Only the last marker on the line decides. If it has a colour it covers the whole line,
        // and words, blocks and highlights are skipped; if it has none, colouring goes on as
        // usual.
        const MarkerEntry* last = line.markers.back();
        if (last->textColour != kNoColour || last->backColour != kNoColour) {
            if (visible > 0)
                line.colourRuns.push_back({visible, 0, last->textColour, last->backColour});
            return;
        }
    }

    const char* text = line.Text();
    for (int start = 0; start < visible;) {
        const int cls = classes(static_cast<unsigned char>(text[start]));
        int end = start + 1;
        while (end < visible && classes(static_cast<unsigned char>(text[end])) == cls)
            ++end;
        // The whole stretch of one class must equal an entry, so "end" is not coloured inside
        // "endif".
        if (const WordEntry* word = FindWord(text + start, end - start))
            line.wordRuns.push_back({end - start, start, word->textColour, word->backColour});
        start = end;
    }
    // Copied before blocks and highlights are merged, so wordRuns keeps the words alone.
    line.colourRuns = line.wordRuns;

    // Occurrences are ordered and do not overlap, so their last lines ascend too.
    auto first = std::lower_bound(occurrences.begin(), occurrences.end(), index,
                                  [](const BlockOccurrence& o, int l) { return o.endIndex >= 0 && o.endLine < l; });
    for (auto o = first; o != occurrences.end() && o->startLine <= index; ++o) {
        const bool open = o->endIndex < 0;
        const bool startsHere = o->startLine == index;
        const bool endsHere = !open && o->endLine == index;
        const int from = startsHere ? o->startColumn : 0;
        const int to = endsHere ? std::min(o->endColumn, visible) : visible;
        // An empty line inside a block gives a run of length 0, which MergeRun refuses without
        // harm.
        MergeRun(line.colourRuns, {to - from, from, o->block->textColour, o->block->backColour}, visible);
    }
    // Merged last so that they win. A highlight reaching past the visible text is dropped whole,
    // not shortened.
    for (const ColourRun& highlight : line.highlights)
        MergeRun(line.colourRuns, highlight, visible);
}

bool CColouring::HoldsMultiLineBlockText(int index) const noexcept
{
    const CEditLine& line = lines_.Line(index);
    const char* text = line.Text();
    const int length = line.Length(true);
    for (const auto& block : blocks) {
        if (!block->multiLine)
            continue;
        for (const std::string* part : {&block->begin, &block->end}) {
            const int n = static_cast<int>(part->size());
            // Case is ignored even for a case-sensitive block, so the answer can be true where the
            // scan would open nothing. Empty texts are passed over.
            for (int column = 0; n > 0 && column + n <= length; ++column)
                if (EqualNoCase(text + column, part->data(), n))
                    return true;
        }
    }
    return false;
}

} // namespace kinovane::editor
