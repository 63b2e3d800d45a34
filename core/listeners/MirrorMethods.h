// The global folder's "mirrorMesh" and "mirrorSkeleton" (target, direction,
// origin, userx, usery, userz, all): the mesh or skeleton reflected across
// the plane perpendicular to X, Y or Z (direction 0, 1, 2) through the
// origin (origin 0), the target's centre (1) or the user point (2), the
// whole target or its selection (all). Exactly seven arguments and an object
// first, else E_FAIL with nothing changed. The mirror tool owns both.
#pragma once

#include "MeshMethodListener.h"
#include "SkeletonMethodListener.h"

namespace kinovane {

// translate(-centre) x scale(direction's mirror) x translate(centre), row vectors.
tagMatrix MirrorAcrossPlane(LONG direction, const tagVertex3d& centre) noexcept;

class CMirrorMeshMethod final : public CMeshMethodListener {
public:
    const char* MethodName() override { return "mirrorMesh"; }
    LPCWSTR UndoDescription(LONG bAll) override { return bAll ? L"Mirror Mesh" : L"Mirror Mesh Selection"; }
    // A mirror turns every face inside out: the winding of the mirrored faces is reversed.
    HRESULT AfterApply(IUserObject* target, tagMatrix* matrix, LONG bAll) override;
    ULONG MeshUndoFlags() override { return MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE; }
    USHORT FaceUndoFlags() override { return 940; }
    USHORT VertexUndoFlags() override { return 1; }
    HRESULT OnMethodCall(tagVornEvent& event) override;
};

class CMirrorSkeletonMethod final : public CSkeletonMethodListener {
public:
    const char* MethodName() override { return "mirrorSkeleton"; }
    LPCWSTR UndoDescription(LONG bAll) override { return bAll ? L"Mirror Skeleton" : L"Mirror Skeleton Selection"; }
    HRESULT AfterApply(IUserObject*, tagMatrix*, LONG) override { return S_OK; }
    HRESULT OnMethodCall(tagVornEvent& event) override;
};

} // namespace kinovane
