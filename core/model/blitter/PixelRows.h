// Row loops for the directly stored layouts, eight pixels a step in SSE2
// registers. Each channel's field moves straight from the source layout to
// the destination's: its top bits when the destination field is narrower,
// all of it at the top when it is wider (the low bits 0), ones for an alpha
// the source lacks. That is exactly what going through 8-bit channels does.
// Channels that move by the same distance move together.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "PixelFormats.h"

namespace kinovane {

namespace pixelrows {

// The bits of a stored value that move by one distance (left when positive).
struct FieldMove {
    uint32_t mask = 0;
    int shift = 0;
};

// How one layout's values become another's: a few masked moves, then the
// bits set in every value.
struct MovePlan {
    FieldMove moves[4];
    int count = 0;
    uint32_t ones = 0;
};

constexpr void PlanChannel(MovePlan& plan, ChannelField from, ChannelField to) noexcept
{
    if (to.bits == 0)
        return;
    if (from.bits == 0) {
        plan.ones |= ((1u << to.bits) - 1) << to.shift;
        return;
    }
    const int kept = from.bits < to.bits ? from.bits : to.bits;
    const uint32_t mask = ((1u << kept) - 1) << (from.shift + from.bits - kept);
    const int shift = (to.shift + to.bits) - (from.shift + from.bits);
    for (int i = 0; i < plan.count; ++i)
        if (plan.moves[i].shift == shift) {
            plan.moves[i].mask |= mask;
            return;
        }
    plan.moves[plan.count++] = {mask, shift};
}

constexpr MovePlan PlanMoves(eTextureFormat from, eTextureFormat to) noexcept
{
    const PixelLayout source = LayoutOf(from), dest = LayoutOf(to);
    MovePlan plan;
    PlanChannel(plan, source.blue, dest.blue);
    PlanChannel(plan, source.green, dest.green);
    PlanChannel(plan, source.red, dest.red);
    PlanChannel(plan, source.alpha, dest.alpha);
    return plan;
}

// Shifts each lane of Width bits (16 or 32) by a compile-time distance.
template <int Width, int Shift>
inline __m128i ShiftLanes(__m128i value) noexcept
{
    if constexpr (Shift > 0)
        return Width == 16 ? _mm_slli_epi16(value, Shift) : _mm_slli_epi32(value, Shift);
    else if constexpr (Shift < 0)
        return Width == 16 ? _mm_srli_epi16(value, -Shift) : _mm_srli_epi32(value, -Shift);
    else
        return value;
}

template <int Width>
inline __m128i Splat(uint32_t value) noexcept
{
    return Width == 16 ? _mm_set1_epi16(int16_t(value)) : _mm_set1_epi32(int32_t(value));
}

template <int Width, const MovePlan& Plan, int Index>
inline __m128i MoveFrom(__m128i value, __m128i result) noexcept
{
    if constexpr (Index < Plan.count) {
        const __m128i field = _mm_and_si128(value, Splat<Width>(Plan.moves[Index].mask));
        return MoveFrom<Width, Plan, Index + 1>(
            value, _mm_or_si128(result, ShiftLanes<Width, Plan.moves[Index].shift>(field)));
    } else {
        return result;
    }
}

// Applies a plan to every lane of Width bits.
template <int Width, const MovePlan& Plan>
inline __m128i MoveFields(__m128i value) noexcept
{
    return MoveFrom<Width, Plan, 0>(value, Plan.ones ? Splat<Width>(Plan.ones) : _mm_setzero_si128());
}

// Masks that repeat in both 64-bit halves of a register.
inline __m128i InBothHalves(uint64_t mask) noexcept
{
    return _mm_set1_epi64x(int64_t(mask));
}

inline __m128i LowHalf() noexcept
{
    return _mm_set_epi64x(0, -1);
}

// Four three-byte pixels at `at` as four 32-bit lanes; reads 16 bytes. The
// third and fourth pixel first move to the high half, then each half splits
// its two pixels.
inline __m128i LoadFourOfThree(const BYTE* at) noexcept
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i halves =
        _mm_or_si128(_mm_and_si128(bytes, LowHalf()), _mm_andnot_si128(LowHalf(), _mm_slli_si128(bytes, 2)));
    return _mm_or_si128(_mm_and_si128(halves, InBothHalves(0xFFFFFF)),
                        _mm_and_si128(_mm_slli_epi64(halves, 8), InBothHalves(0xFFFFFF00000000)));
}

// Four 32-bit lanes of values below 2^24 as twelve bytes at the bottom: the
// reverse of the load.
inline __m128i GatherFourOfThree(__m128i lanes) noexcept
{
    const __m128i halves = _mm_or_si128(_mm_and_si128(lanes, InBothHalves(0xFFFFFF)),
                                        _mm_and_si128(_mm_srli_epi64(lanes, 8), InBothHalves(0xFFFFFF000000)));
    return _mm_or_si128(_mm_and_si128(halves, LowHalf()), _mm_srli_si128(_mm_andnot_si128(LowHalf(), halves), 2));
}

// Eight stored pixels as two registers of four 32-bit lanes. Three-byte
// pixels read four bytes past the eighth.
template <int Bytes>
inline void LoadEight(const BYTE* at, __m128i& low, __m128i& high) noexcept
{
    if constexpr (Bytes == 4) {
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    } else if constexpr (Bytes == 2) {
        const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        low = _mm_unpacklo_epi16(halves, _mm_setzero_si128());
        high = _mm_unpackhi_epi16(halves, _mm_setzero_si128());
    } else {
        low = LoadFourOfThree(at);
        high = LoadFourOfThree(at + 12);
    }
}

// Eight pixels from two registers whose lanes fit the layout's bytes.
template <int Bytes>
inline void StoreEight(BYTE* at, __m128i low, __m128i high) noexcept
{
    if constexpr (Bytes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), high);
    } else if constexpr (Bytes == 2) {
        // Sign-extending the low halves first makes the saturating pack exact.
        low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
        high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packs_epi32(low, high));
    } else {
        const __m128i first = GatherFourOfThree(low), second = GatherFourOfThree(high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 16), _mm_srli_si128(second, 4));
    }
}

} // namespace pixelrows

// Converts the pixels of a row between two directly stored layouts, eight
// a step, as far as the steps reach without touching memory past the row;
// returns how many it converted (the caller does the rest).
template <eTextureFormat Dest, eTextureFormat Source>
int64_t ConvertRowInSteps(BYTE* dest, const BYTE* source, int64_t count) noexcept
{
    using namespace pixelrows;
    static constexpr MovePlan kPlan = PlanMoves(Source, Dest);
    constexpr int kDestBytes = BytesPerPixel(Dest);
    constexpr int kSourceBytes = BytesPerPixel(Source);
    // Three-byte rows are read 16 bytes at a time from each fourth pixel.
    const int64_t reach = kSourceBytes == 3 ? count - 2 : count;
    const int64_t steps = reach >= 8 ? reach / 8 : 0;
    for (int64_t i = 0; i < steps; ++i) {
        const BYTE* from = source + i * 8 * kSourceBytes;
        BYTE* to = dest + i * 8 * kDestBytes;
        if constexpr (kSourceBytes == 2 && kDestBytes == 2) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), MoveFields<16, kPlan>(pixels));
        } else {
            __m128i low, high;
            LoadEight<kSourceBytes>(from, low, high);
            StoreEight<kDestBytes>(to, MoveFields<32, kPlan>(low), MoveFields<32, kPlan>(high));
        }
    }
    return steps * 8;
}

} // namespace kinovane
