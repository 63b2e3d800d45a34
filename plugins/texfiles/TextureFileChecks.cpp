/*
 * Judges picture files held in memory by their signature, header, stated size and length, without
 * building a picture from them. CheckTextureFile is the way in: it compares the leading bytes with
 * the format asked for, then hands one CHeader to that format's check. The check reads fields
 * through a shared cursor that remembers running off the end, so several reads may pass before
 * HeaderRead asks. Stated sizes go through PictureSize before they enter a length calculation, and
 * Holds compares the result with the file. IsDevicePath stands apart and looks only at the text of
 * a path.
 */
#include "TextureFileChecks.h"

#include "ByteCursor.h"
#include "TextureFormats.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace kinovane {

namespace {

bool StartsWith(const std::uint8_t* bytes, std::size_t size, std::string_view magic, std::size_t at = 0) noexcept
{
    // The offset is compared first, because size - at would wrap round to a huge number for a file
    // shorter than the offset.
    return at <= size && size - at >= magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
}

// Rounds a division up without first adding to the value, so it cannot overflow near the top of 64
// bits. The divisor must not be 0. A row of 49 pixels at 24 bits is 1176 bits, and DivUp(1176, 32)
// gives 36 + 1 = 37 words.
std::uint64_t DivUp(std::uint64_t value, std::uint64_t by) noexcept
{
    return value / by + (value % by != 0);
}

// One file's header as its checks read it: big- and little-endian fields
// through the checked cursor, the picture's size against the limits and the
// file's length against what the header announces.
class CHeader {
public:
    // Only the pointer is kept, so the bytes must outlive the object and every string_view a check
    // cuts from them.
    CHeader(const std::uint8_t* bytes, std::size_t size) noexcept : bytes_(bytes), size_(size), cursor_(bytes, size) {}

    CByteCursor& Cursor() noexcept { return cursor_; }
    std::size_t FileSize() const noexcept { return size_; }
    const std::uint8_t* Bytes() const noexcept { return bytes_; }

    // A field beyond the end reads as 0 and leaves the cursor failed. A caller must therefore ask
    // HeaderRead before it takes a 0 for something the file states.
    std::uint16_t Be16() noexcept
    {
        const std::uint8_t* at = cursor_.Take(2);
        return at ? std::uint16_t(at[0] << 8 | at[1]) : 0;
    }
    std::uint32_t Be32() noexcept
    {
        const std::uint8_t* at = cursor_.Take(4);
        return at ? std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3] : 0;
    }
    std::uint64_t Be64() noexcept
    {
        // The halves are read in two statements because the operands of | have no fixed order of
        // evaluation; in one expression the low half could be read first.
        const std::uint64_t high = Be32();
        return high << 32 | Be32();
    }

    // False with the reason kept; the first reason wins.
    bool Refuse(const char* reason)
    {
        if (check.reason.empty())
            check.reason = reason;
        return false;
    }
    // The cursor ran out: the file ends inside its header.
    bool HeaderRead() { return cursor_.Ok() || Refuse("ends inside its header"); }

    bool PictureSize(std::uint64_t width, std::uint64_t height)
    {
        // Zero is refused here, so the checks may later subtract 1 from a height or divide by a
        // row count without meeting an empty picture.
        if (width == 0 || height == 0)
            return Refuse("states a width or height of 0");
        // Both sides are compared before they are multiplied, so the product is only formed from
        // sides within the limit and cannot wrap.
        if (width > kMaxTextureSide || height > kMaxTextureSide || width * height > kMaxTexturePixels) {
            check.reason = "states a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels, beyond the limit of " + std::to_string(kMaxTextureSide) + " x " +
                           std::to_string(kMaxTextureSide) + " and " + std::to_string(kMaxTexturePixels) + " pixels";
            return false;
        }
        check.width = std::uint32_t(width);
        check.height = std::uint32_t(height);
        return true;
    }

    // The file must hold at least `bytes` bytes for what its header states.
    bool Holds(std::uint64_t bytes) { return bytes <= size_ || Refuse("ends early: the picture data is cut short"); }

    // The result as it grows: PictureSize sets the size as soon as it passes, even if a later step
    // fails. CheckTextureFile clears the size again on failure and sets the verdict.
    TextureFileCheck check;

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    CByteCursor cursor_;
};

bool CheckBmp(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    // Passes the signature, the file size and two reserved words; the offset of the pixels stands
    // at byte 10 and the size of the second header at byte 14.
    c.Skip(10);
    const std::uint32_t offset = c.U32();
    const std::uint32_t headerSize = c.U32();
    // Held in 64 bits because a negative height, which marks rows stored from the top down, is
    // negated below; -2147483648 has no positive counterpart in 32 bits.
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    // The oldest header is 12 bytes long and has unsigned 16-bit sides. The later ones have signed
    // 32-bit sides, and the compression field exists only from 20 bytes on, so a shorter header
    // counts as plain rows.
    if (headerSize == 12) {
        width = c.U16();
        height = c.U16();
        c.U16();
        bits = c.U16();
    } else if (headerSize >= 16 && headerSize <= 124) {
        width = c.I32();
        height = c.I32();
        c.U16();
        bits = c.U16();
        compression = headerSize >= 20 ? c.U32() : 0;
    } else {
        return h.Refuse("has a damaged header");
    }
    if (!h.HeaderRead())
        return false;
    if (width < 0 || !h.PictureSize(std::uint64_t(width), std::uint64_t(height < 0 ? -height : height)))
        return width >= 0 || h.Refuse("states a negative width");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return h.Refuse("states a pixel depth that Windows bitmaps do not have");
    // The pixels cannot start inside the headers, so a smaller offset is raised to their end: with
    // a 40-byte header, an offset of 0 becomes 54.
    const std::uint64_t start = std::max<std::uint64_t>(offset, 14 + std::uint64_t(headerSize));
    switch (compression) {
    case 0: // plain rows, with or without bit fields
    case 3:
    case 6:
        // Rows are padded to four bytes. At 49 x 33 pixels and 24 bits, a row is 37 words or 148
        // bytes, so 4884 bytes must follow the start.
        return h.Holds(start + DivUp(h.check.width * std::uint64_t(bits), 32) * 4 * h.check.height);
    case 1:
    case 2:
        if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4))
            return h.Refuse("states a compression that does not fit its pixel depth");
        // The length of run-length rows does not follow from the picture's size, so only room for
        // a single two-byte code is demanded.
        return h.Holds(start + 2);
    default:
        return h.Refuse("uses a compression that is not supported");
    }
}

