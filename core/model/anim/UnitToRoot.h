// Hands a new key-edit undo unit to the undo stack of the tree that holds the
// edited list: the steps every key and mesh-key unit shares.
#pragma once

#include "Kinovane_h.h"
#include "UndoUnitSink.h"
#include "com/ComPtr.h"
#include "undo/UndoUnits.h"

#include <new>

namespace kinovane {

// Makes a `Unit`, lets `init` record into it and hands it to the undo sink of
// the root of `object`. Nothing is made without a root that takes units; a
// failed recording discards the unit; a unit the sink refuses is destroyed
// with the last reference here.
template <class Unit, class Init>
HRESULT AddUnitToRoot(IUserObject* object, Init&& init) noexcept
{
    ComPtr<IUserObject> root = RootObjectOf(object);
    ComPtr<IUndoUnitSink> sink;
    if (!root || FAILED(root.As(&sink)))
        return E_FAIL;
    ComPtr<Unit> unit;
    unit.Attach(new (std::nothrow) Unit());
    if (!unit)
        return E_OUTOFMEMORY;
    if (HRESULT hr = init(*unit.Get()); FAILED(hr))
        return hr;
    return sink->AddUndoUnit(unit.Get());
}

} // namespace kinovane
