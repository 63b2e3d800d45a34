// Parsing a native character file into a checked tree of nodes.
#include "UghDocument.h"

#include "anim/KeyTrack.h"
#include "mesh/MeshPayload.h"
#include "meshkeys/MeshKeyList.h"
#include "streams/ObjectStreamFormat.h"
#include "streams/StreamHelpers.h"
#include "system/GlobalMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane {

namespace {

// The values per key of the key lists' payload: three numbers (angles or a vector).
constexpr uint32_t kValuesPerKey = 3;
// Limits on the two counted arrays of one mesh key; ReadMeshKeyList hands them to ReadVectors,
// which refuses a larger count. The second comes to 3 * 4194304 = 12582912.
constexpr uint32_t kMaxKeyVertices = 65536;
constexpr uint32_t kMaxKeyNormals = 3u << 22;

// Carries an error code from any depth of the parsing helpers up to CUghDocument::Parse, which
// turns it back into a return value.
struct ParseFailure {
    UghError error;
};

[[noreturn]] void Fail(UghError error)
{
    throw ParseFailure{error};
}

// Reads little-endian fields at checked positions of the file's bytes.
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

    size_t Size() const noexcept { return size_; }
    // Subtracts instead of adding, so a huge length cannot wrap round: with size_ 100, at 90 and
    // length 20 the test is 20 <= 10, which fails. The test of at has to come first, or size_ - at
    // could itself wrap.
    bool Fits(size_t at, size_t length) const noexcept { return at <= size_ && length <= size_ - at; }

    // The end of the file is a valid target; Remaining() is then 0 and the next read of a field
    // fails. Since at_ never passes size_, the subtraction in Remaining() cannot wrap.
    void Seek(size_t at)
    {
        if (at > size_)
            Fail(UghError::Truncated);
        at_ = at;
    }
    size_t Position() const noexcept { return at_; }
    size_t Remaining() const noexcept { return size_ - at_; }

