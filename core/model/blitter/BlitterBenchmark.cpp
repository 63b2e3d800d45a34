// Throughput of the blitter's common conversions at growing image sizes, in
// megapixels per second, beside a plain memory copy of the same source bytes.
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

struct Case {
    const char* name;
    eTextureFormat from, to;
    double scale;
};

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
    return 0;
}
