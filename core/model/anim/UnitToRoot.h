// What every key-edit undo unit shares: its description, finding its list
// again through the tree's root by object ID, the walk over a list's keys,
// and the hand-over of a new unit to the undo stack of the tree that holds
// the edited list.
#pragma once

#include "Kinovane_h.h"
#include "UndoUnitSink.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "undo/UndoDescription.h"
#include "undo/UndoUnits.h"

#include <new>
#include <string>

namespace kinovane {

// The base of a unit over one list of interface `List` (IKeyFrameList or
// IMeshKeyList). A unit never holds its list: a list removed and brought
// back by another step is found again.
template <class List>
class CKeyEditUnit : public CComObject<IOleUndoUnit> {
public:
    STDMETHODIMP GetDescription(BSTR* pBstr) noexcept override
    {
        if (!pBstr)
            return E_POINTER;
        return CopyUnitDescription(description_, pBstr);
    }
    STDMETHODIMP GetUnitType(CLSID*, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

protected:
    // Keeps the root of `object`, the ID of `list` and the text; E_FAIL
    // without a root or a list.
    HRESULT Bind(IUserObject* object, IUnknown* list, const wchar_t* description) noexcept
    {
        root_ = RootObjectOf(object);
        listId_ = ObjectIdOf(list);
        if (!root_ || !list || listId_ == kNoObjectID)
            return E_FAIL;
        try {
            description_ = description ? description : L"";
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // Runs `change(list)` when the list still exists; S_OK either way, as a
    // unit whose list is gone does nothing.
    template <class Change>
    HRESULT OnList(Change&& change) noexcept
    {
        return ComBoundary([&]() -> HRESULT {
            if (ComPtr<List> list = FindList())
                change(list.Get());
            return S_OK;
        });
    }
    // The list as it is now; null when it is gone.
    ComPtr<List> FindList() const noexcept
    {
        ComPtr<IUserObject> object = LookupObject(root_.Get(), listId_);
        ComPtr<List> list;
        if (object && FAILED(object.As(&list)))
            list = nullptr;
        return list;
    }

private:
    std::wstring description_;
    DWORD listId_ = kNoObjectID;
    ComPtr<IUserObject> root_;
};

// Calls `visit(frame)` for every key of a key list or mesh-key list, in
// frame order.
template <class List, class Visit>
void ForEachKeyFrame(List* list, Visit&& visit)
{
    LONG frame = -1;
    for (list->GetFirstFrame(&frame); frame >= 0;) {
        visit(frame);
        LONG next = -1;
        if (FAILED(list->GetNextFrame(frame, &next)) || next <= frame)
            break;
        frame = next;
    }
}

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
