// The clean-up commands of the main frame that repair or simplify a
// character in place: key lists left without an animation removed, corner
// normals flipped, bone influences made valid again, and flat regions of a
// mesh re-triangulated with fewer faces. Each runs as one undo group of the
// host and writes its result to the host's Output pane.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Removes the animation key lists under the skeleton and the vertex
// animations under the selected mesh whose animation is gone, writing one
// Output line for each kind. Without a skeleton or a mesh its count is 0.
void CleanUghFile(IEditCharacter* host) noexcept;

// Negates the chosen axes (1 x, 2 y, 4 z) of every corner normal of the
// mesh; the face normals stay. The undo entry is "Reverse Normals" for all
// three axes, else "Flip Normals".
void FlipNormals(IEditCharacter* host, IMesh* mesh, LONG axisMask) noexcept;

// What Clean Assignments repairs; the flags are those of its dialog.
enum AssignmentCleanupFlags : LONG {
    kCombineDuplicates = 1,
    kValidateTotals = 2,
    kRemoveInRange = 4,
    kRemoveMoreThan = 8,
    kRemoveLessThan = 16,
};

struct AssignmentCleanup {
    LONG flags = 31;
    float minTotal = 0; // passed by the dialog; totals are limited by maxTotal only
    float maxTotal = 1;
    float lessThan = 0;
    float moreThan = 1;
};

// The counts of one mesh.
struct AssignmentCleanupCounts {
    LONG combined = 0;
    LONG adjusted = 0;
    LONG removed = 0;
};

// Repairs the influences of the vertices of one vertex array (see
// CleanAssignments) and counts what it changed.
AssignmentCleanupCounts CleanVertexAssignments(tagVornVertex* vertices, LONG count,
                                               const AssignmentCleanup& options) noexcept;

// Every mesh of the model's meshes folder in turn, each its own undo group
// "Clean Assignments", kept only when the mesh changed, with its Output
// lines. Flags 0 does nothing.
void CleanAssignments(IEditCharacter* host, IModel* model, const AssignmentCleanup& options) noexcept;

// Removes the vertices of the mesh whose faces are nearly coplanar (face
// normals within `angleDegrees` of each other) and share one material, and
// fills each hole with a fan of two faces fewer; up to 31 faces round a
// vertex, vertices on an open border never. The user's selection of vertices
// and faces is the same afterwards. One undo group "Reduce Face Count".
// E_INVALIDARG, with nothing changed, without a host or a mesh.
HRESULT ReduceFaceCount(IEditCharacter* host, IMesh* mesh, float angleDegrees, LONG* removedFaces,
                        LONG* removedVertices) noexcept;

} // namespace kinovane
