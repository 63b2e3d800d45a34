/*
 * Manages the storage behind a mesh: it grows the vertex and face arrays, appends records to them,
 * hands them from one buffer to another and recomputes face normals. Growth goes through Realloc,
 * which treats the two arrays one after the other with GrowArray; AllocateUnwritten instead
 * installs fresh blocks. Neither touches the counts, which the append methods raise only once the
 * new records are in place. Nothing here takes a lock, so that is left to the caller.
 */
#include "mesh/MeshBuffer.h"

#include "math/Math3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace kinovane {

namespace {

// There are three cases: the block has spare room and only its recorded size rises, a new block
// replaces the old one, or the capacity already suffices. In the last case the first count records
// stay even when copy is false.
template <typename Record, typename Init>
HRESULT GrowArray(RecordArray<Record>& array, LONG& capacity, LONG count, LONG wanted, bool copy, Init init) noexcept
{
    if (wanted == 0)
        return S_OK;
    // An array whose block has room for the wanted records grows where it
    // is: a large mesh's arrays take whole size classes, and an edit that
    // adds a few records would otherwise copy every record into a fresh
    // block, faulting in each of its pages.
    const size_t wantedBytes = size_t(wanted) * sizeof(Record);
    CRecordArrayRelease<Record>& release = array.get_deleter();
    if (capacity < wanted && array && WorkMemoryRoom(release.bytes) >= wantedBytes) {
        // The deleter passes this size to FreeWorkMemory and the next growth asks WorkMemoryRoom
        // about it, so it has to follow the capacity.
        release.bytes = wantedBytes;
        capacity = wanted;
        for (LONG i = copy ? count : 0; i < wanted; ++i)
            init(array[size_t(i)]);
        return S_OK;
    }
    if (capacity < wanted) {
        RecordArray<Record> grown = AllocateRecords<Record>(wanted);
        if (!grown)
            return E_OUTOFMEMORY;
        LONG first = 0;
        if (copy && count > 0) {
            std::memcpy(grown.get(), array.get(), size_t(count) * sizeof(Record));
            first = count;
        }
        for (LONG i = first; i < wanted; ++i)
            init(grown[size_t(i)]);
        array = std::move(grown);
        capacity = wanted;
    } else {
        for (LONG i = count; i < wanted; ++i)
            init(array[size_t(i)]);
    }
    return S_OK;
}

} // namespace

HRESULT CMeshBuffer::Realloc(LONG n, LONG m, bool copy) noexcept
{
    if (n < 0 || m < 0 || n > kMaxMeshVertices || m > kMaxMeshFaces)
        return E_INVALIDARG;
    // Vertices go first: if the faces then run out of memory, the vertex array may already have
    // grown, while both counts are still the old ones.
    HRESULT hr = GrowArray(vertices, vertexCapacity, vertexCount, n, copy, InitVertexRecord);
    if (FAILED(hr))
        return hr;
    return GrowArray(faces, faceCapacity, faceCount, m, copy, InitTriangleRecord);
}

HRESULT CMeshBuffer::AllocateUnwritten(LONG n, LONG m) noexcept
{
    if (n < 0 || m < 0 || n > kMaxMeshVertices || m > kMaxMeshFaces)
        return E_INVALIDARG;
    // Both blocks are obtained before either is installed, so a failure on the faces leaves the
    // old vertices in place too.
    RecordArray<tagVornVertex> newVertices;
    RecordArray<tagVornTriangle> newFaces;
    if (n > 0 && !(newVertices = AllocateRecords<tagVornVertex>(n)))
        return E_OUTOFMEMORY;
    if (m > 0 && !(newFaces = AllocateRecords<tagVornTriangle>(m)))
        return E_OUTOFMEMORY;
    if (n > 0) {
        vertices = std::move(newVertices);
        vertexCapacity = n;
    }
    if (m > 0) {
        faces = std::move(newFaces);
        faceCapacity = m;
    }
    return S_OK;
}

