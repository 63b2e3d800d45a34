/*
 * Builds fenced pixel images and checks blits by comparing two runs of the same call. A
 * GuardedImage keeps its rows in one byte vector between two fences, and the fence value also
 * fills the row padding. The two Expect functions run the caller's blit once under the condition
 * being tested and once in a simpler setting, then compare the pixels and check the fences.
 */
#include "BlitterTestSupport.h"

#include <gtest/gtest.h>

#include "PixelFormats.h"
#include "TextureBlitter.h"

namespace kinovane::testing {

namespace {

constexpr size_t kGuardBytes = 64;
constexpr BYTE kGuardValue = 0xCD;

} // namespace

ComPtr<ITextureBlitter> MakeBlitter()
{
    ComPtr<ITextureBlitter> blitter;
    CreateTextureBlitter(blitter.put());
    return blitter;
}

GuardedImage::GuardedImage(eTextureFormat format, LONG width, LONG height, LONG pitch)
    : format_(format), width_(width), height_(height), bytes_(BytesPerPixel(format))
{
    pitch_ = pitch ? pitch : width * bytes_;
    // A packed 10 x 8 image of 4-byte pixels takes 64 + 320 + 64 = 448 bytes. All start as guard
    // value; the loop below then zeroes the pixels alone.
    memory_.assign(kGuardBytes * 2 + size_t(pitch_) * height, kGuardValue);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            Set(x, y, 0);
}

tagImageInfo GuardedImage::Info()
{
    // The description points into this image's memory and palette, so the image must outlive its
    // use.
    return {width_, height_, format_, pitch_, memory_.data() + kGuardBytes, 256, palette.data()};
}

tagImageInfo GuardedImage::Unsized()
{
    tagImageInfo info = Info();
    info.Width = 0;
    info.Height = 0;
    info.paletteSize = 0;
    return info;
}

BYTE* GuardedImage::Pixel(LONG x, LONG y)
{
    return memory_.data() + kGuardBytes + size_t(y) * pitch_ + size_t(x) * bytes_;
}

uint32_t GuardedImage::Get(LONG x, LONG y) const
{
    const BYTE* at = memory_.data() + kGuardBytes + size_t(y) * pitch_ + size_t(x) * bytes_;
    uint32_t value = 0;
    // Pixel bytes 11 22 33 (hex) read as 0x332211; Set writes them back in the same order.
    for (int i = 0; i < bytes_; ++i)
        value |= uint32_t(at[i]) << (8 * i);
    return value;
}

void GuardedImage::Set(LONG x, LONG y, uint32_t value)
{
    BYTE* at = Pixel(x, y);
    for (int i = 0; i < bytes_; ++i)
        at[i] = BYTE(value >> (8 * i));
}

bool GuardedImage::IsPixelByte(size_t offset) const
{
    if (offset < kGuardBytes || offset >= kGuardBytes + size_t(pitch_) * height_)
        return false;
    // The remainder is the byte's column in its row. With 2 pixels of 4 bytes and a pitch of 12,
    // columns 0 to 7 are pixels and 8 to 11 padding.
    return (offset - kGuardBytes) % size_t(pitch_) < size_t(width_) * bytes_;
}

bool GuardedImage::GuardsIntact() const
{
    for (size_t offset = 0; offset < memory_.size(); ++offset)
        if (!IsPixelByte(offset) && memory_[offset] != kGuardValue)
            return false;
    return true;
}

std::vector<uint32_t> GuardedImage::Pixels() const
{
    std::vector<uint32_t> pixels;
    for (LONG y = 0; y < height_; ++y)
        for (LONG x = 0; x < width_; ++x)
            pixels.push_back(Get(x, y));
    return pixels;
}

GuardedImage TaggedImage(LONG width, LONG height, LONG pitch)
{
    GuardedImage image(BGRA_8888, width, height, pitch);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            image.Set(x, y, Tag(x, y));
    return image;
}

size_t ExpectClippedAsUnclipped(const BlitCall& call)
{
    constexpr LONG kSourceWidth = 7, kSourceHeight = 5;
    GuardedImage source = TaggedImage(24, 24);
    GuardedImage dest(BGRA_8888, 8, 6);
    GuardedImage unclipped(BGRA_8888, 32, 32);
    // The memory beyond the described 7 x 5 holds valid tags too, so a read past the described
    // size shows up as a wrong pixel.
    tagImageInfo sourceInfo = source.Info();
    sourceInfo.Width = kSourceWidth;
    sourceInfo.Height = kSourceHeight;
    tagImageInfo destInfo = dest.Info(), sourceUnsized = source.Unsized(), unclippedInfo = unclipped.Unsized();
    EXPECT_EQ(call(&destInfo, &sourceInfo), S_OK);
    EXPECT_EQ(call(&unclippedInfo, &sourceUnsized), S_OK);
    size_t written = 0;
    for (LONG y = 0; y < dest.height(); ++y) {
        for (LONG x = 0; x < dest.width(); ++x) {
            const uint32_t full = unclipped.Get(x, y);
            // A pixel from source (6, 4) is kept, one from (7, 0) is not. Where the unclipped copy
            // wrote nothing the value is 0, which is no tag, and dest must hold 0 as well.
            const bool kept = IsTag(full) && TagX(full) < kSourceWidth && TagY(full) < kSourceHeight;
            EXPECT_EQ(dest.Get(x, y), kept ? full : 0u) << "at " << x << ", " << y;
            written += kept;
        }
    }
    EXPECT_TRUE(dest.GuardsIntact());
    return written;
}

void ExpectSameAsFromDuplicate(const BlitCall& call, const std::function<void(tagImageInfo&)>& describeSource)
{
    GuardedImage image = TaggedImage(10, 8);
    GuardedImage original = TaggedImage(10, 8);
    GuardedImage expected = TaggedImage(10, 8);
    tagImageInfo dest = image.Info(), source = image.Info();
    tagImageInfo expectedInfo = expected.Info(), originalInfo = original.Info();
    if (describeSource) {
        describeSource(source);
        describeSource(originalInfo);
    }
    // Here source and destination are the same memory; the next call reads from a separate image,
    // so overlap cannot affect it.
    EXPECT_EQ(call(&dest, &source), S_OK);
    EXPECT_EQ(call(&expectedInfo, &originalInfo), S_OK);
    EXPECT_EQ(image.Pixels(), expected.Pixels());
    // Without this, a call that copied nothing would pass the comparison above.
    EXPECT_NE(image.Pixels(), original.Pixels());
    EXPECT_TRUE(image.GuardsIntact());
}

} // namespace kinovane::testing
