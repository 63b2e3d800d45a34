// The host's selected mesh posed at a time of an animation, written into a
// caller's mesh, so that a plug-in can read posed geometry without drawing
// it: skinned by the skeleton, or taken from the mesh keys when the view
// preference "AnimationType" asks for vertex animation.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// S_OK; E_FAIL (nothing changed) when the host has no skeleton or no mesh is
// selected; E_INVALIDARG for a null host or target. A target with other
// counts than the source becomes a copy of it first, without bone
// assignments and with matID, groupID and smoothID -1. Positions and normals
// always start from the source's, so that two calls give the same pose.
HRESULT PoseSelectedMesh(IEditCharacter* host, ULONG time, IAnimation* animation, IMesh* target) noexcept;

// The view preference "AnimationType" (0 skeletal, 1 vertex); 0 when the
// preference object or the value is missing.
LONG ReadAnimationType(IEditCharacter* host) noexcept;

} // namespace kinovane
