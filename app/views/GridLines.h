// The grids of the panes: in orthographic panes lines in window pixels that
// go straight to the device, in the perspective pane world lines on the
// ground y = 0 that go through the view's clipped line drawing. A line i is
// major when |i - c| is a multiple of the major spacing, c the centre line.
#pragma once

#include "Kinovane_h.h"
#include "ScreenDevice.h"

#include <vector>

namespace kinovane {

// A grid of more lines each way than this is not drawn: it would only be a
// grey area, and a huge radius or a tiny spacing must not stall a frame.
inline constexpr long long kMaxGridLinesEachWay = 10000;
// Depth of the orthographic grid: just in front of the far plane.
inline constexpr float kGridDepth = 0.999999f;

struct GridSettings {
    float radius = 300;
    float spacing = 10;
    LONG majorSpacing = 5;
    ULONG minorColor = 0; // device colours, 0xAARRGGBB
    ULONG majorColor = 0;
};

// The device colour (0xAARRGGBB) of an OLE colour (0xAABBGGRR): red and blue swapped.
constexpr ULONG DeviceColor(ULONG oleColor) noexcept
{
    return (oleColor & 0xFF00FF00u) | ((oleColor & 0xFFu) << 16) | ((oleColor >> 16) & 0xFFu);
}

// False (nothing appended) for a spacing of 0 or below or not a number, a
// major spacing of 0 or below, and more than kMaxGridLinesEachWay lines.
bool GridIsDrawable(const GridSettings& grid, float spacing) noexcept;

// Orthographic grid around the origin's window pixel (originX, originY) at
// `scale` pixels per unit; the spacing doubles until a step is 5 pixels or
// more. Appends vertical then horizontal lines as vertex pairs.
bool BuildScreenGrid(const GridSettings& grid, float scale, float originX, float originY,
                     std::vector<tagDeviceVertex>& out);

struct WorldLine {
    tagVertex3d from;
    tagVertex3d to;
    ULONG color;
};

// Perspective grid: lines along z, then lines along x, from -e to +e.
bool BuildWorldGrid(const GridSettings& grid, std::vector<WorldLine>& out);

} // namespace kinovane
