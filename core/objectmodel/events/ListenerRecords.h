// Listener registrations. Every Listen call makes one record, kept in the
// listener list of the object it was made on and, when it names a filter
// object, in that object's filter list too, so that removing either object
// ends the registration.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <atomic>

namespace kinovane {

class CUserObject;

// Which records an event selects at one object.
struct ListenerQuery {
    DWORD type = 0;
    eEventPhase phase = SOURCE_PHASE;
    eListenerType wanted = ltInstance;
    // Events that carry a filter object (values, method calls, custom events)
    // reach records without a filter object and those naming the same one.
    bool filtered = false;
    CUserObject* filter = nullptr;
};

// How many registrations of one root listen to each kind of event, so that
// an event that no listener can hear is neither built, recorded nor delivered.
// Shared by the root and its records, which may outlive one another.
class CListenerCensus {
public:
    void AddRef() noexcept { ++references_; }
    void Release() noexcept
    {
        if (--references_ == 0)
            delete this;
    }
    void Count(DWORD events, LONG change) noexcept;
    // Whether some registration listens to any kind of event in `types`.
    bool MayHear(DWORD types) const noexcept;

private:
    std::atomic<LONG> references_{1};
    std::atomic<LONG> counts_[32]{};
};

class CListenerRecord {
public:
    CListenerRecord(CUserObject* object, IKinovaneEvents* listener, DWORD events, DWORD phaseMask, eListenerType type,
                    CUserObject* filter, DWORD cookie) noexcept;
    CListenerRecord(const CListenerRecord&) = delete;
    CListenerRecord& operator=(const CListenerRecord&) = delete;

    // Made with no reference: the list that takes it holds the first. A
    // delivery holds one more while it calls the listener.
    void AddRef() noexcept { ++references_; }
    void Release() noexcept;

    bool Matches(const ListenerQuery& query) const noexcept;
    // Counts the registration in its root's census until it ends.
    void JoinCensus(CListenerCensus* census) noexcept;
    void LeaveCensus() noexcept;
    DWORD Cookie() const noexcept { return cookie_; }
    CUserObject* Object() const noexcept { return object_; }
    CUserObject* Filter() const noexcept { return filter_; }
    IKinovaneEvents* Listener() const noexcept { return listener_.Get(); }

    // Links of the listener list of the object and of the filter list of the filter object.
    CListenerRecord* nextInList = nullptr;
    CListenerRecord* nextInFilterList = nullptr;

private:
    ~CListenerRecord();

    std::atomic<LONG> references_{0};
    DWORD events_;
    DWORD phaseMask_;
    eListenerType type_;
    DWORD cookie_;
    CUserObject* object_; // not held: the record lives in its list
    CUserObject* filter_; // held
    ComPtr<IKinovaneEvents> listener_;
    ComPtr<CListenerCensus> census_;
};

// The two lists an object keeps, oldest record first.
struct CListenerLists {
    CListenerRecord* own = nullptr;
    CListenerRecord* filtered = nullptr;
    // The last record of each list: a registration goes to the end of its
    // list without walking the records before it.
    CListenerRecord* ownLast = nullptr;
    CListenerRecord* filteredLast = nullptr;
};

// Ends every registration made on the object or naming it as filter object,
// as removing the object from its tree does. Under the tree lock.
void DropListenerRecords(CUserObject& object) noexcept;
// Releases the records made on an object that is being destroyed.
void ReleaseOwnListenerRecords(CUserObject& object) noexcept;

} // namespace kinovane
