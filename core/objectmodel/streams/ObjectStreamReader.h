// What reading one object stream shares across the objects it creates: the
// stream, its version and size, and its entry table, read and checked once.
//
// The bytes of the records are read once, and records, property tables and
// the values of the tree's own data types are taken from that copy through
// the checked cursor; class data, listeners, other data types and values
// outside the copy read the stream itself, sought to their place.
//
// Nothing in a stream is trusted: Open refuses a header that is not "stm0",
// a table that does not fit in the stream, and an entry structure that is not
// a tree (positions that are no entry of the table, entries reached twice)
// before anything is created. Any depth of nesting is read. Records,
// property tables and value positions are checked against the stream's size
// where they are read.
#pragma once

#include "streams/ObjectStreamFormat.h"
#include "streams/LoadedValues.h"
#include "streams/StreamPropertyCache.h"
#include "WorkMemory.h"
#include "ByteCursor.h"
#include "ReadError.h"

#include <objidl.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace kinovane {

class CUserObject;

// The answer of CreateChildFromStreamInternal for an entry whose class this
// root does not know: such a child is skipped with its subtree. Callers
// outside the reader see E_FAIL.
inline constexpr HRESULT kErrStreamClassUnknown = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0251);
constexpr HRESULT ResultOutsideReader(HRESULT hr) noexcept
{
    return hr == kErrStreamClassUnknown ? E_FAIL : hr;
}

class CObjectStreamReader {
public:
    explicit CObjectStreamReader(IStream* stream) noexcept : stream_(stream) {}

    // Reads the header at the stream's position, then the entry table, and
    // checks the tree of entries under entry 0. E_INVALIDARG for a null
    // stream, E_FAIL for a damaged one (Error() says why), the stream's own
    // error, E_OUTOFMEMORY.
    HRESULT Open() noexcept;

    // Why the stream was refused: the first refusal of Open, ReadPropertyTable
    // or Refuse, with the stream position it was found at.
    const ReadError& Error() const noexcept { return error_; }
    // Keeps the refusal (the first one counts) and answers its HRESULT.
    HRESULT Refuse(ReadError error) noexcept;
    HRESULT Refuse(ReadFault fault, const char* what, ULONGLONG at) noexcept
    {
        return Refuse(ReadError{fault, what, std::size_t(at)});
    }

    IStream* Stream() const noexcept { return stream_; }
    DWORD Version() const noexcept { return header_.version; }
    const ObjectStreamEntry& Entry(size_t index) const noexcept { return entries_[index]; }

    // The entry index of a first-child or next-sibling position; none for -1.
    // Open has checked every position reachable from entry 0.
    std::optional<size_t> IndexOf(LONG position) const noexcept;
    DWORD PositionOf(size_t index) const noexcept
    {
        return header_.tablePosition + DWORD(index * sizeof(ObjectStreamEntry));
    }

    // Whether `length` bytes from `position` lie within the stream.
    bool Fits(ULONGLONG position, ULONGLONG length) const noexcept
    {
        return position <= size_ && length <= size_ - position;
    }
    HRESULT SeekTo(DWORD position) const noexcept;
    // A checked cursor over the copy of the stream's bytes, at `position`
    // (failed when the copy does not reach it): the bytes of the records and
    // property tables, and of the values among them.
    CByteCursor CursorAt(DWORD position) const noexcept;
    // Where the copy starts in the stream: a cursor's positions count from there.
    DWORD CopyStart() const noexcept { return copyStart_; }
    // Whether the copy holds the byte at `position`.
    bool InCopy(DWORD position) const noexcept;
    // Refuse for a cursor's refusal, at the stream's position of the fault.
    HRESULT Refuse(const CByteCursor& cursor) noexcept;

    // The IDs of the objects of the built list from `first` on, noted in the
    // table and in the stream's loaded-ID fields of their entries. Only IDs
    // noted by this reading count: Open forgets those of earlier readings of
    // the same bytes.
    void NoteLoadedIDs(size_t first) noexcept;
    DWORD LoadedID(size_t index) const noexcept { return DWORD(entries_[index].loadedID); }

    // Whether objects keep their saved IDs and names (an undo or redo step runs).
    bool KeepsSavedIDs() const noexcept { return keepSavedIDs_; }
    void SetKeepsSavedIDs(bool keep) noexcept { keepSavedIDs_ = keep; }

    // The entries reachable from entry 0, in pre-order; E_OUTOFMEMORY.
    HRESULT Reachable(std::vector<size_t>& out) noexcept { return CheckTree(&out); }

    // The objects built from entries and not yet linked into the tree, in
    // pre-order. A failed build drops what it noted.
    struct Built {
        size_t entry;
        CUserObject* object;
    };
    WorkVector<Built>& BuiltObjects() noexcept { return built_; }

    // The properties named by this stream's property tables, as resolved so far.
    CStreamPropertyCache& Properties() noexcept { return properties_; }
    // Reads an entry's property table; the pairs stay valid until the next call.
    // Open has checked that it lies in the stream.
    HRESULT ReadPropertyTable(size_t index, const std::vector<PropertyTablePair>*& out) noexcept;
    // Buffers for the values of one object's property table, its identifying
    // links and the values they replace.
    LoadedValueBuffer& ValueBuffer(size_t which) noexcept { return valueBuffers_[which]; }

private:
    // Checks the tree of entries under entry 0; lists them when asked to.
    HRESULT CheckTree(std::vector<size_t>* reachable) noexcept;

    IStream* stream_;
    ObjectStreamHeader header_{};
    ULONGLONG size_ = 0;
    // The stream's bytes from copyStart_ on, as far as Open found records. In
    // work memory: a fresh copy of a large stream paid a page fault for every
    // 4 KB of it at each reading.
    WorkVector<uint8_t> bytes_;
    DWORD copyStart_ = 0;
    WorkVector<ObjectStreamEntry> entries_;
    WorkVector<Built> built_;
    CStreamPropertyCache properties_;
    std::vector<PropertyTablePair> pairs_;
    LoadedValueBuffer valueBuffers_[3];
    bool keepSavedIDs_ = false;
    ReadError error_;
};

} // namespace kinovane
