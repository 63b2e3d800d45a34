// The commands that change the selected mesh: vertex and face edits,
// normals, selection and visibility, deletion and duplication, the object
// families that select, hide, show or assign through the mesh (meshes, face
// groups, smoothing groups, materials, selection groups, bones) and the bone
// assignments. Each runs as one undo group named by a fixed text of the
// command; most commit only when the mesh changed.
#pragma once

#include "CommandContext.h"

namespace kinovane::commands {

// Runs the command when `id` is one of these; false for any other ID.
bool RunMeshCommand(UINT id, const CommandContext& context) noexcept;

// Delete in the 3D view: the mesh selection and every selected visible bone
// (with the bones below it) go in one undo step "Delete Selection". The
// number of bones removed.
LONG DeleteInView(const CommandContext& context) noexcept;

// Removes, from the skeleton down, every visible bone whose transform is
// selected, with the bones below it; hidden bones are skipped with theirs.
// The number of bones removed (those below included).
LONG DeleteSelectedBones(ISkeleton* skeleton) noexcept;

} // namespace kinovane::commands
