// The vertex and face arrays of a mesh with their counts and capacities.
// Capacities only grow; counts never exceed capacities.
#pragma once

#include "mesh/MeshRecords.h"
#include "WorkMemory.h"

#include <memory>
#include <new>
#include <type_traits>

namespace kinovane {

// The record arrays come from the work memory: an edit that grows them, the
// copy an undo unit keeps and the copy undo gives back take blocks whose
// pages earlier ones touched, instead of faulting in fresh pages each time.
template <typename Record>
struct CRecordArrayRelease {
    size_t bytes = 0;
    void operator()(Record* records) const noexcept { FreeWorkMemory(records, bytes); }
};

template <typename Record>
using RecordArray = std::unique_ptr<Record[], CRecordArrayRelease<Record>>;

// Room for `count` records, left unwritten: the caller writes each record
// it reads. Empty when memory runs out.
template <typename Record>
RecordArray<Record> AllocateRecords(size_t count) noexcept
{
    static_assert(std::is_trivially_default_constructible_v<Record> && std::is_trivially_destructible_v<Record>);
    if (count > size_t(-1) / sizeof(Record))
        return RecordArray<Record>();
    const size_t bytes = count * sizeof(Record);
    try {
        return RecordArray<Record>(static_cast<Record*>(AllocateWorkMemory(bytes)), CRecordArrayRelease<Record>{bytes});
    } catch (const std::bad_alloc&) {
        return RecordArray<Record>();
    }
}

// A profile segment of a lathe: two point numbers.
struct LatheSegment {
    ULONG a;
    ULONG b;
};

class CMeshBuffer {
public:
    CMeshBuffer() noexcept = default;
    CMeshBuffer(const CMeshBuffer&) = delete;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    // Grows the vertex array to n and the face array to m records (0 leaves an
    // array alone). A grown array holds default records, with the first
    // count records copied over when `copy` is set; an array that is large
    // enough gets default records from its count up to n (or m). Counts do
    // not change. E_OUTOFMEMORY leaves the array that failed as it was;
    // E_INVALIDARG for a negative size or one above the mesh limits.
    HRESULT Realloc(LONG n, LONG m, bool copy) noexcept;
    // Fresh arrays of n vertices and m faces (0 leaves an array alone) for
    // a caller that writes every record before anything reads them: no
    // default records are written first. Only on a buffer of its own.
    HRESULT AllocateUnwritten(LONG n, LONG m) noexcept;
    // Room for `moreVertices` and `moreFaces` records behind the counts, the
    // records kept. An array that must grow takes at least half again its
    // capacity, so that a run of edits copies each record a bounded number
    // of times. E_OUTOFMEMORY also past the mesh limits; the counts stay.
    HRESULT MakeRoom(LONG moreVertices, LONG moreFaces) noexcept;
    // Appends n faces; with `offset` their indices are moved behind the
    // present vertices. The caller checks that the result stays addressable.
    HRESULT AppendFaces(const tagVornTriangle* faces, LONG n, bool offset) noexcept;
    HRESULT AppendVertices(const tagVornVertex* vertices, LONG n) noexcept;
    // Takes the other's arrays, counts and capacities and leaves it empty.
    void MoveFrom(CMeshBuffer& other) noexcept;

    // ---- Primitive builders (bodies in primitives/). Each replaces the
    // content: counts go to 0 first (capacities stay), so a builder that
    // fails leaves the buffer empty. Z is the lathe axis. ----

    // Appends indexCount / 3 default faces naming the listed points (offset
    // by the present vertex count), with face normals from the points when
    // more than two are given, then the points as vertices. E_INVALIDARG for
    // an index outside the points or a result past the mesh limits.
    HRESULT AddTriangles(const tagVertex3d* points, ULONG pointCount, const ULONG* indices, ULONG indexCount) noexcept;
    // Sweeps the profile (x = distance from the axis, y = height) about Z
    // through `angle` degrees: 360 joins the last column to the first; less
    // gives a slice from 0 to `angle` with one centre vertex per point on the
    // axis behind the rings. `close` caps the ends of the profile and, on a
    // slice, closes its two cut sides too.
    HRESULT Lathe(const LatheSegment* segments, ULONG segmentCount, const tagVertex3d* points, ULONG pointCount,
                  ULONG sides, float angle, LONG close) noexcept;
    HRESULT CreateSphere(float radius, ULONG sides, ULONG segments, float angle) noexcept;
    HRESULT CreateCylinder(float radius1, float radius2, float length, ULONG sides, ULONG slices, ULONG capRings,
                           LONG close, float angle) noexcept;
    HRESULT CreateBox(float width, float height, float length, ULONG segW, ULONG segH, ULONG segL,
                      LONG center) noexcept;
    // Corners 0 and 1 of every face swap index, normal and uv; face normals turn.
    void FlipFaces() noexcept;

    // Face normal of every face / of one face (see ComputeFaceNormal).
    void UpdateFaceNormals() noexcept;
    void UpdateFaceNormal(tagVornTriangle& face) noexcept;

    LONG faceCapacity = 0;
    LONG vertexCapacity = 0;
    LONG faceCount = 0;
    LONG vertexCount = 0;
    RecordArray<tagVornVertex> vertices;
    RecordArray<tagVornTriangle> faces;
};

// normalise((p2 - p0) x (p1 - p0)); (0, 0, 1) and 0 for a degenerate face, else 1.
int ComputeFaceNormal(const tagVertex3d& p0, const tagVertex3d& p1, const tagVertex3d& p2,
                      tagVertex3d& normal) noexcept;

} // namespace kinovane
