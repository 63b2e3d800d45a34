// The texture cache between a character's textures and a renderer's images,
// on a screen that records what is made, locked and destroyed: entries once
// per texture, rectangles stretched to the image the renderer chose and
// copied by the blitter, refreshes held back and united, and images made
// again for a new renderer.
#include "TextureCache.h"

#include "CharacterFixture.h"
#include "CharacterView.h"
#include "TextureBlitter.h"
#include "ViewFixture.h"
#include "com/ComIdentity.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

using testing::Bstr;
using testing::OwnedCharacter;

// A screen whose images are RGBA memory of the size it chooses.
class CImageRecorder final : public ITextureImages {
public:
    // The size given to each image whatever was asked for, so the tests' textures have to be
    // scaled.
    int madeWidth = 512, madeHeight = 256;
    int created = 0, destroyed = 0;
    std::vector<RECT> locks;
    std::vector<BYTE> pixels;

    // Handles start at 101, because 0 would mean that no image was made. All images share the one
    // pixel buffer, which is zeroed here, so a red value above 0 shows that pixels were copied.
    ULONG CreateImage(int, int, int* width, int* height) override
    {
        ++created;
        *width = madeWidth;
        *height = madeHeight;
        pixels.assign(std::size_t(madeWidth * madeHeight * 4), 0);
        return ULONG(100 + created);
    }
    // Points at the rectangle's top-left pixel while the pitch stays that of a full image row. For
    // a corner at 17, 12 and a width of 512 the offset is 12 * 2048 + 17 * 4 = 24644 bytes.
    bool LockImage(ULONG, const RECT& rect, int* pitch, int* format, BYTE** bits) override
    {
        locks.push_back(rect);
        *pitch = madeWidth * 4;
        *format = RGBA_8888;
        *bits = pixels.data() + std::size_t(rect.top * madeWidth * 4 + rect.left * 4);
        return true;
    }
    void UnlockImage(ULONG) override {}
    // Counts calls only; the tests compare the count with `created` to see whether images are left
    // over.
    void DestroyImage(ULONG) override { ++destroyed; }
    // The red byte of an image pixel.
    int Red(int x, int y) const { return pixels[std::size_t((y * madeWidth + x) * 4)]; }
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives each test a fresh cache, a recording screen and a real blitter, so the copied pixels can
// be checked as well as the calls.
class TextureCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(owned_.Get()->GetModel(model_.put()), S_OK);
        ASSERT_EQ(CreateTextureBlitter(blitter_.put()), S_OK);
    }
    // A texture of that size, red (BGRA 0, 0, 200) everywhere.
    ComPtr<ITexture> Texture(LONG width, LONG height)
    {
        ComPtr<ITexture> texture;
        Bstr name(L"Map"), path(L"");
        EXPECT_EQ(model_->CreateTexture(name.b, path.b, 0, texture.put()), S_OK);
        // With a size of 0 the texture is left without pixels, which is how a test gets a texture
        // that no image can be made for.
        if (width > 0 && height > 0) {
            std::vector<BYTE> pixels(std::size_t(width * height * 4), 0);
            // In BGRA order the red byte is the third of each pixel, hence the start at 2 and the
            // step of 4.
            for (std::size_t i = 2; i < pixels.size(); i += 4)
                pixels[i] = 200;
            EXPECT_EQ(texture->Create(width, height, BGRA_8888, width * 4, pixels.data(), nullptr, 0), S_OK);
        }
        return texture;
    }

    OwnedCharacter owned_;
    ComPtr<IModel> model_;
    ComPtr<ITextureBlitter> blitter_;
    CImageRecorder images_;
    CTextureCache cache_;
};

