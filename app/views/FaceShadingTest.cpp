#include "FaceShading.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace kinovane {
namespace {

// The head light shines along +Z: a normal along -Z faces it squarely.
TEST(FaceShading, ACornerRisesFromTheBaseTowardsWhiteAsItFacesTheLight)
{
    struct Case {
        const char* what;
        ULONG ambient, diffuse; // OLE colours, red in the low byte
        tagVertex3d normal;
        ULONG expected; // 0xFFRRGGBB
    };
    const Case cases[] = {
        {"facing away keeps the base", 0x00204060, 0x00FFFFFF, {0, 0, 1}, 0xFF604020},
        {"edge on keeps the base", 0x00204060, 0x00FFFFFF, {1, 0, 0}, 0xFF604020},
        {"square on under a white light is white", 0x00204060, 0x00FFFFFF, {0, 0, -1}, 0xFFFFFFFF},
        {"square on under a black light keeps the base", 0x00204060, 0x00000000, {0, 0, -1}, 0xFF604020},
        // 0x60 + 0.5 x 255 x (255 - 0x60) / 255 = 175.5, truncated
        {"half way under a white light", 0x00000060, 0x00FFFFFF, {0, 0.8660254f, -0.5f}, 0xFFAF7F7F},
        // 0x80 light on a 0 base: 1 x 128 x 255 / 255
        {"the light's own channels", 0x00000000, 0x00804020, {0, 0, -1}, 0xFF204080},
    };
    for (const Case& c : cases) {
        const HeadLight light = PlainLight(c.ambient, c.diffuse, CVec3(0, 0, 1));
        EXPECT_EQ(ShadeNormal(light, c.normal), c.expected) << c.what;
    }
}

TEST(FaceShading, AnEmissiveMaterialRaisesTheBaseAndClampsAtWhite)
{
    const float emissive[4] = {1, 0, 0, 1}, diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 1};
    const HeadLight light = MaterialLight(0x00000000, 0x00FFFFFF, emissive, diffuse, ambient, CVec3(0, 0, 1));
    EXPECT_EQ(ShadeNormal(light, {0, 0, 1}), 0xFFFF0000u) << "facing away: the emissive red alone";
    EXPECT_EQ(ShadeNormal(light, {0, 0, -1}), 0xFFFFFFFFu) << "square on: white, red not past 255";
}

TEST(FaceShading, NormalsShadedFourAtATimeGiveTheColoursOfEachAlone)
{
    // Facing away, edge on, square on, in between, not of unit length, zero,
    // not a number, and seven of them, so that the last three go alone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const tagVertex3d normals[] = {{0, 0, 1},        {1, 0, 0}, {0, 0, -1},  {0.3f, -0.4f, -0.866f},
                                   {0.2f, 0.1f, -3}, {0, 0, 0}, {nan, 0, -1}};
    const float emissive[4] = {0.25f, 0, 0.5f, 1}, diffuse[4] = {0.9f, 0.6f, 0.3f, 1}, ambient[4] = {0.5f, 1, 0, 1};
    const CVec3 direction = CVec3(0.1f, -0.2f, 0.97f).Normalized();
    const HeadLight lights[] = {
        PlainLight(0x00204060, 0x00FFFFFF, direction),
        PlainLight(0x00000000, 0x00804020, direction),
        MaterialLight(0x00305070, 0x00F0E0D0, emissive, diffuse, ambient, direction),
    };
    for (std::size_t l = 0; l < std::size(lights); ++l) {
        ULONG colors[std::size(normals)] = {};
        ShadeNormals(lights[l], normals, colors, std::size(normals));
        for (std::size_t n = 0; n < std::size(normals); ++n)
            EXPECT_EQ(colors[n], ShadeNormal(lights[l], normals[n])) << "light " << l << ", normal " << n;
    }
}

} // namespace
} // namespace kinovane
