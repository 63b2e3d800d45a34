// Row loops for processors with byte shuffles (SSSE3), for the pairs whose
// SSE2 loops spend most of their work moving bytes: every pair with a
// three-byte layout, and those between the 16- and 32-bit layouts. One
// shuffle moves the bytes of four to eight pixels where SSE2 needs shifts
// and masks for each field. The results are exactly those of the SSE2 loops
// and of the per-pixel path; the caller asks ByteShufflesAvailable() first.
#pragma once

#include <tmmintrin.h>

#include <cstdint>

#include "PixelFormats.h"

namespace kinovane {

// Whether the processor has byte shuffles; asked once.
bool ByteShufflesAvailable() noexcept;

namespace pixelshuffles {

// A shuffle control: destination byte i takes source byte bytes[i], or 0
// where the entry is negative.
struct ShuffleMask {
    signed char bytes[16];
};

constexpr ShuffleMask NoBytes() noexcept
{
    ShuffleMask mask{};
    for (signed char& b : mask.bytes)
        b = -128;
    return mask;
}

// The byte of a pixel that holds an 8-bit channel; -1 for a channel that is
// not stored as a whole byte.
constexpr int ByteOf(ChannelField field) noexcept
{
    return field.bits == 8 ? field.shift / 8 : -1;
}

struct Channels {
    ChannelField field[4];
};

constexpr Channels ChannelsOf(eTextureFormat format) noexcept
{
    const PixelLayout layout = LayoutOf(format);
    return {{layout.red, layout.green, layout.blue, layout.alpha}};
}

// ---- Between layouts of whole-byte channels: a byte permutation of four
// pixels at a time, and alpha set where the source has none.

template <eTextureFormat Dest, eTextureFormat Source>
constexpr ShuffleMask PermuteFour() noexcept
{
    const Channels from = ChannelsOf(Source), to = ChannelsOf(Dest);
    ShuffleMask mask = NoBytes();
    for (int pixel = 0; pixel < 4; ++pixel)
        for (int c = 0; c < 4; ++c)
            if (ByteOf(to.field[c]) >= 0 && ByteOf(from.field[c]) >= 0)
                mask.bytes[pixel * BytesPerPixel(Dest) + ByteOf(to.field[c])] =
                    static_cast<signed char>(pixel * BytesPerPixel(Source) + ByteOf(from.field[c]));
    return mask;
}

template <eTextureFormat Dest, eTextureFormat Source>
constexpr ShuffleMask OnesFour() noexcept
{
    const Channels from = ChannelsOf(Source), to = ChannelsOf(Dest);
    ShuffleMask ones{};
    for (int c = 0; c < 4; ++c)
        if (ByteOf(to.field[c]) >= 0 && from.field[c].bits == 0)
            for (int pixel = 0; pixel < 4; ++pixel)
                ones.bytes[pixel * BytesPerPixel(Dest) + ByteOf(to.field[c])] = -1;
    return ones;
}

inline __m128i Mask(const ShuffleMask& mask) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.bytes));
}

// ---- From whole-byte channels to a 16-bit layout: each field's channel
// comes to the high byte of a 16-bit lane, then shifts down into place.

// The channel's byte of pixel i in the high byte of lane i, from the first
// (`second` false) or the second of two loads that together hold 8 pixels.
template <eTextureFormat Source>
constexpr ShuffleMask ChannelToHighBytes(int c, bool second) noexcept
{
    constexpr int kBytes = BytesPerPixel(Source);
    constexpr int kSecond = kBytes == 3 ? 8 : 16; // where the second load starts
    const int byte = ByteOf(ChannelsOf(Source).field[c]);
    ShuffleMask mask = NoBytes();
    for (int pixel = 0; pixel < 8; ++pixel) {
        const int at = pixel * kBytes + byte;
        if (!second && at < 16)
            mask.bytes[2 * pixel + 1] = static_cast<signed char>(at);
        else if (second && at >= 16)
            mask.bytes[2 * pixel + 1] = static_cast<signed char>(at - kSecond);
    }
    return mask;
}