bool CheckDds(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(4);
    // HeaderRead is asked before Refuse, so a file that ended before this field is reported as cut
    // short and not as damaged. The other checks use the same pairing.
    if (c.U32() != 124)
        return h.HeaderRead() && h.Refuse("has a damaged header");
    const std::uint32_t flags = c.U32();
    const std::uint32_t height = c.U32();
    const std::uint32_t width = c.U32();
    const std::uint32_t pitch = c.U32();
    // Steps over the depth, the count of smaller levels and the reserved words to the pixel format
    // at byte 76. Height came before width above.
    c.Skip(4 + 4 + 44);
    c.U32(); // pixel-format size
    const std::uint32_t formatFlags = c.U32();
    const std::uint32_t fourCc = c.U32();
    const std::uint32_t bits = c.U32();
    if (!h.HeaderRead() || !h.PictureSize(width, height))
        return false;
    // The two bits belong to different fields: kFourCc is tested in the pixel format's flags and
    // kPitch in the header's own.
    constexpr std::uint32_t kFourCc = 0x4, kPitch = 0x8;
    if (formatFlags & kFourCc) {
        std::uint64_t block = 0;
        if (fourCc == 0x31545844) // "DXT1"
            block = 8;
        else if (fourCc >= 0x32545844 && fourCc <= 0x35545844) // "DXT2" to "DXT5"
            block = 16;
        else
            return h.Refuse("uses a compression that is not supported");
        // Compressed pixels come in blocks of 4 x 4, and a partial block takes a whole one. At 49
        // x 33 with 8-byte blocks, 13 * 9 * 8 = 936 bytes follow the 128 of signature and header.
        // Only the largest level is counted.
        return h.Holds(128 + DivUp(width, 4) * DivUp(height, 4) * block);
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return h.Refuse("states a pixel depth that is not supported");
    const std::uint64_t line = std::uint64_t(width) * (bits / 8);
    // The stated pitch counts only when its flag is set and it is not 0; otherwise the rows are
    // taken as packed.
    const std::uint64_t filePitch = (flags & kPitch) && pitch ? pitch : line;
    if (filePitch < line)
        return h.Refuse("states rows shorter than its width");
    // The last row needs only its pixels, not its padding. At 49 x 33, 24 bits and a pitch of 148,
    // that is 128 + 148 * 32 + 147 = 5011 bytes. PictureSize has ruled out a height of 0, so
    // height - 1 cannot wrap.
    return h.Holds(128 + filePitch * (height - 1) + line);
}

// Walks the blocks up to the first image descriptor and takes the size from there; the size of the
// logical screen is passed over. The length of the compressed data is not examined.
bool CheckGif(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(6);
    c.U16();
    c.U16();
    const std::uint8_t flags = c.U8();
    c.Skip(2);
    // The low three bits give the size of the global colour table as a power of two: with 7, 3 <<
    // 8 = 768 bytes, which is 256 colours of three bytes.
    if (flags & 0x80)
        c.Skip(std::size_t(3) << ((flags & 7) + 1));
    while (c.Ok()) {
        const std::uint8_t block = c.U8();
        // An image descriptor: left and top come first, then the width and height.
        if (block == 0x2C) {
            c.U16();
            c.U16();
            const std::uint16_t width = c.U16();
            const std::uint16_t height = c.U16();
            return h.HeaderRead() && h.PictureSize(width, height);
        }
        if (block == 0x3B)
            return h.Refuse("holds no picture");
        if (block != 0x21)
            return h.HeaderRead() && h.Refuse("has a damaged block");
        c.U8(); // the extension's label
        // An extension is a chain of pieces, each led by its length, and a length of 0 ends it.
        // Testing the cursor as well ends the loop when the file stops in mid-chain.
        for (std::uint8_t length = c.U8(); c.Ok() && length; length = c.U8())
            c.Skip(length);
    }
    return h.HeaderRead();
}

// Shared by PNG, MNG, JNG and the PNG pictures inside icons. It skips from chunk to chunk until
// one bears a wanted name; both IHDR and JHDR begin with width and height. A caller with a single
// name passes it twice.
bool CheckPngChunks(CHeader& h, std::string_view wanted1, std::string_view wanted2)
{
    CByteCursor& c = h.Cursor();
    c.Skip(8);
    while (c.Ok()) {
        const std::uint32_t length = h.Be32();
        const std::uint8_t* type = c.Take(4);
        if (!type)
            break;
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (name == wanted1 || name == wanted2) {
            const std::uint32_t width = h.Be32();
            const std::uint32_t height = h.Be32();
            return h.HeaderRead() && h.PictureSize(width, height);
        }
        // These chunks close a PNG or JNG stream and an MNG stream, so no header can follow them.
        if (name == "IEND" || name == "MEND")
            return h.Refuse("holds no picture");
        // The stated length covers the data alone; a checksum of four bytes follows it.
        c.Skip(std::size_t(length) + 4);
    }
    return h.HeaderRead();
}

// Examines the first picture of the icon only. That picture is either a whole PNG stream or a
// bitmap header with colour rows and a one-bit mask.
bool CheckIco(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(4);
    const std::uint16_t count = c.U16();
    if (!h.HeaderRead())
        return false;
    if (count == 0)
        return h.Refuse("holds no picture");
    // The whole directory of 16 bytes an entry must be present, although only its first entry is
    // read.
    if (!c.Fits(6, std::size_t(count) * 16))
        return h.Refuse("ends inside its header");
    c.Skip(8);
    const std::uint32_t bytes = c.U32();
    const std::uint32_t offset = c.U32();
    // The picture must start behind the directory: with three entries, at byte 6 + 48 = 54 or
    // later.
    if (offset < 6 + std::uint64_t(count) * 16 || !c.Fits(offset, bytes))
        return h.Refuse("ends early: its first picture lies beyond the end of the file");
    // A second CHeader over this picture's bytes alone keeps its reads from running on into the
    // next picture.
    CHeader image(h.Bytes() + offset, bytes);
    if (StartsWith(image.Bytes(), bytes, "\x89PNG\r\n\x1A\n")) {
        const bool ok = CheckPngChunks(image, "IHDR", "IHDR");
        // The inner header gathers its own reason and size, which would be lost with it unless
        // copied to the outer one.
        h.check = image.check;
        return ok;
    }
    CByteCursor& b = image.Cursor();
    const std::uint32_t headerSize = b.U32();
    const std::int32_t width = b.I32();
    // An icon's stated height counts the colour rows and the mask rows together, so the picture
    // has half as many. A stated 1 halves to 0, which PictureSize refuses.
    const std::int32_t doubleHeight = b.I32();
    b.U16();
    const std::uint16_t bits = b.U16();
    const std::uint32_t compression = b.U32();
    b.Skip(12);
    const std::uint32_t used = b.U32();
    if (!b.Ok())
        return h.Refuse("ends inside its first picture's header");
    if (headerSize < 40 || width <= 0 || doubleHeight <= 0 || compression != 0)
        return h.Refuse("has a damaged picture header");
    if (!h.PictureSize(std::uint32_t(width), std::uint32_t(doubleHeight) / 2))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return h.Refuse("states a pixel depth that icons do not have");
    // Up to 8 bits a pixel there is a palette, and a count of 0 means the full one: 16 colours at
    // 4 bits. A larger count is cut to what the depth can address.
    const std::uint64_t colours = bits <= 8 ? (used ? std::min<std::uint64_t>(used, 1u << bits) : 1u << bits) : 0;
    const std::uint64_t rows = std::uint32_t(doubleHeight) / 2;
    const std::uint64_t colourRow = DivUp(std::uint64_t(width) * bits, 32) * 4;
    const std::uint64_t maskRow = DivUp(std::uint64_t(width), 32) * 4;
    // For 32 x 32 pixels at 4 bits: 40 bytes of header, 64 of palette, and 32 rows of 16 colour
    // bytes and 4 mask bytes, 744 in all.
    if (headerSize + colours * 4 + (colourRow + maskRow) * rows > bytes)
        return h.Refuse("ends early: the picture data is cut short");
    return true;
}

// Steps over whole segments until a frame header gives the size. A thumbnail inside an application
// segment is jumped together with that segment, so its size is not taken for the picture's.
bool CheckJpeg(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(2);
    while (c.Ok()) {
        if (c.U8() != 0xFF)
            return h.HeaderRead() && h.Refuse("has a damaged marker");
        std::uint8_t marker = c.U8();
        // Any number of 0xFF bytes may pad the space before a marker's code.
        while (c.Ok() && marker == 0xFF)
            marker = c.U8();
        // These markers stand alone; reading a length after them would lose the segment
        // boundaries.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // The end of the image or the start of its data: a frame header has to come before either.
        if (marker == 0xD9 || marker == 0xDA)
            return h.HeaderRead() && h.Refuse("holds no picture size before its data");
        const std::uint16_t length = h.Be16();
        // 0xC0 to 0xCF are frame headers except for three codes, which are for Huffman tables, a
        // reserved use and arithmetic coding. After the sample precision, height comes before
        // width.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            c.U8();
            const std::uint16_t height = h.Be16();
            const std::uint16_t width = h.Be16();
            return h.HeaderRead() && h.PictureSize(width, height);
        }
        // The length includes its own two bytes, so a smaller value would make the subtraction
        // below wrap to a huge skip.
        if (length < 2)
            return h.HeaderRead() && h.Refuse("has a damaged marker");
        c.Skip(length - 2u);
    }
    return h.HeaderRead();
}

