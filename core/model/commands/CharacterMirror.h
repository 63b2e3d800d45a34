// Mirroring a character across a plane: the skeleton with the keys of its
// animations ("Mirror Skeleton"), and the mesh with its vertex animations
// and the skeleton together ("Mirror All"). Each runs as one undo group with
// the views' updates held until the bones are done.
#pragma once

#include "commands/TransformList.h"

namespace kinovane {

enum MirrorDirection : LONG { kMirrorXPlane = 0, kMirrorYPlane = 1, kMirrorZPlane = 2 };

// (-1, 1, 1), (1, -1, 1) or (1, 1, -1) for the three planes; (1, 1, 1) for
// any other value.
CVec3 MirrorVector(LONG direction) noexcept;

// The matrix mirrored across the plane through `centre`: its rotation's
// Euler angles turned by the mirror, its scale kept, its position reflected.
void MirrorMatrix(CMat4& matrix, const tagVertex3d& mirror, const tagVertex3d& centre) noexcept;

// list[ID] = the mirrored rest world matrix of the bone and of every bone
// below it (mirrored across the planes through the origin), `parentWorld`
// the world of the bone's parent. With an animation, each bone's key
// rotation and translation at the frame are mirrored into its matrix too.
void MirroredRestTransforms(IBone* bone, IAnimation* animation, LONG frame, const tagVertex3d& mirror,
                            const tagMatrix& parentWorld, CTransformList& list) noexcept;

// Mirrors the bone (relative to `parent`, none for a top bone), the rotation
// and translation keys of its key lists and every bone below it. A first
// call takes the bone's world from `mirrored`; otherwise its local matrix
// from `world` is mirrored across the plane through `centre`.
void MirrorBone(IBone* bone, IBone* parent, const tagVertex3d& mirror, const tagVertex3d& centre,
                const CTransformList& world, const CTransformList& mirrored, bool first) noexcept;

// "Mirror Skeleton": every top bone across the plane through `centre` with
// the bones below it relative to their parents (allBones), or each first
// selected bone on every path onto its mirror image across the planes
// through the origin. E_INVALIDARG without a skeleton (nothing changes).
HRESULT MirrorSkeleton(ISkeleton* skeleton, LONG direction, bool ownCentre, const tagVertex3d& centre,
                       bool allBones) noexcept;

// "Mirror All": the mesh, its mesh keys and the skeleton across the plane
// through `centre`; the face winding is reversed once and, under a model,
// the vertex normals rebuilt. E_INVALIDARG without both (nothing changes).
HRESULT MirrorMesh(ISkeleton* skeleton, IMesh* mesh, LONG direction, const tagVertex3d& centre) noexcept;

} // namespace kinovane
