// The edges of a mesh's faces, found by their two vertices in either order;
// used to give each split edge one new vertex however many faces share it.
#pragma once

#include "Kinovane_h.h"

#include <vector>

namespace kinovane {

class CEdgeTable {
public:
    struct Edge {
        USHORT low = 0;  // the smaller vertex index
        USHORT high = 0; // the larger vertex index
        LONG firstFace = -1;
        LONG faceCount = 0;
        LONG nextOfLow = -1; // the next edge with the same smaller vertex
        LONG newVertex = -1; // set once the edge is split
    };

    // Edges of every face, edge k of a face joining corners k and (k + 1) mod 3.
    // E_OUTOFMEMORY when the table cannot be made; faces must name vertices
    // below vertexCount.
    HRESULT Build(const tagVornTriangle* faces, LONG faceCount, LONG vertexCount) noexcept;
    // The index of edge k (0 to 2) of a face.
    LONG EdgeOf(LONG face, int k) const noexcept { return faceEdges_[size_t(face) * 3 + size_t(k)]; }
    Edge& operator[](LONG edge) noexcept { return edges_[size_t(edge)]; }
    LONG EdgeCount() const noexcept { return LONG(edges_.size()); }

private:
    LONG Find(USHORT low, USHORT high) const noexcept;

    std::vector<LONG> firstOfVertex_;
    std::vector<LONG> faceEdges_;
    std::vector<Edge> edges_;
};

} // namespace kinovane
