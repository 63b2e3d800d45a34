// Images for the blitter tests: pixel memory fenced by guard bytes (before,
// after and in the padding of every row), so that a test sees any byte
// written outside the image, and tagged pixels that name their own position.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "com/ComPtr.h"
#include "Kinovane_h.h"

namespace kinovane::testing {

ComPtr<ITextureBlitter> MakeBlitter();

class GuardedImage {
public:
    // pitch 0: the rows are packed.
    GuardedImage(eTextureFormat format, LONG width, LONG height, LONG pitch = 0);

    // A description that gives the size, and one that leaves it to the caller.
    tagImageInfo Info();
    tagImageInfo Unsized();

    BYTE* Pixel(LONG x, LONG y);
    // The pixel's bytes as a little-endian value.
    uint32_t Get(LONG x, LONG y) const;
    void Set(LONG x, LONG y, uint32_t value);

    // False when any byte outside the pixels changed.
    bool GuardsIntact() const;
    // The pixels only, row by row, to compare images.
    std::vector<uint32_t> Pixels() const;

    LONG width() const { return width_; }
    LONG height() const { return height_; }
    LONG pitch() const { return pitch_; }

    std::vector<tagPaletteColor> palette = std::vector<tagPaletteColor>(256);

private:
    bool IsPixelByte(size_t offset) const;

    eTextureFormat format_;
    LONG width_, height_, pitch_;
    int bytes_;
    std::vector<BYTE> memory_;
};

// A 32-bit pixel that names its position: it survives any copy between
// BGRA_8888 images unchanged, so a result shows which pixel it came from.
constexpr uint32_t Tag(LONG x, LONG y)
{
    return 0xA0000000u | (uint32_t(y) << 12) | uint32_t(x);
}
constexpr bool IsTag(uint32_t value)
{
    return (value & 0xF0000000u) == 0xA0000000u;
}
constexpr LONG TagX(uint32_t value)
{
    return LONG(value & 0xFFF);
}
constexpr LONG TagY(uint32_t value)
{
    return LONG((value >> 12) & 0xFFF);
}

// A BGRA_8888 image whose every pixel holds its own tag.
GuardedImage TaggedImage(LONG width, LONG height, LONG pitch = 0);

// One Blt or Stretch between two descriptions, with its other arguments bound.
using BlitCall = std::function<HRESULT(tagImageInfo* dest, tagImageInfo* source)>;

// Makes a copy clipped to an 8 x 6 destination and a source described as
// 7 x 5 (its memory holds 24 x 24 tagged pixels), and the same copy without
// sizes into a 32 x 32 image. The clipped copy must keep exactly those pixels
// of the other that lie in the destination and came from inside the source,
// and write nothing else. Returns how many pixels it wrote.
size_t ExpectClippedAsUnclipped(const BlitCall& call);

// Makes a copy within one tagged 10 x 8 image and the same copy from an
// untouched duplicate into a third: both must give the same pixels, and the
// copy must change the image. `describeSource` may change the source's
// description of the memory (the destination's is the image's own).
void ExpectSameAsFromDuplicate(const BlitCall& call, const std::function<void(tagImageInfo&)>& describeSource = {});

} // namespace kinovane::testing
