// Throughput of the blitter's common conversions at growing image sizes, in
// megapixels per second, beside a plain memory copy of the same source bytes;
// then every conversion between the 16-, 24- and 32-bit layouts at 1024 x
// 1024 as a share of memory-copy bandwidth (bytes read and written per
// second), the copy timed beside each conversion, each the fastest of
// several runs. Goal: at least 0.25.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "com/ComPtr.h"
#include "PixelFormats.h"
#include "TextureBlitter.h"

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

struct Image {
    Image(eTextureFormat format, LONG width, LONG height)
        : info{width, height, format, width * BytesPerPixel(format), nullptr, 0, nullptr},
          bytes(size_t(info.pitch) * height)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = BYTE(i * 131 + (i >> 11));
        info.pcolors = bytes.data();
    }
    tagImageInfo info;
    std::vector<BYTE> bytes;
};

// Repeats a body until about 64 megapixels went through it; seconds per run.
template <typename Body>
double SecondsPerRun(size_t pixelsPerRun, Body&& body)
{
    const size_t runs = std::max<size_t>(3, (size_t(64) << 20) / pixelsPerRun);
    body(); // warm the caches and the pages
    const auto start = Clock::now();
    for (size_t i = 0; i < runs; ++i)
        body();
    return std::chrono::duration<double>(Clock::now() - start).count() / double(runs);
}

// The shortest of several runs, in seconds: on a busy machine a run that
// loses its processor part way says nothing about the code.
template <typename Body>
double FastestRun(Body&& body)
{
    body(); // warm the caches and the pages
    double fastest = 1e9;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        body();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
}

struct Case {
    const char* name;
    eTextureFormat from, to;
    double scale;
};

// Bytes read plus bytes written per second.
double Bandwidth(size_t bytesMoved, double seconds)
{
    return double(bytesMoved) / seconds;
}

const char* LayoutName(eTextureFormat format)
{
    switch (format) {
    case BGRA_8888:
        return "BGRA_8888";
    case RGBA_8888:
        return "RGBA_8888";
    case BGR_888:
        return "BGR_888";
    case RGB_888:
        return "RGB_888";
    case BGR_555:
        return "BGR_555";
    case BGR_565:
        return "BGR_565";
    case RGB_555:
        return "RGB_555";
    case RGB_565:
        return "RGB_565";
    default:
        return "?";
    }
}

// Every pair of directly stored layouts at 1024 x 1024; false when one misses the goal.
bool EveryPairAgainstMemoryCopy(ITextureBlitter* blitter)
{
    constexpr LONG kSize = 1024;
    constexpr double kGoal = 0.25;
    const eTextureFormat layouts[] = {BGRA_8888, RGBA_8888, BGR_888, RGB_888, BGR_555, BGR_565, RGB_555, RGB_565};
    std::printf("\nevery pair at %ldx%ld: share of memory-copy bandwidth (read + written bytes), goal >= %.2f\n",
                long(kSize), long(kSize), kGoal);
    std::printf("%-10s %-10s %12s %12s %8s\n", "from", "to", "blit GB/s", "memcpy GB/s", "share");
    Image widest(BGRA_8888, kSize, kSize);
    std::vector<BYTE> copy(widest.bytes.size());
    double lowest = 1e9;
    for (eTextureFormat from : layouts) {
        Image source(from, kSize, kSize);
        for (eTextureFormat to : layouts) {
            Image dest(to, kSize, kSize);
            const double blit = FastestRun([&] { blitter->Blt(&dest.info, 0, 0, kSize, kSize, &source.info, 0, 0); });
            const double memory =
                FastestRun([&] { std::memcpy(copy.data(), widest.bytes.data(), widest.bytes.size()); });
            const double blitRate = Bandwidth(source.bytes.size() + dest.bytes.size(), blit);
            const double copyRate = Bandwidth(2 * widest.bytes.size(), memory);
            const double share = blitRate / copyRate;
            lowest = std::min(lowest, share);
            std::printf("%-10s %-10s %12.2f %12.2f %8.2f%s\n", LayoutName(from), LayoutName(to), blitRate / 1e9,
                        copyRate / 1e9, share, share < kGoal ? "  below goal" : "");
        }
    }
    std::printf("lowest share %.2f: goal %s\n", lowest, lowest >= kGoal ? "met" : "NOT met");
    return lowest >= kGoal;
}

} // namespace

int main()
{
    ComPtr<ITextureBlitter> blitter;
    if (FAILED(CreateTextureBlitter(blitter.put())))
        return 1;
    const Case cases[] = {
        {"32-bit to 565", BGRA_8888, BGR_565, 1.0},
        {"24-bit to 32-bit", BGR_888, BGRA_8888, 1.0},
        {"stretch by 1.5", BGRA_8888, BGRA_8888, 1.5},
    };
    std::printf("%-18s %6s %14s %12s %20s\n", "case", "size", "blitter MP/s", "ns/pixel", "memory copy MP/s");
    for (const Case& c : cases) {
        for (LONG size : {64, 256, 1024, 2048}) {
            const LONG destSize = LONG(size * c.scale);
            Image source(c.from, size, size);
            Image dest(c.to, destSize, destSize);
            HRESULT result = S_OK;
            const size_t destPixels = size_t(destSize) * destSize;
            const double blit = SecondsPerRun(destPixels, [&] {
                result = c.scale == 1.0
                             ? blitter->Blt(&dest.info, 0, 0, size, size, &source.info, 0, 0)
                             : blitter->Stretch(&dest.info, 0, 0, destSize, destSize, &source.info, 0, 0, size, size);
            });
            if (FAILED(result)) {
                std::printf("%s failed: 0x%08lX\n", c.name, result);
                return 1;
            }
            std::vector<BYTE> copy(source.bytes.size());
            const double memory = SecondsPerRun(
                size_t(size) * size, [&] { std::memcpy(copy.data(), source.bytes.data(), source.bytes.size()); });
            // The blitter is counted in the pixels it writes, the memory copy
            // in the source pixels whose bytes it moves.
            const double megapixels = double(destPixels) / 1e6;
            const double sourceMegapixels = double(size) * size / 1e6;
            std::printf("%-18s %6ld %14.1f %12.2f %20.1f\n", c.name, long(size), megapixels / blit,
                        blit * 1e9 / double(destPixels), sourceMegapixels / memory);
        }
    }
    EveryPairAgainstMemoryCopy(blitter.Get());
    return 0;
}
