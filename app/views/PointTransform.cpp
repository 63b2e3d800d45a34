/*
 * Turns model-space vertices into screen vertices by way of homogeneous points. A caller can skin
 * and divide in one step, or skin a mesh once with SkinVerticesHomogeneous and project the result
 * through several matrices. The functions share no state, and the caller provides output arrays of
 * at least count elements.
 */
#include "PointTransform.h"

#include <cmath>
#include <cstring>

namespace kinovane {

tagVertexScreen DivideByW(const HomogeneousPoint& point) noexcept
{
    // Only the size of w is tested, so a point with a clearly negative w is still divided.
    if (std::fabs(point.w) < 1e-10f)
        return {kBehindCamera, kBehindCamera, kBehindCamera, kBehindCamera};
    // With x = 4 and w = 2, rhw is 0.5 and the screen x is 2.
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
    // The four rows in registers; each point's x, y, z and w come out of
    // one product a lane each, added in the order of Transform4 so that
    // the floats are the same, and every pane projects every vertex.
    Lanes rows[4];
    // Row i must land in rows[i], which needs Lanes to be exactly four packed floats.
    std::memcpy(rows, matrix.m, sizeof(rows));
    for (int i = 0; i < count; ++i) {
        const HomogeneousPoint& p = points[i];
        const Lanes sum = p.x * rows[0] + p.y * rows[1] + p.z * rows[2] + p.w * rows[3];
        // DivideByW, on the lanes.
        if (std::fabs(sum[3]) < 1e-10f) {
            out[i] = {kBehindCamera, kBehindCamera, kBehindCamera, kBehindCamera};
            continue;
        }
        const float rhw = 1 / sum[3];
        // Lane 3 of the quotient is about 1, so rhw is stored in its place.
        const Lanes divided = sum * rhw;
        out[i] = {divided[0], divided[1], divided[2], rhw};
    }
}

int ProjectPoints(const tagMatrix& matrix, const tagVertex3d* points, tagVertexScreen* out, int count) noexcept
{
    // Transform4 takes the input w as 1, which adds the matrix's last row as the translation.
    for (int i = 0; i < count; ++i)
        out[i] = DivideByW(detail::Transform4(matrix, points[i].x, points[i].y, points[i].z));
    return 0;
}

} // namespace kinovane
