// The question the skeletal-animation tools ask when they become active while
// the view shows vertex animation, where their keys would change nothing
// visible: switch the view to skeletal animation?
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// With the view preference "AnimationType" exactly 1, asks Yes/No through the
// tool prompter over the host's main window, captioned `caption`; Yes sets
// the preference to 0 (VT_I4), No leaves it. Any other value, or no
// preference to read, asks nothing.
void OfferSkeletalAnimation(IEditCharacter* host, const wchar_t* caption) noexcept;

} // namespace kinovane
