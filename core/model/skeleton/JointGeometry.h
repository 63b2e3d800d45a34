// The shapes that show a joint's limits in the view: a spherical patch or a
// fan for the pitch and yaw range, a fan for the roll range and a box for the
// slide range, each half a unit across before the view scales it. The joint
// builds them from its own values; the Joint Editor from the values the user
// is editing.
#pragma once

#include "skeleton/Joint.h"

namespace kinovane {

// The values the shapes are built from; rotations in degrees, slides in
// model units.
struct JointLimitValues {
    ULONG jointType = 0;
    float pitchStart = 0, pitchSweep = 0;
    float yawStart = 0, yawSweep = 0;
    float rollStart = 0, rollSweep = 0;
    float slideStart[3] = {}, slideSweep[3] = {};
};

// The number of segments of a fan over `sweep` degrees: four per 45 degrees,
// at least four. Sweeps beyond a full turn count as a full turn.
ULONG JointFanSegments(float sweep) noexcept;

// Empties the four meshes and outlines (pitch range, yaw range, roll range,
// slide box) and builds the shapes the joint type asks for. A missing mesh
// fails with E_POINTER before anything changes.
HRESULT BuildJointLimitShapes(const JointLimitValues& values, IMesh* const meshes[CJoint::kShapeCount],
                              JointOutline outlines[CJoint::kShapeCount]) noexcept;

// The joint's own values.
JointLimitValues JointLimitsOf(IJoint* joint) noexcept;

// The builder a joint uses for its own shapes.
void BuildJointShapes(CJoint& joint) noexcept;

} // namespace kinovane
