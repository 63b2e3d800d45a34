// World matrices of objects in a character's tree, at rest and posed. An
// object's own transform is its Matrix4x4 child (a bone's "LocalMatrix");
// objects without one contribute nothing, so the walk runs up through the
// skeleton and the root without effect.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"

namespace kinovane {

// The matrix of the object's first Matrix4x4 child; E_FAIL without one.
HRESULT GetObjectTransform(IUserObject* object, tagMatrix* out) noexcept;

// O(object) x O(parent) x ... x O(top).
CMat4 GetWorldTransform(IUserObject* object) noexcept;

// The key transform at the frame of the object's key list for the
// animation; E_FAIL without such a list.
HRESULT GetAnimKeyTransform(IUserObject* object, IAnimation* animation, LONG frame, tagMatrix* out) noexcept;

// Like GetWorldTransform with each level's key transform applied: every
// level contributes key x local.
CMat4 GetAnimatedWorldTransform(IUserObject* object, IAnimation* animation, LONG frame) noexcept;

} // namespace kinovane
