/*
 * Keeps pixels of a texture so that image changes can be undone and redone. One unit holds the
 * whole image as it was when recorded and alternates between creating the texture from it and
 * resetting the texture; the other holds a rectangle and trades its pixels with the texture on
 * each run. Both record through OpenTexture and KeepRectangle, where TextureBufferBytes checks the
 * size before memory is reserved. Init must succeed before Do, which finds the texture again by
 * root and ID.
 */
#include "undo/TextureUndoUnits.h"
#include "com/BestEffort.h"

#include <limits>

namespace kinovane {

namespace {

constexpr LONG kPaletteEntries = 256;
// The views redraw after a texture changed.
constexpr ULONG kRedrawOnly = 4;

ComPtr<ITexture> TextureOf(IUnknown* object) noexcept
{
    ComPtr<ITexture> texture;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(texture.put())));
    return texture;
}

struct TextureShape {
    LONG width = 0;
    LONG height = 0;
    eTextureFormat format = BGRA_8888;
    LONG bytesPerPixel = 0;
};

HRESULT ShapeOf(ITexture* texture, TextureShape& shape) noexcept
{
    if (FAILED(texture->get_Width(&shape.width)) || FAILED(texture->get_Height(&shape.height)) ||
        FAILED(texture->get_PixelFormat(&shape.format)) || FAILED(texture->get_BytesPerPixel(&shape.bytesPerPixel)))
        return E_FAIL;
    return S_OK;
}

// The texture behind `object` and its shape, with the unit's root and ID.
HRESULT OpenTexture(IUserObject* object, ComPtr<ITexture>& texture, TextureShape& shape, ComPtr<IUserObject>& root,
                    DWORD& id) noexcept
{
    texture = TextureOf(object);
    root = RootObjectOf(object);
    id = ObjectIdOf(object);
    // An object without an ID is refused because Do could not find it again.
    if (!texture || !root || id == kNoObjectID || FAILED(ShapeOf(texture.Get(), shape)))
        return E_FAIL;
    return S_OK;
}

// Reserves the buffers of a rectangle of the texture (its size checked
// first) and reads the rectangle's pixels, and for BGR_8 the palette, into
// them; `spare`, when given, gets a second buffer of the same size.
HRESULT KeepRectangle(ITexture* texture, const TextureShape& shape, const RECT& rect, LONG& pitch, KeptPixels& pixels,
                      KeptPixels* spare, std::vector<tagPaletteColor>& palette) noexcept
{
    size_t bytes = 0;
    if (!TextureBufferBytes(rect.right - rect.left, rect.bottom - rect.top, shape.bytesPerPixel, pitch, bytes))
        return E_FAIL;
    // The vectors may throw when memory runs out, and this function is noexcept, so they grow
    // inside ComBoundary.
    if (FAILED(ComBoundary([&] {
            pixels.assign(bytes, 0);
            if (spare)
                spare->assign(bytes, 0);
            // For other formats the palette stays empty, and its emptiness is what later makes the
            // calls pass null instead of a palette.
            if (shape.format == BGR_8)
                palette.assign(kPaletteEntries, tagPaletteColor{});
            return S_OK;
        })))
        return E_FAIL;
    return texture->GetColors(rect.left, rect.top, rect.right, rect.bottom, shape.format, pitch, pixels.data(),
                              palette.empty() ? nullptr : palette.data(), kPaletteEntries);
}

} // namespace

// Gives the row size and total size of a tightly packed buffer: 100 by 50 pixels of 3 bytes make a
// pitch of 300 and 15000 bytes. `pitch` and `bytes` are written only on success. A width or height
// of zero passes with zero bytes, so an empty image can be recorded.
bool TextureBufferBytes(LONG width, LONG height, LONG bytesPerPixel, LONG& pitch, size_t& bytes) noexcept
{
    if (width < 0 || height < 0 || bytesPerPixel <= 0)
        return false;
    const long long rowBytes = static_cast<long long>(width) * bytesPerPixel;
    // The pitch must fit a LONG: 600000000 pixels of 4 bytes need 2400000000, above 2147483647,
    // and are refused.
    if (rowBytes > std::numeric_limits<LONG>::max())
        return false;
    // Both factors are at most 2147483647 here, so the 64-bit product cannot overflow before it is
    // compared.
    const unsigned long long total =
        static_cast<unsigned long long>(rowBytes) * static_cast<unsigned long long>(height);
    if (total > static_cast<unsigned long long>(std::numeric_limits<ptrdiff_t>::max()))
        return false;
    pitch = LONG(rowBytes);
    bytes = size_t(total);
    return true;
}

