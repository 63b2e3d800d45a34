/*
 * Sorts incoming events by type and turns an insertion or removal of one object into a report for
 * each object of its subtree. The event's handler unpacks the parent, object and cookie, then
 * InsertTree or RemoveTree recurses through ForEachChild and calls InsertObject or RemoveObject on
 * the way.
 */
#include "EventSinkBase.h"

#include "com/ComPtr.h"

namespace kinovane {

namespace {

// Calls visit on each child of object in order; each child's reference
// goes when its turn is over.
template <typename Visit>
void ForEachChild(IUserObject* object, Visit&& visit) noexcept
{
    ComPtr<IUserObject> child;
    if (!object || object->GetFirstChild(child.put()) != S_OK)
        return;
    while (child) {
        visit(child.Get());
        // The next sibling is asked for only after the visit, so visit must leave the child in its
        // place among its siblings or the walk may end early.
        ComPtr<IUserObject> next;
        if (child->GetNextSibling(next.put()) != S_OK)
            break;
        child = std::move(next);
    }
}

} // namespace

STDMETHODIMP CEventSinkBase::onEvent(tagVornEvent* event) noexcept
{
    if (!event)
        return E_POINTER;
    // The whole value is compared, so a combination of two event types matches neither of them.
    switch (event->type) {
    case eventConstructor:
        return OnConstructor(event);
    case eventDestructor:
        return OnDestructor(event);
    case eventInsert:
        return OnInsert(event);
    case eventRemove:
        return OnRemove(event);
    case eventMove:
        return OnMove(event);
    case eventRefresh:
        return OnRefresh(event);
    case eventMerge:
        return OnMerge(event);
    case eventProperty:
        return OnProperty(event);
    case eventGetValue:
        return OnGetValue(event);
    case eventSetValue:
        return OnSetValue(event);
    case eventMethodCall:
        return OnMethodCall(event);
    case eventRender:
        return OnRender(event);
    case eventDropEffect:
        return OnDropEffect(event);
    case eventDrop:
        return OnDrop(event);
    case eventSelChange:
        return OnSelChange(event);
    case eventDblClick:
        return OnDblClick(event);
    case eventCustom:
        return OnCustom(event);
    default:
        return E_FAIL;
    }
}

HRESULT CEventSinkBase::OnInsert(tagVornEvent* event) noexcept
{
    return InsertTree(event->insert.parent, event->obj, event->insert.Next, event->cookie);
}

HRESULT CEventSinkBase::OnRemove(tagVornEvent* event) noexcept
{
    return RemoveTree(event->remove.parent, event->obj, event->cookie);
}

HRESULT CEventSinkBase::InsertTree(IUserObject* parent, IUserObject* object, IUserObject* next, DWORD cookie) noexcept
{
    // The result is ignored on purpose: the default InsertObject answers E_NOTIMPL, which must not
    // stop the walk.
    InsertObject(parent, object, next, cookie);
    ForEachChild(object, [&](IUserObject* child) { InsertTree(object, child, nullptr, cookie); });
    return S_OK;
}

HRESULT CEventSinkBase::RemoveTree(IUserObject* parent, IUserObject* object, DWORD cookie) noexcept
{
    // Children go first, so a handler hears of a child's removal while the parent's is still
    // unreported.
    ForEachChild(object, [&](IUserObject* child) { RemoveTree(object, child, cookie); });
    RemoveObject(parent, object, cookie);
    return S_OK;
}

} // namespace kinovane
