#include "mesh/VertexFaceMap.h"

#include "com/ComObject.h"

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

} // namespace kinovane
