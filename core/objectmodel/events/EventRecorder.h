// The queue of a root that records events: every event, undo request and
// removal step raised while the root records is kept here in the order it
// arose and runs again, in that order, when the outermost recording ends.
// Entries come from one fixed-block pool per kind and are all released
// together when the recorder is destroyed after its replay.
#pragma once

#include "tree/FixedBlockPool.h"
#include "events/RecorderEntries.h"

#include <tuple>
#include <utility>

namespace kinovane {

class CEventRecorder {
public:
    CEventRecorder() noexcept = default;
    CEventRecorder(const CEventRecorder&) = delete;
    CEventRecorder& operator=(const CEventRecorder&) = delete;

    // Queues an entry of the kind with the arguments of its root operation.
    // E_OUTOFMEMORY when its pool cannot grow: the event or unit is lost.
    template <typename Entry, typename... Args>
    HRESULT Append(Args&&... args) noexcept
    {
        Entry* entry = std::get<Pool<Entry>>(pools_).Allocate();
        if (!entry)
            return E_OUTOFMEMORY;
        if (HRESULT hr = entry->Fill(std::forward<Args>(args)...); FAILED(hr))
            return hr;
        (tail_ ? tail_->next : head_) = entry;
        tail_ = entry;
        return S_OK;
    }

    // The entry queued last (null when none is), to find later what was
    // queued after it.
    CRecordedEntry* Tail() const noexcept { return tail_; }
    // How many undo requests and removal steps were queued after the mark
    // (from the first entry when the mark is null).
    size_t EntriesOtherThanEventsAfter(const CRecordedEntry* mark) const noexcept;
    // Queues an entry right after the mark (first when the mark is null).
    template <typename Entry, typename... Args>
    HRESULT InsertAfter(CRecordedEntry* mark, Args&&... args) noexcept
    {
        Entry* entry = std::get<Pool<Entry>>(pools_).Allocate();
        if (!entry)
            return E_OUTOFMEMORY;
        if (HRESULT hr = entry->Fill(std::forward<Args>(args)...); FAILED(hr))
            return hr;
        CRecordedEntry*& link = mark ? mark->next : head_;
        entry->next = link;
        link = entry;
        if (tail_ == mark)
            tail_ = entry;
        return S_OK;
    }

    // Runs the entries from the first queued to the last. With events
    // blocked only the listener notifications are left out.
    void Replay(CUserClassRoot& root, bool eventsBlocked) noexcept;

private:
    template <typename Entry>
    using Pool = CFixedBlockPool<Entry, Entry::kPerBlock>;

    std::tuple<Pool<CUndoGroupBeginEntry>, Pool<CUndoGroupEndEntry>, Pool<CUndoUnitEntry>, Pool<CCreateUndoEntry>,
               Pool<CRemoveUndoEntry>, Pool<CPropertyUndoEntry>, Pool<CDetachEntry>, Pool<CConstructorEventEntry>,
               Pool<CDestructorEventEntry>, Pool<CPropertyEventEntry>, Pool<CCustomEventEntry>, Pool<CInsertEventEntry>,
               Pool<CRemoveEventEntry>, Pool<CMoveEventEntry>, Pool<CRefreshEventEntry>, Pool<CPreventUpdatesEntry>,
               Pool<CPropertyNotifyEntry>>
        pools_;
    CRecordedEntry* head_ = nullptr;
    CRecordedEntry* tail_ = nullptr;
};

template <typename Entry, typename... Args>
std::optional<HRESULT> CUserClassRoot::BlockedOrQueued(Args&&... args) noexcept
{
    if (blockCount_ > 0)
        return E_FAIL;
    if (CEventRecorder* recorder = ActiveRecorder())
        return recorder->Append<Entry>(std::forward<Args>(args)...);
    return std::nullopt;
}

} // namespace kinovane
