// The joints of the skeleton as a pane shows them: the skeleton posed at the
// view's time with the host's selected animation (the rest pose without one)
// and every bone's joint projected into the pane, indexed by bone ID.
#pragma once

#include "Kinovane_h.h"

#include <array>

namespace kinovane {

struct BoneJoints {
    std::array<tagVertexScreen, 256> screen{};
    std::array<tagVertex3d, 256> world{};
    std::array<ULONG, 256> used{};
};

// False when there is no skeleton or view, or the pose or projection fails.
bool ProjectBoneJoints(IEditCharacter* host, ICharacterView* view, SHORT pane, BoneJoints& joints) noexcept;

} // namespace kinovane
