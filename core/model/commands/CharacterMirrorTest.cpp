/*
 * Checks the mirroring of single matrices, of a small skeleton with animation keys, and of a mesh
 * with vertex keys. The plain tests compare matrices with poses worked out by hand. The fixtures
 * add a hip with a knee below it, then a cube with one mesh key. Their tests take a snapshot,
 * mirror, and compare a second snapshot with the expected one, often once more after an undo.
 * Tolerances matter: 0 means untouched, while 1e-4 allows for a trip through Euler angles.
 */
#include <gtest/gtest.h>

#include "MeshAnimation.h"
#include "SkeletonTree.h"
#include "commands/BoneWalk.h"
#include "commands/CharacterMirror.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Builds the rotation from the three angles in radians and writes the position into elements 12 to
// 14, the fourth row. With that layout a child's world matrix is its local matrix times the
// parent's.
CMat4 Pose(float ax, float ay, float az, float tx, float ty, float tz)
{
    CMat4 m;
    m.RotationXYZ(ax, ay, az);
    m.m[12] = tx, m.m[13] = ty, m.m[14] = tz;
    return m;
}

// Takes the matrix by value because MirrorMatrix works in place; the caller's pose stays usable as
// the reference.
CMat4 Mirrored(CMat4 m, const CVec3& mirror, const CVec3& centre)
{
    MirrorMatrix(m, mirror, centre);
    return m;
}

TEST(Mirroring, TheDirectionPicksTheMirrorVector)
{
    // The values 3 and -1 lie on either side of the enum's range and must both give the vector
    // that mirrors nothing.
    const struct {
        LONG direction;
        CVec3 mirror;
    } cases[] = {{0, {-1, 1, 1}}, {1, {1, -1, 1}}, {2, {1, 1, -1}}, {3, {1, 1, 1}}, {-1, {1, 1, 1}}};
    for (const auto& c : cases) {
        const CVec3 got = MirrorVector(c.direction);
        EXPECT_EQ(got.x, c.mirror.x) << c.direction;
        EXPECT_EQ(got.y, c.mirror.y) << c.direction;
        EXPECT_EQ(got.z, c.mirror.z) << c.direction;
    }
}

TEST(Mirroring, AMirroredMatrixTurnsItsAnglesAndReflectsItsPosition)
{
    const CVec3 origin;
    // The angle about the mirrored axis keeps its sign and the other two change theirs. A position
    // is reflected as 2 * centre - position on the mirrored axis only: x = 7 across the plane at 5
    // gives 3, y = 2 across the plane at 1 gives 0.
    const struct {
        CMat4 in;
        CVec3 mirror, centre;
        CMat4 want;
        const char* what;
    } cases[] = {
        {Pose(0.3f, 0.2f, 0.1f, 7, 2, 3), {-1, 1, 1}, origin, Pose(0.3f, -0.2f, -0.1f, -7, 2, 3), "X plane"},
        {Pose(0.3f, 0.2f, 0.1f, 7, 2, 3), {-1, 1, 1}, {5, 0, 0}, Pose(0.3f, -0.2f, -0.1f, 3, 2, 3), "X plane at 5"},
        {Pose(0.3f, 0.2f, 0.1f, 7, 2, 3), {1, -1, 1}, {0, 1, 0}, Pose(-0.3f, 0.2f, -0.1f, 7, 0, 3), "Y plane at 1"},
        {Pose(0.3f, 0.2f, 0.1f, 7, 2, 3), {1, 1, -1}, origin, Pose(-0.3f, -0.2f, 0.1f, 7, 2, -3), "Z plane"},
        {Pose(0.3f, 0.2f, 0.1f, 7, 2, 3), {1, 1, 1}, origin, Pose(0.3f, 0.2f, 0.1f, 7, 2, 3), "no plane"},
    };
    for (const auto& c : cases)
        ExpectMatrixNear(Mirrored(c.in, c.mirror, c.centre), c.want, c.what);

    // The scale is kept.
    CMat4 scaled = CMat4::FromScaling(2, 3, 4);
    // Both sides are composed in the same order, so a difference can come only from the mirroring:
    // the factors 2, 3 and 4 have to survive while two angles and the x position change sign.
    scaled.Multiply(Pose(0.3f, 0.2f, 0.1f, 1, 1, 1));
    CMat4 want = CMat4::FromScaling(2, 3, 4);
    want.Multiply(Pose(0.3f, -0.2f, -0.1f, -1, 1, 1));
    ExpectMatrixNear(Mirrored(scaled, {-1, 1, 1}, origin), want, "scaled");
}

