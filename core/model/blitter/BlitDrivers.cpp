#include "BlitDrivers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace kinovane {

namespace {

// The part of one axis that a copy writes: destination coordinates
// [destFirst, destFirst + count), which read source coordinates in
// [sourceLow, sourceHigh).
struct AxisSpan {
    int64_t destFirst = 0;
    int64_t count = 0;
    int64_t sourceLow = 0;
    int64_t sourceHigh = 0;
};

// A stretched axis: the span, and the walk that samples it. Destination
// coordinate destFirst + k samples first + trunc(accumulator), the
// accumulator starting at `start` and growing by `step` each coordinate.
struct AxisWalk {
    AxisSpan span;
    int64_t first = 0;
    double start = 0.0;
};

// A rectangle of pixels: columns [columnLow, columnHigh), rows [rowLow, rowHigh).
struct PixelWindow {
    int64_t columnLow, columnHigh, rowLow, rowHigh;
};

// How many coordinates lie from `position` to the edge of an axis of
// `limit` coordinates (-1: the description gives no size).
int64_t Room(int64_t limit, int64_t position)
{
    return limit < 0 ? std::numeric_limits<int64_t>::max() : limit - position;
}

// One axis of a one-to-one copy of `length` coordinates: coordinate i goes
// from source srcPos + i (srcPos + length - 1 - i when reversed) to
// destination destPos + i. Positions are not negative.
AxisSpan PlanCopyAxis(int64_t destPos, int64_t destLimit, int64_t srcPos, int64_t srcLimit, int64_t length,
                      bool reversed)
{
    int64_t first = 0;
    int64_t last = std::min(length, Room(destLimit, destPos));
    if (!reversed)
        last = std::min(last, Room(srcLimit, srcPos));
    else if (srcLimit >= 0)
        first = std::max<int64_t>(0, srcPos + length - srcLimit);
    AxisSpan span;
    span.count = std::max<int64_t>(0, last - first);
    span.destFirst = destPos + first;
    if (!reversed) {
        span.sourceLow = srcPos + first;
        span.sourceHigh = span.sourceLow + span.count;
    } else {
        span.sourceHigh = srcPos + length - first;
        span.sourceLow = span.sourceHigh - span.count;
    }
    return span;
}

// One stretched axis: walks the accumulator exactly as the rows will, and
// keeps the destination coordinates that lie inside the destination and
// sample inside the source. Samples move one way only (or stay put), so
// those coordinates form one run, and the walk ends once it leaves the
// source on the far side.
template <typename Accumulator>
AxisWalk PlanWalk(int64_t destPos, int64_t destCount, int64_t destLimit, int64_t first, int64_t srcLimit, float step)
{
    AxisWalk walk;
    walk.first = first;
    Accumulator accumulator = 0;
    for (int64_t i = 0; i < destCount && i < Room(destLimit, destPos); ++i, accumulator += step) {
        const int64_t sample = first + int64_t(accumulator);
        const bool before = step >= 0 ? sample < 0 : sample >= Room(srcLimit, 0);
        const bool past = step >= 0 ? sample >= Room(srcLimit, 0) : sample < 0;
        if (past)
            break; // the samples never come back into the source
        if (before)
            continue;
        if (walk.span.count == 0) {
            walk.span.destFirst = destPos + i;
            walk.span.sourceLow = sample;
            walk.span.sourceHigh = sample + 1;
            walk.start = accumulator;
        }
        ++walk.span.count;
        walk.span.sourceLow = std::min(walk.span.sourceLow, sample);
        walk.span.sourceHigh = std::max(walk.span.sourceHigh, sample + 1);
    }
    return walk;
}

bool SharesMemory(const ImageView& a, const PixelWindow& inA, const ImageView& b, const PixelWindow& inB)
{
    const auto begin = [](const ImageView& image, const PixelWindow& window) {
        return reinterpret_cast<uintptr_t>(image.At(window.columnLow, window.rowLow));
    };
    const auto end = [](const ImageView& image, const PixelWindow& window) {
        return reinterpret_cast<uintptr_t>(image.At(window.columnHigh, window.rowHigh - 1));
    };
    return begin(a, inA) < end(b, inB) && begin(b, inB) < end(a, inA);
}

// Copies a window of the source out of the way of the destination; the view
// returned has the window's top-left pixel at (0, 0).
ImageView Stage(const ImageView& source, const PixelWindow& window, std::vector<BYTE>& storage)
{
    const int64_t rowBytes = (window.columnHigh - window.columnLow) * source.bytes;
    const int64_t rows = window.rowHigh - window.rowLow;
    if (rows > int64_t(std::numeric_limits<size_t>::max() / size_t(rowBytes)))
        throw std::bad_alloc();
    storage.resize(size_t(rowBytes) * size_t(rows));
    for (int64_t row = 0; row < rows; ++row)
        std::memcpy(storage.data() + row * rowBytes, source.At(window.columnLow, window.rowLow + row),
                    size_t(rowBytes));
    return {storage.data(), rowBytes, source.bytes, window.columnHigh - window.columnLow, rows};
}

PixelWindow DestWindow(const AxisSpan& columns, const AxisSpan& rows)
{
    return {columns.destFirst, columns.destFirst + columns.count, rows.destFirst, rows.destFirst + rows.count};
}

PixelWindow SourceWindow(const AxisSpan& columns, const AxisSpan& rows)
{
    return {columns.sourceLow, columns.sourceHigh, rows.sourceLow, rows.sourceHigh};
}

} // namespace

