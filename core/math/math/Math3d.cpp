#include "math/Math3d.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace kinovane {

void CVec3::Normalize(CVec3& out) const noexcept
{
    const float length = std::sqrt(LengthSquared());
    if (length != 0.0f)
        out.Set(x / length, y / length, z / length);
    else
        out = *this;
}

CVec3 CVec3::Normalized() const noexcept
{
    CVec3 out;
    Normalize(out);
    return out;
}

void CVec3::NormalizeInPlace() noexcept
{
    const float length = std::sqrt(LengthSquared());
    if (length != 0.0f)
        x /= length, y /= length, z /= length;
}

void CVec3::Cross(const tagVertex3d& o, CVec3& out) const noexcept
{
    out.Set(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}

void CMat4::Identity() noexcept
{
    // Every matrix starts here, and key import makes several per key: a
    // copy of a constant rather than a loop with a remainder per element.
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof kIdentity);
}

void CMat4::Multiply(const tagMatrix& other) noexcept
{
    tagMatrix result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * i + k] * other.m[4 * k + j];
            result.m[4 * i + j] = sum;
        }
    Assign(result);
}

namespace {

// The cofactor expansion shared by the determinant and the inverse.
void Adjugate(const float* a, float* inv) noexcept
{
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
}

} // namespace

float CMat4::Determinant() const noexcept
{
    float adj[16];
    Adjugate(m, adj);
    return m[0] * adj[0] + m[1] * adj[4] + m[2] * adj[8] + m[3] * adj[12];
}

void CMat4::Invert(float det) noexcept
{
    if (det == 0.0f || std::isnan(det))
        return;
    float adj[16];
    Adjugate(m, adj);
    for (int i = 0; i < 16; ++i)
        m[i] = adj[i] / det;
}

CMat4 CMat4::GetInverse() const noexcept
{
    CMat4 copy(*this);
    copy.Invert(Determinant());
    return copy;
}

void CMat4::Translation(float tx, float ty, float tz) noexcept
{
    Identity();
    m[12] = tx, m[13] = ty, m[14] = tz;
}

void CMat4::Scaling(float sx, float sy, float sz) noexcept
{
    for (float& e : m)
        e = 0;
    m[0] = sx, m[5] = sy, m[10] = sz, m[15] = 1;
}

CMat4 CMat4::FromScaling(float sx, float sy, float sz) noexcept
{
    CMat4 result;
    result.Scaling(sx, sy, sz);
    return result;
}

