/*
 * Writes a mesh as two counts followed by packed face and vertex records, and reads such a payload
 * back from a stream or from memory. Writing packs records field by field into a slice and sends
 * each slice with one call. The two readers wrap their input in small source classes, so that one
 * template checks and decodes for both. Reading fills a local buffer, which the caller's buffer
 * takes over only after the checks have passed. The field order in the Put and Get functions is
 * the stored layout, so each pair must change together.
 */
#include "mesh/MeshPayload.h"

#include "com/ComObject.h"
#include "StreamHelpers.h"
#include "StreamBytes.h"
#include "ByteCursor.h"
#include "CheckedSize.h"
#include "StreamRead.h"
#include "WorkMemory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

namespace kinovane {

namespace {

// These sizes must equal the sum of the fields that PutFace and GetFace handle, because slices are
// sized from them and FieldWriter checks no bounds. An old face is 36 bytes shorter: groupID and
// the four fields at the end.
constexpr size_t kFaceBytes = 124;
constexpr size_t kOldFaceBytes = 88;
constexpr size_t kVertexBytes = 32;
constexpr size_t kOldVertexBytes = 30;
// Records are read and written in slices of this many bytes, taken from the
// work memory: meshes saved or read one after another reuse its pages.
constexpr size_t kSliceBytes = 256 * 1024;

// Appends fields to a byte slice.
class FieldWriter {
public:
    explicit FieldWriter(uint8_t* at) noexcept : at_(at) {}
    // An array field binds as a whole, so sizeof covers all its elements. memcpy allows for fields
    // that land on unaligned addresses.
    template <typename T>
    void Put(const T& field) noexcept
    {
        std::memcpy(at_, &field, sizeof field);
        at_ += sizeof field;
    }

private:
    uint8_t* at_;
};

void PutFace(FieldWriter& w, const tagVornTriangle& f) noexcept
{
    w.Put(f.flags), w.Put(f.index), w.Put(f.matID), w.Put(f.groupID), w.Put(f.smoothID);
    w.Put(f.faceNormal), w.Put(f.normals), w.Put(f.uv), w.Put(f.diffuse), w.Put(f.specular);
    w.Put(f.uvgroup), w.Put(f.selGroup);
}

// Takes one field (a number or an array of them) in its stored layout.
template <typename T>
void Take(CByteCursor& in, T& field) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    in.Bytes(&field, sizeof field);
}

void GetFace(CByteCursor& r, tagVornTriangle& f, bool full) noexcept
{
    // Defaults come first because an old record leaves five fields unread: groupID then stays
    // kNoModelID, and the colours and groups stay zero.
    InitTriangleRecord(f);
    Take(r, f.flags), Take(r, f.index), Take(r, f.matID);
    // groupID sits between matID and smoothID, so an old face is not simply a shortened new one;
    // reading it there would shift the fields after it.
    if (full)
        Take(r, f.groupID);
    Take(r, f.smoothID), Take(r, f.faceNormal), Take(r, f.normals), Take(r, f.uv);
    if (full)
        Take(r, f.diffuse), Take(r, f.specular), Take(r, f.uvgroup), Take(r, f.selGroup);
}

void PutVertex(FieldWriter& w, const tagVornVertex& v) noexcept
{
    w.Put(v.x), w.Put(v.y), w.Put(v.z), w.Put(v.blend0), w.Put(v.blend1), w.Put(v.blend2);
    w.Put(v.matrixIndex), w.Put(v.flags), w.Put(v.selGroup);
}

void GetVertex(CByteCursor& r, tagVornVertex& v, bool full) noexcept
{
    InitVertexRecord(v);
    Take(r, v.x), Take(r, v.y), Take(r, v.z), Take(r, v.blend0), Take(r, v.blend1), Take(r, v.blend2);
    Take(r, v.matrixIndex), Take(r, v.flags);
    if (full)
        Take(r, v.selGroup);
}

// What the stream holds after its position; nothing known gives SIZE_MAX.
size_t Remaining(IStream* stream) noexcept
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{}, end{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position)) || FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)))
        return SIZE_MAX;
    LARGE_INTEGER back{};
    back.QuadPart = LONGLONG(position.QuadPart);
    // With the position lost, reading cannot go on from the right place; 0 makes ReadPayload
    // refuse a payload that has records.
    if (FAILED(stream->Seek(back, STREAM_SEEK_SET, nullptr)))
        return 0;
    // A position beyond the end counts as nothing left, where the subtraction would wrap round to
    // a huge number.
    return end.QuadPart >= position.QuadPart ? size_t(end.QuadPart - position.QuadPart) : 0;
}

