#include "mesh/VertexFaceMap.h"

#include "com/ComObject.h"

namespace kinovane {

HRESULT CVertexFaceMap::Build(LONG vertexCount, const tagVornTriangle* faces, LONG faceCount, ULONG mark) noexcept
{
    return ComBoundary([&] {
        heads_.assign(size_t(vertexCount > 0 ? vertexCount : 0), nullptr);
        links_.assign(size_t(faceCount > 0 ? faceCount : 0) * 3, Link{});
        for (LONG f = 0; f < faceCount; ++f)
            for (USHORT corner = 0; corner < 3; ++corner) {
                const LONG vertex = faces[f].index[corner];
                if (vertex >= vertexCount)
                    continue;
                Link& link = links_[size_t(f) * 3 + corner];
                link = {corner, mark, f, heads_[size_t(vertex)]};
                heads_[size_t(vertex)] = &link;
            }
        return S_OK;
    });
}

} // namespace kinovane
