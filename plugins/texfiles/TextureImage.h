// The move between textures and FreeImage bitmaps that the importers and
// exporters share.
#pragma once

#include "FreeImageHandles.h"

namespace kinovane {

// A FreeImage bitmap of the locked texture's size and pixel depth, holding
// its rows bottom-up as FreeImage keeps them. Each row copies no more than
// both the texture's pitch and the bitmap's scan line hold. Null when the
// texture has no pixels, a format without a depth, or the bitmap cannot be
// allocated.
FreeImagePtr BitmapFromTexture(ITexture* texture, const CTextureLock& lock) noexcept;

// Replaces `image` by `converted` when the conversion gave one; a conversion
// that failed leaves the image as it was.
void ReplaceIfConverted(FreeImagePtr& image, FIBITMAP* converted) noexcept;

} // namespace kinovane
