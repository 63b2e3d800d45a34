#include "KitMath.h"

#include "math/Math3d.h"

#include <emmintrin.h>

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

void Matrix4sFromEulerRad(float* out, const float* angles, std::size_t angleStride, std::size_t count) noexcept
{
    const __m128 limit = _mm_set1_ps(kWideAngleLimit);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    auto within = [&](__m128 a) { return _mm_cmple_ps(_mm_and_ps(a, magnitude), limit); };
    // Four matrices at m, or the first n of them; a NaN is not within the limit.
    auto four = [&](float* m, __m128 ax, __m128 ay, __m128 az, std::size_t n) {
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(within(ax), within(ay)), within(az))) != 0xf) {
            float lanes[3][4];
            _mm_storeu_ps(lanes[0], ax);
            _mm_storeu_ps(lanes[1], ay);
            _mm_storeu_ps(lanes[2], az);
            for (std::size_t i = 0; i < n; ++i)
                Matrix4FromEulerRad(m + 16 * i, lanes[0][i], lanes[1][i], lanes[2][i]);
        } else if (n == 4) {
            FourFromEulerRad(m, ax, ay, az);
        } else {
            float matrices[64];
            FourFromEulerRad(matrices, ax, ay, az);
            std::memcpy(m, matrices, n * 16 * sizeof(float));
        }
    };
    const std::size_t s = angleStride;
    std::size_t start = 0;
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
        for (std::size_t i = 0; start + i < count; ++i)
            for (std::size_t axis = 0; axis < 3; ++axis)
                lanes[axis][i] = angles[(start + i) * s + axis];
        four(out + start * 16, _mm_loadu_ps(lanes[0]), _mm_loadu_ps(lanes[1]), _mm_loadu_ps(lanes[2]), count - start);
    }
}

void Matrix4RotationX(float* m, float degrees) noexcept
{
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
    return row == 1 ? matrix.GetAxisY() : matrix.GetAxisZ();
}

float Matrix4Determinant(const float* m) noexcept
{
    return Load(m).Determinant();
}

void Matrix4Inverse(float* m, float determinant) noexcept
{
    CMat4 matrix = Load(m);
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
    return {float(v[0]), float(v[1]), float(v[2])};
}

} // namespace kinovane::kit
