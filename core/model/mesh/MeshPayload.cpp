#include "mesh/MeshPayload.h"

#include "com/ComObject.h"
#include "streams/StreamHelpers.h"
#include "values/datatypes/StreamBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kinovane {

namespace {

constexpr size_t kFaceBytes = 124;
constexpr size_t kOldFaceBytes = 88;
constexpr size_t kVertexBytes = 32;
constexpr size_t kOldVertexBytes = 30;
// Records are read and written in slices of this many bytes.
constexpr size_t kSliceBytes = 256 * 1024;

// Appends fields to a byte slice.
class FieldWriter {
public:
    explicit FieldWriter(uint8_t* at) noexcept : at_(at) {}
    template <typename T>
    void Put(const T& field) noexcept
    {
        std::memcpy(at_, &field, sizeof field);
        at_ += sizeof field;
    }

private:
    uint8_t* at_;
};

// Takes fields from a slice whose length the caller has checked.
class FieldReader {
public:
    explicit FieldReader(const uint8_t* at) noexcept : at_(at) {}
    template <typename T>
    void Get(T& field) noexcept
    {
        std::memcpy(&field, at_, sizeof field);
        at_ += sizeof field;
    }

private:
    const uint8_t* at_;
};

void PutFace(FieldWriter& w, const tagVornTriangle& f) noexcept
{
    w.Put(f.flags), w.Put(f.index), w.Put(f.matID), w.Put(f.groupID), w.Put(f.smoothID);
    w.Put(f.faceNormal), w.Put(f.normals), w.Put(f.uv), w.Put(f.diffuse), w.Put(f.specular);
    w.Put(f.uvgroup), w.Put(f.selGroup);
}

void GetFace(FieldReader& r, tagVornTriangle& f, bool full) noexcept
{
    InitTriangleRecord(f);
    r.Get(f.flags), r.Get(f.index), r.Get(f.matID);
    if (full)
        r.Get(f.groupID);
    r.Get(f.smoothID), r.Get(f.faceNormal), r.Get(f.normals), r.Get(f.uv);
    if (full)
        r.Get(f.diffuse), r.Get(f.specular), r.Get(f.uvgroup), r.Get(f.selGroup);
}

void PutVertex(FieldWriter& w, const tagVornVertex& v) noexcept
{
    w.Put(v.x), w.Put(v.y), w.Put(v.z), w.Put(v.blend0), w.Put(v.blend1), w.Put(v.blend2);
    w.Put(v.matrixIndex), w.Put(v.flags), w.Put(v.selGroup);
}

void GetVertex(FieldReader& r, tagVornVertex& v, bool full) noexcept
{
    InitVertexRecord(v);
    r.Get(v.x), r.Get(v.y), r.Get(v.z), r.Get(v.blend0), r.Get(v.blend1), r.Get(v.blend2);
    r.Get(v.matrixIndex), r.Get(v.flags);
    if (full)
        r.Get(v.selGroup);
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
    if (FAILED(stream->Seek(back, STREAM_SEEK_SET, nullptr)))
        return 0;
    return end.QuadPart >= position.QuadPart ? size_t(end.QuadPart - position.QuadPart) : 0;
}

template <typename Record, typename Encode>
HRESULT WriteRecords(IStream* stream, const Record* records, LONG count, size_t recordBytes, Encode encode)
{
    // Small meshes take a slice of their own size, not a whole one.
    const size_t perSlice = std::min(kSliceBytes / recordBytes, size_t(count > 0 ? count : 0));
    std::vector<uint8_t> slice(perSlice * recordBytes);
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

template <typename Record, typename Decode>
HRESULT ReadRecords(IStream* stream, Record* records, LONG count, size_t recordBytes, Decode decode)
{
    // Small meshes take a slice of their own size, not a whole one.
    const size_t perSlice = std::min(kSliceBytes / recordBytes, size_t(count > 0 ? count : 0));
    std::vector<uint8_t> slice(perSlice * recordBytes);
    for (LONG first = 0; first < count;) {
        const LONG n = LONG(std::min<size_t>(perSlice, size_t(count - first)));
        if (HRESULT hr = datatypes::ReadExact(stream, slice.data(), size_t(n) * recordBytes); FAILED(hr))
            return hr;
        FieldReader reader(slice.data());
        for (LONG i = 0; i < n; ++i)
            decode(reader, records[first + i]);
        first += n;
    }
    return S_OK;
}

} // namespace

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
    return ComBoundary([&]() -> HRESULT {
        const bool full = version >= kFullMeshPayloadVersion;
        const size_t faceBytes = full ? kFaceBytes : kOldFaceBytes;
        const size_t vertexBytes = full ? kVertexBytes : kOldVertexBytes;
        int32_t counts[2] = {};
        if (HRESULT hr = datatypes::ReadExact(stream, counts, sizeof counts); FAILED(hr))
            return E_FAIL;
        const int32_t faces = counts[0], vertices = counts[1];
        if (faces < 0 || vertices < 0 || faces > kMaxMeshFaces || vertices > kMaxMeshVertices)
            return E_FAIL;
        // Counts that the stream cannot hold are refused before any memory is taken.
        if (size_t(faces) * faceBytes + size_t(vertices) * vertexBytes > Remaining(stream))
            return E_FAIL;
        CMeshBuffer buffer;
        if (HRESULT hr = buffer.Realloc(vertices, faces, false); FAILED(hr))
            return hr;
        if (FAILED(ReadRecords(stream, buffer.faces.get(), faces, faceBytes,
                               [full](FieldReader& r, tagVornTriangle& f) { GetFace(r, f, full); })))
            return E_FAIL;
        if (FAILED(ReadRecords(stream, buffer.vertices.get(), vertices, vertexBytes,
                               [full](FieldReader& r, tagVornVertex& v) { GetVertex(r, v, full); })))
            return E_FAIL;
        for (int32_t f = 0; f < faces; ++f)
            for (USHORT index : buffer.faces[size_t(f)].index)
                if (index >= vertices)
                    return E_FAIL;
        buffer.faceCount = faces;
        buffer.vertexCount = vertices;
        out.MoveFrom(buffer);
        return S_OK;
    });
}

} // namespace kinovane
