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

// `matrix` (row-major, row vectors) times a translation by `distance` along
// its own normalised third row; unchanged when that row has no length.
void MoveAlongZ(float matrix[16], float distance) noexcept;

CUserObject* NewMouseConfigObject();

} // namespace kinovane
