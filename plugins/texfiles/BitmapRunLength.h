// Run-length encoded Windows bitmaps (RLE8 and RLE4) expanded into plain
// 8-bit bitmaps before FreeImage reads them. FreeImage's own decoder refuses
// valid files (an end of line after the last row, as ImageMagick writes it)
// and trusts the runs it is given; this one reads through the checked cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinovane {

// When `bytes` is a run-length encoded bitmap: its picture as a plain 8-bit
// bitmap file in `plain`, true; false with `reason` when the runs end before
// the end-of-bitmap mark or the header is damaged. Any other file: true,
// `plain` empty.
bool ExpandRunLengthBitmap(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& plain,
                           std::string& reason);

// FreeImage reads the colour masks of a bit-field bitmap after its header,
// where only the 40-byte header keeps them; the longer headers (version 4
// and 5, as ImageMagick writes pictures with alpha) hold them inside. When
// `bytes` is such a bitmap: the same picture with a 40-byte header and the
// masks after it in `plain`. Any other file: `plain` empty.
void MoveBitmapMasks(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& plain);

} // namespace kinovane
