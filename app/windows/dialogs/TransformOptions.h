// What the "Transform Options" window does to the character without an
// animation selected: the bounds it measures positions and sizes against,
// the one matrix its choices make, and that matrix applied to the mesh and
// the bones it names, mirrored on the axes checked, in one undo group.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"

#include <array>

namespace kinovane {

struct TransformBounds {
    CVec3 center, minimum, maximum, size;
};
// The records of the bounds table and the targets of "Apply To:" without an
// animation, by the same index.
enum TransformTarget : int {
    kTargetMeshAndBones,
    kTargetMesh,
    kTargetBones,
    kTargetAllSelected,
    kTargetMeshSelection,
    kTargetBoneSelection,
    kTargetCount
};
using TransformBoundsTable = std::array<TransformBounds, kTargetCount>;

enum class PositionOption : int { StandAt, Center, Offset };
enum class ScaleOption : int { Percent, Size };

struct TransformChoice {
    bool rotate = false, position = false, scale = false, uniform = false;
    PositionOption positionOption = PositionOption::StandAt;
    ScaleOption scaleOption = ScaleOption::Percent;
    CVec3 rotation;                    // degrees about X, then Y, then Z
    CVec3 positionValue;               // the point, centre or offset
    CVec3 scaleValue = CVec3{1, 1, 1}; // factors, or the size to reach
    CVec3 rotationOrigin, scaleOrigin; // the "Origins" page
    std::array<bool, 3> mirror = {false, false, false};
    bool correctAnimations = false;
};

// The bounds of the rest pose: the mesh's vertices (all, selected), the
// bones' places (all, selected: their "Matrix4x4" child's "Selected"), and
// the unions. An empty part is all zero.
TransformBoundsTable MeasureBounds(ISkeleton* skeleton, IMesh* mesh) noexcept;

// Translation(-s) x Scaling(f) x Translation(s - r) x Rotation x
// Translation(r) x Translation(t), against the bounds of the target; t
// places the target's centre as scaling and turning left it ("Stand At":
// its lowest point at Y), so that a scaled target lands where asked.
CMat4 TransformOptionsMatrix(const TransformChoice& choice, const TransformBounds& bounds) noexcept;

// Applies the choice to the target under the character's undo group
// "Transform Character". Nothing (S_FALSE, no group) when neither Rotate,
// Position, Scale nor a mirror is checked. Of the selected bones only the
// top-most are changed: a selected bone below a selected one moves once,
// through its parent.
HRESULT ApplyTransformToModel(IUserObject* character, ISkeleton* skeleton, IMesh* mesh, TransformTarget target,
                              const TransformChoice& choice, const TransformBoundsTable& bounds) noexcept;

// The frames an animation's keys are rewritten at: its current frame, or
// every frame from 1 to its length.
enum class FrameRange : int { Current, All };

// The bounds table at `frame` of the animation, as the view shows it there:
// with AnimationType 0 (skeletal) the mesh skinned by the pose and the bones
// at their posed places; with 1 (vertex) the mesh at its keys (vertices
// beyond the keys, or all without a key list, where the mesh has them) and
// the bones at rest. Without an animation the rest pose, as MeasureBounds.
TransformBoundsTable MeasureBoundsAtFrame(ISkeleton* skeleton, IMesh* mesh, IAnimation* animation, LONG frame,
                                          LONG animationType) noexcept;

// Applies the choice to the keys of the animation under the character's
// undo group "Transform Character", against the bounds at each frame (the
// mesh's record, or with kTargetMeshSelection the selected vertices').
// AnimationType 0: each top bone's key at the frame becomes the key that
// moves the posed bone by the matrix (kTargetBones). AnimationType 1: the
// mesh keys at the frames that have one move all vertices (kTargetMesh) or
// the selected ones (kTargetMeshSelection). All frames' poses and matrices
// are read before any key is written, so that a rewritten key does not move
// the frames after it twice. Mirrors are not applied to keys. Nothing
// (S_FALSE, no group) when neither Rotate, Position nor Scale is checked;
// E_INVALIDARG for a target the animation type does not offer.
HRESULT ApplyTransformToAnimation(IUserObject* character, ISkeleton* skeleton, IMesh* mesh, IAnimation* animation,
                                  LONG animationType, TransformTarget target, FrameRange frames,
                                  const TransformChoice& choice) noexcept;

} // namespace kinovane
