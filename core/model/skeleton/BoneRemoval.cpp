// When a bone is deleted, no vertex may keep naming it or a bone below it:
// those bone slots are cleared in every mesh of the character, each mesh
// with an undo step of its own so that undoing the deletion brings the
// weights back.
#include "skeleton/Bone.h"

#include "classes/UserClassRoot.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"

namespace kinovane {

namespace {

constexpr DWORD kRemovedForGood = 1;
constexpr USHORT kVertexUndoFlags = 2;
constexpr ULONG kMeshUndoFlags = 5;

void MarkBranch(CUserObject* object, bool marked[256]) noexcept
{
    if (auto* bone = dynamic_cast<CBone*>(object))
        marked[bone->BoneID()] = true;
    for (CUserObject* child = object->FirstChild(); child; child = child->NextSibling())
        if (dynamic_cast<CBone*>(child))
            MarkBranch(child, marked);
}

void ClearSlots(IMesh* mesh, const bool marked[256]) noexcept
{
    mesh->CreateMeshUndoUnitEx(kVertexUndoFlags, 0, kMeshUndoFlags, L"Clear Bone ID");
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG vertexCount = 0, faceCount = 0;
    if (FAILED(mesh->LockMesh(&vertices, &vertexCount, &faces, &faceCount)))
        return;
    for (LONG v = 0; v < vertexCount; ++v) {
        tagVornVertex& vertex = vertices[v];
        float* weights[3] = {&vertex.blend0, &vertex.blend1, &vertex.blend2};
        for (int slot = 0; slot < 4; ++slot) {
            if (!marked[vertex.matrixIndex[slot]])
                continue;
            vertex.matrixIndex[slot] = 0;
            // The fourth weight is implied by the others; weights are not renormalised.
            if (slot < 3)
                *weights[slot] = 0;
        }
    }
    mesh->UnlockMesh();
    mesh->FireChangeEvent();
}

} // namespace

HRESULT CBone::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    CModelObject::OnDestroying(parent, flags);
    if (!(flags & kRemovedForGood) || !root_ || root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    CTreeLockGuard lock;
    bool marked[256] = {};
    MarkBranch(this, marked);
    marked[0] = false;
    ComPtr<IUserObject> model, meshes;
    IUserObject* character = root_->AsUserObject();
    if (FAILED(character->GetFirstChildByDerivedClassID(kClassModel, model.put())) || !model ||
        FAILED(model->GetFirstChildByDerivedClassID(kClassMeshFolder, meshes.put())) || !meshes)
        return S_OK;
    ComPtr<IUserObject> child;
    for (HRESULT hr = meshes->GetFirstChildByDerivedClassID(kClassMesh, child.put()); hr == S_OK && child;) {
        ComPtr<IMesh> mesh;
        if (SUCCEEDED(child.As(&mesh)))
            ClearSlots(mesh.Get(), marked);
        ComPtr<IUserObject> next;
        hr = child->GetNextByDerivedClassID(kClassMesh, next.put());
        child = next;
    }
    return S_OK;
}

} // namespace kinovane