HRESULT CMeshBuffer::MakeRoom(LONG moreVertices, LONG moreFaces) noexcept
{
    if (moreVertices > kMaxMeshVertices - vertexCount || moreFaces > kMaxMeshFaces - faceCount)
        return E_OUTOFMEMORY;
    // A capacity of 1000 with 1001 needed gives 1500. A capacity of 1 with 2 needed gives 1 + 0,
    // which the max lifts to 2. The 64-bit sum cannot overflow before it is cut to the limit.
    auto target = [](LONG capacity, LONG needed, LONG most) {
        if (needed <= capacity)
            return needed;
        return std::max(needed, LONG(std::min<int64_t>(most, int64_t(capacity) + capacity / 2)));
    };
    return Realloc(target(vertexCapacity, vertexCount + moreVertices, kMaxMeshVertices),
                   target(faceCapacity, faceCount + moreFaces, kMaxMeshFaces), true);
}

HRESULT CMeshBuffer::AppendFaces(const tagVornTriangle* source, LONG n, bool offset) noexcept
{
    if (n == 0)
        return S_OK;
    if (n < 0 || !source || n > kMaxMeshFaces - faceCount)
        return E_INVALIDARG;
    if (HRESULT hr = Realloc(0, faceCount + n, true); FAILED(hr))
        return hr;
    tagVornTriangle* appended = faces.get() + faceCount;
    std::memmove(appended, source, size_t(n) * sizeof(tagVornTriangle));
    // With 4 vertices present, an appended index 2 becomes 6. The offset is the count before any
    // new vertices, so a caller that appends both must append the faces first.
    if (offset && vertexCount > 0)
        for (LONG i = 0; i < n; ++i)
            for (USHORT& index : appended[i].index)
                index = USHORT(index + vertexCount);
    faceCount += n;
    return S_OK;
}

HRESULT CMeshBuffer::AppendVertices(const tagVornVertex* source, LONG n) noexcept
{
    if (n == 0)
        return S_OK;
    if (n < 0 || !source || n > kMaxMeshVertices - vertexCount)
        return E_INVALIDARG;
    if (HRESULT hr = Realloc(vertexCount + n, 0, true); FAILED(hr))
        return hr;
    std::memmove(vertices.get() + vertexCount, source, size_t(n) * sizeof(tagVornVertex));
    vertexCount += n;
    return S_OK;
}

void CMeshBuffer::MoveFrom(CMeshBuffer& other) noexcept
{
    // Moving the pointers frees this buffer's former blocks and carries the deleter's byte size
    // along with each array.
    vertices = std::move(other.vertices);
    faces = std::move(other.faces);
    faceCapacity = std::exchange(other.faceCapacity, 0);
    vertexCapacity = std::exchange(other.vertexCapacity, 0);
    faceCount = std::exchange(other.faceCount, 0);
    vertexCount = std::exchange(other.vertexCount, 0);
}

int ComputeFaceNormal(const tagVertex3d& p0, const tagVertex3d& p1, const tagVertex3d& p2, tagVertex3d& normal) noexcept
{
    const CVec3 a(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    const CVec3 b(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    CVec3 n;
    a.Cross(b, n);
    // A NaN length fails this comparison too and takes the default normal. For p0 (0,0,0), p1
    // (1,0,0) and p2 (0,1,0) the cross product is (0,0,-1).
    if (n.LengthSquared() > 0) {
        normal = n.Normalized();
        return 1;
    }
    normal = {0, 0, 1};
    return 0;
}

void CMeshBuffer::UpdateFaceNormal(tagVornTriangle& face) noexcept
{
    auto position = [this](USHORT index) {
        const tagVornVertex& v = vertices[index];
        return tagVertex3d{v.x, v.y, v.z};
    };
    // Records written in place may name vertices that are gone: such a face
    // gets the default normal instead of reading past the array.
    if (face.index[0] >= vertexCount || face.index[1] >= vertexCount || face.index[2] >= vertexCount) {
        face.faceNormal = {0, 0, 1};
        return;
    }
    ComputeFaceNormal(position(face.index[0]), position(face.index[1]), position(face.index[2]), face.faceNormal);
}

void CMeshBuffer::UpdateFaceNormals() noexcept
{
    for (LONG i = 0; i < faceCount; ++i)
        UpdateFaceNormal(faces[size_t(i)]);
}

} // namespace kinovane
