/*
 * Keeps a model's parts in five folders, one per kind, and lets callers look them up, count them
 * and add to them. Counts, lookups by name and creation all reach their folder through Folder,
 * which finds it on first use and caches it; lookups by ID go past the folders. OnConstructed
 * makes the folders and a first mesh, so that the getters have something to find. The cached
 * pointers are the shared state: they are filled under the tree lock and dropped in OnChildRemoved
 * and ReleaseObjectRefs.
 */
#include "model/Model.h"

#include "classes/UserClassRoot.h"
#include "com/ComIdentity.h"
#include "math/FiniteValues.h"
#include "model/ChildCreation.h"
#include "model/ModelClassIDs.h"
#include "model/ModelGroups.h"
#include "texture/Texture.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"

#include <cwchar>

namespace kinovane {

namespace {

// Flags of the Model's folders: System, Merge, Expanded, nothing else.
constexpr DWORD kModelFolderFlags = 0x230;
// The default mesh can be neither deleted nor renamed, and merges.
constexpr DWORD kDefaultMeshMask = 0x2C;
// Goes with the mask above: of the mask's bits 0x04, 0x08 and 0x20 only 0x20 is set here, so the
// other two are switched off and flags outside the mask stay as they are.
constexpr DWORD kDefaultMeshFlags = 0x20;

struct FolderSpec {
    const wchar_t* name;
    DWORD folderClass;
};
// OnConstructed depends on this order and length: entry 0 must stay the mesh folder, because the
// default mesh is made inside it, and its `found` array has room for exactly these five.
constexpr FolderSpec kFolders[] = {
    {L"Meshes", kClassMeshFolder},        {L"SmoothingGroups", kClassSmoothingGroupFolder},
    {L"Groups", kClassGroupFolder},       {L"Textures", kClassTextureFolder},
    {L"Materials", kClassMaterialFolder},
};

// Gives null both for a null parent and for a search that finds nothing; the HRESULT is dropped,
// so callers test only the pointer.
ComPtr<IUserObject> FirstDerived(IUserObject* parent, DWORD classID) noexcept
{
    ComPtr<IUserObject> found;
    if (parent)
        parent->GetFirstChildByDerivedClassID(classID, found.put());
    return found;
}

} // namespace

STDMETHODIMP CModel::get_Name(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocString(L"Model");
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

// Refuses every rename, in keeping with get_Name, which returns a fixed text.
STDMETHODIMP CModel::SetName(LPCWSTR) noexcept
{
    return E_FAIL;
}

// Returns a folder with a reference of its own for the caller: the cache is copied and the copy
// detached, so the cached pointer keeps its reference. A search that fails leaves the cache null,
// and the next call searches again.
HRESULT CModel::Folder(ComPtr<IUserObject>& cache, DWORD folderClass, IUserObject** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Covers both the test and the filling of the cache, so two threads can't fill it at once.
    CTreeLockGuard lock;
    if (!cache)
        cache = FirstDerived(AsUserObject(), folderClass);
    if (!cache)
        return E_FAIL;
    *out = ComPtr<IUserObject>(cache).Detach();
    return S_OK;
}

STDMETHODIMP CModel::GetTextures(IUserObject** out) noexcept
{
    return Folder(textures_, kClassTextureFolder, out);
}
STDMETHODIMP CModel::GetMaterials(IUserObject** out) noexcept
{
    return Folder(materials_, kClassMaterialFolder, out);
}
STDMETHODIMP CModel::GetSmoothingGroups(IUserObject** out) noexcept
{
    return Folder(smoothingGroups_, kClassSmoothingGroupFolder, out);
}
STDMETHODIMP CModel::GetMeshes(IUserObject** out) noexcept
{
    return Folder(meshes_, kClassMeshFolder, out);
}
STDMETHODIMP CModel::GetGroups(IUserObject** out) noexcept
{
    return Folder(groups_, kClassGroupFolder, out);
}

// Counts the folder's children of the item class or a class derived from it. The result is zeroed
// first, so a missing folder yields E_FAIL with a count of 0.
HRESULT CModel::CountIn(ComPtr<IUserObject>& cache, DWORD folderClass, DWORD itemClass, LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = 0;
    ComPtr<IUserObject> folder;
    if (FAILED(Folder(cache, folderClass, folder.put())))
        return E_FAIL;
    return folder->GetChildCountByDerivedClassID(itemClass, out, 0);
}

STDMETHODIMP CModel::get_MeshCount(LONG* p) noexcept
{
    return CountIn(meshes_, kClassMeshFolder, kClassMesh, p);
}
STDMETHODIMP CModel::get_TextureCount(LONG* p) noexcept
{
    return CountIn(textures_, kClassTextureFolder, kClassTexture, p);
}
STDMETHODIMP CModel::get_MaterialCount(LONG* p) noexcept
{
    return CountIn(materials_, kClassMaterialFolder, kClassMaterial, p);
}
STDMETHODIMP CModel::get_SmoothingGroupCount(LONG* p) noexcept
{
    return CountIn(smoothingGroups_, kClassSmoothingGroupFolder, kClassSmoothingGroup, p);
}
STDMETHODIMP CModel::get_GroupCount(LONG* p) noexcept
{
    return CountIn(groups_, kClassGroupFolder, kClassGroup, p);
}

// The default mesh is simply the first mesh in the mesh folder, remembered once found. Later calls
// return the remembered one, even if another mesh has come to stand first, until OnChildRemoved or
// ReleaseObjectRefs drops it.
STDMETHODIMP CModel::GetDefaultMesh(IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    *ppMesh = nullptr;
    // GetMeshes takes this lock again through Folder, so the lock has to allow nested use on one
    // thread.
    CTreeLockGuard lock;
    if (!defaultMesh_) {
        ComPtr<IUserObject> folder;
        if (FAILED(GetMeshes(folder.put())))
            return E_FAIL;
        ComPtr<IUserObject> mesh = FirstDerived(folder.Get(), kClassMesh);
        if (mesh)
            mesh.As(&defaultMesh_);
    }
    if (!defaultMesh_)
        return E_FAIL;
    *ppMesh = ComPtr<IMesh>(defaultMesh_).Detach();
    return S_OK;
}

// Finds a child by name in one folder and asks it for the wanted interface. A missing folder or
// name gives E_FAIL; a child of another kind gives the error of QueryInterface. With a null name
// the call returns before `out` is cleared.
template <typename Interface>
HRESULT CModel::ByName(ComPtr<IUserObject>& cache, DWORD folderClass, BSTR name, Interface** out) noexcept
{
    if (!name || !out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IUserObject> folder, child;
    if (FAILED(Folder(cache, folderClass, folder.put())) || FAILED(folder->GetChildByName(name, child.put())) || !child)
        return E_FAIL;
    return child->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(out));
}

STDMETHODIMP CModel::GetMeshByName(BSTR Name, IMesh** out) noexcept
{
    return ByName(meshes_, kClassMeshFolder, Name, out);
}
STDMETHODIMP CModel::GetTextureByName(BSTR Name, ITexture** out) noexcept
{
    return ByName(textures_, kClassTextureFolder, Name, out);
}
STDMETHODIMP CModel::GetMaterialByName(BSTR Name, IMaterial** out) noexcept
{
    return ByName(materials_, kClassMaterialFolder, Name, out);
}
STDMETHODIMP CModel::GetSmoothingGroupByName(BSTR Name, ISmoothingGroup** out) noexcept
{
    return ByName(smoothingGroups_, kClassSmoothingGroupFolder, Name, out);
}
STDMETHODIMP CModel::GetGroupByName(BSTR Name, IGroup** out) noexcept
{
    return ByName(groups_, kClassGroupFolder, Name, out);
}

// No folder limits this search, so the ID may belong to an object of another kind; the
// QueryInterface at the end is what turns such an object down.
template <typename Interface>
HRESULT CModel::ByID(ULONG id, Interface** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IUserObject> found;
    if (FAILED(GetObjectByID(id, found.put())) || !found)
        return E_FAIL;
    return found->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(out));
}

STDMETHODIMP CModel::GetTextureByID(ULONG id, ITexture** out) noexcept
{
    return ByID(id, out);
}
STDMETHODIMP CModel::GetMaterialByID(ULONG id, IMaterial** out) noexcept
{
    return ByID(id, out);
}
STDMETHODIMP CModel::GetSmoothingGroupByID(ULONG id, ISmoothingGroup** out) noexcept
{
    return ByID(id, out);
}
STDMETHODIMP CModel::GetGroupByID(ULONG id, IGroup** out) noexcept
{
    return ByID(id, out);
}

// Walks the texture folder and returns the first texture whose path matches without regard to
// case, so "Skin.BMP" finds "skin.bmp". The paths are compared as text: two spellings of the same
// file don't match.
STDMETHODIMP CModel::GetTextureByPath(BSTR path, ITexture** out) noexcept
{
    if (!path || !out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IUserObject> folder;
    if (FAILED(GetTextures(folder.put())))
        return E_FAIL;
    // Held for the whole walk, so that siblings can't be added or removed between two steps.
    CTreeLockGuard lock;
    ComPtr<IUserObject> child;
    for (HRESULT hr = folder->GetFirstChild(child.put()); hr == S_OK && child;) {
        ComPtr<ITexture> texture;
        BSTR texturePath = nullptr;
        // Children that are no textures, or have no path, are passed over and don't end the
        // search.
        if (SUCCEEDED(child.As(&texture)) && SUCCEEDED(texture->get_path(&texturePath)) && texturePath) {
            const bool same = _wcsicmp(texturePath, path) == 0;
            SysFreeString(texturePath);
            if (same) {
                *out = texture.Detach();
                return S_OK;
            }
        }
        // The sibling goes into a second pointer because `child` must stay alive while it is being
        // asked for it.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return E_FAIL;
}

// Works in two stages: the path and filter are set before the new texture is announced, and the
// image is loaded only once the object stands in the tree.
STDMETHODIMP CModel::CreateTexture(BSTR Name, BSTR path, LONG Filter, ITexture** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IUserObject> made;
    auto prepare = [&](CUserObject* instance) {
        if (auto* texture = dynamic_cast<CTexture*>(instance))
            texture->InitPath(path, Filter);
    };
    if (HRESULT hr = CreateIn(textures_, kClassTextureFolder, kClassTexture, Name, prepare, made); FAILED(hr))
        return hr;
    // CreateIn fails when there is no root, so root_ is set by the time this line runs. The lookup
    // leads from the COM pointer back to the native object, which LoadInitialImage needs.
    if (auto* texture = dynamic_cast<CTexture*>(root_->FindObject(made.Get())))
        texture->LoadInitialImage();
    return made->QueryInterface(IID_PPV_ARGS(out));
}

STDMETHODIMP CModel::CreateMaterial(BSTR Name, IMaterial** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IUserObject> made;
    if (HRESULT hr = CreateIn(materials_, kClassMaterialFolder, kClassMaterial, Name, NoPreparation, made); FAILED(hr))
        return hr;
    return made->QueryInterface(IID_PPV_ARGS(out));
}

// Shared by all the Create methods. It resolves the folder, then turns its interface pointer into
// the tree's own record, since CreateChildWithState works on a CUserObject. Without a root or a
// record nothing is made.
template <typename Prepare>
HRESULT CModel::CreateIn(ComPtr<IUserObject>& cache, DWORD folderClass, DWORD itemClass, BSTR name, Prepare&& prepare,
                         ComPtr<IUserObject>& made) noexcept
{
    ComPtr<IUserObject> folder;
    if (FAILED(Folder(cache, folderClass, folder.put())))
        return E_FAIL;
    CUserObject* record = root_ ? root_->FindObject(folder.Get()) : nullptr;
    if (!record)
        return E_FAIL;
    return CreateChildWithState(record, itemClass, name, prepare, made);
}

STDMETHODIMP CModel::CreateSmoothingGroup(BSTR Name, float Threshold, ISmoothingGroup** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Creation stores the threshold as given, so one that is no number is
    // refused before anything is made.
    if (!AllFinite(Threshold))
        return E_INVALIDARG;
    ComPtr<IUserObject> made;
    auto prepare = [&](CUserObject* instance) {
        if (auto* group = dynamic_cast<CSmoothingGroup*>(instance))
            group->InitThreshold(Threshold);
    };
    if (HRESULT hr = CreateIn(smoothingGroups_, kClassSmoothingGroupFolder, kClassSmoothingGroup, Name, prepare, made);
        FAILED(hr))
        return hr;
    return made->QueryInterface(IID_PPV_ARGS(out));
}

STDMETHODIMP CModel::CreateMesh(BSTR Name, IMesh** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IUserObject> made;
    if (HRESULT hr = CreateIn(meshes_, kClassMeshFolder, kClassMesh, Name, NoPreparation, made); FAILED(hr))
        return hr;
    return made->QueryInterface(IID_PPV_ARGS(out));
}

STDMETHODIMP CModel::CreateGroup(BSTR Name, IGroup** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IUserObject> made;
    if (HRESULT hr = CreateIn(groups_, kClassGroupFolder, kClassGroup, Name, NoPreparation, made); FAILED(hr))
        return hr;
    return made->QueryInterface(IID_PPV_ARGS(out));
}

// Can run on a model that already has some of its parts: each folder, and the mesh, is searched
// for first and created only if absent. The results of the creation calls are not looked at; a
// null pointer afterwards marks the failure.
HRESULT CModel::OnConstructed(CUserObject* parent, DWORD flags) noexcept
{
    CModelObject::OnConstructed(parent, flags);
    // During an undo or redo step the children come back through that step, and making them here
    // as well would give the model two sets.
    if (!root_ || root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    IUserObject* self = AsUserObject();
    ComPtr<IUserObject> found[5];
    ComPtr<IUserObject> mesh;
    for (size_t i = 0; i < std::size(kFolders); ++i) {
        found[i] = FirstDerived(self, kFolders[i].folderClass);
        if (!found[i])
            self->CreateChildByID(kFolders[i].name, kFolders[i].folderClass, nullptr, found[i].put());
        // The mesh is made right after its folder and before the other four folders, which fixes
        // the order in which the objects are created.
        if (i == 0 && found[0]) {
            mesh = FirstDerived(found[0].Get(), kClassMesh);
            if (!mesh)
                found[0]->CreateChildByID(L"Mesh", kClassMesh, nullptr, mesh.put());
        }
    }
    // Taken only now, after the creation calls, and kept while the flags are set.
    CTreeLockGuard lock;
    // All five folders and the mesh must exist before any flag is changed.
    for (const ComPtr<IUserObject>& folder : found)
        if (!folder)
            return E_FAIL;
    if (!mesh)
        return E_FAIL;
    // The full mask replaces the whole flag word, so nothing the folders received at their
    // creation remains. The mesh below gets a narrow mask instead and keeps its other flags.
    for (const ComPtr<IUserObject>& folder : found)
        folder->SetFlags(0xFFFFFFFF, kModelFolderFlags);
    mesh->SetFlags(kDefaultMeshMask, kDefaultMeshFlags);
    return S_OK;
}

// Forgets a cached object as soon as it leaves the tree; otherwise the getters would go on
// returning a removed folder. The next getter call searches afresh.
HRESULT CModel::OnChildRemoved(CUserObject* child) noexcept
{
    IUserObject* removed = child->AsUserObject();
    for (ComPtr<IUserObject>* cache : {&meshes_, &smoothingGroups_, &textures_, &materials_, &groups_})
        if (cache->Get() == removed)
            *cache = nullptr;
    // An IMesh pointer and an IUserObject pointer to one object can differ in value, so identity
    // is compared here, whereas the folder caches hold the same interface type and compare
    // directly.
    if (defaultMesh_ && SameComObject(defaultMesh_.Get(), removed))
        defaultMesh_ = nullptr;
    return CModelObject::OnChildRemoved(child);
}

// The caches are owning references to objects below this one and would keep them alive, so they go
// before the base class releases its own.
void CModel::ReleaseObjectRefs() noexcept
{
    defaultMesh_ = nullptr;
    meshes_ = smoothingGroups_ = textures_ = materials_ = groups_ = nullptr;
    CModelObject::ReleaseObjectRefs();
}

} // namespace kinovane