// The SIZ segment of a JPEG-2000 code stream starting at the cursor.
bool CheckCodeStream(CHeader& h)
{
    // The cursor need not be at the start of the file: CheckJp2 comes here with it just behind the
    // header of a box.
    CByteCursor& c = h.Cursor();
    if (h.Be32() != 0xFF4FFF51)
        return h.HeaderRead() && h.Refuse("has a damaged code stream");
    h.Be16();
    h.Be16();
    // Each variable in a declaration is initialised before the next, so the fields are read from
    // left to right. As arguments of one call they would have no fixed order.
    const std::uint32_t xs = h.Be32(), ys = h.Be32(), xo = h.Be32(), yo = h.Be32();
    const std::uint32_t xt = h.Be32(), yt = h.Be32(), xto = h.Be32(), yto = h.Be32();
    const std::uint16_t components = h.Be16();
    if (!h.HeaderRead())
        return false;
    // These tests must precede the arithmetic below: they keep the differences from wrapping and
    // the tile sides from dividing by 0. As the tile origin is not beyond the picture's, xs - xto
    // is positive too.
    if (xo >= xs || yo >= ys || xt == 0 || yt == 0 || xto > xo || yto > yo)
        return h.Refuse("states a damaged picture grid");
    if (!h.PictureSize(xs - xo, ys - yo))
        return false;
    // Counts the tiles across and down, a partial tile as a whole one: 1000 x 1000 pixels in tiles
    // of 256 make 4 * 4 = 16.
    if (DivUp(xs - xto, xt) * DivUp(ys - yto, yt) > 65535)
        return h.Refuse("states more tiles than the format allows");
    if (components == 0 || components > 4)
        return h.Refuse("states a number of channels that is not supported");
    return c.Ok();
}

bool CheckJp2(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(12);
    bool sized = false;
    // Boxes, and the boxes of the header box.
    std::size_t end = h.FileSize();
    while (c.Ok() && c.Position() < end) {
        // A box's length counts from its first byte, so that position is kept to find the next
        // box.
        const std::size_t at = c.Position();
        std::uint64_t length = h.Be32();
        const std::uint32_t type = h.Be32();
        // A length of 1 says that the real one follows in 64 bits, and 0 that the box runs to the
        // end of the file.
        if (length == 1)
            length = h.Be64();
        else if (length == 0)
            length = h.FileSize() - at;
        if (!h.HeaderRead())
            return false;
        // A length shorter than the box's own header would send the cursor backwards, and the loop
        // might then never end.
        if (length < c.Position() - at || !c.Fits(at, length))
            return h.Refuse("ends early: a box reaches beyond the end of the file");
        if (type == 0x6A703268) { // "jp2h": look inside
            // There is no seek here: the cursor already stands at the first inner box, and
            // narrowing the end confines the walk to this box.
            end = at + std::size_t(length);
            continue;
        }
        if (type == 0x69686472) { // "ihdr"
            const std::uint32_t height = h.Be32();
            const std::uint32_t width = h.Be32();
            if (!h.HeaderRead() || !h.PictureSize(width, height))
                return false;
            sized = true;
        } else if (type == 0x6A703263) { // "jp2c"
            // The picture header must have come first. CheckCodeStream then reads the size again,
            // and its result replaces the one from that header.
            return (sized || h.Refuse("holds no picture header")) && CheckCodeStream(h);
        }
        c.Seek(at + std::size_t(length));
        // Leaving the header box widens the walk to the whole file again, where the code stream is
        // found.
        if (c.Position() >= end)
            end = h.FileSize();
    }
    return h.HeaderRead() && h.Refuse("holds no code stream");
}

bool CheckExr(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(4);
    const std::uint32_t version = c.U32();
    // The low byte is the format's version; the two higher bits mark deep data and files of
    // several parts.
    if ((version & 0xFF) != 2 || (version & 0x1800))
        return h.HeaderRead() && h.Refuse("is of a kind of OpenEXR file that is not supported");
    // Reads text up to its zero byte. Running off the end also gives an empty view, so the cursor
    // must be asked before an empty name is taken for the end of the header.
    const auto text = [&c]() {
        std::string_view value;
        const std::uint8_t* start = c.Here();
        for (std::size_t n = 0; c.Ok(); ++n) {
            if (c.U8() == 0) {
                value = std::string_view(reinterpret_cast<const char*>(start), n);
                break;
            }
        }
        return value;
    };
    bool sized = false, tiled = (version & 0x200) != 0;
    std::uint64_t linesPerChunk = 1;
    for (;;) {
        const std::string_view name = text();
        if (!h.HeaderRead())
            return false;
        if (name.empty())
            break;
        const std::string_view type = text();
        const std::uint32_t size = c.U32();
        if (!h.HeaderRead())
            return false;
        const std::size_t at = c.Position();
        if (name == "dataWindow" && type == "box2i" && size == 16) {
            // The corners are inclusive and may be negative. In 64 bits their distance plus 1
            // cannot overflow: 0 to 48 gives 49.
            const std::int64_t x0 = c.I32(), y0 = c.I32(), x1 = c.I32(), y1 = c.I32();
            if (!h.HeaderRead())
                return false;
            if (x1 < x0 || y1 < y0)
                return h.Refuse("states an empty data window");
            if (!h.PictureSize(std::uint64_t(x1 - x0 + 1), std::uint64_t(y1 - y0 + 1)))
                return false;
            sized = true;
        } else if (name == "compression" && size == 1) {
            // Lines a chunk holds, by compression: none, RLE and ZIPS 1; ZIP
            // and PXR24 16; PIZ, B44, B44A and DWAA 32; DWAB 256.
            static constexpr std::uint8_t kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 0};
            const std::uint8_t compression = c.U8();
            // 256 does not fit the table's byte type, so compression 9 takes it from here and the
            // table's last entry stays unread.
            linesPerChunk = compression < 9 ? kLines[compression] : 256;
        } else if (name == "tiles") {
            tiled = true;
        }
        // Going back to the value's start and skipping its stated size finds the next attribute,
        // however much of this one was read.
        c.Seek(at);
        c.Skip(size);
    }
    if (!sized)
        return h.Refuse("states no data window");
    if (tiled)
        return true; // the tiles' offsets are the reader's to follow
    // Every chunk of lines the offset table names must lie whole in the file.
    const std::uint64_t chunks = DivUp(h.check.height, linesPerChunk);
    // The table of 8-byte offsets follows the header at once. A height of 33 with 16 lines a chunk
    // makes 3 chunks and 24 bytes of table.
    const std::uint64_t tableEnd = c.Position() + chunks * 8;
    if (!h.Holds(tableEnd))
        return false;
    for (std::uint64_t i = 0; i < chunks; ++i) {
        const std::uint64_t offset = c.U64();
        // A chunk must start behind the table and leave room for its own 8 bytes of line number
        // and data size. The minimum keeps the subtraction from wrapping for a tiny file.
        if (offset < tableEnd || offset > h.FileSize() - std::min<std::uint64_t>(h.FileSize(), 8))
            return h.Refuse("ends early: a chunk of lines lies beyond the end of the file");
        // A cursor of its own reads the chunk, so the main one keeps its place in the table.
        CByteCursor chunk(h.Bytes() + offset, h.FileSize() - std::size_t(offset));
        chunk.U32();
        if (!h.Holds(offset + 8 + chunk.U32()))
            return false;
    }
    return true;
}

