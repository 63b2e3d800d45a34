// Parsing a native character file into a checked tree of nodes, in stages:
// the file header, the tree of entries of the object stream, then per entry
// its record, its property values and its class's own data.
#include "UghDocument.h"

#include "anim/KeyTrack.h"
#include "mesh/MeshPayload.h"
#include "meshkeys/MeshKeyList.h"
#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"
#include "GlobalMemory.h"
#include "ByteCursor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane {

namespace {

// The values per key of the key lists' payload: three numbers (angles or a vector).
constexpr uint32_t kValuesPerKey = 3;
// A stored key: frame, the next key's frame, three numbers.
constexpr size_t kKeyBytes = 2 * sizeof(int32_t) + kValuesPerKey * sizeof(float);
constexpr uint32_t kMaxKeyVertices = 65536;
constexpr uint32_t kMaxKeyNormals = 3u << 22;

// A refusal ends the parse: thrown from any depth, caught by Parse.
struct ParseFailure {
    ReadError error;
};

[[noreturn]] void Fail(const CByteCursor& cursor, ReadFault fault, const char* what)
{
    ReadError error;
    error.fault = fault;
    error.what = what;
    error.at = cursor.Position();
    throw ParseFailure{error};
}

// Ends the parse with the cursor's refusal, if it has one.
void Require(const CByteCursor& cursor)
{
    if (!cursor.Ok())
        throw ParseFailure{cursor.Error()};
}

// One field, or the end of the parse.
template <typename T>
T Take(CByteCursor& cursor)
{
    const T value = cursor.Get<T>();
    Require(cursor);
    return value;
}

void Bytes(CByteCursor& cursor, void* out, size_t length)
{
    cursor.Bytes(out, length);
    Require(cursor);
}

void Seek(CByteCursor& cursor, size_t at)
{
    cursor.Seek(at, "a position beyond the end of the file");
    Require(cursor);
}

// A position field of the stream: -1 (none) or somewhere in the file.
std::optional<size_t> PositionOf(LONG position, const CByteCursor& cursor)
{
    if (position == kNoPosition)
        return std::nullopt;
    if (position < 0 || size_t(position) > cursor.Size())
        Fail(cursor, ReadFault::Truncated, "a position beyond the end of the file");
    return size_t(position);
}

// ------------------------------------------------------------ values

void ReadValue(CByteCursor& cursor, UghValue& value)
{
    const VARTYPE type = Take<VARTYPE>(cursor);
    size_t size = 0;
    switch (type) {
    case VT_I1:
    case VT_UI1:
        size = 1;
        break;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        size = 2;
        break;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        size = 4;
        break;
    case VT_R8:
        size = 8;
        break;
    case VT_BSTR: {
        const uint32_t count = Take<uint32_t>(cursor);
        if (cursor.Remaining() < count)
            Fail(cursor, ReadFault::Truncated, "a text value beyond the end of the file");
        value.text.assign(reinterpret_cast<const char*>(cursor.Here()), count);
        value.type = VT_BSTR;
        return;
    }
    case VT_DISPATCH:
        value.objectID = Take<DWORD>(cursor);
        value.type = VT_DISPATCH;
        return;
    default:
        // Another record: not read, the value is skipped.
        return;
    }
    Bytes(cursor, &value.bits, size);
    value.type = type;
}

// ------------------------------------------------------------ class data

void ReadKeyList(CByteCursor& cursor, DWORD version, UghKeyList& list)
{
    static_assert(UghKeyList::kKeyBytes == kKeyBytes);
    const int32_t numFrames = Take<int32_t>(cursor);
    const int32_t first = Take<int32_t>(cursor);
    Take<int32_t>(cursor); // the last key: the walk finds it
    // -1: a list that never had frames (one made by a load whose own
    // payload was refused), as the writer saves it.
    if (Take<uint32_t>(cursor) != kValuesPerKey || numFrames < -1 || numFrames > kMaxTrackFrames)
        Fail(cursor, ReadFault::Corrupt, "a key list of another kind or a bad frame count");
    list.numFrames = numFrames;
    // Keys sit on frames 1..numFrames with ascending links, so the walk ends.
    // The keys follow each other in the bytes; they are checked here and
    // read by the build.
    list.keys = cursor.Here();
    for (int32_t expected = first; expected != -1;) {
        const int32_t frame = Take<int32_t>(cursor);
        const int32_t next = Take<int32_t>(cursor);
        float xyz[kValuesPerKey];
        Bytes(cursor, xyz, sizeof xyz);
        if (frame != expected || frame < 1 || frame > list.numFrames ||
            (next != -1 && (next <= frame || next > list.numFrames)))
            Fail(cursor, ReadFault::Corrupt, "a key off its frame or out of order");
        ++list.count;
        expected = next;
    }
    // The writer follows the keys with their parameters since the newer version.
    if (version >= kKeyParamsStreamVersion) {
        if (cursor.Remaining() / sizeof(tagKeyParams) < list.count)
            Fail(cursor, ReadFault::Truncated, "key parameters beyond the end of the file");
        list.params = cursor.Here();
        Seek(cursor, cursor.Position() + list.count * sizeof(tagKeyParams));
    }
}

void ReadVectors(CByteCursor& cursor, uint32_t limit, std::vector<tagVertex3d>& out)
{
    const uint32_t count = Take<uint32_t>(cursor);
    if (count > limit)
        Fail(cursor, ReadFault::Corrupt, "more vectors in a mesh key than a mesh holds");
    // Counts are checked against the bytes present before memory is taken.
    if (cursor.Remaining() / sizeof(tagVertex3d) < count)
        Fail(cursor, ReadFault::Truncated, "mesh key vectors beyond the end of the file");
    out.resize(count);
    Bytes(cursor, out.data(), size_t(count) * sizeof(tagVertex3d));
}

void ReadMeshKeyList(CByteCursor& cursor, UghMeshKeyList& list)
{
    const int32_t numFrames = Take<int32_t>(cursor);
    const int32_t first = Take<int32_t>(cursor);
    Take<int32_t>(cursor); // the last key
    // -1: a list that never had frames.
    if (numFrames < -1 || numFrames > kMaxMeshKeyFrames)
        Fail(cursor, ReadFault::Corrupt, "a mesh key list of a bad frame count");
    list.numFrames = numFrames;
    for (int32_t expected = first; expected != -1;) {
        UghMeshKey key;
        key.flags = Take<ULONG>(cursor);
        key.frame = Take<int32_t>(cursor);
        const int32_t next = Take<int32_t>(cursor);
        if (key.frame != expected || key.frame < 1 || key.frame > numFrames ||
            (next != -1 && (next <= key.frame || next > numFrames)))
            Fail(cursor, ReadFault::Corrupt, "a mesh key off its frame or out of order");
        ReadVectors(cursor, kMaxKeyVertices, key.positions);
        ReadVectors(cursor, kMaxKeyNormals, key.normals);
        list.keys.push_back(std::move(key));
        expected = next;
    }
}

void ReadMesh(CByteCursor& cursor, DWORD version, UghNode& node)
{
    auto mesh = std::make_unique<CMeshBuffer>();
    const HRESULT hr = ReadMeshPayload(cursor, version, *mesh);
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    if (FAILED(hr))
        Fail(cursor, ReadFault::Corrupt, "a damaged mesh");
    node.mesh = std::move(mesh);
}

// The class's own data at its position, for the classes that have any.
void ReadExtraData(CByteCursor& cursor, DWORD version, size_t extra, UghNode& node)
{
    Seek(cursor, extra);
    switch (node.classID) {
    case kUghClassMesh:
        ReadMesh(cursor, version, node);
        break;
    case kUghClassMatrix: {
        tagMatrix matrix;
        Bytes(cursor, &matrix, sizeof matrix);
        node.matrix = matrix;
        break;
    }
    case kUghClassRotateKeys:
    case kUghClassScaleKeys:
    case kUghClassTranslateKeys:
        node.keyList = std::make_unique<UghKeyList>();
        ReadKeyList(cursor, version, *node.keyList);
        break;
    case kUghClassMeshKeyList:
        node.meshKeyList = std::make_unique<UghMeshKeyList>();
        ReadMeshKeyList(cursor, *node.meshKeyList);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------ the object stream

// The stream's header, after the file's own header; the version is checked by
// the caller.
ObjectStreamHeader ReadHeaders(CByteCursor& cursor)
{
    if (!cursor.Fits(0, kUghHeaderSize))
        Fail(cursor, ReadFault::Corrupt, "not a native character file");
    char magic[4];
    Bytes(cursor, magic, sizeof magic);
    if (std::memcmp(magic, kUghMagic, sizeof magic) != 0)
        Fail(cursor, ReadFault::Corrupt, "not a native character file");
    const DWORD streamStart = Take<DWORD>(cursor);
    Seek(cursor, streamStart);
    ObjectStreamHeader header;
    Bytes(cursor, &header, sizeof header);
    return header;
}

// The entry table of the stream, checked whole before anything is reserved for it.
class CEntryTable {
public:
    CEntryTable(CByteCursor& cursor, const ObjectStreamHeader& header) : cursor_(cursor), header_(header)
    {
        if (header.entryCount == 0)
            Fail(cursor, ReadFault::Corrupt, "an object stream without entries");
        if (!cursor.Fits(header.tablePosition, size_t(header.entryCount) * sizeof(ObjectStreamEntry)))
            Fail(cursor, ReadFault::Truncated, "an entry table beyond the end of the file");
    }

    size_t Count() const noexcept { return header_.entryCount; }

    // The index of the entry at a position that must name one.
    size_t IndexAt(LONG position) const
    {
        if (position < 0 || DWORD(position) < header_.tablePosition)
            Fail(cursor_, ReadFault::Corrupt, "a link to no entry");
        const DWORD offset = DWORD(position) - header_.tablePosition;
        if (offset % sizeof(ObjectStreamEntry) != 0 || offset / sizeof(ObjectStreamEntry) >= header_.entryCount)
            Fail(cursor_, ReadFault::Corrupt, "a link to no entry");
        return offset / sizeof(ObjectStreamEntry);
    }

    ObjectStreamEntry Entry(size_t index) const
    {
        ObjectStreamEntry entry;
        Seek(cursor_, header_.tablePosition + index * sizeof(ObjectStreamEntry));
        Bytes(cursor_, &entry, sizeof entry);
        return entry;
    }

private:
    CByteCursor& cursor_;
    const ObjectStreamHeader& header_;
};

struct Visit {
    ObjectStreamEntry entry;
    int parent;
};

// The tree of entries alone, in pre-order and without recursion: every entry
// may be reached once (so neither cycles nor runaway nesting get through, and
// any depth the writer wrote is read), and the record, property table and
// extra data of each lie in the file. A cut file fails here, on the table,
// before any record is parsed.
std::vector<Visit> WalkEntries(CByteCursor& cursor, const CEntryTable& table)
{
    struct Pending {
        size_t entry;
        int parent;
    };
    std::vector<bool> reached(table.Count(), false);
    std::vector<Visit> order;
    order.reserve(table.Count());
    std::vector<Pending> pending{{0, -1}};
    reached[0] = true;
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        const ObjectStreamEntry entry = table.Entry(at.entry);
        const std::optional<size_t> record = PositionOf(entry.recordPosition, cursor);
        const std::optional<size_t> properties = PositionOf(entry.propertyTablePosition, cursor);
        if (!record || !properties)
            Fail(cursor, ReadFault::Corrupt, "an entry without a record or property table");
        if (!cursor.Fits(*record, sizeof(ObjectRecordHeader)) ||
            !cursor.Fits(*properties, size_t(entry.propertyCount) * sizeof(PropertyTablePair)))
            Fail(cursor, ReadFault::Truncated, "a record or property table beyond the end of the file");
        PositionOf(entry.extraDataPosition, cursor);
        const int index = int(order.size());
        order.push_back({entry, at.parent});
        // Children last first, so that they come off the stack in order.
        const size_t firstPushed = pending.size();
        for (LONG position = entry.firstChild; position != kNoPosition;) {
            const size_t child = table.IndexAt(position);
            if (reached[child])
                Fail(cursor, ReadFault::Corrupt, "an entry reached twice");
            reached[child] = true;
            pending.push_back({child, index});
            position = table.Entry(child).nextSibling;
        }
        std::reverse(pending.begin() + ptrdiff_t(firstPushed), pending.end());
    }
    return order;
}

// Links the nodes as the walk found them: parents before their children.
void LinkNodes(const std::vector<Visit>& order, std::vector<UghNode>& nodes)
{
    std::vector<int> lastChild(order.size(), -1);
    for (size_t index = 0; index < order.size(); ++index) {
        UghNode& node = nodes[index];
        const int parent = order[index].parent;
        node.parent = parent;
        if (parent < 0)
            continue;
        if (lastChild[size_t(parent)] < 0)
            nodes[size_t(parent)].firstChild = int(index);
        else
            nodes[size_t(lastChild[size_t(parent)])].nextSibling = int(index);
        lastChild[size_t(parent)] = int(index);
    }
}

// The record: class, ID, flags, counted name (cut to 63 bytes).
void ReadRecord(CByteCursor& cursor, const ObjectStreamEntry& entry, UghNode& node)
{
    Seek(cursor, size_t(entry.recordPosition));
    node.classID = Take<DWORD>(cursor);
    node.fileID = Take<DWORD>(cursor);
    node.flags = Take<DWORD>(cursor);
    const uint32_t nameLength = Take<uint32_t>(cursor);
    if (cursor.Remaining() < nameLength)
        Fail(cursor, ReadFault::Truncated, "a name beyond the end of the file");
    node.name.assign(reinterpret_cast<const char*>(cursor.Here()), std::min<size_t>(nameLength, kRecordNameBuffer - 1));
}

// The property table and the values it points to.
void ReadProperties(CByteCursor& cursor, const ObjectStreamEntry& entry, UghNode& node)
{
    const size_t table = size_t(entry.propertyTablePosition);
    node.values.reserve(entry.propertyCount);
    for (DWORD p = 0; p < entry.propertyCount; ++p) {
        PropertyTablePair pair;
        Seek(cursor, table + p * sizeof pair);
        Bytes(cursor, &pair, sizeof pair);
        if (pair.propertyID == DWORD(-1) && pair.valuePosition == DWORD(-1))
            continue; // a pair the writer left unused
        if (pair.valuePosition > cursor.Size())
            Fail(cursor, ReadFault::Truncated, "a value beyond the end of the file");
        UghValue value;
        value.propertyID = pair.propertyID;
        Seek(cursor, pair.valuePosition);
        ReadValue(cursor, value);
        node.values.push_back(std::move(value));
    }
}

} // namespace

UghKey UghKeyList::Key(size_t index) const noexcept
{
    UghKey key;
    const std::uint8_t* stored = keys + index * kKeyBytes;
    std::memcpy(&key.frame, stored, sizeof key.frame);
    std::memcpy(key.xyz, stored + 2 * sizeof(int32_t), sizeof key.xyz);
    if (params) {
        std::memcpy(&key.params, params + index * sizeof(tagKeyParams), sizeof key.params);
        key.hasParams = true;
    }
    return key;
}

UghNode* CUghDocument::Find(DWORD fileID) noexcept
{
    const auto found = byFileID_.find(fileID);
    return found == byFileID_.end() ? nullptr : &nodes_[size_t(found->second)];
}

void CUghDocument::Clear() noexcept
{
    streamBytes_.clear();
    nodes_.clear();
    byFileID_.clear();
    version_ = 0;
}

ReadError CUghDocument::Parse(IStream* stream)
{
    Clear();
    HGLOBAL block = nullptr;
    ULONGLONG size = 0;
    ReadError notUgh;
    notUgh.fault = ReadFault::Corrupt;
    notUgh.what = "not a native character file";
    if (!stream || FAILED(GetHGlobalFromStream(stream, &block)) || FAILED(GetStreamSize(stream, &size)))
        return notUgh;
    std::vector<std::uint8_t> copy;
    {
        CGlobalLock bytes(block);
        if (!bytes.Data() || size > bytes.Size())
            return notUgh;
        const auto* data = static_cast<const std::uint8_t*>(bytes.Data());
        copy.assign(data, data + size);
    }
    const ReadError error = Parse(copy.data(), copy.size());
    if (!nodes_.empty())
        streamBytes_ = std::move(copy);
    return error;
}

ReadError CUghDocument::Parse(const std::uint8_t* bytes, std::size_t size)
{
    Clear();
    ReadError error;
    try {
        error = ParseAll(bytes, size);
    } catch (const ParseFailure& failure) {
        error = failure.error;
    } catch (const std::bad_alloc&) {
        Clear();
        throw;
    } catch (...) {
        error.fault = ReadFault::Corrupt;
        error.what = "an unexpected failure";
    }
    if (error.Failed() && error.fault != ReadFault::Unsupported)
        Clear();
    return error;
}

ReadError CUghDocument::ParseAll(const std::uint8_t* bytes, std::size_t size)
{
    // Positions in the stream are 32-bit.
    if (!bytes || size > 0x7FFFFFFF) {
        ReadError notUgh;
        notUgh.fault = ReadFault::Corrupt;
        notUgh.what = "not a native character file";
        return notUgh;
    }
    CByteCursor cursor(bytes, size);

    const ObjectStreamHeader header = ReadHeaders(cursor);
    version_ = header.version;
    if (version_ < kUghOldestVersion || version_ > kUghNewestVersion) {
        ReadError unsupported;
        unsupported.fault = ReadFault::Unsupported;
        unsupported.what = "a stream version the reader does not take";
        return unsupported;
    }

    const CEntryTable table(cursor, header);
    const std::vector<Visit> order = WalkEntries(cursor, table);

    // Then the records, in the same order.
    nodes_.resize(order.size());
    LinkNodes(order, nodes_);
    for (size_t index = 0; index < order.size(); ++index) {
        const ObjectStreamEntry& entry = order[index].entry;
        UghNode& node = nodes_[index];
        ReadRecord(cursor, entry, node);
        if (node.fileID != DWORD(-1) && !byFileID_.emplace(node.fileID, int(index)).second)
            Fail(cursor, ReadFault::Corrupt, "two objects with one ID"); // references would be ambiguous
        ReadProperties(cursor, entry, node);
        if (entry.extraDataPosition != kNoPosition)
            ReadExtraData(cursor, version_, size_t(entry.extraDataPosition), node);
    }
    return {};
}

} // namespace kinovane
