/*
 * Stores a material's colours and numbers, manages the texture layers below it and keeps mesh
 * faces in step with its ID. Setters swap the value under the property lock, then raise a change
 * with the old and new value. Layers are child objects, found by walking the siblings. Faces refer
 * to the material by ID, so counting them and clearing them on removal both compare that number.
 */
#include "texture/Material.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "math/FiniteValues.h"
#include "mesh/MeshRecords.h"
#include "model/ChildCreation.h"
#include "model/ModelClassIDs.h"
#include "model/ModelFaces.h"
#include "model/ObjectArguments.h"
#include "texture/TextureLayer.h"
#include "tree/Locks.h"

#include <cmath>
#include <cwchar>

namespace kinovane {

namespace {

// Face field of the mesh undo units that clear a removed material's ID.
constexpr USHORT kFaceMaterialIDs = 2;
constexpr float kMaxShininess = 128.0f;

} // namespace

// The field comes in by reference so that it is read here, with the lock held, and not copied by
// the caller beforehand.
HRESULT CMaterial::GetColor(const OLE_COLOR& field, OLE_COLOR* out) noexcept
{
    if (!out)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *out = field;
    return S_OK;
}

HRESULT CMaterial::GetFloat(const float& field, float* out) noexcept
{
    if (!out)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *out = field;
    return S_OK;
}

// The change is raised even for an unchanged value: undo and listeners see
// every assignment.
HRESULT CMaterial::PutColor(OLE_COLOR& field, OLE_COLOR value, const wchar_t* name) noexcept
{
    OLE_COLOR old;
    {
        CLockGuard lock(PropertyLock());
        old = field;
        field = value;
    }
    // The lock is released by now, so listeners run without it. A material without a root changes
    // silently.
    if (root_) {
        VARIANT newValue, oldValue;
        // Colours travel as signed values: 0xFFC0C0C0 goes out as -4144960 with the same bits.
        // Neither variant owns memory, so nothing has to be cleared.
        V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
        V_I4(&newValue) = LONG(value);
        V_I4(&oldValue) = LONG(old);
        FirePropertyChangeByName(name, &newValue, &oldValue, TRUE);
    }
    return S_OK;
}

HRESULT CMaterial::PutFloat(float& field, float value, const wchar_t* name) noexcept
{
    float old;
    {
        CLockGuard lock(PropertyLock());
        old = field;
        field = value;
    }
    if (root_) {
        VARIANT newValue, oldValue;
        V_VT(&newValue) = V_VT(&oldValue) = VT_R4;
        V_R4(&newValue) = value;
        V_R4(&oldValue) = old;
        FirePropertyChangeByName(name, &newValue, &oldValue, TRUE);
    }
    return S_OK;
}

STDMETHODIMP CMaterial::put_Shininess(float newVal) noexcept
{
    // NaN fails both comparisons and so ends at 128; turning the upper test round to a
    // greater-than would let it through.
    const float clamped = newVal < 0 ? 0.0f : (newVal <= kMaxShininess ? newVal : kMaxShininess);
    return PutFloat(shininess_, clamped, L"Shininess");
}

STDMETHODIMP CMaterial::put_Transparency(float newVal) noexcept
{
    if (!AllFinite(newVal))
        return E_INVALIDARG;
    return PutFloat(transparency_, newVal, L"Transparency");
}

STDMETHODIMP CMaterial::get_TextureLayerCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    return GetChildCountByDerivedClassID(kClassTextureLayer, pVal, 0);
}

STDMETHODIMP CMaterial::CreateTextureLayer(LONG type, ITexture* ptex, ITextureLayer** ppLayer) noexcept
{
    if (!ppLayer)
        return E_POINTER;
    *ppLayer = nullptr;
    ComPtr<ITexture> texture;
    if (HRESULT hr = CheckOptionalObjectArgument(AsUserObject(), ptex, texture); FAILED(hr))
        return hr;
    // From here on ptex is the checked object, kept alive by texture until the method returns.
    ptex = texture.Get();
    // Captures type and ptex by reference, so it must run before this method returns.
    auto prepare = [&](CUserObject* instance) {
        if (auto* layer = dynamic_cast<CTextureLayer*>(instance)) {
            // A layer's own name stays empty; the name it shows is computed.
            layer->KeepEmptyName();
            layer->Init(type, ptex);
        }
    };
    ComPtr<IUserObject> made;
    if (HRESULT hr = CreateChildWithState(this, kClassTextureLayer, L"", prepare, made); FAILED(hr))
        return hr;
    return made->QueryInterface(IID_PPV_ARGS(ppLayer));
}

STDMETHODIMP CMaterial::GetTextureLayerByType(LONG type, ITextureLayer** ppLayer) noexcept
{
    if (!ppLayer)
        return E_INVALIDARG;
    *ppLayer = nullptr;
    // Held for the whole walk, so that the chain of siblings stays the same between two steps.
    CTreeLockGuard lock;
    ComPtr<IUserObject> child;
    for (HRESULT hr = GetFirstChild(child.put()); hr == S_OK && child;) {
        ComPtr<ITextureLayer> layer;
        LONG layerType = 0;
        // Children that are no texture layers are passed over. With several layers of one type the
        // first sibling wins.
        if (SUCCEEDED(child.As(&layer)) && SUCCEEDED(layer->get_type(&layerType)) && layerType == type) {
            *ppLayer = layer.Detach();
            return S_OK;
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return E_FAIL;
}

STDMETHODIMP CMaterial::GetTextureFromLayerByType(LONG type, ITexture** ppTexture) noexcept
{
    if (!ppTexture)
        return E_INVALIDARG;
    *ppTexture = nullptr;
    ComPtr<ITextureLayer> layer;
    if (HRESULT hr = GetTextureLayerByType(type, layer.put()); FAILED(hr))
        return hr;
    return layer->get_Texture(ppTexture);
}

HRESULT CMaterial::ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (name && out && _wcsicmp(name, L"FaceCount") == 0) {
        const ULONG id = ID();
        V_VT(out) = VT_I4;
        // Counts in the default mesh, whereas OnDestroying clears faces in all meshes of the
        // model.
        V_I4(out) = CountDefaultMeshFaces(this, [id](const tagVornTriangle& f) { return f.matID == id; });
        return S_OK;
    }
    return CModelObject::ComputedAttribute(name, property, out);
}

HRESULT CMaterial::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    // The ID is read and the faces are cleared before the base class takes its own steps.
    const ULONG id = ID();
    ClearFromModelFaces(this, kFaceMaterialIDs, L"Clear Material ID",
                        [id](tagVornTriangle& face) {
                            if (face.matID == id)
                                face.matID = kNoModelID;
                        },
                        {});
    CModelObject::OnDestroying(parent, flags);
    return S_OK;
}

} // namespace kinovane
