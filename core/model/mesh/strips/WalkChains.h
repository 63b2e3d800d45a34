// Walks through numbered points where each point leads to at most one next
// point, as a strip grows from face to face. WalkChains measures how far a
// walk goes from each point and, once points are marked as used, how far it
// goes before it reaches a used point, in time that hardly depends on how
// long the walk is: the strip search asks that of every start it looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinovane {

class WalkChains {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Forgets everything; points are numbered 0 .. pointCount - 1, which
    // must be less than kNone.
    void Reset(size_t pointCount);

    // The number of points that the walk from `point` passes, itself
    // included, before it stops or comes back to a point it has passed.
    // next(p) gives the point after p and previous(p) the point before p
    // (the one whose next is p), each kNone where there is none. Each point
    // is followed a bounded number of times however many walks pass it.
    template <typename Next, typename Previous>
    uint32_t Measure(uint32_t point, Next&& next, Previous&& previous);

    // After the last Measure: makes room for the marks.
    void Close();

    // Marks a point as used; points never measured are ignored.
    void MarkUsed(uint32_t point) noexcept;

    // How many points the walk from `point` passes before a used point, at
    // most `most` and at most what Measure found. Where a walk runs into
    // itself through another point of the same face this is more than a
    // strip could take, never less. `most` for a point never measured.
    uint32_t FreeLength(uint32_t point, uint32_t most) const noexcept;

private:
    // The place of each point in the layout, kNone until measured. Each
    // walk that Measure follows lays its new points out at consecutive
    // places in walk order, as one chain; the chain ends where the walk
    // stops or runs into a point laid out before (join is that point's
    // place, inside the chain itself for a loop).
    std::vector<uint32_t> place_;
    struct Chain {
        uint32_t end;
        uint32_t join;
    };
    // Measure's results by place, and the chains in place order.
    std::vector<uint32_t> length_;
    std::vector<Chain> chains_;
    std::vector<uint64_t> used_; // a bit by place

    // Lays out the points from `point` on that are not laid out yet.
    template <typename Next>
    void LayOutFrom(uint32_t point, Next& next);
    uint32_t NextUsed(uint32_t place, uint32_t end) const noexcept;
};

template <typename Next, typename Previous>
uint32_t WalkChains::Measure(uint32_t point, Next&& next, Previous&& previous)
{
    if (place_[point] == kNone) {
        // Laid out from where it begins, a walk is one chain: queries then
        // need not hop from chain to chain. Back to that beginning, or once
        // round a loop.
        uint32_t first = point;
        for (size_t steps = 0; steps < place_.size(); ++steps) {
            const uint32_t before = previous(first);
            if (before == kNone || before == point || place_[before] != kNone)
                break;
            first = before;
        }
        LayOutFrom(first, next);
        if (place_[point] == kNone)
            LayOutFrom(point, next);
    }
    return length_[place_[point]];
}

template <typename Next>
void WalkChains::LayOutFrom(uint32_t point, Next& next)
{
    if (place_[point] != kNone)
        return;
    const uint32_t begin = uint32_t(length_.size());
    uint32_t join = kNone, measuredEnd = kNone, after = 0;
    for (;;) {
        const uint32_t place = place_[point];
        if (place != kNone) {
            join = place;
            if (place >= begin) {
                // A loop: each of its points passes the whole loop.
                measuredEnd = place;
                after = uint32_t(length_.size()) - place;
                for (uint32_t i = place; i < length_.size(); ++i)
                    length_[i] = after;
            } else {
                after = length_[place];
            }
            break;
        }
        place_[point] = uint32_t(length_.size());
        length_.push_back(0);
        point = next(point);
        if (point == kNone)
            break;
    }
    if (measuredEnd == kNone)
        measuredEnd = uint32_t(length_.size());
    for (uint32_t i = measuredEnd; i-- > begin;)
        length_[i] = ++after;
    chains_.push_back({uint32_t(length_.size()), join});
}

} // namespace kinovane
