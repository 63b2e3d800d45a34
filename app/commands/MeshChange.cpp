/*
 * Wraps a mesh edit in an undo group that is kept only when the edit had an effect. RunMeshChange
 * clones the mesh, opens the group through its guard, records the old state and then runs the
 * caller's operation. Comparing the clone with the mesh decides the commit, so cloning and
 * recording must both come before the operation. The host is told to update last, once the group
 * is closed.
 */
#include "MeshChange.h"

#include "com/ComPtr.h"
#include "commands/BoneWalk.h"

namespace kinovane::commands {

CHostUndoGroup::CHostUndoGroup(IEditCharacter* host, const wchar_t* name) noexcept : host_(host)
{
    // A group that failed to open drops the pointer, so End does not close something that was not
    // begun.
    if (host_ && FAILED(host_->BeginUndoGroup(name)))
        host_ = nullptr;
}

void CHostUndoGroup::End(bool commit) noexcept
{
    if (host_)
        host_->EndUndoGroup(commit ? 1 : 0);
    // The destructor calls End again after an explicit End; the null pointer turns that second
    // call into nothing.
    host_ = nullptr;
}

CObjectUndoGroup::CObjectUndoGroup(IUserObject* object, const wchar_t* name) noexcept : object_(object)
{
    if (object_ && FAILED(object_->BeginUndoGroup(name)))
        object_ = nullptr;
}

CObjectUndoGroup::~CObjectUndoGroup()
{
    if (object_)
        object_->EndUndoGroup(TRUE);
}

void RecordKeyListCopies(IMesh* mesh) noexcept
{
    try {
        for (const ComPtr<IMeshKeyList>& list : ChildrenAnswering<IMeshKeyList>(mesh)) {
            ComPtr<IUserObject> object;
            if (SUCCEEDED(list.As(&object)) && object)
                object->AddCopyUndoUnit(1, L"");
        }
    } catch (...) {
        // Without the list of children nothing is recorded; the mesh still is.
    }
}

HRESULT RecordMesh(IMesh* mesh, const MeshRecording& record, const wchar_t* description) noexcept
{
    return record.wholeMesh
               ? mesh->CreateMeshUndoUnit(record.meshFlags, description)
               : mesh->CreateMeshUndoUnitEx(record.vertexFlags, record.faceFlags, record.meshFlags, description);
}

MeshChangeResult RunMeshChange(IEditCharacter* host, IMesh* mesh, const MeshChange& change,
                               const std::function<HRESULT()>& operation) noexcept
{
    MeshChangeResult result;
    if (!host || !mesh) {
        result.operation = E_INVALIDARG;
        return result;
    }
    ComPtr<IMesh> copy;
    if (FAILED(mesh->Clone(change.copyFlags, copy.put())) || !copy) {
        result.operation = E_OUTOFMEMORY;
        return result;
    }
    {
        CHostUndoGroup group(host, change.name);
        // A whole copy of the mesh records its key lists' keys with it, exactly.
        if (change.keyListCopies && !change.record.wholeMesh)
            RecordKeyListCopies(mesh);
        RecordMesh(mesh, change.record, change.name);
        try {
            result.operation = operation ? operation() : S_OK;
        } catch (...) {
            result.operation = E_UNEXPECTED;
        }
        // Only S_OK counts as equal, so a comparison that fails commits the group and keeps the
        // undo step.
        result.changed = copy->IsMeshEqual(mesh, change.copyFlags) != S_OK;
        group.End(result.changed);
    }
    host->UpdateMesh(mesh, change.copyFlags);
    return result;
}

} // namespace kinovane::commands
