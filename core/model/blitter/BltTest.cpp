// One-to-one copies: mirroring and flipping, clipping at every edge, copies
// within one buffer, refused arguments and the object itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BlitterTestSupport.h"
#include "TextureBlitter.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// The tags of a rectangle of an image, row by row.
std::vector<uint32_t> Rect(const GuardedImage& image, LONG x, LONG y, LONG width, LONG height)
{
    // Filled row by row, left to right, the same order in which the expected lists are written, so
    // two vectors compare element by element. The loops run zero times for a negative size, so
    // callers pass absolute values.
    std::vector<uint32_t> pixels;
    for (LONG row = y; row < y + height; ++row)
        for (LONG column = x; column < x + width; ++column)
            pixels.push_back(image.Get(column, row));
    return pixels;
}

// Each position names a source pixel, and its place in the list is the destination pixel that must
// receive it.
std::vector<uint32_t> Tags(std::initializer_list<std::pair<LONG, LONG>> positions)
{
    std::vector<uint32_t> tags;
    for (auto [x, y] : positions)
        tags.push_back(Tag(x, y));
    return tags;
}

} // namespace

// The corners (x, y) and (srcX, srcY) stay the top left of their rectangles whatever the signs; a
// negative size only reverses the order of reading. With srcX 2 and width -3, destination columns
// 1, 2, 3 take source columns 4, 3, 2, not columns left of 2.
TEST(Blt, NegativeSizesMirrorAndFlip)
{
    struct Case {
        const char* what;
        LONG width, height;
        std::vector<uint32_t> expected; // the 3 x 2 (or 1 x 4) destination rectangle at (1, 1)
    };
    // Source rectangle at (2, 1) of a tagged image.
    const Case cases[] = {
        {"plain", 3, 2, Tags({{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}})},
        {"width -3 mirrors", -3, 2, Tags({{4, 1}, {3, 1}, {2, 1}, {4, 2}, {3, 2}, {2, 2}})},
        {"height -2 flips", 3, -2, Tags({{2, 2}, {3, 2}, {4, 2}, {2, 1}, {3, 1}, {4, 1}})},
        {"both mirror and flip", -3, -2, Tags({{4, 2}, {3, 2}, {2, 2}, {4, 1}, {3, 1}, {2, 1}})},
        {"height -4 takes rows 4, 3, 2, 1", 1, -4, Tags({{2, 4}, {2, 3}, {2, 2}, {2, 1}})},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sizes leave room round every rectangle, so clipping plays no part: height -4 from
        // row 1 reads rows 1 to 4 of 6, and the widest and tallest destination rectangles end
        // before column 4 and row 5 of a 6 x 6 image.
        GuardedImage source = TaggedImage(8, 6);
        GuardedImage dest(BGRA_8888, 6, 6);
        tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
        ASSERT_EQ(blitter->Blt(&destInfo, 1, 1, c.width, c.height, &sourceInfo, 2, 1), S_OK);
        const LONG width = std::abs(c.width), height = std::abs(c.height);
        EXPECT_EQ(Rect(dest, 1, 1, width, height), c.expected);
        // Nothing else of the destination is touched.
        size_t written = 0;
        // Counting works because the destination starts as zeros and a tag is not 0; a stray write
        // outside the rectangle raises the count above width * height.
        for (uint32_t pixel : dest.Pixels())
            written += pixel != 0;
        EXPECT_EQ(written, size_t(width * height));
        EXPECT_TRUE(dest.GuardsIntact());
    }
}

// Each source pixel has a single full channel, so both the order and the conversion show. Green
// 0x07E0 is 63 in six bits and becomes 63 << 2 = 0xFC; red and blue are 31 in five bits and become
// 31 << 3 = 0xF8. Mirrored, the blue pixel comes first and the red one last.
TEST(Blt, ConvertsWhileItMirrors)
{
    auto blitter = MakeBlitter();
    GuardedImage source(BGR_565, 3, 1);
    source.Set(0, 0, 0xF800);
    source.Set(1, 0, 0x07E0);
    source.Set(2, 0, 0x001F);
    GuardedImage dest(BGR_888, 3, 1);
    tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
    ASSERT_EQ(blitter->Blt(&destInfo, 0, 0, -3, 1, &sourceInfo, 0, 0), S_OK);
    EXPECT_EQ(dest.Pixels(), (std::vector<uint32_t>{0x0000F8, 0x00FC00, 0xF80000}));
}

