// Creation and removal of an object with its subtree.
#include "undo/UndoUnits.h"

#include "ByteCursor.h"
#include "StreamHelpers.h"
#include "classes/UserClassRoot.h"
#include "streams/ObjectStreamFormat.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"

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

// A plain record of the stream at `position`, taken through the checked cursor.
template <typename T>
bool ReadAt(IStream* stream, DWORD position, T& out) noexcept
{
    BYTE bytes[sizeof(T)] = {};
    ULONG read = 0;
    if (FAILED(SeekStream(stream, position)) || FAILED(stream->Read(bytes, sizeof bytes, &read)))
        return false;
    CByteCursor cursor(bytes, read);
    out = cursor.Get<T>();
    return cursor.Ok();
}

// The flags of the stream's first record (the object the stream was
// written for) take `flags` too.
HRESULT AddTopRecordFlags(IStream* stream, DWORD flags) noexcept
{
    ObjectStreamHeader header{};
    ObjectStreamEntry top{};
    DWORD stored = 0;
    if (!ReadAt(stream, 0, header) || header.entryCount == 0 || !ReadAt(stream, header.tablePosition, top) ||
        top.recordPosition < 0 || !ReadAt(stream, DWORD(top.recordPosition) + 8, stored))
        return E_FAIL;
    stored |= flags;
    if (HRESULT hr = SeekStream(stream, DWORD(top.recordPosition) + 8); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteExact(stream, &stored, sizeof stored); FAILED(hr))
        return hr;
    return RewindStream(stream);
}

// The object as its creation's step keeps it. An object that is never saved
// (NoPersist) is written all the same, its flag lifted for the write and put
// into the stream afterwards, so that redoing its creation brings it back as
// it came; its NoPersist descendants stay out.
HRESULT SaveCreatedObject(IUserObject* object, ComPtr<IStream>& out) noexcept
{
    CTreeLockGuard lock;
    DWORD neverSaved = 0;
    object->GetFlags(kFlagNoPersist, &neverSaved);
    if (!neverSaved)
        return SaveObjectToStream(object, kCopyAll, out);
    object->SetFlags(kFlagNoPersist, 0);
    HRESULT hr = SaveObjectToStream(object, kCopyAll, out);
    object->SetFlags(kFlagNoPersist, kFlagNoPersist);
    if (SUCCEEDED(hr))
        hr = AddTopRecordFlags(out.Get(), kFlagNoPersist);
    if (FAILED(hr))
        out = nullptr;
    return hr;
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
        if (HRESULT hr = state == State::Present ? SaveCreatedObject(object, stream_)
                                                 : SaveObjectToStream(object, kCopyAll, stream_);
            FAILED(hr))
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
