// The texture blitter: copies, mirrors, flips and scales rectangles of pixels
// between image descriptions of any of the ten layouts. It works on plain
// memory that the caller has locked and keeps no state between calls.
//
// Both operations answer E_INVALIDARG, writing nothing, for a negative
// position, a missing image or pixel pointer, an unknown layout, an indexed
// image without a palette (a BGR_8 destination or any indexed source), a
// description with a negative size or palette size or a pitch that is not
// positive (or, when the size is given, shorter than a row), and in Stretch a
// negative destination size. They answer E_NOTIMPL, writing nothing, for a
// copy of colours into an indexed layout: no palette indices are chosen.
// Where a description gives its size (Width and Height not both 0), the copy
// is clipped to it; a description of size 0 x 0 leaves the caller to keep
// the rectangles inside the image. Entries past a given paletteSize read as
// black. The source and destination may share memory.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// A new blitter with one reference; null and E_OUTOFMEMORY when it cannot be made.
HRESULT CreateTextureBlitter(ITextureBlitter** blitter) noexcept;

} // namespace kinovane