// ---- From a 16-bit layout to whole-byte channels: each channel widened in
// a 16-bit lane, two channels packed to bytes a register, then shuffled
// into the pixels.

// Output register r of eight pixels: the bytes it takes from the pack of
// channel bytes 0 and 1 (`pack` 0) or 2 and 3 (`pack` 1).
template <eTextureFormat Dest>
constexpr ShuffleMask InterleaveEight(int r, int pack) noexcept
{
    constexpr int kBytes = BytesPerPixel(Dest);
    ShuffleMask mask = NoBytes();
    for (int j = 0; j < 16; ++j) {
        const int at = 16 * r + j, pixel = at / kBytes, byte = at % kBytes;
        if (pixel < 8 && byte / 2 == pack)
            mask.bytes[j] = static_cast<signed char>((byte % 2) * 8 + pixel);
    }
    return mask;
}

// The channel that the destination stores in byte b; -1 for none.
template <eTextureFormat Dest>
constexpr int ChannelAtByte(int b) noexcept
{
    for (int c = 0; c < 4; ++c)
        if (ByteOf(ChannelsOf(Dest).field[c]) == b)
            return c;
    return -1;
}

// The 8-bit value of channel c of eight 16-bit pixels, one a lane: the
// field's bits at the top, the low bits 0; 255 for a channel the source
// does not store, 0 for none.
template <eTextureFormat Source, int C>
__attribute__((target("ssse3"))) inline __m128i WidenChannel(__m128i pixels) noexcept
{
    if constexpr (C < 0) {
        return _mm_setzero_si128();
    } else {
        constexpr ChannelField kField = ChannelsOf(Source).field[C];
        if constexpr (kField.bits == 0) {
            return _mm_set1_epi16(255);
        } else {
            const __m128i field = _mm_and_si128(_mm_srli_epi16(pixels, kField.shift),
                                                _mm_set1_epi16(static_cast<short>((1 << kField.bits) - 1)));
            return _mm_slli_epi16(field, 8 - kField.bits);
        }
    }
}

// Channel c of eight pixels in its field of a 16-bit layout: the channel's
// bytes gathered into the high bytes of the lanes from both loads, shifted
// down so that the field's top bit meets the byte's, and masked.
template <eTextureFormat Dest, int C>
__attribute__((target("ssse3"))) inline __m128i NarrowField(__m128i low, __m128i high, __m128i first,
                                                            __m128i later) noexcept
{
    constexpr ChannelField kField = ChannelsOf(Dest).field[C];
    const __m128i channel = _mm_or_si128(_mm_shuffle_epi8(low, first), _mm_shuffle_epi8(high, later));
    constexpr int kDown = 16 - kField.bits - kField.shift;
    __m128i placed = channel;
    if constexpr (kDown > 0)
        placed = _mm_srli_epi16(channel, kDown);
    return _mm_and_si128(placed, _mm_set1_epi16(static_cast<short>(((1 << kField.bits) - 1) << kField.shift)));
}

} // namespace pixelshuffles

// Whether the pair has a shuffle loop.
template <eTextureFormat Dest, eTextureFormat Source>
constexpr bool HasShuffleLoop() noexcept
{
    constexpr int kD = BytesPerPixel(Dest), kS = BytesPerPixel(Source);
    if (Dest == Source || kD < 2 || kS < 2)
        return false;
    return kD == 3 || kS == 3 || (kD == 2 && kS == 4) || (kD == 4 && kS == 2);
}

