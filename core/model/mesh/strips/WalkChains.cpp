/*
 * Answers how far a walk gets from a point before a used one, by jumping along chains instead of
 * stepping through points. Marks are kept by place, not by point, so they need the layout
 * finished: Reset, then every Measure, then Close, then MarkUsed and FreeLength.
 */
#include "mesh/strips/WalkChains.h"

#include <algorithm>
#include <bit>

namespace kinovane {

void WalkChains::Reset(size_t pointCount)
{
    place_.assign(pointCount, kNone);
    length_.clear();
    chains_.clear();
    used_.clear();
    // Room for every point: memory is only taken as points are laid out.
    length_.reserve(pointCount);
}

void WalkChains::Close()
{
    used_.assign((length_.size() + 63) / 64, 0);
}

void WalkChains::MarkUsed(uint32_t point) noexcept
{
    if (point >= place_.size())
        return;
    const uint32_t place = place_[point];
    if (place / 64 < used_.size())
        used_[place / 64] |= uint64_t(1) << (place % 64);
}

uint32_t WalkChains::NextUsed(uint32_t place, uint32_t end) const noexcept
{
    size_t word = place / 64;
    // Masks off the bits below `place`. The last word can also hold marks of the next chain, hence
    // the clamp to `end`: from 70 with end 130, a mark at 135 gives 130.
    uint64_t bits = used_[word] & (~uint64_t(0) << (place % 64));
    for (;;) {
        if (bits)
            return std::min(uint32_t(word * 64 + size_t(std::countr_zero(bits))), end);
        if (++word * 64 >= end)
            return end;
        bits = used_[word];
    }
}

uint32_t WalkChains::FreeLength(uint32_t point, uint32_t most) const noexcept
{
    if (point >= place_.size() || place_[point] == kNone || used_.empty())
        return most;
    uint32_t place = place_[point];
    // Measure's result also ends the count in a loop.
    most = std::min(most, length_[place]);
    uint32_t free = 0;
    for (;;) {
        const Chain& chain = *std::upper_bound(chains_.begin(), chains_.end(), place,
                                               [](uint32_t p, const Chain& c) { return p < c.end; });
        const uint32_t used = NextUsed(place, chain.end);
        free += used - place;
        if (used < chain.end || free >= most || chain.join == kNone)
            break;
        place = chain.join;
    }
    // The last hop can overshoot: in 0,1,2,3,4 joining back at 2, a walk from 3 counts 2, then 3
    // more, and is cut to 3.
    return std::min(free, most);
}

} // namespace kinovane
