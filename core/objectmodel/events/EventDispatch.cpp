#include "events/EventDispatch.h"

#include "tree/HeldSnapshot.h"
#include "events/ListenerRecords.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

tagVornEvent MakeEvent(tagVornEventType type, CUserObject* object, bool canPreventDefault) noexcept
{
    tagVornEvent event{};
    event.size = sizeof(tagVornEvent);
    event.type = type;
    event.phase = SOURCE_PHASE;
    event.canPreventDefault = canPreventDefault ? 1 : 0;
    event.obj = AsInterface(object);
    return event;
}

IUserObject* AsInterface(CUserObject* object) noexcept
{
    return object ? object->AsUserObject() : nullptr;
}

IUserProperty* AsPropertyInterface(CUserObject* property) noexcept
{
    ComPtr<IUserProperty> face;
    if (!property || FAILED(property->QueryInterface(IID_PPV_ARGS(face.put()))))
        return nullptr;
    return face.Get();
}

ComPtr<CUserObject> PropertyByName(CUserObject* object, const wchar_t* name) noexcept
{
    ComPtr<IUserProperty> property;
    if (!object || FAILED(object->AsUserObject()->GetPropertyByName(name, property.put())))
        return nullptr;
    CTreeLockGuard lock;
    return ComPtr<CUserObject>(object->Resolve(property.Get()));
}

