// Conversions between the ten pixel layouts, checked on exact pixel values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>

#include "BlitterTestSupport.h"
#include "PixelFormats.h"
#include "PixelRows.h"
#include "PixelShuffles.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// One colour, red 248, green 128, blue 8, alpha 255, fits every layout
// exactly, so a copy between any two layouts must give its encoding there.
// The indexed layouts hold it as index 7 of their palette.
constexpr std::array<uint32_t, 10> kSameColour = {
    0xFFF88008, // BGRA_8888: bytes 08 80 F8 FF
    0xF88008,   // BGR_888
    0x7E01,     // BGR_555: 31 << 10 | 16 << 5 | 1
    7,          // BGR_8
    0xFC01,     // BGR_565: 31 << 11 | 32 << 5 | 1
    0xFF0880F8, // RGBA_8888: bytes F8 80 08 FF
    0x0880F8,   // RGB_888
    0x061F,     // RGB_555: 1 << 10 | 16 << 5 | 31
    0x0C1F,     // RGB_565: 1 << 11 | 32 << 5 | 31
    7,          // RGB_8
};

// Index 7 of the palettes: BGR_8 entries are blue, green, red; RGB_8 entries
// red, green, blue. Every other entry is a colour the test never expects.
void FillPalette(GuardedImage& image, eTextureFormat format)
{
    for (auto& entry : image.palette)
        entry = {0x11, 0x22, 0x33, 0x44};
    image.palette[7] = format == RGB_8 ? tagPaletteColor{0xF8, 0x80, 0x08, 0} : tagPaletteColor{0x08, 0x80, 0xF8, 0};
}

} // namespace

TEST(PixelConversion, EveryPairOfLayoutsCarriesAColourBothCanHold)
{
    auto blitter = MakeBlitter();
    for (int from = 0; from < kTextureFormatCount; ++from) {
        for (int to = 0; to < kTextureFormatCount; ++to) {
            SCOPED_TRACE(::testing::Message() << "from layout " << from << " to layout " << to);
            GuardedImage source(eTextureFormat(from), 3, 2);
            GuardedImage dest(eTextureFormat(to), 3, 2);
            FillPalette(source, eTextureFormat(from));
            FillPalette(dest, eTextureFormat(to));
            for (LONG y = 0; y < 2; ++y)
                for (LONG x = 0; x < 3; ++x)
                    source.Set(x, y, kSameColour[from]);
            tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
            const HRESULT result = blitter->Blt(&destInfo, 0, 0, 3, 2, &sourceInfo, 0, 0);
            if (IsIndexed(to) && !IsIndexed(from)) {
                // Colours are never turned into palette indices: refused, nothing written.
                EXPECT_EQ(result, E_NOTIMPL);
                EXPECT_EQ(dest.Pixels(), std::vector<uint32_t>(6, 0));
            } else {
                EXPECT_EQ(result, S_OK);
                EXPECT_EQ(dest.Pixels(), std::vector<uint32_t>(6, kSameColour[to]));
            }
            EXPECT_TRUE(dest.GuardsIntact());
        }
    }
}

