/*
 * Builds a HeadLight from OLE colours, with or without a material, and shades normals with it four
 * at a time. Both builders fill base and light first, as SetGain derives gain from them.
 * ShadeNormals reads gain and never light, so a later change to base or light needs gain made
 * again.
 */
#include "FaceShading.h"

#include "FloatLanes.h"

#include <cstring>

namespace kinovane {

namespace {

// 0x00204060 gives 96, 64 and 32 for k = 0, 1 and 2.
float Channel(ULONG ole, int k) noexcept
{
    return float((ole >> (8 * k)) & 0xFF);
}

void SetGain(HeadLight& light) noexcept
{
    for (int k = 0; k < 3; ++k)
        light.gain[k] = light.light[k] * (255 - light.base[k]) / 255;
}

} // namespace

HeadLight PlainLight(ULONG ambientOle, ULONG diffuseOle, const CVec3& direction) noexcept
{
    HeadLight out{};
    for (int k = 0; k < 3; ++k) {
        out.base[k] = Channel(ambientOle, k);
        out.light[k] = Channel(diffuseOle, k);
    }
    out.direction = direction;
    SetGain(out);
    return out;
}

HeadLight MaterialLight(ULONG ambientOle, ULONG diffuseOle, const float emissive[4], const float diffuse[4],
                        const float ambient[4], const CVec3& direction) noexcept
{
    HeadLight out{};
    for (int k = 0; k < 3; ++k) {
        const float ambientLight = Channel(ambientOle, k) / 255.0f, diffuseLight = Channel(diffuseOle, k) / 255.0f;
        out.base[k] = Channel(ambientOle, k) + (255 - Channel(ambientOle, k)) * emissive[k];
        const float lit = 255 * diffuseLight * diffuse[k];
        // The ambient product closes part of the gap from lit to 255: lit 100 and a product of 0.5
        // give 100 + 155 x 0.5 = 177.5.
        out.light[k] = lit + (255 - lit) * ambientLight * ambient[k];
    }
    out.direction = direction;
    SetGain(out);
    return out;
}

void ShadeNormals(const HeadLight& light, const tagVertex3d* normals, ULONG* colors, std::size_t count) noexcept
{
    // Lane j holds normal n + j; each step is ShadeNormal's, in its order,
    // so that the floats and their truncation are the same.
    const Lanes zero = SplatLanes(0), top = SplatLanes(255);
    const Lanes lx = SplatLanes(light.direction.x), ly = SplatLanes(light.direction.y),
                lz = SplatLanes(light.direction.z);
    const Lanes base[3] = {SplatLanes(light.base[0]), SplatLanes(light.base[1]), SplatLanes(light.base[2])};
    const Lanes gain[3] = {SplatLanes(light.gain[0]), SplatLanes(light.gain[1]), SplatLanes(light.gain[2])};
    std::size_t n = 0;
    // Written as n + 4 because count - 4 would wrap for counts below 4. Seven normals take one
    // round here and three in the loop below.
    for (; n + 4 <= count; n += 4) {
        const tagVertex3d* p = normals + n;
        const Lanes x{p[0].x, p[1].x, p[2].x, p[3].x}, y{p[0].y, p[1].y, p[2].y, p[3].y},
            z{p[0].z, p[1].z, p[2].z, p[3].z};
        const Lanes d = x * lx + y * ly + z * lz;
        // A d that is not a number fails the comparison, so facing is 0 and the corner keeps its
        // base.
        const Lanes facing = d < zero ? -d : zero;
        WordLanes out = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
        for (int k = 0; k < 3; ++k) {
            Lanes c = base[k] + facing * gain[k];
            c = c < zero ? zero : c; // std::max(c, 0)
            c = top < c ? top : c;   // std::min(c, 255)
            // The clamp keeps each channel within its byte; red, k = 0, moves up 16 bits.
            out |= WordLanes(__builtin_convertvector(c, IntLanes)) << (16 - 8 * k);
        }
        std::memcpy(colors + n, &out, sizeof(out));
    }
    for (; n < count; ++n)
        colors[n] = ShadeNormal(light, normals[n]);
}

} // namespace kinovane
