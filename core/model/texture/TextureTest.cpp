/*
 * Exercises a texture through its interface: creation from several layouts, rectangle and palette
 * transfers, locks, dirty state and lazy loading. The fixture gives each test a fresh texture and
 * a listener that writes the texture's custom events down as text, so a test can compare both what
 * was announced and what was not. Pixels go in through Put or Create and come back through
 * ImageOf. Loading runs against textureHost_, which serves images by path and records each request
 * and message. Tests that check events clear the recorded lines after their setup, because the
 * setup raises events too.
 */
#include "TextureTree.h"
#include "texture/Texture.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// Records custom events as lines such as RefreshTextureData(0,0,3,2,1), the name followed by its
// parameters; an event without parameters is its bare name.
class TextureObject : public TextureTree {
protected:
    void SetUp() override
    {
        // The base must be set up first, as the texture is created in its tree.
        TextureTree::SetUp();
        texture_ = NewTexture(L"skin");
        listener_ = ListenTo(ObjectOf(texture_.Get()).Get(), L"t", [this](tagVornEvent& e) {
            if (e.type != eventCustom)
                return;
            std::wstring line = e.custom.Name;
            // Reads each parameter as a VT_I4 without looking at its type, so it suits only events
            // whose parameters are all LONGs.
            for (LONG i = 0; i < e.custom.numParams; ++i)
                line += (i ? L"," : L"(") + std::to_wstring(V_I4(&e.custom.paramValues[i]));
            refreshes_.push_back(line + (e.custom.numParams ? L")" : L""));
        });
    }

    ComPtr<ITexture> texture_;
    ComPtr<CTestListener> listener_;
    std::vector<std::wstring> refreshes_;
};

TEST_F(TextureObject, CreateStoresFourBytePixelsFromEveryLayout)
{
    // Three pixels of each row: red, green, blue in a 24-bit layout, two rows.
    BYTE bgr[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}};
    // Three pixels of 3 bytes use 9 of the 12 bytes in a row. The last three, all 9, are padding
    // that must not turn up as a pixel.
    ASSERT_EQ(texture_->Create(3, 2, BGR_888, 12, &bgr[0][0], nullptr, 0), S_OK);
    const TestImage image = ImageOf(texture_.Get());
    // Pixel reads as alpha, red, green, blue from the high byte down. The source bytes 0, 0, 255
    // are blue, green, red, and the alpha that a 24-bit layout lacks comes out as 0xFF.
    EXPECT_EQ(image.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.Pixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(image.Pixel(2, 0), 0xFF0000FFu);
    // Bytes 1, 2, 3 from offset 12. Had the copy stepped by 9 bytes instead of the pitch, this
    // would be 0xFF090909.
    EXPECT_EQ(image.Pixel(0, 1), 0xFF030201u);
    LONG bytes = 0;
    // Starts as a format the texture must not report, so the check passes only if the getter
    // writes it.
    eTextureFormat format = RGB_8;
    texture_->get_BytesPerPixel(&bytes);
    texture_->get_PixelFormat(&format);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(format, BGRA_8888);
    EXPECT_EQ(refreshes_.back(), L"RefreshTextureData(0,0,3,2,1)") << "another pixel size counts as a new layout";

    // A negative height takes the source's bottom row first; a negative width mirrors.
    const TestImage source = TestImage::Pattern(2, 3);
    ASSERT_EQ(texture_->Create(-2, -3, BGRA_8888, 8, const_cast<BYTE*>(source.pixels.data()), nullptr, 0), S_OK);
    const TestImage turned = ImageOf(texture_.Get());
    ASSERT_EQ(turned.height, 3);
    // With both signs negative the image is turned by half: pixel (0,0) shows the source's (1,2),
    // and (1,2) shows its (0,0).
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 2; ++x)
            EXPECT_EQ(turned.Pixel(x, y), source.Pixel(1 - x, 2 - y)) << x << "," << y;

    // Without pixels the image is black and transparent.
    ASSERT_EQ(texture_->Create(4, 1, BGR_565, 8, nullptr, nullptr, 0), S_OK);
    // 4 * 1 pixels of 4 bytes make 16 zero bytes; the source layout leaves no trace when there are
    // no source pixels.
    EXPECT_EQ(ImageOf(texture_.Get()).pixels, std::vector<BYTE>(16, 0));
}

