#include "FaceShading.h"

namespace kinovane {

namespace {

float Channel(ULONG ole, int k) noexcept
{
    return float((ole >> (8 * k)) & 0xFF);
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
    return out;
}

ULONG ShadeNormal(const HeadLight& light, const tagVertex3d& normal) noexcept
{
    const float d = normal.x * light.direction.x + normal.y * light.direction.y + normal.z * light.direction.z;
    ULONG bytes[3];
    for (int k = 0; k < 3; ++k) {
        float c = light.base[k];
        if (d < 0)
            c += -d * light.light[k] * (255 - light.base[k]) / 255;
        bytes[k] = c <= 0 ? 0 : c >= 255 ? 255 : ULONG(c);
    }
    return 0xFF000000u | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
}

} // namespace kinovane