// Clipping is checked against the same copy made without sizes into a large
// enough image: every destination pixel inside the destination whose tag
// names a source pixel inside the source must match it, and no other pixel
// may be written. The source's memory is larger than its description says,
// so the copy without sizes can read past the described edge.
TEST(Blt, ClipsAtEveryEdgeOfBothImages)
{
    struct Case {
        const char* what;
        LONG x, y, width, height, srcX, srcY;
        // Pixels left after clipping, worked out by hand. "source right" starts at column 5 of 7,
        // which leaves 2 columns by 3 rows, 6 pixels. Mirrored, destination columns 0 to 3 ask for
        // source columns 8, 7, 6, 5, so the 2 columns that survive are the last ones, not the
        // first. "larger than both" leaves the smaller size each way, 7 x 5 = 35.
        size_t written;
    };
    // Destination 8 x 6, source described as 7 x 5.
    const Case cases[] = {
        {"inside", 1, 1, 4, 3, 0, 0, 12},
        {"destination right", 6, 1, 4, 3, 0, 0, 6},
        {"destination bottom", 1, 4, 4, 3, 0, 0, 8},
        {"destination corner", 7, 5, 4, 3, 0, 0, 1},
        {"source right", 0, 0, 4, 3, 5, 0, 6},
        {"source bottom", 0, 0, 4, 3, 0, 3, 8},
        {"source right, mirrored", 0, 0, -4, 3, 5, 0, 6},
        {"source bottom, flipped", 0, 0, 4, -3, 0, 3, 8},
        {"source corner, mirrored and flipped", 2, 2, -4, -3, 5, 3, 4},
        {"destination corner, mirrored and flipped", 6, 4, -4, -3, 0, 0, 4},
        {"larger than both", 0, 0, 20, 20, 0, 0, 35},
        {"past the destination", 8, 0, 2, 2, 0, 0, 0},
        {"past the source", 0, 0, 2, 2, 7, 0, 0},
        {"past the source, mirrored", 0, 0, -2, 2, 7, 0, 0},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The descriptions come in as arguments, so that the identical call can run with and
        // without sizes.
        const size_t written = ExpectClippedAsUnclipped([&](tagImageInfo* dest, tagImageInfo* source) {
            return blitter->Blt(dest, c.x, c.y, c.width, c.height, source, c.srcX, c.srcY);
        });
        // The expected count does not depend on the reference copy, so it also catches a mistake
        // that both copies share.
        EXPECT_EQ(written, c.written);
    }
}

// Copies whose source and destination share memory give what a copy from an
// untouched duplicate of the source gives.
TEST(Blt, CopiesWithinOneBufferReadBeforeTheyWrite)
{
    struct Case {
        const char* what;
        LONG x, y, width, height, srcX, srcY;
        LONG sourceOffset; // the source description starts this many pixels into the buffer
        // Both layouts used here take 4 bytes a pixel, so source and destination pixels line up in
        // memory even when the channel order differs.
        eTextureFormat sourceFormat;
    };
    // The cases need different orders of reading. Shifted down, rows copied from the top would
    // overwrite source rows still to be read; shifted up, rows copied from the bottom would. One
    // pixel right on the same rows, a plain left-to-right loop would smear column 0 along the row.
    // Flipping or mirroring in place makes pixels trade places, so neither order is enough alone.
    // With 5 rows flipped, row 3 lands on itself. In the case with offset 11 both rectangles start
    // at (0, 0), so the overlap shows only in the addresses.
    const Case cases[] = {
        {"shifted right and down", 2, 1, 6, 5, 0, 0, 0, BGRA_8888},
        {"shifted left and up", 0, 0, 6, 5, 2, 1, 0, BGRA_8888},
        {"one pixel right on the same rows", 1, 0, 9, 8, 0, 0, 0, BGRA_8888},
        {"flipped in place", 0, 0, 10, -8, 0, 0, 0, BGRA_8888},
        {"mirrored in place", 0, 0, -10, 8, 0, 0, 0, BGRA_8888},
        {"turned half round in place", 0, 0, -10, -8, 0, 0, 0, BGRA_8888},
        {"odd rows flipped in place", 1, 1, 4, -5, 1, 1, 0, BGRA_8888},
        {"through a second description of the same memory", 0, 0, 6, 5, 0, 0, 11, BGRA_8888},
        {"converting within the same memory", 1, 1, 6, 5, 0, 0, 0, RGBA_8888},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameAsFromDuplicate(
            [&](tagImageInfo* dest, tagImageInfo* source) {
                return blitter->Blt(dest, c.x, c.y, c.width, c.height, source, c.srcX, c.srcY);
            },
            [&](tagImageInfo& source) {
                // The offset counts pixels and the pointer moves in bytes, hence the factor 4.
                source.pcolors += c.sourceOffset * 4;
                source.format = c.sourceFormat;
                // Zero means that the description gives no size. Once the start has moved, the old
                // size would describe pixels beyond the end of the buffer.
                source.Width = source.Height = 0;
            });
    }
}

