// The GlobalFolder methods with which scripts move, rotate and scale a mesh
// or a skeleton by numbers: "moveMesh", "moveSkeleton", "rotateMesh",
// "rotateSkeleton", "scaleMesh" and "scaleSkeleton". The whole-character
// tools answer them while they are started.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::xformtools {

enum class MethodFamily { Move, Rotate, Scale };

// The three tools of a family (the full tool and its Entire Mesh and Entire
// Skeleton variants) are all started, and the host hands a method call to
// every class listener, so the family listens once: the first started tool
// registers the family's two methods with its host, the last one stopped
// ends the registration. A script call is thus carried out exactly once.
void StartFamilyMethods(MethodFamily family, IEditCharacter* host) noexcept;
void StopFamilyMethods(MethodFamily family) noexcept;

} // namespace kinovane::xformtools
