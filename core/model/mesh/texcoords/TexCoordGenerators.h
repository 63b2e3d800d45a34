// Default texture coordinates of freshly built primitives. A generator reads
// no positions: it walks the faces its builder has just appended, in the
// order that builder emits them, and writes the per-corner uv by pattern.
// Coordinates advance by repeated single-precision addition of a step.
//
// Each answers S_OK or E_INVALIDARG (nothing written). Writing never goes
// past faceCount: a shorter run of faces simply gets fewer coordinates.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Box of s1 x s2 x s3 segments: the side rings, then the first cap, then the
// second. E_INVALIDARG when a segment count is 0.
HRESULT GenerateBoxUVs(tagVornTriangle* faces, ULONG faceCount, float width, float height, float length, ULONG s1,
                       ULONG s2, ULONG s3) noexcept;

// Sphere: top fan, bands, bottom fan. E_INVALIDARG when sides <= 2 or
// segments <= 1.
HRESULT GenerateSphereUVs(tagVornTriangle* faces, ULONG faceCount, float radius, ULONG sides, ULONG segments) noexcept;

// Cylinder: the first cap (when capSegments > 0) is skipped, then slices band
// rows; the faces after them are left alone. E_INVALIDARG when sides < 3,
// slices < 1 or both radii are 0.
HRESULT GenerateCylinderUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float length,
                            ULONG sides, ULONG slices, ULONG capSegments, LONG close) noexcept;

// Cone: the apex sits at the end whose radius is at most 1e-6; its fan gets a
// pole in the middle of each triangle's segment. Checks as for the cylinder.
HRESULT GenerateConeUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float length,
                        ULONG sides, ULONG slices, ULONG capSegments, LONG close) noexcept;

// Torus of rows x columns quads. E_INVALIDARG when rows < 3, columns is 0,
// both radii are 0, or fewer than 2 x columns x rows faces are given.
HRESULT GenerateTorusUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float size,
                         ULONG columns, ULONG rows) noexcept;

// Tube: 2 x (seg1 + seg2) rows of sides quads over all its walls.
// E_INVALIDARG when sides < 3, seg1 or seg2 is 0, both radii are 0, or fewer
// than 2 x sides x 2 x (seg1 + seg2) faces are given.
HRESULT GenerateTubeUVs(tagVornTriangle* faces, ULONG faceCount, float radius1, float radius2, float height, ULONG seg1,
                        ULONG seg2, ULONG sides) noexcept;

} // namespace kinovane