TEST(Blt, TurnsAnImageHalfRoundInPlace)
{
    auto blitter = MakeBlitter();
    GuardedImage image = TaggedImage(5, 3);
    tagImageInfo info = image.Info();
    // One description serves as both source and destination. Every pixel swaps with its opposite,
    // (0, 0) with (4, 2), except the centre (2, 1), which stays.
    ASSERT_EQ(blitter->Blt(&info, 0, 0, -5, -3, &info, 0, 0), S_OK);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 5; ++x)
            EXPECT_EQ(image.Get(x, y), Tag(4 - x, 2 - y)) << "at " << x << ", " << y;
}

TEST(Blt, RowPaddingAndZeroSizesAreLeftAlone)
{
    auto blitter = MakeBlitter();
    // A row holds 4 * 4 = 16 bytes, so pitches of 24 and 20 leave 8 and 4 bytes of padding. As the
    // pitches differ, each image must step by its own; one block copy would misplace every row
    // after the first.
    GuardedImage source = TaggedImage(4, 3, 24);
    GuardedImage dest(BGRA_8888, 4, 3, 20);
    tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
    // An empty copy is a success that writes nothing, not an error. It is checked before the real
    // copy fills the destination.
    EXPECT_EQ(blitter->Blt(&destInfo, 0, 0, 0, 3, &sourceInfo, 0, 0), S_OK);
    EXPECT_EQ(blitter->Blt(&destInfo, 0, 0, 4, 0, &sourceInfo, 0, 0), S_OK);
    EXPECT_EQ(dest.Pixels(), std::vector<uint32_t>(12, 0));
    ASSERT_EQ(blitter->Blt(&destInfo, 0, 0, 4, 3, &sourceInfo, 0, 0), S_OK);
    EXPECT_EQ(dest.Pixels(), source.Pixels());
    EXPECT_TRUE(dest.GuardsIntact());
}