class Mirrors : public SkeletonTree {
protected:
    // Both bones are turned about all three axes, so a wrong sign on any one of them shows up. The
    // knee's translation keys at frames 2 and 5 have x values of 1 and 4, which become -1 and -4
    // across the X plane.
    void SetUp() override
    {
        SkeletonTree::SetUp();
        hipLocal_ = Pose(0.3f, 0.2f, 0.1f, 2, 1, 0.5f);
        kneeLocal_ = Pose(-0.2f, 0.4f, 0.25f, 0, -3, 1);
        hip_ = Bone(L"Hip", 1, nullptr, &hipLocal_);
        knee_ = Bone(L"Knee", 2, hip_.Get(), &kneeLocal_);
        MakeAnimation(10);
        kneeKeys_ = KeyList(knee_.Get(), 10);
        const CMat4 turn = Pose(0.1f, 0.2f, 0.3f, 0, 0, 0);
        const float first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
        ASSERT_EQ(Track(kneeKeys_.Get(), kClassRotateKeyList)->SetValues(2, turn.m, 16), S_OK);
        ASSERT_EQ(Track(kneeKeys_.Get(), kClassTranslateKeyList)->SetValues(2, first, 3), S_OK);
        ASSERT_EQ(Track(kneeKeys_.Get(), kClassTranslateKeyList)->SetValues(5, second, 3), S_OK);
    }
    void TearDown() override
    {
        // The bones and keys are let go before the base fixture tears down the skeleton they
        // belong to.
        hip_ = knee_ = nullptr;
        kneeKeys_ = nullptr;
        SkeletonTree::TearDown();
    }

    // What a mirror may change: both local matrices, the knee's rotation key at frame 2 and its
    // translation keys at frames 2 and 5.
    struct Snapshot {
        CMat4 hip, knee, rotation;
        float first[3], second[3];
    };
    // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    Snapshot Take()
    {
        Snapshot s;
        s.hip = LocalMatrixOf(hip_.Get());
        s.knee = LocalMatrixOf(knee_.Get());
        EXPECT_EQ(Track(kneeKeys_.Get(), kClassRotateKeyList)->GetValues(2, s.rotation.m, 16), S_OK);
        EXPECT_EQ(Track(kneeKeys_.Get(), kClassTranslateKeyList)->GetValues(2, s.first, 3), S_OK);
        EXPECT_EQ(Track(kneeKeys_.Get(), kClassTranslateKeyList)->GetValues(5, s.second, 3), S_OK);
        return s;
    }
    // The tolerance is absolute and holds for matrices and keys alike; 0 demands equal values.
    static void ExpectSame(const Snapshot& got, const Snapshot& want, const std::string& what, float tolerance)
    {
        ExpectMatrixNear(got.hip, want.hip, what + " hip", tolerance);
        ExpectMatrixNear(got.knee, want.knee, what + " knee", tolerance);
        ExpectMatrixNear(got.rotation, want.rotation, what + " rotation key", tolerance);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.first[i], want.first[i], tolerance) << what << " first key " << i;
            EXPECT_NEAR(got.second[i], want.second[i], tolerance) << what << " second key " << i;
        }
    }
    // The selection sits on the bone's matrix child, not on the bone. The property is first added
    // to the matrix class, with False as its default, and then set on this one matrix; the value
    // could not be set by name before the property exists.
    void Select(IBone* bone)
    {
        ComPtr<IUserClass> matrixClass;
        ASSERT_EQ(top_->GetClassByID(kClassMatrix4x4, matrixClass.put()), S_OK);
        AddPropertyIn(top_.Get(), matrixClass.Get(), L"Selected", L"Bool", 0, L"False");
        ComPtr<IUserObject> matrix;
        ASSERT_EQ(ObjectOf(bone)->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()), S_OK);
        VARIANT value;
        V_VT(&value) = VT_BOOL;
        V_BOOL(&value) = VARIANT_TRUE;
        ASSERT_EQ(matrix->SetValueByName(L"Selected", &value), S_OK);
    }

    CMat4 hipLocal_, kneeLocal_;
    ComPtr<IBone> hip_, knee_;
    ComPtr<IUserObject> kneeKeys_;
};

