// The undo units of mesh keys: a run of vertices of one key, and every key of
// a mesh's key lists. The units find their lists again by object ID whenever
// they run, so a list removed and brought back by other undo steps is still
// found. Each gives back what it kept bit for bit, normals and flags included.
#pragma once

#include "Kinovane_h.h"
#include "anim/KeyUndoUnit.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane {

class CMeshKeyList;

// Records vertices first .. end - 1 of the key at `frame` of the list (any
// interface of it) and hands the unit to the root of the list's tree. The
// run may reach past the key's vertices: running the unit gives the key back
// its recorded vertex count too, so undoing a cut brings the cut vertices
// back and redoing it cuts them again. `reserved` is not used.
HRESULT AddMeshVertexUndoUnit(IUnknown* list, LONG frame, LONG first, LONG end, LPCWSTR description,
                              LONG reserved) noexcept;

// Records the key of the list (any interface of it) at `frame`, right before
// it is created, removed or changed (`mode` as for skeletal keys; a creation
// over an existing key is kept as a change). A re-created key gets `flags`;
// `vertices` (the list's vertex count of them, or null) is what a creation
// writes. `vertexCount` is not used: the list's own count is.
HRESULT AddMeshKeyUndoUnit(IUnknown* list, LONG frame, const tagVertex3d* vertices, LONG vertexCount, ULONG flags,
                           LPCWSTR description, KeyUndoMode mode) noexcept;

// Records the flags of every key of the list in frame order, right before a
// change of them (their selection); keys gone when it runs are skipped.
HRESULT AddMeshKeyFlagsUndoUnit(IUnknown* list, LPCWSTR description) noexcept;

// Records the list's keys by object, right before keys are moved, removed or
// added: running it puts the same key objects back at their frames.
HRESULT AddMeshKeyListUndoUnit(IUnknown* list, LPCWSTR description) noexcept;

// Records every key of the lists (all of one tree) as it is now, its normals
// and flags included, and hands the unit to the root of their tree. Each
// run of the unit exchanges the kept keys with the present ones (found again
// by list ID and frame). S_FALSE for no lists.
HRESULT AddMeshKeysUndoUnit(const std::vector<ComPtr<CMeshKeyList>>& lists) noexcept;

} // namespace kinovane
