// The whole-mesh undo unit of a mesh that has key lists. A whole copy is the
// unit that gives a mesh back its vertex count and faces, while the keys of
// its lists are fitted to the changed mesh unrecorded (a grown mesh extends
// them with its own positions, a changed one gives them new normals). So the
// keys are recorded with the unit, in one undo step: undoing an edit gives
// back the keys as they were, and redoing it brings back the keys the edit
// left, bit for bit. The same holds for a unit of the face fields that the
// keys' normals are built from.
#include "classes/UserClassRoot.h"
#include "mesh/MeshObject.h"
#include "meshkeys/MeshKeyList.h"
#include "meshkeys/MeshKeyUndo.h"
#include "undo/UndoGroup.h"

#include <vector>

namespace kinovane {

namespace {

// Face fields whose change gives the keys other normals: the corner normals,
// the corners' vertices and the smoothing groups the normals are built from.
constexpr USHORT kKeyShapingFaceFields = 0x08 | 0x20 | 0x40;

} // namespace

HRESULT CMeshObject::RecordMeshUndo(ULONG meshFlags, LPCWSTR undoDesc) noexcept
{
    if (!root_)
        return E_FAIL;
    const std::vector<ComPtr<CMeshKeyList>> lists = KeyListChildren();
    if (lists.empty() || !root_->IsUndoEnabled())
        return root_->RequestMeshUndo(this, meshFlags, undoDesc);
    CUndoGroup group(AsUserObject(), undoDesc);
    AddMeshKeysUndoUnit(lists);
    return root_->RequestMeshUndo(this, meshFlags, undoDesc);
}

HRESULT CMeshObject::RecordMeshFieldsUndo(USHORT vertFlags, USHORT faceFlags, ULONG meshFlags,
                                          LPCWSTR undoDesc) noexcept
{
    if (!root_)
        return E_FAIL;
    std::vector<ComPtr<CMeshKeyList>> lists;
    if (faceFlags & kKeyShapingFaceFields)
        lists = KeyListChildren();
    if (lists.empty() || !root_->IsUndoEnabled())
        return root_->RequestMeshUndoEx(this, vertFlags, faceFlags, meshFlags, undoDesc);
    CUndoGroup group(AsUserObject(), undoDesc);
    AddMeshKeysUndoUnit(lists);
    return root_->RequestMeshUndoEx(this, vertFlags, faceFlags, meshFlags, undoDesc);
}

} // namespace kinovane
