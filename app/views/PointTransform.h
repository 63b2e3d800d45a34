// Carries points of the character through 4 x 4 matrices for the view's
// drawing, picking and transforms: skinning with up to four bones, in world
// space or in homogeneous coordinates, and the division by w that turns a
// homogeneous point into a screen vertex. Matrices are row-major for row
// vectors; bone matrices are indexed by bone ID 0 to 255.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

inline constexpr int kBoneSlots = 256;
// What a point on the camera plane (|w| below 1e-10) becomes in every coordinate.
inline constexpr float kBehindCamera = 10000000.0f;

struct HomogeneousPoint {
    float x, y, z, w;
};

// Bone slots 0 to 2 count when their bone ID and blend are not 0; slot 3
// takes 1 minus their sum whenever that is not 0, with whatever bone ID it
// holds (ID 0 uses the matrix stored for ID 0).
HomogeneousPoint SkinPointHomogeneous(float x, float y, float z, const BYTE bones[4], const float blends[3],
                                      const tagMatrix* boneMatrices) noexcept;

// The same rule in world space, through the affine part of the matrices.
tagVertex3d SkinPoint(const tagVertex3d& point, const BYTE bones[4], const float blends[3],
                      const tagMatrix* palette) noexcept;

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
