// The edges of chosen faces of a mesh, found by their two vertices in either
// order, each with the list of the chosen faces that use it; used to give
// each split edge one new vertex however many of the chosen faces share it,
// to find the border of a selection (an edge with one selected face) and the
// face across an edge. Only the chosen faces are read, so an edit of a few
// faces of a large mesh builds a small table. The table points into nothing:
// it stays valid after the face array moves, but not after it changes.
#pragma once

#include "Kinovane_h.h"
#include "WorkMemory.h"

#include <memory>

namespace kinovane {

// One face of an edge's list: the place of the face in the table's list of
// faces (its index in the mesh when every face was taken).
struct CFaceLink {
    LONG place = -1;
    CFaceLink* next = nullptr;
};

// Hands out face links from blocks of 1024, so that a table over a large
// mesh makes a few allocations rather than one per edge and face. Links are
// never given back one by one: Reset makes every block's links free again
// and keeps the blocks for the next build.
class CLinkPool {
public:
    static constexpr size_t kBlockSize = 1024;
    // A fresh link, or null when memory runs out.
    CFaceLink* PoolAllocLarge() noexcept;
    void Reset() noexcept;
    size_t BlockCount() const noexcept { return blocks_.size(); }

private:
    WorkVector<std::unique_ptr<CFaceLink[]>> blocks_;
    size_t block_ = 0; // the block that hands out the next link
    size_t used_ = 0;  // links taken from that block
};

class CEdgeTable {
public:
    // The 32-bit fields come before the pointers, so that a record takes 32
    // bytes rather than 40: a table over a large mesh is mostly edge records.
    struct Edge {
        USHORT low = 0;      // the smaller vertex index
        USHORT high = 0;     // the larger vertex index
        LONG nextOfLow = -1; // the next edge with the same smaller vertex
        LONG newVertex = -1; // set once the edge is split
        // The number of faces on the edge (two on a closed surface, one on a
        // border, more where the surface is not a manifold).
        LONG faceCount = 0;
        CFaceLink* firstFace = nullptr;
        CFaceLink* lastFace = nullptr;
    };

    // Edges of the listed faces, edge k of a face joining corners k and
    // (k + 1) mod 3. E_OUTOFMEMORY when the table cannot be made; a listed
    // face with an index at or above vertexCount is left out (it gets no
    // edges and no place).
    HRESULT Build(const tagVornTriangle* faces, const WorkVector<LONG>& chosen, LONG vertexCount) noexcept;
    // Edges of every face whose flags satisfy (flags & mask) == value (mask
    // and value 0 take every face), in array order; as above otherwise.
    HRESULT Build(const tagVornTriangle* faces, LONG faceCount, LONG vertexCount, USHORT mask, USHORT value) noexcept;

    // The index of edge k (0 to 2) of the face at `place` in the list.
    LONG EdgeOf(size_t place, int k) const noexcept { return faceEdges_[place * 3 + size_t(k)]; }
    // The mesh index of the face at `place`.
    LONG FaceAt(size_t place) const noexcept { return faceOf_[place]; }
    size_t FacePlaces() const noexcept { return faceOf_.size(); }
    Edge& operator[](LONG edge) noexcept { return edges_[size_t(edge)]; }
    const Edge& operator[](LONG edge) const noexcept { return edges_[size_t(edge)]; }
    LONG EdgeCount() const noexcept { return LONG(edges_.size()); }
    // The first edge whose smaller vertex is `vertex` (then nextOfLow), -1 for none.
    LONG FirstEdgeOf(USHORT vertex) const noexcept
    {
        return vertex < firstOfVertex_.size() ? firstOfVertex_[vertex] : -1;
    }
    // The edge joining a and b in either order, or -1.
    LONG Find(USHORT a, USHORT b) const noexcept;

private:
    HRESULT Take(const tagVornTriangle* faces, LONG face) noexcept;
    HRESULT Start(LONG vertexCount, size_t faceCount) noexcept;

    WorkVector<LONG> firstOfVertex_;
    WorkVector<LONG> faceEdges_;
    WorkVector<LONG> faceOf_;
    WorkVector<Edge> edges_;
    CLinkPool links_;
};

} // namespace kinovane
