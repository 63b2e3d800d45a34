/*
 * Turns a texture into an uncompressed DDS file. WriteDdsFile maps the requested format to a depth
 * in bytes, and that one number then picks the FreeImage conversion, the pitch and the header's
 * masks, so that header and rows agree. SaveTextureBitmap supplies the picture and
 * SaveFileReplacing the open file, each to a callback that reports failure by its HRESULT.
 */
#include "DdsWriter.h"

#include "FileSave.h"
#include "TextureFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kinovane {

namespace {

// Header flags: caps, height, width, pitch and pixel format are valid.
constexpr uint32_t kHeaderFlags = 0x100F;
constexpr uint32_t kPixelFormatRgb = 0x40;
constexpr uint32_t kPixelFormatAlpha = 0x01;
constexpr uint32_t kCapsTexture = 0x1000;

void Put32(std::array<uint8_t, kDdsHeaderSize>& bytes, size_t offset, uint32_t value) noexcept
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The stored depth of a requested format; 0 for one this writer refuses.
uint32_t DdsDepth(eTextureFormat requested) noexcept
{
    switch (requested) {
    case BGRA_8888:
        return 4;
    case BGR_888:
        return 3;
    case BGR_555: // stored as 5-6-5, the layout the file's masks describe
        return 2;
    default:
        return 0;
    }
}

} // namespace

uint32_t DdsPitch(uint32_t width, uint32_t bytesPerPixel) noexcept
{
    // Adding 3 and clearing the low two bits rounds up: 5 pixels of 3 bytes make 15, stored as 16;
    // 20 stays 20.
    return (width * bytesPerPixel + 3) & ~3u;
}

std::array<uint8_t, kDdsHeaderSize> DdsHeader(uint32_t width, uint32_t height, uint32_t bytesPerPixel) noexcept
{
    // Fields not set below stay zero, among them the mipmap count, the reserved words and the
    // FourCC.
    std::array<uint8_t, kDdsHeaderSize> bytes{};
    std::memcpy(bytes.data(), "DDS ", 4);
    // The size field leaves out the 4 bytes of the magic.
    Put32(bytes, 4, 124);
    Put32(bytes, 8, kHeaderFlags);
    Put32(bytes, 12, height);
    Put32(bytes, 16, width);
    Put32(bytes, 20, DdsPitch(width, bytesPerPixel));
    Put32(bytes, 76, 32); // the pixel-format record's size
    const bool alpha = bytesPerPixel == 4;
    Put32(bytes, 80, alpha ? kPixelFormatRgb | kPixelFormatAlpha : kPixelFormatRgb);
    Put32(bytes, 88, 8 * bytesPerPixel);
    const bool packed = bytesPerPixel == 2;
    // The masks apply to a little-endian pixel, so red in bits 16 to 23 is the third byte, after
    // blue and green.
    Put32(bytes, 92, packed ? 0xF800 : 0x00FF0000);
    Put32(bytes, 96, packed ? 0x07E0 : 0x0000FF00);
    Put32(bytes, 100, packed ? 0x001F : 0x000000FF);
    Put32(bytes, 104, alpha ? 0xFF000000 : 0);
    Put32(bytes, 108, kCapsTexture);
    return bytes;
}

int WriteDdsFile(const char* path, ITexture* texture, eTextureFormat requested) noexcept
{
    const uint32_t depth = DdsDepth(requested);
    // A refused format returns before the texture or the path is touched.
    if (depth == 0)
        return 1;
    return SaveTextureBitmap(path, texture, [&](const std::wstring& widePath, FreeImagePtr& image) {
        if (FreeImage_GetBPP(image.get()) != 8 * depth) {
            FIBITMAP* converted = depth == 2   ? FreeImage_ConvertTo16Bits565(image.get())
                                  : depth == 3 ? FreeImage_ConvertTo24Bits(image.get())
                                               : FreeImage_ConvertTo32Bits(image.get());
            if (!converted)
                return E_OUTOFMEMORY;
            // The old bitmap is unloaded only now, because the conversion reads from it.
            image.reset(converted);
        }
        const uint32_t width = FreeImage_GetWidth(image.get());
        const uint32_t height = FreeImage_GetHeight(image.get());
        // Each stored row is the scan line's pixels and zeros up to the pitch,
        // whatever padding FreeImage keeps.
        const size_t pixelBytes = std::min<size_t>(size_t(width) * depth, FreeImage_GetLine(image.get()));
        // One buffer serves all rows. The copy below stops at `pixelBytes`, so the padding after
        // it stays zero.
        std::vector<uint8_t> row(DdsPitch(width, depth), 0);
        const auto header = DdsHeader(width, height, depth);
        return SaveFileReplacing(widePath.c_str(), [&](HANDLE file) {
            HRESULT hr = WriteAllBytes(file, header.data(), header.size());
            // FreeImage counts scan lines from the bottom, so going from height - 1 down to 0
            // writes the top row first. A failed write ends the loop.
            for (uint32_t line = height; SUCCEEDED(hr) && line-- > 0;) {
                std::memcpy(row.data(), FreeImage_GetScanLine(image.get(), int(line)), pixelBytes);
                hr = WriteAllBytes(file, row.data(), row.size());
            }
            return hr;
        });
    });
}

} // namespace kinovane