TEST_F(Mirrors, MirroringAllBonesMirrorsTopBonesAtTheCentreAndTheRestInPlace)
{
    const Snapshot before = Take();
    StartUndo();
    // With the plane at x = 1 the hip moves from x = 2 to 2 * 1 - 2 = 0.
    const CVec3 centre(1, 0, 0), mirror(-1, 1, 1);
    ASSERT_EQ(MirrorSkeleton(skeleton_.Get(), kMirrorXPlane, false, centre, true), S_OK);
    EXPECT_EQ(LastUndo(), L"Mirror Skeleton");

    Snapshot want = before;
    want.hip = Mirrored(hipLocal_, mirror, centre);
    // The knee is mirrored about its parent's origin, hence the zero centre. Using the real centre
    // here as well would shift the knee twice, once through the hip and once on its own.
    want.knee = Mirrored(kneeLocal_, mirror, CVec3());
    want.rotation = Pose(0.1f, -0.2f, -0.3f, 0, 0, 0);
    // Key translations are relative to the parent too, so their x only changes sign: 1 becomes -1,
    // not the 2 * 1 - 1 = 1 that the centre would give.
    want.first[0] = -1, want.second[0] = -4;
    ExpectSame(Take(), want, "mirrored", 1e-4f);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    // The undone state is held to a tighter bound than the mirrored one, so a pose that was merely
    // mirrored back with visible round-off would not pass.
    ExpectSame(Take(), before, "undone", 1e-6f);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    ExpectSame(Take(), want, "redone", 1e-4f);

    // Across the same plane again: back where it started, up to Euler round-off.
    ASSERT_EQ(MirrorSkeleton(skeleton_.Get(), kMirrorXPlane, false, centre, true), S_OK);
    ExpectSame(Take(), before, "twice", 1e-4f);
}

TEST_F(Mirrors, WithoutAPlaneTheBonesAndKeysStayUpToRoundOff)
{
    const Snapshot before = Take();
    // Direction 3 yields the vector (1, 1, 1). The centre (4, 4, 4) is far from the origin on
    // purpose: it must drop out when no axis is mirrored.
    ASSERT_EQ(MirrorSkeleton(skeleton_.Get(), 3, false, CVec3(4, 4, 4), true), S_OK);
    ExpectSame(Take(), before, "no plane", 1e-4f);
}

TEST_F(Mirrors, TheFirstSelectedBoneTakesItsMirrorImageThroughTheOrigin)
{
    // Selected before the snapshot and before StartUndo, so that the single Undo below is about
    // the mirror and not about the selection.
    Select(knee_.Get());
    const Snapshot before = Take();
    StartUndo();
    // Neither the centre nor the own-centre flag moves the plane of the first selected bone.
    ASSERT_EQ(MirrorSkeleton(skeleton_.Get(), kMirrorXPlane, true, CVec3(9, 9, 9), false), S_OK);

    const CVec3 mirror(-1, 1, 1);
    // Mirroring a product equals multiplying the mirrored factors, so the knee's mirrored world
    // matrix can be written as mirrored knee times mirrored hip.
    const CMat4 mirroredWorld = Product(Mirrored(kneeLocal_, mirror, CVec3()), Mirrored(hipLocal_, mirror, CVec3()));
    const Snapshot after = Take();
    ExpectMatrixNear(after.hip, hipLocal_, "the unselected parent stays", 0);
    // The hip has not moved, so the knee's new local matrix must make up for it: times the old hip
    // it has to land on the mirrored world matrix.
    ExpectMatrixNear(Product(after.knee, hipLocal_), mirroredWorld, "knee at its mirror image");
    ExpectMatrixNear(after.rotation, Pose(0.1f, -0.2f, -0.3f, 0, 0, 0), "its keys follow");
    EXPECT_EQ(after.first[0], -1);

    ASSERT_EQ(handler_->Undo(1), S_OK);
    ExpectSame(Take(), before, "undone", 1e-6f);
}

