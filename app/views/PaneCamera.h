// The cameras of one viewport pane: for each of the seven view directions a
// view matrix (the camera's own placement, row vectors, translation in the
// fourth row), an orthographic zoom (pixels per world unit), near and far
// clip planes and a frame-of-reference scale. Switching a pane's direction
// switches camera, so every direction remembers where the user left it.
#pragma once

#include "ViewEnums.h"
#include "math/Math3d.h"

namespace kinovane {

// Where a pane lies: its rectangle in the view's client coordinates and the
// view's client area (the viewport matrix uses the part inside it).
struct PanePlacement {
    RECT pane{0, 0, 0, 0};
    RECT viewClient{0, 0, 0, 0};

    int Width() const noexcept { return pane.right - pane.left; }
    int Height() const noexcept { return pane.bottom - pane.top; }
};

// True when the normalised first row meets the cross product of the
// normalised second and third rows positively.
bool IsRightHanded(const tagMatrix& matrix) noexcept;

class CPaneCamera {
public:
    CPaneCamera() noexcept;

    // The camera of direction d as a reset leaves it: the fixed direction and
    // roll (or, in perspective, the fixed placement from the axis length);
    // the zoom 3 (1 in perspective). Clip planes and frame scales stay.
    void ResetView(int d, float axisLength, int coordSystem) noexcept;
    // With coordSystem 1 a right-handed matrix has its first row negated first.
    void SetViewMatrix(int d, const tagMatrix& matrix, int coordSystem) noexcept;
    const CMat4& ViewMatrix(int d) const noexcept { return view_[d]; }

    float Scale(int d) const noexcept { return scale_[d]; }
    // Stored as given but never below 0.00001.
    void SetScale(int d, float scale) noexcept;
    float NearClip(int d) const noexcept { return near_[d]; }
    float FarClip(int d) const noexcept { return far_[d]; }
    void SetClipPlanes(int d, float nearClip, float farClip) noexcept;
    float FrameOfRefScale(int d) const noexcept { return frameScale_[d]; }
    void SetFrameOfRefScale(int d, float scale) noexcept;

    CMat4 Projection(int d, int width, int height) const noexcept;
    static CMat4 ViewportMatrix(const PanePlacement& placement) noexcept;
    // World to pane pixels: inverse(RotationY(pi) x V) x projection x viewport.
    CMat4 WorldToPane(int d, const PanePlacement& placement) const noexcept;
    // WorldToPane followed by the pane's offset in the view (window pixels).
    CMat4 FullTransform(int d, const PanePlacement& placement) const noexcept;

    // The world point under pane pixel (x, y) on direction d's view plane;
    // in perspective the point where the pixel's ray meets the ground y = 0,
    // (0, 0, 0) when the ray runs along it.
    tagVertex3d ScreenToPlane(int d, float x, float y, const PanePlacement& placement) const noexcept;
    // The pane pixel of a world point in direction d; in orthographic
    // directions the exact inverse of ScreenToPlane.
    POINTFLOAT PlaneToScreen(int d, const tagVertex3d& point, const PanePlacement& placement) const noexcept;

private:
    CMat4 view_[kViewDirectionCount];
    float scale_[kViewDirectionCount];
    float near_[kViewDirectionCount];
    float far_[kViewDirectionCount];
    float frameScale_[kViewDirectionCount];
};

// v rounded to a multiple of step, halves away from zero.
float SnapToStep(float v, float step) noexcept;

} // namespace kinovane
