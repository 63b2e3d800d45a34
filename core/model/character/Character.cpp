/*
 * Implements the root object of a character, which owns an animation folder, a skeleton and a
 * model as children of its tree. Startup creates those children where they are missing and then
 * loads the schemas; the getters afterwards look the children up and answer E_FAIL if one is
 * absent. Found children are cached under the tree lock, and OnChildRemoved empties the matching
 * cache so that a removed child is not handed out from it. The base directory and the dirty mark
 * are guarded by the property lock instead.
 */
#include "character/Character.h"

#include "com/TypeInfo.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"

namespace kinovane {

namespace {

// The low ten bits, given as the mask wherever this code sets flags.
constexpr DWORD kFlagMask = 0x3FF;
constexpr DWORD kRootFlags = kFlagRender | kFlagMerge | kFlagExpanded;
constexpr DWORD kMainChildFlags = kFlagSystem | kFlagMerge | kFlagExpanded;
constexpr DWORD kTempFlags = kMainChildFlags | kFlagHidden;
// The schema objects of the built-in character schema are marked with bit 16.
constexpr DWORD kCharacterSchemaFlag = 16;
constexpr const wchar_t* kSchemaFolder = L"Schema\\";

} // namespace

CCharacter::CCharacter() noexcept
{
    // The qualified name calls the base class's SetFlags directly, without virtual dispatch while
    // the object is still being built.
    CUserObject::SetFlags(kFlagMask, kRootFlags);
}

// The order matters: the base starts first, then the fixed children are made, then the schema
// folder is loaded and the built-in schema merged. The first failure ends the start, and what
// earlier steps made is not undone here.
STDMETHODIMP CCharacter::Startup() noexcept
{
    if (HRESULT hr = CModelRoot::Startup(); FAILED(hr))
        return hr;
    if (HRESULT hr = CreateFixedChildren(); FAILED(hr))
        return hr;
    if (HRESULT hr = LoadSchemaFolder(kSchemaFolder); FAILED(hr))
        return hr;
    return MergeSchemaResource(kCharacterSchemaResource, kCharacterSchemaFlag, kCharacterSchemaFlag, false, nullptr);
}

// Looks for each child before creating it, so children that already exist are kept and not
// doubled.
HRESULT CCharacter::CreateFixedChildren() noexcept
{
    struct Fixed {
        DWORD classID;
        const wchar_t* name;
    };
    static constexpr Fixed kMain[] = {
        {kClassAnimationFolder, L"Animations"}, {kClassSkeleton, L"Skeleton"}, {kClassModel, L"Model"}};
    IUserObject* self = AsUserObject();
    ComPtr<IUserObject> found[3];
    // The results of creation are not tested here; a child that could not be made leaves its slot
    // null, which the check further down turns into E_FAIL.
    for (size_t i = 0; i < 3; ++i)
        if (FAILED(self->GetFirstChildByDerivedClassID(kMain[i].classID, found[i].put())) || !found[i])
            self->CreateChildByID(kMain[i].name, kMain[i].classID, nullptr, found[i].put());
    // The matrix is optional: if it cannot be made, the start still goes on, unlike with the three
    // main children.
    ComPtr<IUserObject> temp;
    if (FAILED(self->GetFirstChildByDerivedClassID(kClassMatrix4x4, temp.put())) || !temp)
        self->CreateChildByID(L"Temp", kClassMatrix4x4, nullptr, temp.put());
    if (temp)
        temp->SetFlags(kFlagMask, kTempFlags);
    // The three are checked before any of them gets its flags, so a failure leaves their flags as
    // they were.
    for (const ComPtr<IUserObject>& child : found)
        if (!child)
            return E_FAIL;
    // Children that were found get the same flags as those just created.
    for (const ComPtr<IUserObject>& child : found)
        child->SetFlags(kFlagMask, kMainChildFlags);
    return S_OK;
}

HRESULT CCharacter::OnChildRemoved(CUserObject* child) noexcept
{
    {
        // The inner block releases the tree lock before the base class is called.
        CTreeLockGuard lock;
        for (ComPtr<IUserObject>* cache : {&skeleton_, &model_, &animations_})
            if (*cache && cache->Get() == child->AsUserObject())
                *cache = nullptr;
    }
    return CModelRoot::OnChildRemoved(child);
}

// Returns a counted copy, so the caller's child stays alive after the lock is released even if the
// cache is cleared meanwhile. A failed search is not remembered: the cache stays empty and the
// next call searches again.
ComPtr<IUserObject> CCharacter::Child(ComPtr<IUserObject>& cache, DWORD classID) noexcept
{
    CTreeLockGuard lock;
    if (!cache)
        AsUserObject()->GetFirstChildByDerivedClassID(classID, cache.put());
    return cache;
}

STDMETHODIMP CCharacter::get_BaseDirectory(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // The string is copied under the lock, so another thread cannot change it halfway. The caller
    // owns the BSTR and frees it.
    CLockGuard lock(PropertyLock());
    *pVal = SysAllocString(baseDirectory_.c_str());
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCharacter::put_BaseDirectory(BSTR newVal) noexcept
{
    return ComBoundary([&] {
        CLockGuard lock(PropertyLock());
        // A null string is stored as an empty one. The assignment may allocate and throw, hence
        // the ComBoundary around it.
        baseDirectory_ = newVal ? newVal : L"";
        return S_OK;
    });
}

STDMETHODIMP CCharacter::get_AnimationCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    ComPtr<IUserObject> folder = Child(animations_, kClassAnimationFolder);
    if (!folder)
        return E_FAIL;
    return folder->GetChildCountByDerivedClassID(kClassAnimation, pVal, 0);
}

STDMETHODIMP CCharacter::GetSkeleton(ISkeleton** ppSkeleton) noexcept
{
    if (!ppSkeleton)
        return E_POINTER;
    *ppSkeleton = nullptr;
    ComPtr<IUserObject> child = Child(skeleton_, kClassSkeleton);
    // QueryInterface adds the reference that the caller receives, while the local one is released
    // on return.
    return child && SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(ppSkeleton))) ? S_OK : E_FAIL;
}

