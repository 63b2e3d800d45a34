// How a Mesh object finds and creates the mesh key list of an animation.
#include "classes/UserClassRoot.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "mesh/MeshObject.h"
#include "meshkeys/MeshKeyList.h"
#include "model/ModelClassIDs.h"
#include "model/ObjectArguments.h"
#include "tree/Locks.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

constexpr DWORD kNotifyInsert = 1;
constexpr DWORD kNotifyConstruction = 8;

// The animation's frame count through automation, so that any animation
// object that offers "NumFrames" serves; 1 when it offers none.
LONG NumFramesOf(IAnimation* anim) noexcept
{
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"NumFrames")};
    if (FAILED(anim->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id)))
        return 1;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(
            anim->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
        return 1;
    LONG frames = 1;
    // The conversion is done in place, so an animation may answer in another numeric type; if it
    // can't be converted, 1 stands.
    if (SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I4)))
        frames = V_I4(&result);
    VariantClear(&result);
    return frames;
}

} // namespace

// Searches the mesh's children under the tree lock for a key list whose animation is the given
// one. The first match is returned with a reference the caller owns; without a match the answer is
// E_FAIL and a null list.
STDMETHODIMP CMeshObject::GetMeshKeyList(IAnimation* anim, IMeshKeyList** ppList) noexcept
{
    if (!ppList)
        return E_POINTER;
    *ppList = nullptr;
    ComPtr<IAnimation> checked;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), anim, checked); FAILED(hr))
        return hr;
    CTreeLockGuard lock;
    for (CUserObject* child = FirstChild(); child; child = child->NextSibling()) {
        ComPtr<IMeshKeyList> list;
        if (FAILED(child->QueryInterface(IID_PPV_ARGS(list.put()))))
            continue;
        ComPtr<IAnimation> owner;
        // Identity is compared rather than pointers, since one COM object can be reached through
        // different interface pointers.
        if (SUCCEEDED(list->get_Animation(owner.put())) && SameComObject(owner.Get(), checked.Get())) {
            *ppList = list.Detach();
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP CMeshObject::CreateMeshKeyList(IAnimation* anim, IMeshKeyList** ppList) noexcept
{
    return CreateMeshKeyListEx(anim, kMeshKeyListCreateAll, ppList);
}

// Asking twice for the same animation gives the same list: an existing one is returned as it is
// and the flags then have no effect. Only when the search fails is a list added. ppList may be
// null if the caller just wants the list to exist.
HRESULT CMeshObject::CreateMeshKeyListEx(IAnimation* anim, DWORD flags, IMeshKeyList** ppList) noexcept
{
    if (ppList)
        *ppList = nullptr;
    ComPtr<IAnimation> checked;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), anim, checked); FAILED(hr))
        return hr;
    anim = checked.Get();
    ComPtr<IMeshKeyList> existing;
    if (SUCCEEDED(GetMeshKeyList(anim, existing.put()))) {
        if (ppList)
            *ppList = existing.Detach();
        return S_OK;
    }
    return AddMeshKeyList(anim, ppList, flags);
}

