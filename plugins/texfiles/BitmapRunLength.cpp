/*
 * Rewrites two kinds of bitmap file in memory into a layout that FreeImage can take. Each function
 * reads the header through a CByteCursor, decides whether the file is of its kind, and builds the
 * new file in `plain`, setting header fields with PutU16 and PutU32. Both clear `plain` first, so
 * when it comes back empty without an error the original bytes stand. Nothing is kept between
 * calls.
 */
#include "BitmapRunLength.h"

#include "ByteCursor.h"
#include "TextureFileChecks.h"

#include <algorithm>
#include <cstring>

namespace kinovane {

namespace {

// Overwrites two bytes that must already exist: `out` is not grown here, so it has to be sized
// first. The low byte goes first: 0x1234 is stored as 34 12.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at] = std::uint8_t(value);
    out[at + 1] = std::uint8_t(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    PutU16(out, at, value & 0xFFFF);
    PutU16(out, at + 2, value >> 16);
}

} // namespace

bool ExpandRunLengthBitmap(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& plain,
                           std::string& reason)
{
    plain.clear();
    CByteCursor c(bytes, size);
    c.Skip(10);
    const std::uint32_t offset = c.U32();
    const std::uint32_t headerSize = c.U32();
    const std::int32_t width = c.I32();
    const std::int32_t height = c.I32();
    c.U16();
    const std::uint16_t bits = c.U16();
    const std::uint32_t compression = headerSize >= 40 ? c.U32() : 0;
    c.Skip(12);
    const std::uint32_t used = headerSize >= 40 ? c.U32() : 0;
    // A file too short for these fields also leaves here with true, so the messages below are only
    // for files that declare compression 1 or 2.
    if (!c.Ok() || headerSize < 40 || (compression != 1 && compression != 2))
        return true; // not run-length encoded: FreeImage reads it as it is
    const bool four = compression == 2;
    // Both sides are bounded before the product is tested, and a negative height is refused like a
    // zero one.
    if (width <= 0 || height <= 0 || std::uint64_t(width) > kMaxTextureSide ||
        std::uint64_t(height) > kMaxTextureSide || std::uint64_t(width) * std::uint64_t(height) > kMaxTexturePixels ||
        bits != (four ? 4 : 8)) {
        reason = "has a damaged header";
        return false;
    }
    // A count of zero or one too large for the depth means the full palette: 16 entries at 4 bits,
    // 256 at 8.
    const std::uint32_t colours = used && used <= (1u << bits) ? used : 1u << bits;
    const std::size_t paletteAt = 14 + std::size_t(headerSize);
    if (!c.Fits(paletteAt, std::size_t(colours) * 4) || offset > size) {
        reason = "ends early: the palette is cut short";
        return false;
    }
    // Rows are padded to 4 bytes, so a width of 5 takes 8.
    const std::size_t rowBytes = (std::size_t(width) + 3) / 4 * 4;
    const std::size_t pixelsAt = 14 + 40 + std::size_t(colours) * 4;
    // Starting from zeros leaves the compression field at 0, and pixels that the runs skip keep
    // index 0.
    plain.assign(pixelsAt + rowBytes * std::size_t(height), 0);
    plain[0] = 'B';
    plain[1] = 'M';
    PutU32(plain, 2, std::uint32_t(plain.size()));
    PutU32(plain, 10, std::uint32_t(pixelsAt));
    PutU32(plain, 14, 40);
    PutU32(plain, 18, std::uint32_t(width));
    PutU32(plain, 22, std::uint32_t(height));
    PutU16(plain, 26, 1);
    PutU16(plain, 28, 8);
    PutU32(plain, 46, colours);
    std::memcpy(plain.data() + 54, bytes + paletteAt, std::size_t(colours) * 4);

    // Rows run bottom-up in both files. Pixels outside the picture (the pad
    // of an odd run of 4-bit pixels, a move past the edge) are dropped.
    std::uint64_t x = 0, y = 0;
    const auto put = [&](std::uint8_t index) {
        if (x < std::uint64_t(width) && y < std::uint64_t(height))
            plain[pixelsAt + std::size_t(y) * rowBytes + std::size_t(x)] = index;
        // x advances for dropped pixels too, so a run past the right edge does not wrap into the
        // next row.
        ++x;
    };
    c.Seek(offset);
    for (;;) {
        const std::uint8_t count = c.U8();
        const std::uint8_t value = c.U8();
        if (!c.Ok()) {
            plain.clear();
            reason = "ends early: the run-length data stops before its end mark";
            return false;
        }
        if (count > 0) {
            // At 4 bits the two halves of `value` alternate, high half first: count 3 with value
            // 0x52 gives 5, 2, 5.
            for (unsigned i = 0; i < count; ++i)
                put(four ? std::uint8_t(i % 2 ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of the picture
            return true;
        } else if (value == 2) { // a move right and up
            x += c.U8();
            y += c.U8();
        } else { // `value` pixels as they are, padded to whole 16-bit words
            // Five 4-bit pixels fill 3 bytes, and 4 are taken. Without the pad byte the next pair
            // would be read one byte off.
            const std::size_t length = four ? (value + 1u) / 2 : value;
            const std::uint8_t* literal = c.Take(length + (length & 1));
            if (!literal)
                continue; // the check at the loop's top names the fault
            for (unsigned i = 0; i < value; ++i)
                put(four ? std::uint8_t(i % 2 ? literal[i / 2] & 0xF : literal[i / 2] >> 4) : literal[i]);
        }
    }
}

void MoveBitmapMasks(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& plain)
{
    plain.clear();
    CByteCursor c(bytes, size);
    c.Skip(10);
    const std::uint32_t offset = c.U32();
    const std::uint32_t headerSize = c.U32();
    c.Skip(10);
    const std::uint16_t bits = c.U16();
    const std::uint32_t compression = c.U32();
    // The limits on `offset` also cover the fixed copies below: it is at least 14 + 52 and at most
    // `size`, so the first 66 bytes exist.
    if (!c.Ok() || headerSize < 52 || headerSize > 124 || (compression != 3 && compression != 6) ||
        (bits != 16 && bits != 32) || offset > size || offset < 14 + headerSize)
        return;
    constexpr std::size_t kPixelsAt = 14 + 40 + 12;
    plain.assign(bytes, bytes + 14 + 40);
    plain.insert(plain.end(), bytes + 14 + 40, bytes + 14 + 52); // red, green and blue masks
    plain.insert(plain.end(), bytes + offset, bytes + size);
    // With a 124-byte header and pixels at 138, the pixels move to 66 and the file gets 72 bytes
    // shorter, so both fields are set anew.
    PutU32(plain, 2, std::uint32_t(plain.size()));
    PutU32(plain, 10, std::uint32_t(kPixelsAt));
    PutU32(plain, 14, 40);
    // Compression 6 becomes 3 as well, since just three masks follow the new header.
    PutU32(plain, 30, 3);
}

} // namespace kinovane
