// Creation and removal of an object with its subtree.
#include "undo/UndoUnits.h"

#include "classes/UserClassRoot.h"
#include "StreamHelpers.h"

namespace kinovane {

namespace {

// The stream the removal of `object` kept for this step, if any.
ComPtr<IStream> TakeKeptRemovalStream(IUserObject* object) noexcept
{
    ComPtr<IUserClassRoot> root;
    if (!object || FAILED(object->GetRoot(root.put())) || !root)
        return nullptr;
    auto* record = dynamic_cast<CUserClassRoot*>(root.Get());
    return record ? record->TakeRemovalStream(object) : nullptr;
}

} // namespace

HRESULT CObjectUndoUnit::Init(std::wstring description, IUserObject* parent, IUserObject* object, IUserObject* next,
                              State state) noexcept
{
    root_ = RootObjectOf(object);
    if (!root_ || !parent)
        return E_FAIL;
    parentId_ = ObjectIdOf(parent);
    nextId_ = ObjectIdOf(next);
    // Written now: a redone creation or an undone removal brings back the
    // object as it was at this moment. A removal wrote its subtree already,
    // before it began, to learn that this step can be recorded.
    if (state == State::Absent)
        stream_ = TakeKeptRemovalStream(object);
    if (!stream_)
        if (HRESULT hr = SaveObjectToStream(object, kCopyAll, stream_); FAILED(hr))
            return hr;
    exact_.Capture(object, true);
    state_ = state;
    if (state == State::Present)
        object_ = ComPtr<IUserObject>(object);
    description_ = std::move(description);
    return S_OK;
}

STDMETHODIMP CObjectUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IUserObject> parent = LookupObject(root_.Get(), parentId_);
    if (!parent)
        return E_FAIL;
    // A failure leaves the state as it was, so that the history never claims
    // an object is gone while it is still in the tree (or the reverse).
    if (state_ == State::Present) {
        // Looked up by ID: the object may have been removed and restored
        // by later steps, as a new record with the same ID.
        ComPtr<IUserObject> object = LookupObject(root_.Get(), ObjectIdOf(object_.Get()));
        if (!object)
            return E_FAIL;
        if (HRESULT hr = parent->RemoveChild(object.Get()); FAILED(hr))
            return hr;
        object_ = nullptr;
        state_ = State::Absent;
        return S_OK;
    }
    if (HRESULT hr = RewindStream(stream_.Get()); FAILED(hr))
        return hr;
    // The stream reader keeps the saved IDs and names while an undo step runs.
    ComPtr<IUserObject> next = LookupObject(root_.Get(), nextId_);
    ComPtr<IUserObject> created;
    if (HRESULT hr = parent->CreateChildFromStream(nullptr, stream_.Get(), next.Get(), created.put()); FAILED(hr))
        return hr;
    exact_.Restore(created.Get(), true);
    object_ = std::move(created);
    state_ = State::Present;
    return S_OK;
}

void CObjectUndoUnit::Clear() noexcept
{
    state_ = State::Absent;
    object_ = nullptr;
    root_ = nullptr;
    parentId_ = nextId_ = kNoObjectID;
    stream_ = nullptr;
    exact_ = {};
}

} // namespace kinovane
