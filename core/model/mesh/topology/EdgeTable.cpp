#include "mesh/topology/EdgeTable.h"

#include "com/ComObject.h"

#include <utility>

namespace kinovane {

HRESULT CEdgeTable::Build(const tagVornTriangle* faces, const WorkVector<LONG>& chosen, LONG vertexCount) noexcept
{
    return ComBoundary([&] {
        firstOfVertex_.assign(size_t(vertexCount), -1);
        faceEdges_.assign(chosen.size() * 3, -1);
        edges_.clear();
        edges_.reserve(chosen.size() * 3);
        for (size_t place = 0; place < chosen.size(); ++place) {
            const tagVornTriangle& face = faces[chosen[place]];
            for (int k = 0; k < 3; ++k) {
                USHORT low = face.index[k], high = face.index[(k + 1) % 3];
                if (low > high)
                    std::swap(low, high);
                LONG edge = Find(low, high);
                if (edge < 0) {
                    edge = LONG(edges_.size());
                    Edge record;
                    record.low = low, record.high = high;
                    record.nextOfLow = firstOfVertex_[low];
                    edges_.push_back(record);
                    firstOfVertex_[low] = edge;
                }
                faceEdges_[place * 3 + size_t(k)] = edge;
            }
        }
        return S_OK;
    });
}

LONG CEdgeTable::Find(USHORT low, USHORT high) const noexcept
{
    for (LONG edge = firstOfVertex_[low]; edge >= 0; edge = edges_[size_t(edge)].nextOfLow)
        if (edges_[size_t(edge)].high == high)
            return edge;
    return -1;
}

} // namespace kinovane
