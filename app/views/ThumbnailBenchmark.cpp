// What the "Textures" pane's thumbnails cost: building a thumbnail (its DIB,
// the checkerboard and the stretched texture) for 10 to 1,000 textures of
// 256 x 256, beside the blitter's plain stretch of the same pixels into a
// buffer of the thumbnail's size. Each figure is the fastest of three runs.
#include "CharacterFixture.h"
#include "TestBstr.h"
#include "TextureBlitter.h"
#include "TextureThumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace kinovane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTextureSize = 256;
constexpr int kThumbnailSize = 128;
constexpr int kRuns = 3;

// The minimum is taken because interruptions by other processes can only add time. The huge start
// value is replaced by the first run.
double FastestMs(const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

void Measure(int count)
{
    testing::OwnedCharacter owned;
    ComPtr<IModel> model;
    owned.Get()->GetModel(model.put());
    std::vector<BYTE> pixels(std::size_t(kTextureSize) * kTextureSize * 4);
    // The product wraps at 256, which gives the pixels a varied pattern instead of one flat
    // colour.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = BYTE(i * 7);
    std::vector<ComPtr<ITexture>> textures;
    for (int i = 0; i < count; ++i) {
        ComPtr<ITexture> texture;
        testing::Bstr name(L"T"), path(L"");
        model->CreateTexture(name, path, 0, texture.put());
        texture->Create(kTextureSize, kTextureSize, BGRA_8888, kTextureSize * 4, pixels.data(), nullptr, 0);
        textures.push_back(texture);
    }
    ComPtr<ITextureBlitter> blitter;
    CreateTextureBlitter(blitter.put());

    // The thumbnails are destroyed at the end of each run, inside the timed work, so the figure
    // includes freeing them as well as creating them.
    const double built = FastestMs([&] {
        std::vector<std::unique_ptr<CTextureThumbnail>> thumbnails;
        for (const ComPtr<ITexture>& texture : textures) {
            auto thumbnail = std::make_unique<CTextureThumbnail>();
            thumbnail->Create(kThumbnailSize, kThumbnailSize);
            thumbnail->SetTexture(texture.Get(), blitter.Get());
            thumbnails.push_back(std::move(thumbnail));
        }
    });
    // Allocated once outside the timing and overwritten by every stretch, so the plain figure
    // carries no allocation of the target.
    std::vector<BYTE> target(std::size_t(kThumbnailSize) * kThumbnailSize * 4);
    const double plain = FastestMs([&] {
        for (const ComPtr<ITexture>& texture : textures) {
            LONG w = 0, h = 0, pitch = 0;
            BYTE* source = nullptr;
            // The source pointer and pitch are valid only until UnlockTexture, so the stretch has
            // to run in between. Locking is part of the timed work.
            texture->LockTexture(&w, &h, &pitch, &source);
            tagImageInfo to{kThumbnailSize, kThumbnailSize, BGRA_8888, kThumbnailSize * 4, target.data(), 0, nullptr};
            tagImageInfo from{w, h, BGRA_8888, pitch, source, 0, nullptr};
            blitter->Stretch(&to, 0, 0, kThumbnailSize, kThumbnailSize, &from, 0, 0, w, h);
            texture->UnlockTexture();
        }
    });
    // Totals are in milliseconds and the figures per texture in microseconds: 5 ms for 10 textures
    // prints as 500.0 us each.
    std::printf("%5d textures: thumbnails %8.2f ms (%7.1f us each)   plain stretch %8.2f ms (%7.1f us each)"
                "   ratio %.2f\n",
                count, built, 1000.0 * built / count, plain, 1000.0 * plain / count, built / plain);
}

} // namespace
} // namespace kinovane

int main()
{
    // COM must be up before Measure creates its objects. They are all local to Measure and so
    // released before OleUninitialize runs.
    OleInitialize(nullptr);
    std::printf("Thumbnails of %d x %d textures at %d x %d, fastest of %d runs\n", kinovane::kTextureSize,
                kinovane::kTextureSize, kinovane::kThumbnailSize, kinovane::kThumbnailSize, kinovane::kRuns);
    for (int count : {10, 100, 1000})
        kinovane::Measure(count);
    OleUninitialize();
    return 0;
}
