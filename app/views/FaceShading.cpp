#include "FaceShading.h"

namespace kinovane {

namespace {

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
        out.light[k] = lit + (255 - lit) * ambientLight * ambient[k];
    }
    out.direction = direction;
    SetGain(out);
    return out;
}

} // namespace kinovane
