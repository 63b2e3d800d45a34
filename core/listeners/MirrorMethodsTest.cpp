/*
 * Checks the reflection matrix by itself, then drives both mirror methods through onEvent with
 * events built by CallMethod. The mesh tests share a fixture with two triangles; the skeleton test
 * builds two bones of its own. Successful calls are made twice, because a reflection undoes itself
 * and the second call must restore the start. Refused calls are followed by a check that nothing
 * moved.
 */
#include "MirrorMethods.h"

#include "ModelTree.h"
#include "SkeletonTree.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kinovane::testing {
namespace {

// A call of the global method with the arguments, as the host delivers it.
HRESULT CallMethod(IKinovaneEvents* listener, const wchar_t* name, std::vector<VARIANT> params)
{
    tagVornEvent event{};
    event.size = sizeof(event);
    event.type = eventMethodCall;
    event.method.Name = name;
    event.method.numParams = LONG(params.size());
    // Points into the by-value vector, which lives until onEvent has returned. The variants are
    // never cleared, so they only lend what they hold.
    event.method.paramValues = params.data();
    return listener->onEvent(&event);
}

class MirrorMethodsTest : public ModelTree {
protected:
    void SetUp() override
    {
        ModelTree::SetUp();
        method_.Attach(new CMirrorMeshMethod());
        // The triangles share the edge between vertices 1 and 2 and run along it in opposite
        // directions, so both are wound the same way.
        std::vector<tagVornTriangle> faces = {Face(0, 1, 2), Face(2, 1, 3)};
        for (tagVornTriangle& face : faces)
            for (int k = 0; k < 3; ++k) {
                // Each corner gets its own texture coordinates, (0, 10), (1, 11) and (2, 12), so
                // that corners can be told apart. The normal has unit length: 0.36 + 0.64 = 1.
                face.uv[k] = {float(k), float(10 + k)};
                face.normals[k] = {0.6f, 0, 0.8f};
            }
        Fill(mesh_.Get(), {Vertex(1, 0, 0), Vertex(3, 2, 0), Vertex(5, 4, 6), Vertex(2, 2, 2)}, faces);
        object_ = MeshObject(mesh_.Get());
    }
    void TearDown() override
    {
        // The test's own references go before the base fixture is taken down.
        object_ = nullptr;
        method_ = nullptr;
        ModelTree::TearDown();
    }

    // A call of "mirrorMesh" with the arguments; an object first unless `target` is empty.
    HRESULT Call(std::vector<VARIANT> params) { return CallMethod(method_.Get(), L"mirrorMesh", std::move(params)); }
    // Lends the mesh without AddRef: the variant is never cleared, and mesh_ keeps the object
    // alive during the call.
    VARIANT Target()
    {
        VARIANT v;
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = static_cast<IDispatch*>(mesh_.Get());
        return v;
    }
    static VARIANT Long(LONG value)
    {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return v;
    }
    static VARIANT Float(float value)
    {
        VARIANT v;
        V_VT(&v) = VT_R4;
        V_R4(&v) = value;
        return v;
    }
    static VARIANT Bool(bool value)
    {
        VARIANT v;
        V_VT(&v) = VT_BOOL;
        // A VT_BOOL holds VARIANT_TRUE (-1) or VARIANT_FALSE (0), not the C++ values.
        V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }

    ComPtr<CMirrorMeshMethod> method_;
    ComPtr<IUserObject> object_;
};

TEST(MirrorAcrossPlane, ReflectsTheAxisThroughTheCentre)
{
    // With the centre (2, 3, 4), the mirrored coordinate is twice the centre's minus the point's:
    // 2 * 2 - 5 = -1 for x, 2 * 3 - 1 = 5 for y and 2 * 4 - 1 = 7 for z.
    const struct {
        LONG direction;
        tagVertex3d point, expected;
    } rows[] = {
        {0, {5, 1, 1}, {-1, 1, 1}}, // across x = 2
        {1, {5, 1, 1}, {5, 5, 1}},  // across y = 3
        {2, {5, 1, 1}, {5, 1, 7}},  // across z = 4
        {7, {5, 1, 1}, {5, 1, 1}},  // no plane: unchanged
    };
    for (const auto& row : rows) {
        const tagMatrix m = MirrorAcrossPlane(row.direction, {2, 3, 4});
        const tagVertex3d& p = row.point;
        // Multiplies the point as a row vector, so the translation sits in elements 12 to 14.
        const float out[3] = {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                              p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                              p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
        EXPECT_FLOAT_EQ(out[0], row.expected.x) << row.direction;
        EXPECT_FLOAT_EQ(out[1], row.expected.y) << row.direction;
        EXPECT_FLOAT_EQ(out[2], row.expected.z) << row.direction;
    }
}

TEST_F(MirrorMethodsTest, MirrorsTheMeshAcrossTheUserPointAndTurnsItsFaces)
{
    const MeshRecords before = RecordsOf(mesh_.Get());
    // Direction 0 with origin 2 takes the user point, so the plane is x = 2.
    ASSERT_EQ(Call({Target(), Long(0), Long(2), Float(2), Float(0), Float(0), Bool(true)}), S_OK);
    const MeshRecords after = RecordsOf(mesh_.Get());
    for (size_t v = 0; v < before.vertices.size(); ++v) {
        // Mirroring at x = 2 gives 2 * 2 - x: the x values 1, 3, 5, 2 become 3, 1, -1, 2.
        EXPECT_FLOAT_EQ(after.vertices[v].x, 4 - before.vertices[v].x) << v;
        EXPECT_EQ(after.vertices[v].y, before.vertices[v].y) << v;
    }
    for (size_t f = 0; f < before.faces.size(); ++f) {
        const tagVornTriangle &was = before.faces[f], &now = after.faces[f];
        std::vector<USHORT> a(was.index, was.index + 3), b(now.index, now.index + 3);
        // The two checks belong together: the order of the indices must differ, yet the face must
        // still use the same three vertices.
        EXPECT_NE(a, b) << "face " << f << " is wound the other way";
        EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), b.begin())) << "face " << f;
    }
    ASSERT_EQ(Call({Target(), Long(0), Long(2), Float(2), Float(0), Float(0), Bool(true)}), S_OK);
    // Exact equality works because the coordinates are small whole numbers, which floats hold
    // without rounding. The second reversal also has to restore the winding and the corner data.
    EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << "mirroring twice gives the mesh back";
}