// Writes whole records only. A slice holds 262144 / 124 = 2114 faces, so 5000 faces go out as
// 2114, 2114 and 772. A count of zero or less writes nothing and succeeds; a failed write returns
// at once and later slices are not tried.
template <typename Record, typename Encode>
HRESULT WriteRecords(IStream* stream, const Record* records, LONG count, size_t recordBytes, Encode encode)
{
    // Small meshes take a slice of their own size, not a whole one.
    const size_t perSlice = std::min(kSliceBytes / recordBytes, size_t(count > 0 ? count : 0));
    WorkVector<uint8_t> slice(perSlice * recordBytes);
    for (LONG first = 0; first < count;) {
        const LONG n = LONG(std::min<size_t>(perSlice, size_t(count - first)));
        FieldWriter writer(slice.data());
        for (LONG i = 0; i < n; ++i)
            encode(writer, records[first + i]);
        if (HRESULT hr = WriteExact(stream, slice.data(), ULONG(size_t(n) * recordBytes)); FAILED(hr))
            return hr;
        first += n;
    }
    return S_OK;
}

// Where a payload comes from: a stream, or bytes in memory behind the
// cursor. Each gives its next bytes and says how many remain.
class CStreamSource {
public:
    explicit CStreamSource(IStream* stream) noexcept : stream_(stream) {}
    ReadError Read(void* out, size_t n, const char* what) { return ReadStreamBytes(stream_, out, n, what); }
    size_t Remaining() noexcept { return kinovane::Remaining(stream_); }

private:
    // Holds no reference of its own: the source lives only within ReadMeshPayload, whose caller
    // keeps the stream alive.
    IStream* stream_;
};

class CCursorSource {
public:
    explicit CCursorSource(CByteCursor& in) noexcept : in_(in) {}
    ReadError Read(void* out, size_t n, const char* what)
    {
        return in_.Bytes(out, n, what) ? ReadError{} : in_.Error();
    }
    size_t Remaining() noexcept { return in_.Remaining(); }

private:
    // A reference, so that reading moves the caller's own cursor.
    CByteCursor& in_;
};

// Reads `count` records of `recordBytes` each, slice by slice, and decodes
// each slice through the cursor.
template <typename Source, typename Record, typename Decode>
ReadError ReadRecords(Source& source, Record* records, LONG count, size_t recordBytes, const char* what, Decode decode)
{
    // Small meshes take a slice of their own size, not a whole one.
    const size_t perSlice = std::min(kSliceBytes / recordBytes, size_t(count > 0 ? count : 0));
    WorkVector<uint8_t> slice(perSlice * recordBytes);
    for (LONG first = 0; first < count;) {
        const LONG n = LONG(std::min<size_t>(perSlice, size_t(count - first)));
        const size_t bytes = size_t(n) * recordBytes;
        if (ReadError error = source.Read(slice.data(), bytes, what); error.Failed())
            return error;
        // decode must consume exactly recordBytes for each record, or the later records of the
        // slice are read from the wrong place.
        CByteCursor in(slice.data(), bytes);
        for (LONG i = 0; i < n; ++i)
            decode(in, records[first + i]);
        first += n;
    }
    return {};
}

ReadError Refusal(ReadFault fault, const char* what) noexcept
{
    ReadError error;
    error.fault = fault;
    error.what = what;
    return error;
}

