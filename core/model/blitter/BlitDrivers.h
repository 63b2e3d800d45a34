// The row drivers of the blitter: they work out which rows and columns a copy
// really touches, then hand each row to the converter. Arguments are checked
// by the caller; here images are valid views and positions are not negative.
#pragma once

#include <cstdint>

#include "RowConverters.h"

namespace kinovane {

// An image in memory. Rows run top to bottom, `pitch` (> 0) bytes apart.
struct ImageView {
    BYTE* pixels;
    int64_t pitch;
    int bytes;
    // The size that the description gives, or -1 when it gives none: then
    // the caller vouches that the rectangles lie inside the image.
    int64_t width;
    int64_t height;

    BYTE* At(int64_t column, int64_t row) const noexcept { return pixels + row * pitch + column * bytes; }
};

struct BlitJob {
    ImageView dest;
    ImageView source;
    CRowConverter converter;     // both functions set
    const PaletteTable* palette; // for indexed sources
};

// Copies |width| x |height| pixels from (srcX, srcY) to (x, y), clipped to
// the sizes that the images give. A negative width mirrors, a negative height
// flips. Pixels that the source and destination share are read before they
// are overwritten. Throws std::bad_alloc when such a copy cannot stage its
// source.
void BltRows(const BlitJob& job, int64_t x, int64_t y, int64_t width, int64_t height, int64_t srcX, int64_t srcY);

// Fills width x height pixels at (x, y) from the srcWidth x srcHeight
// rectangle at (srcX, srcY) by nearest sampling; a negative source width or
// height walks the source backwards. width and height are not negative.
// Clipping drops the destination pixels that lie outside the destination or
// would sample outside the source; the others sample as without clipping.
void StretchRows(const BlitJob& job, int64_t x, int64_t y, int64_t width, int64_t height, int64_t srcX, int64_t srcY,
                 int64_t srcWidth, int64_t srcHeight);

} // namespace kinovane
