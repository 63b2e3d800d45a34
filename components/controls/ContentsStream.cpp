/*
 * Passes a control's state between a storage and the control by opening or creating one named
 * stream and lending it to the control for the call.
 */
#include "ContentsStream.h"

#include "com/ComPtr.h"

namespace kinovane {

HRESULT LoadFromContents(IStorage* storage, IPersistStreamInit* control) noexcept
{
    if (!storage || !control)
        return E_POINTER;
    ComPtr<IStream> stream;
    // Compound-file storages require exclusive sharing for a stream opened inside them.
    if (HRESULT hr =
            storage->OpenStream(kContentsStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put());
        FAILED(hr))
        return hr;
    return control->Load(stream.Get());
}

HRESULT SaveToContents(IStorage* storage, IPersistStreamInit* control, BOOL clearDirty) noexcept
{
    if (!storage || !control)
        return E_POINTER;
    ComPtr<IStream> stream;
    if (HRESULT hr = storage->CreateStream(kContentsStreamName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                           stream.put());
        FAILED(hr))
        return hr;
    // Nothing is committed here; for a transacted storage that step stays with the caller.
    return control->Save(stream.Get(), clearDirty);
}

} // namespace kinovane
