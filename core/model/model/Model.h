// The Model of a character: it owns the meshes, smoothing groups, face
// groups, textures and materials, each kind in a folder of its own, and
// builds those folders and the default mesh when it is created.
#pragma once

#include "com/ComPtr.h"
#include "model/ModelObject.h"

namespace kinovane {

class CModel final : public CModelObject<IModel> {
public:
    ~CModel() override = default;

    // ---- IModel ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_MeshCount(LONG* pVal) noexcept override;
    STDMETHODIMP get_TextureCount(LONG* pVal) noexcept override;
    STDMETHODIMP get_MaterialCount(LONG* pVal) noexcept override;
    STDMETHODIMP get_SmoothingGroupCount(LONG* pVal) noexcept override;
    STDMETHODIMP get_GroupCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetTextures(IUserObject** ppFolder) noexcept override;
    STDMETHODIMP GetMaterials(IUserObject** ppFolder) noexcept override;
    STDMETHODIMP GetSmoothingGroups(IUserObject** ppFolder) noexcept override;
    STDMETHODIMP GetMeshes(IUserObject** ppFolder) noexcept override;
    STDMETHODIMP GetGroups(IUserObject** ppFolder) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }
    STDMETHODIMP GetDefaultMesh(IMesh** ppMesh) noexcept override;
    STDMETHODIMP GetMeshByName(BSTR Name, IMesh** ppMesh) noexcept override;
    STDMETHODIMP GetTextureByName(BSTR Name, ITexture** ppTexture) noexcept override;
    STDMETHODIMP GetMaterialByName(BSTR Name, IMaterial** ppMaterial) noexcept override;
    STDMETHODIMP GetSmoothingGroupByName(BSTR Name, ISmoothingGroup** ppGroup) noexcept override;
    STDMETHODIMP GetGroupByName(BSTR Name, IGroup** ppGroup) noexcept override;
    STDMETHODIMP GetTextureByID(ULONG id, ITexture** ppTexture) noexcept override;
    STDMETHODIMP GetMaterialByID(ULONG id, IMaterial** ppMaterial) noexcept override;
    STDMETHODIMP GetSmoothingGroupByID(ULONG id, ISmoothingGroup** ppGroup) noexcept override;
    STDMETHODIMP GetGroupByID(ULONG id, IGroup** ppGroup) noexcept override;
    STDMETHODIMP GetTextureByPath(BSTR path, ITexture** ppTexture) noexcept override;
    STDMETHODIMP CreateTexture(BSTR Name, BSTR path, LONG Filter, ITexture** ppTexture) noexcept override;
    STDMETHODIMP CreateMaterial(BSTR Name, IMaterial** ppMaterial) noexcept override;
    STDMETHODIMP CreateSmoothingGroup(BSTR Name, float Threshold, ISmoothingGroup** ppGroup) noexcept override;
    STDMETHODIMP CreateMesh(BSTR Name, IMesh** ppMesh) noexcept override;
    STDMETHODIMP CreateGroup(BSTR Name, IGroup** ppGroup) noexcept override;

    // The Model's name stays what its creation gave it.
    STDMETHODIMP SetName(LPCWSTR newVal) noexcept override;
    // Builds the five folders and the default mesh (not while an undo or
    // redo step brings them back itself).
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override;
    HRESULT OnChildRemoved(CUserObject* child) noexcept override;
    void ReleaseObjectRefs() noexcept override;

private:
    HRESULT Folder(ComPtr<IUserObject>& cache, DWORD folderClass, IUserObject** out) noexcept;
    HRESULT CountIn(ComPtr<IUserObject>& cache, DWORD folderClass, DWORD itemClass, LONG* out) noexcept;
    template <typename Interface>
    HRESULT ByName(ComPtr<IUserObject>& cache, DWORD folderClass, BSTR name, Interface** out) noexcept;
    template <typename Interface>
    HRESULT ByID(ULONG id, Interface** out) noexcept;
    // A new object of the class at the end of the folder, announced with its
    // events and undo unit; `prepare` sets its initial state before that.
    template <typename Prepare>
    HRESULT CreateIn(ComPtr<IUserObject>& cache, DWORD folderClass, DWORD itemClass, BSTR name, Prepare&& prepare,
                     ComPtr<IUserObject>& made) noexcept;

    ComPtr<IMesh> defaultMesh_;
    ComPtr<IUserObject> meshes_;
    ComPtr<IUserObject> smoothingGroups_;
    ComPtr<IUserObject> textures_;
    ComPtr<IUserObject> materials_;
    ComPtr<IUserObject> groups_;
};

} // namespace kinovane
