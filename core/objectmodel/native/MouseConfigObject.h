// The mouse configuration object: beside the tools of its button gestures it
// carries the built-in body of "OnMouseWheel", which turns a wheel step in a
// pane of the 3D view into a forward move of the 3D camera or a zoom of an
// orthogonal pane, its sign set by the Navigation preference "ReverseWheel".
#pragma once

#include "classes/PlainObject.h"

namespace kinovane {

class CMouseConfigObject : public CPlainObject {
public:
    HRESULT InvokeBuiltIn(CUserObject* method, const wchar_t* name, VARIANT* params, LONG numParams,
                          VARIANT* returnValues, LONG numReturnValues) noexcept override;

private:
    void Wheel(SHORT pane, SHORT view, SHORT delta) noexcept;
};

// The view direction of the perspective pane.
inline constexpr SHORT kPerspectiveView = 6;

// A forward amount of this size moves the camera its whole distance.
inline constexpr float kForwardShareDivisor = 200.0f;
// The most of its distance that one forward step (a wheel notch, Zoom In,
// the '+' key) moves the perspective camera.
inline constexpr float kMostForwardShare = 0.5f;

// How far one forward step moves a perspective camera whose view matrix is
// `matrix` (row-major, translation in the fourth row): the share
// `amount` / kForwardShareDivisor (the amount is the frame scale times
// ForwardAmount) of the camera's distance from the origin, where a
// character stands, and at most kMostForwardShare of it; `amount` itself
// when the camera sits at the origin.
float PerspectiveForwardStep(const float matrix[16], float amount) noexcept;

// `matrix` (row-major, row vectors) times a translation by `distance` along
// its own normalised third row; unchanged when that row has no length.
void MoveAlongZ(float matrix[16], float distance) noexcept;

CUserObject* NewMouseConfigObject();

} // namespace kinovane
