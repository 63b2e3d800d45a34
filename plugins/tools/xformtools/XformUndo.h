// The undo unit of the transform tools for what the model's own units do not
// record: the corner normals of every face of a mesh. It finds its mesh again
// by object ID through the character's root, so it outlives the tool and the
// interfaces it used, and each Do leaves it ready to reverse itself. A mesh
// that lost faces since the unit was made is written only as far as it still
// reaches.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::xformtools {

// Records the three corner normals of every face of the mesh into the open
// edit's step; undo and redo swap them with the mesh's. S_OK when the unit
// was added.
HRESULT AddFaceNormalsUndoUnit(IMesh* mesh, const wchar_t* description) noexcept;

} // namespace kinovane::xformtools