// Converts the pixels of a row as ConvertRowInSteps does, sixteen (or eight)
// a step with byte shuffles, as far as the steps reach without touching
// memory past the row; returns how many it converted.
template <eTextureFormat Dest, eTextureFormat Source>
__attribute__((target("ssse3"))) int64_t ShuffleRowInSteps(BYTE* dest, const BYTE* source, int64_t count) noexcept
{
    using namespace pixelshuffles;
    constexpr int kDestBytes = BytesPerPixel(Dest);
    constexpr int kSourceBytes = BytesPerPixel(Source);
    static_assert(HasShuffleLoop<Dest, Source>());
    if constexpr (kDestBytes >= 3 && kSourceBytes >= 3) {
        // Four pixels a shuffle. A three-byte side is read or written 16
        // bytes from each fourth pixel: 4 bytes past the step, which the next
        // pixels of the row must hold.
        static constexpr ShuffleMask kPermute = PermuteFour<Dest, Source>();
        static constexpr ShuffleMask kOnes = OnesFour<Dest, Source>();
        const int64_t reach = count - 2;
        const int64_t steps = reach >= 16 ? reach / 16 : 0;
        const __m128i permute = Mask(kPermute), ones = Mask(kOnes);
        for (int64_t i = 0; i < steps; ++i)
            for (int group = 0; group < 4; ++group) {
                const BYTE* from = source + (i * 16 + group * 4) * kSourceBytes;
                BYTE* to = dest + (i * 16 + group * 4) * kDestBytes;
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_shuffle_epi8(pixels, permute), ones));
            }
        return steps * 16;
    } else if constexpr (kDestBytes == 2) {
        // Eight pixels from two loads that end at the eighth pixel.
        constexpr int kSecond = kSourceBytes == 3 ? 8 : 16;
        static constexpr ShuffleMask kFirst[3] = {ChannelToHighBytes<Source>(0, false),
                                                  ChannelToHighBytes<Source>(1, false),
                                                  ChannelToHighBytes<Source>(2, false)};
        static constexpr ShuffleMask kLater[3] = {ChannelToHighBytes<Source>(0, true),
                                                  ChannelToHighBytes<Source>(1, true),
                                                  ChannelToHighBytes<Source>(2, true)};
        static_assert(ChannelsOf(Dest).field[3].bits == 0, "16-bit layouts store no alpha");
        const int64_t steps = count / 8;
        const __m128i first[3] = {Mask(kFirst[0]), Mask(kFirst[1]), Mask(kFirst[2])};
        const __m128i later[3] = {Mask(kLater[0]), Mask(kLater[1]), Mask(kLater[2])};
        for (int64_t i = 0; i < steps; ++i) {
            const BYTE* from = source + i * 8 * kSourceBytes;
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + kSecond));
            const __m128i value = _mm_or_si128(_mm_or_si128(NarrowField<Dest, 0>(low, high, first[0], later[0]),
                                                            NarrowField<Dest, 1>(low, high, first[1], later[1])),
                                               NarrowField<Dest, 2>(low, high, first[2], later[2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i * 16), value);
        }
        return steps * 8;
    } else {
        // Eight 16-bit pixels, one load, widened channel by channel.
        static constexpr ShuffleMask kMasks[2][2] = {{InterleaveEight<Dest>(0, 0), InterleaveEight<Dest>(0, 1)},
                                                     {InterleaveEight<Dest>(1, 0), InterleaveEight<Dest>(1, 1)}};
        const int64_t steps = count / 8;
        for (int64_t i = 0; i < steps; ++i) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 16));
            const __m128i pack0 = _mm_packus_epi16(WidenChannel<Source, ChannelAtByte<Dest>(0)>(pixels),
                                                   WidenChannel<Source, ChannelAtByte<Dest>(1)>(pixels));
            const __m128i pack1 = _mm_packus_epi16(WidenChannel<Source, ChannelAtByte<Dest>(2)>(pixels),
                                                   WidenChannel<Source, ChannelAtByte<Dest>(3)>(pixels));
            BYTE* to = dest + i * 8 * kDestBytes;
            const __m128i first =
                _mm_or_si128(_mm_shuffle_epi8(pack0, Mask(kMasks[0][0])), _mm_shuffle_epi8(pack1, Mask(kMasks[0][1])));
            const __m128i second =
                _mm_or_si128(_mm_shuffle_epi8(pack0, Mask(kMasks[1][0])), _mm_shuffle_epi8(pack1, Mask(kMasks[1][1])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
            if constexpr (kDestBytes == 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), second);
            else
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), second);
        }
        return steps * 8;
    }
}

} // namespace kinovane