namespace dispatch {
namespace {

using ObjectSnapshot = CHeldSnapshot<CUserObject>;
using RecordSnapshot = CHeldSnapshot<CListenerRecord>;

bool IsRegistered(CUserClassRoot& root, CUserObject* object) noexcept
{
    return object && root.LookupID(object->ID()) == object;
}

// Under the lock.
HRESULT CollectListeners(CUserObject* object, const ListenerQuery& query, RecordSnapshot& out) noexcept
{
    const CListenerLists* lists = object->ListenerLists();
    for (CListenerRecord* record = lists ? lists->own : nullptr; record; record = record->nextInList)
        if (record->Matches(query) && !out.Add(record))
            return E_OUTOFMEMORY;
    return S_OK;
}

// The classes whose class listeners an instance of `cls` reaches, in the
// order they are asked; "Instance" ends the list once, also for an object
// without a class. Under the lock.
HRESULT CollectHierarchy(CUserObject* cls, CUserObject* instanceClass, ObjectSnapshot& out) noexcept
{
    if (cls)
        if (HRESULT hr = cls->WalkClassHierarchy(
                [&out](CUserObject* visited) { return out.Add(visited) ? S_OK : E_OUTOFMEMORY; });
            FAILED(hr))
            return hr;
    if (instanceClass && out.Last() != instanceClass && !out.Add(instanceClass))
        return E_OUTOFMEMORY;
    return S_OK;
}

// What a delivery learns from its listeners' answers: the first failure of a
// listener registered for the event's filter object (a method's own
// listener), when the caller asks for it.
struct ListenerAnswers {
    CUserObject* filter = nullptr;
    HRESULT* firstFailure = nullptr;
};

void CallListeners(const RecordSnapshot& records, tagVornEvent& event, const ListenerAnswers& answers) noexcept
{
    for (size_t i = 0; i < records.Count(); ++i) {
        event.cookie = records[i]->Cookie();
        const HRESULT hr = records[i]->Listener()->onEvent(&event);
        if (FAILED(hr) && answers.firstFailure && SUCCEEDED(*answers.firstFailure) && answers.filter &&
            records[i]->Filter() == answers.filter)
            *answers.firstFailure = hr;
    }
}

// Delivery at one object; a null `cls` stands for the object's own class.
HRESULT DeliverToObject(CUserObject* object, CUserObject* cls, ListenerQuery query, tagVornEvent& event,
                        const ListenerAnswers& answers = {}) noexcept
{
    ObjectSnapshot classes;
    RecordSnapshot own;
    {
        CTreeLockGuard lock;
        CUserClassRoot* root = object->Root();
        query.wanted = ltInstance;
        if (FAILED(
                CollectHierarchy(cls ? cls : object->ClassObject(), root ? root->InstanceClass() : nullptr, classes)) ||
            FAILED(CollectListeners(object, query, own)))
            return E_OUTOFMEMORY;
    }
    event.phase = query.phase;
    event.handled = 0;
    query.wanted = ltClass;
    // Handled is asked per class: every listener of the class that handled
    // the event still hears it, the classes after it do not.
    for (size_t i = 0; i < classes.Count() && !event.handled; ++i) {
        RecordSnapshot records;
        {
            CTreeLockGuard lock;
            if (FAILED(CollectListeners(classes[i], query, records)))
                return E_OUTOFMEMORY;
        }
        CallListeners(records, event, answers);
    }
    // The object's own listeners hear the event even when a class listener handled it.
    CallListeners(own, event, answers);
    return S_OK;
}

// The object first (source phase), then the rest (bubble phase).
HRESULT DeliverAlong(const ObjectSnapshot& chain, CUserObject* cls, ListenerQuery query, tagVornEvent& event,
                     const ListenerAnswers& answers = {}) noexcept
{
    for (size_t i = 0; i < chain.Count(); ++i) {
        query.phase = i == 0 ? SOURCE_PHASE : BUBBLE_PHASE;
        if (HRESULT hr = DeliverToObject(chain[i], cls, query, event, answers); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Under the lock.
bool AddWithAncestors(ObjectSnapshot& chain, CUserObject* object, bool ancestors) noexcept
{
    if (!chain.Add(object))
        return false;
    if (ancestors)
        for (CUserObject* up = object->Parent(); up; up = up->Parent())
            if (!chain.Add(up))
                return false;
    return true;
}

} // namespace

HRESULT Fire(CUserClassRoot& root, CUserObject* object, tagVornEvent& event, bool bubble) noexcept
{
    ObjectSnapshot chain;
    {
        CTreeLockGuard lock;
        if (!IsRegistered(root, object))
            return E_FAIL;
        if (!root.MayHear(DWORD(event.type)))
            return S_OK;
        if (!AddWithAncestors(chain, object, bubble))
            return E_OUTOFMEMORY;
    }
    ListenerQuery query;
    query.type = DWORD(event.type);
    return DeliverAlong(chain, nullptr, query, event);
}

HRESULT FireFiltered(CUserClassRoot& root, CUserObject* object, CUserObject* cls, CUserObject* filter,
                     tagVornEvent& event, bool bubble, HRESULT* filterListenerFailure) noexcept
{
    ObjectSnapshot chain;
    ObjectSnapshot held;
    {
        CTreeLockGuard lock;
        if (!IsRegistered(root, object) || !IsRegistered(root, cls) || !IsRegistered(root, filter))
            return E_FAIL;
        if (!root.MayHear(DWORD(event.type)))
            return S_OK;
        if (!held.Add(cls) || !held.Add(filter) || !AddWithAncestors(chain, object, bubble))
            return E_OUTOFMEMORY;
    }
    ListenerQuery query;
    query.type = DWORD(event.type);
    query.filtered = true;
    query.filter = filter;
    // Ancestors ask the class listeners of the source object's hierarchy, not their own.
    return DeliverAlong(chain, cls, query, event, {filter, filterListenerFailure});
}

HRESULT FireMove(CUserClassRoot& root, CUserObject* object, CUserObject* oldParent, CUserObject* newParent,
                 tagVornEvent& event) noexcept
{
    ObjectSnapshot chain;
    {
        CTreeLockGuard lock;
        if (!IsRegistered(root, object) || !IsRegistered(root, oldParent) || !IsRegistered(root, newParent))
            return E_FAIL;
        if (!root.MayHear(DWORD(event.type)))
            return S_OK;
        if (!chain.Add(object) || !AddWithAncestors(chain, oldParent, true))
            return E_OUTOFMEMORY;
        for (CUserObject* up = newParent; up && !chain.Contains(up); up = up->Parent())
            if (!chain.Add(up))
                return E_OUTOFMEMORY;
    }
    ListenerQuery query;
    query.type = DWORD(event.type);
    return DeliverAlong(chain, nullptr, query, event);
}

HRESULT DeliverAlone(CUserObject* object, tagVornEvent& event) noexcept
{
    ListenerQuery query;
    query.type = DWORD(event.type);
    query.phase = SOURCE_PHASE;
    return DeliverToObject(object, nullptr, query, event);
}

} // namespace dispatch
} // namespace kinovane
