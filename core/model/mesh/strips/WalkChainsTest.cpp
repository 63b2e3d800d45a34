/*
 * Checks the chain-based counts against a plain walk that remembers each point it has passed. A
 * table of small graphs is measured in both point orders, with and without previous points, so the
 * same walks are laid out as one chain or as several joined ones. The calls follow the order the
 * class needs: Reset, Measure for the points, Close, MarkUsed, then FreeLength.
 */
#include <gtest/gtest.h>

#include "mesh/strips/WalkChains.h"

#include <set>
#include <vector>

namespace kinovane::testing {
namespace {

constexpr uint32_t kNone = WalkChains::kNone;

struct WalkCase {
    const char* name;
    std::vector<uint32_t> next; // by point, kNone where the walk stops
    std::set<uint32_t> used;
    // Tell each point's previous point; without it every walk is laid out
    // from wherever it is first measured, so walks join chains laid out
    // before.
    bool tellPrevious;
};

// Points the walk from `point` passes before a used point or one it passed.
uint32_t FreeByWalking(const WalkCase& c, uint32_t point)
{
    std::set<uint32_t> passed;
    // The insert fails on a point passed before, which is what ends the walk in a loop.
    while (point != kNone && !c.used.count(point) && passed.insert(point).second)
        point = c.next[point];
    return uint32_t(passed.size());
}

uint32_t LengthByWalking(const WalkCase& c, uint32_t point)
{
    WalkCase unused = c;
    unused.used.clear();
    return FreeByWalking(unused, point);
}

TEST(WalkChains, CountsWhatWalkingCountsWhateverTheOrderOfMeasuring)
{
    const WalkCase cases[] = {
        {"a path", {1, 2, 3, kNone}, {2}, true},
        {"a loop", {1, 2, 3, 0}, {}, true},
        {"a loop with a used point", {1, 2, 3, 0}, {2}, true},
        {"a path into a loop", {1, 2, 3, 4, 2}, {}, true},
        {"a path into a loop, a used point on the loop", {1, 2, 3, 4, 2}, {4}, true},
        {"a point that leads to itself", {0, 0}, {}, true},
        {"two paths into one", {2, 2, 3, 4, kNone}, {4}, false},
        {"two paths into one, used where they meet", {2, 2, 3, 4, kNone}, {2}, false},
        {"a long path, used far along", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kNone}, {10}, true},
        {"a long path laid out piece by piece", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kNone}, {10}, false},
        {"two loops and a stop", {1, 0, 3, 4, 2, kNone}, {3, 5}, true},
    };
    // The order changes the layout. Without previous points, the twelve-point path measured
    // forwards is one chain, but measured backwards it becomes twelve chains of one point, so
    // FreeLength from point 0 has to hop through joins to reach the mark on 10.
    for (const WalkCase& c : cases)
        for (const bool backwards : {false, true}) {
            const uint32_t count = uint32_t(c.next.size());
            auto next = [&c](uint32_t p) { return c.next[p]; };
            auto previous = [&c, count](uint32_t p) {
                uint32_t found = kNone;
                if (c.tellPrevious)
                    for (uint32_t q = 0; q < count; ++q)
                        if (c.next[q] == p)
                            found = q;
                return found;
            };
            WalkChains walks;
            walks.Reset(count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t p = backwards ? count - 1 - i : i;
                EXPECT_EQ(walks.Measure(p, next, previous), LengthByWalking(c, p))
                    << c.name << (backwards ? ", measured backwards" : "") << ", point " << p;
            }
            walks.Close();
            for (uint32_t p : c.used)
                walks.MarkUsed(p);
            for (uint32_t p = 0; p < count; ++p) {
                // A used start has a free length of 0, which the check with limit 1 below would
                // not accept.
                if (c.used.count(p))
                    continue;
                const uint32_t free = FreeByWalking(c, p);
                // 1000 is more than the points of any case, so here only marks and the measured
                // length can end the count.
                EXPECT_EQ(walks.FreeLength(p, 1000), free) << c.name << ", point " << p;
                EXPECT_EQ(walks.FreeLength(p, 1), 1u) << c.name << ", point " << p;
            }
        }
}

TEST(WalkChains, PointsNeverMeasuredGiveTheLimit)
{
    WalkChains walks;
    walks.Reset(4);
    std::vector<uint32_t> next = {1, kNone, 3, kNone};
    auto step = [&next](uint32_t p) { return next[p]; };
    auto none = [](uint32_t) { return kNone; };
    // Lays out points 0 and 1 only, so 2 and 3 keep no place.
    EXPECT_EQ(walks.Measure(0, step, none), 2u);
    walks.Close();
    walks.MarkUsed(3); // never measured: ignored
    EXPECT_EQ(walks.FreeLength(2, 7), 7u);
    // The walk stops after two points, so the measured length wins over the limit of 7.
    EXPECT_EQ(walks.FreeLength(0, 7), 2u);
}

} // namespace
} // namespace kinovane::testing
