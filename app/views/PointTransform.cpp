#include "PointTransform.h"

#include <cmath>

namespace kinovane {

namespace {

HomogeneousPoint Transform4(const tagMatrix& m, float x, float y, float z) noexcept
{
    const float* e = m.m;
    return {x * e[0] + y * e[4] + z * e[8] + e[12], x * e[1] + y * e[5] + z * e[9] + e[13],
            x * e[2] + y * e[6] + z * e[10] + e[14], x * e[3] + y * e[7] + z * e[11] + e[15]};
}

void AddWeighted(HomogeneousPoint& sum, const HomogeneousPoint& p, float weight) noexcept
{
    sum.x += weight * p.x;
    sum.y += weight * p.y;
    sum.z += weight * p.z;
    sum.w += weight * p.w;
}

} // namespace

HomogeneousPoint SkinPointHomogeneous(float x, float y, float z, const BYTE bones[4], const float blends[3],
                                      const tagMatrix* boneMatrices) noexcept
{
    HomogeneousPoint sum{0, 0, 0, 0};
    float used = 0;
    for (int slot = 0; slot < 3; ++slot) {
        if (bones[slot] == 0 || blends[slot] == 0)
            continue;
        AddWeighted(sum, Transform4(boneMatrices[bones[slot]], x, y, z), blends[slot]);
        used += blends[slot];
    }
    const float rest = 1 - used;
    if (rest != 0)
        AddWeighted(sum, Transform4(boneMatrices[bones[3]], x, y, z), rest);
    return sum;
}

tagVertex3d SkinPoint(const tagVertex3d& point, const BYTE bones[4], const float blends[3],
                      const tagMatrix* palette) noexcept
{
    const HomogeneousPoint skinned = SkinPointHomogeneous(point.x, point.y, point.z, bones, blends, palette);
    // Affine palettes leave w as the sum of the weights; only x, y, z are the point.
    return {skinned.x, skinned.y, skinned.z};
}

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
    const float* e = matrix.m;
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
        out[i] = DivideByW(Transform4(matrix, points[i].x, points[i].y, points[i].z));
    return 0;
}

} // namespace kinovane
