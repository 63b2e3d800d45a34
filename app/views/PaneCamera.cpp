/*
 * Converts between pane pixels and world points for a camera kept per view direction. Placements
 * enter through SetViewMatrix, also on a reset, which settles their handedness before anything
 * reads them. Orthographic conversions use only the camera's translation, its zoom and an axis
 * table, and must agree with the matrix chain of WorldToPane; perspective goes through that chain
 * or its inverse. The direction indexes the arrays directly, so callers must pass one below
 * kViewDirectionCount.
 */
#include "PaneCamera.h"

#include "math/RayPlane.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

constexpr float kPi = 3.14159265358979f;
// Keeps zooms set by SetScale above zero, since Projection and ScreenToPlane divide by them.
constexpr float kMinimumScale = 0.00001f;

struct ResetRecord {
    tagVertex3d direction;
    float roll;
};

// The fixed camera of each orthographic direction.
constexpr ResetRecord kResets[6] = {
    {{0, -1, 0}, 90}, {{0, 1, 0}, 270}, {{-1, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 0, -1}, 0}, {{0, 0, 1}, 0},
};

// Screen axes of an orthographic direction: the world axis (0 x, 1 y, 2 z)
// that runs right on the screen with its sign, and the one that runs up.
struct PlaneAxes {
    int across;
    float acrossSign;
    int up;
};
// Rows follow the order of kResets and must stay in step with it: row 0, looking along (0, -1, 0),
// has z to the right and x up. The signs hold for right-handed views; the conversions flip them
// for others.
constexpr PlaneAxes kPlaneAxes[6] = {
    {2, 1, 0}, {2, -1, 0}, {2, -1, 1}, {2, 1, 1}, {0, 1, 1}, {0, -1, 1},
};

float Axis(const tagVertex3d& v, int axis) noexcept
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

float& Axis(tagVertex3d& v, int axis) noexcept
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

tagVertex3d TranslationOf(const tagMatrix& m) noexcept
{
    return {m.m[12], m.m[13], m.m[14]};
}

CVec3 Row(const tagMatrix& m, int row) noexcept
{
    return CVec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]);
}

} // namespace

bool IsRightHanded(const tagMatrix& matrix) noexcept
{
    CVec3 cross;
    Row(matrix, 1).Normalized().Cross(Row(matrix, 2).Normalized(), cross);
    // The sign of the triple product: the identity gives 1, and negating its first row gives -1. A
    // product of 0 counts as not right-handed.
    return Row(matrix, 0).Normalized().Dot(cross) > 0;
}

float SnapToStep(float v, float step) noexcept
{
    // Written as a negated test so that a NaN step is caught along with zero and negative ones.
    if (!(step > 0))
        return v;
    const float units = v / step;
    // trunc cuts toward zero, so the half is added on the side of v's sign: -15 by 10 gives -1.5 -
    // 0.5 = -2, hence -20.
    return step * std::trunc(v > 0 ? units + 0.5f : units - 0.5f);
}

CPaneCamera::CPaneCamera() noexcept
{
    for (int d = 0; d < kViewDirectionCount; ++d) {
        scale_[d] = d == view3D ? 1.0f : 3.0f;
        // A negative near plane lets an orthographic view show what lies behind the camera's
        // position; perspective needs a positive one.
        near_[d] = d == view3D ? 1.0f : -2048.0f;
        far_[d] = 2048.0f;
        frameScale_[d] = 1.0f;
    }
}

void CPaneCamera::ResetView(int d, float axisLength, int coordSystem) noexcept
{
    CMat4 matrix;
    if (d == view3D) {
        CMat4 rotation;
        rotation.RotationXYZDegrees(0, 180, 0);
        matrix.Translation(0, axisLength / 2, -250);
        // The half turn is applied after the translation and so swings the position too: an axis
        // length of 100 puts the camera at (0, 50, 250), facing back to the origin.
        matrix.Multiply(rotation);
        scale_[d] = 1.0f;
    } else {
        matrix.SetDirectionRoll(kResets[d].direction, kResets[d].roll);
        scale_[d] = 3.0f;
    }
    SetViewMatrix(d, matrix, coordSystem);
}

