/*
 * Runs the texture commands and the texture's own undo units on small images and compares whole
 * images pixel by pixel. The tests also follow the description of the latest undo step and the
 * number of redraws, then step through undo and redo to show what each unit holds. The texture
 * starts out empty, so a test that needs pixels puts an image in first.
 */
#include "TextureCommandFixture.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

using TextureCommands = TextureCommandFixture;

TEST_F(TextureCommands, FlippingTwiceGivesBackThePixelsAndEachFlipIsOneUndoStep)
{
    // The odd size gives a centre pixel that maps onto itself in each case: 2 - 1 = 1.
    const TestImage original = TestImage::Pattern(3, 3);
    Put(texture_.Get(), original);
    struct Case {
        bool x, y;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        EXPECT_EQ(FlipTexture(context_, texture_.Get(), c.x, c.y), 0);
        const TestImage flipped = ImageOf(texture_.Get());
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 3; ++x)
                EXPECT_EQ(flipped.Pixel(x, y), original.Pixel(c.x ? 2 - x : x, c.y ? 2 - y : y));
        EXPECT_EQ(flipped.Pixel(1, 1), original.Pixel(1, 1)) << "the middle of an odd size stays";
        EXPECT_EQ(LastUndo(), L"Flip Texture");
        EXPECT_EQ(texture_->IsDirty(), S_OK);
        // A mirror is its own inverse, so the same flip restores the image but adds a second undo
        // step. The first Undo below therefore brings back the flipped image and the second the
        // original.
        FlipTexture(context_, texture_.Get(), c.x, c.y);
        EXPECT_TRUE(ImageOf(texture_.Get()) == original);
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(ImageOf(texture_.Get()) == flipped) << "one undo takes back one flip";
        ASSERT_EQ(handler_->Undo(1), S_OK);
        EXPECT_TRUE(ImageOf(texture_.Get()) == original);
    }
    // Three cases with two flips each make 6; the undo calls must not add to this count.
    EXPECT_EQ(redraws_, 6);
}

TEST_F(TextureCommands, WithoutABlitterFlippingDoesNothing)
{
    Put(texture_.Get(), TestImage::Pattern(2, 2));
    // FlipTexture returns before it reaches ChangeTexture, the source of both the undo step and
    // the redraw.
    textureHost_->offerBlitter = false;
    FlipTexture(context_, texture_.Get(), true, false);
    EXPECT_EQ(LastUndo(), L"");
    EXPECT_EQ(redraws_, 0);
    EXPECT_TRUE(ImageOf(texture_.Get()) == TestImage::Pattern(2, 2));
}

TEST_F(TextureCommands, RemovingAlphaMakesEveryPixelOpaqueAndAlwaysRecordsAStep)
{
    Put(texture_.Get(), FromPixels(2, 1, {0x00102030, 0x7F405060}));
    RemoveAlphaChannel(context_, texture_.Get());
    EXPECT_TRUE(ImageOf(texture_.Get()) == FromPixels(2, 1, {0xFF102030, 0xFF405060}));
    ASSERT_EQ(handler_->Undo(1), S_OK);
    RemoveAlphaChannel(context_, texture_.Get());
    handler_->Redo(1);
    // Taken just before the last call, so redraws from the earlier steps do not count.
    const int before = redraws_;
    RemoveAlphaChannel(context_, texture_.Get());
    EXPECT_EQ(LastUndo(), L"Remove Alpha Channel") << "an opaque texture still records";
    EXPECT_EQ(redraws_, before + 1);
}

TEST_F(TextureCommands, AlphaGoesOnlyToPixelsOfTheChosenColour)
{
    // BGRA in memory: 0xAARRGGBB as a value.
    Put(texture_.Get(), FromPixels(4, 1, {0x00FF0000, 0x80FF0000, 0xFFFF0001, 0xFFFE0000}));
    // The extra top byte must not affect the match. The first two pixels match whatever their
    // alpha; the third is off by one in blue, the fourth by one in red.
    ApplyAlphaToColor(context_, texture_.Get(), {0x40, RGB(255, 0, 0) | 0xFF000000});
    EXPECT_TRUE(ImageOf(texture_.Get()) == FromPixels(4, 1, {0x40FF0000, 0x40FF0000, 0xFFFF0001, 0xFFFE0000}));
    EXPECT_EQ(LastUndo(), L"Set Alpha Values");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    // Undo has to bring back two different alphas, 0x00 and 0x80, which both became 0x40, so they
    // must come from saved pixels.
    EXPECT_TRUE(ImageOf(texture_.Get()) == FromPixels(4, 1, {0x00FF0000, 0x80FF0000, 0xFFFF0001, 0xFFFE0000}));
}

TEST_F(TextureCommands, AnEmptyTextureIsLeftAlone)
{
    EXPECT_EQ(RemoveAlphaChannel(context_, texture_.Get()), 0);
    EXPECT_EQ(RemoveAlphaChannel(context_, nullptr), 0);
    // Starting at -1 proves that get_Width really wrote the 0.
    LONG width = -1;
    texture_->get_Width(&width);
    EXPECT_EQ(width, 0);
}

// ---- The texture undo units ----

TEST_F(TextureCommands, AWholeTextureUnitEmptiesAndRecreatesTheImage)
{
    const TestImage image = TestImage::Pattern(3, 2);
    Put(texture_.Get(), image);
    // This unit is recorded after the image is in place, unlike the rectangle unit, which is
    // recorded before the change. Undo therefore leads to an empty texture and redo to the image.
    ASSERT_EQ(texture_->CreateTextureUndoUnit(L"Load Texture"), S_OK);
    EXPECT_EQ(LastUndo(), L"Load Texture");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    LONG width = -1;
    texture_->get_Width(&width);
    EXPECT_EQ(width, 0);
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(ImageOf(texture_.Get()) == image);
}

TEST_F(TextureCommands, ARectangleUnitExchangesItsPixelsBothWays)
{
    const TestImage image = TestImage::Pattern(4, 4);
    Put(texture_.Get(), image);
    ASSERT_EQ(texture_->CreateTextureUndoUnitEx(1, 1, 3, 4, L"Paint"), S_OK);
    // The rectangle spans columns 1 to 2 and rows 1 to 3: 2 x 3 pixels of 4 bytes, hence a buffer
    // pitch of 8.
    std::vector<BYTE> paint(2 * 3 * 4, 0xAB);
    ASSERT_EQ(texture_->SetColors(1, 1, 3, 4, BGRA_8888, 8, paint.data(), nullptr, 0), S_OK);
    const TestImage painted = ImageOf(texture_.Get());
    // Read after painting, so only updates caused by the undo can raise the sum.
    const int updates = textureHost_->updates + host_->updates;
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(ImageOf(texture_.Get()) == image);
    EXPECT_GT(host_->updates + textureHost_->updates, updates) << "the views redraw";
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(ImageOf(texture_.Get()) == painted);

    // A rectangle outside the image records nothing.
    EXPECT_EQ(texture_->CreateTextureUndoUnitEx(0, 0, 5, 1, L"Outside"), E_INVALIDARG);
    // The right edge 5 lies beyond the width of 4, and the redo above has made "Paint" the latest
    // step again.
    EXPECT_EQ(LastUndo(), L"Paint");
}

} // namespace
} // namespace kinovane::testing
