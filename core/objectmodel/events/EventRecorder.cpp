// Recording and blocking of a root's events.
#include "events/EventRecorder.h"

#include "tree/Locks.h"

namespace kinovane {

void CEventRecorder::Replay(CUserClassRoot& root, bool eventsBlocked) noexcept
{
    for (CRecordedEntry* entry = head_; entry; entry = entry->next)
        if (!eventsBlocked || !entry->IsEvent())
            entry->Replay(root);
}

size_t CEventRecorder::EntriesOtherThanEventsAfter(const CRecordedEntry* mark) const noexcept
{
    size_t count = 0;
    for (const CRecordedEntry* entry = mark ? mark->next : head_; entry; entry = entry->next)
        count += entry->IsEvent() ? 0 : 1;
    return count;
}

void CUserClassRoot::RecorderDeleter::operator()(CEventRecorder* recorder) const noexcept
{
    delete recorder;
}

bool CUserClassRoot::EventsBlocked() const noexcept
{
    CTreeLockGuard lock;
    return blockCount_ > 0;
}

DWORD CUserClassRoot::TakeListenerCookie() noexcept
{
    CTreeLockGuard lock;
    // 0 means "no registration" to every caller.
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    return nextCookie_++;
}

STDMETHODIMP CUserClassRoot::RecordEvents(BOOL bRecord) noexcept
{
    CTreeLockGuard lock;
    if (bRecord) {
        // Held until the matching end, so that no other thread sees the tree
        // between a composite change and the delivery of its events.
        TreeLock().Enter();
        // The recorder comes with the first entry: most recordings (the
        // construction of one object) queue nothing.
        ++recordDepth_;
        return S_OK;
    }
    if (recordDepth_ == 0)
        return S_FALSE;
    --recordDepth_;
    TreeLock().Leave();
    if (recordDepth_ > 0)
        return S_OK;
    RecorderPtr ended = std::move(recorder_);
    const LONG blocked = blockCount_;
    lock.Unlock();
    if (!ended) {
        DropRemovalStreams();
        return S_OK;
    }
    // The undo requests were queued before events were blocked: blocking
    // withholds the events, never the undo steps of changes already made.
    for (LONG level = 0; level < blocked; ++level)
        PreventUndoUnitsOfHandler(FALSE);
    ended->Replay(*this, blocked > 0);
    for (LONG level = 0; level < blocked; ++level)
        PreventUndoUnitsOfHandler(TRUE);
    // The removal steps of the recording took their streams.
    DropRemovalStreams();
    return S_OK;
}

STDMETHODIMP CUserClassRoot::BlockEvents(BOOL bBlock) noexcept
{
    CTreeLockGuard lock;
    if (bBlock) {
        ++blockCount_;
        PreventUndoUnitsOfHandler(TRUE);
        TreeLock().Enter();
        return S_OK;
    }
    if (blockCount_ == 0)
        return S_FALSE;
    --blockCount_;
    PreventUndoUnitsOfHandler(FALSE);
    TreeLock().Leave();
    return S_OK;
}

CEventRecorder* CUserClassRoot::ActiveRecorder() noexcept
{
    // Without a recorder the level still counts, and what would have been
    // queued is done at once, still in the order it arises.
    if (recordDepth_ > 0 && !recorder_)
        recorder_.reset(new (std::nothrow) CEventRecorder());
    return recordDepth_ > 0 ? recorder_.get() : nullptr;
}

void CUserClassRoot::DetachOrQueue(CUserObject* parent, CUserObject* child) noexcept
{
    CTreeLockGuard lock;
    // Queued so that it follows the events raised before it; when it cannot
    // be queued it happens now, since a removed object must never stay linked.
    CEventRecorder* recorder = ActiveRecorder();
    if (recorder && SUCCEEDED(recorder->Append<CDetachEntry>(parent, child)))
        return;
    DetachRemoved(parent, child);
}

void CUserClassRoot::DetachRemoved(CUserObject* parent, CUserObject* child) noexcept
{
    CTreeLockGuard lock;
    parent->DetachChild(child);
    child->Detach();
}

void CUserClassRoot::EndEventsAtShutdown() noexcept
{
    CTreeLockGuard lock;
    // Nothing is delivered any more, but objects removed during the last
    // recording are still detached.
    if (RecorderPtr ended = std::move(recorder_))
        ended->Replay(*this, true);
    Detach();
    connectionPoints_.DisconnectAll();
}

} // namespace kinovane