// The counters show what each call did to the screen: the refused ones leave `created` and
// `destroyed` alone, and by the end both images made have been destroyed.
TEST_F(TextureCache, ATextureHasOneEntryAndUnknownOnesCannotBeReloadedOrRemoved)
{
    ComPtr<ITexture> texture = Texture(8, 8), other = Texture(4, 4);
    ASSERT_EQ(cache_.Create(texture.Get(), &images_, blitter_.Get()), S_OK);
    EXPECT_EQ(cache_.Create(texture.Get(), &images_, blitter_.Get()), E_FAIL);
    EXPECT_EQ(cache_.Entries().size(), 1u);
    EXPECT_EQ(images_.created, 1);
    EXPECT_EQ(cache_.Reload(other.Get(), &images_, blitter_.Get()), E_FAIL);
    EXPECT_EQ(cache_.Remove(other.Get(), &images_), E_FAIL);
    EXPECT_EQ(cache_.Entries().size(), 1u);
    EXPECT_EQ(images_.destroyed, 0);

    ASSERT_EQ(cache_.Reload(texture.Get(), &images_, blitter_.Get()), S_OK);
    // Upload destroys the old image before it makes the new one, so both counters rise by one.
    EXPECT_EQ(images_.destroyed, 1) << "the old image goes";
    EXPECT_EQ(images_.created, 2);
    ASSERT_EQ(cache_.Remove(texture.Get(), &images_), S_OK);
    EXPECT_TRUE(cache_.Entries().empty());
    EXPECT_EQ(images_.destroyed, 2);
}

// Uses a 300 x 200 texture in a 512 x 256 image, so the two axes scale by different factors (about
// 1.71 and 1.28) and swapping them would show.
TEST_F(TextureCache, RectanglesAreStretchedToTheImageTheRendererMade)
{
    ComPtr<ITexture> texture = Texture(300, 200);
    ASSERT_EQ(cache_.Create(texture.Get(), &images_, blitter_.Get()), S_OK);
    // The pointer stays good through the loop below, since Upload neither adds nor removes
    // entries.
    CTextureCache::Entry* entry = cache_.Find(texture.Get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 512);
    EXPECT_EQ(entry->height, 256);
    ASSERT_EQ(images_.locks.size(), 1u);
    EXPECT_TRUE(SameRect(images_.locks[0], RECT{0, 0, 512, 256})) << "a new image takes the whole texture";
    EXPECT_EQ(images_.Red(511, 255), 200);

    struct Case {
        RECT rect; // right and bottom inclusive
        bool locks;
        RECT image;
    };
    // In the third case two pixels each way become 3 x 2 (3.41 and 2.56 cut down). In the fourth
    // the left edge, 400, lies beyond the clipped right edge, 300, so nothing is locked. In the
    // last, the part left after clipping starts at 494, 243 and is 17 x 12 large, which ends it at
    // 511, 255.
    const Case cases[] = {
        {{10, 10, 19, 19}, true, {17, 12, 34, 24}},
        {{0, 0, 0, 0}, false, {}}, // empty
        {{0, 0, 1, 1}, true, {0, 0, 3, 2}},
        {{400, 300, 500, 400}, false, {}}, // outside the texture
        {{290, 190, 400, 400}, true, {494, 243, 511, 255}},
    };
    for (const Case& c : cases) {
        images_.locks.clear();
        // These uploads keep the image, so its pixels are not reset by CreateImage; without this,
        // red from the case before would pass for a fresh copy.
        std::fill(images_.pixels.begin(), images_.pixels.end(), BYTE(0));
        ASSERT_EQ(cache_.Upload(*entry, c.rect, false, &images_, blitter_.Get()), S_OK);
        ASSERT_EQ(images_.locks.size(), c.locks ? 1u : 0u) << c.rect.left << "," << c.rect.top;
        if (!c.locks)
            continue;
        EXPECT_TRUE(SameRect(images_.locks[0], c.image))
            << c.rect.left << "," << c.rect.top << ": " << images_.locks[0].left << "," << images_.locks[0].top << " "
            << images_.locks[0].right << "," << images_.locks[0].bottom;
        EXPECT_EQ(images_.Red(c.image.left, c.image.top), 200) << "the texture's pixels arrive";
        EXPECT_EQ(images_.Red(c.image.right - 1, c.image.bottom - 1), 200);
        // The target's right edge is exclusive, so this is the first column beyond it. The
        // remainder keeps the index inside the row if a target should end at 512.
        EXPECT_EQ(images_.Red(c.image.right % 512, c.image.top), 0) << "and nothing beside them";
    }
}

