/*
 * Computes grid lines from a radius and a spacing, as vertex pairs in pixels or as world segments.
 * Both builders ask GridIsDrawable before they append, so a refused grid leaves the output as it
 * was. Both use an odd number of lines, so that one passes through the centre from which LineColor
 * counts.
 */
#include "GridLines.h"

#include <cmath>
#include <cstdlib>

namespace kinovane {

namespace {

ULONG LineColor(const GridSettings& grid, long long index, long long centre) noexcept
{
    // The major spacing must not be 0 here; GridIsDrawable has refused that before any line is
    // coloured.
    return std::llabs(index - centre) % grid.majorSpacing == 0 ? grid.majorColor : grid.minorColor;
}

tagDeviceVertex ScreenVertex(float x, float y, ULONG color) noexcept
{
    return {x, y, kGridDepth, 1.0f, color, 0, 0};
}

} // namespace

bool GridIsDrawable(const GridSettings& grid, float spacing) noexcept
{
    // The negated comparisons refuse NaN too, since it compares false with everything.
    if (!(spacing > 0) || grid.majorSpacing <= 0 || !(grid.radius >= 0))
        return false;
    // Kept in double, so that a huge quotient is refused before the builders cast it to an
    // integer.
    const double each = 2.0 * std::trunc(double(grid.radius) / spacing) + 1;
    return each <= double(kMaxGridLinesEachWay);
}

bool BuildScreenGrid(const GridSettings& grid, float scale, float originX, float originY,
                     std::vector<tagDeviceVertex>& out)
{
    float spacing = grid.spacing;
    if (!(spacing > 0) || !(scale > 0))
        return false;
    float step = spacing * scale;
    // Both double together: spacing 10 at scale 0.2 goes from step 2 to 8 and spacing 40.
    while (step < 5) {
        spacing *= 2;
        step *= 2;
    }
    if (!GridIsDrawable(grid, spacing))
        return false;
    const long long half = (long long)std::trunc(grid.radius / spacing);
    const long long count = 2 * half + 1, centre = count / 2;
    const float x0 = originX - float(centre) * step, y0 = originY - float(centre) * step;
    const float length = float(2 * half) * step;
    out.reserve(out.size() + std::size_t(4 * count));
    for (long long i = 0; i < count; ++i) {
        const ULONG color = LineColor(grid, i, centre);
        const float x = x0 + float(i) * step;
        out.push_back(ScreenVertex(x, y0, color));
        out.push_back(ScreenVertex(x, y0 + length, color));
    }
    for (long long i = 0; i < count; ++i) {
        const ULONG color = LineColor(grid, i, centre);
        const float y = y0 + float(i) * step;
        out.push_back(ScreenVertex(x0, y, color));
        out.push_back(ScreenVertex(x0 + length, y, color));
    }
    return true;
}

bool BuildWorldGrid(const GridSettings& grid, std::vector<WorldLine>& out)
{
    const float spacing = grid.spacing;
    if (!GridIsDrawable(grid, spacing))
        return false;
    // Radius 300 and spacing 10 give 60, made 61; the centre is then 30 and the extent 300.
    long long count = (long long)std::trunc(2 * grid.radius / spacing);
    if (count % 2 == 0)
        ++count;
    const long long centre = count / 2;
    const float extent = spacing * float(centre);
    for (int along = 0; along < 2; ++along)
        for (long long i = 0; i < count; ++i) {
            const float at = -extent + float(i) * spacing;
            if (at > grid.radius)
                break;
            const ULONG color = LineColor(grid, i, centre);
            if (along == 0)
                out.push_back({{at, 0, -extent}, {at, 0, extent}, color});
            else
                out.push_back({{-extent, 0, at}, {extent, 0, at}, color});
        }
    return true;
}

} // namespace kinovane
