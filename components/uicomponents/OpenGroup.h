// The parent unit open at one level of undo grouping: the manager's outermost
// level, or the inside of a parent unit. Both levels pass opens, adds and
// closes down the chain of open parents in the same way.
#pragma once

#include "com/ComPtr.h"
#include <ocidl.h>

namespace kinovane {

class COpenGroup {
public:
    bool IsOpen() const noexcept { return static_cast<bool>(open_); }
    // The open parent with a reference of the caller's own: a call into it
    // may close the group and release it.
    ComPtr<IOleParentUndoUnit> Parent() const noexcept { return open_; }

    // Opens parent here, or inside the parent already open here.
    HRESULT Open(IOleParentUndoUnit* parent) noexcept;
    // Passes unit to the open parent, which must exist; from then on the
    // group is not empty.
    HRESULT Add(IOleUndoUnit* unit) noexcept;
    // Closes parent at whatever depth it is open; S_FALSE when nothing is
    // open here. When parent is the one open here (or null), it is closed with
    // every parent still open inside it and detached, and it comes back in
    // kept when it is to be kept: committed and not empty.
    HRESULT Close(IOleParentUndoUnit* parent, BOOL commit, ComPtr<IOleParentUndoUnit>* kept) noexcept;
    // Drops the open parent, with everything in it.
    void Discard() noexcept { open_ = nullptr; }

private:
    ComPtr<IOleParentUndoUnit> open_;
    // Whether the open parent has received nothing through this level: such
    // a parent is dropped when it closes.
    bool empty_ = true;
};

} // namespace kinovane