// Both textures end up with an entry but no image, for different reasons: one has no size, the
// other had no screen.
TEST_F(TextureCache, AnEmptyTextureGetsNoImageAndANewRendererMakesEveryImageAgain)
{
    ComPtr<ITexture> empty = Texture(0, 0), texture = Texture(16, 16);
    EXPECT_EQ(cache_.Create(empty.Get(), &images_, blitter_.Get()), E_FAIL);
    ASSERT_NE(cache_.Find(empty.Get()), nullptr) << "the entry stays";
    EXPECT_EQ(cache_.Find(empty.Get())->image, 0u);
    // Without a screen Upload stops before making an image, but the entry has been added by then,
    // which the recreation below relies on.
    EXPECT_EQ(cache_.Create(texture.Get(), nullptr, blitter_.Get()), E_FAIL) << "no screen";
    EXPECT_EQ(images_.created, 0);

    // The empty texture was added first, so its failure must not end the loop before the sized one
    // gets its image.
    cache_.RecreateImages(&images_, blitter_.Get());
    EXPECT_EQ(images_.created, 1) << "the sized texture only";
    EXPECT_NE(cache_.Find(texture.Get())->image, 0u);
    cache_.DestroyImages(&images_);
    // The entry without an image is passed over, so one call is expected for two entries.
    EXPECT_EQ(images_.destroyed, 1);
    EXPECT_EQ(cache_.Find(texture.Get())->image, 0u);
    EXPECT_EQ(cache_.Entries().size(), 2u);
}

// Two textures are refreshed in turn, to show that rectangles are gathered per texture and that
// the order is that of first arrival.
TEST(TextureRefreshQueue, HeldRefreshesAreUnitedPerTextureUntilOneRecreates)
{
    OwnedCharacter owned;
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    ComPtr<ITexture> a, b;
    Bstr name(L"Map"), path(L"");
    ASSERT_EQ(model->CreateTexture(name.b, path.b, 0, a.put()), S_OK);
    ASSERT_EQ(model->CreateTexture(name.b, path.b, 0, b.put()), S_OK);
    CTextureRefreshQueue queue;
    queue.Add(a.Get(), {1, 1, 2, 2}, false);
    queue.Add(b.Get(), {5, 5, 6, 6}, false);
    queue.Add(a.Get(), {4, 0, 8, 3}, false);
    // Joins {5, 5, 6, 6} to give {0, 0, 6, 6} and sets the recreate flag; the rectangle after it
    // would have stretched the result to 10, 10 had it not been dropped.
    queue.Add(b.Get(), {0, 0, 1, 1}, true);
    queue.Add(b.Get(), {9, 9, 10, 10}, false); // after a recreate: dropped
    const auto held = queue.Take();
    EXPECT_TRUE(queue.Empty());
    ASSERT_EQ(held.size(), 2u);
    EXPECT_TRUE(SameComObject(held[0].texture.Get(), a.Get()));
    EXPECT_TRUE(SameRect(held[0].rect, RECT{1, 0, 8, 3}));
    EXPECT_FALSE(held[0].recreate);
    EXPECT_TRUE(held[1].recreate);
    EXPECT_TRUE(SameRect(held[1].rect, RECT{0, 0, 6, 6}));
}

