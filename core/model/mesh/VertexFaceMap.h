// For every vertex, the face corners that use it, as singly linked lists
// (latest face first), and the same corners packed into one array. Smoothing
// and the normal table compare only corners that share a vertex.
#pragma once

#include "Kinovane_h.h"
#include "WorkMemory.h"
#include "mesh/MeshBuffer.h"

namespace kinovane {

class CVertexFaceMap {
public:
    struct Link {
        USHORT corner = 0; // 0 to 2
        ULONG mark = 0;
        LONG face = 0;
        Link* next = nullptr;
    };

    // Lists over the faces; corners whose vertex index is not below the
    // vertex count get no link. E_OUTOFMEMORY when the lists cannot be made.
    HRESULT Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount, ULONG mark) noexcept;
    Link* Head(LONG vertex) const noexcept { return heads_[size_t(vertex)]; }
    LONG VertexCount() const noexcept { return LONG(heads_.size()); }

private:
    WorkVector<Link*> heads_;
    WorkVector<Link> links_;
};

// The corners of CVertexFaceMap in the same order, each vertex's side by
// side as face x 4 + corner: a sixth of the map's memory, read in order.
// The normals of a whole mesh walk every corner once; the map's links
// suit the tools that mark corners as they go.
class CVertexCorners {
public:
    // E_OUTOFMEMORY when the arrays cannot be made.
    HRESULT Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount) noexcept;
    LONG VertexCount() const noexcept { return starts_.empty() ? 0 : LONG(starts_.size() - 1); }
    const LONG* Begin(LONG vertex) const noexcept { return corners_.get() + starts_[size_t(vertex)]; }
    const LONG* End(LONG vertex) const noexcept { return corners_.get() + starts_[size_t(vertex) + 1]; }
    // The vertex index of every corner as the build read it, three a face
    // (those at or past the vertex count too): a pass over them reads a
    // twentieth of the face records' memory.
    const USHORT* Indices() const noexcept { return indices_.get(); }
    // Whether every corner names a vertex below the vertex count.
    bool AllPlaced() const noexcept { return allPlaced_; }
    // The most corners any one vertex has.
    LONG MostAtOneVertex() const noexcept { return most_; }

private:
    WorkVector<LONG> starts_;
    // Both written whole by the build before anything reads them.
    RecordArray<LONG> corners_;
    RecordArray<USHORT> indices_;
    bool allPlaced_ = true;
    LONG most_ = 0;
};

} // namespace kinovane
