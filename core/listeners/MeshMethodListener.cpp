/*
 * Finds the mesh behind a target object and runs the centre and transform requests on it. Both
 * methods go through MeshOf, whose empty result stands for a null target as well as for an object
 * that is not a mesh.
 */
#include "MeshMethodListener.h"
#include "com/BestEffort.h"

namespace kinovane {

namespace {

ComPtr<IMesh> MeshOf(IUserObject* target)
{
    ComPtr<IMesh> mesh;
    if (target)
        BestEffort(target->QueryInterface(IID_PPV_ARGS(mesh.put())));
    return mesh;
}

} // namespace

HRESULT CMeshMethodListener::GetCentre(IUserObject* target, LONG bAll, tagVertex3d* out)
{
    if (!out)
        return E_POINTER;
    *out = {0, 0, 0};
    const ComPtr<IMesh> mesh = MeshOf(target);
    if (!mesh)
        return E_FAIL;
    return mesh->GetCenterOfMass(bAll, out);
}

HRESULT CMeshMethodListener::Apply(IUserObject* target, tagMatrix* matrix, LONG bAll)
{
    const ComPtr<IMesh> mesh = MeshOf(target);
    if (!mesh)
        return E_FAIL;
    if (!matrix)
        return E_POINTER;
    // Without an undo handler no unit is kept; the transform goes ahead.
    mesh->CreateMeshUndoUnitEx(VertexUndoFlags(), FaceUndoFlags(), MeshUndoFlags(), UndoDescription(bAll));
    const HRESULT hr = mesh->TransformMesh(matrix, bAll);
    if (FAILED(hr))
        return hr;
    // The follow-up's result is not passed on: once the mesh is transformed, Apply answers S_OK.
    AfterApply(target, matrix, bAll);
    return S_OK;
}

} // namespace kinovane
