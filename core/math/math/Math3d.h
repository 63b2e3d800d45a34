// Vectors, matrices and quaternions of the character model. Matrices are
// row-major for row vectors: a point is the row (x, y, z, 1) times the
// matrix, rows 0 to 2 are the images of the axes and row 3 the translation;
// A x B applies A first. Plain value types: nothing allocates or locks.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

inline constexpr float kDegreesToRadians = 0.017453292519944444f;

struct CVec3 : tagVertex3d {
    CVec3() noexcept : tagVertex3d{0, 0, 0} {}
    CVec3(float ax, float ay, float az) noexcept : tagVertex3d{ax, ay, az} {}
    CVec3(const tagVertex3d& v) noexcept : tagVertex3d(v) {}

    void Set(float ax, float ay, float az) noexcept { x = ax, y = ay, z = az; }
    void Assign(const tagVertex3d& v) noexcept { x = v.x, y = v.y, z = v.z; }
    void Add(const tagVertex3d& v) noexcept { x += v.x, y += v.y, z += v.z; }
    void Negate(CVec3& out) const noexcept { out.Set(-x, -y, -z); }
    float LengthSquared() const noexcept { return x * x + y * y + z * z; }
    // A zero vector stays zero.
    void Normalize(CVec3& out) const noexcept;
    CVec3 Normalized() const noexcept;
    void NormalizeInPlace() noexcept;
    void Cross(const tagVertex3d& o, CVec3& out) const noexcept;
    float Dot(const tagVertex3d& o) const noexcept { return z * o.z + y * o.y + x * o.x; }
};

struct CMat4 : tagMatrix {
    CMat4() noexcept { Identity(); }
    CMat4(const tagMatrix& m) noexcept : tagMatrix(m) {}

    float& operator()(int row, int col) noexcept { return m[4 * row + col]; }
    float operator()(int row, int col) const noexcept { return m[4 * row + col]; }

    void Identity() noexcept;
    void Assign(const tagMatrix& other) noexcept { *static_cast<tagMatrix*>(this) = other; }
    // this = this x other; other may be this.
    void Multiply(const tagMatrix& other) noexcept;
    float Determinant() const noexcept;
    // this = adjugate / det; a zero (or NaN) det leaves the matrix unchanged.
    void Invert(float det) noexcept;
    // A singular matrix comes back as an unchanged copy.
    CMat4 GetInverse() const noexcept;
    void Translation(float tx, float ty, float tz) noexcept;
    void Scaling(float sx, float sy, float sz) noexcept;
    static CMat4 FromScaling(float sx, float sy, float sz) noexcept;
    void RotationX(float a) noexcept;
    void RotationY(float a) noexcept;
    void RotationZ(float a) noexcept;
    // this = this x RotationX(a) (Y, Z), equal to the full product to the bit
    // for finite values, zeros' signs included, in a quarter of the work: a
    // rotation about one axis mixes only two columns.
    void MultiplyRotationX(float a) noexcept;
    void MultiplyRotationY(float a) noexcept;
    void MultiplyRotationZ(float a) noexcept;
    // RotationX(ax) x RotationY(ay) x RotationZ(az): about the fixed axes X, then Y, then Z.
    void RotationXYZ(float ax, float ay, float az) noexcept;
    void SetRotationVec(const tagVertex3d& v) noexcept { RotationXYZ(v.x, v.y, v.z); }
    void RotationXYZDegrees(float ax, float ay, float az) noexcept;
    // Euler angles of the rotation part; order 0 inverts RotationXYZ.
    CVec3 GetEulerAngles(int order) const noexcept;
    // A rotation whose Z axis runs along the direction, rolled about it.
    void SetDirectionRoll(const tagVertex3d& direction, float rollDegrees) noexcept;
    void SetAxes(const tagVertex3d& ax, const tagVertex3d& ay, const tagVertex3d& az, const tagVertex3d& p) noexcept;
    // The first three elements of each row; the fourth column stays.
    void SetRows(const tagVertex3d& a, const tagVertex3d& b, const tagVertex3d& c, const tagVertex3d& d) noexcept;
    CVec3 GetAxisY() const noexcept;
    CVec3 GetAxisZ() const noexcept;
    CVec3 GetScale() const noexcept;
    // Row 0 made perpendicular to rows 1 and 2, which are only normalised.
    void Orthonormalize() noexcept;
};

struct CQuat {
    float x = 0, y = 0, z = 0, w = 1;

    void Identity() noexcept { x = y = z = 0, w = 1; }
    void Assign(const CQuat& q) noexcept { *this = q; }
    void Scale(float f, CQuat& out) const noexcept { out = {f * x, f * y, f * z, f * w}; }
    void Add(const CQuat& q, CQuat& out) const noexcept { out = {x + q.x, y + q.y, z + q.z, w + q.w}; }
    // The rotation of a unit quaternion; not normalised first.
    void ToMatrix(CMat4& out) const noexcept;
    // From the upper-left 3 x 3 of m.
    void FromMatrix(const tagMatrix& m) noexcept;
};

// From q1 (t = 0) to q2 (t = 1) along the shorter arc; not renormalised.
void QuatSlerp(CQuat& out, const CQuat& q1, const CQuat& q2, float t) noexcept;

// The matrices RotationXYZ(x, y, z) of `count` angle triples, row-major at
// out + i x 16, the angles of triple i at angles + i x angleStride. Four at a
// time with a float sine and cosine of the four triples' angles side by side
// (an importer turns each rotation key into a matrix): RotationXYZ's
// matrices within float rounding, their row and column 3 exact. A four with
// an angle beyond 8192 radians, or one that is not finite, is made one by
// one by RotationXYZ.
void RotationsXYZ(float* out, const float* angles, size_t angleStride, size_t count) noexcept;

// q = (p, 1) x M, no division by w.
void TransformVec3(const tagMatrix& matrix, const tagVertex3d& p, tagVertex3d& q) noexcept;

} // namespace kinovane