TEST(PixelConversion, ChannelsNarrowAndWidenByTheirHighBits)
{
    struct Case {
        const char* what;
        eTextureFormat from;
        uint32_t pixel;
        eTextureFormat to;
        uint32_t expected;
    };
    const Case cases[] = {
        {"565 white reads 248, 252, 248 and alpha 255", BGR_565, 0xFFFF, BGRA_8888, 0xFFF8FCF8},
        {"and those channels write 565 white again", BGRA_8888, 0xFFF8FCF8, BGR_565, 0xFFFF},
        {"red 255, green 128, blue 1 as RGB_565", BGRA_8888, 0xFFFF8001, RGB_565, 0x041F},
        {"RGBA red, green as RGB_565", RGBA_8888, 0xFF00FCF8, RGB_565, 0x07FF},
        {"24-bit reads alpha 255", BGR_888, 0x0A141E, BGRA_8888, 0xFF0A141E},
        {"32-bit to 32-bit keeps alpha", BGRA_8888, 0x12345678, BGRA_8888, 0x12345678},
        {"BGRA to RGBA swaps red and blue, keeps alpha", BGRA_8888, 0x12345678, RGBA_8888, 0x12785634},
        {"24-bit drops alpha", BGRA_8888, 0x80112233, BGR_888, 0x112233},
        {"RGB_888 to BGR_888 swaps red and blue", RGB_888, 0x112233, BGR_888, 0x332211},
        {"555 widens to 248, not 255", BGR_555, 0x7FFF, BGRA_8888, 0xFFF8F8F8},
        {"555 ignores bit 15", BGR_555, 0xFFFF, BGRA_8888, 0xFFF8F8F8},
        {"555 narrows by truncation", BGRA_8888, 0xFFFF070F, BGR_555, 0x7C01},
        {"555 writes bit 15 as 0", BGRA_8888, 0xFFFFFFFF, BGR_555, 0x7FFF},
        {"RGB_555 high field is blue", RGB_555, 0x7C00, BGRA_8888, 0xFF0000F8},
        {"RGB_565 high field is blue", RGB_565, 0xF800, BGRA_8888, 0xFF0000F8},
        {"BGR_565 high field is red", BGR_565, 0xF800, BGRA_8888, 0xFFF80000},
        {"565 green keeps six bits", BGR_565, 0x07E0, BGR_555, 0x03E0},
        {"BGR_8 entry bytes are blue, green, red; alpha 255", BGR_8, 5, BGRA_8888, 0xFF1E140A},
        {"RGB_8 entry bytes are red, green, blue", RGB_8, 5, BGRA_8888, 0xFF0A141E},
        {"indices copy as they are, whatever the palettes", BGR_8, 5, RGB_8, 5},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedImage source(c.from, 1, 1);
        GuardedImage dest(c.to, 1, 1);
        source.palette[5] = {10, 20, 30, 0};
        source.Set(0, 0, c.pixel);
        tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
        ASSERT_EQ(blitter->Blt(&destInfo, 0, 0, 1, 1, &sourceInfo, 0, 0), S_OK);
        EXPECT_EQ(dest.Get(0, 0), c.expected) << std::hex << "got 0x" << dest.Get(0, 0);
        EXPECT_TRUE(dest.GuardsIntact());
    }
}

TEST(PixelConversion, AShortPaletteReadsBlackPastItsEnd)
{
    auto blitter = MakeBlitter();
    GuardedImage source(BGR_8, 2, 1);
    source.palette.resize(16);
    source.palette[3] = {1, 2, 3, 4};
    source.Set(0, 0, 3);
    source.Set(1, 0, 200);
    GuardedImage dest(BGRA_8888, 2, 1);
    tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
    sourceInfo.paletteSize = 16;
    ASSERT_EQ(blitter->Blt(&destInfo, 0, 0, 2, 1, &sourceInfo, 0, 0), S_OK);
    EXPECT_EQ(dest.Get(0, 0), 0xFF030201u);
    EXPECT_EQ(dest.Get(1, 0), 0xFF000000u);
}

