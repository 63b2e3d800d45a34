// The matrix helpers the format readers and writers share beyond the
// character model's own. Matrices are 4 x 4 floats stored row by row with
// row vectors: a point transforms as x·row0 + y·row1 + z·row2 + row3, and a
// product A × B applies A first.
#pragma once

#include "Kinovane_h.h"

#include <cstddef>

namespace kinovane::kit {

using Matrix4 = float[16];

void Matrix4Identity(float* m) noexcept;
void Matrix4Copy(float* m, const float* source) noexcept;
// Identity with row 3 = (x, y, z, 1); the diagonal (x, y, z, 1).
void Matrix4Translation(float* m, float x, float y, float z) noexcept;
void Matrix4Scaling(float* m, float x, float y, float z) noexcept;
// m = m × b, computed into a temporary first, so b may be m.
void Matrix4Multiply(float* m, const float* b) noexcept;
void Matrix4RotationXRad(float* m, float a) noexcept;
void Matrix4RotationYRad(float* m, float a) noexcept;
void Matrix4RotationZRad(float* m, float a) noexcept;
// The same from degrees (the model's own factor, 3.14159265359 / 180).
void Matrix4RotationX(float* m, float degrees) noexcept;
void Matrix4RotationY(float* m, float degrees) noexcept;
void Matrix4RotationZ(float* m, float degrees) noexcept;
// RotationX(x) × RotationY(y) × RotationZ(z), radians or degrees.
void Matrix4FromEulerRad(float* m, float x, float y, float z) noexcept;
void Matrix4FromEuler(float* m, float x, float y, float z) noexcept;
// The radian rotations of `count` angle triples at once (the model's
// RotationsXYZ): the angles (x, y, z) of rotation i at angles + i x
// angleStride, its matrix at out + i x 16; Matrix4FromEulerRad's matrices
// within float rounding, their row and column 3 exact.
void Matrix4sFromEulerRad(float* out, const float* angles, std::size_t angleStride, std::size_t count) noexcept;
// The point times m, translation included.
void Matrix4TransformPoint(const float* m, float x, float y, float z, float* outX, float* outY, float* outZ) noexcept;
// Row 1 (Y) or row 2 (Z) of m, normalised; a zero row comes back unchanged.
tagVertex3d Matrix4GetAxisNormalized(const float* m, int row) noexcept;
float Matrix4Determinant(const float* m) noexcept;
// m = adjugate(m) / determinant in place; a determinant of 0 leaves m as it is.
void Matrix4Inverse(float* m, float determinant) noexcept;

// Euler angles of the rotation part of m, in radians, by the order code:
// bit 0 rotating frame, bit 1 repetition, bit 2 odd parity, bits 3-4 the
// first axis (X, Y, Z, X). Order 0 is x, y, z about the static axes, the
// inverse of Matrix4FromEulerRad.
void Matrix4ToEuler(const float* m, float angles[3], int order) noexcept;

// The rotation part of m as a quaternion.
void QuaternionFromMatrix(const float* m, float* x, float* y, float* z, float* w) noexcept;

void Vector3Set(tagVertex3d* v, float x, float y, float z) noexcept;
void Vector3DivideInPlace(tagVertex3d* v, float s) noexcept;
// Normalised copies; a zero vector stays as it is.
tagVertex3d Vector3Normalize(const tagVertex3d& v) noexcept;
void Vector3NormalizeInPlace(tagVertex3d* v) noexcept;
// The first three components of a double vector.
tagVertex3d Vector3FromFbx(const double* v) noexcept;

} // namespace kinovane::kit
