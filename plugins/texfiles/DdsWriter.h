// Uncompressed DirectDraw Surface files written by the plug-in itself: one
// surface, no mipmaps, at 32 (B, G, R, A), 24 (B, G, R) or 16 bits (5-6-5),
// top row first, every row padded with zeros to a multiple of 4 bytes.
#pragma once

#include "Kinovane_h.h"

#include <array>
#include <cstdint>

namespace kinovane {

constexpr size_t kDdsHeaderSize = 128; // the magic "DDS " and the 124-byte header

// The magic and header of a surface of that size and depth (2, 3 or 4 bytes a pixel).
std::array<uint8_t, kDdsHeaderSize> DdsHeader(uint32_t width, uint32_t height, uint32_t bytesPerPixel) noexcept;

// Bytes of one stored row: width x depth rounded up to a multiple of 4.
uint32_t DdsPitch(uint32_t width, uint32_t bytesPerPixel) noexcept;

// Writes the texture to `path` at the depth of `requested` (BGRA_8888,
// BGR_888 or BGR_555, the last stored as 5-6-5). 0 on success; 1 for any
// other format, a texture without pixels or a failed write. The file is
// written beside `path` and replaces it only when complete, so a failure
// leaves an existing file as it was.
int WriteDdsFile(const char* path, ITexture* texture, eTextureFormat requested) noexcept;

} // namespace kinovane
