// The sphere Inverse Kinematics draws at its target while a drag runs: one
// mesh shared by the whole program, built once at start-up.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Builds the marker, a sphere of radius 0.5 of 8 segments and 4 sides, when
// it is not built yet; S_OK when it exists afterwards.
HRESULT BuildIkTargetMarker() noexcept;
// The marker, or null before it is built and after it is released.
IMesh* IkTargetMarker() noexcept;
// Lets go of the marker; the program does so as it closes.
void ReleaseIkTargetMarker() noexcept;

} // namespace kinovane