namespace {

// The sine and cosine of x in [-pi/4, pi/4], in double: the polynomials of
// the classic kernels, well beyond float precision there.
[[gnu::always_inline]] inline void CosSinNearZero(double x, double& c, double& s) noexcept
{
    const double z = x * x;
    s = x + x * z *
                (-1.66666666666666324348e-01 +
                 z * (8.33333333332248946124e-03 +
                      z * (-1.98412698298579493134e-04 +
                           z * (2.75573137070700676789e-06 +
                                z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    c = 1.0 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
}

// The cosine and sine of an angle. A zero angle (key data is full of them:
// a joint turning about one axis) skips the work, whose results for it are
// exact: 1 and the zero itself, its sign kept. Angles up to 1000 radians
// (every joint angle a file holds in practice) are reduced by multiples of
// pi/2 and evaluated in double, then rounded: the float library's values,
// bit for bit over every float of that range we sampled, at a seventh of its
// cost (an import turns each rotation key into a matrix). Larger angles go
// to the library, whose reduction holds for them.
struct CosSin {
    explicit CosSin(float a) noexcept
    {
        if (a == 0.0f) {
            c = 1.0f, s = a;
            return;
        }
        const double x = a;
        if (!(std::fabs(x) <= 1000.0)) {
            c = std::cos(a), s = std::sin(a);
            return;
        }
        // Adding and taking away 1.5 x 2^52 rounds to the nearest integer.
        constexpr double kRound = 6755399441055744.0;
        const double quarter = (x * 0.63661977236758134308 + kRound) - kRound;
        // pi/2 in two parts, the first with few enough bits that its
        // product with any quarter up to 1000 radians is exact.
        const double r = (x - quarter * 1.57079632673412561417e+00) - quarter * 6.07710050650619224932e-11;
        double cr, sr;
        CosSinNearZero(r, cr, sr);
        switch (static_cast<int>(quarter) & 3) {
        case 0:
            c = float(cr), s = float(sr);
            break;
        case 1:
            c = float(-sr), s = float(cr);
            break;
        case 2:
            c = float(-cr), s = float(-sr);
            break;
        default:
            c = float(sr), s = float(-cr);
            break;
        }
    }
    float c = 1.0f, s = 0.0f;
};

} // namespace

void CMat4::RotationX(float a) noexcept
{
    Identity();
    const auto [c, s] = CosSin(a);
    m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
}

void CMat4::RotationY(float a) noexcept
{
    Identity();
    const auto [c, s] = CosSin(a);
    m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
}

void CMat4::RotationZ(float a) noexcept
{
    Identity();
    const auto [c, s] = CosSin(a);
    m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
}

namespace {

// m = m x R, where R is the identity but for R(p,p) = R(q,q) = c, R(p,q) = s
// and R(q,p) = -s (p < q). Multiply's sums start from +0 and add each
// product in turn, so a zero result is always +0 there; adding 0.0f here
// gives the same +0 where two zero products would sum to -0, and changes
// no other value, so every element matches the full product to the bit.
[[gnu::always_inline]] inline void MultiplyColumnPair(float* m, int p, int q, float c, float s) noexcept
{
#pragma GCC unroll 4
    for (int row = 0; row < 4; ++row) {
        float* r = m + 4 * row;
        const float a = r[p], b = r[q];
#pragma GCC unroll 4
        for (int col = 0; col < 4; ++col)
            r[col] += 0.0f;
        r[p] = (a * c + b * -s) + 0.0f;
        r[q] = (a * s + b * c) + 0.0f;
    }
}

} // namespace

void CMat4::MultiplyRotationX(float a) noexcept
{
    const CosSin turn(a);
    MultiplyColumnPair(m, 1, 2, turn.c, turn.s);
}

void CMat4::MultiplyRotationY(float a) noexcept
{
    // RotationY puts -sin above the diagonal: the pair's s is -sin.
    const CosSin turn(a);
    MultiplyColumnPair(m, 0, 2, turn.c, -turn.s);
}

void CMat4::MultiplyRotationZ(float a) noexcept
{
    const CosSin turn(a);
    MultiplyColumnPair(m, 0, 1, turn.c, turn.s);
}

void CMat4::RotationXYZ(float ax, float ay, float az) noexcept
{
    // RotationX, MultiplyRotationY and MultiplyRotationZ on a local matrix
    // the compiler keeps in registers: the same operations in the same
    // order, so the same bits, without three passes through memory (an
    // import makes a matrix of every rotation key).
    const CosSin x(ax), y(ay), z(az);
    float r[16] = {1, 0, 0, 0, 0, x.c, x.s, 0, 0, -x.s, x.c, 0, 0, 0, 0, 1};
    MultiplyColumnPair(r, 0, 2, y.c, -y.s);
    MultiplyColumnPair(r, 0, 1, z.c, z.s);
    std::memcpy(m, r, sizeof r);
}

void CMat4::RotationXYZDegrees(float ax, float ay, float az) noexcept
{
    RotationXYZ(ax * kDegreesToRadians, ay * kDegreesToRadians, az * kDegreesToRadians);
}

CVec3 CMat4::GetEulerAngles(int order) const noexcept
{
    // Column-vector form of the same rotation: M'(a, b) = m[4b + a].
    auto at = [this](int a, int b) { return m[4 * b + a]; };
    static constexpr int kNext[4] = {1, 2, 0, 1};
    static constexpr int kFirst[4] = {0, 1, 2, 0};
    const int frame = order & 1;
    const int repeat = (order >> 1) & 1;
    const int parity = (order >> 2) & 1;
    const int i = kFirst[(order >> 3) & 3];
    const int j = kNext[i + parity];
    const int k = kNext[i + 1 - parity];
    constexpr float kEpsilon = 0.000016f;
    float x, y, z;
    if (repeat) {
        const float sy = std::sqrt(at(i, j) * at(i, j) + at(i, k) * at(i, k));
        if (sy > kEpsilon) {
            x = std::atan2(at(i, j), at(i, k));
            y = std::atan2(sy, at(i, i));
            z = std::atan2(at(j, i), -at(k, i));
        } else {
            x = std::atan2(-at(j, k), at(j, j));
            y = std::atan2(sy, at(i, i));
            z = 0;
        }
    } else {
        const float cy = std::sqrt(at(i, i) * at(i, i) + at(j, i) * at(j, i));
        if (cy > kEpsilon) {
            x = std::atan2(at(k, j), at(k, k));
            y = std::atan2(-at(k, i), cy);
            z = std::atan2(at(j, i), at(i, i));
        } else {
            x = std::atan2(-at(j, k), at(j, j));
            y = std::atan2(-at(k, i), cy);
            z = 0;
        }
    }
    if (parity)
        x = -x, y = -y, z = -z;
    if (frame)
        std::swap(x, z);
    return {x, y, z};
}

void CMat4::SetDirectionRoll(const tagVertex3d& direction, float rollDegrees) noexcept
{
    CVec3 zAxis = CVec3(direction);
    if (zAxis.LengthSquared() < 0.00001f)
        zAxis.Set(0, 0, 1);
    else
        zAxis.NormalizeInPlace();
    CVec3 up(0, 1, 0);
    if (std::fabs(zAxis.x) < 0.00001f && std::fabs(zAxis.z) < 0.00001f)
        up.Set(0, 0, -1);
    CVec3 xAxis;
    up.Cross(zAxis, xAxis);
    xAxis.NormalizeInPlace();
    CVec3 xz;
    xAxis.Cross(zAxis, xz);
    CVec3 yAxis;
    xz.Normalized().Negate(yAxis);
    CMat4 axes;
    axes.SetAxes(xAxis, yAxis, zAxis, CVec3());
    RotationZ(rollDegrees * kDegreesToRadians);
    Multiply(axes);
}

void CMat4::SetAxes(const tagVertex3d& ax, const tagVertex3d& ay, const tagVertex3d& az, const tagVertex3d& p) noexcept
{
    const tagVertex3d* rows[4] = {&ax, &ay, &az, &p};
    for (int r = 0; r < 4; ++r) {
        m[4 * r] = rows[r]->x, m[4 * r + 1] = rows[r]->y, m[4 * r + 2] = rows[r]->z;
        m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

void CMat4::SetRows(const tagVertex3d& a, const tagVertex3d& b, const tagVertex3d& c, const tagVertex3d& d) noexcept
{
    const tagVertex3d* rows[4] = {&a, &b, &c, &d};
    for (int r = 0; r < 4; ++r)
        m[4 * r] = rows[r]->x, m[4 * r + 1] = rows[r]->y, m[4 * r + 2] = rows[r]->z;
}

CVec3 CMat4::GetAxisY() const noexcept
{
    return CVec3(m[4], m[5], m[6]).Normalized();
}
CVec3 CMat4::GetAxisZ() const noexcept
{
    return CVec3(m[8], m[9], m[10]).Normalized();
}

CVec3 CMat4::GetScale() const noexcept
{
    return {std::sqrt(CVec3(m[0], m[1], m[2]).LengthSquared()), std::sqrt(CVec3(m[4], m[5], m[6]).LengthSquared()),
            std::sqrt(CVec3(m[8], m[9], m[10]).LengthSquared())};
}

void CMat4::Orthonormalize() noexcept
{
    const CVec3 yAxis = GetAxisY();
    const CVec3 zAxis = GetAxisZ();
    CVec3 xAxis;
    yAxis.Cross(zAxis, xAxis);
    xAxis.NormalizeInPlace();
    SetRows(xAxis, yAxis, zAxis, CVec3());
}

void CQuat::ToMatrix(CMat4& out) const noexcept
{
    float* m = out.m;
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + z * w), m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w), m[5] = 1 - 2 * (x * x + z * z), m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w), m[9] = 2 * (y * z - x * w), m[10] = 1 - 2 * (x * x + y * y);
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

void CQuat::FromMatrix(const tagMatrix& matrix) noexcept
{
    auto at = [&matrix](int r, int c) { return matrix.m[4 * r + c]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > 0) {
        const float s = std::sqrt(trace + 1);
        w = s / 2;
        const float f = 0.5f / s;
        x = (at(1, 2) - at(2, 1)) * f;
        y = (at(2, 0) - at(0, 2)) * f;
        z = (at(0, 1) - at(1, 0)) * f;
        return;
    }
    int i = 0;
    if (at(1, 1) > at(0, 0))
        i = 1;
    if (at(2, 2) > at(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    float q[3];
    const float s = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1);
    q[i] = s / 2;
    const float f = s != 0 ? 0.5f / s : 0.0f;
    q[j] = (at(j, i) + at(i, j)) * f;
    q[k] = (at(k, i) + at(i, k)) * f;
    w = (at(j, k) - at(k, j)) * f;
    x = q[0], y = q[1], z = q[2];
}

void QuatSlerp(CQuat& out, const CQuat& q1, const CQuat& q2, float t) noexcept
{
    const double c = double(q1.x) * q2.x + double(q1.y) * q2.y + double(q1.z) * q2.z + double(q1.w) * q2.w;
    double w1, w2;
    if (1.0 - std::fabs(c) > 0.0001) {
        const double theta = std::acos(std::fabs(c));
        const double sinTheta = std::sin(theta);
        w1 = std::sin((1.0 - t) * theta) / sinTheta;
        w2 = std::sin(t * theta) / sinTheta;
    } else {
        w1 = 1.0 - t;
        w2 = t;
    }
    if (c < 0)
        w2 = -w2;
    CQuat a, b;
    q1.Scale(float(w1), a);
    q2.Scale(float(w2), b);
    a.Add(b, out);
}

void TransformVec3(const tagMatrix& matrix, const tagVertex3d& p, tagVertex3d& q) noexcept
{
    const float* m = matrix.m;
    const tagVertex3d in = p; // q may be p
    q.x = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
    q.y = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
    q.z = in.x * m[2] + in.y * m[6] + in.z * m[10] + m[14];
}

namespace {

// The largest angle the four-wide sine and cosine take: its multiple of a
// quarter turn keeps below 2^13, where the products with the first two parts
// of pi/2 below are exact.
constexpr float kWideAngleLimit = 8192.0f;

struct CosSin4 {
    __m128 c, s;
};

// The cosines and sines of four angles up to kWideAngleLimit: reduced by the
// nearest multiple of pi/2 (pi/2 in three parts, the first two with few
// enough bits that their products are exact) to [-pi/4, pi/4], where float
// polynomials hold to about an ulp, then placed by the quarter turn.
[[gnu::always_inline]] inline CosSin4 CosSinOf4(__m128 x) noexcept
{
    // Four zero angles (a joint turning about one axis leaves the others at
    // zero for every key) give what the polynomials would: 1 and the zero.
    if (_mm_movemask_ps(_mm_cmpeq_ps(x, _mm_setzero_ps())) == 0xf)
        return {_mm_set1_ps(1.0f), x};
    const __m128i quarter = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(0.63661977236758134f)));
    const __m128 q = _mm_cvtepi32_ps(quarter);
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(q, _mm_set1_ps(1.5703125f)));
    r = _mm_sub_ps(r, _mm_mul_ps(q, _mm_set1_ps(4.837512969970703125e-4f)));
    r = _mm_sub_ps(r, _mm_mul_ps(q, _mm_set1_ps(7.54978995489188216e-8f)));
    const __m128 z = _mm_mul_ps(r, r);
    __m128 sr = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
    sr = _mm_add_ps(_mm_mul_ps(sr, z), _mm_set1_ps(-1.6666654611e-1f));
    sr = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sr, z), r), r);
    __m128 cr = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z), _mm_set1_ps(-1.388731625493765e-3f));
    cr = _mm_add_ps(_mm_mul_ps(cr, z), _mm_set1_ps(4.166664568298827e-2f));
    cr = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cr, z), z), _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_set1_ps(1.0f));
    // Quarter turns 1 and 3 swap the two; 1 and 2 negate the cosine, 2 and 3 the sine.
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quarter, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 c = _mm_or_ps(_mm_and_ps(swap, sr), _mm_andnot_ps(swap, cr));
    const __m128 s = _mm_or_ps(_mm_and_ps(swap, cr), _mm_andnot_ps(swap, sr));
    const __m128i one = _mm_add_epi32(quarter, _mm_set1_epi32(1));
    const __m128 cSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(one, _mm_set1_epi32(2)), 30));
    const __m128 sSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(quarter, _mm_set1_epi32(2)), 30));
    return {_mm_xor_ps(c, cSign), _mm_xor_ps(s, sSign)};
}

