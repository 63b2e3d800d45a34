#include "mesh/VertexFaceMap.h"

#include "com/ComObject.h"

#include <algorithm>

namespace kinovane {

HRESULT CVertexFaceMap::Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount, ULONG mark) noexcept
{
    return ComBoundary([&] {
        heads_.assign(size_t(vertexCount > 0 ? vertexCount : 0), nullptr);
        // Each link is written once, in order, into room reserved up front
        // (the heads point into it, so it must never move): filling the list
        // with empty links first wrote the largest list of the map twice.
        links_.clear();
        links_.reserve(size_t(faceCount > 0 ? faceCount : 0) * 3);
        for (LONG f = 0; f < faceCount; ++f)
            for (USHORT corner = 0; corner < 3; ++corner) {
                const LONG vertex = faces[f].index[corner];
                if (vertex >= vertexCount)
                    continue;
                Link& link = links_.emplace_back(Link{corner, mark, f, heads_[size_t(vertex)]});
                heads_[size_t(vertex)] = &link;
            }
        return S_OK;
    });
}

HRESULT CVertexCorners::Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount) noexcept
{
    return ComBoundary([&]() -> HRESULT {
        const size_t vertices = size_t(vertexCount > 0 ? vertexCount : 0);
        const size_t corners = size_t(faceCount > 0 ? faceCount : 0) * 3;
        starts_.assign(vertices + 1, 0);
        corners_.reset();
        if (!(indices_ = AllocateRecords<USHORT>(corners)))
            return E_OUTOFMEMORY;
        // The one pass over the face records: their indices are kept side
        // by side, and the placing pass reads those.
        USHORT* indices = indices_.get();
        for (LONG f = 0; f < faceCount; ++f, indices += 3)
            for (int corner = 0; corner < 3; ++corner) {
                const USHORT vertex = faces[f].index[corner];
                indices[corner] = vertex;
                if (vertex < vertices)
                    ++starts_[vertex];
            }
        // Each vertex's count becomes the end of its run; the corners are
        // then placed from the end down, so that the latest face comes first.
        LONG end = 0;
        most_ = 0;
        for (size_t v = 0; v < vertices; ++v) {
            most_ = std::max(most_, starts_[v]);
            starts_[v] = end += starts_[v];
        }
        starts_[vertices] = end;
        allPlaced_ = size_t(end) == corners;
        if (!(corners_ = AllocateRecords<LONG>(size_t(end))))
            return E_OUTOFMEMORY;
        indices = indices_.get();
        for (LONG f = 0; f < faceCount; ++f, indices += 3)
            for (int corner = 0; corner < 3; ++corner)
                if (const USHORT vertex = indices[corner]; vertex < vertices)
                    corners_[size_t(--starts_[vertex])] = f << 2 | corner;
        return S_OK;
    });
}

} // namespace kinovane
