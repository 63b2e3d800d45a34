// The undo unit of a run of vertices of one mesh key. The unit finds its list
// again by object ID whenever it runs, so a list removed and brought back by
// other undo steps is still found.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Records vertices first .. end - 1 of the key at `frame` of the list (any
// interface of it) and hands the unit to the root of the list's tree. The
// run may reach past the key's vertices: running the unit gives the key back
// its recorded vertex count too, so undoing a cut brings the cut vertices
// back and redoing it cuts them again. `reserved` is not used.
HRESULT AddMeshVertexUndoUnit(IUnknown* list, LONG frame, LONG first, LONG end, LPCWSTR description,
                              LONG reserved) noexcept;

} // namespace kinovane
