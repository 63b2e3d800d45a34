// A bone's key transform from the values of its three tracks, as the model
// poses bones and as tools that read the tracks through COM rebuild it.
#pragma once

#include "math/Math3d.h"

namespace kinovane {

// Scaling(s) x R x Translation(t) from the values of the scaling, rotation
// (16 values) and translation keys.
CMat4 ComposeKeyTransform(const float rotation[16], const float scale[3], const float translation[3]) noexcept;

} // namespace kinovane
