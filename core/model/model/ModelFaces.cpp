/*
 * Runs over the faces and vertices of a character's meshes for the objects that refer to them by
 * ID or mask. The two counting functions start at the root, take its first Model and read only
 * that model's default mesh. ClearFromModelFaces instead climbs from the object to the Model above
 * it and changes every mesh in its folder. The callers supply the test or the change as a
 * callback, which runs while the mesh is locked.
 */
#include "model/ModelFaces.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"
#include "mesh/MeshRecords.h"
#include "model/ModelClassIDs.h"

namespace kinovane {

namespace {

// The undo flags of a clean-up: announce and redraw.
constexpr ULONG kClearUndoFlags = kMeshNotify | kMeshUpdate;

// An empty pointer stands for each way of finding nothing: no root, a root that is no character,
// or a character without a model.
ComPtr<IModel> ModelOfRoot(CUserObject* object) noexcept
{
    CUserClassRoot* root = object->Root();
    if (!root)
        return {};
    IUserObject* top = root->AsUserObject();
    if (top->DerivesFromID(kClassCharacter) != S_OK)
        return {};
    ComPtr<IUserObject> model;
    ComPtr<IModel> result;
    if (SUCCEEDED(top->GetFirstChildByDerivedClassID(kClassModel, model.put())) && model)
        model.As(&result);
    return result;
}

} // namespace

// Writes to `out` at once, so it must not be null.
HRESULT DefaultMeshOf(CUserObject* object, IMesh** out) noexcept
{
    *out = nullptr;
    ComPtr<IModel> model = ModelOfRoot(object);
    return model ? model->GetDefaultMesh(out) : E_FAIL;
}

LONG CountDefaultMeshFaces(CUserObject* object, const std::function<bool(const tagVornTriangle&)>& match) noexcept
{
    ComPtr<IMesh> mesh;
    if (FAILED(DefaultMeshOf(object, mesh.put())) || !mesh)
        return 0;
    CMeshLock lock(mesh.Get());
    LONG count = 0;
    for (LONG f = 0; f < lock.faceCount; ++f)
        count += match(lock.faces[f]) ? 1 : 0;
    return count;
}

LONG CountDefaultMeshVertices(CUserObject* object, const std::function<bool(const tagVornVertex&)>& match) noexcept
{
    ComPtr<IMesh> mesh;
    if (FAILED(DefaultMeshOf(object, mesh.put())) || !mesh)
        return 0;
    CMeshLock lock(mesh.Get());
    LONG count = 0;
    for (LONG v = 0; v < lock.vertexCount; ++v)
        count += match(lock.vertices[v]) ? 1 : 0;
    return count;
}

// Needs the object's root and its chain of parents, so it has to be called while the object is
// still in the tree.
void ClearFromModelFaces(CUserObject* object, USHORT faceFlags, const wchar_t* description,
                         const std::function<void(tagVornTriangle&)>& clear,
                         const std::function<void(IMesh*, IModel*)>& after) noexcept
{
    CUserClassRoot* root = object->Root();
    if (!root || root->IsExecutingUndoUnit() == S_OK)
        return;
    ComPtr<IUserObject> modelObject;
    ComPtr<IModel> model;
    if (FAILED(object->GetParentByClassID(kClassModel, modelObject.put())) || !modelObject ||
        FAILED(modelObject.As(&model)))
        return;
    ComPtr<IUserObject> folder;
    if (FAILED(model->GetMeshes(folder.put())) || !folder)
        return;
    ComPtr<IEnumUserObjects> meshes;
    LONG count = 0;
    if (FAILED(folder->GetChildrenByDerivedClassID(kClassMesh, meshes.put(), &count, 0)))
        return;
    for (;;) {
        ComPtr<IUserObject> child;
        ULONG fetched = 0;
        if (meshes->Next(1, child.put(), &fetched) != S_OK || fetched == 0)
            break;
        ComPtr<IMesh> mesh;
        if (FAILED(child.As(&mesh)))
            continue;
        // Comes before the faces are changed, so that the undo unit can capture the old IDs.
        mesh->CreateMeshUndoUnitEx(0, faceFlags, kClearUndoFlags, description);
        {
            CMeshLock lock(mesh.Get());
            for (LONG f = 0; f < lock.faceCount; ++f)
                clear(lock.faces[f]);
        }
        // Runs after the block above has released the mesh lock, because the callback calls back
        // into the mesh. The change event comes last, when faces and normals are both up to date.
        if (after)
            after(mesh.Get(), model.Get());
        mesh->FireChangeEvent();
    }
}

} // namespace kinovane
