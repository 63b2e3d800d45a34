// What the undo units share: finding objects by ID through their root and
// keeping object streams in memory.
#include "undo/UndoUnits.h"

#include "streams/GrowingStream.h"
#include "StreamHelpers.h"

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