void BltRows(const BlitJob& job, int64_t x, int64_t y, int64_t width, int64_t height, int64_t srcX, int64_t srcY)
{
    if (width < 0) {
        StretchRows(job, x, y, -width, std::abs(height), srcX, srcY, width, height);
        return;
    }
    const bool flip = height < 0;
    const AxisSpan columns = PlanCopyAxis(x, job.dest.width, srcX, job.source.width, width, false);
    const AxisSpan rows = PlanCopyAxis(y, job.dest.height, srcY, job.source.height, std::abs(height), flip);
    if (columns.count == 0 || rows.count == 0)
        return;

    ImageView source = job.source;
    int64_t sourceColumn = columns.sourceLow;
    int64_t sourceRowLow = rows.sourceLow;
    std::vector<BYTE> staged;
    const PixelWindow window = SourceWindow(columns, rows);
    if (SharesMemory(job.dest, DestWindow(columns, rows), source, window)) {
        source = Stage(source, window, staged);
        sourceColumn = 0;
        sourceRowLow = 0;
    }
    for (int64_t k = 0; k < rows.count; ++k) {
        const int64_t sourceRow = flip ? sourceRowLow + rows.count - 1 - k : sourceRowLow + k;
        job.converter.copyRow(job.dest.At(columns.destFirst, rows.destFirst + k), source.At(sourceColumn, sourceRow),
                              columns.count, job.palette);
    }
}

void StretchRows(const BlitJob& job, int64_t x, int64_t y, int64_t width, int64_t height, int64_t srcX, int64_t srcY,
                 int64_t srcWidth, int64_t srcHeight)
{
    if (width == srcWidth && std::abs(height) == std::abs(srcHeight)) {
        BltRows(job, x, y, width, srcHeight, srcX, srcY);
        return;
    }
    // Kept in single precision on purpose: the samples follow from it.
    const float xStep = float(srcWidth) / float(width);
    const float yStep = float(srcHeight) / float(height);
    const int64_t firstColumn = xStep >= 0 ? srcX : srcX + std::abs(srcWidth) - 1;
    const int64_t firstRow = yStep >= 0 ? srcY : srcY + std::abs(srcHeight) - 1;

    AxisWalk columns = job.converter.wideAccumulator
                           ? PlanWalk<double>(x, width, job.dest.width, firstColumn, job.source.width, xStep)
                           : PlanWalk<float>(x, width, job.dest.width, firstColumn, job.source.width, xStep);
    AxisWalk rows = PlanWalk<float>(y, height, job.dest.height, firstRow, job.source.height, yStep);
    if (columns.span.count == 0 || rows.span.count == 0)
        return;

    ImageView source = job.source;
    std::vector<BYTE> staged;
    const PixelWindow window = SourceWindow(columns.span, rows.span);
    if (SharesMemory(job.dest, DestWindow(columns.span, rows.span), source, window)) {
        source = Stage(source, window, staged);
        columns.first -= window.columnLow;
        rows.first -= window.rowLow;
    }
    const ColumnWalk walk{columns.first, xStep, columns.start};
    float accumulator = float(rows.start);
    for (int64_t k = 0; k < rows.span.count; ++k, accumulator += yStep) {
        const int64_t sourceRow = rows.first + int64_t(accumulator);
        job.converter.stretchRow(job.dest.At(columns.span.destFirst, rows.span.destFirst + k), source.At(0, sourceRow),
                                 columns.span.count, walk, job.palette);
    }
}

} // namespace kinovane