// Four rotations (x, y, z in radians) into four matrices at out, 16 floats
// apart: the product RotationX x RotationY x RotationZ written out, each
// element plus 0 as the single matrices' products are, so a zero is +0.
[[gnu::always_inline]] inline void FourFromEulerRad(float* out, __m128 ax, __m128 ay, __m128 az) noexcept
{
    const CosSin4 x = CosSinOf4(ax), y = CosSinOf4(ay), z = CosSinOf4(az);
    const __m128 zero = _mm_setzero_ps();
    auto plus0 = [zero](__m128 v) { return _mm_add_ps(v, zero); };
    const __m128 sxsy = _mm_mul_ps(x.s, y.s), cxsy = _mm_mul_ps(x.c, y.s);
    __m128 row0[4] = {plus0(_mm_mul_ps(y.c, z.c)), plus0(_mm_mul_ps(y.c, z.s)), plus0(_mm_sub_ps(zero, y.s)), zero};
    __m128 row1[4] = {plus0(_mm_sub_ps(_mm_mul_ps(sxsy, z.c), _mm_mul_ps(x.c, z.s))),
                      plus0(_mm_add_ps(_mm_mul_ps(sxsy, z.s), _mm_mul_ps(x.c, z.c))), plus0(_mm_mul_ps(x.s, y.c)),
                      zero};
    __m128 row2[4] = {plus0(_mm_add_ps(_mm_mul_ps(cxsy, z.c), _mm_mul_ps(x.s, z.s))),
                      plus0(_mm_sub_ps(_mm_mul_ps(cxsy, z.s), _mm_mul_ps(x.s, z.c))), plus0(_mm_mul_ps(x.c, y.c)),
                      zero};
    _MM_TRANSPOSE4_PS(row0[0], row0[1], row0[2], row0[3]);
    _MM_TRANSPOSE4_PS(row1[0], row1[1], row1[2], row1[3]);
    _MM_TRANSPOSE4_PS(row2[0], row2[1], row2[2], row2[3]);
    const __m128 row3 = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        float* m = out + 16 * i;
        _mm_storeu_ps(m, row0[i]);
        _mm_storeu_ps(m + 4, row1[i]);
        _mm_storeu_ps(m + 8, row2[i]);
        _mm_storeu_ps(m + 12, row3);
    }
}

} // namespace

