/*
 * Checks the matrix and quaternion operations in three ways: against values worked out by hand,
 * against identities such as a matrix times its inverse, and against the same operations in D3DX.
 * The rotation tests build on each other: single-axis rotations are compared with the C library's
 * sine and cosine, then RotationXYZ with the product of the three, then the Euler angles with the
 * matrix that RotationXYZ gives. Where stored results must not change by a bit the comparison is
 * memcmp; elsewhere a tolerance allows for float rounding. The tests share no state, and the D3DX
 * library is loaded just for the test that compares with it.
 */
#include <gtest/gtest.h>

#include "math/Math3d.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <windows.h>

namespace kinovane {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// A tolerance of 0 asks for equal values, yet still takes -0 for +0, so tests that care about a
// zero's sign use memcmp instead. A NaN element fails at any tolerance.
void ExpectNear(const tagMatrix& a, const tagMatrix& b, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

// Values go in row by row. The list must hold at most 16, as nothing checks the index; a shorter
// one leaves the remaining elements as in the identity.
CMat4 Rows(std::initializer_list<float> values)
{
    CMat4 m;
    int i = 0;
    for (float v : values)
        m.m[i++] = v;
    return m;
}

// D3DX under Wine computes the same products, inverses, rotations and
// interpolations; its entry points are called through the library itself.
class D3dx {
public:
    // A failed load leaves the handle null, and Get then gives null for every name, so the caller
    // has one check to make. Pointers from Get are valid only while this object lives, because the
    // destructor unloads the library.
    D3dx() : module_(LoadLibraryW(L"d3dx9_43.dll")) {}
    ~D3dx()
    {
        if (module_)
            FreeLibrary(module_);
    }
    template <typename F>
    F Get(const char* name) const
    {
        return module_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

private:
    HMODULE module_;
};

using MatrixMultiply = float*(WINAPI*)(float*, const float*, const float*);
using MatrixInverse = float*(WINAPI*)(float*, float*, const float*);
using MatrixRotation = float*(WINAPI*)(float*, float);
using MatrixRotationQuaternion = float*(WINAPI*)(float*, const float*);
using QuaternionSlerp = float*(WINAPI*)(float*, const float*, const float*, float);

TEST(Matrix, ProductOfHandValuesAppliesTheLeftOperandFirst)
{
    // Scale by 2, then move by (1, 2, 3): (1, 1, 1) goes to (3, 4, 5).
    CMat4 m = CMat4::FromScaling(2, 2, 2);
    CMat4 t;
    t.Translation(1, 2, 3);
    m.Multiply(t);
    tagVertex3d p{1, 1, 1};
    // Input and output are the same vector, so this also checks that no component is overwritten
    // before its last use.
    TransformVec3(m, p, p);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 4.0f);
    EXPECT_EQ(p.z, 5.0f);

    const CMat4 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    CMat4 self = a;
    // The operand is the matrix itself, which fails if elements are stored while still needed. The
    // first element is 1 x 1 + 2 x 5 + 3 x 9 + 4 x 13 = 90.
    self.Multiply(self);
    const CMat4 expected = Rows({90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600});
    ExpectNear(self, expected, 0, "A x A");
}

// The single-axis products replace the full product on the import paths;
// any difference, a zero's sign included, would change what is stored.
TEST(Matrix, SingleAxisRotationProductsEqualTheFullProductBitForBit)
{
    const float negativeZero = -0.0f;
    const CMat4 starts[] = {
        CMat4(),
        Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
        // Zeros of both signs beside negative values: where the sum of two
        // zero products would be -0.
        Rows({negativeZero, -2, negativeZero, 0, -1, negativeZero, 0, negativeZero, negativeZero, negativeZero,
              negativeZero, negativeZero, 3, -4, 0.5f, 1}),
        Rows({1e-30f, -1e30f, 7, negativeZero, 0, 0, 0, 0, -3, 2, -1, 0, 0, 0, 0, 1}),
    };
    const float angles[] = {0.0f, negativeZero, kPi / 2, -kPi, 0.3f, -1.1f, 2.0f, 100.0f};
    using Single = void (CMat4::*)(float) noexcept;
    // Pairs each shortcut with the rotation whose full product it must match, so one loop covers
    // the three axes.
    const struct {
        Single single, rotation;
        const char* name;
    } axes[] = {{&CMat4::MultiplyRotationX, &CMat4::RotationX, "X"},
                {&CMat4::MultiplyRotationY, &CMat4::RotationY, "Y"},
                {&CMat4::MultiplyRotationZ, &CMat4::RotationZ, "Z"}};
    for (const CMat4& start : starts)
        for (float angle : angles)
            for (const auto& axis : axes) {
                CMat4 full = start, rotation;
                (rotation.*axis.rotation)(angle);
                full.Multiply(rotation);
                CMat4 single = start;
                (single.*axis.single)(angle);
                // Compares bytes because == on floats takes -0 and +0 as equal and would miss a
                // changed sign.
                EXPECT_EQ(std::memcmp(full.m, single.m, sizeof full.m), 0) << axis.name << " by " << angle;
            }
    // A zero angle, given without the sine and cosine, is what they give.
    // Others take them from a reduction by quarter turns of their own: every
    // quarter, both signs, angles next to a quarter turn (where the
    // reduction leaves little), the end of its range and beyond it give the
    // C library's values to the bit.
    std::vector<float> exact = {0.0f, negativeZero};
    for (float magnitude :
         {1e-30f,     1e-6f, 0.3f,   0.7853982f, 1.5707964f, 1.5707963f, 2.0f,    3.1415927f, 4.0f,    4.712389f,
          6.2831855f, 7.0f,  79.99f, 355.0f,     710.0f,     999.99f,    1000.0f, 1000.001f,  4096.5f, 1e6f})
        exact.insert(exact.end(), {magnitude, -magnitude});
    for (float given : exact) {
        // Volatile keeps the compiler from working out the sine and cosine at build time, where
        // the result could differ in the last bit from the library's at run time.
        volatile float angle = given;
        const float c = std::cos(angle), s = std::sin(angle);
        CMat4 x, expected;
        x.RotationX(given);
        // The signs of zeros follow from -s: an angle of +0 has sine +0 and so puts -0 in element
        // 9, while an angle of -0 puts -0 in element 6 and +0 in element 9.
        expected.m[5] = c, expected.m[6] = s, expected.m[9] = -s, expected.m[10] = c;
        EXPECT_EQ(std::memcmp(x.m, expected.m, sizeof x.m), 0) << given;
    }
    // RotationXYZ, made of them, still equals the product of its three
    // rotations, zeros of either sign included.
    const float triples[][3] = {{0.0f, kPi, -0.7f},          {negativeZero, 0.0f, negativeZero},
                                {0.3f, negativeZero, 0.0f},  {negativeZero, -1.2f, 2.5f},
                                {-0.4f, 0.9f, negativeZero}, {79.99f, -3.0f, 1000.5f}};
    for (const auto& t : triples) {
        CMat4 x, y, z, xyz;
        x.RotationX(t[0]), y.RotationY(t[1]), z.RotationZ(t[2]);
        x.Multiply(y), x.Multiply(z);
        xyz.RotationXYZ(t[0], t[1], t[2]);
        EXPECT_EQ(std::memcmp(x.m, xyz.m, sizeof x.m), 0) << t[0] << " " << t[1] << " " << t[2];
    }
}

TEST(Matrix, InverseUndoesTheMatrixAndLeavesASingularOneAlone)
{
    CMat4 m;
    m.RotationXYZ(0.3f, -1.1f, 2.0f);
    CMat4 t;
    t.Translation(4, -2, 7);
    // The factors multiply to 1 x 2 x 0.5 = 1, so the determinant stays near 1 and the inverse
    // loses little precision.
    m.Multiply(CMat4::FromScaling(1, 2, 0.5f));
    m.Multiply(t);
    CMat4 product = m;
    product.Multiply(m.GetInverse());
    ExpectNear(product, CMat4(), 1e-5f, "M x inverse(M)");

    // Row 1 is twice row 0, which makes the determinant zero, and with such small whole numbers it
    // comes out as exactly 0.
    const CMat4 singular = Rows({1, 2, 3, 0, 2, 4, 6, 0, 1, 1, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(singular.Determinant(), 0.0f);
    CMat4 kept = singular;
    kept.Invert(0.0f);
    ExpectNear(kept, singular, 0, "Invert(0)");
    ExpectNear(singular.GetInverse(), singular, 0, "GetInverse of a singular matrix");
    // NaN is not equal to zero, so a plain test for zero would let it through and fill the matrix
    // with NaN.
    kept.Invert(std::nanf(""));
    ExpectNear(kept, singular, 0, "Invert(NaN)");
}

TEST(Matrix, EulerAnglesInvertRotationXYZUpToTheSingularity)
{
    struct Case {
        float x, y, z;
    };
    // Each y lies within a quarter turn of zero, where the angles are unique up to full turns.
    // Only y is compared directly; x and z are checked through the rebuilt matrix, since pi and
    // -pi are the same turn.
    const Case cases[] = {{0.1f, 0.2f, 0.3f},  {-2.5f, 1.2f, 3.0f}, {kPi, -0.7f, -kPi + 0.01f},
                          {0.0f, -1.5f, 1.0f}, {1.0f, 0.0f, 0.0f},  {-0.4f, 0.9f, -2.9f}};
    for (const Case& c : cases) {
        CMat4 m;
        m.RotationXYZ(c.x, c.y, c.z);
        const CVec3 angles = m.GetEulerAngles(0);
        CMat4 again;
        again.SetRotationVec(angles);
        ExpectNear(again, m, 1e-5f, "rotation rebuilt from its angles");
        EXPECT_NEAR(angles.y, c.y, 1e-4f) << c.x << " " << c.y << " " << c.z;
    }
    // At y = pi/2 the X and Z turns act about one axis: z is 0 and x holds both.
    CMat4 m;
    m.RotationXYZ(0.5f, kPi / 2, 0.25f);
    const CVec3 angles = m.GetEulerAngles(0);
    EXPECT_EQ(angles.z, 0.0f);
    // The sine is flat near pi/2: a rounding of 6e-8 in it moves the angle by about sqrt(2 x 6e-8)
    // = 3.5e-4, too much for the 1e-4 used above.
    EXPECT_NEAR(angles.y, kPi / 2, 1e-3f);
    CMat4 again;
    again.SetRotationVec(angles);
    ExpectNear(again, m, 1e-3f, "rotation at the singularity");
}

TEST(Quaternion, SlerpEndsShorterArcAndOppositeQuaternions)
{
    // Quaternions hold half angles: q1 turns by 0.4 about Z and q2 by 1.0 about X.
    CQuat q1{0, 0, std::sin(0.2f), std::cos(0.2f)};
    CQuat q2{std::sin(0.5f), 0, 0, std::cos(0.5f)};
    CQuat out;
    QuatSlerp(out, q1, q2, 0);
    EXPECT_NEAR(out.z, q1.z, 1e-6f);
    EXPECT_NEAR(out.w, q1.w, 1e-6f);
    QuatSlerp(out, q1, q2, 1);
    EXPECT_NEAR(out.x, q2.x, 1e-6f);
    EXPECT_NEAR(out.w, q2.w, 1e-6f);

    // The dot product with q1 is about -0.98 x 0.88 = -0.86; being negative, it makes the slerp
    // flip one end.
    const CQuat negated{-q2.x, -q2.y, -q2.z, -q2.w};
    QuatSlerp(out, q1, negated, 1);
    EXPECT_NEAR(out.x, q2.x, 1e-6f) << "the shorter arc ends at -q2";
    EXPECT_NEAR(out.w, q2.w, 1e-6f);

    // Once flipped, both ends coincide and the sine of the angle between them is 0, so dividing by
    // it would give NaN. The result must be q1 at each t.
    const CQuat opposite{-q1.x, -q1.y, -q1.z, -q1.w};
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        QuatSlerp(out, q1, opposite, t);
        EXPECT_NEAR(out.z, q1.z, 1e-6f) << t;
        EXPECT_NEAR(out.w, q1.w, 1e-6f) << t;
    }
}

TEST(Quaternion, FromMatrixOfToMatrixGivesTheQuaternionBackIncludingHalfTurns)
{
    const float h = std::sqrt(0.5f);
    // The half turns have w = 0, so w cannot serve as a divisor when the quaternion is read back;
    // the largest component differs from case to case. In the last one the squares of x, y and z
    // sum to 0.51, leaving w = 0.7.
    const CQuat cases[] = {{0, 0, 0, 1},
                           {1, 0, 0, 0},
                           {0, 1, 0, 0},
                           {0, 0, 1, 0},
                           {h, h, 0, 0},
                           {0.5f, 0.5f, 0.5f, 0.5f},
                           {0.1f, -0.7f, 0.1f, std::sqrt(1 - 0.51f)}};
    for (const CQuat& q : cases) {
        CMat4 m;
        q.ToMatrix(m);
        CQuat back;
        back.FromMatrix(m);
        // q and -q are the same rotation, so either may come back; the sign of the dot product
        // lines them up first.
        const float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * back.x, q.x, 1e-5f);
        EXPECT_NEAR(sign * back.y, q.y, 1e-5f);
        EXPECT_NEAR(sign * back.z, q.z, 1e-5f);
        EXPECT_NEAR(sign * back.w, q.w, 1e-5f);
    }
}

TEST(Matrix, DirectionRollOrthonormalizeAndZeroVectors)
{
    CMat4 m;
    m.SetDirectionRoll(CVec3(0, 0, 0), 30);
    CMat4 rz;
    rz.RotationZ(30 * kDegreesToRadians);
    ExpectNear(m, rz, 1e-6f, "no direction: a roll about Z");

    m.SetDirectionRoll(CVec3(0, 5, 0), 0);
    // Row 2 is the direction at unit length, so the 5 drops out.
    ExpectNear(m, Rows({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}), 1e-6f, "straight up");

    // Rows 1 and 2 are 45 degrees apart, with cosine 2 / (2 x sqrt(2)) = 0.707, which must survive
    // as only row 0 is turned.
    CMat4 skew = Rows({3, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1});
    skew.Orthonormalize();
    const CVec3 x(skew.m[0], skew.m[1], skew.m[2]), y(skew.m[4], skew.m[5], skew.m[6]),
        z(skew.m[8], skew.m[9], skew.m[10]);
    EXPECT_NEAR(x.Dot(y), 0, 1e-6f);
    EXPECT_NEAR(x.Dot(z), 0, 1e-6f);
    EXPECT_NEAR(y.Dot(z), std::sqrt(0.5f), 1e-6f) << "rows 1 and 2 keep their angle";

    // Starting from 7 shows that Normalize writes the zeros rather than leaving the output alone.
    CVec3 zero, out(7, 7, 7);
    zero.Normalize(out);
    EXPECT_EQ(out.LengthSquared(), 0.0f);
    zero.NormalizeInPlace();
    EXPECT_EQ(zero.LengthSquared(), 0.0f);
}

TEST(D3dxOracle, ProductsInversesRotationsAndSlerpAgree)
{
    D3dx d3dx;
    auto multiply = d3dx.Get<MatrixMultiply>("D3DXMatrixMultiply");
    auto inverse = d3dx.Get<MatrixInverse>("D3DXMatrixInverse");
    auto rotationX = d3dx.Get<MatrixRotation>("D3DXMatrixRotationX");
    auto rotationY = d3dx.Get<MatrixRotation>("D3DXMatrixRotationY");
    auto rotationZ = d3dx.Get<MatrixRotation>("D3DXMatrixRotationZ");
    auto fromQuaternion = d3dx.Get<MatrixRotationQuaternion>("D3DXMatrixRotationQuaternion");
    auto slerp = d3dx.Get<QuaternionSlerp>("D3DXQuaternionSlerp");
    // Stops the test here if the library or one entry point is absent, before a null pointer is
    // called.
    ASSERT_TRUE(multiply && inverse && rotationX && rotationY && rotationZ && fromQuaternion && slerp)
        << "d3dx9_43.dll of Wine";

    CMat4 a;
    a.RotationXYZ(0.4f, -0.9f, 1.3f);
    CMat4 t;
    t.Translation(1, -2, 3);
    a.Multiply(CMat4::FromScaling(2, 1, 0.5f));
    a.Multiply(t);
    CMat4 b = Rows({1, 0.5f, 0, 0, -1, 2, 0.25f, 0, 0, 0, 3, 0, 4, 5, 6, 1});
    float expected[16];
    multiply(expected, a.m, b.m);
    CMat4 product = a;
    product.Multiply(b);
    ExpectNear(product, *reinterpret_cast<tagMatrix*>(expected), 1e-4f, "product");

    float det = 0;
    // D3DX returns null for a matrix it cannot invert, leaving nothing to compare.
    ASSERT_NE(inverse(expected, &det, a.m), nullptr);
    ExpectNear(a.GetInverse(), *reinterpret_cast<tagMatrix*>(expected), 1e-4f, "inverse");

    float rx[16], ry[16], rz[16], xyz[16];
    rotationX(rx, 0.7f);
    rotationY(ry, -0.2f);
    rotationZ(rz, 2.2f);
    multiply(xyz, rx, ry);
    multiply(xyz, xyz, rz);
    CMat4 ours;
    ours.RotationXYZ(0.7f, -0.2f, 2.2f);
    ExpectNear(ours, *reinterpret_cast<tagMatrix*>(xyz), 1e-5f, "RotationXYZ");

    // Each w completes a unit quaternion: 0.04 + 0.01 + 0.09 = 0.14 here. ToMatrix does not
    // normalise, so this matters.
    const CQuat q1{0.2f, 0.1f, -0.3f, std::sqrt(1 - 0.14f)};
    const CQuat q2{-0.5f, 0.5f, 0.1f, std::sqrt(1 - 0.51f)};
    float rotation[16];
    // Passing the address of x relies on CQuat keeping x, y, z, w in that order with nothing
    // between.
    fromQuaternion(rotation, &q1.x);
    CMat4 fromQ;
    q1.ToMatrix(fromQ);
    ExpectNear(fromQ, *reinterpret_cast<tagMatrix*>(rotation), 1e-5f, "quaternion to matrix");
    for (float s : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        float theirs[4];
        slerp(theirs, &q1.x, &q2.x, s);
        CQuat mine;
        QuatSlerp(mine, q1, q2, s);
        EXPECT_NEAR(mine.x, theirs[0], 1e-5f) << s;
        EXPECT_NEAR(mine.y, theirs[1], 1e-5f) << s;
        EXPECT_NEAR(mine.z, theirs[2], 1e-5f) << s;
        EXPECT_NEAR(mine.w, theirs[3], 1e-5f) << s;
    }
}

} // namespace
} // namespace kinovane
