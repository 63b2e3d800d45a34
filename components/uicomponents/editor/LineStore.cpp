/*
 * Holds the editor's text as a list of lines and does the position arithmetic, editing and
 * searching on it. Line records sit in a pool, records_; order_ lists their indices in line order
 * and freeList_ those not in use, so inserting or removing lines shifts indices and not text. A
 * line's text includes its line break: Length(true) counts it, Length(false) does not. The
 * position methods need at least one line, which the constructor and Reset provide and ClearAll
 * takes away.
 */
#include "LineStore.h"

#include <algorithm>
#include <cstring>

namespace kinovane::editor {

CLineStore::CLineStore()
{
    Reserve(32);
    Append();
}

// Grows the pool and never shrinks it. Growing can move the records, so a CEditLine reference must
// not be kept across this call or across InsertLines. From empty, Reserve(32) pushes 31 down to 0,
// and record 0 is the next one taken.
void CLineStore::Reserve(size_t n)
{
    if (n <= records_.size())
        return;
    const size_t old = records_.size();
    records_.resize(n);
    freeList_.reserve(freeList_.size() + (n - old));
    // Lowest indices are taken first: the list is used from its end.
    for (size_t i = n; i-- > old;)
        freeList_.push_back(static_cast<uint32_t>(i));
}

void CLineStore::Append()
{
    InsertLines(Count(), 1);
}

void CLineStore::InsertLines(int index, int count)
{
    if (count <= 0)
        return;
    if (index < 0 || index > Count())
        index = Count();
    // Grows by just the shortfall: with 32 records, 31 of them free, inserting 40 lines grows the
    // pool to 41.
    if (freeList_.size() < static_cast<size_t>(count))
        Reserve(records_.size() + (count - freeList_.size()));
    // The end of the free list is copied and inserted in reverse, so a list ending in 3, 2, 1
    // gives lines with records 1, 2, 3. The free list is cut only after order_ has grown, so a
    // failed allocation there loses no record.
    std::vector<uint32_t> taken(freeList_.end() - count, freeList_.end());
    order_.insert(order_.begin() + index, taken.rbegin(), taken.rend());
    freeList_.resize(freeList_.size() - count);
    for (int i = 0; i < count; ++i) {
        CEditLine& line = Line(index + i);
        line.Clear();
        line.recolour = true;
    }
}

void CLineStore::RemoveLines(int index, int count) noexcept
{
    if (index < 0 || index >= Count() || count <= 0)
        return;
    count = std::min(count, Count() - index);
    for (int i = 0; i < count; ++i) {
        const uint32_t record = order_[index + i];
        // The callback has to run before Clear, while the record still has its markers. order_ is
        // erased only after the loop, so line numbers seen from the callback are still the old
        // ones.
        if (onRemoveMarked && !records_[record].markers.empty())
            onRemoveMarked(records_[record]);
        records_[record].Clear();
        freeList_.push_back(record);
    }
    order_.erase(order_.begin() + index, order_.begin() + index + count);
}

void CLineStore::ClearAll() noexcept
{
    order_.clear();
    freeList_.clear();
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<CEditLine>().swap(records_);
    markFrom_ = INT32_MAX;
}

void CLineStore::Reset()
{
    ClearAll();
    Reserve(32);
    Append();
}

void CLineStore::MarkRecolour(int from) noexcept
{
    markFrom_ = std::min(markFrom_, std::max(from, 0));
    markStamp_ = ++stamp_;
}

bool CLineStore::NeedsRecolour(int index) const noexcept
{
    const CEditLine& line = Line(index);
    return line.recolour || (index >= markFrom_ && line.colourStamp < markStamp_);
}

void CLineStore::Recoloured(int index) noexcept
{
    CEditLine& line = Line(index);
    line.recolour = false;
    line.colourStamp = stamp_;
}

// A line out of range, negative included, becomes the last line. In "ab\r\n" column -1 becomes 4,
// after the break, while column 9 becomes 2, before it.
TextPos CLineStore::ClampPos(TextPos pos) const noexcept
{
    if (pos.line < 0 || pos.line >= Count())
        pos.line = Count() - 1;
    const CEditLine& line = Line(pos.line);
    if (pos.column < 0)
        pos.column = line.Length(true);
    else if (pos.column >= line.Length(false))
        pos.column = line.Length(false);
    return pos;
}

int CLineStore::IndexFromPos(TextPos pos) const noexcept
{
    pos = ClampPos(pos);
    int index = 0;
    for (int i = 0; i < pos.line; ++i)
        index += Line(i).Length(true);
    return index + pos.column;
}

TextPos CLineStore::PosFromIndex(int index) const noexcept
{
    if (index >= 0) {
        int before = 0;
        for (int i = 0; i < Count(); ++i) {
            const int end = before + Line(i).Length(true);
            if (end > index)
                return {i, index - before};
            before = end;
        }
    }
    const int last = Count() - 1;
    return {last, Line(last).Length(false)};
}

// The lines must be in order, or the result is empty. A rectangle cuts each row to its visible
// text and joins rows with a break: columns 1 to 3 of "abcd", "a", "abcd" give "bc", an empty row
// and "bc".
std::string CLineStore::TextBetween(TextPos p1, TextPos p2, bool rectangular) const
{
    std::string out;
    if (p1.line < 0 || p2.line >= Count() || p1.line > p2.line)
        return out;
    auto piece = [&](int line, int from, int to) {
        const CEditLine& l = Line(line);
        from = std::clamp(from, 0, l.Length(true));
        to = std::clamp(to, 0, l.Length(true));
        if (to > from)
            out.append(l.Text() + from, static_cast<size_t>(to - from));
    };
    if (rectangular) {
        for (int line = p1.line; line <= p2.line; ++line) {
            piece(line, p1.column, std::min(p2.column, Line(line).Length(false)));
            if (line < p2.line)
                out += "\r\n";
        }
        return out;
    }
    if (p1.line == p2.line) {
        piece(p1.line, p1.column, p2.column);
        return out;
    }
    piece(p1.line, p1.column, Line(p1.line).Length(true));
    for (int line = p1.line + 1; line < p2.line; ++line)
        piece(line, 0, Line(line).Length(true));
    piece(p2.line, 0, p2.column);
    return out;
}

// Must follow the same rules as TextBetween, so that it equals the length of that result; the 2 is
// the break added between rectangle rows.
int CLineStore::LengthBetween(TextPos p1, TextPos p2, bool rectangular) const noexcept
{
    if (p1.line < 0 || p2.line >= Count() || p1.line > p2.line)
        return 0;
    auto span = [&](int line, int from, int to) {
        const int length = Line(line).Length(true);
        from = std::clamp(from, 0, length);
        to = std::clamp(to, 0, length);
        return to > from ? to - from : 0;
    };
    int total = 0;
    if (rectangular) {
        for (int line = p1.line; line <= p2.line; ++line)
            total += span(line, p1.column, std::min(p2.column, Line(line).Length(false))) + (line < p2.line ? 2 : 0);
        return total;
    }
    if (p1.line == p2.line)
        return span(p1.line, p1.column, p2.column);
    total = span(p1.line, p1.column, Line(p1.line).Length(true));
    for (int line = p1.line + 1; line < p2.line; ++line)
        total += Line(line).Length(true);
    return total + span(p2.line, 0, p2.column);
}

std::string CLineStore::AllText() const
{
    size_t total = 0;
    for (int i = 0; i < Count(); ++i)
        total += Line(i).Length(true);
    std::string out;
    out.reserve(total);
    for (int i = 0; i < Count(); ++i)
        out.append(Line(i).Text(), Line(i).Length(true));
    return out;
}

// Returns true when a line has gone from the store. An end that is negative or beyond the visible
// text takes the break too, so the next line is joined on: deleting from column 1 in "ab\r\n"
// before "cd" leaves "acd".
bool CLineStore::DeleteInLine(int line, int from, int to)
{
    if (line < 0 || line >= Count())
        return false;
    CEditLine& l = Line(line);
    const int visible = l.Length(false);
    if (to >= 0 && to <= visible) {
        l.DeleteRange(from, to);
        return false;
    }
    from = std::clamp(from, 0, visible);
    l.DeleteRange(from, -1);
    if (line == Count() - 1)
        return false;
    // Nothing of this line is left, so it is removed itself and the next line keeps its own record
    // and markers.
    if (from == 0) {
        RemoveLine(line);
        return true;
    }
    CEditLine& next = Line(line + 1);
    // Only a line that took the tail over may lose it.
    if (!Line(line).InsertAt(next.Text(), next.Length(true), Line(line).Length(true)))
        throw std::bad_alloc();
    RemoveLine(line + 1);
    return true;
}

// Returns the position just after the inserted text. Putting "x\ny" at column 2 of "abcd" gives
// "abx\n" and "ycd", and the result is column 1 of the second line.
TextPos CLineStore::InsertStream(TextPos pos, const char* text, int count)
{
    pos = ClampPos(pos);
    int breaks = 0;
    for (int i = 0; i < count; ++i)
        breaks += text[i] == '\n';
    if (breaks == 0) {
        if (!Line(pos.line).InsertAt(text, count, pos.column))
            throw std::bad_alloc();
        return {pos.line, pos.column + count};
    }
    // The new lines come first because making them can move the records, which would leave the
    // reference below dangling.
    InsertLines(pos.line + 1, breaks);
    CEditLine& first = Line(pos.line);
    const std::string tail(first.Text() + pos.column, first.Length(true) - pos.column);
    first.DeleteRange(pos.column, -1);
    int line = pos.line;
    int start = 0;
    int column = pos.column;
    // The extra pass at i == count inserts what follows the last break, which is empty when the
    // text ends in one.
    for (int i = 0; i <= count; ++i) {
        if (i == count || text[i] == '\n') {
            const int end = i == count ? count : i + 1;
            if (!Line(line).InsertAt(text + start, end - start, column))
                throw std::bad_alloc();
            column = 0;
            start = end;
            if (i < count)
                ++line;
        }
    }
    CEditLine& last = Line(line);
    const int endColumn = last.Length(true);
    if (!last.InsertAt(tail.data(), static_cast<int>(tail.size()), endColumn))
        throw std::bad_alloc();
    return {line, endColumn};
}

bool CLineStore::FindAcross(TextPos from, const char* pattern, int n, int flags, TextPos* found) const noexcept
{
    from = ClampPos(from);
    const bool backward = flags & 1;
    const int count = Count();
    // The starting line is visited twice, first from the start column and last as a whole, so a
    // match on its other side is found after wrapping round. A match lies within one line, and
    // found is left alone when there is none.
    for (int visited = 0; visited <= count; ++visited) {
        const int line = ((from.line + (backward ? -visited : visited)) % count + count) % count;
        int column;
        if (visited == 0)
            column = backward ? Line(line).Find(pattern, n, from.column, 0, flags)
                              : Line(line).Find(pattern, n, from.column, -1, flags);
        else
            column = backward ? Line(line).Find(pattern, n, -1, 0, flags) : Line(line).Find(pattern, n, 0, -1, flags);
        if (column >= 0) {
            *found = {line, column};
            return true;
        }
    }
    return false;
}

} // namespace kinovane::editor
