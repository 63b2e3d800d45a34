// The one reading of IQdCollectionEvents::Batch: each change of the batch
// goes to the receiver's own method for its kind (0 changed, 1 added,
// 2 removed); other kinds are ignored. A negative count is E_INVALIDARG and
// changes missing for a positive count E_POINTER; nothing is delivered then.
// A template over the interface and its change record, so that every layer
// that receives batches reads them alike.
#pragma once

#include <windows.h>

namespace kinovane {

template <class Receiver, class Change>
HRESULT DeliverCollectionBatch(Receiver& receiver, long count, Change* changes) noexcept
{
    if (count < 0)
        return E_INVALIDARG;
    if (count > 0 && !changes)
        return E_POINTER;
    for (long i = 0; i < count; ++i) {
        Change& change = changes[i];
        switch (change.kind) {
        case 0:
            receiver.ItemChanged(change.item, change.dispid, nullptr, &change.value, 0);
            break;
        case 1:
            receiver.ItemAdded(change.collection, change.item, 0);
            break;
        case 2:
            receiver.ItemRemoved(change.collection, change.item);
            break;
        default:
            break;
        }
    }
    return S_OK;
}

} // namespace kinovane
