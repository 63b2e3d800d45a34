#include "TextureImage.h"

#include "PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace kinovane {

FreeImagePtr BitmapFromTexture(ITexture* texture, const CTextureLock& lock) noexcept
{
    eTextureFormat format = BGRA_8888;
    if (FAILED(texture->get_PixelFormat(&format)))
        return nullptr;
    const int bytesPerPixel = BytesPerPixel(format);
    if (!lock.Locked() || !lock.pixels || lock.width <= 0 || lock.height <= 0 || lock.pitch <= 0 || bytesPerPixel <= 0)
        return nullptr;
    FreeImagePtr image(
        FreeImage_Allocate(lock.width, lock.height, 8 * bytesPerPixel, 0x00FF0000, 0x0000FF00, 0x000000FF));
    if (!image)
        return nullptr;
    // The texture keeps rows of 4 x width bytes, as long as a 32-bit scan line;
    // a texture with longer rows or a smaller bitmap must not write past the line.
    const size_t rowBytes = std::min<size_t>(size_t(lock.pitch), FreeImage_GetPitch(image.get()));
    for (LONG row = 0; row < lock.height; ++row)
        std::memcpy(FreeImage_GetScanLine(image.get(), lock.height - 1 - row),
                    lock.pixels + size_t(row) * size_t(lock.pitch), rowBytes);
    return image;
}

void ReplaceIfConverted(FreeImagePtr& image, FIBITMAP* converted) noexcept
{
    if (converted)
        image.reset(converted);
}

} // namespace kinovane
