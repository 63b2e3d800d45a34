// The commands that act on the objects of the character rather than on the
// vertices and faces of the selected mesh: textures and texture layers, the
// clean-ups of the model folders, bones and the skeleton hierarchy,
// animations and animation links, timers and two tool commands. Most are
// reached from the context menus of the object trees and act on the current
// object; each does nothing when that object is missing or of another kind.
#pragma once

#include "CommandContext.h"

namespace kinovane::commands {

// Runs the command when `id` is one of these; false for any other ID.
bool RunModelCommand(UINT id, const CommandContext& context) noexcept;

// "Apply To All Frames": the link runs for every frame of the selected
// animation on its control bone's translation, rotation and scaling tracks,
// as one host group; nothing without a control bone or selected animation.
HRESULT ApplyLinkToAllFrames(IEditCharacter* host, IAnimationLink* link) noexcept;

} // namespace kinovane::commands
