// The commands that change the selected mesh: vertex and face edits,
// normals, selection and visibility, deletion and duplication, the object
// families that select, hide, show or assign through the mesh (meshes, face
// groups, smoothing groups, materials, selection groups, bones) and the bone
// assignments. Each runs as one undo group named by a fixed text of the
// command; most commit only when the mesh changed.
#pragma once

#include "CommandContext.h"

namespace kinovane::commands {

// Mesh commands that no Command object of the user interface names (those
// are in the generated CommandIds.h); a user's own script may give them.
inline constexpr UINT kCommandSelectAssignedVertices = 32971;
inline constexpr UINT kCommandUnassignVertices = 32973;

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
