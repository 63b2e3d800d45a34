// Row converters: the per-row work of the blitter for one pair of layouts.
// The drivers pick one per call and walk the rows; the converter does the
// pixels of one row, either one to one or sampled at a fractional step.
#pragma once

#include <cstdint>

#include "Kinovane_h.h"

namespace kinovane {

// The palette of an indexed source as the converters read it: always 256
// entries of four bytes, copied before the call writes anything, so that a
// short palette or one that lies in the destination's memory reads safely.
struct PaletteTable {
    BYTE entries[256][4];
};

// Where the pixels of a stretched row come from: destination pixel i samples
// source column first + trunc(accumulator), where the accumulator starts at
// `start` and grows by `step` after every pixel.
struct ColumnWalk {
    int64_t first;
    float step;
    double start;
};

struct CRowConverter {
    // Converts `count` pixels from the source row (at its first pixel) into
    // the destination row. The two rows never share memory.
    void (*copyRow)(BYTE* dest, const BYTE* source, int64_t count, const PaletteTable* palette) noexcept;
    // Fills `count` destination pixels from the source row (at its column 0)
    // as the walk samples it.
    void (*stretchRow)(BYTE* dest, const BYTE* sourceRow, int64_t count, const ColumnWalk& walk,
                       const PaletteTable* palette) noexcept;
    // Index rows keep their column accumulator in double precision, colour
    // rows in single precision; the drivers plan the columns alike.
    bool wideAccumulator;
};

// The converter from one layout to another. Both functions are null when the
// pair cannot be converted: colours cannot be written as palette indices.
CRowConverter ChooseRowConverter(eTextureFormat dest, eTextureFormat source) noexcept;

} // namespace kinovane
