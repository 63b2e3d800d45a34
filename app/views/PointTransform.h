// Carries points of the character through 4 x 4 matrices for the view's
// drawing, picking and transforms: skinning with up to four bones, in world
// space or in homogeneous coordinates, and the division by w that turns a
// homogeneous point into a screen vertex. Matrices are row-major for row
// vectors; bone matrices are indexed by bone ID 0 to 255.
#pragma once

#include "FloatLanes.h"
#include "Kinovane_h.h"

namespace kinovane {

inline constexpr int kBoneSlots = 256;
// What a point on the camera plane (|w| below 1e-10) becomes in every coordinate.
inline constexpr float kBehindCamera = 10000000.0f;

struct HomogeneousPoint {
    float x, y, z, w;
};

namespace detail {

inline HomogeneousPoint Transform4(const tagMatrix& m, float x, float y, float z) noexcept
{
    const float* e = m.m;
    return {x * e[0] + y * e[4] + z * e[8] + e[12], x * e[1] + y * e[5] + z * e[9] + e[13],
            x * e[2] + y * e[6] + z * e[10] + e[14], x * e[3] + y * e[7] + z * e[11] + e[15]};
}

inline void AddWeighted(HomogeneousPoint& sum, const HomogeneousPoint& p, float weight) noexcept
{
    sum.x += weight * p.x;
    sum.y += weight * p.y;
    sum.z += weight * p.z;
    sum.w += weight * p.w;
}

} // namespace detail

// Bone slots 0 to 2 count when their bone ID and blend are not 0; slot 3
// takes 1 minus their sum whenever that is not 0, with whatever bone ID it
// holds (ID 0 uses the matrix stored for ID 0). Inline: the view skins every
// vertex and every distinct normal of the character once a frame, and where
// only x, y and z are used the compiler leaves out w.
inline HomogeneousPoint SkinPointHomogeneous(float x, float y, float z, const BYTE bones[4], const float blends[3],
                                             const tagMatrix* boneMatrices) noexcept
{
    HomogeneousPoint sum{0, 0, 0, 0};
    float used = 0;
    for (int slot = 0; slot < 3; ++slot) {
        if (bones[slot] == 0 || blends[slot] == 0)
            continue;
        detail::AddWeighted(sum, detail::Transform4(boneMatrices[bones[slot]], x, y, z), blends[slot]);
        used += blends[slot];
    }
    const float rest = 1 - used;
    if (rest != 0)
        detail::AddWeighted(sum, detail::Transform4(boneMatrices[bones[3]], x, y, z), rest);
    return sum;
}

// The same in lanes, x, y, z and w of the sum, the same floats: each bone's
// share is added lane by lane in the order SkinPointHomogeneous adds it.
inline Lanes SkinPointLanes(float x, float y, float z, const BYTE bones[4], const float blends[3],
                            const tagMatrix* boneMatrices) noexcept
{
    const Lanes xs = SplatLanes(x), ys = SplatLanes(y), zs = SplatLanes(z);
    const auto share = [&](const tagMatrix& bone) {
        const float* e = bone.m;
        return xs * LoadLanes(e) + ys * LoadLanes(e + 4) + zs * LoadLanes(e + 8) + LoadLanes(e + 12);
    };
    Lanes sum = SplatLanes(0);
    float used = 0;
    for (int slot = 0; slot < 3; ++slot) {
        if (bones[slot] == 0 || blends[slot] == 0)
            continue;
        sum += blends[slot] * share(boneMatrices[bones[slot]]);
        used += blends[slot];
    }
    const float rest = 1 - used;
    if (rest != 0)
        sum += rest * share(boneMatrices[bones[3]]);
    return sum;
}

// The same rule in world space, through the affine part of the matrices.
inline tagVertex3d SkinPoint(const tagVertex3d& point, const BYTE bones[4], const float blends[3],
                             const tagMatrix* palette) noexcept
{
    const HomogeneousPoint skinned = SkinPointHomogeneous(point.x, point.y, point.z, bones, blends, palette);
    // Affine palettes leave w as the sum of the weights; only x, y, z are the point.
    return {skinned.x, skinned.y, skinned.z};
}

// x, y, z divided by w, and rhw = 1 / w; kBehindCamera everywhere when |w| < 1e-10.
tagVertexScreen DivideByW(const HomogeneousPoint& point) noexcept;

tagVertexScreen SkinProjectPoint(const tagMatrix* boneMatrices, const tagVornVertex& vertex) noexcept;
// Fills count screen vertices in order; returns 0.
int SkinProjectVertices(const tagMatrix* boneMatrices, const tagVornVertex* vertices, tagVertexScreen* out,
                        int count) noexcept;
// Every vertex skinned as SkinPointHomogeneous does, in homogeneous
// coordinates, into out: the mesh posed once for several panes, each of
// which then projects it with ProjectHomogeneousPoints. Since skinning is a
// weighted sum of linear maps, a point skinned through the palette and then
// carried by M is the point skinned through the palette's matrices times M.
void SkinVerticesHomogeneous(const tagMatrix* palette, const tagVornVertex* vertices, HomogeneousPoint* out,
                             int count) noexcept;
// (x, y, z, w) x M divided by its w, for count points.
void ProjectHomogeneousPoints(const tagMatrix& matrix, const HomogeneousPoint* points, tagVertexScreen* out,
                              int count) noexcept;
// (x, y, z, 1) x M divided by w, for count points; returns 0.
int ProjectPoints(const tagMatrix& matrix, const tagVertex3d* points, tagVertexScreen* out, int count) noexcept;

} // namespace kinovane