// The payload read into a fresh buffer, or why not.
template <typename Source>
ReadError ReadPayload(Source& source, DWORD version, CMeshBuffer& buffer)
{
    const bool full = version >= kFullMeshPayloadVersion;
    const size_t faceBytes = full ? kFaceBytes : kOldFaceBytes;
    const size_t vertexBytes = full ? kVertexBytes : kOldVertexBytes;
    uint8_t countBytes[8];
    if (ReadError error = source.Read(countBytes, sizeof countBytes, "mesh counts"); error.Failed())
        return error;
    CByteCursor counts(countBytes, sizeof countBytes);
    const int32_t faces = counts.I32(), vertices = counts.I32();
    if (faces < 0 || vertices < 0)
        return Refusal(ReadFault::Corrupt, "a negative mesh count");
    if (faces > kMaxMeshFaces || vertices > kMaxMeshVertices)
        return Refusal(ReadFault::LimitExceeded, "more faces or vertices than a mesh holds");
    // Counts that the stream cannot hold are refused before any memory is taken.
    const std::optional<size_t> vertexTotal = CheckedMulAdd(size_t(vertices), vertexBytes);
    // For 2 faces and 4 vertices the records need 4 * 32 + 2 * 124 = 376 bytes, or 4 * 30 + 2 * 88
    // = 296 in an old stream. An overflow leaves total empty and is refused like a payload that is
    // too short.
    const std::optional<size_t> total =
        vertexTotal ? CheckedMulAdd(size_t(faces), faceBytes, *vertexTotal) : std::nullopt;
    // An unknown stream length arrives as SIZE_MAX and passes; a shortage then shows when the
    // records are read.
    if (!total || *total > source.Remaining())
        return Refusal(ReadFault::Truncated, "mesh records beyond the stream's end");
    // Vertices come first in this call, though faces come first in the stream.
    if (FAILED(buffer.Realloc(vertices, faces, false)))
        throw std::bad_alloc();
    if (ReadError error = ReadRecords(source, buffer.faces.get(), faces, faceBytes, "mesh faces",
                                      [full](CByteCursor& r, tagVornTriangle& f) { GetFace(r, f, full); });
        error.Failed())
        return error;
    if (ReadError error = ReadRecords(source, buffer.vertices.get(), vertices, vertexBytes, "mesh vertices",
                                      [full](CByteCursor& r, tagVornVertex& v) { GetVertex(r, v, full); });
        error.Failed())
        return error;
    // The largest valid index is vertices - 1, so a payload with faces but no vertices fails at
    // its first index.
    for (int32_t f = 0; f < faces; ++f)
        for (USHORT index : buffer.faces[size_t(f)].index)
            if (index >= vertices)
                return Refusal(ReadFault::Corrupt, "a face names a vertex the mesh does not have");
    buffer.faceCount = faces;
    buffer.vertexCount = vertices;
    return {};
}

template <typename Source>
HRESULT ReadPayloadInto(Source& source, DWORD version, CMeshBuffer& out) noexcept
{
    // On failure the local buffer is dropped and out keeps what it held, though the source may
    // already have advanced.
    return ComBoundary([&]() -> HRESULT {
        CMeshBuffer buffer;
        if (ReadError error = ReadPayload(source, version, buffer); error.Failed())
            return ReadErrorResult(error);
        out.MoveFrom(buffer);
        return S_OK;
    });
}

} // namespace

// Takes no version and writes the full record sizes, so the payload has to be read with a version
// of at least kFullMeshPayloadVersion.
HRESULT WriteMeshPayload(const CMeshBuffer& mesh, IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        const int32_t counts[2] = {mesh.faceCount, mesh.vertexCount};
        if (HRESULT hr = WriteExact(stream, counts, sizeof counts); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteRecords(stream, mesh.faces.get(), mesh.faceCount, kFaceBytes, PutFace); FAILED(hr))
            return hr;
        return WriteRecords(stream, mesh.vertices.get(), mesh.vertexCount, kVertexBytes, PutVertex);
    });
}

HRESULT ReadMeshPayload(IStream* stream, DWORD version, CMeshBuffer& out) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    CStreamSource source(stream);
    return ReadPayloadInto(source, version, out);
}

HRESULT ReadMeshPayload(CByteCursor& in, DWORD version, CMeshBuffer& out) noexcept
{
    CCursorSource source(in);
    return ReadPayloadInto(source, version, out);
}

} // namespace kinovane
