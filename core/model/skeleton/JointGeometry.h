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

// Where the shapes are drawn: one pane of the 3D view during its 3D pass.
struct JointShapeView {
    IEditCharacter* host = nullptr; // its selected animation moves the shapes with the bone
    ICharacterView* view = nullptr;
    SHORT pane = 0;
    SHORT viewDir = 0;
};

// Draws built shapes at `bone` (may be null: at the origin) whose joint has
// the matrix `jointMatrix`, scaled to the view, translucent and outlined; a
// fan of the only turning motion gets its closing line. The slide box only
// `withSlide`; null outlines (no memory for them) draw no outlines.
// E_INVALIDARG without a view.
HRESULT DrawJointShapes(const JointShapeView& target, IBone* bone, const tagMatrix& jointMatrix, ULONG jointType,
                        IMesh* const meshes[CJoint::kShapeCount], const JointOutline outlines[CJoint::kShapeCount],
                        bool withSlide) noexcept;

// A joint's settings as the Joint Editor copies them to the clipboard
// ("JointData"): 56 bytes, little-endian, in this order.
struct JointDataRecord {
    LONG filled = 0; // 1 when taken from the editor's fields, 0 from a bone
    ULONG jointType = 0;
    float pitchStart = 0, pitchSweep = 0;
    float yawStart = 0, yawSweep = 0;
    float rollStart = 0, rollSweep = 0;
    float slideStartX = 0, slideSweepX = 0;
    float slideStartY = 0, slideSweepY = 0;
    float slideStartZ = 0, slideSweepZ = 0;
};
static_assert(sizeof(JointDataRecord) == 56);

// The record at the start of `bytes`; false (and `out` untouched) when fewer
// than 56 bytes are there.
bool ReadJointData(const void* bytes, size_t size, JointDataRecord& out) noexcept;

// The record's values as the shapes take them.
JointLimitValues LimitValuesOf(const JointDataRecord& record) noexcept;

} // namespace kinovane
