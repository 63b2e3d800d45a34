// The matrix helpers the format readers and writers share beyond the
// character model's own. Matrices are 4 x 4 floats stored row by row with
// row vectors: a point transforms as x·row0 + y·row1 + z·row2 + row3, and a
// product A × B applies A first.
#pragma once

namespace kinovane::kit {

using Matrix4 = float[16];

void Matrix4Identity(float* m) noexcept;
// m = m × b, computed into a temporary first, so b may be m.
void Matrix4Multiply(float* m, const float* b) noexcept;
void Matrix4RotationXRad(float* m, float a) noexcept;
void Matrix4RotationYRad(float* m, float a) noexcept;
void Matrix4RotationZRad(float* m, float a) noexcept;
// RotationX(x) × RotationY(y) × RotationZ(z), radians.
void Matrix4FromEulerRad(float* m, float x, float y, float z) noexcept;

// Euler angles of the rotation part of m, in radians, by the order code:
// bit 0 rotating frame, bit 1 repetition, bit 2 odd parity, bits 3-4 the
// first axis (X, Y, Z, X). Order 0 is x, y, z about the static axes, the
// inverse of Matrix4FromEulerRad.
void Matrix4ToEuler(const float* m, float angles[3], int order) noexcept;

} // namespace kinovane::kit
