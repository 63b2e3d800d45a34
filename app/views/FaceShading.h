// The colours of lit face corners: a head light along the view direction
// brightens a base colour towards 255 by the light colour, in proportion to
// how squarely a normal faces the eye.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"

namespace kinovane {

struct HeadLight {
    float base[3];  // red, green, blue, 0..255
    float light[3]; // red, green, blue, 0..255
    CVec3 direction;
};

// Base ambient and light diffuse, both OLE colours.
HeadLight PlainLight(ULONG ambientOle, ULONG diffuseOle, const CVec3& direction) noexcept;
// The textured light of a material: the base raised by its emissive colour,
// the light by its diffuse and ambient colours (all 0..1, red first).
HeadLight MaterialLight(ULONG ambientOle, ULONG diffuseOle, const float emissive[4], const float diffuse[4],
                        const float ambient[4], const CVec3& direction) noexcept;

// A device colour 0xFFRRGGBB: per channel the base when the normal faces
// away (n . L >= 0), else base + (-n . L) x light x (255 - base) / 255, truncated.
ULONG ShadeNormal(const HeadLight& light, const tagVertex3d& normal) noexcept;

} // namespace kinovane