// Text headers: the next line, without its end.
std::string_view NextLine(CByteCursor& c, std::size_t limit)
{
    const std::uint8_t* start = c.Here();
    for (std::size_t n = 0; n < limit && c.Ok(); ++n)
        if (c.U8() == '\n')
            return std::string_view(reinterpret_cast<const char*>(start), n);
    // No line end came within the limit. Failing the cursor lets callers tell this from an empty
    // line, which also gives an empty view.
    c.Fail(ReadFault::Corrupt, "line");
    return {};
}

// Takes a number off the front of the text, so calls can follow one another along a line. Ten
// digits at most are read, which fits easily into 64 bits; later digits stay in the text. False
// means that no digit was found.
bool ParseNumber(std::string_view& text, std::uint64_t& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    value = 0;
    std::size_t digits = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < 10) {
        value = value * 10 + std::uint64_t(text.front() - '0');
        text.remove_prefix(1);
        ++digits;
    }
    return digits > 0;
}

bool CheckHdr(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    for (int lines = 0;; ++lines) {
        const std::string_view line = NextLine(c, 4096);
        // The cursor is asked before the line is looked at, since a failed read gives an empty
        // line that would pass for the end of the header.
        if (!c.Ok() || lines > 256)
            return h.Refuse("ends inside its header");
        if (line.empty() || line == "\r")
            break;
    }
    std::string_view size = NextLine(c, 256);
    if (!c.Ok())
        return h.Refuse("ends inside its header");
    std::uint64_t width = 0, height = 0;
    if (size.substr(0, 3) != "-Y ")
        return h.Refuse("states a picture orientation that is not supported");
    size.remove_prefix(3);
    // Reads a line such as "-Y 33 +X 49", height first. The comma expression drops the " +X " just
    // compared before the width is parsed.
    if (!ParseNumber(size, height) || size.substr(0, 4) != " +X " || (size.remove_prefix(4), !ParseNumber(size, width)))
        return h.Refuse("has a damaged picture size");
    // Every row holds at least four bytes, run-length encoded or not.
    return h.PictureSize(width, height) && h.Holds(c.Position() + height * 4);
}

// The portable maps and the float map: whitespace, comments and numbers of
// their text header.
class CPnmTokens {
public:
    // The portable maps allow comments from a # to the end of the line; the float map is read
    // without them.
    explicit CPnmTokens(CHeader& h, bool comments) noexcept : h_(h), comments_(comments) {}
    bool Number(std::uint64_t& value)
    {
        CByteCursor& c = h_.Cursor();
        for (;;) {
            // Looking ahead with Fits does not read past the end when the next byte is peeked at.
            if (!c.Fits(c.Position(), 1))
                return false;
            const std::uint8_t next = *c.Here();
            if (comments_ && next == '#') {
                while (c.Ok() && c.U8() != '\n') {
                }
            } else if (next == ' ' || next == '\t' || next == '\r' || next == '\n') {
                c.U8();
            } else {
                break;
            }
        }
        value = 0;
        int digits = 0;
        // The byte after the last digit is left unread. Callers rely on this when they add 1 to
        // the position for the single white space before the samples.
        while (c.Fits(c.Position(), 1) && *c.Here() >= '0' && *c.Here() <= '9' && digits < 10) {
            value = value * 10 + std::uint64_t(c.U8() - '0');
            ++digits;
        }
        return digits > 0 && c.Ok();
    }

private:
    CHeader& h_;
    bool comments_;
};

bool CheckPnm(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.U8();
    const char kind = char(c.U8());
    CPnmTokens tokens(h, true);
    std::uint64_t width = 0, height = 0, maximum = 1;
    // Bitmaps, kinds 1 and 4, state no largest value, so the initial 1 stands for them.
    if (!tokens.Number(width) || !tokens.Number(height) || (kind != '1' && kind != '4' && !tokens.Number(maximum)))
        return h.Refuse("ends inside its header");
    if (!h.PictureSize(width, height))
        return false;
    if (maximum == 0 || maximum > 65535)
        return h.Refuse("states a largest sample value outside 1 to 65535");
    const std::uint64_t pixels = width * height;
    // In the binary kinds, a sample takes two bytes once the largest value exceeds 255.
    const std::uint64_t sampleBytes = maximum > 255 ? 2 : 1;
    const std::uint64_t start = c.Position() + 1;
    switch (kind) {
    // The text kinds have no fixed length, so a lower bound is used: a digit a pixel here, and a
    // digit with a separator for each sample in the next two.
    case '1':
        return h.Holds(start + pixels - 1);
    case '2':
        return h.Holds(start + pixels * 2 - 2);
    case '3':
        return h.Holds(start + pixels * 6 - 2);
    // Binary bitmaps pack eight pixels into a byte and start each row on a new one: 49 x 33 pixels
    // take 7 * 33 = 231 bytes.
    case '4':
        return h.Holds(start + DivUp(width, 8) * height);
    case '5':
        return h.Holds(start + pixels * sampleBytes);
    default:
        return h.Holds(start + pixels * 3 * sampleBytes);
    }
}

bool CheckPfm(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.U8();
    const std::uint64_t channels = c.U8() == 'F' ? 3 : 1;
    CPnmTokens tokens(h, false);
    std::uint64_t width = 0, height = 0;
    if (!tokens.Number(width) || !tokens.Number(height))
        return h.Refuse("ends inside its header");
    // The scale: a signed decimal number, then one whitespace character.
    while (c.Fits(c.Position(), 1) && (*c.Here() == ' ' || *c.Here() == '\r' || *c.Here() == '\n' || *c.Here() == '\t'))
        c.U8();
    std::size_t scale = 0;
    // strchr also finds the zero that ends its list, so a zero byte in the file has to be excluded
    // separately.
    while (c.Fits(c.Position(), 1) && std::strchr("+-.0123456789eE", *c.Here()) && *c.Here() && scale < 64) {
        c.U8();
        ++scale;
    }
    if (scale == 0 || !c.Fits(c.Position(), 1))
        return h.Refuse("ends inside its header");
    // Samples are four-byte floats: 49 x 33 pixels with three channels take 19404 bytes after the
    // white space.
    return h.PictureSize(width, height) && h.Holds(c.Position() + 1 + width * height * channels * 4);
}