STDMETHODIMP CCharacter::GetModel(IModel** ppModel) noexcept
{
    if (!ppModel)
        return E_POINTER;
    *ppModel = nullptr;
    ComPtr<IUserObject> child = Child(model_, kClassModel);
    return child && SUCCEEDED(child->QueryInterface(IID_PPV_ARGS(ppModel))) ? S_OK : E_FAIL;
}

STDMETHODIMP CCharacter::GetAnimations(IUserObject** ppFolder) noexcept
{
    if (!ppFolder)
        return E_POINTER;
    *ppFolder = nullptr;
    // No QueryInterface is needed, as the cache already has the declared type; Detach below passes
    // the local reference on to the caller.
    ComPtr<IUserObject> child = Child(animations_, kClassAnimationFolder);
    if (!child)
        return E_FAIL;
    *ppFolder = child.Detach();
    return S_OK;
}

STDMETHODIMP CCharacter::GetDefaultMesh(IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    *ppMesh = nullptr;
    ComPtr<IModel> model;
    if (FAILED(GetModel(model.put())))
        return E_FAIL;
    return model->GetDefaultMesh(ppMesh);
}

STDMETHODIMP CCharacter::get_Icon(OLE_HANDLE* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // OLE_HANDLE has 32 bits, so the pointer-sized handle is narrowed explicitly; Windows keeps
    // the significant part of a handle in the low 32 bits. The value is written even when GetIcon
    // fails.
    HICON icon = nullptr;
    const HRESULT hr = GetIcon(&icon);
    *pVal = OLE_HANDLE(UINT_PTR(icon));
    return hr;
}

STDMETHODIMP CCharacter::GetAnimByID(ULONG animID, IAnimation** ppAnim) noexcept
{
    if (!ppAnim)
        return E_POINTER;
    *ppAnim = nullptr;
    ComPtr<IUserObject> object;
    // The ID may belong to an object of another kind; the QueryInterface below then turns it into
    // E_FAIL.
    if (FAILED(GetObjectByID(animID, object.put())) || !object)
        return E_FAIL;
    return SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(ppAnim))) ? S_OK : E_FAIL;
}

STDMETHODIMP CCharacter::GetAnimByName(BSTR Name, IAnimation** ppAnim) noexcept
{
    if (!ppAnim)
        return E_POINTER;
    *ppAnim = nullptr;
    if (!Name)
        return E_INVALIDARG;
    ComPtr<IUserObject> folder = Child(animations_, kClassAnimationFolder);
    ComPtr<IUserObject> object;
    if (!folder || FAILED(folder->GetChildByName(Name, object.put())) || !object)
        return E_FAIL;
    return SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(ppAnim))) ? S_OK : E_FAIL;
}

STDMETHODIMP CCharacter::CreateAnimation(BSTR Name, IAnimation** ppAnim) noexcept
{
    // Refused before anything is created, so no animation that nobody receives is left in the
    // folder.
    if (!ppAnim)
        return E_POINTER;
    *ppAnim = nullptr;
    ComPtr<IUserObject> folder = Child(animations_, kClassAnimationFolder);
    if (!folder)
        return E_FAIL;
    ComPtr<IUserObject> made;
    if (HRESULT hr = folder->CreateChildByID(Name ? Name : L"", kClassAnimation, nullptr, made.put()); FAILED(hr))
        return hr == E_OUTOFMEMORY ? hr : E_OUTOFMEMORY;
    return made->QueryInterface(IID_PPV_ARGS(ppAnim));
}

STDMETHODIMP CCharacter::GetVersion(LONG* pVersion) noexcept
{
    if (!pVersion)
        return E_POINTER;
    *pVersion = kCharacterVersion;
    return S_OK;
}

STDMETHODIMP CCharacter::SetDirty(LONG dirty) noexcept
{
    CLockGuard lock(PropertyLock());
    dirty_ = dirty;
    return S_OK;
}

STDMETHODIMP CCharacter::IsDirty() noexcept
{
    CLockGuard lock(PropertyLock());
    // Both answers are success codes, so callers must compare with S_OK; SUCCEEDED would be true
    // for a clean character too.
    return dirty_ ? S_OK : S_FALSE;
}

HRESULT CCharacter::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    // The properties of ICharacter take precedence, and a name they cannot answer goes on to the
    // base class.
    if (SUCCEEDED(GetPropertyByDispatch(static_cast<ICharacter*>(this), name, out)))
        return S_OK;
    return CModelRoot::GetSystemAttribute(name, property, out);
}

HRESULT CCharacter::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    // The value is dereferenced here, so null is tested first. When the put fails its error is
    // dropped, and the caller gets the base class's answer.
    if (name && value && SUCCEEDED(PutPropertyByDispatch(static_cast<ICharacter*>(this), name, *value)))
        return S_OK;
    return CModelRoot::SetSystemAttribute(name, property, value);
}

} // namespace kinovane