TEST_F(Mirrors, WithNothingSelectedNothingMoves)
{
    const Snapshot before = Take();
    // An empty selection is a success that changes nothing, not an error.
    ASSERT_EQ(MirrorSkeleton(skeleton_.Get(), kMirrorXPlane, false, CVec3(), false), S_OK);
    ExpectSame(Take(), before, "none selected", 0);
}

TEST_F(Mirrors, MissingObjectsAreRefusedWithNothingChanged)
{
    // The cube gives the refused calls something they could damage; an empty mesh would compare
    // equal whatever happened.
    FillCube(mesh_.Get());
    const MeshRecords mesh = RecordsOf(mesh_.Get());
    const Snapshot before = Take();
    EXPECT_EQ(MirrorSkeleton(nullptr, kMirrorXPlane, false, CVec3(), true), E_INVALIDARG);
    EXPECT_EQ(MirrorMesh(nullptr, mesh_.Get(), kMirrorXPlane, CVec3()), E_INVALIDARG);
    EXPECT_EQ(MirrorMesh(skeleton_.Get(), nullptr, kMirrorXPlane, CVec3()), E_INVALIDARG);
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == mesh);
    ExpectSame(Take(), before, "refused", 0);
}

// Adds a cube and a mesh key list with a key at frame 4 to the skeleton of the base fixture, so
// that one command can be checked on all three kinds of data.
class MeshMirrors : public Mirrors {
protected:
    void SetUp() override
    {
        Mirrors::SetUp();
        FillCube(mesh_.Get());
        ComPtr<IMeshAnimation> animations;
        ASSERT_EQ(mesh_.As(&animations), S_OK);
        ASSERT_EQ(animations->CreateMeshKeyList(Animation(), meshKeys_.put()), S_OK);
        std::vector<tagVertex3d> pose;
        // The bits of i spell the corners of a unit cube moved by 3 along x: i = 5 is binary 101
        // and gives (4, 0, 1). The offset keeps the key's pose well away from the mirror plane at
        // x = 1.
        for (int i = 0; i < 8; ++i)
            pose.push_back({float(i & 1) + 3, float((i >> 1) & 1), float((i >> 2) & 1)});
        ASSERT_EQ(meshKeys_->CreateFrame(4, pose.data(), LONG(pose.size()), nullptr), S_OK);
    }
    void TearDown() override
    {
        meshKeys_ = nullptr;
        Mirrors::TearDown();
    }
    std::vector<tagVertex3d> KeyVertices()
    {
        std::vector<tagVertex3d> out(8);
        EXPECT_EQ(meshKeys_->GetVertexRange(4, out.data(), 0, 8), S_OK);
        return out;
    }
    // The faces of the records with their winding reversed as the mesh reverses it.
    static std::vector<tagVornTriangle> Reversed(const MeshRecords& records)
    {
        // Lets the mesh's own FaceReverseOrder produce the expected faces on a copy, so the test
        // need not assume which two corners are swapped.
        ComPtr<IMesh> copy = NewMesh();
        Fill(copy.Get(), records.vertices, records.faces);
        EXPECT_EQ(copy->FaceReverseOrder(0, TRUE), S_OK);
        return RecordsOf(copy.Get()).faces;
    }
    // Compares corner by corner, so a face with the same winding that starts at another corner
    // counts as different.
    static void ExpectFaces(const MeshRecords& got, const std::vector<tagVornTriangle>& want, const char* what)
    {
        ASSERT_EQ(got.faces.size(), want.size()) << what;
        for (size_t f = 0; f < want.size(); ++f)
            for (int corner = 0; corner < 3; ++corner)
                EXPECT_EQ(got.faces[f].index[corner], want[f].index[corner]) << what << " face " << f;
    }