bool CheckPcx(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.U8();
    const std::uint8_t version = c.U8();
    const std::uint8_t encoding = c.U8();
    const std::uint8_t bits = c.U8();
    const std::uint16_t x0 = c.U16(), y0 = c.U16(), x1 = c.U16(), y1 = c.U16();
    // Jumps over the 16-colour palette to the count of planes, and afterwards to the end of the
    // 128-byte header, where the picture starts.
    c.Seek(65);
    const std::uint8_t planes = c.U8();
    const std::uint16_t lineBytes = c.U16();
    c.Seek(128);
    if (!h.HeaderRead())
        return false;
    if ((version != 0 && version > 5) || version == 1 || encoding > 1 ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes == 0 || planes > 4)
        return h.Refuse("is not in the \"ZSoft Paintbrush\" format");
    if (x1 < x0 || y1 < y0)
        return h.Refuse("states an empty picture");
    // The window's corners are inclusive, so 0 to 48 is a width of 49.
    if (!h.PictureSize(std::uint64_t(x1 - x0) + 1, std::uint64_t(y1 - y0) + 1))
        return false;
    // The stated bytes are those of one plane's row. Since the width is at least 1, this also
    // rules out rows of 0 bytes.
    if (std::uint64_t(lineBytes) * 8 < std::uint64_t(h.check.width) * bits)
        return h.Refuse("states rows shorter than its width");
    const std::uint64_t data = std::uint64_t(lineBytes) * planes * h.check.height;
    // A 256-colour picture carries its palette at the end: one marker byte and 256 colours of
    // three bytes.
    const std::uint64_t palette = bits == 8 && planes == 1 ? 769 : 0;
    if (!encoding)
        return h.Holds(128 + data + palette);
    // The reader fills a buffer ahead, so the runs are walked here: a byte
    // with its two high bits set counts the next byte's repeats.
    std::uint64_t decoded = 0;
    while (decoded < data) {
        const std::uint8_t byte = c.U8();
        if (!c.Ok())
            return h.Refuse("ends early: the run-length data is cut short");
        // 0xC5 stands for 5 copies of the next byte. A count of 0 adds nothing but still uses up
        // two bytes, so the loop ends with the file at the latest.
        if ((byte & 0xC0) == 0xC0) {
            decoded += byte & 0x3F;
            c.U8();
        } else {
            ++decoded;
        }
    }
    return h.HeaderRead() && h.Holds(c.Position() + palette);
}

