// The ten pixel layouts of eTextureFormat: how many bytes a pixel takes and
// how a pixel value splits into red, green, blue and alpha channels of 0 to
// 255. Narrowing keeps the high bits of a channel; widening leaves the low
// bits 0, so that a copy through a narrower layout and back is stable.
#pragma once

#include <cstdint>
#include <cstring>

#include "Kinovane_h.h"

namespace kinovane {

inline constexpr int kTextureFormatCount = 10;

// Bytes of one pixel of a layout; 0 for a value that names no layout.
constexpr int BytesPerPixel(LONG format) noexcept
{
    switch (format) {
    case BGRA_8888:
    case RGBA_8888:
        return 4;
    case BGR_888:
    case RGB_888:
        return 3;
    case BGR_555:
    case BGR_565:
    case RGB_555:
    case RGB_565:
        return 2;
    case BGR_8:
    case RGB_8:
        return 1;
    default:
        return 0;
    }
}

// Layouts whose pixels are indices into a palette.
constexpr bool IsIndexed(LONG format) noexcept
{
    return format == BGR_8 || format == RGB_8;
}

// The layout in which the entries of an indexed layout's palette are read:
// the 24-bit layout of the same colour order.
constexpr eTextureFormat PaletteEntryFormat(eTextureFormat format) noexcept
{
    return format == RGB_8 ? RGB_888 : format == BGR_8 ? BGR_888 : format;
}

struct PixelChannels {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t alpha;
};

// Where one channel sits in a pixel value; a channel of 0 bits is not stored
// and reads as 255.
struct ChannelField {
    int shift;
    int bits;
};

struct PixelLayout {
    eTextureFormat format;
    int bytes;
    ChannelField red, green, blue, alpha;
};

// The channel fields of the layouts that store colours directly.
constexpr PixelLayout LayoutOf(eTextureFormat format) noexcept
{
    switch (format) {
    case BGRA_8888:
        return {format, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}};
    case BGR_888:
        return {format, 3, {16, 8}, {8, 8}, {0, 8}, {0, 0}};
    case BGR_555:
        return {format, 2, {10, 5}, {5, 5}, {0, 5}, {0, 0}};
    case BGR_565:
        return {format, 2, {11, 5}, {5, 6}, {0, 5}, {0, 0}};
    case RGBA_8888:
        return {format, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}};
    case RGB_888:
        return {format, 3, {0, 8}, {8, 8}, {16, 8}, {0, 0}};
    case RGB_555:
        return {format, 2, {0, 5}, {5, 5}, {10, 5}, {0, 0}};
    case RGB_565:
        return {format, 2, {0, 5}, {5, 6}, {11, 5}, {0, 0}};
    default:
        return {format, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    }
}

// The descriptor of one directly stored layout: stateless, resolved at
// compile time so that the per-pixel work of a row inlines. Pixel values are
// little-endian, as the processors the program runs on are.
template <eTextureFormat Format>
struct CPixelFormat {
    static constexpr PixelLayout kLayout = LayoutOf(Format);
    static constexpr int kBytes = kLayout.bytes;
    static_assert(kBytes >= 2, "indexed layouts read their palette through a 24-bit descriptor");

    static constexpr eTextureFormat GetFormat() noexcept { return Format; }

    static constexpr int32_t GetRed(uint32_t value) noexcept { return Read(value, kLayout.red); }
    static constexpr int32_t GetGreen(uint32_t value) noexcept { return Read(value, kLayout.green); }
    static constexpr int32_t GetBlue(uint32_t value) noexcept { return Read(value, kLayout.blue); }
    static constexpr int32_t GetAlpha(uint32_t value) noexcept { return Read(value, kLayout.alpha); }

    static constexpr PixelChannels Unpack(uint32_t value) noexcept
    {
        return {GetRed(value), GetGreen(value), GetBlue(value), GetAlpha(value)};
    }

    static void Pack(const PixelChannels& channels, BYTE* at) noexcept
    {
        const uint32_t value = Write(channels.red, kLayout.red) | Write(channels.green, kLayout.green) |
                               Write(channels.blue, kLayout.blue) | Write(channels.alpha, kLayout.alpha);
        if constexpr (kBytes == 4) {
            std::memcpy(at, &value, 4);
        } else if constexpr (kBytes == 2) {
            const uint16_t half = uint16_t(value);
            std::memcpy(at, &half, 2);
        } else {
            for (int i = 0; i < kBytes; ++i)
                at[i] = BYTE(value >> (8 * i));
        }
    }

    static PixelChannels ReadPixel(const BYTE* at) noexcept
    {
        uint32_t value = 0;
        if constexpr (kBytes == 4) {
            std::memcpy(&value, at, 4);
        } else if constexpr (kBytes == 2) {
            uint16_t half;
            std::memcpy(&half, at, 2);
            value = half;
        } else {
            for (int i = 0; i < kBytes; ++i)
                value |= uint32_t(at[i]) << (8 * i);
        }
        return Unpack(value);
    }

private:
    static constexpr int32_t Read(uint32_t value, ChannelField field) noexcept
    {
        if (field.bits == 0)
            return 255;
        return int32_t(((value >> field.shift) & ((1u << field.bits) - 1)) << (8 - field.bits));
    }
    static constexpr uint32_t Write(int32_t channel, ChannelField field) noexcept
    {
        if (field.bits == 0)
            return 0;
        return ((uint32_t(channel) & 0xFF) >> (8 - field.bits)) << field.shift;
    }
};

} // namespace kinovane
