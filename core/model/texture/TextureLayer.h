// A texture layer: a child of a material that names one texture and what it
// is used for. Its name in the tree stays empty; the name it shows is the
// texture's, or its kind's without a texture. A small sink watches the
// texture's property notifications so that the shown name follows renames.
#pragma once

#include "model/ModelObject.h"
#include "SinkAdvise.h"

#include <memory>

namespace kinovane {

class CTextureWatcher;

class CTextureLayer final : public CModelObject<ITextureLayer> {
public:
    CTextureLayer() noexcept;
    explicit CTextureLayer(LONG type) noexcept;
    ~CTextureLayer() override;

    // ---- ITextureLayer ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_type(LONG* pVal) noexcept override;
    STDMETHODIMP put_type(LONG newVal) noexcept override;
    STDMETHODIMP get_Texture(ITexture** pVal) noexcept override;
    STDMETHODIMP putref_Texture(ITexture* newVal) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override;

    // A layer keeps the empty name; its tree item shows the computed name and icon.
    STDMETHODIMP SetName(LPCWSTR) noexcept override { return E_FAIL; }
    STDMETHODIMP CopyName(BSTR* pName) noexcept override { return get_Name(pName); }
    STDMETHODIMP GetIcon(HICON* pIcon) noexcept override;

    // Drops the default name that the creation gave; under the tree lock.
    void KeepEmptyName() { TakeNameAmongSiblings(L""); }
    // The type and texture a new layer starts with, without events.
    void Init(LONG type, ITexture* texture) noexcept;
    // The icon table index the layer shows (29 to 33).
    LONG IconIndex() noexcept;
    // Called by the watcher for a property change of the texture.
    void OnTextureChanged(DISPID dispid) noexcept;

    HRESULT ClearReferencesTo(CUserObject* object) noexcept override;
    void ReleaseObjectRefs() noexcept override;
    void DetachSelf() noexcept override;

protected:
    // The value "Texture" is the layer's texture itself, however the schema
    // declares it: reading it gives the texture, writing it (a load, an undo
    // step, a script) sets it. No second copy is kept beside the reference.
    HRESULT GetValueInternal(IUserProperty* property, DWORD flags, VARIANT* out) noexcept override;
    HRESULT SetValueInternal(IUserProperty* property, DWORD flags, const VARIANT* value) noexcept override;

private:
    bool IsTextureProperty(IUserProperty* property) noexcept;
    // Stores the reference, moves the referrer entry and re-advises the watcher.
    void SetTextureReference(ITexture* texture) noexcept;
    void Unadvise() noexcept;

    LONG type_ = 0;
    ComPtr<ITexture> texture_;
    ComPtr<CTextureWatcher> watcher_;
    std::unique_ptr<CSinkAdvise> advise_; // the watcher on texture_
};

// Class factories of the layer classes: TextureLayer and ColorMap make type
// 0, DetailMap 1, AlphaMap 2, BumpMap 3.
template <LONG Type>
CUserObject* NewTextureLayer()
{
    return new (std::nothrow) CTextureLayer(Type);
}

} // namespace kinovane