bool CheckPsd(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(4);
    const std::uint16_t version = h.Be16();
    c.Skip(6);
    const std::uint16_t channels = h.Be16();
    const std::uint32_t height = h.Be32();
    const std::uint32_t width = h.Be32();
    const std::uint16_t depth = h.Be16();
    h.Be16();
    if (!h.HeaderRead())
        return false;
    if ((version != 1 && version != 2) || channels == 0 || channels > 56 ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        return h.Refuse("has a damaged header");
    if (!h.PictureSize(width, height))
        return false;
    c.Skip(h.Be32());                                        // colour mode data
    c.Skip(h.Be32());                                        // image resources
    // The length of this section is 64 bits wide in version 2 files. Each section can only be
    // found by skipping the ones before it.
    c.Skip(std::size_t(version == 1 ? h.Be32() : h.Be64())); // layers and masks
    const std::uint16_t compression = h.Be16();
    // One question covers the three skips: a section that is too long leaves the cursor failed.
    if (!c.Ok())
        return h.Refuse("ends early: a section reaches beyond the end of the file");
    const std::uint64_t rows = std::uint64_t(channels) * height;
    // The channels lie one after another, so there are height rows for each. A row is filled up to
    // a whole byte.
    if (compression == 0)
        return h.Holds(c.Position() + rows * DivUp(std::uint64_t(width) * depth, 8));
    // A table gives each row's packed length in 2 or 4 bytes; beyond it, at least one byte a row
    // is demanded.
    if (compression == 1)
        return h.Holds(c.Position() + rows * (version == 1 ? 2 : 4) + rows);
    return h.Refuse("uses a compression that is not supported");
}

bool CheckRas(CHeader& h)
{
    h.Cursor().Skip(4);
    const std::uint32_t width = h.Be32(), height = h.Be32(), depth = h.Be32();
    h.Be32();
    const std::uint32_t type = h.Be32();
    h.Be32();
    const std::uint32_t mapLength = h.Be32();
    if (!h.HeaderRead())
        return false;
    if ((depth != 1 && depth != 8 && depth != 24 && depth != 32) || type > 3)
        return h.Refuse("has a damaged header");
    if (!h.PictureSize(width, height))
        return false;
    // Rows are padded to 16 bits: 49 pixels at 24 bits take 74 words or 148 bytes, and 33 such
    // rows 4884. In the byte-encoded form at least 4884 / 86, rounded up to 57, must be there.
    const std::uint64_t data = DivUp(std::uint64_t(width) * depth, 16) * 2 * height;
    // A run of the byte-encoded form gives at most 256 bytes from three.
    return h.Holds(32 + std::uint64_t(mapLength) + (type == 2 ? DivUp(data, 86) : data));
}

bool CheckSgi(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(2);
    const std::uint8_t storage = c.U8();
    const std::uint8_t sampleBytes = c.U8();
    h.Be16();
    const std::uint16_t width = h.Be16(), height = h.Be16();
    std::uint16_t channels = h.Be16();
    if (!h.HeaderRead())
        return false;
    if (storage > 1 || sampleBytes == 0 || sampleBytes > 2 || channels > 4)
        return h.Refuse("has a damaged header");
    // A count of 0 channels is taken as 1, so the row count below is not 0.
    channels = std::max<std::uint16_t>(channels, 1);
    if (!h.PictureSize(width, height))
        return false;
    const std::uint64_t rows = std::uint64_t(height) * channels;
    if (storage == 0)
        return h.Holds(512 + rows * width * sampleBytes);
    // Run-length files have two tables behind the 512-byte header, the starts of all rows and then
    // their lengths, with four bytes an entry. Both must be present before they are read.
    if (!h.Holds(512 + rows * 8))
        return false;
    // Every row's place and length must lie in the file.
    CHeader starts(h.Bytes() + 512, std::size_t(rows * 4));
    // With one reader for each table, the loop takes a row's start and length in step. The start
    // is held in 64 bits, so the sum cannot wrap.
    CHeader lengths(h.Bytes() + 512 + rows * 4, std::size_t(rows * 4));
    for (std::uint64_t i = 0; i < rows; ++i) {
        const std::uint64_t start = starts.Be32();
        if (start + lengths.Be32() > h.FileSize())
            return h.Refuse("ends early: a row lies beyond the end of the file");
    }
    return true;
}

bool CheckTga(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    const std::uint8_t idLength = c.U8();
    const std::uint8_t mapType = c.U8();
    const std::uint8_t type = c.U8();
    c.U16();
    const std::uint16_t mapLength = c.U16();
    const std::uint8_t mapBits = c.U8();
    c.U16();
    c.U16();
    const std::uint16_t width = c.U16(), height = c.U16();
    const std::uint8_t bits = c.U8();
    c.U8();
    if (!h.HeaderRead())
        return false;
    // Types 1 and 9 hold indices into a colour map, so the map must be there. Types from 9 on are
    // run-length encoded.
    const bool mapped = type == 1 || type == 9;
    if (mapType > 1 || (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) ||
        (mapped && mapType != 1) || (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) ||
        (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32))
        return h.Refuse("is not in the \"Truvision Targa\" format");
    if (!h.PictureSize(width, height))
        return false;
    const std::uint64_t pixelBytes = DivUp(bits, 8);
    // The identification text and the colour map lie between the header and the pixels; a map of
    // 256 colours at 24 bits moves the start from 18 to 786. A map is counted even if the pixels
    // do not use it.
    const std::uint64_t start = 18 + std::uint64_t(idLength) + (mapType ? mapLength * DivUp(mapBits, 8) : 0);
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (type < 9)
        return h.Holds(start + pixels * pixelBytes);
    // The reader fills a buffer ahead, so the packets are walked here: each
    // holds up to 128 pixels, one value repeated or as many values.
    if (!c.Seek(std::size_t(std::min<std::uint64_t>(start, h.FileSize() + 1))))
        return h.Refuse("ends early: the picture data is cut short");
    for (std::uint64_t done = 0; done < pixels;) {
        const std::uint8_t packet = c.U8();
        // The low seven bits hold the count less 1. At 24 bits a pixel, 0x83 means 4 pixels from
        // one value of 3 bytes, and 0x03 means 4 values in 12 bytes. Every packet gives at least
        // one pixel, so the loop advances.
        const std::uint64_t count = (packet & 0x7F) + 1u;
        c.Skip(std::size_t((packet & 0x80) ? pixelBytes : count * pixelBytes));
        if (!c.Ok())
            return h.Refuse("ends early: the run-length data is cut short");
        done += count;
    }
    return true;
}

bool CheckTiff(CHeader& h)
{
    // The first byte exists because CheckTextureFile has already matched the signature. M means
    // big-endian numbers, and the three readers below choose by it.
    const bool big = h.Bytes()[0] == 'M';
    CByteCursor& c = h.Cursor();
    c.Skip(2);
    const std::uint16_t version = big ? h.Be16() : c.U16();
    const auto u16 = [&] { return big ? h.Be16() : c.U16(); };
    const auto u32 = [&] { return big ? h.Be32() : c.U32(); };
    const auto u64 = [&] { return big ? h.Be64() : c.U64(); };
    // Version 43 is the BigTIFF form, with 64-bit offsets and counts; two more words, the size of
    // an offset and a reserved one, precede the first offset.
    const bool wide = version == 43;
    if (wide) {
        u16();
        u16();
    }
    const std::uint64_t first = wide ? u64() : u32();
    if (!h.HeaderRead())
        return false;
    // An offset beyond the file is cut to one past its end, where the seek fails. Converted as it
    // is, a 64-bit offset could shrink to a valid place where size_t has 32 bits.
    if (!c.Seek(std::size_t(std::min<std::uint64_t>(first, h.FileSize() + 1))))
        return h.Refuse("ends early: its first directory lies beyond the end of the file");
    const std::uint64_t entries = wide ? u64() : u16();
    std::uint64_t width = 0, height = 0;
    // The count comes from the file and may be huge, so the loop also ends when the cursor fails
    // or both sides are known.
    for (std::uint64_t i = 0; i < entries && c.Ok() && !(width && height); ++i) {
        const std::uint16_t tag = u16();
        const std::uint16_t type = u16();
        if (wide)
            u64();
        else
            u32();
        std::uint64_t value = 0;
        // A 16-bit value stands at the front of its field, and the rest of the 4 or 8 bytes is
        // skipped to reach the next entry.
        if (type == 3) {
            value = u16();
            c.Skip(wide ? 6 : 2);
        } else {
            value = wide ? u64() : u32();
        }
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
    }
    if (!h.HeaderRead())
        return false;
    return h.PictureSize(width, height);
}

bool CheckWbmp(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    // Each byte carries seven bits, and its high bit says that another follows: 0x83 0x10 is 3 *
    // 128 + 16 = 400. A number still unfinished after five bytes fails the cursor.
    const auto number = [&c]() {
        std::uint64_t value = 0;
        for (int i = 0; i < 5 && c.Ok(); ++i) {
            const std::uint8_t byte = c.U8();
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80))
                return value;
        }
        c.Fail(ReadFault::Corrupt, "number");
        return value;
    };
    if (number() != 0 || c.U8() != 0)
        return h.HeaderRead() && h.Refuse("is not in the \"Wireless Bitmap\" format");
    const std::uint64_t width = number();
    const std::uint64_t height = number();
    return h.HeaderRead() && h.PictureSize(width, height) && h.Holds(c.Position() + DivUp(width, 8) * height);
}

// Whether a C source picture ends with its closing brace (and what may follow
// it: a semicolon and white space).
bool ClosesWithBrace(const CHeader& h)
{
    std::size_t end = h.FileSize();
    // strchr also matches a zero byte, so the second test stops the walk there instead of treating
    // it as white space.
    while (end > 0 && std::strchr(" \t\r\n;", h.Bytes()[end - 1]) && h.Bytes()[end - 1])
        --end;
    return end > 0 && h.Bytes()[end - 1] == '}';
}

// The "#define name_width n" and "name_height" lines before the bits.
bool CheckXbm(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    std::uint64_t width = 0, height = 0;
    // Other lines may surround the two definitions. If one is still missing after 64 lines, its
    // side stays 0 and PictureSize refuses it.
    for (int lines = 0; lines < 64 && !(width && height); ++lines) {
        std::string_view line = NextLine(c, 1024);
        if (!c.Ok())
            return h.Refuse("ends inside its header");
        if (line.substr(0, 8) != "#define ")
            continue;
        line.remove_prefix(8);
        const std::size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, space);
        line.remove_prefix(space);
        std::uint64_t value = 0;
        if (!ParseNumber(line, value))
            continue;
        // Only the end of the name counts, as its beginning is the picture's own name: both
        // "skin_width" and "a_width" give the width.
        if (name.ends_with("_width"))
            width = value;
        else if (name.ends_with("_height"))
            height = value;
    }
    // Each byte of bits is written as "0x" and at least one digit, and a
    // comma; the list closes with a brace.
    return h.PictureSize(width, height) && h.Holds(c.Position() + DivUp(width, 16) * height * 4) &&
           (ClosesWithBrace(h) || h.Refuse("ends early: its list of bits is not closed"));
}

