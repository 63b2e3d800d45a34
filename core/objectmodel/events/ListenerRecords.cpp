// Listener records and the IUserObject operations that make and end them.
#include "events/ListenerRecords.h"

#include "tree/Locks.h"
#include "classes/UserClassRoot.h"
#include "com/HeldReference.h"

namespace kinovane {

// Makes, matches and ends listener registrations. Listen links one record into the list of its
// object and, if a filter object is named, into that object's list too, then counts it in the
// root's census. StopListening and the removal of either object undo all of this through
// UnlinkAndRelease. The lists are changed under the tree lock, and both lists together own a
// single reference to the record.
CListenerRecord::CListenerRecord(CUserObject* object, IKinovaneEvents* listener, DWORD events, DWORD phaseMask,
                                 eListenerType type, CUserObject* filter, DWORD cookie) noexcept
    : events_(events), phaseMask_(phaseMask), type_(type), cookie_(cookie), object_(object), filter_(filter),
      listener_(listener)
{
    // Ending a registration reaches into the lists of the filter object, so the record keeps that
    // object alive until its own destructor.
    NewReference(filter_);
}

CListenerRecord::~CListenerRecord()
{
    ReleaseReference(filter_);
}

void CListenerRecord::Release() noexcept
{
    if (--references_ == 0)
        delete this;
}

bool CListenerRecord::Matches(const ListenerQuery& query) const noexcept
{
    if (!(query.type & events_) || !(DWORD(query.phase) & phaseMask_) || type_ != query.wanted)
        return false;
    // In a filtered query, a record without a filter object matches whatever object the event
    // names. A record with one matches only the same object.
    return !query.filtered || !filter_ || filter_ == query.filter;
}

// Each set bit has its own counter: events of 5 changes counters 0 and 2. Leaving must pass the
// same mask as joining, or the counters drift.
void CListenerCensus::Count(DWORD events, LONG change) noexcept
{
    for (int bit = 0; bit < 32; ++bit)
        if (events & (1u << bit))
            counts_[bit] += change;
}

// Each step clears the lowest set bit, so 12 looks at counters 2 and 3 and stops. A mask of 0
// gives false.
bool CListenerCensus::MayHear(DWORD types) const noexcept
{
    // Only the bits asked about: an event names one type, and every object
    // the tree makes asks before it raises its events.
    for (DWORD rest = types; rest; rest &= rest - 1)
        if (counts_[std::countr_zero(rest)] > 0)
            return true;
    return false;
}

void CListenerRecord::JoinCensus(CListenerCensus* census) noexcept
{
    // A set census_ marks the record as counted, so a second call cannot count it twice.
    if (!census || census_)
        return;
    census_ = ComPtr<CListenerCensus>(census);
    census_->Count(events_, 1);
}

void CListenerRecord::LeaveCensus() noexcept
{
    if (census_)
        census_->Count(events_, -1);
    census_ = nullptr;
}

namespace {

// The member pointer chooses which of the record's two links is followed, so one walk serves both
// lists. A record that is not in the list leaves it unchanged.
void Unlink(CListenerRecord*& head, CListenerRecord* record, CListenerRecord* CListenerRecord::*link) noexcept
{
    for (CListenerRecord** at = &head; *at; at = &((*at)->*link)) {
        if (*at == record) {
            *at = record->*link;
            record->*link = nullptr;
            return;
        }
    }
}

void Append(CListenerRecord*& head, CListenerRecord* record, CListenerRecord* CListenerRecord::*link) noexcept
{
    CListenerRecord** at = &head;
    while (*at)
        at = &((*at)->*link);
    *at = record;
}

// Takes the record out of both lists and drops the list's reference.
void UnlinkAndRelease(CUserObject& object, CListenerRecord* record) noexcept
{
    // A record exists only in lists that were made for it.
    Unlink(object.ListenerLists()->own, record, &CListenerRecord::nextInList);
    if (CUserObject* filter = record->Filter())
        Unlink(filter->ListenerLists()->filtered, record, &CListenerRecord::nextInFilterList);
    // A delivery may still hold the record, so the count ends here with the registration and not
    // in the destructor.
    record->LeaveCensus();
    // This must come last, since it may delete the record.
    ReleaseReference(record);
}

} // namespace

STDMETHODIMP CUserObject::Listen(IKinovaneEvents* plistener, DWORD events, DWORD Filter, eListenerType type,
                                 IUserObject* pfilterObj, DWORD* pCookie) noexcept
{
    if (!pCookie)
        return E_POINTER;
    *pCookie = 0;
    CTreeLockGuard lock;
    if (!plistener || events == 0)
        return E_INVALIDARG;
    // Class listeners live on class objects and hear the instances of the class.
    if (type == ltClass && !IsClassObject())
        return E_INVALIDARG;
    CUserObject* filter = nullptr;
    // A filter object that cannot be resolved is refused. Going on without it would make a
    // registration that hears everything.
    if (pfilterObj && !(filter = ResolveLocal(pfilterObj)))
        return E_INVALIDARG;
    if (!root_)
        return E_FAIL;
    // Both objects get their lists before the record exists, so a failure here leaves nothing to
    // unlink.
    if (!MakeExtras() || (filter && !filter->MakeExtras()))
        return E_OUTOFMEMORY;
    auto* record =
        new (std::nothrow) CListenerRecord(this, plistener, events, Filter, type, filter, root_->TakeListenerCookie());
    if (!record)
        return E_OUTOFMEMORY;
    // The record starts with a count of 0. This is the reference that UnlinkAndRelease gives back.
    NewReference(record);
    Append(extras_->listeners.own, record, &CListenerRecord::nextInList);
    if (filter)
        Append(filter->extras_->listeners.filtered, record, &CListenerRecord::nextInFilterList);
    record->JoinCensus(root_->ListenerCensus());
    *pCookie = record->Cookie();
    return S_OK;
}

STDMETHODIMP CUserObject::StopListening(DWORD cookie) noexcept
{
    CTreeLockGuard lock;
    for (CListenerRecord* record = extras_ ? extras_->listeners.own : nullptr; record; record = record->nextInList) {
        if (record->Cookie() == cookie) {
            // The record may be deleted by this call, so the loop must not go on to its next link.
            UnlinkAndRelease(*this, record);
            return S_OK;
        }
    }
    return E_FAIL;
}

void ReleaseOwnListenerRecords(CUserObject& object) noexcept
{
    CTreeLockGuard lock;
    CListenerLists* lists = object.ListenerLists();
    while (lists && lists->own)
        UnlinkAndRelease(object, lists->own);
}

void DropListenerRecords(CUserObject& object) noexcept
{
    CTreeLockGuard lock;
    // Registrations filtered by this object end as their owners would end them.
    CListenerLists* lists = object.ListenerLists();
    while (lists && lists->filtered) {
        CListenerRecord* record = lists->filtered;
        CUserObject* owner = record->Object();
        // If the owner cannot end the registration and it is still at the head, it is unlinked
        // here. Otherwise the loop would meet the same record for ever.
        if (FAILED(owner->StopListening(record->Cookie())) && lists->filtered == record)
            UnlinkAndRelease(*owner, record);
    }
    ReleaseOwnListenerRecords(object);
}

} // namespace kinovane