void CPaneCamera::SetViewMatrix(int d, const tagMatrix& matrix, int coordSystem) noexcept
{
    CMat4 stored(matrix);
    // Only a right-handed matrix is flipped, so storing a matrix read back from ViewMatrix does
    // not flip it again.
    if (coordSystem == 1 && IsRightHanded(stored))
        for (int column = 0; column < 3; ++column)
            stored(0, column) = -stored(0, column);
    view_[d] = stored;
}

void CPaneCamera::SetScale(int d, float scale) noexcept
{
    scale_[d] = std::max(scale, kMinimumScale);
}

// The two planes must differ, because Projection divides by near minus far.
void CPaneCamera::SetClipPlanes(int d, float nearClip, float farClip) noexcept
{
    near_[d] = nearClip;
    far_[d] = farClip;
}

void CPaneCamera::SetFrameOfRefScale(int d, float scale) noexcept
{
    frameScale_[d] = std::max(scale, kMinimumScale);
}

CMat4 CPaneCamera::Projection(int d, int width, int height) const noexcept
{
    CMat4 p;
    const float n = near_[d], f = far_[d], s = scale_[d];
    if (d == view3D) {
        const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
        // 30 degrees is half of the vertical field of view, which makes c about 1.732.
        const float c = 1.0f / std::tan(30.0f * kDegreesToRadians);
        p(0, 0) = c / aspect;
        p(1, 1) = c;
        // The camera looks along -z and w becomes -z, so after the division depth runs from 0 at z
        // = -n to 1 at z = -f.
        p(2, 2) = f / (n - f);
        p(2, 3) = -1;
        p(3, 2) = n * f / (n - f);
        p(3, 3) = 0;
    } else {
        // A pane of 200 pixels at zoom 3 spans 66.7 world units, which must fill the range -1 to
        // 1.
        p(0, 0) = 2 / (float(width) / s);
        p(1, 1) = 2 / (float(height) / s);
        p(2, 2) = 1 / (n - f);
        p(3, 2) = n / (n - f);
        p(3, 3) = 1;
    }
    return p;
}

CMat4 CPaneCamera::ViewportMatrix(const PanePlacement& placement) noexcept
{
    const RECT& pane = placement.pane;
    const RECT& client = placement.viewClient;
    const LONG l = std::max(pane.left, client.left), t = std::max(pane.top, client.top);
    const LONG r = std::min(pane.right, client.right), b = std::min(pane.bottom, client.bottom);
    const float w = float(r - l), h = float(b - t);
    CMat4 v;
    v(0, 0) = w / 2;
    v(1, 1) = -h / 2;
    // The middle of the visible part, measured from the pane's own left edge: a pane from -20 to
    // 180 clipped at 0 gives 0 + 90 + 20 = 110.
    v(3, 0) = float(l) + w / 2 - float(pane.left);
    v(3, 1) = float(b) - h / 2 - float(pane.top);
    return v;
}

CMat4 CPaneCamera::WorldToPane(int d, const PanePlacement& placement) const noexcept
{
    CMat4 camera;
    // View matrices look along their positive third row but Projection looks along -z; the half
    // turn, applied before the placement, joins the two.
    camera.RotationY(kPi);
    camera.Multiply(view_[d]);
    CMat4 chain = camera.GetInverse();
    chain.Multiply(Projection(d, placement.Width(), placement.Height()));
    chain.Multiply(ViewportMatrix(placement));
    return chain;
}

CMat4 CPaneCamera::FullTransform(int d, const PanePlacement& placement) const noexcept
{
    CMat4 chain = WorldToPane(d, placement);
    CMat4 offset;
    offset.Translation(float(placement.pane.left), float(placement.pane.top), 0);
    chain.Multiply(offset);
    return chain;
}

