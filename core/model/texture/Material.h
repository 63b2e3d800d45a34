// A material: four colours, a shininess and a transparency, with texture
// layers as its children. Faces name a material by its object ID; removing
// a material clears that ID from the faces of every mesh of its model.
#pragma once

#include "model/ModelObject.h"

namespace kinovane {

class CMaterial final : public CModelObject<IMaterial> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ID(ULONG* pVal) noexcept override { return GetID(pVal); }
    STDMETHODIMP get_diffuse(OLE_COLOR* pVal) noexcept override { return GetColor(diffuse_, pVal); }
    STDMETHODIMP put_diffuse(OLE_COLOR newVal) noexcept override { return PutColor(diffuse_, newVal, L"Diffuse"); }
    STDMETHODIMP get_Ambient(OLE_COLOR* pVal) noexcept override { return GetColor(ambient_, pVal); }
    STDMETHODIMP put_Ambient(OLE_COLOR newVal) noexcept override { return PutColor(ambient_, newVal, L"Ambient"); }
    STDMETHODIMP get_specular(OLE_COLOR* pVal) noexcept override { return GetColor(specular_, pVal); }
    STDMETHODIMP put_specular(OLE_COLOR newVal) noexcept override { return PutColor(specular_, newVal, L"Specular"); }
    STDMETHODIMP get_Emissive(OLE_COLOR* pVal) noexcept override { return GetColor(emissive_, pVal); }
    STDMETHODIMP put_Emissive(OLE_COLOR newVal) noexcept override { return PutColor(emissive_, newVal, L"Emissive"); }
    STDMETHODIMP get_Shininess(float* pVal) noexcept override { return GetFloat(shininess_, pVal); }
    // Kept within 0 to 128; a NaN gives 128.
    STDMETHODIMP put_Shininess(float newVal) noexcept override;
    STDMETHODIMP get_Transparency(float* pVal) noexcept override { return GetFloat(transparency_, pVal); }
    STDMETHODIMP put_Transparency(float newVal) noexcept override;
    STDMETHODIMP get_TextureLayerCount(LONG* pVal) noexcept override;
    STDMETHODIMP CreateTextureLayer(LONG type, ITexture* ptex, ITextureLayer** ppLayer) noexcept override;
    STDMETHODIMP GetTextureLayerByType(LONG type, ITextureLayer** ppLayer) noexcept override;
    STDMETHODIMP GetTextureFromLayerByType(LONG type, ITexture** ppTexture) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    // Clears the material from the faces of every mesh of its model.
    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;

protected:
    HRESULT ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;

private:
    static HRESULT GetColor(const OLE_COLOR& field, OLE_COLOR* out) noexcept;
    static HRESULT GetFloat(const float& field, float* out) noexcept;
    HRESULT PutColor(OLE_COLOR& field, OLE_COLOR value, const wchar_t* name) noexcept;
    HRESULT PutFloat(float& field, float value, const wchar_t* name) noexcept;

    OLE_COLOR diffuse_ = 0xFFC0C0C0;
    OLE_COLOR ambient_ = 0xFFC0C0C0;
    OLE_COLOR specular_ = 0xFF000000;
    OLE_COLOR emissive_ = 0xFF000000;
    float shininess_ = 40.0f;
    float transparency_ = 0.0f;
};

} // namespace kinovane
