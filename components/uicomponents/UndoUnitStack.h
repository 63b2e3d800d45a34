// The undo and redo stacks of the manager: each entry holds one reference to
// its unit; index 0 is the bottom.
#pragma once

#include "com/ComPtr.h"
#include <ocidl.h>
#include <vector>

namespace kinovane {

using UndoUnitStack = std::vector<ComPtr<IOleUndoUnit>>;

// Empties the stack. The units are released after the stack is empty, so a
// unit that calls back while it is destroyed sees a consistent manager.
void ReleaseAllUnits(UndoUnitStack& stack) noexcept;

// Makes room for one more entry. The capacity grows geometrically, so pushing
// one entry at a time stays linear however deep the stack grows. Throws
// std::bad_alloc.
void ReserveOneMore(UndoUnitStack& stack);

// Removes the count oldest entries; the units are released after the stack
// is consistent again. Throws std::bad_alloc.
void DropOldest(UndoUnitStack& stack, size_t count);

// Removes the topmost entry that is unit; false when there is none.
bool RemoveTopmost(UndoUnitStack& stack, IOleUndoUnit* unit) noexcept;

// Finds the lowest entry that is unit or a parent unit holding it, and
// removes that entry with every entry below it; false when none holds unit.
bool DiscardThrough(UndoUnitStack& stack, IOleUndoUnit* unit) noexcept;

} // namespace kinovane
