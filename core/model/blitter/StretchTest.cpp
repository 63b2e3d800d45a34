// Scaled copies: nearest sampling by accumulated steps, backward walks,
// clipping, and stretches within one buffer.
#include <gtest/gtest.h>

#include "BlitterTestSupport.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// The source columns that one destination row sampled, read from its tags.
std::vector<LONG> SampledColumns(const GuardedImage& image, LONG y = 0)
{
    // A pixel that holds no tag yields -1, which is no column number, so a pixel left unwritten
    // shows up in the comparison.
    std::vector<LONG> columns;
    for (LONG x = 0; x < image.width(); ++x)
        columns.push_back(IsTag(image.Get(x, y)) ? TagX(image.Get(x, y)) : -1);
    return columns;
}

// The source rows that one destination column sampled, from top to bottom, with -1 for a pixel
// without a tag.
std::vector<LONG> SampledRows(const GuardedImage& image, LONG x = 0)
{
    std::vector<LONG> rows;
    for (LONG y = 0; y < image.height(); ++y)
        rows.push_back(IsTag(image.Get(x, y)) ? TagY(image.Get(x, y)) : -1);
    return rows;
}

} // namespace

TEST(Stretch, SamplesTheNearestPixelByAccumulatedSteps)
{
    struct Case {
        const char* what;
        LONG destWidth, srcX, srcWidth;
        std::vector<LONG> columns;
    };
    // The step is source width over destination width, and the whole part of the running sum is
    // the offset. A negative width starts at srcX + |srcWidth| - 1 and subtracts the offset: for
    // srcX 3 and width -2 the walk starts at 4, the sums 0, 0.4, 0.8, 1.2, 1.6 give offsets 0, 0,
    // 0, 1, 1, and the columns are 4, 4, 4, 3, 3.
    const Case cases[] = {
        {"2 to 5 by steps of 0.4", 5, 0, 2, {0, 0, 0, 1, 1}},
        {"4 to 2", 2, 0, 4, {0, 2}},
        {"4 to 6", 6, 0, 4, {0, 0, 1, 2, 2, 3}},
        {"-4 walks right to left", 4, 1, -4, {4, 3, 2, 1}},
        {"-2 to 5", 5, 3, -2, {4, 4, 4, 3, 3}},
        // Steps of a third add up in single precision to just below 3.
        {"4 to 12", 12, 0, 4, {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3}},
        {"a source width of 0 repeats the first column", 3, 2, 0, {2, 2, 2}},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight columns are more than any case should sample, so a walk that strays reads the tag
        // of a wrong column and fails the comparison.
        GuardedImage source = TaggedImage(8, 2);
        GuardedImage dest(BGRA_8888, c.destWidth, 1);
        tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
        ASSERT_EQ(blitter->Stretch(&destInfo, 0, 0, c.destWidth, 1, &sourceInfo, c.srcX, 1, c.srcWidth, 1), S_OK);
        EXPECT_EQ(SampledColumns(dest), c.columns);
        // The stretch reads from srcY 1, so row 0 here would mean that the source position was
        // ignored.
        EXPECT_EQ(SampledRows(dest), std::vector<LONG>{1});
        EXPECT_TRUE(dest.GuardsIntact());
    }
}