TEST_F(TextureObject, CreateRefusesBadSizesLayoutsPalettesAndPitches)
{
    Put(texture_.Get(), TestImage::Pattern(2, 2));
    // The reference that each refused call is compared with, so a failure that had already
    // replaced the pixels would show.
    const TestImage kept = ImageOf(texture_.Get());
    BYTE source[64] = {};
    tagPaletteColor palette[256] = {};
    // The flags say whether the source pixels and the palette are passed or given as null.
    struct Case {
        const char* what;
        LONG width, height;
        LONG format;
        LONG pitch;
        bool colors;
        bool palette;
        LONG paletteSize;
        HRESULT result;
    };
    // Each row breaks one rule. The short pitch offers 8 bytes where 4 pixels need 16. The last
    // two pass no pixels, so that the size alone must be refused: 0x40000000 * 4 exceeds a LONG,
    // and the smallest LONG has no positive counterpart.
    const Case cases[] = {
        {"zero width", 0, 2, BGRA_8888, 8, true, false, 0, E_INVALIDARG},
        {"zero height", 2, 0, BGRA_8888, 8, true, false, 0, E_INVALIDARG},
        {"unknown layout", 2, 2, 10, 8, true, false, 0, E_INVALIDARG},
        {"BGR_8 without a palette", 2, 2, BGR_8, 2, true, false, 0, E_INVALIDARG},
        {"RGB_8 without a palette", 2, 2, RGB_8, 2, true, false, 0, E_INVALIDARG},
        {"indexed with a short palette", 2, 2, BGR_8, 2, true, true, 16, E_INVALIDARG},
        {"a pitch shorter than a row", 4, 2, BGRA_8888, 8, true, false, 0, E_INVALIDARG},
        {"a negative pitch", 2, 2, BGRA_8888, -8, true, false, 0, E_INVALIDARG},
        {"a row too long for a 32-bit pitch", 0x40000000, 1, BGRA_8888, 8, false, false, 0, E_INVALIDARG},
        {"the smallest width", LONG(0x80000000), 1, BGRA_8888, 8, false, false, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texture_->Create(c.width, c.height, eTextureFormat(c.format), c.pitch, c.colors ? source : nullptr,
                                   c.palette ? palette : nullptr, c.paletteSize),
                  c.result)
            << c.what;
        EXPECT_TRUE(ImageOf(texture_.Get()) == kept) << c.what << ": the texture keeps its pixels";
    }

    // An indexed source reads its colours through the palette.
    palette[1] = {10, 20, 30, 0};
    BYTE indices[2] = {1, 0};
    ASSERT_EQ(texture_->Create(2, 1, BGR_8, 2, indices, palette, 256), S_OK);
    // Index 1 picks the entry 10, 20, 30, which is blue, green, red: 0x1E, 0x14, 0x0A from red
    // down. The entry's own alpha of 0 is not used; the pixel is opaque.
    EXPECT_EQ(ImageOf(texture_.Get()).Pixel(0, 0), 0xFF1E140Au);
    tagPaletteColor back[2];
    // The palette given to Create can still be read, although the stored pixels no longer use it.
    ASSERT_EQ(texture_->GetPalette(0, 2, back), S_OK);
    EXPECT_EQ(back[1].r, 30);
}

TEST_F(TextureObject, ColorsOfARectangleComeBackExactly)
{
    const TestImage original = TestImage::Pattern(5, 4, 3);
    Put(texture_.Get(), original);
    // A rectangle read into a buffer with a wider pitch, overwritten, then restored.
    const LONG pitch = 3 * 4 + 5;
    // The rectangle is 3 by 2 pixels, so each row has 12 bytes of pixels and 5 spare. The 0xEE
    // fill makes a write into the spare bytes visible.
    std::vector<BYTE> saved(size_t(pitch) * 2, 0xEE);
    ASSERT_EQ(texture_->GetColors(1, 2, 4, 4, BGRA_8888, pitch, saved.data(), nullptr, 0), S_OK);
    EXPECT_EQ(saved[12], 0xEE) << "bytes past the row stay untouched";
    std::vector<BYTE> black(size_t(pitch) * 2, 0);
    refreshes_.clear();
    ASSERT_EQ(texture_->SetColors(1, 2, 4, 4, BGRA_8888, pitch, black.data(), nullptr, 0), S_OK);
    // The event names the rectangle as it was passed, and the closing 0 says that the layout has
    // not changed.
    EXPECT_EQ(refreshes_, std::vector<std::wstring>{L"RefreshTextureData(1,2,4,4,0)"});
    EXPECT_EQ(texture_->IsDirty(), S_OK);
    // The first pixel of the rectangle is overwritten, while its left neighbour, checked next,
    // keeps its colour.
    EXPECT_EQ(ImageOf(texture_.Get()).Pixel(1, 2), 0u);
    EXPECT_EQ(ImageOf(texture_.Get()).Pixel(0, 2), original.Pixel(0, 2));
    // The saved rows still have 0xEE in their spare bytes. Getting the exact original back shows
    // that these are skipped and that reading and writing address the same pixels.
    ASSERT_EQ(texture_->SetColors(1, 2, 4, 4, BGRA_8888, pitch, saved.data(), nullptr, 0), S_OK);
    EXPECT_TRUE(ImageOf(texture_.Get()) == original);
}

