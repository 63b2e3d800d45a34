// Mirroring every bone of a skeleton across the plane of one axis through a
// centre: each top bone is mirrored across that plane, the bones below it
// relative to their parents, and the rotation and translation keys of every
// bone's key lists follow. One undo group, "Mirror Skeleton".
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// axis: 0 X, 1 Y, 2 Z; any other value mirrors nothing but still rewrites
// the matrices and keys through their Euler angles. A null skeleton is
// nothing to do.
void MirrorWholeSkeleton(ISkeleton* skeleton, LONG axis, const tagVertex3d& centre) noexcept;

} // namespace kinovane
