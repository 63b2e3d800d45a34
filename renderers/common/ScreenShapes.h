// Geometry that both renderers draw alike: frame and edge line patterns,
// ellipse outlines, and fans that stay visible whatever a polygon's winding.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace kinovane {

// A line from (x1, y1) towards (x2, y2), the end pixel excluded (as GDI
// draws LineTo), in one vertex colour.
struct ScreenLine {
    int x1, y1, x2, y2;
    std::uint32_t color;
};

// The four lines of a one-pixel frame that stays inside `rect` (the pixels
// of GDI's FrameRect), in the order top, right, bottom, left.
void AppendFrameLines(const RECT& rect, std::uint32_t color, std::vector<ScreenLine>& lines);
// The two-colour rings of DrawEdge for the edge codes 4, 5, 6, 8 and 10; other
// codes give no lines. Colours are vertex colours (opaque).
std::vector<ScreenLine> EdgeLines(const RECT& rect, unsigned edge);

// `count` points on the ellipse inside the rectangle, the angle starting at 0
// and running by 360 / count degrees in the direction of `angleSign`.
std::vector<POINT> EllipsePoints(int left, int top, int right, int bottom, int count, int angleSign);
// The number of points an ellipse gets when the caller leaves it open (0 or less).
inline constexpr int kDefaultEllipsePoints = 36;

// True when the polygon's points run clockwise as seen on the screen (y down).
bool IsClockwiseOnScreen(const POINT* points, int count);

// Indices of the fan over `count` vertices from `base` on (the first is the
// hub), each triangle turned clockwise on the screen when the vertices run
// `clockwise` and otherwise flipped, so that the renderers' 2D culling of
// counter-clockwise faces keeps a polygon whatever its winding.
void AppendFanIndices(int count, bool clockwise, std::vector<std::uint16_t>& indices, std::uint16_t base);

} // namespace kinovane