bool CheckXpm(CHeader& h)
{
    const std::string_view text(reinterpret_cast<const char*>(h.Bytes()), std::min<std::size_t>(h.FileSize(), 65536));
    // The search starts behind the nine characters of the signature, and covers at most the first
    // 65536 bytes.
    const std::size_t quote = text.find('"', 9);
    if (quote == std::string_view::npos)
        return h.Refuse("ends inside its header");
    std::string_view values = text.substr(quote + 1);
    std::uint64_t width = 0, height = 0, colours = 0, characters = 0;
    // The first string holds width, height, number of colours and characters a pixel, as in "49 33
    // 4 1". The || operators keep the calls in that order.
    if (!ParseNumber(values, width) || !ParseNumber(values, height) || !ParseNumber(values, colours) ||
        !ParseNumber(values, characters))
        return h.Refuse("has a damaged header");
    if (!h.PictureSize(width, height))
        return false;
    // These bounds also keep the length sum small. For "49 33 4 1" it asks for 4 * 5 + 33 * 51 =
    // 1703 bytes beyond the first quote.
    if (colours == 0 || colours > 1u << 24 || characters == 0 || characters > 8)
        return h.Refuse("states a colour table that is not supported");
    // A colour line holds its characters and quotes; a row its pixels and
    // quotes; the list closes with a brace.
    return h.Holds(quote + colours * (characters + 4) + height * (width * characters + 2)) &&
           (ClosesWithBrace(h) || h.Refuse("ends early: its list of rows is not closed"));
}

bool CheckCut(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    const std::uint16_t width = c.U16(), height = c.U16();
    c.U16();
    // Every row starts with its length.
    return h.HeaderRead() && h.PictureSize(width, height) && h.Holds(6 + std::uint64_t(height) * 2);
}

bool CheckKoala(CHeader& h)
{
    // The Commodore's picture: 10,001 bytes after an optional load address.
    const bool addressed = StartsWith(h.Bytes(), h.FileSize(), std::string_view("\x00\x60", 2));
    // The format has one fixed size and no field for it, so the size is set here without
    // PictureSize.
    h.check.width = 320;
    h.check.height = 200;
    return h.Holds(addressed ? 10003 : 10001);
}

bool CheckPcd(CHeader& h)
{
    if (!StartsWith(h.Bytes(), h.FileSize(), "PCD_IPI", 0x800))
        return h.Refuse("is not in the \"Kodak PhotoCD\" format");
    h.check.width = 768;
    h.check.height = 512;
    // The base picture: 768 x 512 luminance samples and half as many colour samples.
    return h.Holds(0x30000 + 768 * 512 * 3 / 2);
}

bool CheckLbm(CHeader& h)
{
    CByteCursor& c = h.Cursor();
    c.Skip(4);
    // The form's length does not count the 8 bytes before it. The smaller of its end and the
    // file's end bounds the walk over the chunks.
    const std::uint64_t formEnd = std::min<std::uint64_t>(8 + std::uint64_t(h.Be32()), h.FileSize());
    c.Skip(4);
    std::uint64_t rowBytes = 0, planes = 0;
    bool compressed = false;
    while (c.Ok() && c.Position() + 8 <= formEnd) {
        const std::uint32_t type = h.Be32();
        const std::uint32_t length = h.Be32();
        const std::size_t at = c.Position();
        if (!c.Fits(at, length))
            return h.Refuse("ends early: a chunk reaches beyond the end of the file");
        if (type == 0x424D4844) { // "BMHD"
            const std::uint16_t width = h.Be16(), height = h.Be16();
            c.Skip(4);
            planes = c.U8();
            const std::uint8_t masking = c.U8();
            compressed = c.U8() != 0;
            if (!h.HeaderRead() || !h.PictureSize(width, height))
                return false;
            if (planes == 0 || (planes > 8 && planes != 24 && planes != 32))
                return h.Refuse("states a number of planes that is not supported");
            // A masking value of 1 means that a mask is stored as one more plane in every row.
            planes += masking == 1;
            // A plane's row is padded to 16 bits, 8 bytes for 49 pixels. A value other than 0 also
            // tells the later steps that the header has been seen.
            rowBytes = DivUp(width, 16) * 2;
        } else if (type == 0x424F4459) { // "BODY"
            if (!rowBytes)
                return h.Refuse("holds its picture before its header");
            // At 49 x 33 with 4 planes, a plain body needs 8 * 4 * 33 = 1056 bytes. For a
            // compressed one, it is enough that its chunk lies in the file.
            return compressed || length >= rowBytes * planes * h.check.height ||
                   h.Refuse("ends early: the picture data is cut short");
        }
        // A chunk of odd length is followed by one padding byte that its length leaves out.
        c.Seek(at + length + (length & 1));
    }
    return h.HeaderRead() && h.Refuse(rowBytes ? "holds no picture data" : "holds no picture header");
}

struct Signature {
    FREE_IMAGE_FORMAT format;
    std::string_view magic;
    std::size_t at;
};

// Searched from the top, and the first match wins. Signatures that contain a zero byte need their
// length spelled out, because a view made from a plain literal ends at the first zero. TIFF has
// four rows, for two byte orders and two versions.
constexpr Signature kSignatures[] = {
    {FIF_PNG, std::string_view("\x89PNG\r\n\x1A\n", 8), 0},
    {FIF_JNG, std::string_view("\x8BJNG\r\n\x1A\n", 8), 0},
    {FIF_MNG, std::string_view("\x8AMNG\r\n\x1A\n", 8), 0},
    {FIF_JP2, std::string_view("\x00\x00\x00\x0CjP  \r\n\x87\n", 12), 0},
    {FIF_J2K, std::string_view("\xFF\x4F\xFF\x51", 4), 0},
    {FIF_JPEG, std::string_view("\xFF\xD8\xFF", 3), 0},
    {FIF_GIF, "GIF87a", 0},
    {FIF_GIF, "GIF89a", 0},
    {FIF_TIFF, std::string_view("II*\0", 4), 0},
    {FIF_TIFF, std::string_view("MM\0*", 4), 0},
    {FIF_TIFF, std::string_view("II+\0", 4), 0},
    {FIF_TIFF, std::string_view("MM\0+", 4), 0},
    {FIF_DDS, "DDS ", 0},
    {FIF_EXR, std::string_view("\x76\x2F\x31\x01", 4), 0},
    {FIF_PSD, "8BPS", 0},
    {FIF_RAS, std::string_view("\x59\xA6\x6A\x95", 4), 0},
    {FIF_HDR, "#?RADIANCE\n", 0},
    {FIF_HDR, "#?RGBE\n", 0},
    {FIF_XPM, "/* XPM */", 0},
    {FIF_XBM, "#define ", 0},
    {FIF_LBM, "FORM", 0},
    {FIF_PCD, "PCD_IPI", 0x800},
    {FIF_ICO, std::string_view("\x00\x00\x01\x00", 4), 0},
    {FIF_SGI, std::string_view("\x01\xDA", 2), 0},
    {FIF_BMP, "BM", 0},
    {FIF_PFM, "PF", 0},
    {FIF_PFM, "Pf", 0},
};

