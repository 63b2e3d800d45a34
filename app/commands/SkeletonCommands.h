// Commands on the bone hierarchy: making a bone the root of its chain,
// showing every bone again.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::commands {

// "Make Root": the parent links from `bone` up to the old root are reversed,
// each bone's rest matrix re-expressed relative to its new parent so that
// every bone keeps its place in the world, as one host group "Make Root". A
// chain longer than the 256 bone IDs (a damaged hierarchy) stops there.
HRESULT MakeRoot(IEditCharacter* host, ISkeleton* skeleton, IBone* bone) noexcept;

// "Unhide All Bones": every bone whose "Visible" is false shows again.
HRESULT UnhideAllBones(IEditCharacter* host, ISkeleton* skeleton) noexcept;

} // namespace kinovane::commands
