// The texture's pixels: creation from pixels of any layout, emptying, and
// rectangles copied out and in.
#include "texture/Texture.h"

#include "PixelFormats.h"
#include "TextureBlitter.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace kinovane {

namespace {

// |value| when it fits a LONG; 0 otherwise (LONG_MIN has no positive twin).
LONG Magnitude(LONG value) noexcept
{
    // Negating LONG_MIN would overflow, which is undefined for a signed type, so it has to be
    // caught before the next line.
    if (value == std::numeric_limits<LONG>::min())
        return 0;
    return value < 0 ? -value : value;
}

} // namespace

// Shared gate of GetColors and SetColors, called with lock_ held because it reads the format, the
// size and the pixels. The order of the tests decides the answer: an empty rectangle is settled
// before the pixels and the buffer are looked at, so 0,0,0,0 on an emptied texture is accepted for
// reading instead of failing for want of pixels.
HRESULT CTexture::CheckTransfer(LONG left, LONG top, LONG right, LONG bottom, eTextureFormat format, LONG bufferPitch,
                                const BYTE* pcolors, const tagPaletteColor* ppalette, LONG paletteSize,
                                bool emptyAllowed) const noexcept
{
    if (format != format_)
        return E_FAIL;
    if (left < 0 || top < 0 || right > width_ || bottom > height_)
        return E_INVALIDARG;
    // S_FALSE is a success code that FAILED() does not catch. Only GetColors allows it and turns
    // it into S_OK.
    if (right <= left || bottom <= top)
        return emptyAllowed ? S_FALSE : E_INVALIDARG;
    if (!pixels_)
        return E_FAIL;
    if (ppalette && paletteSize != kPaletteSize)
        return E_INVALIDARG;
    if (!pcolors)
        return E_POINTER;
    // The caller's rows must each hold a whole row of the rectangle; the
    // rectangle lies inside the image, so the product cannot overflow.
    const long long rowBytes = static_cast<long long>(right - left) * bytesPerPixel_;
    // Four pixels of 4 bytes need 16, so a pitch of 12 is refused. Negative pitches fail here too,
    // since rowBytes is above 0 by now.
    if (bufferPitch < rowBytes)
        return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP CTexture::GetColors(LONG left, LONG top, LONG right, LONG bottom, eTextureFormat format, LONG bufferPitch,
                                 BYTE* pcolors, tagPaletteColor* ppalette, LONG paletteSize) noexcept
{
    // Comes before the lock and the check, because a load replaces the size and pixels that both
    // of them work on.
    EnsureLoaded();
    CLockGuard lock(lock_);
    const HRESULT checked =
        CheckTransfer(left, top, right, bottom, format, bufferPitch, pcolors, ppalette, paletteSize, true);
    if (checked != S_OK)
        return checked == S_FALSE ? S_OK : checked;
    if (ppalette)
        std::memcpy(ppalette, palette_, sizeof palette_);
    const size_t pitch = size_t(width_) * size_t(bytesPerPixel_);
    const size_t rowBytes = size_t(right - left) * size_t(bytesPerPixel_);
    // The caller's buffer starts at the rectangle, the image at its own corner. In an image 5
    // wide, left 1 and row 2 start at byte 2 * 20 + 1 * 4 = 44. Only rowBytes are written per row,
    // so the spare bytes of a wider pitch keep their values.
    for (LONG row = top; row < bottom; ++row)
        std::memmove(pcolors + size_t(row - top) * size_t(bufferPitch),
                     pixels_.get() + size_t(row) * pitch + size_t(left) * size_t(bytesPerPixel_), rowBytes);
    return S_OK;
}

STDMETHODIMP CTexture::SetColors(LONG left, LONG top, LONG right, LONG bottom, eTextureFormat format, LONG bufferPitch,
                                 BYTE* pcolors, tagPaletteColor* ppalette, LONG paletteSize) noexcept
{
    EnsureLoaded();
    {
        CLockGuard lock(lock_);
        // Nothing has been written at this point, so a refused call leaves palette, pixels and
        // dirty flag as they were.
        if (HRESULT hr =
                CheckTransfer(left, top, right, bottom, format, bufferPitch, pcolors, ppalette, paletteSize, false);
            FAILED(hr))
            return hr;
        if (ppalette) {
            std::memmove(palette_, ppalette, sizeof palette_);
            paletteChanged_ = true;
        }
        const size_t pitch = size_t(width_) * size_t(bytesPerPixel_);
        const size_t rowBytes = size_t(right - left) * size_t(bytesPerPixel_);
        for (LONG row = top; row < bottom; ++row)
            std::memmove(pixels_.get() + size_t(row) * pitch + size_t(left) * size_t(bytesPerPixel_),
                         pcolors + size_t(row - top) * size_t(bufferPitch), rowBytes);
        dirty_ = true;
    }
    // Sent once the block above has released lock_, so listeners do not run under it.
    NotifyDataChanged(left, top, right, bottom, 0);
    return S_OK;
}

// The signs of Width and Height carry orientation: their magnitudes size the image, while the
// signed values go to the blitter, which mirrors or flips. Whatever the source layout, the stored
// image is BGRA_8888. It is built in a separate buffer and swapped in at the end, so each failing
// return leaves the old image in place.
STDMETHODIMP CTexture::Create(LONG Width, LONG Height, eTextureFormat format, LONG bufferPitch, BYTE* pcolors,
                              tagPaletteColor* ppalette, LONG paletteSize) noexcept
{
    const int sourceBytes = BytesPerPixel(format);
    if (Width == 0 || Height == 0 || sourceBytes == 0)
        return E_INVALIDARG;
    // Both indexed layouts read their palette; neither can go without one.
    if (IsIndexed(format) && (!ppalette || paletteSize != kPaletteSize))
        return E_INVALIDARG;
    const LONG width = Magnitude(Width);
    const LONG height = Magnitude(Height);
    // Zero means the size cannot be stored. A row of 0x40000000 pixels is such a case: its pitch,
    // width * 4 below, would not fit a LONG.
    const size_t bytes = TextureImageBytes(width, height);
    if (bytes == 0)
        return E_INVALIDARG;
    // The trailing parentheses zero the buffer, which is what makes an image created without
    // pixels transparent black.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[bytes]());
    if (!buffer)
        return E_OUTOFMEMORY;

    ComPtr<ITextureBlitter> blitter;
    ::kinovane::CreateTextureBlitter(blitter.put());
    if (pcolors && blitter) {
        tagImageInfo source{width, height, format, bufferPitch, pcolors, paletteSize, ppalette};
        tagImageInfo target{width, height, BGRA_8888, width * 4, buffer.get(), 0, nullptr};
        // A refused copy (a short pitch, a palette too small) changes nothing.
        if (HRESULT hr = blitter->Blt(&target, 0, 0, Width, Height, &source, 0, 0); FAILED(hr))
            return hr;
    }

    bool layoutChanged;
    {
        CLockGuard lock(lock_);
        if (ppalette) {
            // Never read past the caller's palette: a shorter one fills the front.
            const LONG entries = std::clamp<LONG>(paletteSize, 0, kPaletteSize);
            std::memmove(palette_, ppalette, size_t(entries) * sizeof(tagPaletteColor));
        }
        // Compared before the members are overwritten. A source of another pixel size counts as a
        // new layout even when width and height stay the same.
        layoutChanged = width != width_ || height != height_ || sourceBytes != 4;
        // Frees the previous pixels, so pointers into them end here.
        pixels_ = std::move(buffer);
        width_ = width;
        height_ = height;
        format_ = BGRA_8888;
        bytesPerPixel_ = 4;
        paletteChanged_ = true;
        loaded_ = true;
    }
    // LoadInitialImage sets suppressed_ around its load, which keeps the first image of a new
    // texture quiet.
    if (!suppressed_ && root_) {
        NotifySize();
        NotifyDataChanged(0, 0, width, height, layoutChanged ? 1 : 0);
    }
    return S_OK;
}

STDMETHODIMP CTexture::Reset() noexcept
{
    bool hadSize, hadPixels;
    {
        CLockGuard lock(lock_);
        // Remembered before the clearing, so that resetting a texture that is already empty
        // announces nothing.
        hadSize = width_ != 0 || height_ != 0;
        hadPixels = pixels_ != nullptr;
        pixels_.reset();
        width_ = height_ = 0;
        paletteChanged_ = true;
        std::memset(palette_, 0, sizeof palette_);
    }
    if (hadSize)
        NotifySize();
    if (hadPixels)
        NotifyDataChanged(0, 0, 0, 0, 1);
    {
        // These flags change only after the notifications. With loaded_ false a later read may try
        // the path again; when LoadFromPath is the caller it sets loaded_ back to true, so a
        // failed load is not repeated on each read.
        CLockGuard lock(lock_);
        paletteChanged_ = false;
        loaded_ = false;
    }
    return S_OK;
}

} // namespace kinovane
