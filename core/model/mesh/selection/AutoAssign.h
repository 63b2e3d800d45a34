// Assigning the vertices of a mesh to the bones of a skeleton by position.
#pragma once

#include "mesh/MeshBuffer.h"
#include "mesh/selection/BoneRig.h"

namespace kinovane {

// The vertices named by whichVerts (0 all, 1 those without any bone, 2 the
// selected ones, anything else none) lose their bones and get one bone in
// slot 0 with weight 1:
//  - algorithm 0 (and any value but 1 and 2): the bone whose origin is
//    nearest; the first bone in the rig's order wins ties;
//  - algorithm 1: first, for each bone with exactly one child, the vertices
//    inside its cone (half-angle `angle` degrees about the direction to the
//    child) whose faces all face away from the bone, when it is nearer than
//    the bone they have; then the nearest bone for every vertex still
//    without one or whose segment to its bone crosses a face of the mesh;
//  - algorithm 2: the nearest bone, then, children before parents, a vertex
//    outside its bone's cone goes to the bone's parent.
// The caller holds the mesh's lock. E_OUTOFMEMORY when the working lists
// cannot be made, before anything changes.
HRESULT AutoAssignToRig(CMeshBuffer& buffer, const CBoneRig& rig, LONG whichVerts, LONG algorithm,
                        float angle) noexcept;

// True when the segment from a to b passes through a face of the mesh; a
// face through either end does not count.
bool SegmentCrossesMesh(const CMeshBuffer& buffer, const CVec3& a, const CVec3& b) noexcept;

} // namespace kinovane