TEST_F(TextureObject, ColorTransfersCheckFormatRectangleAndBuffer)
{
    Put(texture_.Get(), TestImage::Pattern(4, 4));
    const TestImage kept = ImageOf(texture_.Get());
    std::vector<BYTE> buffer(64);
    // Needs no initial values: the one case that lets SetColors read it has GetColors fill it just
    // before.
    tagPaletteColor palette[256];
    // Separate results for reading and writing, because an empty or inverted rectangle is a
    // successful read of nothing but a refused write.
    struct Case {
        const char* what;
        LONG left, top, right, bottom;
        eTextureFormat format;
        LONG pitch;
        bool colors;
        LONG paletteSize; // -1: no palette
        HRESULT get, set;
    };
    // The other arguments are kept valid so that only the named fault can cause the refusal: the
    // rectangle 5 wide comes with a pitch of 20, enough for 5 pixels of 4 bytes. The short pitch
    // has 12 bytes for a row that needs 16.
    const Case cases[] = {
        {"another layout", 0, 0, 2, 2, BGR_888, 16, true, -1, E_FAIL, E_FAIL},
        {"left below 0", -1, 0, 2, 2, BGRA_8888, 16, true, -1, E_INVALIDARG, E_INVALIDARG},
        {"top below 0", 0, -1, 2, 2, BGRA_8888, 16, true, -1, E_INVALIDARG, E_INVALIDARG},
        {"right past the width", 0, 0, 5, 2, BGRA_8888, 20, true, -1, E_INVALIDARG, E_INVALIDARG},
        {"bottom past the height", 0, 0, 2, 5, BGRA_8888, 16, true, -1, E_INVALIDARG, E_INVALIDARG},
        {"an empty rectangle", 2, 0, 2, 2, BGRA_8888, 16, true, -1, S_OK, E_INVALIDARG},
        {"an inverted rectangle", 3, 3, 1, 1, BGRA_8888, 16, true, -1, S_OK, E_INVALIDARG},
        {"no buffer", 0, 0, 2, 2, BGRA_8888, 16, false, -1, E_POINTER, E_POINTER},
        {"a pitch shorter than the rectangle", 0, 0, 4, 2, BGRA_8888, 12, true, -1, E_INVALIDARG, E_INVALIDARG},
        {"a negative pitch", 0, 0, 2, 2, BGRA_8888, -16, true, -1, E_INVALIDARG, E_INVALIDARG},
        {"a palette of 16", 0, 0, 2, 2, BGRA_8888, 16, true, 16, E_INVALIDARG, E_INVALIDARG},
        {"a palette of 256", 0, 0, 2, 2, BGRA_8888, 16, true, 256, S_OK, S_OK},
    };
    for (const Case& c : cases) {
        // Only -1 means no palette, so the size of 16 arrives with a real pointer and is refused
        // for its size.
        tagPaletteColor* p = c.paletteSize < 0 ? nullptr : palette;
        // Reading comes first, so the successful palette case writes back what was just read.
        EXPECT_EQ(texture_->GetColors(c.left, c.top, c.right, c.bottom, c.format, c.pitch,
                                      c.colors ? buffer.data() : nullptr, p, c.paletteSize),
                  c.get)
            << c.what;
        EXPECT_EQ(texture_->SetColors(c.left, c.top, c.right, c.bottom, c.format, c.pitch,
                                      c.colors ? buffer.data() : nullptr, p, c.paletteSize),
                  c.set)
            << c.what;
        if (FAILED(c.set)) {
            EXPECT_TRUE(ImageOf(texture_.Get()) == kept) << c.what;
        }
    }

    ASSERT_EQ(texture_->Reset(), S_OK);
    // The rectangle fits an image of size 0 and is empty, so the call succeeds before the missing
    // pixels matter. The format still matches because Reset leaves it alone.
    EXPECT_EQ(texture_->GetColors(0, 0, 0, 0, BGRA_8888, 16, buffer.data(), nullptr, 0), S_OK);
}

