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

HRESULT CVertexCorners::Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount) noexcept
{
    return ComBoundary([&] {
        const size_t vertices = size_t(vertexCount > 0 ? vertexCount : 0);
        starts_.assign(vertices + 1, 0);
        for (LONG f = 0; f < faceCount; ++f)
            for (const USHORT vertex : faces[f].index)
                if (vertex < vertices)
                    ++starts_[vertex];
        // Each vertex's count becomes the end of its run; the corners are
        // then placed from the end down, so that the latest face comes first.
        LONG end = 0;
        for (size_t v = 0; v < vertices; ++v)
            starts_[v] = end += starts_[v];
        starts_[vertices] = end;
        corners_.resize(size_t(end));
        for (LONG f = 0; f < faceCount; ++f)
            for (int corner = 0; corner < 3; ++corner)
                if (const USHORT vertex = faces[f].index[corner]; vertex < vertices)
                    corners_[size_t(--starts_[vertex])] = f << 2 | corner;
        return S_OK;
    });
}

} // namespace kinovane
