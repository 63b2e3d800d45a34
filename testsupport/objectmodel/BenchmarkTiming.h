// Timing and printing shared by the benchmark programs: each figure is shown
// per item beside a plain baseline measured in the same run, at several
// sizes, so that both the overhead and its growth are visible.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kinovane::bench {

using Clock = std::chrono::steady_clock;

// Nanoseconds per item of one run of `work` over `count` items.
inline double NanosecondsPer(size_t count, const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    const auto elapsed = Clock::now() - start;
    return count ? std::chrono::duration<double, std::nano>(elapsed).count() / double(count) : 0.0;
}

// Seconds of the fastest of `runs` runs of `work`.
inline double FastestSeconds(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The middle figure of several runs: one slow run (a page fault, another
// program's burst) moves it less than it moves the mean.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of each road, the median of `rounds` rounds in which every
// road runs once in turn (after one run each to warm up), so that a slow
// moment of the machine falls on all of them alike.
inline std::vector<double> MedianMsInTurns(int rounds, const std::vector<std::function<void()>>& roads)
{
    std::vector<std::vector<double>> times(roads.size());
    for (const auto& road : roads)
        road();
    for (int round = 0; round < rounds; ++round)
        for (std::size_t r = 0; r < roads.size(); ++r)
            times[r].push_back(NanosecondsPer(1, roads[r]) / 1e6);
    std::vector<double> medians;
    for (const auto& t : times)
        medians.push_back(Median(t));
    return medians;
}

// Nanoseconds per item of `work` over `count` items, the median of `runs` runs.
inline double MedianPer(size_t count, int runs, const std::function<void()>& work)
{
    std::vector<double> figures;
    for (int run = 0; run < runs; ++run)
        figures.push_back(NanosecondsPer(count, work));
    return Median(figures);
}

// Nanoseconds of one run of `work`, the median of `runs` runs after one that
// is not counted; `prepare` runs untimed before each (fresh records to write).
inline double MedianNsPrepared(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> figures;
    for (int run = 0; run <= runs; ++run) {
        prepare();
        const double ns = NanosecondsPer(1, work);
        if (run > 0)
            figures.push_back(ns);
    }
    return Median(figures);
}

// A road that needs fresh input before each timed run.
struct PreparedRoad {
    std::function<void()> prepare, work;
};

// Nanoseconds of one run of each road, the median of `rounds` rounds in which
// every road runs once in turn after its untimed preparation (and one round
// not counted): on a busy machine a slow moment, a burst of page faults, falls
// on all the roads alike instead of on the one being timed.
inline std::vector<double> MedianNsPreparedInTurns(int rounds, const std::vector<PreparedRoad>& roads)
{
    std::vector<std::vector<double>> times(roads.size());
    for (int round = 0; round <= rounds; ++round)
        for (std::size_t r = 0; r < roads.size(); ++r) {
            roads[r].prepare();
            const double ns = NanosecondsPer(1, roads[r].work);
            if (round > 0)
                times[r].push_back(ns);
        }
    std::vector<double> medians;
    for (const auto& t : times)
        medians.push_back(Median(t));
    return medians;
}

inline void PrintHeader(const char* title, const std::vector<size_t>& sizes)
{
    std::printf("\n%-34s", title);
    for (size_t size : sizes)
        std::printf(" %10zu", size);
    std::printf("   growth  (ns per item)\n");
}

// One line of figures, the growth from the first to the last size after them.
inline void PrintRow(const char* label, const std::vector<double>& perItem)
{
    std::printf("  %-32s", label);
    for (double value : perItem)
        std::printf(" %10.1f", value);
    if (perItem.size() > 1 && perItem.front() > 0)
        std::printf("   %5.2fx", perItem.back() / perItem.front());
    std::printf("\n");
}

// A goal line: the measured ratio, the bound and whether it is met.
inline void PrintGoal(const char* what, double ratio, double bound)
{
    std::printf("  %-58s %6.2fx (goal <= %gx) %s\n", what, ratio, bound, ratio <= bound ? "met" : "NOT met");
}

} // namespace kinovane::bench