// Through the view on a renderer: the cache operations' answers, and a
// refresh held while PF_TEXTURE_CACHE is prevented reaches the image only
// when the prevention ends.
TEST(ViewTextureCache, UpdatesWaitWhileTheCacheIsHeldAndRefusedCallsChangeNothing)
{
    testing::ViewFixtureOptions options;
    options.renderer = "ViewGL.dll";
    options.libraries = {testing::kGLLibrary};
    testing::CViewFixture ui(options);
    OwnedCharacter owned;
    ComPtr<IModel> model;
    ASSERT_EQ(owned.Get()->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture, other;
    Bstr name(L"Map"), path(L"");
    ASSERT_EQ(model->CreateTexture(name.b, path.b, 0, texture.put()), S_OK);
    ASSERT_EQ(model->CreateTexture(name.b, path.b, 0, other.put()), S_OK);
    std::vector<BYTE> pixels(4 * 4 * 4, 0);
    // Fills only the local buffer; the texture changes when the buffer is passed to Create or
    // SetColors. Alpha is set to 255 in each pixel.
    const auto paint = [&](BYTE red) {
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            pixels[i + 2] = red, pixels[i + 3] = 255;
    };
    paint(200);
    ASSERT_EQ(texture->Create(4, 4, BGRA_8888, 16, pixels.data(), nullptr, 0), S_OK);

    ICharacterView* view = ui.Interface();
    ASSERT_EQ(view->CreateTextureCache(texture.Get()), S_OK);
    EXPECT_EQ(view->CreateTextureCache(texture.Get()), E_FAIL);
    EXPECT_EQ(view->ReloadTextureCache(other.Get()), E_FAIL);
    EXPECT_EQ(view->RemoveTextureCache(other.Get()), E_FAIL);
    EXPECT_EQ(view->CreateTextureCache(nullptr), E_INVALIDARG);
    EXPECT_EQ(ui.View()->ModelTextures().Entries().size(), 1u);
    // Points into the view's own list and is read by the lambda below, so it may be used only
    // until the texture is removed at the end.
    const CTextureCache::Entry* entry = ui.View()->ModelTextures().Entries().data();
    ASSERT_NE(entry->image, 0u);
    // Reads the first byte of the image's top-left pixel. A failed lock gives -1, which no byte
    // can equal, so it cannot pass for a colour.
    const auto red = [&] {
        LONG pitch = 0, format = 0;
        BYTE* bits = nullptr;
        RECT corner{0, 0, 1, 1};
        if (FAILED(ui.View()->LockImage(LONG(entry->image), &corner, &pitch, &format, &bits)) || !bits)
            return -1;
        const int value = bits[0];
        ui.View()->UnlockImage(LONG(entry->image));
        return value;
    };
    EXPECT_EQ(red(), 200);

    paint(30);
    ASSERT_EQ(texture->SetColors(0, 0, 4, 4, BGRA_8888, 16, pixels.data(), nullptr, 0), S_OK);
    view->PreventUpdates(PF_TEXTURE_CACHE, TRUE);
    // The inclusive rectangle covers the whole 4 x 4 texture. S_OK here means the refresh was
    // accepted, not that the image has changed.
    EXPECT_EQ(ui.View()->RefreshTextureRect(texture.Get(), RECT{0, 0, 3, 3}, false), S_OK);
    EXPECT_EQ(red(), 200) << "held while the cache is prevented";
    view->PreventUpdates(PF_TEXTURE_CACHE, FALSE);
    EXPECT_EQ(red(), 30) << "uploaded when the prevention ends";
    EXPECT_EQ(ui.View()->RefreshTextureRect(other.Get(), RECT{0, 0, 3, 3}, false), E_FAIL) << "not cached";
    // From here on `entry` is no longer valid, so the check that follows asks the view for its
    // list again.
    EXPECT_EQ(view->RemoveTextureCache(texture.Get()), S_OK);
    EXPECT_TRUE(ui.View()->ModelTextures().Entries().empty());
}

} // namespace
} // namespace kinovane
