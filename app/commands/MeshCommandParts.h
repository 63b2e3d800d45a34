// The two halves of the mesh commands: the table of selection, visibility,
// family and bone-assignment commands that all run through the mesh change
// protocol alike, and the edits with dialogs, reports or undo of their own.
#pragma once

#include "CommandHelpers.h"

namespace kinovane::commands {

bool RunMeshTableCommand(UINT id, const CommandContext& context) noexcept;
bool RunMeshEditCommand(UINT id, const CommandContext& context) noexcept;

} // namespace kinovane::commands
