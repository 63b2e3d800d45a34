// The edges of chosen faces of a mesh, found by their two vertices in either
// order; used to give each split edge one new vertex however many of the
// chosen faces share it. Only the chosen faces are read, so an edit of a few
// faces of a large mesh builds a small table.
#pragma once

#include "Kinovane_h.h"
#include "tree/WorkMemory.h"

namespace kinovane {

class CEdgeTable {
public:
    struct Edge {
        USHORT low = 0;      // the smaller vertex index
        USHORT high = 0;     // the larger vertex index
        LONG nextOfLow = -1; // the next edge with the same smaller vertex
        LONG newVertex = -1; // set once the edge is split
    };

    // Edges of the listed faces, edge k of a face joining corners k and
    // (k + 1) mod 3. E_OUTOFMEMORY when the table cannot be made; the faces
    // must name vertices below vertexCount.
    HRESULT Build(const tagVornTriangle* faces, const WorkVector<LONG>& chosen, LONG vertexCount) noexcept;
    // The index of edge k (0 to 2) of the face at `place` in the list.
    LONG EdgeOf(size_t place, int k) const noexcept { return faceEdges_[place * 3 + size_t(k)]; }
    Edge& operator[](LONG edge) noexcept { return edges_[size_t(edge)]; }
    LONG EdgeCount() const noexcept { return LONG(edges_.size()); }

private:
    LONG Find(USHORT low, USHORT high) const noexcept;

    WorkVector<LONG> firstOfVertex_;
    WorkVector<LONG> faceEdges_;
    WorkVector<Edge> edges_;
};

} // namespace kinovane
