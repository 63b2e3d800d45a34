// Face and vertex walks that the model objects run over the meshes of their
// model: counting by an ID or a mask, and clearing a removed object's ID.
#pragma once

#include "Kinovane_h.h"

#include <functional>

namespace kinovane {

class CUserObject;

// The default mesh of the character that owns `object`; null when the root
// is no character or has none.
HRESULT DefaultMeshOf(CUserObject* object, IMesh** out) noexcept;
// Faces (or vertices) of the character's default mesh that `match` accepts;
// 0 without a default mesh.
LONG CountDefaultMeshFaces(CUserObject* object, const std::function<bool(const tagVornTriangle&)>& match) noexcept;
LONG CountDefaultMeshVertices(CUserObject* object, const std::function<bool(const tagVornVertex&)>& match) noexcept;

// For every mesh of the object's model, in order: a mesh undo unit of the
// face fields, `clear` on every face under the mesh lock, `after` (may be
// empty) and the change event. Nothing while an undo or redo step runs.
void ClearFromModelFaces(CUserObject* object, USHORT faceFlags, const wchar_t* description,
                         const std::function<void(tagVornTriangle&)>& clear,
                         const std::function<void(IMesh*, IModel*)>& after) noexcept;

} // namespace kinovane
