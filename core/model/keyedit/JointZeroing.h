// Zero Joints: the skeleton's rest pose keeps every bone's position and loses
// every rotation and scale, the animation keys following each change.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Every bone's local matrix becomes the pure translation from its parent's
// rest position to its own, as one undo group "Zero Joints" of the host.
// Without a skeleton the group is still opened and closed.
void ZeroJoints(IEditCharacter* host) noexcept;

} // namespace kinovane
