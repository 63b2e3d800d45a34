// Copying an animation or a character and merging one character into
// another, each inside one undo group with the views' updates held back.
#include "MainFrame.h"

#include "DialogStandIns.h"
#include "MeshAnimation.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

namespace kinovane::shell {

namespace {

// Gives null both for a null character and for one that has no IUserObject; callers take null as
// their sign to refuse the argument.
ComPtr<IUserObject> TopOf(ICharacter* character) noexcept
{
    ComPtr<IUserObject> top;
    if (character)
        BestEffort(character->QueryInterface(__uuidof(IUserObject), top.put_void()));
    return top;
}

// The copy's list takes the source list's values (its frames and keys).
HRESULT CopyListValues(IUnknown* from, IUnknown* to) noexcept
{
    ComPtr<IUserObject> source;
    ComPtr<IUserObject> target;
    if (!from || !to || FAILED(from->QueryInterface(__uuidof(IUserObject), source.put_void())) ||
        FAILED(to->QueryInterface(__uuidof(IUserObject), target.put_void())))
        return E_FAIL;
    return target->CopyAttributes(source.Get(), 1);
}

// Every key track of the bones (rotation, scaling, translation) and the
// default mesh's vertex keys of `source` go to `copy`.
void CopyAnimationKeys(ISkeleton* skeleton, IMesh* mesh, IAnimation* source, IAnimation* copy) noexcept
{
    ComPtr<IMeshAnimation> meshAnimation;
    ComPtr<IMeshKeyList> sourceKeys;
    ComPtr<IMeshKeyList> copyKeys;
    // Each step needs the one before it, so the chain stops at the first failure and the bones
    // below are still copied. The list is tied to `copy` after the values arrive, so that whatever
    // the attribute copy wrote, the list ends up on the new animation.
    if (mesh && SUCCEEDED(mesh->QueryInterface(__uuidof(IMeshAnimation), meshAnimation.put_void())) &&
        SUCCEEDED(meshAnimation->GetMeshKeyList(source, sourceKeys.put())) &&
        SUCCEEDED(meshAnimation->CreateMeshKeyList(copy, copyKeys.put())) &&
        SUCCEEDED(CopyListValues(sourceKeys.Get(), copyKeys.Get())))
        BestEffort(copyKeys->putref_Animation(copy));
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never end.
    // IDs without a bone are skipped.
    for (int id = 1; id <= 255; ++id) {
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
            continue;
        ComPtr<IUnknown> sourceList;
        ComPtr<IUnknown> copyList;
        ComPtr<IAnimKeyList> sourceTracks;
        ComPtr<IAnimKeyList> copyTracks;
        if (FAILED(bone->GetAnimKeyList(source, sourceList.put())) ||
            FAILED(bone->GetAnimKeyList(copy, copyList.put())) || !sourceList || !copyList ||
            FAILED(sourceList.As(&sourceTracks)) || FAILED(copyList.As(&copyTracks)))
            continue;
        // The three tracks are independent: one that can't be fetched or copied doesn't hold back
        // the others.
        for (LONG type = 0; type < 3; ++type) {
            ComPtr<IUnknown> from;
            ComPtr<IUnknown> to;
            if (SUCCEEDED(sourceTracks->GetFrameList(type, from.put())) &&
                SUCCEEDED(copyTracks->GetFrameList(type, to.put())))
                CopyListValues(from.Get(), to.Get());
        }
    }
}

} // namespace

// CopyChild makes the new animation under the animations object, then CopyAnimationKeys fills in
// the keys held by the bones and the mesh. On success the caller owns the reference in `ppAnim`;
// on failure it stays null.
STDMETHODIMP CMainFrame::DuplicateAnimation(LPCWSTR name, IAnimation* srcAnim, IAnimation** ppAnim) noexcept
{
    if (!ppAnim)
        return E_POINTER;
    *ppAnim = nullptr;
    // The keys are copied through this character's skeleton and mesh: the
    // source must be one of its animations.
    if (!srcAnim || !OfCurrentCharacter(srcAnim))
        return E_INVALIDARG;
    // Everything that can fail early is fetched before the undo group opens, so these returns have
    // no group to close and no updates to release.
    ComPtr<ISkeleton> skeleton;
    ComPtr<IMesh> mesh;
    ComPtr<IUserObject> animations;
    if (HRESULT hr = GetSkeleton(skeleton.put()); FAILED(hr))
        return hr;
    if (HRESULT hr = GetDefaultMesh(mesh.put()); FAILED(hr))
        return hr;
    if (HRESULT hr = document_.Character()->GetAnimations(animations.put()); FAILED(hr) || !animations)
        return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IUserObject> source;
    if (FAILED(srcAnim->QueryInterface(__uuidof(IUserObject), source.put_void())))
        return E_INVALIDARG;
    BeginUndoGroup(L"Duplicate Animation");
    PreventUpdates(3, TRUE);
    ComPtr<IUserObject> made;
    ComPtr<IAnimation> copy;
    // From here to EndUndoGroup a failure is carried in `hr` instead of returned, so that the
    // calls that release the updates and close the group run either way.
    HRESULT hr = animations->CopyChild(name, source.Get(), nullptr, 0xFFFFFFFF, made.put());
    if (SUCCEEDED(hr) && (!made || FAILED(made.As(&copy))))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        CopyAnimationKeys(skeleton.Get(), mesh.Get(), srcAnim, copy.Get());
    PreventUpdates(3, FALSE);
    EndUndoGroup(TRUE);
    if (FAILED(hr))
        return hr;
    *ppAnim = copy.Detach();
    return S_OK;
}

// Makes a new character and merges the source into it. The unnamed flags argument is ignored, and
// the caller gets the reference to the copy.
HRESULT CMainFrame::CopyCharacter(ICharacter* source, ULONG, ICharacter** copy) noexcept
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    const ComPtr<IUserObject> sourceTop = TopOf(source);
    if (!sourceTop)
        return E_INVALIDARG;
    BSTR name = nullptr;
    // A failed call leaves the name null, which SysFreeString accepts.
    BestEffort(source->get_Name(&name));
    ComPtr<ICharacter> made;
    HRESULT hr = CreateCharacter(name, nullptr, L"character", made.put());
    SysFreeString(name);
    if (FAILED(hr))
        return hr;
    // The new character's own parts (skeleton, model, animations) take the
    // source's in place; everything else is copied in.
    ComPtr<IMappingTable> table;
    hr = TopOf(made.Get())->MergeChildren(sourceTop.Get(), table.put());
    BSTR folder = nullptr;
    // A source whose directory can't be read doesn't spoil the copy: `hr` keeps the merge's
    // success. A directory that can't be set does fail it.
    if (SUCCEEDED(hr) && SUCCEEDED(source->get_BaseDirectory(&folder)))
        hr = made->put_BaseDirectory(folder);
    SysFreeString(folder);
    if (FAILED(hr)) {
        // CreateCharacter has already succeeded, so a half-filled character has to be destroyed
        // here.
        DestroyCharacter(made.Get());
        return hr;
    }
    // Comes last, so that the merge and the directory set above don't leave the new copy marked as
    // changed.
    made->SetDirty(FALSE);
    *copy = made.Detach();
    return S_OK;
}