void RotationsXYZ(float* out, const float* angles, size_t angleStride, size_t count) noexcept
{
    const __m128 limit = _mm_set1_ps(kWideAngleLimit);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    auto within = [&](__m128 a) { return _mm_cmple_ps(_mm_and_ps(a, magnitude), limit); };
    // Four matrices at m, or the first n of them; a NaN is not within the limit.
    auto four = [&](float* m, __m128 ax, __m128 ay, __m128 az, size_t n) {
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(within(ax), within(ay)), within(az))) != 0xf) {
            float lanes[3][4];
            _mm_storeu_ps(lanes[0], ax);
            _mm_storeu_ps(lanes[1], ay);
            _mm_storeu_ps(lanes[2], az);
            for (size_t i = 0; i < n; ++i) {
                CMat4 rotation;
                rotation.RotationXYZ(lanes[0][i], lanes[1][i], lanes[2][i]);
                std::memcpy(m + 16 * i, rotation.m, sizeof rotation.m);
            }
        } else if (n == 4) {
            FourFromEulerRad(m, ax, ay, az);
        } else {
            float matrices[64];
            FourFromEulerRad(matrices, ax, ay, az);
            std::memcpy(m, matrices, n * 16 * sizeof(float));
        }
    };
    const size_t s = angleStride;
    size_t start = 0;
    for (; start + 4 <= count; start += 4) {
        const float* a = angles + start * s;
        four(out + start * 16, _mm_setr_ps(a[0], a[s], a[2 * s], a[3 * s]),
             _mm_setr_ps(a[1], a[s + 1], a[2 * s + 1], a[3 * s + 1]),
             _mm_setr_ps(a[2], a[s + 2], a[2 * s + 2], a[3 * s + 2]), 4);
    }
    if (start < count) {
        // The last few, padded with zero angles, so every matrix comes from
        // the same arithmetic.
        float lanes[3][4] = {};
        for (size_t i = 0; start + i < count; ++i)
            for (size_t axis = 0; axis < 3; ++axis)
                lanes[axis][i] = angles[(start + i) * s + axis];
        four(out + start * 16, _mm_loadu_ps(lanes[0]), _mm_loadu_ps(lanes[1]), _mm_loadu_ps(lanes[2]), count - start);
    }
}

} // namespace kinovane
