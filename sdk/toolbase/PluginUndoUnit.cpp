/*
 * Ties an undo unit to its target by tree root and object ID, not by a pointer to the target
 * itself. Bind stores both for the later lookup, and UndoUnitSinkOf takes the same path to the
 * root to find where a finished unit is handed in.
 */
#include "PluginUndoUnit.h"

namespace kinovane {

STDMETHODIMP CPluginUndoUnit::GetDescription(BSTR* pBstr) noexcept
{
    if (!pBstr)
        return E_POINTER;
    *pBstr = SysAllocString(description_.c_str());
    return *pBstr ? S_OK : E_OUTOFMEMORY;
}

DWORD CPluginUndoUnit::IdOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    DWORD id = kNoId;
    // The ID is reset after a failed GetID, so nothing the call may have written is taken for a
    // real ID.
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))) && user && FAILED(user->GetID(&id)))
        id = kNoId;
    return id;
}

HRESULT CPluginUndoUnit::Bind(IUnknown* target, const wchar_t* description) noexcept
{
    ComPtr<IUserObject> user;
    ComPtr<IUserClassRoot> classRoot;
    if (!target || FAILED(target->QueryInterface(IID_PPV_ARGS(user.put()))) || !user ||
        FAILED(user->GetRoot(classRoot.put())) || !classRoot || FAILED(classRoot.As(&root_)))
        return E_FAIL;
    // A target without an ID is refused, because Find answers null for kNoId.
    targetId_ = IdOf(target);
    if (targetId_ == kNoId)
        return E_FAIL;
    return ComBoundary([&] {
        description_ = description ? description : L"";
        return S_OK;
    });
}

ComPtr<IUndoUnitSink> UndoUnitSinkOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    ComPtr<IUserClassRoot> classRoot;
    ComPtr<IUndoUnitSink> sink;
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) || !user ||
        FAILED(user->GetRoot(classRoot.put())) || !classRoot || FAILED(classRoot.As(&sink)))
        sink = nullptr;
    return sink;
}

} // namespace kinovane