TEST(Stretch, IndexRowsAccumulateInDoublePrecision)
{
    // The same walk over indices reaches column 3 one pixel earlier.
    auto blitter = MakeBlitter();
    // Each index equals its column, so the written pixels name the columns they sampled.
    GuardedImage source(BGR_8, 4, 1);
    for (LONG x = 0; x < 4; ++x)
        source.Set(x, 0, uint32_t(x));
    GuardedImage dest(BGR_8, 12, 1);
    tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
    ASSERT_EQ(blitter->Stretch(&destInfo, 0, 0, 12, 1, &sourceInfo, 0, 0, 4, 1), S_OK);
    // Pixel 9 is the one that differs: nine steps of 4/12 must reach 3 here, while the colour rows
    // above still sample column 2 there.
    EXPECT_EQ(dest.Pixels(), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST(Stretch, ScalesRowsLikeColumns)
{
    auto blitter = MakeBlitter();
    GuardedImage source = TaggedImage(4, 4);
    GuardedImage dest(BGRA_8888, 6, 6);
    tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
    // The height of -4 flips the rows: the walk starts at row 0 + 4 - 1 = 3, and the offsets 0, 0,
    // 1, 2, 2, 3 lead to rows 3, 3, 2, 1, 1, 0.
    ASSERT_EQ(blitter->Stretch(&destInfo, 0, 0, 6, 6, &sourceInfo, 0, 0, 4, -4), S_OK);
    EXPECT_EQ(SampledColumns(dest, 5), (std::vector<LONG>{0, 0, 1, 2, 2, 3}));
    EXPECT_EQ(SampledRows(dest, 5), (std::vector<LONG>{3, 3, 2, 1, 1, 0}));
}

TEST(Stretch, EqualSizesCopyAsBltDoes)
{
    auto blitter = MakeBlitter();
    GuardedImage source = TaggedImage(6, 5);
    GuardedImage stretched(BGRA_8888, 6, 5), copied(BGRA_8888, 6, 5);
    tagImageInfo stretchedInfo = stretched.Info(), copiedInfo = copied.Info(), sourceInfo = source.Info();
    // Stretch takes the flip from a negative source height and Blt from its one height, so the
    // sign stands in different arguments. Destination rows 0 to 3 receive source rows 4 to 1, and
    // row 4 stays unwritten, hence the final -1.
    ASSERT_EQ(blitter->Stretch(&stretchedInfo, 1, 0, 4, 4, &sourceInfo, 2, 1, 4, -4), S_OK);
    ASSERT_EQ(blitter->Blt(&copiedInfo, 1, 0, 4, -4, &sourceInfo, 2, 1), S_OK);
    EXPECT_EQ(stretched.Pixels(), copied.Pixels());
    EXPECT_EQ(SampledRows(stretched, 1), (std::vector<LONG>{4, 3, 2, 1, -1}));
}

TEST(Stretch, AnEmptyDestinationWritesNothing)
{
    auto blitter = MakeBlitter();
    GuardedImage source = TaggedImage(4, 4);
    GuardedImage dest(BGRA_8888, 4, 4);
    tagImageInfo destInfo = dest.Info(), sourceInfo = source.Info();
    // A destination size of 0 is a valid request and answers S_OK, unlike a negative one, which is
    // refused.
    EXPECT_EQ(blitter->Stretch(&destInfo, 0, 0, 0, 4, &sourceInfo, 0, 0, 3, 3), S_OK);
    EXPECT_EQ(blitter->Stretch(&destInfo, 0, 0, 4, 0, &sourceInfo, 0, 0, 3, 3), S_OK);
    EXPECT_EQ(blitter->Stretch(&destInfo, 0, 0, 0, 0, &sourceInfo, 0, 0, 0, 0), S_OK);
    EXPECT_EQ(dest.Pixels(), std::vector<uint32_t>(16, 0));
}

// As for Blt: the clipped stretch keeps exactly those pixels of the same
// stretch without sizes that lie inside the destination and sampled inside
// the source.
TEST(Stretch, ClipsWithoutMovingTheSamples)
{
    struct Case {
        const char* what;
        LONG x, y, width, height, srcX, srcY, srcWidth, srcHeight;
        // The pixels that survive clipping, as columns times rows. In the second case the step is
        // 2, so columns 3, 5, 7, 9 and rows 2, 4, 6 are sampled; a 7 x 5 source has only columns
        // 3, 5 and rows 2, 4 of these, which leaves 2 * 2.
        size_t written;
    };
    // Destination 8 x 6, source described as 7 x 5.
    const Case cases[] = {
        {"enlarged past the destination's right and bottom", 3, 2, 9, 6, 1, 1, 6, 4, 5 * 4},
        {"shrunk past the source's right and bottom", 0, 0, 4, 3, 3, 2, 8, 6, 2 * 2},
        {"walked backwards past the source's right", 0, 0, 8, 3, 4, 0, -6, 3, 4 * 3},
        {"walked backwards past the source's bottom", 0, 0, 5, 6, 0, 2, 5, -4, 5 * 4},
        {"enlarged from past the source", 0, 0, 6, 6, 7, 5, 2, 2, 0},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t written = ExpectClippedAsUnclipped([&](tagImageInfo* dest, tagImageInfo* source) {
            return blitter->Stretch(dest, c.x, c.y, c.width, c.height, source, c.srcX, c.srcY, c.srcWidth, c.srcHeight);
        });
        // Without the count, two stretches that both wrote nothing would pass as equal.
        EXPECT_EQ(written, c.written);
    }
}

TEST(Stretch, WithinOneBufferReadsBeforeItWrites)
{
    struct Case {
        const char* what;
        LONG x, y, width, height, srcX, srcY, srcWidth, srcHeight;
    };
    // Each case overlaps its own source. Enlarging 6 columns to 9 samples columns 0, 0, 1 first,
    // so a plain loop would overwrite column 1 with its second write and then read it for the
    // third.
    const Case cases[] = {
        {"enlarged over itself", 0, 0, 9, 7, 0, 0, 6, 5},
        {"shrunk towards its corner", 2, 2, 4, 3, 0, 0, 8, 6},
        {"mirrored and flipped while enlarged", 0, 0, 10, 8, 1, 1, -7, -6},
    };
    auto blitter = MakeBlitter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameAsFromDuplicate([&](tagImageInfo* dest, tagImageInfo* source) {
            return blitter->Stretch(dest, c.x, c.y, c.width, c.height, source, c.srcX, c.srcY, c.srcWidth, c.srcHeight);
        });
    }
}
