/*
 * Builds the corner points and triangle indices of one flat unit shape, with a switch branch for
 * each outline. A branch fills the point list first and its faces then name those points by
 * position, so reordering points means rewriting the faces with them. The count and inner scale
 * are clamped on the way in, so callers may pass raw values.
 */
#include "FlatShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace kinovane::flatshapes {

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kArm = 0.33333f;

// The back face swaps the last two corners, which reverses the winding: {0, 1, 2} is followed by
// {0, 2, 1}.
void Faces(UnitShape& shape, std::initializer_list<std::array<USHORT, 3>> faces, bool twoSided)
{
    for (const auto& f : faces) {
        shape.faces.push_back(f);
        if (twoSided)
            shape.faces.push_back({f[0], f[2], f[1]});
    }
}

void Face(UnitShape& shape, int a, int b, int c, bool twoSided)
{
    Faces(shape, {{USHORT(a), USHORT(b), USHORT(c)}}, twoSided);
}

} // namespace

// The lower bound keeps 360 / n defined; at the upper one a star has 512 points, which USHORT
// indices can still name.
LONG ClampCount(LONG value) noexcept
{
    return std::clamp<LONG>(value, 1, 256);
}

// NaN needs its own test, because std::clamp would hand it back unchanged.
float ClampInnerScale(float value) noexcept
{
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

UnitShape BuildUnitShape(Outline outline, LONG count, float innerScale, bool twoSided)
{
    UnitShape shape;
    auto& p = shape.points;
    const LONG n = ClampCount(count);
    switch (outline) {
    case Outline::Polygon: {
        p.push_back({0, 0, 0});
        // The step is added up in floats, as the rim is walked.
        float angle = 0;
        const float step = 360.0f / float(n);
        for (LONG i = 0; i < n; ++i, angle += step)
            p.push_back({std::cos(angle * kDegrees), 0, std::sin(angle * kDegrees)});
        // Point 0 is the centre and the rim is 1 to n, so the last triangle must close the fan
        // separately: six sides give (0, 1, 2) to (0, 5, 6), then (0, 6, 1).
        for (LONG i = 1; i < n; ++i)
            Face(shape, 0, i, i + 1, twoSided);
        Face(shape, 0, n, 1, twoSided);
        break;
    }
    case Outline::Rectangle:
        p = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        Faces(shape, {{0, 1, 2}, {0, 2, 3}}, false);
        if (twoSided)
            Faces(shape, {{0, 2, 1}, {0, 3, 2}}, false);
        break;
    case Outline::Triangle:
        p = {{-1, 0, 0}, {1, 0, -1}, {1, 0, 1}};
        Face(shape, 0, 1, 2, twoSided);
        break;
    case Outline::Trapezoid:
        p = {{1, 0, 1}, {-1, 0, 1}, {-0.4f, 0, -1}, {0.4f, 0, -1}};
        Faces(shape, {{0, 1, 2}, {0, 2, 3}}, twoSided);
        break;
    case Outline::Arrow:
        p = {{0.3f, 0, -0.5f}, {0.3f, 0, -1}, {1, 0, 0}, {0.3f, 0, 1}, {0.3f, 0, 0.5f}, {-1, 0, 0.5f}, {-1, 0, -0.5f}};
        Faces(shape, {{0, 1, 2}, {0, 2, 4}, {4, 2, 3}, {0, 4, 5}, {0, 5, 6}}, twoSided);
        break;
    case Outline::Cross:
        // Points 0 to 7 are the arm ends, 8 to 11 the corners of the middle square, which the last
        // two faces fill.
        p = {{-kArm, 0, -1}, {kArm, 0, -1},  {1, 0, -kArm},     {1, 0, kArm},     {kArm, 0, 1},    {-kArm, 0, 1},
             {-1, 0, kArm},  {-1, 0, -kArm}, {-kArm, 0, -kArm}, {kArm, 0, -kArm}, {kArm, 0, kArm}, {-kArm, 0, kArm}};
        Faces(shape,
              {{0, 1, 9},
               {0, 9, 8},
               {9, 2, 3},
               {9, 3, 10},
               {11, 10, 4},
               {11, 4, 5},
               {7, 8, 11},
               {7, 11, 6},
               {8, 9, 10},
               {10, 11, 8}},
              twoSided);
        break;
    case Outline::Star: {
        const float s = ClampInnerScale(innerScale);
        const float step = 360.0f / float(n);
        for (LONG i = 0; i < n; ++i) {
            // Tips sit half a step off the inner corners, so tip i lies between inner corners i
            // and i + 1: with five points, tip 0 is at 36 degrees between corners at 0 and 72.
            const float a = (float(i) + 0.5f) * step * kDegrees;
            p.push_back({std::cos(a), 0, std::sin(a)});
        }
        for (LONG i = 0; i < n; ++i) {
            const float a = float(i) * step * kDegrees;
            p.push_back({s * std::cos(a), 0, s * std::sin(a)});
        }
        for (LONG i = 0; i + 1 < n; ++i)
            Face(shape, i, n + i + 1, n + i, twoSided);
        Face(shape, n - 1, n, 2 * n - 1, twoSided);
        // The inner polygon is a fan of n - 2 triangles from its first corner; five points give 5
        // + 3 = 8 front faces.
        for (LONG i = 1; i + 1 < n; ++i)
            Face(shape, n, n + i, n + i + 1, twoSided);
        break;
    }
    }
    return shape;
}

} // namespace kinovane::flatshapes
