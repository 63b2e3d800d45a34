/*
 * Turns a joint's limits into meshes and line outlines: flat fans for single rotations, a sphere
 * or a swept patch for pitch with yaw, and a box for the slides. The values come from a live joint
 * or from a stored byte record, and both ways end in the same plain struct, so the shape code
 * needs no joint. One mesh buffer is filled, given normals and copied into the target mesh for one
 * shape after another. Sweeps are bounded before they set the number of steps, and the fixed
 * arrays rely on that bound.
 */
#include "skeleton/JointGeometry.h"

#include "ByteCursor.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"
#include "mesh/MeshBuffer.h"

#include <cmath>
#include <new>

namespace kinovane {

namespace {

constexpr float kRadius = 0.5f;
constexpr double kRadians = 0.017453292519944444;

// A sweep that is not a number shows nothing; one beyond a full turn is a
// full turn, so a shape never winds over itself.
float BoundedSweep(float sweep) noexcept
{
    // Tested first because a NaN compares false with both bounds and would pass through the last
    // line unchanged.
    if (!std::isfinite(sweep))
        return std::isnan(sweep) ? 0.0f : (sweep < 0 ? -360.0f : 360.0f);
    return sweep < -360.0f ? -360.0f : (sweep > 360.0f ? 360.0f : sweep);
}

float FiniteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

// Whole 45-degree steps of the sweep.
ULONG Eighths(float sweep) noexcept
{
    // The factor is 1/45 and the cast drops the fraction: 100 degrees give 2.2, so 2. The bound
    // keeps the result within 0..8, from which the 4 * 8 in the array sizes below comes.
    return ULONG(std::fabs(BoundedSweep(sweep) * 0.022222223f));
}

enum class FanKind { Pitch, Yaw, Roll };

// Zero degrees lies on +Z for pitch and yaw and on +X for roll. At 90 degrees the points are (0,
// -0.5, 0) for pitch, (0.5, 0, 0) for yaw and (0, 0.5, 0) for roll.
tagVertex3d ArcPoint(FanKind kind, double degrees) noexcept
{
    const float s = float(kRadius * std::sin(degrees * kRadians));
    const float c = float(kRadius * std::cos(degrees * kRadians));
    switch (kind) {
    case FanKind::Pitch:
        return {0, -s, c};
    case FanKind::Yaw:
        return {s, 0, c};
    default:
        return {c, s, 0};
    }
}

// A fan from the origin over the arc; its outline runs from the origin along
// the arc, without closing back.
HRESULT BuildFan(CMeshBuffer& buffer, FanKind kind, float start, float sweep, JointOutline* outline)
{
    start = FiniteOrZero(start);
    sweep = BoundedSweep(sweep);
    // Between 4 and 32, so the divisions by n below are always valid.
    const ULONG n = JointFanSegments(sweep);
    // Room for the origin and the 33 points of a full turn. Point 0 is never written and stays
    // zero, which makes it the fan's centre.
    tagVertex3d points[2 + 4 * 8] = {};
    ULONG indices[3 * 4 * 8] = {};
    // Runs to n inclusive, since n segments need n + 1 points. A sweep of 90 degrees has 8
    // segments of 11.25 degrees each; a negative sweep runs the other way.
    for (ULONG i = 0; i <= n; ++i)
        points[i + 1] = ArcPoint(kind, double(start) + double(i) * double(sweep) / double(n));
    for (ULONG j = 1; j <= n; ++j) {
        indices[3 * (j - 1)] = 0;
        indices[3 * (j - 1) + 1] = j;
        indices[3 * (j - 1) + 2] = j + 1;
    }
    // The buffer still holds the shape built before this one, so it is emptied before the
    // triangles are added.
    buffer.vertexCount = buffer.faceCount = 0;
    if (HRESULT hr = buffer.AddTriangles(points, n + 2, indices, 3 * n); FAILED(hr))
        return hr;
    if (outline) {
        // For n = 8 the lines are 0-1, 1-2 and so on to 8-9, nine in all. A full turn needs 33,
        // well within the outline's 128.
        for (ULONG m = 0; m <= n; ++m)
            outline->lines[m] = {LONG(m), LONG(m + 1)};
        outline->count = LONG(n + 1);
    }
    return S_OK;
}

void RotateAboutZ(CMeshBuffer& buffer, float degrees) noexcept
{
    CMat4 rotation;
    rotation.RotationZ(float(double(FiniteOrZero(degrees)) * kRadians));
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        tagVornVertex& vertex = buffer.vertices[size_t(v)];
        const tagVertex3d p{vertex.x, vertex.y, vertex.z};
        tagVertex3d q{};
        TransformVec3(rotation, p, q);
        vertex.x = q.x, vertex.y = q.y, vertex.z = q.z;
    }
}

// The patch of the pitch range swept through the yaw range.
HRESULT BuildLathedPatch(CMeshBuffer& buffer, const JointLimitValues& values)
{
    const float pitchStart = FiniteOrZero(values.pitchStart);
    const float pitchSweep = BoundedSweep(values.pitchSweep);
    // At most 33 segments with 34 points, just what the arrays hold. Even a sweep of 0 gives 1, so
    // the division below is valid.
    const ULONG p = 4 * Eighths(pitchSweep) + 1;
    tagVertex3d points[4 * 8 + 2] = {};
    LatheSegment segments[4 * 8 + 1] = {};
    for (ULONG i = 0; i <= p; ++i) {
        // The profile lies in the XY plane with pitch 0 at (0, 0.5), not in the YZ plane of the
        // pitch fan.
        const double a = (double(pitchStart) + double(i) * double(pitchSweep) / double(p)) * kRadians;
        points[i] = {float(kRadius * std::sin(a)), float(kRadius * std::cos(a)), 0};
    }
    for (ULONG i = 0; i < p; ++i)
        segments[i] = {i, i + 1};
    const float yawSweep = BoundedSweep(values.yawSweep);
    if (HRESULT hr = buffer.Lathe(segments, p, points, p + 1, 4 * Eighths(yawSweep) + 1, yawSweep, 0); FAILED(hr))
        return hr;
    // The patch is turned about Z after the lathe; the constant is added to the yaw start, so a
    // start of 0 turns it by 270 degrees and one of 90 by a whole turn.
    RotateAboutZ(buffer, FiniteOrZero(values.yawStart) + 270.0f);
    return S_OK;
}

HRESULT BuildBox(CMeshBuffer& buffer, const JointLimitValues& values, JointOutline& outline)
{
    float size[3], offset[3];
    for (int axis = 0; axis < 3; ++axis) {
        // The slide bits follow each other, so shifting 8 by the axis gives 8, 16 and 32. A locked
        // axis gets no size and no offset: with X alone the box shrinks to a line along X.
        const bool on = (values.jointType & (ULONG(kJointX) << axis)) != 0;
        size[axis] = on ? FiniteOrZero(values.slideSweep[axis]) : 0.0f;
        offset[axis] = on ? FiniteOrZero(values.slideStart[axis]) : 0.0f;
    }
    if (HRESULT hr = buffer.CreateBox(size[0], size[1], size[2], 1, 1, 1, 0); FAILED(hr))
        return hr;
    for (LONG v = 0; v < buffer.vertexCount; ++v) {
        tagVornVertex& vertex = buffer.vertices[size_t(v)];
        vertex.x += offset[0], vertex.y += offset[1], vertex.z += offset[2];
    }
    // Four edges among corners 0-3, four among 4-7, and four that join a corner to the one 4
    // higher. They rely on the order of the box's first eight vertices.
    static constexpr tagLine kEdges[12] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                           {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    if (buffer.vertexCount >= 8) {
        for (size_t e = 0; e < 12; ++e)
            outline.lines[e] = kEdges[e];
        outline.count = 12;
    }
    return S_OK;
}

HRESULT Store(IMesh* mesh, CMeshBuffer& buffer) noexcept
{
    buffer.UpdateFaceNormals();
    return mesh->SetData(buffer.vertices.get(), buffer.vertexCount, buffer.faces.get(), buffer.faceCount, 0);
}

} // namespace

// At least 4, even for a sweep of 0, and 32 for a full turn. 44 degrees give 4 and 90 give 8.
ULONG JointFanSegments(float sweep) noexcept
{
    const ULONG k = Eighths(sweep);
    return 4 * (k > 1 ? k : 1);
}

HRESULT BuildJointLimitShapes(const JointLimitValues& values, IMesh* const meshes[CJoint::kShapeCount],
                              JointOutline outlines[CJoint::kShapeCount]) noexcept
{
    if (!meshes || !outlines)
        return E_POINTER;
    // All four are checked before the first is reset, so a missing mesh leaves the old shapes
    // whole.
    for (size_t shape = 0; shape < CJoint::kShapeCount; ++shape)
        if (!meshes[shape])
            return E_POINTER;
    // Everything is emptied first, so a motion that is no longer allowed leaves an empty mesh and
    // outline, which the drawing skips.
    for (size_t shape = 0; shape < CJoint::kShapeCount; ++shape) {
        outlines[shape].count = 0;
        meshes[shape]->Reset();
    }
    try {
        const ULONG type = values.jointType;
        HRESULT result = S_OK;
        // Keeps the first failure and lets the remaining shapes be built all the same.
        auto keep = [&result](HRESULT hr) {
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        };
        CMeshBuffer buffer;
        // The two ranges together make one surface, stored in the pitch mesh. The yaw mesh and
        // both outlines stay empty.
        if ((type & kJointPitch) && (type & kJointYaw)) {
            HRESULT hr;
            // Pitch 180 with yaw 360 gives the sphere; pitch 170 with yaw 360 is still a patch.
            if (BoundedSweep(values.pitchSweep) >= 180.0f && BoundedSweep(values.yawSweep) >= 360.0f) {
                hr = buffer.CreateSphere(kRadius, 32, 16, 360);
            } else if (BoundedSweep(values.yawSweep) >= 0.001f) {
                hr = BuildLathedPatch(buffer, values);
            } else {
                // With no yaw range to sweep through, the pitch fan alone is turned to the yaw
                // start. It gets no outline, like the other shapes of this case.
                hr = BuildFan(buffer, FanKind::Pitch, values.pitchStart, values.pitchSweep, nullptr);
                if (SUCCEEDED(hr))
                    RotateAboutZ(buffer, values.yawStart);
            }
            keep(SUCCEEDED(hr) ? Store(meshes[CJoint::kPitchShape], buffer) : hr);
        } else if (type & kJointPitch) {
            HRESULT hr =
                BuildFan(buffer, FanKind::Pitch, values.pitchStart, values.pitchSweep, &outlines[CJoint::kPitchShape]);
            keep(SUCCEEDED(hr) ? Store(meshes[CJoint::kPitchShape], buffer) : hr);
        } else if (type & kJointYaw) {
            HRESULT hr = BuildFan(buffer, FanKind::Yaw, values.yawStart, values.yawSweep, &outlines[CJoint::kYawShape]);
            keep(SUCCEEDED(hr) ? Store(meshes[CJoint::kYawShape], buffer) : hr);
        }
        if (type & kJointRoll) {
            HRESULT hr =
                BuildFan(buffer, FanKind::Roll, values.rollStart, values.rollSweep, &outlines[CJoint::kRollShape]);
            keep(SUCCEEDED(hr) ? Store(meshes[CJoint::kRollShape], buffer) : hr);
        }
        if (type & (kJointX | kJointY | kJointZ)) {
            HRESULT hr = BuildBox(buffer, values, outlines[CJoint::kSlideShape]);
            keep(SUCCEEDED(hr) ? Store(meshes[CJoint::kSlideShape], buffer) : hr);
        }
        return result;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so running out of memory must end here. Shapes stored before
        // that stay in their meshes.
        return E_OUTOFMEMORY;
    }
}

JointLimitValues JointLimitsOf(IJoint* joint) noexcept
{
    JointLimitValues values;
    if (!joint)
        return values;
    // A value that cannot be read keeps the default it has in JointLimitValues, and the others are
    // still read.
    BestEffort(joint->get_JointType(&values.jointType));
    BestEffort(joint->get_PitchStart(&values.pitchStart));
    BestEffort(joint->get_PitchSweep(&values.pitchSweep));
    BestEffort(joint->get_YawStart(&values.yawStart));
    BestEffort(joint->get_YawSweep(&values.yawSweep));
    BestEffort(joint->get_RollStart(&values.rollStart));
    BestEffort(joint->get_RollSweep(&values.rollSweep));
    BestEffort(joint->get_SlideStartX(&values.slideStart[0]));
    BestEffort(joint->get_SlideSweepX(&values.slideSweep[0]));
    BestEffort(joint->get_SlideStartY(&values.slideStart[1]));
    BestEffort(joint->get_SlideSweepY(&values.slideSweep[1]));
    BestEffort(joint->get_SlideStartZ(&values.slideStart[2]));
    BestEffort(joint->get_SlideSweepZ(&values.slideSweep[2]));
    return values;
}

void BuildJointShapes(CJoint& joint) noexcept
{
    // The flag is taken before the values are read. A limit changed during the build sets it again
    // and is picked up next time; clearing it afterwards would lose that change.
    if (!joint.TakeGeometryDirty())
        return;
    IMesh* meshes[CJoint::kShapeCount];
    for (size_t shape = 0; shape < CJoint::kShapeCount; ++shape)
        meshes[shape] = joint.LimitMesh(shape);
    BuildJointLimitShapes(JointLimitsOf(&joint), meshes, joint.Outline(0));
}

bool ReadJointData(const void* bytes, size_t size, JointDataRecord& out) noexcept
{
    CByteCursor cursor(static_cast<const std::uint8_t*>(bytes), size);
    JointDataRecord record;
    record.filled = cursor.I32();
    record.jointType = cursor.U32();
    // The order of this list is the order of the floats in the record, so it must not be
    // rearranged.
    for (float* field : {&record.pitchStart, &record.pitchSweep, &record.yawStart, &record.yawSweep, &record.rollStart,
                         &record.rollSweep, &record.slideStartX, &record.slideSweepX, &record.slideStartY,
                         &record.slideSweepY, &record.slideStartZ, &record.slideSweepZ})
        *field = cursor.F32();
    // One check after all the reads is enough, and the caller's record is written only when it
    // passes.
    if (!cursor.Ok())
        return false;
    out = record;
    return true;
}

JointLimitValues LimitValuesOf(const JointDataRecord& record) noexcept
{
    JointLimitValues values;
    values.jointType = record.jointType;
    values.pitchStart = record.pitchStart, values.pitchSweep = record.pitchSweep;
    values.yawStart = record.yawStart, values.yawSweep = record.yawSweep;
    values.rollStart = record.rollStart, values.rollSweep = record.rollSweep;
    // X, Y and Z go to indices 0, 1 and 2, the axis order that BuildBox counts on.
    values.slideStart[0] = record.slideStartX, values.slideSweep[0] = record.slideSweepX;
    values.slideStart[1] = record.slideStartY, values.slideSweep[1] = record.slideSweepY;
    values.slideStart[2] = record.slideStartZ, values.slideSweep[2] = record.slideSweepZ;
    return values;
}

} // namespace kinovane
