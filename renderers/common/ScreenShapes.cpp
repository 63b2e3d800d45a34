/*
 * Computes line lists, outline points and triangle indices without touching a device. Frames are
 * the base of the edge patterns: EdgeLines looks up the colours of a code, and AppendRing
 * recolours the four lines of a frame for each ring. For polygons, the result of
 * IsClockwiseOnScreen is what AppendFanIndices expects as its `clockwise` argument.
 */
#include "ScreenShapes.h"

#include "ScreenColor.h"

#include <cmath>

namespace kinovane {

void AppendFrameLines(const RECT& rect, std::uint32_t color, std::vector<ScreenLine>& lines)
{
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (r <= l || b <= t)
        return;
    // Since end pixels are left out, each line runs one past its last pixel. For a rectangle 0, 0,
    // 4, 3 the bottom line goes from (3, 2) to (-1, 2) and covers x 3 down to 0.
    lines.push_back({l, t, r, t, color});
    lines.push_back({r - 1, t, r - 1, b, color});
    lines.push_back({r - 1, b - 1, l - 1, b - 1, color});
    lines.push_back({l, b - 1, l, t - 1, color});
}

namespace {

struct EdgeColors {
    unsigned edge;
    std::uint32_t outerTopLeft, outerBottomRight;
    bool inner;
    std::uint32_t innerTopLeft, innerBottomRight;
};

// OLE colours of the rings by edge code.
constexpr EdgeColors kEdges[] = {
    {4, 0xFFFFFF, 0x000000, false, 0, 0},
    {5, 0xFFFFFF, 0x000000, true, 0xC0C0C0, 0x808080},
    {6, 0x808080, 0xFFFFFF, true, 0xFFFFFF, 0x808080},
    {8, 0x000000, 0xFFFFFF, false, 0, 0},
    {10, 0x000000, 0xFFFFFF, true, 0x808080, 0xC0C0C0},
};

void AppendRing(const RECT& rect, std::uint32_t topLeft, std::uint32_t bottomRight, std::vector<ScreenLine>& lines)
{
    std::vector<ScreenLine> ring;
    AppendFrameLines(rect, 0, ring);
    if (ring.size() != 4)
        return;
    // Matches the order top, right, bottom, left of AppendFrameLines; changing either order alone
    // would swap the light and dark sides. Drawn in that order, the right line covers the top
    // right corner and the left line the bottom left one.
    const std::uint32_t colors[4] = {topLeft, bottomRight, bottomRight, topLeft};
    for (std::size_t i = 0; i < 4; ++i) {
        ring[i].color = 0xFF000000u | ToVertexColor(colors[i]);
        lines.push_back(ring[i]);
    }
}

} // namespace

std::vector<ScreenLine> EdgeLines(const RECT& rect, unsigned edge)
{
    std::vector<ScreenLine> lines;
    for (const EdgeColors& row : kEdges) {
        if (row.edge != edge)
            continue;
        AppendRing(rect, row.outerTopLeft, row.outerBottomRight, lines);
        if (row.inner) {
            const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
            AppendRing(inner, row.innerTopLeft, row.innerBottomRight, lines);
        }
    }
    return lines;
}

std::vector<POINT> EllipsePoints(int left, int top, int right, int bottom, int count, int angleSign)
{
    if (count <= 0)
        count = kDefaultEllipsePoints;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int rx = std::min(cx - left, right - cx), ry = std::min(cy - top, bottom - cy);
    // 36 points give steps of 10 degrees. With y pointing down, a positive sign runs clockwise on
    // the screen from the rightmost point.
    const float step = 360.0f / float(count) * float(angleSign);
    std::vector<POINT> points(static_cast<std::size_t>(count));
    float degrees = 0.0f;
    for (auto& point : points) {
        const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
        point.x = cx + LONG(std::cos(radians) * rx + 0.5);
        point.y = cy + LONG(std::sin(radians) * ry + 0.5);
        degrees += step;
    }
    return points;
}

bool IsClockwiseOnScreen(const POINT* points, int count)
{
    // Twice the signed area; positive for clockwise with y pointing down.
    long long area = 0;
    // The square (0,0), (1,0), (1,1), (0,1) sums to 2 and is clockwise. A polygon without area
    // counts as clockwise too.
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        area += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
    }
    return area >= 0;
}

void AppendFanIndices(int count, bool clockwise, std::vector<std::uint16_t>& indices, std::uint16_t base)
{
    // Four vertices from base 10 give 10, 11, 12 and 10, 12, 13 when clockwise, otherwise 10, 12,
    // 11 and 10, 13, 12. Fewer than three vertices add nothing. Indices are 16 bits wide, so base
    // + count must not pass 65536.
    for (int i = 1; i + 1 < count; ++i) {
        indices.push_back(base);
        indices.push_back(std::uint16_t(base + (clockwise ? i : i + 1)));
        indices.push_back(std::uint16_t(base + (clockwise ? i + 1 : i)));
    }
}

} // namespace kinovane