tagVertex3d CPaneCamera::ScreenToPlane(int d, float x, float y, const PanePlacement& placement) const noexcept
{
    const tagVertex3d t = TranslationOf(view_[d]);
    if (IsOrthographic(d)) {
        const float cx = float(placement.Width()) / 2, cy = float(placement.Height()) / 2;
        const float s = scale_[d];
        const float k = IsRightHanded(view_[d]) ? 1.0f : -1.0f;
        const PlaneAxes& axes = kPlaneAxes[d];
        tagVertex3d world{0, 0, 0};
        Axis(world, axes.across) = Axis(t, axes.across) + axes.acrossSign * k * (x - cx) / s;
        // Subtracted because pixel rows grow downward. The axis not named in the table stays 0.
        Axis(world, axes.up) = Axis(t, axes.up) - (y - cy) / s;
        return world;
    }
    if (d != view3D)
        return {0, 0, 0};
    // The pixel's ray from the camera, through the near plane of a standard
    // perspective (near 1, far 1000, scale 1), down to the ground.
    CPaneCamera standard(*this);
    standard.SetClipPlanes(d, 1, 1000);
    standard.scale_[d] = 1;
    const CMat4 back = standard.FullTransform(d, placement).GetInverse();
    // FullTransform ends in window pixels, so the pane's corner is added before going back through
    // its inverse.
    const float px = x + float(placement.pane.left), py = y + float(placement.pane.top);
    const float* m = back.m;
    // The point is (px, py, 0, 1), depth 0 being the near plane, so the third row of the matrix
    // drops out.
    const float hx = px * m[0] + py * m[4] + m[12], hy = px * m[1] + py * m[5] + m[13];
    const float hz = px * m[2] + py * m[6] + m[14], hw = px * m[3] + py * m[7] + m[15];
    if (std::fabs(hw) < 1e-10f)
        return {0, 0, 0};
    const CVec3 onNear(hx / hw, hy / hw, hz / hw);
    const CVec3 direction = CVec3(onNear.x - t.x, onNear.y - t.y, onNear.z - t.z).Normalized();
    tagVertex3d ground{0, 0, 0};
    IntersectRayPlane(t, direction, tagVertex3d{0, 0, 0}, tagVertex3d{0, 1, 0}, ground);
    return ground;
}

POINTFLOAT CPaneCamera::PlaneToScreen(int d, const tagVertex3d& point, const PanePlacement& placement) const noexcept
{
    if (IsOrthographic(d)) {
        const tagVertex3d t = TranslationOf(view_[d]);
        const float cx = float(placement.Width()) / 2, cy = float(placement.Height()) / 2;
        const float s = scale_[d];
        const float k = IsRightHanded(view_[d]) ? 1.0f : -1.0f;
        const PlaneAxes& axes = kPlaneAxes[d];
        // Solves ScreenToPlane's formula for the pixel; the signs are 1 or -1, so multiplying by
        // them also undoes them.
        return {cx + axes.acrossSign * k * (Axis(point, axes.across) - Axis(t, axes.across)) * s,
                cy + (Axis(t, axes.up) - Axis(point, axes.up)) * s};
    }
    const CMat4 chain = WorldToPane(d, placement);
    const float* m = chain.m;
    const float x = point.x * m[0] + point.y * m[4] + point.z * m[8] + m[12];
    const float y = point.x * m[1] + point.y * m[5] + point.z * m[9] + m[13];
    const float w = point.x * m[3] + point.y * m[7] + point.z * m[11] + m[15];
    // The point lies in the plane through the camera and has no pixel; the answer is a place far
    // off any pane.
    if (std::fabs(w) < 1e-10f)
        return {10000000.0f, 10000000.0f};
    return {x / w, y / w};
}

} // namespace kinovane
