/*
 * Keeps one renderer image per texture and copies texture pixels into it. Creating, reloading and
 * recreating all go through Upload, which makes the image when there is none, locks the texture
 * and the image, and lets the blitter stretch one into the other. An entry outlives its image: an
 * image handle of 0 marks one that waits for a renderer. The refresh queue at the end gathers
 * rectangles per texture, so that several held changes become one upload.
 */
#include "TextureCache.h"

#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane {

CTextureCache::Entry* CTextureCache::Find(ITexture* texture) noexcept
{
    for (Entry& entry : entries_)
        if (SameComObject(entry.texture.Get(), texture))
            return &entry;
    return nullptr;
}

// The entry is added before the upload, so after a failure Reload or RecreateImages can try again.
// Adding may move the other entries, which ends the use of pointers from Find.
HRESULT CTextureCache::Create(ITexture* texture, ITextureImages* images, ITextureBlitter* blitter) noexcept
{
    if (!texture || Find(texture))
        return E_FAIL;
    try {
        entries_.push_back(Entry{0, 0, 0, ComPtr<ITexture>(texture)});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return Upload(entries_.back(), RECT{0, 0, 0, 0}, true, images, blitter);
}

HRESULT CTextureCache::Reload(ITexture* texture, ITextureImages* images, ITextureBlitter* blitter) noexcept
{
    Entry* entry = Find(texture);
    return entry ? Upload(*entry, RECT{0, 0, 0, 0}, true, images, blitter) : E_FAIL;
}

HRESULT CTextureCache::Remove(ITexture* texture, ITextureImages* images) noexcept
{
    Entry* entry = Find(texture);
    if (!entry)
        return E_FAIL;
    if (images && entry->image)
        images->DestroyImage(entry->image);
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    return S_OK;
}

HRESULT CTextureCache::Upload(Entry& entry, RECT rect, bool recreate, ITextureImages* images,
                              ITextureBlitter* blitter) noexcept
{
    if (!images)
        return E_FAIL;
    if (recreate && entry.image) {
        images->DestroyImage(entry.image);
        entry.image = 0;
    }
    // Also reached without `recreate` when an earlier attempt left no image; the caller's
    // rectangle is then replaced by the whole texture, as a new image has no pixels to keep.
    if (!entry.image) {
        LONG width = 0, height = 0;
        BestEffort(entry.texture->get_Width(&width));
        BestEffort(entry.texture->get_Height(&height));
        int madeWidth = 0, madeHeight = 0;
        entry.image = width > 0 && height > 0 ? images->CreateImage(width, height, &madeWidth, &madeHeight) : 0;
        if (!entry.image)
            return E_FAIL;
        entry.width = madeWidth;
        entry.height = madeHeight;
        rect = {0, 0, width, height};
    } else if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return S_OK;
    }
    std::vector<tagPaletteColor> palette(256);
    entry.texture->GetPalette(0, 256, palette.data());
    eTextureFormat format{};
    BestEffort(entry.texture->get_PixelFormat(&format));
    LONG width = 0, height = 0, pitch = 0;
    BYTE* pixels = nullptr;
    // A texture that cannot be locked still counts as success; its image stays as it is.
    if (FAILED(entry.texture->LockTexture(&width, &height, &pitch, &pixels)))
        return S_OK;
    if (width > 0 && height > 0 && pixels && blitter) {
        // Right and bottom are inclusive.
        const LONG left = std::max<LONG>(rect.left, 0), top = std::max<LONG>(rect.top, 0);
        // Turns the inclusive edges into exclusive ones and clips them: {290, 190, 400, 400} on a
        // 300 x 200 texture becomes 290 to 300 and 190 to 200.
        const LONG right = std::min<LONG>(rect.right + 1, width), bottom = std::min<LONG>(rect.bottom + 1, height);
        if (right > left && bottom > top) {
            // Position and size are scaled and cut to whole pixels separately. For 300 x 200 in a
            // 512 x 256 image, {10, 10, 19, 19} starts at 17, 12 (17.07, 12.8) and is 17 x 12
            // large, which gives {17, 12, 34, 24}.
            const double sx = double(entry.width) / double(width), sy = double(entry.height) / double(height);
            const RECT target{LONG(left * sx), LONG(top * sy), LONG(left * sx) + LONG((right - left) * sx),
                              LONG(top * sy) + LONG((bottom - top) * sy)};
            int imagePitch = 0, imageFormat = 0;
            BYTE* imagePixels = nullptr;
            if (target.right > target.left && target.bottom > target.top &&
                images->LockImage(entry.image, target, &imagePitch, &imageFormat, &imagePixels)) {
                tagImageInfo source{width, height, format, pitch, pixels, 256, palette.data()};
                tagImageInfo destination{target.right - target.left,
                                         target.bottom - target.top,
                                         eTextureFormat(imageFormat),
                                         imagePitch,
                                         imagePixels,
                                         0,
                                         nullptr};
                // The locked pixels already begin at the target's corner, so the destination
                // starts at 0, 0, while the source is the whole texture and needs left and top.
                blitter->Stretch(&destination, 0, 0, destination.Width, destination.Height, &source, left, top,
                                 right - left, bottom - top);
                images->UnlockImage(entry.image);
            }
        }
    }
    entry.texture->UnlockTexture();
    return S_OK;
}

void CTextureCache::DestroyImages(ITextureImages* images) noexcept
{
    for (Entry& entry : entries_) {
        if (images && entry.image)
            images->DestroyImage(entry.image);
        entry.image = 0;
    }
}

void CTextureCache::RecreateImages(ITextureImages* images, ITextureBlitter* blitter) noexcept
{
    // Results are ignored, so a texture that gets no image does not keep the rest from theirs.
    for (Entry& entry : entries_)
        Upload(entry, RECT{0, 0, 0, 0}, true, images, blitter);
}

void CTextureRefreshQueue::Add(ITexture* texture, const RECT& rect, bool recreate)
{
    auto held = std::find_if(refreshes_.begin(), refreshes_.end(),
                             [&](const Refresh& r) { return SameComObject(r.texture.Get(), texture); });
    if (held == refreshes_.end()) {
        refreshes_.push_back(Refresh{RECT{0, 0, 0, 0}, false, ComPtr<ITexture>(texture)});
        held = refreshes_.end() - 1;
    }
    // Upload takes the whole texture when it recreates, so further rectangles would add nothing.
    if (held->recreate)
        return;
    held->recreate = recreate;
    // A new entry starts with an empty rectangle and takes the first one as it is; {1, 1, 2, 2}
    // followed by {4, 0, 8, 3} then grows to {1, 0, 8, 3}.
    if (held->rect.right <= held->rect.left || held->rect.bottom <= held->rect.top)
        held->rect = rect;
    else
        UnionRect(&held->rect, &held->rect, &rect);
}

void CTextureCache::Clear(ITextureImages* images) noexcept
{
    // Must come before the entries go, since they hold the image handles.
    DestroyImages(images);
    entries_.clear();
}

} // namespace kinovane
