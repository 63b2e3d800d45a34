// The whole-mesh undo unit of a mesh that has key lists. A whole copy is the
// unit that gives a mesh back its vertex count, while the keys of its lists
// follow that count unrecorded (a grown mesh extends them with its own
// positions). So the lists are recorded with the unit, in one undo step:
// undoing an edit gives back the keys as they were, and redoing it brings
// back the keys the edit left.
#include "classes/UserClassRoot.h"
#include "mesh/MeshObject.h"
#include "meshkeys/MeshKeyList.h"
#include "streams/ObjectStreamFormat.h"
#include "undo/UndoGroup.h"

#include <vector>

namespace kinovane {

HRESULT CMeshObject::RecordMeshUndo(ULONG meshFlags, LPCWSTR undoDesc) noexcept
{
    if (!root_)
        return E_FAIL;
    const std::vector<ComPtr<CMeshKeyList>> lists = KeyListChildren();
    if (lists.empty())
        return root_->RequestMeshUndo(this, meshFlags, undoDesc);
    // The lists come first: undo gives back the mesh before their keys, so
    // that nothing fits the restored keys to the edited mesh in between.
    CUndoGroup group(AsUserObject(), undoDesc);
    for (const ComPtr<CMeshKeyList>& list : lists)
        list->AsUserObject()->AddCopyUndoUnit(kCopyAttributes, L"");
    return root_->RequestMeshUndo(this, meshFlags, undoDesc);
}

} // namespace kinovane
