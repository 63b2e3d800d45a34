#include "streams/ObjectStreamReader.h"

#include "StreamHelpers.h"
#include "tree/UserObject.h"
#include "StreamRead.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace kinovane {

HRESULT CObjectStreamReader::Open() noexcept
{
    if (!stream_)
        return E_INVALIDARG;
    if (HRESULT hr = GetStreamSize(stream_, &size_); FAILED(hr))
        return hr;
    const ULONGLONG start = GetStreamPos(stream_);
    if (ReadError error = ReadStreamValue(stream_, header_, "object stream header"); error.Failed()) {
        error.at += std::size_t(start);
        return Refuse(error);
    }
    if (std::memcmp(header_.magic, kObjectStreamMagic, sizeof header_.magic) != 0)
        return Refuse(ReadFault::Unsupported, "object stream magic", start);
    if (header_.entryCount == 0)
        return Refuse(ReadFault::Corrupt, "object stream without entries", start);
    // The table must lie in the stream before anything is reserved for it.
    if (!Fits(header_.tablePosition, ULONGLONG(header_.entryCount) * sizeof(ObjectStreamEntry)))
        return Refuse(ReadFault::Truncated, "object stream entry table", header_.tablePosition);
    try {
        entries_.resize(header_.entryCount);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (HRESULT hr = SeekTo(header_.tablePosition); FAILED(hr))
        return Refuse(ReadError{ReadFault::Io, "object stream entry table", header_.tablePosition, hr});
    if (ReadError error = ReadStreamBytes(stream_, entries_.data(), entries_.size() * sizeof(ObjectStreamEntry),
                                          "object stream entry table");
        error.Failed()) {
        error.at += header_.tablePosition;
        return Refuse(error);
    }
    for (ObjectStreamEntry& entry : entries_)
        entry.loadedID = kNoPosition;
    if (HRESULT hr = CheckTree(nullptr); FAILED(hr))
        return hr;
    // The copy spans the records and property tables of the entries, and so
    // the values that lie among them. A stream that is reused for one small
    // object stream after another can be far larger than each of them.
    ULONGLONG first = size_, end = 0;
    auto span = [&](LONG position, ULONGLONG length) {
        if (position == kNoPosition || !Fits(DWORD(position), length))
            return;
        first = std::min<ULONGLONG>(first, DWORD(position));
        end = std::max<ULONGLONG>(end, DWORD(position) + length);
    };
    for (const ObjectStreamEntry& entry : entries_) {
        span(entry.recordPosition, sizeof(ObjectRecordHeader));
        span(entry.propertyTablePosition, ULONGLONG(entry.propertyCount) * sizeof(PropertyTablePair));
        span(entry.extraDataPosition, 0);
    }
    if (first > end)
        first = end = 0;
    try {
        bytes_.resize(size_t(end - first));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    copyStart_ = DWORD(first);
    if (HRESULT hr = SeekTo(copyStart_); FAILED(hr))
        return Refuse(ReadError{ReadFault::Io, "object stream", copyStart_, hr});
    if (ReadError error = ReadStreamBytes(stream_, bytes_.data(), bytes_.size(), "object stream"); error.Failed()) {
        error.at += copyStart_;
        return Refuse(error);
    }
    return S_OK;
}

CByteCursor CObjectStreamReader::CursorAt(DWORD position) const noexcept
{
    CByteCursor cursor(bytes_.data(), bytes_.size());
    if (position < copyStart_)
        cursor.Fail(ReadFault::Truncated, CByteCursor::kEndsEarly);
    else
        cursor.Seek(position - copyStart_);
    return cursor;
}

bool CObjectStreamReader::InCopy(DWORD position) const noexcept
{
    return position >= copyStart_ && position - copyStart_ < bytes_.size();
}

HRESULT CObjectStreamReader::Refuse(const CByteCursor& cursor) noexcept
{
    ReadError error = cursor.Error();
    error.at += copyStart_;
    return Refuse(error);
}

HRESULT CObjectStreamReader::Refuse(ReadError error) noexcept
{
    if (!error_.Failed())
        error_ = error;
    return ReadErrorResult(error);
}

std::optional<size_t> CObjectStreamReader::IndexOf(LONG position) const noexcept
{
    if (position == kNoPosition || DWORD(position) < header_.tablePosition)
        return std::nullopt;
    const DWORD offset = DWORD(position) - header_.tablePosition;
    if (offset % sizeof(ObjectStreamEntry) != 0 || offset / sizeof(ObjectStreamEntry) >= entries_.size())
        return std::nullopt;
    return offset / sizeof(ObjectStreamEntry);
}

HRESULT CObjectStreamReader::CheckTree(std::vector<size_t>* reachable) noexcept
{
    // Nesting needs no limit of its own: the walk keeps its pending entries
    // on the heap, and every entry may be reached once, so no stream holds
    // more levels than it has entries, nor a cycle.
    try {
        std::vector<bool, WorkAllocator<bool>> reached(entries_.size(), false);
        WorkVector<size_t> pending{0};
        if (reachable)
            reachable->clear();
        reached[0] = true;
        while (!pending.empty()) {
            const size_t at = pending.back();
            pending.pop_back();
            if (reachable)
                reachable->push_back(at);
            const ObjectStreamEntry& entry = entries_[at];
            // The property table directly follows the record, and both lie in the stream.
            const DWORD entryAt = PositionOf(at);
            if (entry.recordPosition == kNoPosition)
                return Refuse(ReadFault::Corrupt, "object stream entry without record", entryAt);
            if (!Fits(DWORD(entry.recordPosition), sizeof(ObjectRecordHeader)))
                return Refuse(ReadFault::Truncated, "object record", entryAt);
            if (entry.propertyTablePosition == kNoPosition)
                return Refuse(ReadFault::Corrupt, "object stream entry without property table", entryAt);
            if (!Fits(DWORD(entry.propertyTablePosition), ULONGLONG(entry.propertyCount) * sizeof(PropertyTablePair)))
                return Refuse(ReadFault::Truncated, "property table", entryAt);
            if (entry.extraDataPosition != kNoPosition && !Fits(DWORD(entry.extraDataPosition), 0))
                return Refuse(ReadFault::Truncated, "class data", entryAt);
            // Children are pushed last first, so that they come off in order.
            const size_t firstPushed = pending.size();
            // The position of the link being followed, for the error.
            ULONGLONG linkAt = entryAt + offsetof(ObjectStreamEntry, firstChild);
            for (LONG position = entry.firstChild; position != kNoPosition;) {
                const std::optional<size_t> child = IndexOf(position);
                if (!child || reached[*child])
                    return Refuse(ReadFault::Corrupt,
                                  child ? "object stream entry reached twice"
                                        : "object stream position that is no entry",
                                  linkAt);
                reached[*child] = true;
                pending.push_back(*child);
                position = entries_[*child].nextSibling;
                linkAt = PositionOf(*child) + offsetof(ObjectStreamEntry, nextSibling);
            }
            std::reverse(pending.begin() + ptrdiff_t(firstPushed), pending.end());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CObjectStreamReader::SeekTo(DWORD position) const noexcept
{
    return SeekStream(stream_, position);
}

HRESULT CObjectStreamReader::ReadPropertyTable(size_t index, const std::vector<PropertyTablePair>*& out) noexcept
{
    out = &pairs_;
    const ObjectStreamEntry& entry = entries_[index];
    try {
        pairs_.resize(entry.propertyCount);
    } catch (const std::bad_alloc&) {
        pairs_.clear();
        return E_OUTOFMEMORY;
    }
    CByteCursor cursor = CursorAt(DWORD(entry.propertyTablePosition));
    cursor.Bytes(pairs_.data(), pairs_.size() * sizeof(PropertyTablePair), "property table");
    return cursor.Ok() ? S_OK : Refuse(cursor);
}

void CObjectStreamReader::NoteLoadedIDs(size_t first) noexcept
{
    // The fields in the stream are a courtesy to whoever reads the bytes
    // next; this reading goes by the table, so a stream it cannot write still
    // works. The fields of entries that follow each other in the table reach
    // the stream in one write.
    for (size_t i = first; i < built_.size();) {
        // A run of entries that follow each other in the table and in the list.
        size_t end = i + 1;
        while (end < built_.size() && built_[end].entry == built_[end - 1].entry + 1)
            ++end;
        for (size_t k = i; k < end; ++k)
            entries_[built_[k].entry].loadedID = LONG(built_[k].object->ID());
        // From the first loaded-ID field of the run to its last: the fields
        // between them are written back as they were read.
        const ObjectStreamEntry* const from = &entries_[built_[i].entry];
        const size_t bytes = (end - i - 1) * sizeof(ObjectStreamEntry) + sizeof from->loadedID;
        if (SUCCEEDED(SeekTo(PositionOf(built_[i].entry) + kLoadedIdOffset)))
            WriteExact(stream_, &from->loadedID, bytes);
        i = end;
    }
}

} // namespace kinovane
