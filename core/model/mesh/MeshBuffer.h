// The vertex and face arrays of a mesh with their counts and capacities.
// Capacities only grow; counts never exceed capacities.
#pragma once

#include "mesh/MeshRecords.h"

#include <memory>

namespace kinovane {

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
    // Appends n faces; with `offset` their indices are moved behind the
    // present vertices. The caller checks that the result stays addressable.
    HRESULT AppendFaces(const tagVornTriangle* faces, LONG n, bool offset) noexcept;
    HRESULT AppendVertices(const tagVornVertex* vertices, LONG n) noexcept;
    // Takes the other's arrays, counts and capacities and leaves it empty.
    void MoveFrom(CMeshBuffer& other) noexcept;

    // Face normal of every face / of one face (see ComputeFaceNormal).
    void UpdateFaceNormals() noexcept;
    void UpdateFaceNormal(tagVornTriangle& face) noexcept;

    LONG faceCapacity = 0;
    LONG vertexCapacity = 0;
    LONG faceCount = 0;
    LONG vertexCount = 0;
    std::unique_ptr<tagVornVertex[]> vertices;
    std::unique_ptr<tagVornTriangle[]> faces;
};

// normalise((p2 - p0) x (p1 - p0)); (0, 0, 1) and 0 for a degenerate face, else 1.
int ComputeFaceNormal(const tagVertex3d& p0, const tagVertex3d& p1, const tagVertex3d& p2,
                      tagVertex3d& normal) noexcept;

} // namespace kinovane
