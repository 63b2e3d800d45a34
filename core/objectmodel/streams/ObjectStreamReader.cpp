#include "streams/ObjectStreamReader.h"

#include "StreamHelpers.h"
#include "StreamBytes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane {

HRESULT CObjectStreamReader::Open() noexcept
{
    if (!stream_)
        return E_INVALIDARG;
    if (HRESULT hr = GetStreamSize(stream_, &size_); FAILED(hr))
        return hr;
    if (FAILED(datatypes::ReadExact(stream_, &header_, sizeof header_)))
        return E_FAIL;
    if (std::memcmp(header_.magic, kObjectStreamMagic, sizeof header_.magic) != 0 || header_.entryCount == 0)
        return E_FAIL;
    // The table must lie in the stream before anything is reserved for it.
    if (!Fits(header_.tablePosition, ULONGLONG(header_.entryCount) * sizeof(ObjectStreamEntry)))
        return E_FAIL;
    try {
        entries_.resize(header_.entryCount);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(SeekTo(header_.tablePosition)) ||
        FAILED(datatypes::ReadExact(stream_, entries_.data(), entries_.size() * sizeof(ObjectStreamEntry))))
        return E_FAIL;
    for (ObjectStreamEntry& entry : entries_)
        entry.loadedID = kNoPosition;
    return CheckTree(nullptr);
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
            if (entry.recordPosition == kNoPosition || !Fits(DWORD(entry.recordPosition), sizeof(ObjectRecordHeader)))
                return E_FAIL;
            if (entry.propertyTablePosition == kNoPosition ||
                !Fits(DWORD(entry.propertyTablePosition), ULONGLONG(entry.propertyCount) * sizeof(PropertyTablePair)))
                return E_FAIL;
            if (entry.extraDataPosition != kNoPosition && !Fits(DWORD(entry.extraDataPosition), 0))
                return E_FAIL;
            // Children are pushed last first, so that they come off in order.
            const size_t firstPushed = pending.size();
            for (LONG position = entry.firstChild; position != kNoPosition;) {
                const std::optional<size_t> child = IndexOf(position);
                if (!child || reached[*child])
                    return E_FAIL;
                reached[*child] = true;
                pending.push_back(*child);
                position = entries_[*child].nextSibling;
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
    if (FAILED(SeekTo(DWORD(entry.propertyTablePosition))) ||
        FAILED(datatypes::ReadExact(stream_, pairs_.data(), pairs_.size() * sizeof(PropertyTablePair))))
        return E_FAIL;
    return S_OK;
}

void CObjectStreamReader::NoteLoadedID(size_t index, DWORD id) noexcept
{
    entries_[index].loadedID = LONG(id);
    // The field in the stream is a courtesy to whoever reads the bytes next;
    // this reading goes by the table, so a stream it cannot write still works.
    if (SUCCEEDED(SeekTo(PositionOf(index) + kLoadedIdOffset)))
        WriteExact(stream_, &id, sizeof id);
}

} // namespace kinovane
