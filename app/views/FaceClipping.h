// Clipping of projected faces and segments against the camera, and the
// exact value of a face at a pixel. Screen vertices carry x, y, z already
// divided by w and rhw = 1 / w; going back through the inverse viewport
// matrix and multiplying by w gives clip space, where the near plane is z = 0.
#pragma once

#include "HitTestEnumerators.h"
#include "Kinovane_h.h"
#include "math/Math3d.h"

namespace kinovane {

// The viewport matrix of the screen space and its inverse.
struct ScreenSpace {
    CMat4 viewport;
    CMat4 inverseViewport;
    explicit ScreenSpace(const CMat4& viewportMatrix) noexcept
        : viewport(viewportMatrix), inverseViewport(viewportMatrix.GetInverse())
    {
    }
};

// The triangle (a, b, c) clipped where rhw turns negative: 0, 3 or 4 corners
// in cyclic order (corners with rhw of at least 0 are kept).
tagClippedFace ClipTriangleNear(const tagVertexScreen& a, const tagVertexScreen& b, const tagVertexScreen& c,
                                const ScreenSpace& space) noexcept;

// The segment kept where 0 < rhw <= 1.000001: 2 with the ends moved in (an
// outside end goes to w = 1, with rhw 1), or 0 when nothing is left.
int ClipSegmentDepth(tagVertexScreen& a, tagVertexScreen& b, const ScreenSpace& space) noexcept;

// Depth, model-space point and uv of face `faceIndex` at the pixel (x, y),
// within fan triangle `fan` (corners 0, fan + 1, fan + 2) of the face
// clipped at the camera. Corner positions are skinned with `bones` (by bone
// ID; null for none). E_FAIL when that triangle is missing or has no height.
HRESULT PrepareTexturedFace(float x, float y, const tagVornVertex* vertices, const tagVornTriangle& face,
                            LONG faceIndex, int fan, const tagVertexScreen* screen, const ScreenSpace& space,
                            const tagMatrix* bones, faceHitInfo& out) noexcept;

} // namespace kinovane
