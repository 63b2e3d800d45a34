// Objects that carry a transform (a first child of class Matrix4x4: a bone's
// "LocalMatrix", an attachment's "Matrix"): whether it is selected, the
// transform itself, and its products up the tree, at rest or keyed by an
// animation at a frame.
#pragma once

#include "math/Math3d.h"

namespace kinovane {

// The "Selected" value of the object's first Matrix4x4 child; false without one.
bool IsTransformSelected(IUserObject* object) noexcept;
// IsTransformSelected of the object's IUserObject; false when it has none.
bool IsObjectSelected(IUnknown* object) noexcept;

// S_OK with the matrix of the first Matrix4x4 child; E_FAIL without one.
HRESULT GetObjectTransform(IUserObject* object, CMat4& out) noexcept;
// matrix = O(object) x O(parent) x ... x matrix, objects without a transform
// contributing nothing. Always succeeds.
void GetWorldTransform(IUserObject* object, CMat4& matrix) noexcept;
// The transform of the object's key list for the animation at the frame;
// E_FAIL when it has no key list for the animation.
HRESULT GetAnimKeyTransform(IUserObject* object, IAnimation* animation, LONG frame, CMat4& out) noexcept;
// As GetWorldTransform, every level contributing key x local.
void GetAnimatedWorldTransform(IUserObject* object, IAnimation* animation, LONG frame, CMat4& matrix) noexcept;

} // namespace kinovane
