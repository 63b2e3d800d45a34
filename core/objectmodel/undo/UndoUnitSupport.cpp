// What the undo units share: finding objects by ID through their root and
// keeping object streams in memory.
#include "undo/UndoUnits.h"

#include "streams/GrowingStream.h"
#include "StreamHelpers.h"
#include "tree/Locks.h"
#include "undo/ExactState.h"
#include "tree/SubtreeWalk.h"
#include "tree/UserObject.h"

namespace kinovane {

DWORD ObjectIdOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    DWORD id = kNoObjectID;
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))) && FAILED(user->GetID(&id)))
        id = kNoObjectID;
    return id;
}

ComPtr<IUserObject> LookupObject(IUserObject* root, DWORD id) noexcept
{
    ComPtr<IUserObject> found;
    if (root && id != kNoObjectID && FAILED(root->GetObjectByID(id, found.put())))
        found = nullptr;
    return found;
}

namespace {

// Each object of the subtree (or the top alone), in pre-order, under the tree lock.
template <typename Visit>
void ForEachRecord(IUserObject* top, bool withDescendants, Visit&& visit)
{
    auto* record = dynamic_cast<CUserObject*>(top);
    if (!record)
        return;
    CTreeLockGuard lock;
    if (withDescendants)
        ForEachInSubtree(record, visit);
    else
        visit(record);
}

} // namespace

void CExactStates::Capture(IUserObject* top, bool withDescendants) noexcept
{
    states_.clear();
    try {
        ForEachRecord(top, withDescendants, [&](CUserObject* object) {
            auto* exact = dynamic_cast<CExactState*>(object);
            std::vector<BYTE> state;
            if (exact && exact->SaveExactState(state))
                states_.emplace_back(object->ID(), std::move(state));
        });
    } catch (const std::bad_alloc&) {
        // Without them the objects come back as their stream holds them.
        states_.clear();
    }
}

void CExactStates::Restore(IUserObject* top, bool withDescendants) const noexcept
{
    if (states_.empty())
        return;
    ForEachRecord(top, withDescendants, [&](CUserObject* object) {
        for (const auto& [id, state] : states_)
            if (id == object->ID()) {
                if (auto* exact = dynamic_cast<CExactState*>(object))
                    exact->RestoreExactState(state);
                break;
            }
    });
}

ComPtr<IUserObject> RootObjectOf(IUserObject* object) noexcept
{
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> rootObject;
    if (object && SUCCEEDED(object->GetRoot(root.put())) && root)
        root.As(&rootObject);
    return rootObject;
}

HRESULT FillMemoryStream(const std::function<HRESULT(IStream*)>& fill, ComPtr<IStream>& out) noexcept
{
    out = nullptr;
    ComPtr<IStream> stream;
    if (HRESULT hr = CreateMemoryStream(stream.put()); FAILED(hr))
        return hr;
    if (HRESULT hr = ComBoundary([&] { return fill(stream.Get()); }); FAILED(hr))
        return hr;
    // Units live long and are many: each keeps only what it wrote.
    KeepMemoryStreamDataOnly(stream.Get());
    if (HRESULT hr = RewindStream(stream.Get()); FAILED(hr))
        return hr;
    out = std::move(stream);
    return S_OK;
}

HRESULT SaveObjectToStream(IUserObject* object, DWORD copyFlags, ComPtr<IStream>& out) noexcept
{
    return FillMemoryStream([&](IStream* stream) { return object->CopyToStream(stream, copyFlags); }, out);
}

} // namespace kinovane
