// The base through which the program's own objects listen to object-model
// events: onEvent hands each event kind to its handler, and insertions and
// removals of whole subtrees are walked object by object. A concrete class
// brings its reference count and interface lookup, overrides the handlers
// it needs and keeps E_NOTIMPL for the rest.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

class CEventSinkBase : public IKinovaneEvents {
public:
    // The handler of the event's type; E_FAIL for a type without one.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    virtual HRESULT OnConstructor(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnDestructor(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnInsert(tagVornEvent* event) noexcept;
    virtual HRESULT OnRemove(tagVornEvent* event) noexcept;
    virtual HRESULT OnMove(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnProperty(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnMethodCall(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnCustom(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnRefresh(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnMerge(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnGetValue(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnSetValue(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnRender(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnDropEffect(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnDrop(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnSelChange(tagVornEvent*) noexcept { return E_NOTIMPL; }
    virtual HRESULT OnDblClick(tagVornEvent*) noexcept { return E_NOTIMPL; }

    // Pre-order: the object, then each child's subtree (children with no "next").
    virtual HRESULT InsertTree(IUserObject* parent, IUserObject* object, IUserObject* next, DWORD cookie) noexcept;
    virtual HRESULT InsertObject(IUserObject*, IUserObject*, IUserObject*, DWORD) noexcept { return E_NOTIMPL; }
    // Post-order: each child's subtree, first to last, then the object.
    virtual HRESULT RemoveTree(IUserObject* parent, IUserObject* object, DWORD cookie) noexcept;
    virtual HRESULT RemoveObject(IUserObject*, IUserObject*, DWORD) noexcept { return E_NOTIMPL; }

protected:
    virtual ~CEventSinkBase() = default;
};

} // namespace kinovane
