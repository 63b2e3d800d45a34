#include "mesh/topology/EdgeTable.h"

#include "com/ComObject.h"

#include <utility>

namespace kinovane {

HRESULT CEdgeTable::Build(const tagVornTriangle* faces, LONG faceCount, LONG vertexCount) noexcept
{
    return ComBoundary([&] {
        firstOfVertex_.assign(size_t(vertexCount), -1);
        faceEdges_.assign(size_t(faceCount) * 3, -1);
        edges_.clear();
        edges_.reserve(size_t(faceCount) * 3);
        for (LONG f = 0; f < faceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                USHORT low = faces[f].index[k], high = faces[f].index[(k + 1) % 3];
                if (low > high)
                    std::swap(low, high);
                LONG edge = Find(low, high);
                if (edge < 0) {
                    edge = LONG(edges_.size());
                    Edge record;
                    record.low = low, record.high = high, record.firstFace = f;
                    record.nextOfLow = firstOfVertex_[low];
                    edges_.push_back(record);
                    firstOfVertex_[low] = edge;
                }
                ++edges_[size_t(edge)].faceCount;
                faceEdges_[size_t(f) * 3 + size_t(k)] = edge;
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
