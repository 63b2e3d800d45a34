// Aiming bones: the rotation that turns one direction onto another, the
// direction from a bone to its child bones, and a bone's rotation along that
// direction that keeps (or sets) its roll about its own axis. Shared by the
// skeleton tools, the joint and the animation links.
#pragma once

#include "commands/TransformList.h"

namespace kinovane {

// The rotation that turns `a` onto `b` (for unit vectors a x out = b). The
// identity when either is zero or they are parallel or opposite.
void MatrixRotateOnto(const tagVertex3d& a, const tagVertex3d& b, CMat4& out) noexcept;
// The same rotation carried out to the fraction t (1: the whole turn).
void MatrixRotateTowards(const tagVertex3d& a, const tagVertex3d& b, float t, CMat4& out) noexcept;

// The unit direction from the bone to the mean position of its child bones,
// positions taken from the list; (0, 0, 1) without child bones. Returns the
// length of the mean offset.
float ChildBoneDirection(IBone* bone, const CTransformList& list, CVec3& direction) noexcept;
// The same from the local matrices below `parentWorld`.
float ChildBoneDirectionFromLocal(IBone* bone, const tagMatrix& parentWorld, CVec3& direction) noexcept;

// The roll in degrees that keeps the bone's present turn about its axis once
// its Z axis points along the unit `direction`.
float ComputeBoneRoll(IBone* bone, const CTransformList& list, const tagVertex3d& direction) noexcept;

// A rotation whose Z axis points from the bone to its children, its roll kept.
void AimBoneAlong(IBone* bone, const CTransformList& list, CVec3& direction, CMat4& out) noexcept;
// The rotation along the direction to the children with the bone's JointRoll,
// moved along Z by the length of that offset.
void BoneMatrixFromDirection(IBone* bone, const tagMatrix& parentWorld, CVec3& direction, CMat4& out) noexcept;

} // namespace kinovane
