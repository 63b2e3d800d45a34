// Work of host slots that needs no frame: the time of a frame of an
// animation and the update of a character's meshes.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::shell {

// frame x 1000 / framesPerSecond, truncated; 0 when the rate is not a
// positive number or the frame lies before the start.
ULONG FrameToMilliseconds(LONG frame, float framesPerSecond) noexcept;

// The given mesh, or every mesh of the character's model for a null mesh:
// flags 2 rebuilds its vertex normals (else 0x40 its normal information),
// then 1 fires its change event. S_OK.
HRESULT UpdateMeshes(ICharacter* character, IMesh* mesh, ULONG meshFlags) noexcept;

} // namespace kinovane::shell
