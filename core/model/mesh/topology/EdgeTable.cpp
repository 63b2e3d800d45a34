/*
 * Builds the edge table in one pass over the chosen faces. Either Build calls Start to empty the
 * table and reserve room, then Take for each face, which looks up its edges with Find and hangs a
 * pool link on each. Edges with the same smaller vertex form a chain of indices that starts in
 * firstOfVertex_. Running out of memory midway leaves a partly filled table.
 */
#include "mesh/topology/EdgeTable.h"

#include "com/ComObject.h"

#include <utility>

namespace kinovane {

CFaceLink* CLinkPool::PoolAllocLarge() noexcept
{
    // Stepping on comes before the size check, so blocks kept by Reset are used up before a new
    // one is made.
    if (block_ < blocks_.size() && used_ == kBlockSize)
        ++block_, used_ = 0;
    if (block_ == blocks_.size()) {
        try {
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(std::unique_ptr<CFaceLink[]>(new CFaceLink[kBlockSize]));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        used_ = 0;
    }
    // A link handed out again still holds its old place and next, so it is cleared first.
    CFaceLink* link = &blocks_[block_][used_++];
    *link = CFaceLink{};
    return link;
}

void CLinkPool::Reset() noexcept
{
    block_ = 0;
    used_ = 0;
}

HRESULT CEdgeTable::Start(LONG vertexCount, size_t faceCount) noexcept
{
    return ComBoundary([&] {
        links_.Reset();
        firstOfVertex_.assign(size_t(vertexCount > 0 ? vertexCount : 0), -1);
        faceEdges_.clear();
        faceEdges_.reserve(faceCount * 3);
        faceOf_.clear();
        faceOf_.reserve(faceCount);
        edges_.clear();
        // Three edges a face is the upper limit, reached when no edge is shared.
        edges_.reserve(faceCount * 3);
        return S_OK;
    });
}

HRESULT CEdgeTable::Take(const tagVornTriangle* faces, LONG f) noexcept
{
    const tagVornTriangle& face = faces[f];
    // A corrupt index would read past the vertex lists: such a face is not
    // part of the surface the tools reason about.
    for (USHORT index : face.index)
        if (index >= firstOfVertex_.size())
            return S_FALSE;
    // Reached only when all three indices have passed, so a skipped face leaves nothing behind.
    // Its S_FALSE is not a failure, and Build goes on.
    const LONG place = LONG(faceOf_.size());
    faceOf_.push_back(f); // room reserved by Start
    for (int k = 0; k < 3; ++k) {
        USHORT low = face.index[k], high = face.index[(k + 1) % 3];
        if (low > high)
            std::swap(low, high);
        CFaceLink* link = links_.PoolAllocLarge();
        if (!link)
            return E_OUTOFMEMORY;
        link->place = place;
        LONG edge = Find(low, high);
        if (edge < 0) {
            edge = LONG(edges_.size());
            Edge record;
            record.low = low, record.high = high;
            // A new edge goes to the front of its vertex's chain, whereas faces join an edge's
            // list at the tail and keep their order.
            record.nextOfLow = firstOfVertex_[low];
            record.firstFace = link;
            edges_.push_back(record); // room reserved by Start
            firstOfVertex_[low] = edge;
        } else {
            edges_[size_t(edge)].lastFace->next = link;
        }
        Edge& record = edges_[size_t(edge)];
        record.lastFace = link;
        ++record.faceCount;
        faceEdges_.push_back(edge);
    }
    return S_OK;
}

// A face listed twice gets two places and counts twice on its edges.
HRESULT CEdgeTable::Build(const tagVornTriangle* faces, const WorkVector<LONG>& chosen, LONG vertexCount) noexcept
{
    if (HRESULT hr = Start(vertexCount, chosen.size()); FAILED(hr))
        return hr;
    for (LONG f : chosen)
        if (HRESULT hr = Take(faces, f); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CEdgeTable::Build(const tagVornTriangle* faces, LONG faceCount, LONG vertexCount, USHORT mask,
                          USHORT value) noexcept
{
    if (HRESULT hr = Start(vertexCount, size_t(faceCount > 0 ? faceCount : 0)); FAILED(hr))
        return hr;
    for (LONG f = 0; f < faceCount; ++f)
        if ((faces[f].flags & mask) == value)
            if (HRESULT hr = Take(faces, f); FAILED(hr))
                return hr;
    return S_OK;
}

// An edge hangs only on its smaller vertex, so the pair is put in order before the chain is
// walked.
LONG CEdgeTable::Find(USHORT a, USHORT b) const noexcept
{
    if (a > b)
        std::swap(a, b);
    for (LONG edge = FirstEdgeOf(a); edge >= 0; edge = edges_[size_t(edge)].nextOfLow)
        if (edges_[size_t(edge)].high == b)
            return edge;
    return -1;
}

} // namespace kinovane