// ---- CTextureUndoUnit ----

HRESULT CTextureUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object) noexcept
{
    ComPtr<ITexture> texture;
    TextureShape shape;
    if (FAILED(OpenTexture(object, texture, shape, root_, objectId_)))
        return E_FAIL;
    width_ = shape.width;
    height_ = shape.height;
    format_ = shape.format;
    if (HRESULT hr =
            KeepRectangle(texture.Get(), shape, RECT{0, 0, width_, height_}, pitch_, pixels_, nullptr, palette_);
        FAILED(hr))
        return hr;
    host_ = ComPtr<IEditCharacter>(host);
    description_ = std::move(description);
    return S_OK;
}

STDMETHODIMP CTextureUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<ITexture> texture = TextureOf(LookupObject(root_.Get(), objectId_).Get());
    if (!texture)
        return E_FAIL;
    // The kept pixels are not refreshed here, so each re-creation brings back the image as Init
    // read it.
    if (recreateNext_) {
        // An image that was empty when recorded comes back empty.
        if (width_ > 0 && height_ > 0) {
            if (HRESULT hr = texture->Create(width_, height_, format_, pitch_, pixels_.data(),
                                             palette_.empty() ? nullptr : palette_.data(), kPaletteEntries);
                FAILED(hr))
                return hr;
        }
    } else {
        texture->Reset();
    }
    // Reached only when the step went through; after a failed Create the next Do tries to create
    // again.
    recreateNext_ = !recreateNext_;
    if (host_)
        host_->UpdateMesh(nullptr, kRedrawOnly);
    return S_OK;
}

// ---- CTextureRectUndoUnit ----

HRESULT CTextureRectUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object, LONG left,
                                   LONG top, LONG right, LONG bottom) noexcept
{
    ComPtr<ITexture> texture;
    TextureShape shape;
    if (FAILED(OpenTexture(object, texture, shape, root_, objectId_)))
        return E_FAIL;
    // Only a rectangle inside the image can be kept; the texture would refuse
    // any other, and its size must be known before memory is reserved.
    if (left < 0 || top < 0 || right <= left || bottom <= top || right > shape.width || bottom > shape.height)
        return E_INVALIDARG;
    // Right and bottom are exclusive: in an image 64 pixels wide, 60 to 64 is accepted and covers
    // four columns, while 65 is refused.
    left_ = left, top_ = top, right_ = right, bottom_ = bottom;
    format_ = shape.format;
    // `apply_` takes the pixels as they are now, which the first Do writes back; `saved_` only
    // gets its room, so that Do needs no new buffer.
    if (HRESULT hr =
            KeepRectangle(texture.Get(), shape, RECT{left, top, right, bottom}, pitch_, apply_, &saved_, palette_);
        FAILED(hr))
        return hr;
    host_ = ComPtr<IEditCharacter>(host);
    description_ = std::move(description);
    return S_OK;
}

STDMETHODIMP CTextureRectUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<ITexture> texture = TextureOf(LookupObject(root_.Get(), objectId_).Get());
    if (!texture)
        return E_FAIL;
    tagPaletteColor* palette = palette_.empty() ? nullptr : palette_.data();
    // The present pixels must be read before SetColors overwrites them, since they are what the
    // opposite step will write.
    if (HRESULT hr =
            texture->GetColors(left_, top_, right_, bottom_, format_, pitch_, saved_.data(), palette, kPaletteEntries);
        FAILED(hr))
        return hr;
    if (HRESULT hr =
            texture->SetColors(left_, top_, right_, bottom_, format_, pitch_, apply_.data(), palette, kPaletteEntries);
        FAILED(hr))
        return hr;
    if (host_)
        host_->UpdateMesh(nullptr, kRedrawOnly);
    // Swapped last, so a failure above leaves `apply_` still holding the pixels to write on the
    // next attempt. The vectors trade buffers without copying pixels.
    apply_.swap(saved_);
    return S_OK;
}

} // namespace kinovane
