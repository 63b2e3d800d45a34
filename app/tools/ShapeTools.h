// The Create 3D tools: Box, Cone, Cylinder, Sphere, Geosphere, Tube and
// Torus. Each is a tool object of the user interface whose class derives from
// ShapeTool; its clicks, sizing, preview and the finished shape are answered
// here, natively, as listeners of the schema methods, so that a script of the
// user interface may take the click protocol over later.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"

namespace kinovane::tools {

enum class ShapeKind { Box, Cone, Cylinder, Sphere, Geosphere, Tube, Torus };

// Axis bits of SnapAxes.
inline constexpr ULONG kSnapX = 1, kSnapY = 2, kSnapZ = 4;
// GetViewDir's values.
inline constexpr SHORT kViewTop = 0, kViewBottom = 1, kViewLeft = 2, kViewRight = 3, kViewFront = 4, kViewBack = 5,
                       kView3d = 6;

// The kind of the tool object's class; false for an object that is no shape tool.
bool ShapeKindOf(IUserObject* tool, ShapeKind* kind) noexcept;
// How many clicks the tool takes with its present settings.
LONG ShapeClicks(ShapeKind kind, IUserObject* tool) noexcept;
// The axes whose grid snapping applies to the depth at that click.
ULONG ShapeSnapAxes(ShapeKind kind, SHORT view, LONG click) noexcept;
// The angle a slice sweeps (degrees): stop - start brought once into 0..360;
// a difference of a whole turn gives the whole closed shape.
float SliceSweep(float startAngle, float stopAngle) noexcept;

// The profile shapes, swept about Z. E_INVALIDARG and an empty buffer for
// counts that make no shape.
HRESULT BuildTube(CMeshBuffer& buffer, float radius1, float radius2, float height, ULONG heightSegs, ULONG capSegs,
                  ULONG sides, float sweep) noexcept;
HRESULT BuildTorus(CMeshBuffer& buffer, float radius1, float radius2, float rotation, ULONG segments, ULONG sides,
                   float sweep) noexcept;

// What one mouse position tells the sizing, in the view's own coordinates (x
// and y in its plane).
struct ShapeInput {
    LONG click = 0;
    tagVertex3d clickPoint{0, 0, 0};
    tagVertex3d current{0, 0, 0};
    float depth = 0;
    bool edge = false;
    bool ctrl = false;
    SHORT view = kViewFront;
    float frameScale = 1;
};
// Writes the sizes that click gives to the tool's properties and moves or
// turns the placement `m` as the shape needs.
void UpdateShapeParams(ShapeKind kind, IUserObject* tool, const ShapeInput& input, CMat4& m) noexcept;

// The shape with the tool's sizes into the preview mesh. `reset` (the first
// click) sets the sizes the drag grows from to 0 first; `rebuild` builds the
// shapes that otherwise scale a unit preview.
HRESULT BuildShapePreview(ShapeKind kind, IUserObject* tool, IMesh* preview, bool reset, bool rebuild) noexcept;

// Creates and connects the shape tools' listeners and the Face tool's
// (start set) or disconnects and releases them; 0.
HRESULT RegisterShapeTools(IEditCharacter* host, LONG start) noexcept;

} // namespace kinovane::tools
