// The frame lock of a key list (key tracks and mesh key lists alike): while
// it is held the tree lock is held and the tree's events are recorded, so a
// run of key edits reaches listeners as one change; the last unlock tells
// them of it when the lock was taken with kFireOnUnlock.
#pragma once

#include "Kinovane_h.h"
#include "tree/Locks.h"

namespace kinovane {

class CFrameLock {
public:
    static constexpr ULONG kFireOnUnlock = 1;

    HRESULT Lock(IUserClassRoot* root, ULONG flags) noexcept
    {
        if (root)
            root->RecordEvents(TRUE);
        TreeLock().Enter();
        ++count_;
        flags_ = flags;
        return S_OK;
    }

    // E_UNEXPECTED when the lock is not held.
    template <typename FireChange>
    HRESULT Unlock(IUserClassRoot* root, FireChange fireChange) noexcept
    {
        {
            CTreeLockGuard lock;
            if (count_ <= 0)
                return E_UNEXPECTED;
            if (--count_ == 0 && (flags_ & kFireOnUnlock))
                fireChange();
        }
        TreeLock().Leave();
        if (root)
            root->RecordEvents(FALSE);
        return S_OK;
    }

private:
    LONG count_ = 0;
    ULONG flags_ = 0;
};

} // namespace kinovane
