// The arithmetic of the transform tools, apart from any view or mesh: the
// angles of a horizontal drag, angle snapping, the mirrored-view test, the
// matrices of a rotation or scale about a centre, the move of the selected
// vertices and the length limits of an edited normal.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"

namespace kinovane::xformtools {

inline constexpr SHORT kViewTop = 0;
inline constexpr SHORT kViewFront = 4;
inline constexpr SHORT kViewPerspective = 6;

// Euler angles (degrees) of a drag of dx pixels in a view: half a degree a
// pixel about the axis the view looks along. In the perspective view the one
// unlocked axis turns; with none or several unlocked the rotation is about
// the viewing direction, which aboutView reports.
struct DragAngles {
    CVec3 angles;
    bool aboutView = false;
};
DragAngles AnglesOfDrag(SHORT view, float dx, const bool locks[3]) noexcept;

// angle to the nearest multiple of step (halves away from zero); a step
// under 1e-6 leaves it.
float SnapAngle(float angle, float step) noexcept;

// Whether the view's rows make a left-handed frame: (Y x Z) . X not positive.
bool IsMirrored(const tagMatrix& view) noexcept;

// The rotation by angles (X, then Y, then Z, degrees) about centre, turned
// into the frame of view (identity: the world axes); points are row vectors.
CMat4 RotationAbout(const tagVertex3d& centre, const tagVertex3d& angles, const tagMatrix& view) noexcept;
// The view matrix reduced to its orthonormal rotation.
CMat4 OrthonormalView(const tagMatrix& view) noexcept;
// The scaling by factors about centre.
CMat4 ScalingAbout(const tagVertex3d& centre, const tagVertex3d& factors) noexcept;
// m without its translation row, for directions.
CMat4 DirectionPart(const tagMatrix& m) noexcept;

// Sets every selected vertex of `to` to its position in `from` plus d, over
// the first count vertices; answers how many moved and the last one.
struct MoveResult {
    LONG moved = 0;
    LONG last = -1;
};
MoveResult MoveSelected(const tagVornVertex* from, tagVornVertex* to, LONG count, const tagVertex3d& d) noexcept;
// The same with each selected vertex's position in `from` through m (every
// vertex's with all).
void TransformSelected(const tagVornVertex* from, tagVornVertex* to, LONG count, const tagMatrix& m,
                       bool all = false) noexcept;
// The same with each axis k scaled by factors[k] about centre.
void ScaleSelected(const tagVornVertex* from, tagVornVertex* to, LONG count, const tagVertex3d& centre,
                   const tagVertex3d& factors) noexcept;
// Turns the corner normals of the faces whose corner vertex is selected by
// the direction part of m, normalising them when asked (every corner with
// all); vertex indices outside the vertex array are skipped.
void TransformSelectedCorners(tagVornTriangle* faces, LONG faceCount, const tagVornVertex* vertices, LONG vertexCount,
                              const tagMatrix& m, bool normalize, bool all = false) noexcept;

// Where the ray from e along d meets the plane through p with normal n;
// (0, 0, 0) for a ray that runs along the plane.
tagVertex3d IntersectRayPlane(const tagVertex3d& e, const tagVertex3d& d, const tagVertex3d& n,
                              const tagVertex3d& p) noexcept;

// The point under (x, y) (pixels of the view's window) on the plane through
// p that faces the camera, for a perspective pane of view matrix V,
// projection P and viewport W (the pane's offset in the window included).
tagVertex3d ScreenToPlanePoint(const tagMatrix& view, const tagMatrix& projection, const tagMatrix& viewport, float x,
                               float y, const tagVertex3d& p) noexcept;

// A normal longer than 1 becomes of unit length, one shorter than 0.01 of
// length 0.01; a zero normal stays zero.
CVec3 ClampNormalLength(const tagVertex3d& normal) noexcept;

// The factor of a uniform scale drag of dx pixels (not clamped), and those of
// a per-axis drag by the world vector d (none below 0).
float UniformFactor(float dx) noexcept;
CVec3 AxisFactors(const tagVertex3d& d) noexcept;

} // namespace kinovane::xformtools

namespace kinovane::xformtools {

// ---- the widget's gizmo, in widget pixels (x right, y down, origin at the
// widget's top-left corner) ----

// The seven handles in the order a press tests them: the X, Y and Z axes,
// the X-Y, X-Z and Y-Z planes, and the free hexagon in the middle.
inline constexpr int kWidgetHandles = 7;
inline constexpr int kWidgetFreeHandle = 6;
struct WidgetShape {
    tagVertex2d points[6];
    int count;
};
const WidgetShape& WidgetHandleShape(int handle) noexcept;
// The handle whose triangles hold the point strictly inside, first in the
// order above; -1 for none. A point on an edge belongs to neither triangle.
int WidgetHandleAt(float x, float y) noexcept;
// The locks (X, Y, Z) that pressing the handle sets on the current tool.
void WidgetHandleLocks(int handle, bool locks[3]) noexcept;
// The handle that shows the locks, or -1 when all three are on.
int WidgetHandleOfLocks(const bool locks[3]) noexcept;
// Within the disc of radius 50 about the gizmo's centre.
bool InWidgetArea(float x, float y) noexcept;
// The left edge of icon 0 of a row of count icons, and the icon under the
// point (-1 for none): the row is 16 pixels high from y 54, each icon 16
// wide in steps of 19, the index truncated toward zero.
float WidgetIconLeft(int count) noexcept;
int WidgetIconAt(float x, float y, int count) noexcept;
// Each 8-bit channel of a and b mixed half and half.
ULONG MixColours(ULONG a, ULONG b) noexcept;

} // namespace kinovane::xformtools