STDMETHODIMP CMainFrame::DuplicateCharacter(ICharacter* src, ICharacter** ppChar) noexcept
{
    return CopyCharacter(src, 1, ppChar);
}

// Flag 1 asks through ChooseMerge first, flag 2 merges the source itself. With flags 0 a copy is
// merged without asking; with 3 the source itself goes to the chooser and then into the target.
// Declining returns S_OK with no merge done.
HRESULT CMainFrame::MergeCharacters(ICharacter* source, ICharacter* target, ULONG flags) noexcept
{
    if (!source)
        return E_FAIL;
    if (SameComObject(source, target))
        return E_INVALIDARG;
    const ComPtr<IUserObject> targetTop = TopOf(target);
    if (!targetTop)
        return E_FAIL;
    // Unless the caller hands its character over (flag 2), a copy is merged
    // and the source stays as it was.
    ComPtr<ICharacter> copy;
    ICharacter* merged = source;
    if (!(flags & 2)) {
        if (FAILED(CopyCharacter(source, 1, copy.put())))
            return S_OK;
        merged = copy.Get();
    }
    HRESULT result = S_OK;
    if (!(flags & 1) || ChooseMerge(window_, merged, flags)) {
        BeginUndoGroup(L"Merge");
        PreventUpdates(3, TRUE);
        ComPtr<IMappingTable> table;
        // The temporary from TopOf lives until the end of this statement, so its pointer holds for
        // the whole call.
        result = targetTop->MergeChildren(TopOf(merged).Get(), table.put());
        PreventUpdates(3, FALSE);
        EndUndoGroup(TRUE);
    }
    // Only the copy made here is destroyed, also after a declined or failed merge; a source handed
    // over with flag 2 is left alone.
    if (copy)
        DestroyCharacter(copy.Get());
    return result;
}

STDMETHODIMP CMainFrame::MergeCharacter(ICharacter* character, ULONG flags) noexcept
{
    const HRESULT result = MergeCharacters(character, document_.Character(), flags);
    // A declined chooser also gives S_OK, so the refresh runs then too.
    if (result == S_OK) {
        ComPtr<IMesh> mesh;
        GetDefaultMesh(mesh.put());
        ComPtr<ICharacterView> view;
        if (SUCCEEDED(GetViewer(view.put())) && view)
            view->RefreshTextureCache();
        UpdateMesh(mesh.Get(), 5);
    }
    return result;
}

} // namespace kinovane::shell
