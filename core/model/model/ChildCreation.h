// Creating a model child whose own state (a texture's path, a smoothing
// group's threshold, a layer's texture, a key list's animation) is set
// before its creation is recorded: the creation step, and the stream from
// which its redo rebuilds the child, hold that state, and listeners of the
// insertion see the finished object.
#pragma once

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"
#include "tree/UserObject.h"

namespace kinovane {

// For children that bring no state of their own.
inline void NoPreparation(CUserObject*) noexcept {}

// `link(instance)` runs before the instance is linked below `parent` (for
// state that linking reads, such as a bone's ID), `init(instance)` once it
// is linked (it has its root and ID) and before it is constructed; both
// set state without events or undo steps of their own. `flags` are the
// creation flags of the construction.
template <typename Link, typename Init>
HRESULT CreateChildWithState(CUserObject* parent, DWORD classID, const wchar_t* name, Link&& link, Init&& init,
                             DWORD flags, ComPtr<IUserObject>& made) noexcept
{
    made = nullptr;
    CUserClassRoot* root = parent ? parent->Root() : nullptr;
    if (!root)
        return E_FAIL;
    CTreeLockGuard lock;
    CUserObject* cls = root->LookupID(classID);
    if (!cls)
        return E_FAIL;
    CUserObject* instance = cls->NewInstance();
    if (!instance)
        return E_OUTOFMEMORY;
    ComPtr<IUserObject> created;
    created.Attach(instance->AsUserObject());
    if (!link(instance))
        return E_FAIL;
    instance->InitChild(root, cls, name ? name : L"");
    if (HRESULT hr = parent->InsertChild(instance, nullptr); FAILED(hr))
        return hr;
    init(instance);
    parent->NotifySubtreeCreated(instance, flags);
    lock.Unlock();
    root->FireInsert(parent, instance, nullptr);
    made = std::move(created);
    return S_OK;
}

template <typename Init>
HRESULT CreateChildWithState(CUserObject* parent, DWORD classID, const wchar_t* name, Init&& init,
                             ComPtr<IUserObject>& made) noexcept
{
    return CreateChildWithState(
        parent, classID, name, [](CUserObject*) { return true; }, init, kCreateDefault, made);
}

} // namespace kinovane
