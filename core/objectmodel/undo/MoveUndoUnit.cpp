// A move of an object between two places.
#include "undo/UndoUnits.h"

namespace kinovane {

HRESULT CMoveUndoUnit::Init(std::wstring description, IUserObject* object, IUserObject* oldParent, IUserObject* oldNext,
                            IUserObject* newParent, IUserObject* newNext) noexcept
{
    root_ = RootObjectOf(object);
    if (!root_ || !oldParent || !newParent)
        return E_FAIL;
    object_ = ComPtr<IUserObject>(object);
    current_ = {ObjectIdOf(newParent), ObjectIdOf(newNext)};
    other_ = {ObjectIdOf(oldParent), ObjectIdOf(oldNext)};
    description_ = std::move(description);
    return S_OK;
}

STDMETHODIMP CMoveUndoUnit::Do(IOleUndoManager*) noexcept
{
    ComPtr<IUserObject> parent = LookupObject(root_.Get(), other_.parentId);
    if (!parent)
        return E_FAIL;
    // A next sibling that is gone appends; the held object is looked up by its
    // ID, so a removed and restored object (a new record) is still found.
    ComPtr<IUserObject> object = LookupObject(root_.Get(), ObjectIdOf(object_.Get()));
    if (!object)
        return E_FAIL;
    ComPtr<IUserObject> next = LookupObject(root_.Get(), other_.nextId);
    if (HRESULT hr = parent->MoveChild(object.Get(), next.Get()); FAILED(hr))
        return hr;
    std::swap(current_, other_);
    return S_OK;
}

} // namespace kinovane
