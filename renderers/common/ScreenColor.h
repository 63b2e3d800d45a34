// Colour conversions shared by both renderers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kinovane {

// An OLE colour (0xAABBGGRR, or top byte 0x80 plus a system colour index) as
// a vertex colour 0xAARRGGBB: system colours are looked up, then bytes 0 and
// 2 change places, so the top byte becomes the alpha.
inline std::uint32_t ToVertexColor(std::uint32_t color)
{
    if ((color >> 24) == 0x80)
        color = GetSysColor(int(color & 0xFF));
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

// Alpha of a vertex colour scaled by a factor of 0 to 1, truncated.
inline std::uint32_t ScaleAlpha(std::uint32_t color, float factor)
{
    const auto alpha = std::uint32_t(float(color >> 24) / 255.0f * factor * 255.0f);
    return (color & 0x00FFFFFFu) | ((alpha > 255 ? 255 : alpha) << 24);
}

} // namespace kinovane