bool IsPnm(FREE_IMAGE_FORMAT format) noexcept
{
    switch (format) {
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsDevicePath(std::wstring_view path) noexcept
{
    // The device space and the named pipes and mailslots behind it.
    if (path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
        (path[2] == L'.' || path[2] == L'?') && (path[3] == L'\\' || path[3] == L'/')) {
        // "\\?\C:\..." is a plain path written long.
        const std::wstring_view rest = path.substr(4);
        // Only a drive letter, colon and slash make the long form a plain path. "\\?\pipe\x" has
        // none and counts as a device, while "\\.\" counts as one even before a drive.
        const bool drive =
            rest.size() >= 3 && std::iswalpha(rest[0]) && rest[1] == L':' && (rest[2] == L'\\' || rest[2] == L'/');
        if (path[2] == L'.' || !drive)
            return true;
    }
    // The colon separates too, so that "C:nul" yields the name "nul". Plain long paths also come
    // through here, since their last part may still be a device name.
    const std::size_t slash = path.find_last_of(L"\\/:");
    std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    // The system takes "COM1.bmp" and "nul  " for the device: the name before
    // its first dot, trailing spaces cut.
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.remove_suffix(1);
    // Only the path's letter is raised to a capital, so device names must be given in capitals.
    // The sizes are compared first because std::equal reads as many characters of the device as
    // the name has.
    const auto same = [name](std::wstring_view device) {
        return name.size() == device.size() && std::equal(name.begin(), name.end(), device.begin(),
                                                          [](wchar_t a, wchar_t b) { return std::towupper(a) == b; });
    };
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (same(device))
            return true;
    // The fourth character is compared with itself here and judged afterwards: "com1" is a device,
    // "COMA" is not, and "COM10" is too long. The superscripts 1, 2 and 3 count as digits for
    // Windows.
    if (name.size() == 4 && (same(std::wstring(L"COM") + name[3]) || same(std::wstring(L"LPT") + name[3])))
        return (name[3] >= L'0' && name[3] <= L'9') || name[3] == L'\u00B9' || name[3] == L'\u00B2' ||
               name[3] == L'\u00B3';
    return false;
}

FREE_IMAGE_FORMAT SignatureFormat(const std::uint8_t* bytes, std::size_t size) noexcept
{
    for (const Signature& signature : kSignatures)
        if (StartsWith(bytes, size, signature.magic, signature.at))
            return signature.format;
    // The kinds repeat after three, text forms first and binary ones next: for '5', (5 - 1) % 3 =
    // 1 gives the graymap. The result does not tell the two forms apart.
    if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
        static constexpr FREE_IMAGE_FORMAT kMaps[] = {FIF_PBM, FIF_PGM, FIF_PPM};
        return kMaps[(bytes[1] - '1') % 3];
    }
    return FIF_UNKNOWN;
}

bool SignatureFits(FREE_IMAGE_FORMAT format, FREE_IMAGE_FORMAT found) noexcept
{
    // Any portable map passes for any other, and CheckPnm goes by the kind in the file and not by
    // the format asked for.
    if (IsPnm(format))
        return IsPnm(found);
    switch (format) {
    case FIF_TARGA:
    case FIF_CUT:
    case FIF_KOALA:
    case FIF_FAXG3:
    case FIF_WBMP:
    case FIF_PCX:
        return found == FIF_UNKNOWN; // formats without a signature of their own
    default:
        return found == format;
    }
}

const char* FormatName(FREE_IMAGE_FORMAT format) noexcept
{
    // The maps are named here by kind alone, because a signature's result does not distinguish
    // text from binary. Other formats take their name from the importer table.
    switch (format) {
    case FIF_PBM:
    case FIF_PBMRAW:
        return "Portable Bitmap";
    case FIF_PGM:
    case FIF_PGMRAW:
        return "Portable Graymap";
    case FIF_PPM:
    case FIF_PPMRAW:
        return "Portable Pixelmap";
    default:
        break;
    }
    for (const TextureImporterRow& row : TextureImporterRows())
        if (row.format == format)
            return row.description;
    return "unknown";
}

// The order matters: an empty file is named as such before its signature is sought, and the
// signature must fit before a format's check runs, since some checks index or skip the leading
// bytes without testing them.
TextureFileCheck CheckTextureFile(FREE_IMAGE_FORMAT format, const std::uint8_t* bytes, std::size_t size)
{
    CHeader h(bytes, size);
    if (size == 0) {
        h.Refuse("is empty");
        return h.check;
    }
    const FREE_IMAGE_FORMAT found = SignatureFormat(bytes, size);
    if (!SignatureFits(format, found)) {
        // The reason names the format that was found if there is one, which tells a misnamed file
        // from an unrecognisable one.
        h.check.reason = found == FIF_UNKNOWN ? std::string("is not in the \"") + FormatName(format) + "\" format"
                                              : std::string("is in the \"") + FormatName(found) +
                                                    "\" format, not in the \"" + FormatName(format) + "\" format";
        return h.check;
    }
    bool ok = false;
    switch (format) {
    case FIF_BMP:
        ok = CheckBmp(h);
        break;
    case FIF_CUT:
        ok = CheckCut(h);
        break;
    case FIF_DDS:
        ok = CheckDds(h);
        break;
    case FIF_EXR:
        ok = CheckExr(h);
        break;
    case FIF_GIF:
        ok = CheckGif(h);
        break;
    case FIF_FAXG3:
        ok = true; // raw fax rows: nothing states their size
        break;
    case FIF_HDR:
        ok = CheckHdr(h);
        break;
    case FIF_ICO:
        ok = CheckIco(h);
        break;
    case FIF_J2K:
        ok = CheckCodeStream(h);
        break;
    case FIF_JNG:
        ok = CheckPngChunks(h, "JHDR", "JHDR");
        break;
    case FIF_JP2:
        ok = CheckJp2(h);
        break;
    case FIF_JPEG:
        ok = CheckJpeg(h);
        break;
    case FIF_KOALA:
        ok = CheckKoala(h);
        break;
    case FIF_LBM:
        ok = CheckLbm(h);
        break;
    case FIF_MNG:
        // The size is that of the first picture in the stream, which may be of the PNG or the JNG
        // kind.
        ok = CheckPngChunks(h, "IHDR", "JHDR");
        break;
    case FIF_PCD:
        ok = CheckPcd(h);
        break;
    case FIF_PCX:
        ok = CheckPcx(h);
        break;
    case FIF_PFM:
        ok = CheckPfm(h);
        break;
    case FIF_PNG:
        ok = CheckPngChunks(h, "IHDR", "IHDR");
        break;
    case FIF_PSD:
        ok = CheckPsd(h);
        break;
    case FIF_RAS:
        ok = CheckRas(h);
        break;
    case FIF_SGI:
        ok = CheckSgi(h);
        break;
    case FIF_TARGA:
        ok = CheckTga(h);
        break;
    case FIF_TIFF:
        ok = CheckTiff(h);
        break;
    case FIF_WBMP:
        ok = CheckWbmp(h);
        break;
    case FIF_XBM:
        ok = CheckXbm(h);
        break;
    case FIF_XPM:
        ok = CheckXpm(h);
        break;
    default:
        ok = IsPnm(format) ? CheckPnm(h) : h.Refuse("is of a format this plug-in does not read");
        break;
    }
    // Some checks can return a bare false; this makes sure that a failure carries a reason.
    if (!ok && h.check.reason.empty())
        h.Refuse("has a damaged header");
    h.check.ok = ok;
    // A check may fail after PictureSize has stored a size, for instance when the pixels are cut
    // short, so the size is cleared.
    if (!ok)
        h.check.width = h.check.height = 0;
    return h.check;
}

} // namespace kinovane