// Every refusal leaves the destination as it was.
TEST(Blt, RefusesWhatItCannotCopy)
{
    // Negative sizes are refused by Stretch alone, since Blt takes them as mirroring and flipping.
    enum class Call { Blt, Stretch, Both };
    struct Case {
        const char* what;
        Call call;
        HRESULT expected;
        // The pointers are passed by reference, so a case can either edit a description or replace
        // the pointer itself with null.
        std::function<void(tagImageInfo*& dest, tagImageInfo*& source, LONG* numbers)> change;
    };
    // numbers: x, y, width, height, srcX, srcY, srcWidth, srcHeight
    const Case cases[] = {
        {"x negative", Call::Both, E_INVALIDARG, [](auto&, auto&, LONG* n) { n[0] = -1; }},
        {"y negative", Call::Both, E_INVALIDARG, [](auto&, auto&, LONG* n) { n[1] = -1; }},
        {"srcX negative", Call::Both, E_INVALIDARG, [](auto&, auto&, LONG* n) { n[4] = -1; }},
        {"srcY negative", Call::Both, E_INVALIDARG, [](auto&, auto&, LONG* n) { n[5] = -1; }},
        {"no destination", Call::Both, E_INVALIDARG, [](auto& d, auto&, LONG*) { d = nullptr; }},
        {"no destination pixels", Call::Both, E_INVALIDARG, [](auto& d, auto&, LONG*) { d->pcolors = nullptr; }},
        {"no source", Call::Both, E_INVALIDARG, [](auto&, auto& s, LONG*) { s = nullptr; }},
        {"no source pixels", Call::Both, E_INVALIDARG, [](auto&, auto& s, LONG*) { s->pcolors = nullptr; }},
        {"unknown source layout", Call::Both, E_INVALIDARG,
         [](auto&, auto& s, LONG*) { s->format = eTextureFormat(10); }},
        {"unknown destination layout", Call::Both, E_INVALIDARG,
         [](auto& d, auto&, LONG*) { d->format = eTextureFormat(-1); }},
        {"stretch to a negative width", Call::Stretch, E_INVALIDARG, [](auto&, auto&, LONG* n) { n[2] = -1; }},
        {"stretch to a negative height", Call::Stretch, E_INVALIDARG, [](auto&, auto&, LONG* n) { n[3] = -1; }},
        {"BGR_8 destination without palette", Call::Both, E_INVALIDARG,
         [](auto& d, auto& s, LONG*) {
             d->format = BGR_8;
             d->ppalette = nullptr;
             // The source becomes indexed too; otherwise the call would be one of colours into
             // BGR_8, which has a different error, E_NOTIMPL.
             s->format = BGR_8;
         }},
        {"BGR_8 source without palette", Call::Both, E_INVALIDARG,
         [](auto&, auto& s, LONG*) {
             s->format = BGR_8;
             s->ppalette = nullptr;
         }},
        {"RGB_8 source without palette", Call::Both, E_INVALIDARG,
         [](auto&, auto& s, LONG*) {
             s->format = RGB_8;
             s->ppalette = nullptr;
         }},
        {"RGB_8 indices need no destination palette", Call::Both, S_OK,
         [](auto& d, auto& s, LONG*) {
             // The one case that must succeed: indices are copied unchanged, so no colour has to
             // be looked up. A BGR_8 destination, by contrast, must have its palette.
             d->format = RGB_8;
             d->ppalette = nullptr;
             s->format = RGB_8;
         }},
        {"colours into BGR_8", Call::Both, E_NOTIMPL, [](auto& d, auto&, LONG*) { d->format = BGR_8; }},
        {"colours into RGB_8", Call::Both, E_NOTIMPL,
         [](auto& d, auto& s, LONG*) {
             d->format = RGB_8;
             s->format = BGR_565;
         }},
        {"negative image width", Call::Both, E_INVALIDARG, [](auto& d, auto&, LONG*) { d->Width = -4; }},
        {"negative image height", Call::Both, E_INVALIDARG, [](auto&, auto& s, LONG*) { s->Height = -1; }},
        {"pitch 0", Call::Both, E_INVALIDARG, [](auto&, auto& s, LONG*) { s->pitch = 0; }},
        {"negative pitch", Call::Both, E_INVALIDARG, [](auto& d, auto&, LONG*) { d->pitch = -16; }},
        {"pitch shorter than the rows", Call::Both, E_INVALIDARG, [](auto& d, auto&, LONG*) { d->pitch = 12; }},
        {"negative palette size", Call::Both, E_INVALIDARG, [](auto&, auto& s, LONG*) { s->paletteSize = -1; }},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        for (Call call : {Call::Blt, Call::Stretch}) {
            if (c.call != Call::Both && c.call != call)
                continue;
            SCOPED_TRACE(std::string(c.what) + (call == Call::Blt ? " (Blt)" : " (Stretch)"));
            // Images and descriptions are built afresh for each call, so no change carries over to
            // the next.
            GuardedImage source = TaggedImage(4, 4);
            GuardedImage dest(BGRA_8888, 4, 4);
            tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
            tagImageInfo* destPointer = &destInfo;
            tagImageInfo* sourcePointer = &sourceInfo;
            // Unchanged, these numbers suit both calls, so a refusal comes from the case's own
            // change. The rectangle is only 2 pixels wide, yet pitch 12 is refused, because the
            // described row of 4 pixels needs 16 bytes.
            LONG n[8] = {0, 0, 2, 2, 0, 0, 3, 3};
            c.change(destPointer, sourcePointer, n);
            const HRESULT result =
                call == Call::Blt
                    ? blitter->Blt(destPointer, n[0], n[1], n[2], n[3], sourcePointer, n[4], n[5])
                    : blitter->Stretch(destPointer, n[0], n[1], n[2], n[3], sourcePointer, n[4], n[5], n[6], n[7]);
            EXPECT_EQ(result, c.expected);
            // The case that succeeds does write pixels, so only refusals are compared with zeros.
            // The image still reads its pixels as BGRA_8888, since the cases edit only the copied
            // description.
            if (FAILED(c.expected)) {
                EXPECT_EQ(dest.Pixels(), std::vector<uint32_t>(16, 0));
            }
            EXPECT_TRUE(dest.GuardsIntact());
        }
    }
}

// Raw pointers are used because the test reads the counts that Release returns. Creation gives one
// reference and each successful QueryInterface adds one, three in all; the releases must then
// return 2, 1 and 0.
TEST(TextureBlitter, AnswersItsInterfaceWithOneIdentity)
{
    EXPECT_EQ(CreateTextureBlitter(nullptr), E_POINTER);
    ITextureBlitter* blitter = nullptr;
    ASSERT_EQ(CreateTextureBlitter(&blitter), S_OK);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(blitter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM requires that asking one object for IUnknown gives the same pointer each time, as
    // callers compare it to tell objects apart.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(blitter));
    ITextureBlitter* again = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_ITextureBlitter, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, blitter);
    // Starts as a non-null value, so the check below proves that the failed query itself cleared
    // the pointer.
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(blitter->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    EXPECT_EQ(dispatch, nullptr);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(blitter->Release(), 0u);
}