TEST_F(MirrorMethodsTest, WrongArgumentsFailWithNothingChanged)
{
    const MeshRecords before = RecordsOf(mesh_.Get());
    VARIANT empty;
    VariantInit(&empty);
    // Each row breaks one rule, the argument count or the object in first place, and is otherwise
    // a valid call.
    const struct {
        const char* what;
        std::vector<VARIANT> params;
    } rows[] = {
        {"six arguments", {Target(), Long(0), Long(0), Float(0), Float(0), Float(0)}},
        {"eight arguments", {Target(), Long(0), Long(0), Float(0), Float(0), Float(0), Bool(true), Bool(true)}},
        {"no object first", {empty, Long(0), Long(0), Float(0), Float(0), Float(0), Bool(true)}},
        {"a number first", {Long(3), Long(0), Long(0), Float(0), Float(0), Float(0), Bool(true)}},
    };
    for (const auto& row : rows) {
        // Call takes its own copy of the vector, so the row is left as it was.
        EXPECT_EQ(Call(row.params), E_FAIL) << row.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == before) << row.what;
    }
}

// Two top bones at x = 1 and x = 10: "mirrorSkeleton" across the plane x = 0
// through the origin puts them at -1 and -10, and a second call back.
class MirrorSkeletonTest : public SkeletonTree {};

TEST_F(MirrorSkeletonTest, MirrorsTheTopBonesAndRefusesWrongArguments)
{
    CMat4 a, d;
    a.Translation(1, 2, 0);
    d.Translation(10, 0, 0);
    const ComPtr<IBone> first = Bone(L"a", 1, nullptr, &a);
    const ComPtr<IBone> second = Bone(L"d", 2, nullptr, &d);
    ComPtr<CMirrorSkeletonMethod> method;
    method.Attach(new CMirrorSkeletonMethod());
    const auto call = [&](std::vector<VARIANT> params) {
        return CallMethod(method.Get(), L"mirrorSkeleton", std::move(params));
    };
    // Reads the bone's matrix anew on each use: it finds the matrix among the bone's children and
    // returns element 12, the x translation.
    const auto x = [&](IBone* bone) {
        ComPtr<IUserObject> child;
        ComPtr<IMatrix4x4> matrix;
        CMat4 local;
        EXPECT_EQ(ObjectOf(bone)->GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put()), S_OK);
        EXPECT_EQ(child.As(&matrix), S_OK);
        EXPECT_EQ(matrix->GetMatrix(&local), S_OK);
        return local.m[12];
    };
    VARIANT skeleton, number, yes;
    V_VT(&skeleton) = VT_DISPATCH;
    V_DISPATCH(&skeleton) = static_cast<IDispatch*>(skeleton_.Get());
    // One integer zero fills five places: direction, origin mode and the user point. The point is
    // read as floats, so this also shows that integers are converted.
    V_VT(&number) = VT_I4;
    V_I4(&number) = 0;
    V_VT(&yes) = VT_BOOL;
    V_BOOL(&yes) = VARIANT_TRUE;
    EXPECT_EQ(call({skeleton, number, number, number, number, number}), E_FAIL) << "six arguments";
    // The count is right here, so the refusal comes from the first argument, which is a number.
    EXPECT_EQ(call({number, number, number, number, number, number, yes}), E_FAIL) << "no skeleton first";
    // Checked after both refused calls, so it covers the wrong count as well as the wrong target.
    EXPECT_FLOAT_EQ(x(first.Get()), 1) << "a refused call changes nothing";
    // Direction 0 and origin mode 0 mirror across x = 0, which only changes the sign of x: 1
    // becomes -1 and 10 becomes -10.
    ASSERT_EQ(call({skeleton, number, number, number, number, number, yes}), S_OK);
    EXPECT_FLOAT_EQ(x(first.Get()), -1);
    EXPECT_FLOAT_EQ(x(second.Get()), -10);
    ASSERT_EQ(call({skeleton, number, number, number, number, number, yes}), S_OK);
    EXPECT_FLOAT_EQ(x(first.Get()), 1) << "twice gives the bones back";
    EXPECT_FLOAT_EQ(x(second.Get()), 10);
}

} // namespace
} // namespace kinovane::testing