// Adds a list without looking for an existing one; CreateMeshKeyListEx makes that check. It fails
// with E_FAIL when the mesh has no root, since the class lookup and the insert event both need it.
HRESULT CMeshObject::AddMeshKeyList(IAnimation* anim, IMeshKeyList** ppList, DWORD flags) noexcept
{
    if (ppList)
        *ppList = nullptr;
    ComPtr<IAnimation> checked;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), anim, checked); FAILED(hr))
        return hr;
    anim = checked.Get();
    if (!root_)
        return E_FAIL;
    // Read before this method takes the tree lock, because the call goes out to the animation's
    // own automation code.
    const LONG frames = NumFramesOf(anim);
    ComPtr<CMeshKeyList> list;
    list.Attach(new (std::nothrow) CMeshKeyList());
    if (!list)
        return E_OUTOFMEMORY;
    // Set before insertion, so that GetMeshKeyList can match the list by its animation as soon as
    // it is in the tree.
    BestEffort(list->putref_Animation(anim));
    {
        CTreeLockGuard lock;
        CUserObject* cls = root_->LookupID(kClassMeshKeyList);
        if (!cls)
            return E_FAIL;
        list->InitChild(root_, cls, L"");
        // On failure the smart pointer drops the new list.
        if (HRESULT hr = InsertChild(list.Get(), nullptr); FAILED(hr))
            return hr;
        // The frame count is part of the creation step.
        list->SetNumFrames(frames);
        if (flags & kNotifyConstruction)
            NotifySubtreeCreated(list.Get(), flags);
    }
    // Fired after the guard's scope has closed, so this method's lock is not held while the event
    // goes out.
    if (flags & kNotifyInsert)
        root_->FireInsert(this, list.Get(), nullptr);
    // The temporary pointer adds the caller's reference and Detach hands it over; `list` still
    // releases its own.
    if (ppList)
        *ppList = ComPtr<IMeshKeyList>(static_cast<IMeshKeyList*>(list.Get())).Detach();
    return S_OK;
}

// Collects references under the tree lock, so that callers can go through the lists after it is
// released without one being destroyed under them. If memory runs out, the lists gathered so far
// are returned.
std::vector<ComPtr<CMeshKeyList>> CMeshObject::KeyListChildren() noexcept
{
    std::vector<ComPtr<CMeshKeyList>> lists;
    CTreeLockGuard lock;
    try {
        for (CUserObject* child = FirstChild(); child; child = child->NextSibling())
            if (auto* list = dynamic_cast<CMeshKeyList*>(child))
                lists.emplace_back(list);
    } catch (const std::bad_alloc&) {
    }
    return lists;
}

void CMeshObject::FitKeyLists() noexcept
{
    if (!root_ || root_->IsExecutingUndoUnit() == S_OK)
        return;
    const std::vector<ComPtr<CMeshKeyList>> lists = KeyListChildren();
    LONG length = 0;
    // Reading the geometry is spared when no list reports a positive length; `length` is only
    // scratch space for the calls.
    if (std::none_of(lists.begin(), lists.end(), [&length](const ComPtr<CMeshKeyList>& list) {
            return list->GetLength(&length) == S_OK && length > 0;
        }))
        return;
    MeshGeometry geometry;
    if (FAILED(ReadMeshGeometry(static_cast<IMesh*>(this), geometry)))
        return;
    // The cuts of every key are one step with the change that caused them.
    const size_t count = geometry.VertexCount();
    // A mesh cut from 100 vertices to 80 while a key still holds 100 opens the undo group; a mesh
    // that grew does not.
    const bool cutting = std::any_of(lists.begin(), lists.end(), [count](const ComPtr<CMeshKeyList>& list) {
        return list->HoldsMoreVerticesThan(count);
    });
    // Being optional, the group can be opened conditionally and still last until the function
    // ends, after every list has been fitted.
    std::optional<CUndoGroup> group;
    if (cutting)
        group.emplace(AsUserObject(), L"Update Mesh Key Lists");
    for (const ComPtr<CMeshKeyList>& list : lists) {
        // Positions come first: the normals are computed from them, and FitNormals expects a
        // vertex count that already fits.
        list->SyncVertexCount(geometry);
        list->FitNormals(geometry);
    }
}

void CMeshObject::VerticesRemoved(const std::vector<USHORT>& removed) noexcept
{
    if (removed.empty())
        return;
    // The cast only satisfies the parameter type of RemoveVertices. The temporary vector lives for
    // the whole loop and holds the references.
    for (const ComPtr<CMeshKeyList>& list : KeyListChildren())
        list->RemoveVertices(const_cast<USHORT*>(removed.data()), LONG(removed.size()));
}

} // namespace kinovane
