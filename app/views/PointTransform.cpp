#include "PointTransform.h"

#include <cmath>
#include <cstring>

namespace kinovane {

tagVertexScreen DivideByW(const HomogeneousPoint& point) noexcept
{
    if (std::fabs(point.w) < 1e-10f)
        return {kBehindCamera, kBehindCamera, kBehindCamera, kBehindCamera};
    const float rhw = 1 / point.w;
    return {point.x * rhw, point.y * rhw, point.z * rhw, rhw};
}

tagVertexScreen SkinProjectPoint(const tagMatrix* boneMatrices, const tagVornVertex& vertex) noexcept
{
    const float blends[3] = {vertex.blend0, vertex.blend1, vertex.blend2};
    return DivideByW(SkinPointHomogeneous(vertex.x, vertex.y, vertex.z, vertex.matrixIndex, blends, boneMatrices));
}

int SkinProjectVertices(const tagMatrix* boneMatrices, const tagVornVertex* vertices, tagVertexScreen* out,
                        int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = SkinProjectPoint(boneMatrices, vertices[i]);
    return 0;
}

void SkinVerticesHomogeneous(const tagMatrix* palette, const tagVornVertex* vertices, HomogeneousPoint* out,
                             int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        const tagVornVertex& v = vertices[i];
        const float blends[3] = {v.blend0, v.blend1, v.blend2};
        out[i] = SkinPointHomogeneous(v.x, v.y, v.z, v.matrixIndex, blends, palette);
    }
}

void ProjectHomogeneousPoints(const tagMatrix& matrix, const HomogeneousPoint* points, tagVertexScreen* out,
                              int count) noexcept
{
    // A copy that the stores below cannot alias stays in registers.
    float e[16];
    std::memcpy(e, matrix.m, sizeof(e));
    for (int i = 0; i < count; ++i) {
        const HomogeneousPoint& p = points[i];
        out[i] = DivideByW(
            {p.x * e[0] + p.y * e[4] + p.z * e[8] + p.w * e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + p.w * e[13],
             p.x * e[2] + p.y * e[6] + p.z * e[10] + p.w * e[14], p.x * e[3] + p.y * e[7] + p.z * e[11] + p.w * e[15]});
    }
}

int ProjectPoints(const tagMatrix& matrix, const tagVertex3d* points, tagVertexScreen* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = DivideByW(detail::Transform4(matrix, points[i].x, points[i].y, points[i].z));
    return 0;
}

} // namespace kinovane
