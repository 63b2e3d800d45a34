// Copying a character and merging one character into another, each inside
// one undo group with the views' updates held back.
#include "MainFrame.h"

#include "DialogStandIns.h"
#include "com/ComIdentity.h"

namespace kinovane::shell {

namespace {

ComPtr<IUserObject> TopOf(ICharacter* character) noexcept
{
    ComPtr<IUserObject> top;
    if (character)
        character->QueryInterface(__uuidof(IUserObject), top.put_void());
    return top;
}

} // namespace

HRESULT CMainFrame::CopyCharacter(ICharacter* source, ULONG, ICharacter** copy) noexcept
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    const ComPtr<IUserObject> sourceTop = TopOf(source);
    if (!sourceTop)
        return E_INVALIDARG;
    BSTR name = nullptr;
    source->get_Name(&name);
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
    if (SUCCEEDED(hr) && SUCCEEDED(source->get_BaseDirectory(&folder)))
        hr = made->put_BaseDirectory(folder);
    SysFreeString(folder);
    if (FAILED(hr)) {
        DestroyCharacter(made.Get());
        return hr;
    }
    made->SetDirty(FALSE);
    *copy = made.Detach();
    return S_OK;
}

STDMETHODIMP CMainFrame::DuplicateCharacter(ICharacter* src, ICharacter** ppChar) noexcept
{
    return CopyCharacter(src, 1, ppChar);
}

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
        result = targetTop->MergeChildren(TopOf(merged).Get(), table.put());
        PreventUpdates(3, FALSE);
        EndUndoGroup(TRUE);
    }
    if (copy)
        DestroyCharacter(copy.Get());
    return result;
}

STDMETHODIMP CMainFrame::MergeCharacter(ICharacter* character, ULONG flags) noexcept
{
    const HRESULT result = MergeCharacters(character, character_.Get(), flags);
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
