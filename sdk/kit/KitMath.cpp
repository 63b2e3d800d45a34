/*
 * Puts the character model's matrix, vector and quaternion operations behind free functions over
 * plain float arrays. Most matrix calls load the sixteen floats into a CMat4, or build one, run a
 * single model operation on it and store the result, so the caller's array is written only once
 * the result is complete. The point transform and some of the vector helpers work on the
 * components directly. No state is kept between calls, and the pointers must be valid, as they are
 * used unchecked.
 */
#include "KitMath.h"

#include "math/Math3d.h"

#include <cstring>

// The kit's matrices are the character model's, as plain arrays: every
// operation is the model's own, so a plug-in's rotations and angles agree
// with the ones the model computes.
namespace kinovane::kit {

namespace {

CMat4 Load(const float* m) noexcept
{
    // Straight from the values: an identity first would be overwritten.
    tagMatrix values;
    std::memcpy(values.m, m, sizeof values.m);
    return CMat4(values);
}

void Store(const CMat4& matrix, float* m) noexcept
{
    std::memcpy(m, matrix.m, sizeof matrix.m);
}

} // namespace

void Matrix4Identity(float* m) noexcept
{
    Store(CMat4(), m);
}

void Matrix4Copy(float* m, const float* source) noexcept
{
    // Unlike Load and Store this is a memmove, so source may overlap m or be m itself.
    std::memmove(m, source, sizeof(tagMatrix::m));
}

void Matrix4Translation(float* m, float x, float y, float z) noexcept
{
    CMat4 translation;
    translation.Translation(x, y, z);
    Store(translation, m);
}

void Matrix4Scaling(float* m, float x, float y, float z) noexcept
{
    Store(CMat4::FromScaling(x, y, z), m);
}

void Matrix4Multiply(float* m, const float* b) noexcept
{
    CMat4 product = Load(m);
    product.Multiply(Load(b));
    Store(product, m);
}

void Matrix4RotationXRad(float* m, float a) noexcept
{
    CMat4 rotation;
    rotation.RotationX(a);
    Store(rotation, m);
}

void Matrix4RotationYRad(float* m, float a) noexcept
{
    CMat4 rotation;
    rotation.RotationY(a);
    Store(rotation, m);
}

void Matrix4RotationZRad(float* m, float a) noexcept
{
    CMat4 rotation;
    rotation.RotationZ(a);
    Store(rotation, m);
}

void Matrix4FromEulerRad(float* m, float x, float y, float z) noexcept
{
    CMat4 rotation;
    rotation.RotationXYZ(x, y, z);
    Store(rotation, m);
}

void Matrix4sFromEulerRad(float* out, const float* angles, std::size_t angleStride, std::size_t count) noexcept
{
    RotationsXYZ(out, angles, angleStride, count);
}

void Matrix4RotationX(float* m, float degrees) noexcept
{
    // A call with 90 reaches the radian version as about 1.5708.
    Matrix4RotationXRad(m, degrees * kDegreesToRadians);
}

void Matrix4RotationY(float* m, float degrees) noexcept
{
    Matrix4RotationYRad(m, degrees * kDegreesToRadians);
}

void Matrix4RotationZ(float* m, float degrees) noexcept
{
    Matrix4RotationZRad(m, degrees * kDegreesToRadians);
}

void Matrix4FromEuler(float* m, float x, float y, float z) noexcept
{
    CMat4 rotation;
    rotation.RotationXYZDegrees(x, y, z);
    Store(rotation, m);
}

void Matrix4TransformPoint(const float* m, float x, float y, float z, float* outX, float* outY, float* outZ) noexcept
{
    // Column 3 of m is not read, so there is no division by a fourth coordinate. The three sums
    // are finished before the first output is written, so the outputs may even point into m.
    const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float pz = x * m[2] + y * m[6] + z * m[10] + m[14];
    *outX = px;
    *outY = py;
    *outZ = pz;
}

tagVertex3d Matrix4GetAxisNormalized(const float* m, int row) noexcept
{
    const CMat4 matrix = Load(m);
    // Every row value other than 1 gives the Z axis; row 0 has no case of its own.
    return row == 1 ? matrix.GetAxisY() : matrix.GetAxisZ();
}

float Matrix4Determinant(const float* m) noexcept
{
    return Load(m).Determinant();
}

void Matrix4Inverse(float* m, float determinant) noexcept
{
    CMat4 matrix = Load(m);
    // The determinant is taken on trust and not compared with m. It has to be the one of this very
    // matrix, normally from Matrix4Determinant just before the call, or the inverse comes out
    // wrongly scaled.
    matrix.Invert(determinant);
    Store(matrix, m);
}

void Matrix4ToEuler(const float* m, float angles[3], int order) noexcept
{
    const CVec3 euler = Load(m).GetEulerAngles(order);
    angles[0] = euler.x;
    angles[1] = euler.y;
    angles[2] = euler.z;
}

void QuaternionFromMatrix(const float* m, float* x, float* y, float* z, float* w) noexcept
{
    CQuat q;
    q.FromMatrix(Load(m));
    *x = q.x;
    *y = q.y;
    *z = q.z;
    *w = q.w;
}

void Vector3Set(tagVertex3d* v, float x, float y, float z) noexcept
{
    *v = {x, y, z};
}

void Vector3DivideInPlace(tagVertex3d* v, float s) noexcept
{
    // The caller must rule out s = 0, since the divisions run without a test.
    v->x /= s;
    v->y /= s;
    v->z /= s;
}

tagVertex3d Vector3Normalize(const tagVertex3d& v) noexcept
{
    return CVec3(v).Normalized();
}

void Vector3NormalizeInPlace(tagVertex3d* v) noexcept
{
    CVec3 vector(*v);
    vector.NormalizeInPlace();
    *v = vector;
}

tagVertex3d Vector3FromFbx(const double* v) noexcept
{
    // Each component is narrowed to float, so digits beyond float precision are lost.
    return {float(v[0]), float(v[1]), float(v[2])};
}

} // namespace kinovane::kit
