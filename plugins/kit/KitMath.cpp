#include "KitMath.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kinovane::kit {

void Matrix4Identity(float* m) noexcept
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix4Multiply(float* m, const float* b) noexcept
{
    float product[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[r * 4 + k] * b[k * 4 + c];
            product[r * 4 + c] = sum;
        }
    std::memcpy(m, product, sizeof product);
}

void Matrix4RotationXRad(float* m, float a) noexcept
{
    Matrix4Identity(m);
    m[5] = m[10] = std::cos(a);
    m[6] = std::sin(a);
    m[9] = -std::sin(a);
}

void Matrix4RotationYRad(float* m, float a) noexcept
{
    Matrix4Identity(m);
    m[0] = m[10] = std::cos(a);
    m[8] = std::sin(a);
    m[2] = -std::sin(a);
}

void Matrix4RotationZRad(float* m, float a) noexcept
{
    Matrix4Identity(m);
    m[0] = m[5] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
}

void Matrix4FromEulerRad(float* m, float x, float y, float z) noexcept
{
    // Worked out in double and rounded once, so that the angles read back
    // from the matrix come as close to these as floats allow.
    const double cx = std::cos(double(x)), sx = std::sin(double(x));
    const double cy = std::cos(double(y)), sy = std::sin(double(y));
    const double cz = std::cos(double(z)), sz = std::sin(double(z));
    // Rx · Ry · Rz with the rows of each factor as the header gives them.
    const double rows[3][3] = {
        {cy * cz, cy * sz, -sy},
        {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
        {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy},
    };
    Matrix4Identity(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 4 + c] = float(rows[r][c]);
}

void Matrix4ToEuler(const float* m, float angles[3], int order) noexcept
{
    // The conversion works on the matrix read by columns: element [a][b]
    // of the algorithm is m's row b, column a, because m holds row vectors.
    auto at = [m](int a, int b) { return double(m[b * 4 + a]); };
    static const int kNext[4] = {1, 2, 0, 1};
    static const int kFirst[4] = {0, 1, 2, 0};
    constexpr double kSingular = 1.6e-5;
    const bool rotating = order & 1;
    const bool repeated = (order >> 1) & 1;
    const int parity = (order >> 2) & 1;
    const int i = kFirst[(order >> 3) & 3];
    const int j = kNext[i + parity];
    const int k = kNext[i + 1 - parity];
    double x = 0, y = 0, z = 0;
    if (repeated) {
        const double sy = std::sqrt(at(i, j) * at(i, j) + at(i, k) * at(i, k));
        if (sy > kSingular) {
            x = std::atan2(at(i, j), at(i, k));
            y = std::atan2(sy, at(i, i));
            z = std::atan2(at(j, i), -at(k, i));
        } else {
            x = std::atan2(-at(j, k), at(j, j));
            y = std::atan2(sy, at(i, i));
        }
    } else {
        const double cy = std::sqrt(at(i, i) * at(i, i) + at(j, i) * at(j, i));
        if (cy > kSingular) {
            x = std::atan2(at(k, j), at(k, k));
            y = std::atan2(-at(k, i), cy);
            z = std::atan2(at(j, i), at(i, i));
        } else {
            x = std::atan2(-at(j, k), at(j, j));
            y = std::atan2(-at(k, i), cy);
        }
    }
    if (parity)
        x = -x, y = -y, z = -z;
    if (rotating)
        std::swap(x, z);
    angles[0] = float(x);
    angles[1] = float(y);
    angles[2] = float(z);
}

} // namespace kinovane::kit
