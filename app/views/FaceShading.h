// The colours of lit face corners: a head light along the view direction
// brightens a base colour towards 255 by the light colour, in proportion to
// how squarely a normal faces the eye.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"

#include <algorithm>
#include <cstddef>

namespace kinovane {

struct HeadLight {
    float base[3];  // red, green, blue, 0..255
    float light[3]; // red, green, blue, 0..255
    CVec3 direction;
    // light x (255 - base) / 255 per channel: what a normal facing the eye
    // squarely adds; made with the light, as every corner of every pane uses it.
    float gain[3];
};

// Base ambient and light diffuse, both OLE colours.
HeadLight PlainLight(ULONG ambientOle, ULONG diffuseOle, const CVec3& direction) noexcept;
// The textured light of a material: the base raised by its emissive colour,
// the light by its diffuse and ambient colours (all 0..1, red first).
HeadLight MaterialLight(ULONG ambientOle, ULONG diffuseOle, const float emissive[4], const float diffuse[4],
                        const float ambient[4], const CVec3& direction) noexcept;

// A device colour 0xFFRRGGBB: per channel the base when the normal faces
// away (n . L >= 0), else base + (-n . L) x light x (255 - base) / 255, truncated.
// Inline: a frame shades every corner of the character once a pane.
inline ULONG ShadeNormal(const HeadLight& light, const tagVertex3d& normal) noexcept
{
    const float d = normal.x * light.direction.x + normal.y * light.direction.y + normal.z * light.direction.z;
    const float facing = d < 0 ? -d : 0;
    ULONG bytes[3];
    for (int k = 0; k < 3; ++k) {
        // Clamped without branches: every corner of every pane passes here.
        const float c = std::min(std::max(light.base[k] + facing * light.gain[k], 0.0f), 255.0f);
        bytes[k] = ULONG(int(c));
    }
    return 0xFF000000u | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
}

// ShadeNormal of `count` normals into colors, four at a time: every pane
// lights every distinct normal of the character once a frame. The same
// colours as ShadeNormal gives, bit for bit.
void ShadeNormals(const HeadLight& light, const tagVertex3d* normals, ULONG* colors, std::size_t count) noexcept;

} // namespace kinovane
