// A small picture of one texture with its name: the texture stretched to fit
// (never enlarged) and centred over a checkerboard, kept in its own 32-bit
// DIB section so that painting is one copy. The "Textures" pane holds one
// per texture; the Save Texture preview uses one too.
#pragma once

#include "GdiObjects.h"
#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <memory>
#include <optional>
#include <string>

namespace kinovane {

class CTextureThumbnail {
public:
    CTextureThumbnail() noexcept = default;
    CTextureThumbnail(const CTextureThumbnail&) = delete;
    CTextureThumbnail& operator=(const CTextureThumbnail&) = delete;

    // The DIB of width x height (top-down, BGRA) in a memory DC; false when
    // the size is not positive or an allocation fails.
    bool Create(int width, int height) noexcept;
    // Keeps the texture, reads its caption and renders it: the checkerboard,
    // then the texture when it can be locked.
    void SetTexture(ITexture* texture, ITextureBlitter* blitter) noexcept;
    // The texture's name, in the ANSI code page, at most 63 characters.
    void RefreshCaption() noexcept;

    ITexture* Texture() const noexcept { return texture_.Get(); }
    const std::string& Caption() const noexcept { return caption_; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    HDC Dc() const noexcept { return dc_ ? dc_->Dc() : nullptr; }
    // The BGRA pixel at (x, y), for the tests.
    DWORD PixelAt(int x, int y) const noexcept;

private:
    void FillCheckerboard() noexcept;

    int width_ = 0;
    int height_ = 0;
    // Destroyed in reverse: the bitmap leaves the DC, then goes, then the DC.
    std::unique_ptr<CMemoryDc> dc_;
    CGdiObject<HBITMAP> bitmap_;
    std::optional<CSelectObject> selected_;
    BYTE* pixels_ = nullptr;
    ComPtr<ITexture> texture_;
    std::string caption_;
};

} // namespace kinovane
