// What the undo units share: finding objects by ID through their root and
// keeping object streams in memory.
#include "UndoUnits.h"

namespace kinovane {

// Null, an object without IUserObject and a failing GetID all give kNoObjectID.
DWORD ObjectIdOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    DWORD id = kNoObjectID;
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(user.put()))) && FAILED(user->GetID(&id)))
        id = kNoObjectID;
    return id;
}

// Returns null for a missing root, for kNoObjectID and for a failed lookup, so callers need one
// test only.
ComPtr<IUserObject> LookupObject(IUserObject* root, DWORD id) noexcept
{
    ComPtr<IUserObject> found;
    if (root && id != kNoObjectID && FAILED(root->GetObjectByID(id, found.put())))
        found = nullptr;
    return found;
}

ComPtr<IUserObject> RootObjectOf(IUserObject* object) noexcept
{
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> rootObject;
    // GetRoot may succeed and still give no root, hence the second test.
    if (object && SUCCEEDED(object->GetRoot(root.put())) && root)
        root.As(&rootObject);
    return rootObject;
}

HRESULT NewMemoryStream(ComPtr<IStream>& out) noexcept
{
    // TRUE ties the memory block to the stream: the last release frees it.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, out.put());
    return SUCCEEDED(hr) && !out ? E_OUTOFMEMORY : hr;
}

// `out` is cleared first and filled only after every step succeeded, so a failure never leaves a
// half-written stream.
HRESULT SaveObjectToStream(IUserObject* object, DWORD copyFlags, ComPtr<IStream>& out) noexcept
{
    out = nullptr;
    ComPtr<IStream> stream;
    if (HRESULT hr = NewMemoryStream(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = object->CopyToStream(stream.Get(), copyFlags); FAILED(hr))
        return hr;
    // Writing leaves the position at the end; without the rewind a reader would find nothing.
    const LARGE_INTEGER start{};
    if (HRESULT hr = stream->Seek(start, STREAM_SEEK_SET, nullptr); FAILED(hr))
        return hr;
    out = std::move(stream);
    return S_OK;
}

} // namespace kinovane
