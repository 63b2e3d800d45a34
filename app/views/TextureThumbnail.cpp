/*
 * Draws one texture, scaled and centred over a checkerboard, into pixel memory that GDI can also
 * copy from. Create must succeed before anything is drawn; SetTexture then stores the texture,
 * reads its caption and redraws the same bitmap, as often as needed. Pixels are written straight
 * through pixels_, which points into the memory of bitmap_ and is not freed separately.
 */
#include "TextureThumbnail.h"

#include "TextConversion.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane {

namespace {

constexpr BYTE kCheckerWhite = 255;
constexpr BYTE kCheckerGrey = 238;
constexpr int kCaptionLimit = 63;
constexpr LONG kPaletteEntries = 256;

} // namespace

bool CTextureThumbnail::Create(int width, int height) noexcept
{
    if (width <= 0 || height <= 0 || dc_)
        return false;
    std::unique_ptr<CMemoryDc> dc(new (std::nothrow) CMemoryDc(nullptr));
    if (!dc || !*dc)
        return false;
    void* bits = nullptr;
    bitmap_ = CreateDib32(dc->Dc(), width, height, true, &bits);
    if (!bitmap_)
        return false;
    // dc_ is set only once the bitmap exists, so a failed call leaves it null and Create can be
    // tried again; after a success a second call returns false.
    dc_ = std::move(dc);
    selected_.emplace(dc_->Dc(), bitmap_.Get());
    pixels_ = static_cast<BYTE*>(bits);
    width_ = width;
    height_ = height;
    FillCheckerboard();
    return true;
}

void CTextureThumbnail::RefreshCaption() noexcept
{
    caption_.clear();
    BSTR name = nullptr;
    if (!texture_ || FAILED(texture_->get_Name(&name)) || !name)
        return;
    // A wide character may become two bytes in the ANSI code page, so the limit is applied here in
    // characters and again in bytes when caption_ is assigned.
    const std::size_t length = std::min<UINT>(SysStringLen(name), kCaptionLimit);
    std::string text;
    try {
        text = WideToAnsi(std::wstring_view(name, length));
    } catch (const std::bad_alloc&) {
    }
    SysFreeString(name);
    caption_.assign(text, 0, kCaptionLimit);
}

void CTextureThumbnail::FillCheckerboard() noexcept
{
    // A thumbnail narrower than 4 pixels still gets cells of one pixel.
    const int cell = std::max(1, width_ / 4);
    for (int y = 0; y < height_; ++y) {
        const bool oddRow = (y / cell) % 2 != 0;
        DWORD* row = reinterpret_cast<DWORD*>(pixels_ + std::size_t(y) * std::size_t(width_) * 4);
        for (int x = 0; x < width_; ++x) {
            const bool oddBlock = (x / cell) % 2 != 0;
            const BYTE value = (oddBlock != oddRow) ? kCheckerGrey : kCheckerWhite;
            row[x] = DWORD(value) * 0x01010101u;
        }
    }
}

void CTextureThumbnail::SetTexture(ITexture* texture, ITextureBlitter* blitter) noexcept
{
    texture_ = ComPtr<ITexture>(texture);
    RefreshCaption();
    if (!pixels_)
        return;
    // GDI may still hold batched calls on this bitmap; they must finish before the CPU writes to
    // its memory.
    GdiFlush();
    FillCheckerboard();
    if (!texture_)
        return;
    eTextureFormat format = BGRA_8888;
    BestEffort(texture_->get_PixelFormat(&format));
    tagPaletteColor palette[kPaletteEntries] = {};
    texture_->GetPalette(0, kPaletteEntries, palette);
    LONG w = 0, h = 0, pitch = 0;
    BYTE* source = nullptr;
    if (FAILED(texture_->LockTexture(&w, &h, &pitch, &source)))
        return;
    if (source && w > 0 && h > 0 && blitter) {
        // A 256 x 64 texture in a 128 x 128 thumbnail gets the scale 0.5 and is drawn 128 x 32 at
        // (0, 48). The lower bound of 1 keeps very thin textures visible.
        const float scale = std::min({1.0f, float(width_) / float(w), float(height_) / float(h)});
        const LONG dw = std::max(1L, LONG(float(w) * scale));
        const LONG dh = std::max(1L, LONG(float(h) * scale));
        tagImageInfo destination{width_, height_, BGRA_8888, width_ * 4, pixels_, 0, nullptr};
        tagImageInfo from{w, h, format, pitch, source, kPaletteEntries, palette};
        blitter->Stretch(&destination, (width_ - dw) / 2, (height_ - dh) / 2, dw, dh, &from, 0, 0, w, h);
    }
    texture_->UnlockTexture();
}

DWORD CTextureThumbnail::PixelAt(int x, int y) const noexcept
{
    if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    DWORD value = 0;
    std::memcpy(&value, pixels_ + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4, 4);
    return value;
}

} // namespace kinovane
