// The view's texture caches: the renderer images of the character's
// textures (the four ICharacterView cache operations) and of the view's own
// textures, made on the current screen, refreshed by rectangle and made
// again when the renderer changes; and the material shaders, which are made
// through the view's own device forwarding. That forwarding refuses shaders,
// so no material shader reaches a renderer and no entry is ever kept.
#include "CharacterView.h"

#include "TextureBlitter.h"
#include "model/ModelClassIDs.h"
#include "texture/Texture.h"

namespace kinovane {

// The image is made on whichever screen is current at the call; without one the answer is 0. The
// format the screen writes back is dropped here, and LockImage reports one with each lock.
ULONG CCharacterView::CScreenImages::CreateImage(int width, int height, int* madeWidth, int* madeHeight)
{
    IScreenObject* screen = view_.CurrentScreen();
    int format = 0;
    return screen ? ULONG(screen->CreateImage(width, height, kTextureImageFormat, madeWidth, madeHeight, &format)) : 0;
}

bool CCharacterView::CScreenImages::LockImage(ULONG image, const RECT& rect, int* pitch, int* format, BYTE** pixels)
{
    IScreenObject* screen = view_.CurrentScreen();
    void* bits = nullptr;
    // A lock counts only when it also yields a pixel pointer. `pixels` is written on success
    // alone, so a caller must test the result before using it.
    if (!screen || !screen->LockImage(UiHandle(image), &rect, pitch, format, &bits) || !bits)
        return false;
    *pixels = static_cast<BYTE*>(bits);
    return true;
}

void CCharacterView::CScreenImages::UnlockImage(ULONG image)
{
    if (IScreenObject* screen = view_.CurrentScreen())
        screen->UnlockImage(UiHandle(image));
}

// The handle goes to the screen that is current now, not to one remembered from creation, so an
// image has to be released while its own screen is still current. Without a screen nothing
// happens.
void CCharacterView::CScreenImages::DestroyImage(ULONG image)
{
    if (IScreenObject* screen = view_.CurrentScreen())
        screen->DestroyImage(UiHandle(image));
}

// Made on first use and kept by the view. The pointer may be null when the creation fails, and the
// next call then tries again.
ITextureBlitter* CCharacterView::Blitter() noexcept
{
    if (!blitter_)
        CreateTextureBlitter(blitter_.put());
    return blitter_.Get();
}

// The model's textures are searched before the view's own, and the first entry found decides, even
// when its image has not been made yet. A 0 therefore means a null texture, no entry, or an entry
// without an image.
ULONG CCharacterView::CachedImage(ITexture* texture) noexcept
{
    if (!texture)
        return 0;
    if (const CTextureCache::Entry* entry = modelTextures_.Find(texture))
        return entry->image;
    if (const CTextureCache::Entry* entry = viewTextures_.Find(texture))
        return entry->image;
    return 0;
}

void CCharacterView::LoadBackFaceTexture() noexcept
{
    ComPtr<ITexture> texture;
    if (!host_ || FAILED(CreateFreeTexture(texture.put())))
        return;
    try {
        // Joining the path can throw std::bad_alloc, which is caught here because the function is
        // noexcept and an escaping exception would end the program.
        const std::wstring path = programFolder_ + L"\\backface.bmp";
        if (host_->LoadTexture(path.c_str(), 0, texture.Get(), BGRA_8888) != S_OK)
            return;
    } catch (const std::bad_alloc&) {
        return;
    }
    // Without a renderer the entry waits for the next one to make its image.
    viewTextures_.Create(texture.Get(), &images_, Blitter());
    // The member is set only if the cache really holds an entry, whatever Create answered.
    if (viewTextures_.Find(texture.Get()))
        backfaceTexture_ = texture;
}

void CCharacterView::LoadBackImage(BackImage& image) noexcept
{
    ComPtr<ITexture> texture;
    // The tests run left to right: an image already loaded or without a file name leaves before a
    // texture is made, so repeated calls do not load twice.
    if (image.texture || image.file.empty() || !host_ || FAILED(CreateFreeTexture(texture.put())) ||
        host_->LoadTexture(image.file.c_str(), 0, texture.Get(), BGRA_8888) != S_OK)
        return;
    // Without a renderer the entry waits for the next one to make its image.
    viewTextures_.Create(texture.Get(), &images_, Blitter());
    if (viewTextures_.Find(texture.Get()))
        image.texture = texture;
}

void CCharacterView::DropBackFaceTexture() noexcept
{
    // The pointer is the key of the cache entry, so the entry goes first and the reference after
    // it.
    if (backfaceTexture_)
        viewTextures_.Remove(backfaceTexture_.Get(), &images_);
    backfaceTexture_ = nullptr;
}

// Adds entries only for textures of the character's model that have none; existing entries are not
// uploaded again, and entries of textures that left the model stay. A missing host, character or
// model is no error and gives S_OK.
STDMETHODIMP CCharacterView::RefreshTextureCache() noexcept
{
    return ComBoundary([&] {
        ComPtr<ICharacter> character;
        ComPtr<IModel> model;
        ComPtr<IUserObject> modelObject;
        ComPtr<IEnumUserObjects> textures;
        LONG count = 0;
        if (!host_ || FAILED(host_->GetCharacter(character.put())) || !character ||
            FAILED(character->GetModel(model.put())) || !model ||
            FAILED(model->QueryInterface(IID_PPV_ARGS(modelObject.put()))) ||
            FAILED(modelObject->GetChildrenByDerivedClassID(kClassTexture, textures.put(), &count, 1)) || !textures)
            return S_OK;
        ComPtr<IUserObject> item;
        while (textures->Next(1, item.put(), nullptr) == S_OK && item) {
            ComPtr<ITexture> texture;
            if (SUCCEEDED(item->QueryInterface(IID_PPV_ARGS(texture.put()))) && !modelTextures_.Find(texture.Get()))
                static_cast<ICharacterView*>(this)->CreateTextureCache(texture.Get());
            item = nullptr;
        }
        return S_OK;
    });
}

STDMETHODIMP CCharacterView::CreateTextureCache(ITexture* ptex) noexcept
{
    if (!ptex)
        return E_INVALIDARG;
    return modelTextures_.Create(ptex, &images_, Blitter());
}

STDMETHODIMP CCharacterView::ReloadTextureCache(ITexture* ptex) noexcept
{
    if (!ptex)
        return E_INVALIDARG;
    return modelTextures_.Reload(ptex, &images_, Blitter());
}

STDMETHODIMP CCharacterView::RemoveTextureCache(ITexture* ptex) noexcept
{
    if (!ptex)
        return E_INVALIDARG;
    return modelTextures_.Remove(ptex, &images_);
}

STDMETHODIMP CCharacterView::RefreshMaterialCache() noexcept
{
    return ComBoundary([&] {
        ComPtr<ICharacter> character;
        ComPtr<IModel> model;
        ComPtr<IUserObject> modelObject;
        ComPtr<IEnumUserObjects> materials;
        LONG count = 0;
        if (!host_ || FAILED(host_->GetCharacter(character.put())) || !character ||
            FAILED(character->GetModel(model.put())) || !model ||
            FAILED(model->QueryInterface(IID_PPV_ARGS(modelObject.put()))) ||
            FAILED(modelObject->GetChildrenByDerivedClassID(kClassMaterial, materials.put(), &count, 1)) || !materials)
            return S_OK;
        ComPtr<IUserObject> item;
        while (materials->Next(1, item.put(), nullptr) == S_OK && item) {
            ComPtr<IMaterial> material;
            if (SUCCEEDED(item->QueryInterface(IID_PPV_ARGS(material.put()))) && !shaders_.Find(material.Get()))
                shaders_.Create(material.Get(), static_cast<IScreenDevice*>(this), defaultShader_);
            item = nullptr;
        }
        return S_OK;
    });
}

void CCharacterView::CreateMaterialShader(IUnknown* object) noexcept
{
    ComPtr<IMaterial> material;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(material.put()))))
        return;
    // The old entry goes first, so that Create works from the material as it is now.
    shaders_.Remove(material.Get(), static_cast<IScreenDevice*>(this));
    shaders_.Create(material.Get(), static_cast<IScreenDevice*>(this), defaultShader_);
}

void CCharacterView::RemoveMaterialShader(IUnknown* object) noexcept
{
    ComPtr<IMaterial> material;
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(material.put()))))
        shaders_.Remove(material.Get(), static_cast<IScreenDevice*>(this));
}

HRESULT CCharacterView::RefreshTextureRect(ITexture* texture, const RECT& rect, bool recreate) noexcept
{
    if (!texture)
        return E_INVALIDARG;
    return ComBoundary([&] {
        // While textureCounter_ is above 0 the refresh is only queued, and S_OK comes back before
        // the texture is known to have an entry. Otherwise the upload runs at once, and a texture
        // missing from modelTextures_ gives E_FAIL.
        if (textureCounter_ > 0) {
            heldRefreshes_.Add(texture, rect, recreate);
            return S_OK;
        }
        CTextureCache::Entry* entry = modelTextures_.Find(texture);
        return entry ? modelTextures_.Upload(*entry, rect, recreate, &images_, Blitter()) : E_FAIL;
    });
}

} // namespace kinovane
