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

void Matrix4ToEuler(const float* m, float angles[3], int order) noexcept
{
    const CVec3 euler = Load(m).GetEulerAngles(order);
    angles[0] = euler.x;
    angles[1] = euler.y;
    angles[2] = euler.z;
}

} // namespace kinovane::kit
