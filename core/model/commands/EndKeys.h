// End keys for an export: formats that read a track only between its keys
// need a key on the first and on the last frame of every animation.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// In each rotation, scaling and translation track of every key list of every
// bone (IDs 1 to 255) of the character's skeleton, a key at frame 1 and at
// the track's last frame where none is, holding the value the track has
// there (a disabled track is left alone). S_OK, or the first failure to
// create a key (the keys before it stay).
HRESULT AddEndKeys(ICharacter* character) noexcept;

} // namespace kinovane