    // The position moves only after the length has been checked, so a failed read leaves the
    // cursor where it was.
    void Bytes(void* out, size_t length)
    {
        if (Remaining() < length)
            Fail(UghError::Truncated);
        std::memcpy(out, data_ + at_, length);
        at_ += length;
    }
    // Copies the bytes instead of casting the pointer, because fields may lie at unaligned
    // positions. T has to be trivially copyable.
    template <typename T>
    T Get()
    {
        T value;
        Bytes(&value, sizeof value);
        return value;
    }
    // Unchecked: callers compare Remaining() with the length they want before they read through
    // this pointer.
    const uint8_t* Here() const noexcept { return data_ + at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A position field of the stream: -1 (none) or somewhere in the file.
std::optional<size_t> PositionOf(LONG position, const ByteCursor& cursor)
{
    if (position == kNoPosition)
        return std::nullopt;
    // A position equal to the file size passes here; whether enough bytes follow is left to Fits
    // or to the read itself.
    if (position < 0 || size_t(position) > cursor.Size())
        Fail(UghError::Truncated);
    return size_t(position);
}

// Reads one tagged value: a VARTYPE, then its payload. The type is stored only once the payload
// has been read, and for a type not listed here value stays untouched, though ParseAll still keeps
// it with its property ID.
void ReadValue(ByteCursor& cursor, UghValue& value)
{
    const VARTYPE type = cursor.Get<VARTYPE>();
    size_t size = 0;
    switch (type) {
    case VT_I1:
    case VT_UI1: size = 1; break;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2: size = 2; break;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: size = 4; break;
    case VT_R8: size = 8; break;
    case VT_BSTR: {
        // The count is in bytes and is held against the rest of the file before assign, so a false
        // count neither reads past the end nor takes memory for text that is not there.
        const uint32_t count = cursor.Get<uint32_t>();
        if (cursor.Remaining() < count)
            Fail(UghError::Truncated);
        value.text.assign(reinterpret_cast<const char*>(cursor.Here()), count);
        value.type = VT_BSTR;
        return;
    }
    case VT_DISPATCH:
        // Kept as an ID and not looked up, because the object referred to may come later in the
        // tree and have no node yet.
        value.objectID = cursor.Get<DWORD>();
        value.type = VT_DISPATCH;
        return;
    default:
        // Another record: not read, the value is skipped.
        return;
    }
    // Only the fixed-size types arrive here, with size 1, 2, 4 or 8. A VT_I2 fills just the first
    // two bytes of bits, so readers must go by type.
    cursor.Bytes(&value.bits, size);
    value.type = type;
}

// Keys are stored as a chain: each holds its own frame and the frame of the next, and -1 ends it.
// A first frame of -1 means a list without keys.
void ReadKeyList(ByteCursor& cursor, DWORD version, UghKeyList& list)
{
    const uint32_t numFrames = cursor.Get<uint32_t>();
    const int32_t first = cursor.Get<int32_t>();
    cursor.Get<int32_t>(); // the last key: the walk finds it
    // The frame count is read unsigned, so that -1 becomes 4294967295 and fails the upper limit
    // without a separate test for negative numbers.
    if (cursor.Get<uint32_t>() != kValuesPerKey || numFrames > uint32_t(kMaxTrackFrames))
        Fail(UghError::Corrupt);
    list.numFrames = int32_t(numFrames);
    // Keys sit on frames 1..numFrames with ascending links, so the walk ends.
    for (int32_t expected = first; expected != -1;) {
        UghKey key;
        key.frame = cursor.Get<int32_t>();
        const int32_t next = cursor.Get<int32_t>();
        cursor.Bytes(key.xyz, sizeof key.xyz);
        // With 10 frames, a key on frame 5 may link to 6 through 10 or to -1; a link to 5 or 3
        // fails. Such a list can therefore hold ten keys at most.
        if (key.frame != expected || key.frame < 1 || key.frame > list.numFrames ||
            (next != -1 && (next <= key.frame || next > list.numFrames)))
            Fail(UghError::Corrupt);
        list.keys.push_back(key);
        expected = next;
    }
    // The writer follows the keys with their parameters since the newer version.
    if (version >= kKeyParamsStreamVersion)
        for (UghKey& key : list.keys) {
            // The parameters form one block behind the last key, in key order, hence this second
            // pass over keys already read.
            cursor.Bytes(&key.params, sizeof key.params);
            key.hasParams = true;
        }
}

// Reads a count and that many vectors. A count over the limit is reported as Corrupt, one that the
// rest of the file cannot hold as Truncated; zero gives an empty array.
void ReadVectors(ByteCursor& cursor, uint32_t limit, std::vector<tagVertex3d>& out)
{
    const uint32_t count = cursor.Get<uint32_t>();
    if (count > limit)
        Fail(UghError::Corrupt);
    // Counts are checked against the bytes present before memory is taken.
    if (cursor.Remaining() / sizeof(tagVertex3d) < count)
        Fail(UghError::Truncated);
    out.resize(count);
    cursor.Bytes(out.data(), size_t(count) * sizeof(tagVertex3d));
}

// Walks a chain like ReadKeyList, but each key also carries flags and two arrays of varying
// length, so a key can be found only by reading those before it.
void ReadMeshKeyList(ByteCursor& cursor, UghMeshKeyList& list)
{
    const int32_t numFrames = cursor.Get<int32_t>();
    const int32_t first = cursor.Get<int32_t>();
    cursor.Get<int32_t>(); // the last key
    // -1: a list that never had frames.
    if (numFrames < -1 || numFrames > kMaxMeshKeyFrames)
        Fail(UghError::Corrupt);
    list.numFrames = numFrames;
    for (int32_t expected = first; expected != -1;) {
        UghMeshKey key;
        key.flags = cursor.Get<ULONG>();
        key.frame = cursor.Get<int32_t>();
        const int32_t next = cursor.Get<int32_t>();
        // When numFrames is -1 or 0 no frame can pass this test, so such a list is accepted only
        // if its first key is -1.
        if (key.frame != expected || key.frame < 1 || key.frame > numFrames ||
            (next != -1 && (next <= key.frame || next > numFrames)))
            Fail(UghError::Corrupt);
        ReadVectors(cursor, kMaxKeyVertices, key.positions);
        ReadVectors(cursor, kMaxKeyNormals, key.normals);
        list.keys.push_back(std::move(key));
        expected = next;
    }
}

} // namespace

// The pointer leads into nodes_ and is good only until the next Parse or Clear. An ID of -1 is
// never entered in the map, so looking it up gives null.
UghNode* CUghDocument::Find(DWORD fileID) noexcept
{
    const auto found = byFileID_.find(fileID);
    return found == byFileID_.end() ? nullptr : &nodes_[size_t(found->second)];
}

// The map holds indexes into nodes_, so the two have to be emptied together.
void CUghDocument::Clear() noexcept
{
    nodes_.clear();
    byFileID_.clear();
    version_ = 0;
}

// Replaces whatever was parsed before. The helpers report errors by throwing, and the handlers
// here turn every exception into a code, as none may leave a noexcept function.
UghError CUghDocument::Parse(IStream* stream) noexcept
{
    Clear();
    UghError error = UghError::None;
    try {
        error = ParseAll(stream);
    } catch (const ParseFailure& failure) {
        error = failure.error;
    } catch (const std::bad_alloc&) {
        error = UghError::OutOfMemory;
    } catch (...) {
        error = UghError::Corrupt;
    }
    // A failure midway leaves half-linked nodes, which are dropped. A Version error comes before
    // any node exists and keeps version_, so the caller can still ask which version the file has.
    if (error != UghError::None && error != UghError::Version)
        Clear();
    return error;
}

// Works in two passes: the first checks the links of the entry table and fixes the node order, the
// second reads records, values and class data in that order. A parent's index is thus always lower
// than its children's.
UghError CUghDocument::ParseAll(IStream* stream)
{
    HGLOBAL block = nullptr;
    ULONGLONG size = 0;
    // Only a stream over global memory gets through, since the bytes are parsed in place in its
    // block.
    if (!stream || FAILED(GetHGlobalFromStream(stream, &block)) || FAILED(GetStreamSize(stream, &size)))
        return UghError::NotUgh;
    CGlobalLock bytes(block);
    // The block may be larger than the stream, so the cursor is bounded by the stream's size. The
    // 0x7FFFFFFF limit keeps each position within a signed LONG.
    if (!bytes.Data() || size > bytes.Size() || size > 0x7FFFFFFF)
        return UghError::NotUgh;
    ByteCursor cursor(bytes.Data(), size_t(size));

    char magic[4];
    // Tested ahead of the reads, so that a file too short for a header counts as NotUgh and not as
    // Truncated.
    if (!cursor.Fits(0, kUghHeaderSize))
        return UghError::NotUgh;
    cursor.Bytes(magic, sizeof magic);
    if (std::memcmp(magic, kUghMagic, sizeof magic) != 0)
        return UghError::NotUgh;
    // The start of the object stream is itself a field of the file header. The positions found
    // from here on count from the start of the file, not from streamStart.
    const DWORD streamStart = cursor.Get<DWORD>();
    cursor.Seek(streamStart);
    ObjectStreamHeader header;
    cursor.Bytes(&header, sizeof header);
    version_ = header.version;
    if (version_ < kUghOldestVersion || version_ > kUghNewestVersion)
        return UghError::Version;

    // The entry table, whole, before anything is reserved for it.
    if (header.entryCount == 0)
        Fail(UghError::Corrupt);
    if (!cursor.Fits(header.tablePosition, size_t(header.entryCount) * sizeof(ObjectStreamEntry)))
        Fail(UghError::Truncated);
    // Turns a link, which is a file position, into a table index, accepting only the exact start
    // of an entry. With the table at 1000 and entries of s bytes, 1000 + 2s gives 2 and 1001
    // fails.
    const auto entryAt = [&](LONG position) -> size_t {
        if (position < 0 || DWORD(position) < header.tablePosition)
            Fail(UghError::Corrupt);
        const DWORD offset = DWORD(position) - header.tablePosition;
        if (offset % sizeof(ObjectStreamEntry) != 0 || offset / sizeof(ObjectStreamEntry) >= header.entryCount)
            Fail(UghError::Corrupt);
        return offset / sizeof(ObjectStreamEntry);
    };
    // Moves the shared cursor, so nothing may count on its position across a call. The index must
    // be below entryCount.
    const auto readEntry = [&](size_t index) {
        ObjectStreamEntry entry;
        cursor.Seek(header.tablePosition + index * sizeof(ObjectStreamEntry));
        cursor.Bytes(&entry, sizeof entry);
        return entry;
    };

    // First the tree of entries alone, in pre-order and without recursion:
    // every entry may be reached once (so neither cycles nor runaway nesting
    // get through, and any depth the writer wrote is read), and the record,
    // property table and extra data of each lie in the file. A cut file
    // fails here, on the table, before any record is parsed.
    struct Visit {
        ObjectStreamEntry entry;
        // An index into order, which is also the later index into nodes_, and not a table index;
        // -1 for the top object.
        int parent;
    };
    std::vector<bool> reached(header.entryCount, false);
    std::vector<Visit> order;
    order.reserve(header.entryCount);
    {
        struct Pending {
            size_t entry;
            int parent;
        };
        // Entry 0 is the top object. It is marked at once, so a link leading back to it fails like
        // any other repeat.
        std::vector<Pending> pending{{0, -1}};
        reached[0] = true;
        while (!pending.empty()) {
            const Pending at = pending.back();
            pending.pop_back();
            const ObjectStreamEntry entry = readEntry(at.entry);
            const std::optional<size_t> record = PositionOf(entry.recordPosition, cursor);
            const std::optional<size_t> table = PositionOf(entry.propertyTablePosition, cursor);
            // The record and the property table are required, even for an object without
            // properties; only the extra data may be absent.
            if (!record || !table)
                Fail(UghError::Corrupt);
            if (!cursor.Fits(*record, sizeof(ObjectRecordHeader)) ||
                !cursor.Fits(*table, size_t(entry.propertyCount) * sizeof(PropertyTablePair)))
                Fail(UghError::Truncated);
            // Called for its range check alone.
            PositionOf(entry.extraDataPosition, cursor);
            const int index = int(order.size());
            order.push_back({entry, at.parent});
            // Children last first, so that they come off the stack in order.
            const size_t firstPushed = pending.size();
            for (LONG position = entry.firstChild; position != kNoPosition;) {
                const size_t child = entryAt(position);
                // This also ends a sibling chain that loops back on itself, which would otherwise
                // push entries forever.
                if (reached[child])
                    Fail(UghError::Corrupt);
                reached[child] = true;
                pending.push_back({child, index});
                position = readEntry(child).nextSibling;
            }
            // Children A, B, C are pushed in that order and turned into C, B, A, so A is popped
            // first and its own children go on top of B. That yields pre-order.
            std::reverse(pending.begin() + ptrdiff_t(firstPushed), pending.end());
        }
    }

    // Then the records, in the same order.
    nodes_.resize(order.size());
    // Per parent, the index of the child linked last, so that a sibling is appended without
    // walking the chain.
    std::vector<int> lastChild(order.size(), -1);
    for (size_t index = 0; index < order.size(); ++index) {
        const ObjectStreamEntry& entry = order[index].entry;
        UghNode& node = nodes_[index];
        const int parent = order[index].parent;
        node.parent = parent;
        // If node 0 has the children 1 and 4, index 1 becomes its firstChild, and index 4 later
        // becomes the nextSibling of node 1.
        if (parent >= 0) {
            if (lastChild[size_t(parent)] < 0)
                nodes_[size_t(parent)].firstChild = int(index);
            else
                nodes_[size_t(lastChild[size_t(parent)])].nextSibling = int(index);
            lastChild[size_t(parent)] = int(index);
        }

        // The record: class, ID, flags, counted name (cut to 63 bytes).
        cursor.Seek(size_t(entry.recordPosition));
        node.classID = cursor.Get<DWORD>();
        node.fileID = cursor.Get<DWORD>();
        node.flags = cursor.Get<DWORD>();
        const uint32_t nameLength = cursor.Get<uint32_t>();
        if (cursor.Remaining() < nameLength)
            Fail(UghError::Truncated);
        // A long name is shortened, not refused. The cursor need not pass it, since the next read
        // seeks first.
        node.name.assign(reinterpret_cast<const char*>(cursor.Here()),
                         std::min<size_t>(nameLength, kRecordNameBuffer - 1));
        // Any number of objects may carry the ID -1; they stay out of the map and cannot be found
        // by ID.
        if (node.fileID != DWORD(-1) && !byFileID_.emplace(node.fileID, int(index)).second)
            Fail(UghError::Corrupt); // two objects with one ID: references would be ambiguous

        // The property table and the values it points to.
        const size_t table = size_t(entry.propertyTablePosition);
        node.values.reserve(entry.propertyCount);
        for (DWORD p = 0; p < entry.propertyCount; ++p) {
            PropertyTablePair pair;
            // Sought anew for each pair, because reading the value has moved the cursor elsewhere.
            cursor.Seek(table + p * sizeof pair);
            cursor.Bytes(&pair, sizeof pair);
            // Both halves must be -1. A pair with only the position at -1 goes on to the next test
            // and fails there, being beyond any file size accepted above.
            if (pair.propertyID == DWORD(-1) && pair.valuePosition == DWORD(-1))
                continue; // a pair the writer left unused
            if (pair.valuePosition > cursor.Size())
                Fail(UghError::Truncated);
            UghValue value;
            value.propertyID = pair.propertyID;
            cursor.Seek(pair.valuePosition);
            ReadValue(cursor, value);
            node.values.push_back(std::move(value));
        }

        // The class's own data.
        if (entry.extraDataPosition != kNoPosition) {
            const size_t extra = size_t(entry.extraDataPosition);
            cursor.Seek(extra);
            switch (node.classID) {
            case kUghClassMesh: {
                auto mesh = std::make_unique<CMeshBuffer>();
                // The mesh reader takes its bytes from the stream and not from the cursor, so the
                // stream has to be set to the same position.
                if (FAILED(SeekStream(stream, DWORD(extra))))
                    Fail(UghError::Truncated);
                const HRESULT hr = ReadMeshPayload(stream, version_, *mesh);
                if (hr == E_OUTOFMEMORY)
                    Fail(UghError::OutOfMemory);
                if (FAILED(hr))
                    Fail(UghError::Corrupt);
                node.mesh = std::move(mesh);
                break;
            }
            case kUghClassMatrix: {
                tagMatrix matrix;
                cursor.Bytes(&matrix, sizeof matrix);
                node.matrix = matrix;
                break;
            }
            case kUghClassRotateKeys:
            case kUghClassScaleKeys:
            case kUghClassTranslateKeys:
                node.keyList = std::make_unique<UghKeyList>();
                ReadKeyList(cursor, version_, *node.keyList);
                break;
            case kUghClassMeshKeyList:
                node.meshKeyList = std::make_unique<UghMeshKeyList>();
                ReadMeshKeyList(cursor, *node.meshKeyList);
                break;
            // Extra data of other classes is passed over without an error.
            default: break;
            }
        }
    }
    return UghError::None;
}

} // namespace kinovane
