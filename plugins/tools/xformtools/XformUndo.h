// The undo units of the transform tools for what the model's own undo does
// not record: the values of one mesh key, and the corner normals of every
// face of a mesh. Each finds its target again by object ID through the
// character's root, so it outlives the tool and the interfaces it used, and
// each Do leaves it ready to reverse itself. A target that shrank since the
// unit was made is written only as far as it still reaches.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::xformtools {

// Records the key of the list at frame before a tool edits it and hands the
// unit to the root's undo-unit sink. When the list has no key there, undoing
// removes the key the edit creates and redoing creates it again with the
// values it had; values (count of them, the list's vertex count) are what a
// missing key is recorded with. S_OK when the unit was added.
HRESULT AddMeshKeyUndoUnit(IMeshKeyList* list, LONG frame, const tagVertex3d* values, LONG count,
                           const wchar_t* description) noexcept;

// Records the three corner normals of every face of the mesh; undo and redo
// swap them with the mesh's. S_OK when the unit was added.
HRESULT AddFaceNormalsUndoUnit(IMesh* mesh, const wchar_t* description) noexcept;

} // namespace kinovane::xformtools
