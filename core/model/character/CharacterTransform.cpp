// The whole-character transforms: a matrix applied to the top bones (the
// bones below them follow, their transforms being relative) and to the
// default mesh, each as one undo group on the character.
#include "character/Character.h"

#include "commands/CharacterMirror.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "undo/UndoGroup.h"
#include "com/BestEffort.h"

namespace kinovane {

namespace {

// Skeleton events and skeleton refreshes wait until the mirror is done.
constexpr DWORD kMirrorPrevent = 9;
// Undoing the mesh's change tells its listeners and redraws the views.
constexpr ULONG kMeshUndoFlags = MESH_NOTIFY | MESH_UPDATE;

CMat4 AboutCentre(const tagVertex3d& centre, const CMat4& transform) noexcept
{
    CMat4 result;
    result.Translation(-centre.x, -centre.y, -centre.z);
    result.Multiply(transform);
    CMat4 back;
    back.Translation(centre.x, centre.y, centre.z);
    result.Multiply(back);
    return result;
}

} // namespace

HRESULT CCharacter::TransformTopBones(const tagMatrix& transform) noexcept
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IUserObject> skeletonObject, child;
    if (FAILED(GetSkeleton(skeleton.put())) || FAILED(skeleton.As(&skeletonObject)))
        return S_FALSE;
    for (HRESULT hr = skeletonObject->GetFirstChild(child.put()); hr == S_OK && child;) {
        ComPtr<IBone> bone;
        CMat4 local;
        if (SUCCEEDED(child.As(&bone)) && SUCCEEDED(bone->get_LocalMatrix(&local))) {
            local.Multiply(transform);
            BestEffort(bone->put_LocalMatrix(&local));
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return S_OK;
}

HRESULT CCharacter::TransformDefaultMesh(const tagMatrix& transform, bool reverseFaces, bool rebuildNormals) noexcept
{
    ComPtr<IMesh> mesh;
    if (FAILED(GetDefaultMesh(mesh.put())) || !mesh)
        return E_FAIL;
    // The mesh operations record nothing themselves: without this unit an
    // undo would put the bones back and leave the skin where it went.
    mesh->CreateMeshUndoUnit(kMeshUndoFlags, L"Transform Mesh");
    tagMatrix copy = transform;
    if (HRESULT hr = mesh->TransformMesh(&copy, TRUE); FAILED(hr))
        return hr;
    if (reverseFaces)
        if (HRESULT hr = mesh->FaceReverseOrder(0, TRUE); FAILED(hr))
            return hr;
    if (rebuildNormals) {
        ComPtr<IModel> model;
        GetModel(model.put());
        return mesh->CreateVertexNormals(model.Get());
    }
    return S_OK;
}

HRESULT CCharacter::ApplyToCharacter(const tagMatrix& transform, bool rebuildNormals) noexcept
{
    TransformTopBones(transform);
    return TransformDefaultMesh(transform, false, rebuildNormals);
}

STDMETHODIMP CCharacter::MoveCharacter(float x, float y, float z) noexcept
{
    if (!AllFinite(x, y, z))
        return E_INVALIDARG;
    CUndoGroup group(AsUserObject(), L"Move Character");
    CMat4 move;
    move.Translation(x, y, z);
    return ApplyToCharacter(move, false);
}

STDMETHODIMP CCharacter::RotateCharacter(float x, float y, float z, tagVertex3d center) noexcept
{
    if (!AllFinite(x, y, z, center.x, center.y, center.z))
        return E_INVALIDARG;
    CUndoGroup group(AsUserObject(), L"Rotate Character");
    CMat4 turn;
    turn.RotationXYZDegrees(x, y, z);
    return ApplyToCharacter(AboutCentre(center, turn), true);
}

STDMETHODIMP CCharacter::ScaleCharacter(float x, float y, float z, tagVertex3d center) noexcept
{
    // A scale of 0 collapses the character beyond any later repair.
    if (!AllFinite(x, y, z, center.x, center.y, center.z) || x == 0 || y == 0 || z == 0)
        return E_INVALIDARG;
    CUndoGroup group(AsUserObject(), L"Scale Character");
    return ApplyToCharacter(AboutCentre(center, CMat4::FromScaling(x, y, z)), false);
}

STDMETHODIMP CCharacter::MirrorCharacter(LONG mirrorX, LONG mirrorY, LONG mirrorZ, tagVertex3d center) noexcept
{
    if (!AllFinite(center.x, center.y, center.z))
        return E_INVALIDARG;
    IUserObject* self = AsUserObject();
    CUndoGroup group(self, L"Mirror Character");
    self->PreventUpdates(kMirrorPrevent, TRUE);
    ComPtr<ISkeleton> skeleton;
    GetSkeleton(skeleton.put());
    CMat4 mirror;
    int mirrored = 0;
    const LONG flags[3] = {mirrorX, mirrorY, mirrorZ};
    for (LONG axis = 0; axis < 3; ++axis) {
        if (!flags[axis])
            continue;
        // A character without a skeleton mirrors its mesh alone.
        if (skeleton)
            MirrorSkeleton(skeleton.Get(), axis, false, center, true);
        mirror.Multiply(
            CMat4::FromScaling(axis == 0 ? -1.0f : 1.0f, axis == 1 ? -1.0f : 1.0f, axis == 2 ? -1.0f : 1.0f));
        ++mirrored;
    }
    // The mesh is mirrored across the same planes as the bones, so that a
    // centre away from the origin keeps the skin on its skeleton.
    const HRESULT hr = TransformDefaultMesh(AboutCentre(center, mirror), mirrored % 2 != 0, mirrored > 0);
    self->PreventUpdates(kMirrorPrevent, FALSE);
    return hr;
}

} // namespace kinovane