namespace {

// One pixel of a directly stored layout converted channel by channel: the
// reference for the row loops, which take several pixels a step. A layout
// copied to itself keeps every bit, unused ones too.
template <eTextureFormat Dest, eTextureFormat Source>
uint32_t ConvertOnePixel(uint32_t stored)
{
    BYTE in[4], out[4] = {};
    std::memcpy(in, &stored, 4);
    CPixelFormat<Dest>::Pack(CPixelFormat<Source>::ReadPixel(in), out);
    uint32_t value = 0;
    for (int i = 0; i < BytesPerPixel(Dest); ++i)
        value |= uint32_t(out[i]) << (8 * i);
    return value;
}

// One step loop on row 0 of the source: the pixels it converts are those of
// the per-pixel path and it writes nothing past them.
template <eTextureFormat Dest, eTextureFormat Source, typename Loop>
void ExpectStepLoopMatches(const char* loop, Loop&& convert, GuardedImage& source)
{
    SCOPED_TRACE(loop);
    GuardedImage dest(Dest, source.width(), 1);
    const int64_t done = convert(dest.Pixel(0, 0), source.Pixel(0, 0), int64_t(source.width()));
    ASSERT_LE(done, int64_t(source.width()));
    for (LONG x = 0; x < LONG(done); ++x)
        ASSERT_EQ(dest.Get(x, 0), (ConvertOnePixel<Dest, Source>(source.Get(x, 0)))) << "at " << x;
    EXPECT_TRUE(dest.GuardsIntact());
}

// Both step loops, the one for every processor and the one with byte
// shuffles, whichever this processor runs.
template <eTextureFormat Dest, eTextureFormat Source>
void ExpectStepLoopsMatch(GuardedImage& source)
{
    if constexpr (Dest != Source) {
        ExpectStepLoopMatches<Dest, Source>("SSE2 loop", ConvertRowInSteps<Dest, Source>, source);
        if constexpr (HasShuffleLoop<Dest, Source>())
            if (ByteShufflesAvailable())
                ExpectStepLoopMatches<Dest, Source>("shuffle loop", ShuffleRowInSteps<Dest, Source>, source);
    }
}

template <eTextureFormat Dest, eTextureFormat Source>
void ExpectRowsMatchThePerPixelPath(ITextureBlitter* blitter)
{
    SCOPED_TRACE(::testing::Message() << "from layout " << int(Source) << " to layout " << int(Dest));
    // Widths around the step of the row loops, every bit pattern likely.
    for (LONG width : {1, 7, 8, 9, 16, 18, 23, 34, 41}) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        GuardedImage source(Source, width, 2), dest(Dest, width, 2);
        uint32_t seed = 0x9E3779B9u * uint32_t(width);
        for (LONG y = 0; y < 2; ++y)
            for (LONG x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                source.Set(x, y, seed ^ (seed >> 13));
            }
        tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
        ASSERT_EQ(blitter->Blt(&destInfo, 0, 0, width, 2, &sourceInfo, 0, 0), S_OK);
        for (LONG y = 0; y < 2; ++y)
            for (LONG x = 0; x < width; ++x) {
                const uint32_t stored = source.Get(x, y);
                const uint32_t expected = Dest == Source ? stored : ConvertOnePixel<Dest, Source>(stored);
                ASSERT_EQ(dest.Get(x, y), expected) << "at " << x << ", " << y;
            }
        EXPECT_TRUE(dest.GuardsIntact());
        ExpectStepLoopsMatch<Dest, Source>(source);
    }
}

constexpr eTextureFormat kStoredLayouts[] = {BGRA_8888, RGBA_8888, BGR_888, RGB_888,
                                             BGR_555,   BGR_565,   RGB_555, RGB_565};

template <eTextureFormat Dest, size_t... Index>
void ExpectRowsFromEveryLayout(ITextureBlitter* blitter, std::index_sequence<Index...>)
{
    (ExpectRowsMatchThePerPixelPath<Dest, kStoredLayouts[Index]>(blitter), ...);
}

template <size_t... Index>
void ExpectRowsBetweenEveryPair(ITextureBlitter* blitter, std::index_sequence<Index...> all)
{
    (ExpectRowsFromEveryLayout<kStoredLayouts[Index]>(blitter, all), ...);
}

} // namespace

TEST(PixelConversion, RowsOfAnyWidthMatchThePerPixelConversion)
{
    auto blitter = MakeBlitter();
    ExpectRowsBetweenEveryPair(blitter.Get(), std::make_index_sequence<std::size(kStoredLayouts)>());
}