    ComPtr<IMeshKeyList> meshKeys_;
};

TEST_F(MeshMirrors, MirrorAllMirrorsTheMeshItsKeysAndTheSkeletonAsOneStep)
{
    const MeshRecords before = RecordsOf(mesh_.Get());
    const std::vector<tagVertex3d> keysBefore = KeyVertices();
    const Snapshot bones = Take();
    StartUndo();
    const CVec3 centre(1, 0, 0), mirror(-1, 1, 1);
    ASSERT_EQ(MirrorMesh(skeleton_.Get(), mesh_.Get(), kMirrorXPlane, centre), S_OK);
    EXPECT_EQ(LastUndo(), L"Mirror All");

    const MeshRecords after = RecordsOf(mesh_.Get());
    ASSERT_EQ(after.vertices.size(), before.vertices.size());
    for (size_t v = 0; v < before.vertices.size(); ++v) {
        // Reflection at x = 1 gives 2 - x; the other two coordinates are not computed anew and
        // must match exactly.
        EXPECT_FLOAT_EQ(after.vertices[v].x, 2 - before.vertices[v].x) << v;
        EXPECT_EQ(after.vertices[v].y, before.vertices[v].y) << v;
        EXPECT_EQ(after.vertices[v].z, before.vertices[v].z) << v;
    }
    // Reflection turns each face inside out, and one reversal of the winding puts it right. A
    // second one, for instance made along with the mesh keys, would cancel the first and is caught
    // here.
    ExpectFaces(after, Reversed(before), "reversed once");
    const std::vector<tagVertex3d> keys = KeyVertices();
    for (size_t v = 0; v < keys.size(); ++v) {
        // The key's pose follows the same plane: x = 3 becomes -1 and x = 4 becomes -2.
        EXPECT_FLOAT_EQ(keys[v].x, 2 - keysBefore[v].x) << v;
        EXPECT_EQ(keys[v].y, keysBefore[v].y) << v;
    }
    Snapshot want = bones;
    want.hip = Mirrored(hipLocal_, mirror, centre);
    want.knee = Mirrored(kneeLocal_, mirror, CVec3());
    want.rotation = Pose(0.1f, -0.2f, -0.3f, 0, 0, 0);
    want.first[0] = -1, want.second[0] = -4;
    ExpectSame(Take(), want, "bones", 1e-4f);

    // A single Undo has to bring back vertices, winding, mesh key and bones; a part recorded in a
    // group of its own would still be mirrored afterwards.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    const MeshRecords undone = RecordsOf(mesh_.Get());
    for (size_t v = 0; v < before.vertices.size(); ++v)
        EXPECT_EQ(undone.vertices[v].x, before.vertices[v].x) << v;
    ExpectFaces(undone, before.faces, "undone");
    const std::vector<tagVertex3d> keysUndone = KeyVertices();
    for (size_t v = 0; v < keys.size(); ++v)
        EXPECT_EQ(keysUndone[v].x, keysBefore[v].x) << v;
    ExpectSame(Take(), bones, "bones undone", 1e-6f);
}

TEST_F(MeshMirrors, WithoutAPlaneMirrorAllStillTurnsTheWindingOnce)
{
    const MeshRecords before = RecordsOf(mesh_.Get());
    StartUndo();
    // With no axis to mirror the positions stay, yet the faces are still reversed, so this call is
    // not without effect.
    ASSERT_EQ(MirrorMesh(skeleton_.Get(), mesh_.Get(), 3, CVec3(2, 2, 2)), S_OK);
    EXPECT_EQ(LastUndo(), L"Mirror All");
    const MeshRecords after = RecordsOf(mesh_.Get());
    for (size_t v = 0; v < before.vertices.size(); ++v) {
        EXPECT_FLOAT_EQ(after.vertices[v].x, before.vertices[v].x) << v;
        EXPECT_FLOAT_EQ(after.vertices[v].y, before.vertices[v].y) << v;
        EXPECT_FLOAT_EQ(after.vertices[v].z, before.vertices[v].z) << v;
    }
    ExpectFaces(after, Reversed(before), "reversed once");
}

} // namespace
} // namespace kinovane::testing