TEST_F(TextureObject, PaletteRangesAreChecked)
{
    tagPaletteColor entries[256] = {};
    struct Case {
        LONG first, count;
        HRESULT result;
    };
    // The palette has 256 entries: 250 + 10 runs past the end, while 256 + 0 is an empty range at
    // the end and is allowed.
    const Case cases[] = {{250, 10, E_INVALIDARG}, {0, 256, S_OK},         {-1, 2, E_INVALIDARG},
                          {0, -1, E_INVALIDARG},   {0, 257, E_INVALIDARG}, {256, 0, S_OK}};
    for (const Case& c : cases) {
        EXPECT_EQ(texture_->GetPalette(c.first, c.count, entries), c.result) << c.first << "+" << c.count;
        EXPECT_EQ(texture_->SetPalette(c.first, c.count, entries), c.result) << c.first << "+" << c.count;
    }
    EXPECT_EQ(texture_->GetPalette(0, 1, nullptr), E_POINTER);
    EXPECT_EQ(texture_->SetPalette(0, 1, nullptr), E_POINTER);

    const tagPaletteColor written[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Fills entries 254 and 255, the last two, so the second one written is what locked[255] shows
    // below.
    ASSERT_EQ(texture_->SetPalette(254, 2, const_cast<tagPaletteColor*>(written)), S_OK);
    LONG count = 0;
    tagPaletteColor* locked = nullptr;
    ASSERT_EQ(texture_->LockPalette(&count, &locked), S_OK);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(locked[255].a, 8);
    ASSERT_EQ(texture_->UnlockPalette(), S_OK);
    EXPECT_EQ(texture_->SetPaletteDirty(1, 1), E_FAIL) << "a texture is never indexed";
}

TEST_F(TextureObject, LocksLendThePixelsAndRefuseAnUnlockWithoutALock)
{
    Put(texture_.Get(), TestImage::Pattern(3, 2));
    LONG width = 0, height = 0, pitch = 0;
    BYTE* pixels = nullptr;
    ASSERT_EQ(texture_->LockTexture(&width, &height, &pitch, &pixels), S_OK);
    // Three pixels of 4 bytes, with no padding between rows.
    EXPECT_EQ(pitch, 12);
    ASSERT_NE(pixels, nullptr);
    // Writes through the lent pointer; the change must be seen in the image after the unlock.
    pixels[0] = 0x5A;
    ASSERT_EQ(texture_->UnlockTexture(), S_OK);
    EXPECT_EQ(ImageOf(texture_.Get()).pixels[0], 0x5A);
    // The single lock was already given back above, so this second unlock has nothing to match.
    // The palette was not locked at all.
    EXPECT_EQ(texture_->UnlockTexture(), E_UNEXPECTED);
    EXPECT_EQ(texture_->UnlockPalette(), E_UNEXPECTED);
}

TEST_F(TextureObject, ResetEmptiesTheImageAndAnnouncesIt)
{
    Put(texture_.Get(), TestImage::Pattern(3, 2));
    refreshes_.clear();
    ASSERT_EQ(texture_->Reset(), S_OK);
    // The rectangle is empty because no pixels are left, and the closing 1 reports a new layout.
    EXPECT_EQ(refreshes_, std::vector<std::wstring>{L"RefreshTextureData(0,0,0,0,1)"});
    // Starts at -1 so that the 0 below must have come from the getter.
    LONG width = -1;
    texture_->get_Width(&width);
    EXPECT_EQ(width, 0);
    // Reset marks the palette as changed while it notifies and clears the mark before it returns.
    EXPECT_EQ(texture_->IsPaletteDirty(), S_FALSE);
    refreshes_.clear();
    ASSERT_EQ(texture_->Reset(), S_OK);
    EXPECT_TRUE(refreshes_.empty()) << "an empty texture has nothing to announce";
}

TEST_F(TextureObject, OnlyARealRectangleMarksTheTextureDirty)
{
    Put(texture_.Get(), TestImage::Pattern(8, 8));
    // Clears whatever the setup left, so the answers below depend on AddDirtyRect alone.
    texture_->SetDirty(0);
    refreshes_.clear();
    // Left equals right, so the rectangle has a height but no width. The call succeeds, yet it
    // neither marks the texture nor raises an event.
    ASSERT_EQ(texture_->AddDirtyRect(5, 5, 5, 9), S_OK);
    EXPECT_EQ(texture_->IsDirty(), S_FALSE);
    EXPECT_TRUE(refreshes_.empty());
    ASSERT_EQ(texture_->AddDirtyRect(1, 2, 3, 4), S_OK);
    EXPECT_EQ(texture_->IsDirty(), S_OK);
    EXPECT_EQ(refreshes_, std::vector<std::wstring>{L"RefreshTextureData(1,2,3,4,0)"});
}

TEST_F(TextureObject, TexturesLoadLazilyFromTheirPathThroughTheHost)
{
    textureHost_->images[L"C:\\skin.png"] = TestImage::Pattern(2, 2, 1);
    // Created with a path, a texture loads at once and quietly.
    ComPtr<ITexture> loaded = NewTexture(L"face", L"C:\\skin.png", 3);
    // The host notes each request as the path, a bar and the filter. One entry shows that creation
    // loaded once, before any read.
    EXPECT_EQ(textureHost_->loads, std::vector<std::wstring>{L"C:\\skin.png|3"});
    EXPECT_TRUE(ImageOf(loaded.Get()) == TestImage::Pattern(2, 2, 1));

    // The same path in other letters changes nothing.
    Bstr upper(L"c:\\SKIN.PNG");
    // A filter of 0 would load if the path counted as new, so the unchanged number of loads shows
    // that the call stopped at the comparison.
    ASSERT_EQ(loaded->SetPath(upper.b, 0), S_OK);
    EXPECT_EQ(textureHost_->loads.size(), 1u);
    BSTR kept = nullptr;
    ASSERT_EQ(loaded->get_path(&kept), S_OK);
    // The first spelling is kept, not the one passed last.
    EXPECT_STREQ(kept, L"C:\\skin.png");
    SysFreeString(kept);

    // Filter -1 stores the path; the next read loads.
    Bstr other(L"C:\\skin.png ");
    // The trailing space makes this a different path; it is neither trimmed nor matched with the
    // first.
    textureHost_->images[other.b] = TestImage::Pattern(1, 1, 9);
    ASSERT_EQ(texture_->SetPath(other.b, -1), S_OK);
    EXPECT_EQ(textureHost_->loads.size(), 1u);
    LONG width = 0;
    // This read triggers the load that SetPath left out, and the width of 1 comes from the new
    // image.
    ASSERT_EQ(texture_->get_Width(&width), S_OK);
    EXPECT_EQ(width, 1);
    // The stored filter, -1 here, is handed to the host unchanged.
    EXPECT_EQ(textureHost_->loads.back(), L"C:\\skin.png |-1");
    ComPtr<ITexture> found;
    Bstr lookup(L"C:\\SKIN.png");
    // Letter case is ignored in the lookup, but the trailing space is not, so the fixture's own
    // texture does not match.
    ASSERT_EQ(model_->GetTextureByPath(lookup.b, found.put()), S_OK);
    EXPECT_EQ(IdOf(found.Get()), IdOf(loaded.Get())) << "the first texture of the folder with that path";
    EXPECT_EQ(model_->GetTextureByPath(nullptr, found.put()), E_INVALIDARG);
}

TEST_F(TextureObject, AFailedLoadIsReportedOnceAndLeavesTheTextureEmpty)
{
    Bstr missing(L"missing.tga");
    // Succeeds although the load fails: SetPath does not pass on the result of the load, which
    // shows only in the host's output and the empty size.
    ASSERT_EQ(texture_->SetPath(missing.b, 0), S_OK);
    EXPECT_EQ(textureHost_->output, L"Invalid texture path: missing.tga\r\n");
    LONG width = -1, height = -1;
    texture_->get_Width(&width);
    texture_->get_Height(&height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // The two reads above found the texture marked as loaded, which a failed load does as well.
    EXPECT_EQ(textureHost_->loads.size(), 1u) << "the failure is not retried on every read";
    // Clears that mark but keeps the path, so the next read asks the host for the same file again.
    ASSERT_EQ(texture_->Reset(), S_OK);
    texture_->get_Width(&width);
    EXPECT_EQ(textureHost_->loads.size(), 2u) << "Reset lets the next read try again";
}

TEST_F(TextureObject, ARootThatCachesNoTexturesNeverLoads)
{
    // Set before the texture is created, because creation with a path would otherwise load at
    // once.
    rootRecord_->SetCacheTextures(false);
    textureHost_->images[L"a.bmp"] = TestImage::Pattern(2, 2);
    ComPtr<ITexture> texture = NewTexture(L"a", L"a.bmp");
    LONG width = -1;
    texture->get_Width(&width);
    // The getter succeeds with an empty size, and the host is not asked at creation or at this
    // read.
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(textureHost_->loads.empty());
}

} // namespace
} // namespace kinovane::testing
