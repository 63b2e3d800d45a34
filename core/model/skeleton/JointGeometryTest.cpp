/*
 * Checks the shapes that show a joint's limits: how many segments a fan gets, which meshes and
 * outlines a joint type fills or empties, and where the vertices lie. The mesh tests pass their
 * values through Shapes, which starts with a cube in each mesh and a count of 3 in each outline,
 * so that a shape the builder skipped shows up as leftovers. One test builds through a real joint
 * in a skeleton tree to see that a build uses up the dirty mark. The last one reads clipboard
 * records at sizes on both sides of 56 bytes.
 */
#include <gtest/gtest.h>

#include "SkeletonTree.h"
#include "mesh/MeshCore.h"
#include "mesh/MeshLock.h"
#include "skeleton/JointGeometry.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

namespace kinovane::testing {
namespace {

struct ShapeCounts {
    LONG vertices = 0, faces = 0, lines = 0;
};

struct Shapes {
    ComPtr<IMesh> meshes[CJoint::kShapeCount];
    JointOutline outlines[CJoint::kShapeCount];

    Shapes()
    {
        for (ComPtr<IMesh>& mesh : meshes) {
            // EXPECT and not ASSERT, because a fatal gtest check returns from its function and
            // cannot be used in a constructor.
            EXPECT_EQ(CMesh::Create(mesh.put()), S_OK);
            // Something to replace: a shape left out must come out empty.
            mesh->CreateCube(1, 1, 1, 1);
        }
        for (JointOutline& outline : outlines)
            outline.count = 3;
    }
    HRESULT Build(const JointLimitValues& values)
    {
        // The builder takes plain pointers; the references stay with `meshes`, so `raw` is only
        // borrowed for the call.
        IMesh* raw[CJoint::kShapeCount];
        for (size_t s = 0; s < CJoint::kShapeCount; ++s)
            raw[s] = meshes[s].Get();
        return BuildJointLimitShapes(values, raw, outlines);
    }
    ShapeCounts Counts(size_t shape) const
    {
        ShapeCounts counts;
        meshes[shape]->GetVertexCount(&counts.vertices);
        meshes[shape]->GetFaceCount(&counts.faces);
        counts.lines = outlines[shape].count;
        return counts;
    }
    // Calls `test` with every vertex position of the shape.
    template <typename Test>
    void EachVertex(size_t shape, Test test) const
    {
        CMeshLock lock(meshes[shape].Get());
        // A failed ASSERT leaves this method alone, and the calling test runs on. A test that
        // needs proof of visited vertices must check for it itself.
        ASSERT_TRUE(lock.Locked());
        for (LONG v = 0; v < lock.vertexCount; ++v)
            test(lock.vertices[v]);
    }
};

// Joins the three counts into one text such as "14v 12f 13l", so that a single comparison covers
// them and a failure prints them together.
std::string Describe(const ShapeCounts& c)
{
    return std::to_string(c.vertices) + "v " + std::to_string(c.faces) + "f " + std::to_string(c.lines) + "l";
}

// The roll range is fixed at 0 to 90 degrees and the slides stay 0, so a type with kJointRoll gets
// a fan of 8 segments whatever the arguments are.
JointLimitValues Values(ULONG type, float pitchStart, float pitchSweep, float yawStart, float yawSweep)
{
    JointLimitValues values;
    values.jointType = type;
    values.pitchStart = pitchStart, values.pitchSweep = pitchSweep;
    values.yawStart = yawStart, values.yawSweep = yawSweep;
    values.rollStart = 0, values.rollSweep = 90;
    return values;
}

TEST(JointFanSegments, FourPerEighthOfATurnAndAtLeastFour)
{
    // 140 degrees hold three whole eighths of a turn, hence 12 segments. The sign does not count
    // (-90 gives 8), 720 and infinity end at the 32 of a full turn, and NaN falls back to the
    // minimum of 4.
    const struct {
        float sweep;
        ULONG segments;
    } cases[] = {{360, 32}, {140, 12}, {30, 4}, {0, 4}, {-90, 8}, {45, 4}, {720, 32}, {NAN, 4}, {INFINITY, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(JointFanSegments(c.sweep), c.segments) << c.sweep;
}

TEST(JointLimitShapes, EachJointTypeBuildsItsShapesAndEmptiesTheOthers)
{
    // The expected counts of the full sphere come from the mesh class itself, so the test does not
    // depend on how CreateSphere shares its vertices.
    ComPtr<IMesh> sphere;
    ASSERT_EQ(CMesh::Create(sphere.put()), S_OK);
    ASSERT_EQ(sphere->CreateSphere(0.5f, 32, 16), S_OK);
    ShapeCounts sphereCounts;
    sphere->GetVertexCount(&sphereCounts.vertices);
    sphere->GetFaceCount(&sphereCounts.faces);
    const std::string empty = Describe({});

    // A fan of n segments has n + 2 vertices (the centre and n + 1 points along the arc), n faces
    // and an outline count of n + 1: 12 segments give 14, 12 and 13. Ranges of motions missing
    // from the type are filled in for some cases to show that they are ignored.
    const struct {
        const char* name;
        JointLimitValues values;
        std::string expected[CJoint::kShapeCount]; // pitch, yaw, roll, slide
    } cases[] = {
        {"pitch and yaw over everything: the 32 x 16 sphere",
         Values(kJointPitch | kJointYaw, 0, 360, 0, 360),
         {Describe(sphereCounts), empty, empty, empty}},
        {"pitch 140 alone: a fan of 12 segments",
         Values(kJointPitch, 10, 140, 0, 360),
         {Describe({14, 12, 13}), empty, empty, empty}},
        {"yaw 30 alone: still four segments",
         Values(kJointYaw, 0, 360, 5, 30),
         {empty, Describe({6, 4, 5}), empty, empty}},
        {"roll a quarter turn", Values(kJointRoll, 0, 0, 0, 0), {empty, empty, Describe({10, 8, 9}), empty}},
        {"pitch and yaw without a yaw range: an unlined pitch fan",
         Values(kJointPitch | kJointYaw, 0, 90, 90, 0),
         {Describe({10, 8, 0}), empty, empty, empty}},
        {"a sweep beyond a full turn counts as one",
         Values(kJointPitch, 0, 1000, 0, 0),
         {Describe({34, 32, 33}), empty, empty, empty}},
        {"no motion", Values(0, 0, 360, 0, 360), {empty, empty, empty, empty}},
    };
    for (const auto& c : cases) {
        // New for each case, so that the cubes and outline counts to be replaced are there again.
        Shapes shapes;
        ASSERT_EQ(shapes.Build(c.values), S_OK) << c.name;
        for (size_t s = 0; s < CJoint::kShapeCount; ++s)
            EXPECT_EQ(Describe(shapes.Counts(s)), c.expected[s]) << c.name << ", shape " << s;
    }
}

TEST(JointLimitShapes, ArcsLieInTheirPlanesHalfAUnitOut)
{
    Shapes shapes;
    JointLimitValues values = Values(kJointPitch | kJointRoll, 0, 140, 0, 0);
    ASSERT_EQ(shapes.Build(values), S_OK);
    // Vertex 0 is the centre of the fan and has no radius to check; from vertex 1 on the points
    // lie on the arc.
    LONG index = 0;
    shapes.EachVertex(CJoint::kPitchShape, [&](const tagVornVertex& v) {
        EXPECT_FLOAT_EQ(v.x, 0) << "pitch turns about X";
        if (index++ > 0) {
            EXPECT_NEAR(std::hypot(v.y, v.z), 0.5, 1e-5);
        }
    });
    shapes.EachVertex(CJoint::kRollShape,
                      [&](const tagVornVertex& v) { EXPECT_FLOAT_EQ(v.z, 0) << "roll turns about Z"; });
    // The pitch arc starts straight along Z and turns toward -Y.
    CMeshLock lock(shapes.meshes[CJoint::kPitchShape].Get());
    ASSERT_GE(lock.vertexCount, 3);
    EXPECT_NEAR(lock.vertices[1].z, 0.5, 1e-5);
    EXPECT_LT(lock.vertices[2].y, 0);
}

TEST(JointLimitShapes, APitchRangeShortOfHalfATurnIsALathedPatchOnTheSphere)
{
    Shapes shapes;
    // Unlike a fan, the patch has no centre vertex, so each of its vertices must be 0.5 from the
    // origin.
    ASSERT_EQ(shapes.Build(Values(kJointPitch | kJointYaw, 0, 179, 0, 360)), S_OK);
    const ShapeCounts patch = shapes.Counts(CJoint::kPitchShape);
    EXPECT_GT(patch.faces, 0);
    EXPECT_EQ(patch.lines, 0);
    shapes.EachVertex(CJoint::kPitchShape, [](const tagVornVertex& v) {
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.5, 1e-4);
    });
    // A narrower yaw range gives a smaller patch than the full turn.
    Shapes narrow;
    ASSERT_EQ(narrow.Build(Values(kJointPitch | kJointYaw, 0, 179, 0, 90)), S_OK);
    EXPECT_GT(narrow.Counts(CJoint::kPitchShape).faces, 0);
    EXPECT_LT(narrow.Counts(CJoint::kPitchShape).faces, patch.faces);
}

TEST(JointLimitShapes, TheSlideBoxSpansTheSlidesThatAreOn)
{
    Shapes shapes;
    JointLimitValues values;
    values.jointType = kJointX;
    // The slide runs from start to start + sweep, here from 2 to 5. With Y and Z off the box is
    // flat in both, yet it keeps the 12 edges of a box in its outline.
    values.slideStart[0] = 2, values.slideSweep[0] = 3;
    values.slideStart[1] = 7, values.slideSweep[1] = 4; // Y is off: ignored
    ASSERT_EQ(shapes.Build(values), S_OK);
    EXPECT_EQ(shapes.Counts(CJoint::kSlideShape).lines, 12);
    // Starting values beyond any vertex: if the box came out empty they would remain and fail the
    // two checks at the end.
    float low = 1e9f, high = -1e9f;
    shapes.EachVertex(CJoint::kSlideShape, [&](const tagVornVertex& v) {
        low = std::min(low, v.x), high = std::max(high, v.x);
        EXPECT_FLOAT_EQ(v.y, 0);
        EXPECT_FLOAT_EQ(v.z, 0);
    });
    EXPECT_FLOAT_EQ(low, 2);
    EXPECT_FLOAT_EQ(high, 5);
}

TEST(JointLimitShapes, AMissingMeshChangesNothing)
{
    Shapes shapes;
    // The gap is at the second place, after a valid mesh. A builder that emptied the meshes one by
    // one before checking them would already have cleared the first cube and its 12 faces.
    IMesh* raw[CJoint::kShapeCount] = {shapes.meshes[0].Get(), nullptr, shapes.meshes[2].Get(), shapes.meshes[3].Get()};
    EXPECT_EQ(BuildJointLimitShapes(Values(0, 0, 0, 0, 0), raw, shapes.outlines), E_POINTER);
    EXPECT_EQ(shapes.Counts(0).faces, 12);
    EXPECT_EQ(shapes.outlines[0].count, 3);
}

class JointShapes : public SkeletonTree {};

TEST_F(JointShapes, AJointBuildsItsShapesOnceItsLimitsChange)
{
    ComPtr<IBone> bone = Bone(L"Knee", 1);
    ComPtr<IUserObject> child;
    ComPtr<IJoint> joint;
    ASSERT_EQ(ObjectOf(bone.Get())->GetChildByName(L"Joint", child.put()), S_OK);
    ASSERT_EQ(child.As(&joint), S_OK);
    auto* record = dynamic_cast<CJoint*>(rootRecord_->FindObject(joint.Get()));
    ASSERT_TRUE(record);
    // A new joint also allows yaw and roll. Pitch alone makes the shape a flat fan, whose 140
    // degrees give 12 faces and an outline count of 13.
    ASSERT_EQ(joint->put_JointType(kJointPitch), S_OK);
    ASSERT_EQ(joint->put_PitchSweep(140), S_OK);
    BuildJointShapes(*record);
    LONG faces = 0;
    record->LimitMesh(CJoint::kPitchShape)->GetFaceCount(&faces);
    EXPECT_EQ(faces, 12);
    EXPECT_EQ(record->Outline(CJoint::kPitchShape)->count, 13);
    EXPECT_FALSE(record->TakeGeometryDirty());

    // Clean: the next build leaves the shapes alone.
    record->LimitMesh(CJoint::kPitchShape)->Reset();
    // The mesh was emptied by hand, so a count of 0 afterwards proves that this call built
    // nothing.
    BuildJointShapes(*record);
    record->LimitMesh(CJoint::kPitchShape)->GetFaceCount(&faces);
    EXPECT_EQ(faces, 0);
}

// "JointData" on the clipboard may come from anywhere: a block shorter than
// a record is refused and leaves the record as it was; a longer one is read
// from its start.
TEST(JointDataRecords, ARecordIsReadOnlyWhenWhole)
{
    JointDataRecord stored;
    stored.filled = 1;
    stored.jointType = kJointPitch | kJointYaw | 8;
    stored.pitchStart = 10, stored.pitchSweep = 90, stored.yawStart = 20, stored.yawSweep = 180;
    stored.slideSweepZ = 3;
    // Four bytes longer than a record, so the 60-byte case has real bytes behind the record that
    // must not matter.
    std::vector<BYTE> bytes(60, 0xAB);
    std::memcpy(bytes.data(), &stored, sizeof stored);
    const struct {
        size_t size;
        bool read;
    } cases[] = {{0, false}, {4, false}, {55, false}, {56, true}, {60, true}};
    // 55 is one byte short and 56 an exact fit. The slideSweepZ check covers the last field of the
    // record, so a copy that stops early is noticed.
    for (const auto& c : cases) {
        JointDataRecord out;
        out.yawSweep = -1; // untouched unless read
        EXPECT_EQ(ReadJointData(bytes.data(), c.size, out), c.read) << c.size;
        EXPECT_EQ(out.yawSweep, c.read ? 180.0f : -1.0f) << c.size;
        if (c.read) {
            EXPECT_EQ(out.jointType, stored.jointType);
            EXPECT_EQ(out.pitchSweep, 90.0f);
            EXPECT_EQ(out.slideSweepZ, 3.0f);
        }
    }
}

} // namespace
} // namespace kinovane::testing
