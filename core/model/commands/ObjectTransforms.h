// Whether an object that carries a transform (a first child of class
// Matrix4x4: a bone's "LocalMatrix", an attachment's "Matrix") is selected.
// The transforms themselves and their products up the tree are in
// anim/WorldTransform.h.
#pragma once

#include "math/Math3d.h"

namespace kinovane {

// The "Selected" value of the object's first Matrix4x4 child; false without one.
bool IsTransformSelected(IUserObject* object) noexcept;
// IsTransformSelected of the object's IUserObject; false when it has none.
bool IsObjectSelected(IUnknown* object) noexcept;

} // namespace kinovane
