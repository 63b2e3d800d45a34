// The root's event raisers: one per kind of event, each building the record
// and handing it to the dispatch, or to the recorder while the root records.
#include "events/EventDispatch.h"
#include "events/EventRecorder.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"
#include "com/BestEffort.h"

#include <utility>

namespace kinovane {

namespace {

// Folds delivery and prevention into one result. A failed delivery passes through unchanged. After
// S_OK, preventDefault 1 gives S_OK and 0 gives E_FAIL, so an E_FAIL can mean either that nobody
// prevented the default or that the object is not registered.
HRESULT PreventedOrFailed(HRESULT delivered, const tagVornEvent& event) noexcept
{
    if (FAILED(delivered))
        return delivered;
    return event.preventDefault ? S_OK : E_FAIL;
}

} // namespace

// ---- Tree changes ----

std::optional<HRESULT> CUserClassRoot::Unheard(DWORD type, CUserObject* object) const noexcept
{
    // The block is asked first, so a blocked root answers E_FAIL even for a type nobody listens
    // to. Both callers hold the tree lock here.
    if (blockCount_ > 0)
        return E_FAIL;
    // An empty optional tells the caller to go on and raise the event; a value is the caller's
    // final answer.
    if (MayHear(type))
        return std::nullopt;
    // A queued event answers S_OK; a delivered one E_FAIL for a stranger.
    if (recordDepth_ > 0)
        return S_OK;
    // The same test as IsRegistered in the dispatch, so skipping an event gives the result that
    // raising it would have given. A null object counts as a stranger.
    return object && LookupID(object->ID()) == object ? S_OK : E_FAIL;
}

// The trailing arguments serve only the recorder entry of type Entry; a delivered event carries
// its data in the record instead. When BlockedOrQueued yields a result, that is the answer and
// nothing is delivered.
template <typename Entry, typename... Args>
HRESULT CUserClassRoot::RaiseOrQueue(tagVornEvent& event, CUserObject* object, Args&&... args) noexcept
{
    CTreeLockGuard lock;
    if (auto queued = BlockedOrQueued<Entry>(std::forward<Args>(args)...))
        return *queued;
    // The dispatch releases only its own hold, so one kept here would last through the listener
    // calls.
    lock.Unlock();
    return dispatch::Fire(*this, object, event, true);
}

// Asks first whether the event would be heard, so that an unheard one costs no record. The record
// is then filled without the lock, which lets the block or recording state change in between;
// RaiseOrQueue therefore asks about both again.
template <typename Entry, typename Fill, typename... Args>
HRESULT CUserClassRoot::RaiseIfHeard(DWORD type, CUserObject* object, Fill&& fill, Args&&... args) noexcept
{
    {
        CTreeLockGuard lock;
        if (auto skipped = Unheard(type, object))
            return *skipped;
    }
    tagVornEvent event = MakeEvent(tagVornEventType(type), object);
    // The fill has to follow MakeEvent, which starts from a zeroed record.
    fill(event);
    return RaiseOrQueue<Entry>(event, object, std::forward<Args>(args)...);
}

HRESULT CUserClassRoot::FireConstructor(CUserObject* parent, CUserObject* object, DWORD flags) noexcept
{
    // The object is passed twice: once as the subject of the event, and once among the trailing
    // arguments, whose order is that of the recorder entry. The lambda may capture by reference
    // because it runs before this call returns.
    return RaiseIfHeard<CConstructorEventEntry>(
        eventConstructor, object,
        [&](tagVornEvent& event) {
            event.construct = {AsInterface(parent), flags};
        },
        parent, object, flags);
}

HRESULT CUserClassRoot::FireDestructor(CUserObject* parent, CUserObject* object, DWORD flags) noexcept
{
    return RaiseIfHeard<CDestructorEventEntry>(
        eventDestructor, object,
        [&](tagVornEvent& event) {
            event.destruct = {AsInterface(parent), flags};
        },
        parent, object, flags);
}

HRESULT CUserClassRoot::FireInsert(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept
{
    return RaiseIfHeard<CInsertEventEntry>(
        eventInsert, object,
        [&](tagVornEvent& event) {
            event.insert = {AsInterface(parent), AsInterface(next)};
        },
        parent, object, next);
}

HRESULT CUserClassRoot::FireRemove(CUserObject* parent, CUserObject* object, CUserObject* next) noexcept
{
    // The bubble path follows object->Parent() at the time of dispatch, not the parent argument.
    // The parent's chain hears the removal only if the object is still linked to it then.
    return RaiseIfHeard<CRemoveEventEntry>(
        eventRemove, object,
        [&](tagVornEvent& event) {
            event.remove = {AsInterface(parent), AsInterface(next)};
        },
        parent, object, next);
}

// Uses one hold of the lock from the first check until the record is complete, and a dispatch of
// its own because two parent chains must hear the move. Once heard and not queued, it needs both
// parents registered, else E_FAIL; the neighbours may be null. Example: X moves from A to B, both
// children of R. The order is X, A, R, B, and the walk up from B stops at R, which is already in
// the chain.
HRESULT CUserClassRoot::FireMove(CUserObject* object, CUserObject* oldParent, CUserObject* oldNext,
                                 CUserObject* newParent, CUserObject* newNext) noexcept
{
    CTreeLockGuard lock;
    if (auto skipped = Unheard(eventMove, object))
        return *skipped;
    if (auto queued = BlockedOrQueued<CMoveEventEntry>(object, oldParent, oldNext, newParent, newNext))
        return *queued;
    tagVornEvent event = MakeEvent(eventMove, object);
    event.move.oldParent = AsInterface(oldParent);
    event.move.oldNext = AsInterface(oldNext);
    event.move.newParent = AsInterface(newParent);
    event.move.newNext = AsInterface(newNext);
    lock.Unlock();
    return dispatch::FireMove(*this, object, oldParent, newParent, event);
}

// Does not ask Unheard, because the parent has to learn of the refresh even when no listener wants
// the event.
HRESULT CUserClassRoot::FireRefresh(CUserObject* object, DWORD flags) noexcept
{
    CTreeLockGuard lock;
    if (auto queued = BlockedOrQueued<CRefreshEventEntry>(object, flags))
        return *queued;
    if (!object)
        return E_FAIL;
    // The parent is told under the lock and before the listeners. A queued refresh has returned
    // above and does not get here.
    if (CUserObject* parent = object->Parent())
        parent->OnChildRefreshed(object);
    tagVornEvent event = MakeEvent(eventRefresh, object);
    event.Refresh.flags = flags;
    lock.Unlock();
    return dispatch::Fire(*this, object, event, true);
}

// Goes straight to the dispatch without asking for a queue, since the caller needs the answer on
// return.
HRESULT CUserClassRoot::FireMerge(CUserObject* object, IUserObject* source, IMappingTable* table,
                                  bool* prevented) noexcept
{
    if (prevented)
        *prevented = false;
    tagVornEvent event = MakeEvent(eventMerge, object, true);
    event.merge.merging = source;
    event.merge.table = table;
    HRESULT hr = dispatch::Fire(*this, object, event, true);
    // Read even when hr is a failure: a delivery that stopped midway with E_OUTOFMEMORY may
    // already have been prevented by an earlier listener.
    if (prevented)
        *prevented = event.preventDefault != 0;
    return hr;
}

// Listeners share the caller's stream, one after another. A failure answered by a listener does
// not reach the caller, because Fire passes no place to store it; the result tells only about the
// delivery.
HRESULT CUserClassRoot::FireSerialize(CUserObject* object, IStream* stream, DWORD version, bool reading) noexcept
{
    tagVornEvent event = MakeEvent(reading ? eventDeserialize : eventSerialize, object);
    event.serialize.stream = stream;
    event.serialize.dwVersion = version;
    return dispatch::Fire(*this, object, event, true);
}

// ---- Property changes ----

HRESULT CUserClassRoot::FirePropertyChange(CUserObject* object, CUserObject* property, LONG propID, const wchar_t* name,
                                           VARIANT* newValue, VARIANT* oldValue, BOOL undo) noexcept
{
    {
        // These checks come before the undo request, so that a blocked or invalid change leaves no
        // undo unit behind.
        CTreeLockGuard lock;
        if (blockCount_ > 0)
            return E_FAIL;
        if (!object || !property || LookupID(property->ID()) != property)
            return E_FAIL;
    }
    // The unit comes first, so that undo and listeners see the change in the same order.
    if (undo)
        RequestPropertyUndo(object, property, propID, name, newValue, oldValue);
    // The undo request ran without this lock, so blocking and recording are asked again rather
    // than assumed unchanged.
    CTreeLockGuard lock;
    if (auto queued = BlockedOrQueued<CPropertyEventEntry>(object, property, propID, name, newValue, oldValue))
        return *queued;
    tagVornEvent event = MakeEvent(eventProperty, object);
    event.prop.prop = AsPropertyInterface(property);
    event.prop.propID = DWORD(propID);
    event.prop.Name = name;
    event.prop.newValue = newValue;
    event.prop.oldValue = oldValue;
    // The reference keeps the class alive between the unlock and the dispatch's own hold. An
    // object without a class ends in E_FAIL there, since FireFiltered refuses a null class.
    ComPtr<CUserObject> cls(object->ClassObject());
    lock.Unlock();
    return dispatch::FireFiltered(*this, object, cls.Get(), property, event, true);
}

HRESULT CUserClassRoot::FirePropertyChangeByName(CUserObject* object, const wchar_t* name, VARIANT* newValue,
                                                 VARIANT* oldValue, BOOL undo) noexcept
{
    if (EventsBlocked())
        return E_FAIL;
    // The reference has to last through the raise, which works with the bare pointer.
    ComPtr<CUserObject> property = PropertyByName(object, name);
    if (!property)
        return E_FAIL;
    return FirePropertyChange(object, property.Get(), LONG(property->ID()), name, newValue, oldValue, undo);
}

// ---- Value requests and method calls ----

namespace {

// Shared by the get and set requests. The record points at the caller's VARIANT, so what a
// listener writes there is what the caller finds afterwards.
HRESULT FireValueRequest(CUserClassRoot& root, tagVornEventType type, CUserObject* object, CUserObject* property,
                         const wchar_t* name, VARIANT* value, bool* prevented) noexcept
{
    if (prevented)
        *prevented = false;
    if (!object)
        return E_FAIL;
    tagVornEvent event = MakeEvent(type, object, true);
    if (type == eventGetValue)
        event.get = {AsPropertyInterface(property), name, value};
    else
        event.set = {AsPropertyInterface(property), name, value};
    // Held past the lock for the same reason as in FirePropertyChange.
    ComPtr<CUserObject> cls;
    {
        CTreeLockGuard lock;
        cls = ComPtr<CUserObject>(object->ClassObject());
    }
    HRESULT hr = dispatch::FireFiltered(root, object, cls.Get(), property, event, true);
    if (prevented)
        *prevented = event.preventDefault != 0;
    return hr;
}

} // namespace

HRESULT CUserClassRoot::FireGetValue(CUserObject* object, CUserObject* property, const wchar_t* name, VARIANT* value,
                                     bool* prevented) noexcept
{
    return FireValueRequest(*this, eventGetValue, object, property, name, value, prevented);
}

HRESULT CUserClassRoot::FireSetValue(CUserObject* object, CUserObject* property, const wchar_t* name, VARIANT* value,
                                     bool* prevented) noexcept
{
    return FireValueRequest(*this, eventSetValue, object, property, name, value, prevented);
}

// The caller chooses the class whose listeners are asked, which need not be the object's own, and
// the method serves as the filter object. If either is null or unregistered, the dispatch answers
// E_FAIL.
HRESULT CUserClassRoot::FireMethodCall(CUserObject* object, CUserObject* cls, CUserObject* method, const wchar_t* name,
                                       VARIANT* params, LONG numParams, VARIANT* returnValues, LONG numReturnValues,
                                       bool* prevented, HRESULT* ownFailure) noexcept
{
    if (prevented)
        *prevented = false;
    // The dispatch stores a failure only while this value is a success, so an old failure left
    // here would hide the new one. If the method's own listeners answer S_OK, E_FAIL, E_ABORT, the
    // caller gets E_FAIL.
    if (ownFailure)
        *ownFailure = S_OK;
    // A method call announces no prevention and still honours it.
    tagVornEvent event = MakeEvent(eventMethodCall, object);
    ComPtr<IUserClass> classFace;
    // A class without this interface leaves classObj null and the event is raised all the same.
    // classFace must outlive the delivery, as the record holds only a bare pointer.
    if (cls)
        BestEffort(cls->QueryInterface(IID_PPV_ARGS(classFace.put())));
    event.method.Name = name;
    event.method.classObj = classFace.Get();
    event.method.methodObj = AsInterface(method);
    event.method.numParams = numParams;
    event.method.paramValues = params;
    event.method.numRetVals = numReturnValues;
    event.method.returnValues = returnValues;
    HRESULT hr = dispatch::FireFiltered(*this, object, cls, method, event, true, ownFailure);
    if (prevented)
        *prevented = event.preventDefault != 0;
    return hr;
}

// ---- Events the views raise ----

namespace {

// Delivers on an object of the root, bubbling; E_FAIL when it is not registered there.
HRESULT DeliverForView(CUserClassRoot& root, IUserObject* pobj, tagVornEvent& event) noexcept
{
    ComPtr<CUserObject> object;
    {
        CTreeLockGuard lock;
        object = ComPtr<CUserObject>(root.Resolve(pobj));
    }
    if (!object)
        return E_FAIL;
    // The raisers below build their records with a null object, so it is filled in here once
    // resolved. For FireEvent this replaces whatever object the caller's record named.
    event.obj = object->AsUserObject();
    return dispatch::Fire(root, object.Get(), event, true);
}

// S_OK when a listener prevented the default, else E_FAIL.
HRESULT RaiseForView(CUserClassRoot& root, IUserObject* pobj, tagVornEvent& event) noexcept
{
    // The event goes in by reference, so preventDefault is read after the delivery has run.
    return PreventedOrFailed(DeliverForView(root, pobj, event), event);
}

} // namespace

STDMETHODIMP CUserClassRoot::FireDblClick(IUserObject* pobj, LONG button) noexcept
{
    tagVornEvent event = MakeEvent(eventDblClick, nullptr, true);
    event.dblClick.button = button;
    return RaiseForView(*this, pobj, event);
}

STDMETHODIMP CUserClassRoot::FireSelChange(IUserObject* pobj, DWORD flags) noexcept
{
    if (EventsBlocked())
        return E_FAIL;
    tagVornEvent event = MakeEvent(eventSelChange, nullptr);
    event.sel.flags = flags;
    // Answers with the delivery's own result, not with prevention: S_OK also when nobody listened.
    return DeliverForView(*this, pobj, event);
}

STDMETHODIMP CUserClassRoot::FireDropEffect(IUserObject* pobj, IUserObject* pdest, DWORD keys, DWORD* pEffect) noexcept
{
    if (!pEffect)
        return E_POINTER;
    *pEffect = 0;
    tagVornEvent event = MakeEvent(eventDropEffect, nullptr, true);
    event.dropEffect.dest = pdest;
    event.dropEffect.effect = 0;
    event.dropEffect.keys = keys;
    // The effect is copied out whatever hr says. A listener that sets it to 1 without preventing
    // the default leaves *pEffect at 1 along with E_FAIL.
    const HRESULT hr = RaiseForView(*this, pobj, event);
    *pEffect = event.dropEffect.effect;
    return hr;
}

STDMETHODIMP CUserClassRoot::FireDrop(IUserObject* pobj, IUserObject* pdest, DWORD keys, DWORD effect) noexcept
{
    tagVornEvent event = MakeEvent(eventDrop, nullptr, true);
    event.drop.dest = pdest;
    // Here the effect is input only; a listener's change to it is not handed back.
    event.drop.effect = effect;
    event.drop.keys = keys;
    return RaiseForView(*this, pobj, event);
}

STDMETHODIMP CUserClassRoot::FireEvent(IUserObject* pobj, tagVornEvent* pevent) noexcept
{
    if (!pevent)
        return E_POINTER;
    // A record of another layout would be read and written past its end.
    if (pevent->size != LONG(sizeof(tagVornEvent)))
        return E_INVALIDARG;
    // A reused record may still carry the answer of an earlier raise, which would be taken for a
    // prevention now. The delivery works on the caller's record itself, so its phase, cookie and
    // answers remain there afterwards.
    pevent->preventDefault = 0;
    pevent->handled = 0;
    return RaiseForView(*this, pobj, *pevent);
}

// ---- The object operations that end here ----

STDMETHODIMP CUserObject::FirePropertyChange(IUserProperty* pprop, VARIANT* pvarNew, VARIANT* pvarOld,
                                             BOOL bUndo) noexcept
{
    if (!pprop)
        return E_INVALIDARG;
    if (!root_)
        return E_FAIL;
    ComPtr<CUserObject> property;
    // The name is copied under the lock because the raise below runs after it is released, when
    // the property's own string could change. The extra element leaves room for the terminator.
    wchar_t name[kMaxNameLength + 1];
    {
        CTreeLockGuard lock;
        property = ComPtr<CUserObject>(Resolve(pprop));
        if (!property)
            return E_FAIL;
        CopyWideN(name, int(std::size(name)), property->Name().c_str(), int(property->Name().size()));
    }
    return root_->FirePropertyChange(this, property.Get(), LONG(property->ID()), name, pvarNew, pvarOld, bUndo);
}

STDMETHODIMP CUserObject::FirePropertyChangeByName(LPCWSTR Name, VARIANT* pvarNew, VARIANT* pvarOld,
                                                   BOOL bUndo) noexcept
{
    // An object without a root has no listeners to reach and no recorder, hence E_FAIL.
    return root_ ? root_->FirePropertyChangeByName(this, Name, pvarNew, pvarOld, bUndo) : E_FAIL;
}

STDMETHODIMP CUserObject::Refresh(DWORD flags) noexcept
{
    return root_ ? root_->FireRefresh(this, flags) : E_FAIL;
}

} // namespace kinovane
