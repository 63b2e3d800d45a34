// The values that the 3D view shares with tools, plug-ins and scripts: view
// directions, render modes, layouts, display, axis, grid and update flags.
#pragma once

#include <windows.h>

namespace kinovane {

// Index into every per-direction array of a pane; 0 to 5 are orthographic.
enum eViewDirection : SHORT {
    viewTop = 0,
    viewBottom = 1,
    viewLeft = 2,
    viewRight = 3,
    viewFront = 4,
    viewBack = 5,
    view3D = 6,
};
inline constexpr int kViewDirectionCount = 7;

enum eRenderMode : SHORT {
    renderWire = 0,
    renderFlat = 1,
    renderSmooth = 2,
    renderTextured = 3,
    renderSolid = 4,
};

// The rubber band a pane draws for a tool: none, a line, a rectangle.
enum ePointMode : SHORT { pointNone = 0, pointLine = 1, pointRect = 2 };

enum eLayout : SHORT {
    layoutLeftRight = 0,
    layout2Left1Right = 1,
    layout1Left2Right = 2,
    layout4Corners = 3,
    layoutSingle = 4,
};

enum eDisplayFlags : ULONG {
    SHOW_SKELETON = 0x1,
    SHOW_VERTICES = 0x2,
    SHOW_BACKFACES = 0x4,
    SHOW_OVERLAY = 0x10,
    SHOW_ASSIGNMENTS = 0x20,
    SHOW_GRID = 0x40,
    SHOW_AXIS = 0x100,
    SHOW_SELECTION = 0x200,
    SHOW_ASSIGNMENTS2 = 0x400,
    USE_TRANSFORM_CACHE = 0x70000000,
};

enum eAxisFlags : ULONG {
    AXIS_X = 1,
    AXIS_Y = 2,
    AXIS_Z = 4,
    AXIS_XY = 8,
    AXIS_XZ = 0x10,
    AXIS_YZ = 0x20,
    AXIS_LABELS = 0x40,
    AXIS_ALL = 0x7F,
};

enum eGridFlags : ULONG { GRID_X = 1, GRID_Y = 2, GRID_Z = 4 };

enum ePreventUpdateFlags : ULONG {
    PF_SKELETON_EVENTS = 1,
    PF_REDRAW = 2,
    PF_TEXTURE_CACHE = 4,
    PF_SKEL_REFRESH = 8,
    PF_RESIZE = 0x8000,
};

inline constexpr int kPaneCount = 4;

inline constexpr bool IsValidPane(int pane) noexcept
{
    return pane >= 0 && pane < kPaneCount;
}

inline constexpr bool IsValidDirection(int direction) noexcept
{
    return direction >= 0 && direction < kViewDirectionCount;
}

inline constexpr bool IsOrthographic(int direction) noexcept
{
    return direction >= viewTop && direction <= viewBack;
}

// The caption of a pane by its direction; empty for any other value.
const char* PaneCaption(int direction) noexcept;

} // namespace kinovane
