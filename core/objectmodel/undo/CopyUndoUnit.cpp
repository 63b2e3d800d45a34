// A saved copy of an object's attributes, exchanged with the present ones.
#include "undo/UndoUnits.h"

#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"

namespace {

// Asks the views to redraw everything.
constexpr ULONG kMeshUpdate = 4;

} // namespace

namespace kinovane {

HRESULT CCopyUndoUnit::Init(std::wstring description, IEditCharacter* host, IUserObject* object,
                            DWORD copyFlags) noexcept
{
    if (!object)
        return E_FAIL;
    root_ = RootObjectOf(object);
    if (!root_)
        return E_FAIL;
    objectId_ = ObjectIdOf(object);
    if (HRESULT hr = SaveObjectToStream(object, copyFlags, stream_); FAILED(hr))
        return hr;
    exact_.Capture(object, (copyFlags & kCopyChildren) != 0);
    copyFlags_ = copyFlags;
    host_ = ComPtr<IEditCharacter>(host);
    description_ = std::move(description);
    return S_OK;
}

// Reading a copy adds the stream's children to those present: the step puts
// back the children it saved, so the present ones make room first.
HRESULT CCopyUndoUnit::Exchange(IUserObject* object, IStream* saved) noexcept
{
    if (copyFlags_ & kCopyChildren)
        if (HRESULT hr = object->RemoveAll(); FAILED(hr))
            return hr;
    return object->CopyAttributesFromStream(saved, copyFlags_);
}

STDMETHODIMP CCopyUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IUserObject> object = LookupObject(root_.Get(), objectId_);
    if (!object)
        return E_FAIL;
    ComPtr<IStream> present;
    if (HRESULT hr = SaveObjectToStream(object.Get(), copyFlags_, present); FAILED(hr))
        return hr;
    const bool children = (copyFlags_ & kCopyChildren) != 0;
    CExactStates presentExact;
    presentExact.Capture(object.Get(), children);
    if (HRESULT hr = RewindStream(stream_.Get()); FAILED(hr))
        return hr;
    if (HRESULT hr = Exchange(object.Get(), stream_.Get()); FAILED(hr)) {
        // The saved children are read into an empty list: what stood there
        // before comes back rather than nothing.
        if (SUCCEEDED(RewindStream(present.Get())))
            Exchange(object.Get(), present.Get());
        return hr;
    }
    exact_.Restore(object.Get(), children);
    stream_ = std::move(present);
    exact_ = std::move(presentExact);
    if (host_)
        host_->UpdateMesh(nullptr, kMeshUpdate);
    return S_OK;
}

void CCopyUndoUnit::Clear() noexcept
{
    objectId_ = kNoObjectID;
    copyFlags_ = 0;
    stream_ = nullptr;
    exact_ = {};
    root_ = nullptr;
    host_ = nullptr;
}

} // namespace kinovane
