// The renderer's images of textures: an entry per texture holds the image
// the renderer made for it (at the size the renderer chose) and a reference
// on the texture; uploads copy a rectangle of the texture's pixels, stretched
// to the image, through the texture blitter.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane {

// The image operations of the screen the images live on.
class ITextureImages {
public:
    // 0 when no image could be made; the made size may differ from the asked.
    virtual ULONG CreateImage(int width, int height, int* madeWidth, int* madeHeight) = 0;
    // The pixels of `rect` (its top-left first), rows `pitch` bytes apart.
    virtual bool LockImage(ULONG image, const RECT& rect, int* pitch, int* format, BYTE** pixels) = 0;
    virtual void UnlockImage(ULONG image) = 0;
    virtual void DestroyImage(ULONG image) = 0;

protected:
    ~ITextureImages() = default;
};

// The image format textures are uploaded to.
inline constexpr int kTextureImageFormat = 5;

class CTextureCache {
public:
    struct Entry {
        LONG width = 0; // the image's size as the renderer made it
        LONG height = 0;
        ULONG image = 0; // 0: none yet
        ComPtr<ITexture> texture;
    };

    CTextureCache() = default;
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    // The entry of the texture (by COM identity), or null.
    Entry* Find(ITexture* texture) noexcept;
    const std::vector<Entry>& Entries() const noexcept { return entries_; }

    // E_FAIL when the texture has an entry; else the new entry's upload of
    // the whole texture (the entry stays when that fails).
    HRESULT Create(ITexture* texture, ITextureImages* images, ITextureBlitter* blitter) noexcept;
    // E_FAIL without an entry; else the image made again and uploaded.
    HRESULT Reload(ITexture* texture, ITextureImages* images, ITextureBlitter* blitter) noexcept;
    // E_FAIL without an entry; else its image destroyed and the entry gone.
    HRESULT Remove(ITexture* texture, ITextureImages* images) noexcept;
    // The rectangle (right and bottom inclusive) of the texture into its
    // image; with `recreate` the image is made anew first. A new image takes
    // the whole texture; an empty rectangle uploads nothing.
    HRESULT Upload(Entry& entry, RECT rect, bool recreate, ITextureImages* images, ITextureBlitter* blitter) noexcept;
    // Every image destroyed (a renderer goes), or every image made again
    // and uploaded (a renderer came); the entries stay.
    void DestroyImages(ITextureImages* images) noexcept;
    void RecreateImages(ITextureImages* images, ITextureBlitter* blitter) noexcept;
    void Clear(ITextureImages* images) noexcept;

private:
    std::vector<Entry> entries_;
};

// Texture refreshes held back while the view prevents texture updates: one
// entry per texture; while an entry does not recreate, a refresh that
// recreates takes it over, and rectangles are united.
class CTextureRefreshQueue {
public:
    struct Refresh {
        RECT rect{0, 0, 0, 0};
        bool recreate = false;
        ComPtr<ITexture> texture;
    };
    void Add(ITexture* texture, const RECT& rect, bool recreate);
    // The held refreshes in the order their textures first came; the queue is emptied.
    std::vector<Refresh> Take() noexcept { return std::move(refreshes_); }
    bool Empty() const noexcept { return refreshes_.empty(); }

private:
    std::vector<Refresh> refreshes_;
};

} // namespace kinovane
