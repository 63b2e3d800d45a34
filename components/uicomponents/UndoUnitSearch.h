// Finding an undo unit among units that may be parent units holding others.
#pragma once

#include <ocidl.h>

namespace kinovane {

// Whether entry is unit (by pointer), or a parent unit whose FindUnit finds
// unit among its children at any depth.
bool HoldsUndoUnit(IOleUndoUnit* entry, IOleUndoUnit* unit) noexcept;

} // namespace kinovane
