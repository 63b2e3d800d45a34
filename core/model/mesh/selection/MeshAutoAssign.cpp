// IMesh2::AutoAssignVertices: the skeleton's bones are read first (tree
// before mesh, the lock order of the model), then the mesh is locked for the
// whole assignment.
#include "com/ComPtr.h"
#include "mesh/MeshCore.h"
#include "mesh/selection/AutoAssign.h"
#include "model/ObjectArguments.h"

#include <memory>
#include <new>

namespace kinovane {

STDMETHODIMP CMeshCore::AutoAssignVertices(ISkeleton* pSkeleton, LONG whichVerts, LONG algorithm, float angle) noexcept
{
    // The bones' IDs go into the vertices: the skeleton must be this character's.
    ComPtr<ISkeleton> checked;
    if (HRESULT hr = CheckObjectArgument(static_cast<IMesh*>(this), pSkeleton, checked); FAILED(hr))
        return hr;
    pSkeleton = checked.Get();
    ComPtr<IUserObject> skeleton;
    if (FAILED(pSkeleton->QueryInterface(IID_PPV_ARGS(skeleton.put()))))
        return E_INVALIDARG;
    std::unique_ptr<CBoneRig> rig(new (std::nothrow) CBoneRig());
    if (!rig)
        return E_OUTOFMEMORY;
    if (HRESULT hr = ReadBoneRig(skeleton.Get(), pSkeleton, *rig); FAILED(hr))
        return hr;
    OwnLock lock(*this);
    return AutoAssignToRig(Buffer(), *rig, whichVerts, algorithm, angle);
}

} // namespace kinovane
