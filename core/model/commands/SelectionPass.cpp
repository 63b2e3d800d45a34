#include "SelectionPass.h"

#include "com/ComPtr.h"
#include "mesh/MeshLock.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kinovane {

namespace {

HRESULT IdOf(IUserObject* object, DWORD& id) noexcept
{
    if (!object)
        return E_INVALIDARG;
    return object->GetID(&id);
}

bool IsTicked(ICheckTable& checks, IUserObject* object) noexcept
{
    LONG value = 0;
    return SUCCEEDED(checks.GetEntry(object, &value)) && value != 0;
}

// Drops the faces of the group from the character's default mesh, the other
// faces keeping their order.
void RemoveGroupFaces(ICharacter* character, DWORD groupId) noexcept
{
    ComPtr<IMesh> mesh;
    if (!character || FAILED(character->GetDefaultMesh(mesh.put())) || !mesh)
        return;
    CMeshLock lock(mesh.Get());
    if (!lock.Locked())
        return;
    tagVornTriangle* const end =
        std::remove_if(lock.faces, lock.faces + lock.faceCount,
                       [groupId](const tagVornTriangle& face) { return face.groupID == groupId; });
    const LONG kept = LONG(end - lock.faces);
    const LONG before = lock.faceCount;
    // The count can only change once the lock is given back.
    lock.Unlock();
    if (kept != before)
        mesh->SetFaceCount(kept);
}

} // namespace

std::vector<ComPtr<IUserObject>> ChildrenOf(IUserObject* object)
{
    std::vector<ComPtr<IUserObject>> children;
    ComPtr<IUserObject> child;
    for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK && child;) {
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        children.push_back(std::move(child));
        child = std::move(next);
    }
    return children;
}

HRESULT CCheckTable::SetEntry(IUserObject* object, LONG value) noexcept
{
    DWORD id = 0;
    if (HRESULT hr = IdOf(object, id); FAILED(hr))
        return hr;
    try {
        entries_[id] = value;
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CCheckTable::GetEntry(IUserObject* object, LONG* value) noexcept
{
    DWORD id = 0;
    if (!value)
        return E_POINTER;
    if (HRESULT hr = IdOf(object, id); FAILED(hr))
        return hr;
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return E_FAIL;
    *value = found->second;
    return S_OK;
}

void MergeObjects(const SelectionPass& pass, IUserObject* parent, IUserObject* object, DWORD flagMask, DWORD flagValue,
                  bool removeUnchecked) noexcept
{
    if (!object)
        return;
    // Objects still to visit, each with its parent, the next one last: a
    // deep tree does not nest calls.
    struct Visit {
        ComPtr<IUserObject> parent;
        ComPtr<IUserObject> object;
    };
    try {
        std::vector<Visit> pending;
        pending.push_back({ComPtr<IUserObject>(parent), ComPtr<IUserObject>(object)});
        while (!pending.empty()) {
            Visit visit = std::move(pending.back());
            pending.pop_back();
            IUserObject* current = visit.object.Get();
            if (IsTicked(pass.checks, current)) {
                // A refused flag change leaves the object as it was.
                current->SetFlags(flagMask, flagValue);
            } else if (visit.parent && removeUnchecked) {
                DWORD groupId = 0;
                const bool group = current->DerivesFromID(kClassGroup) == S_OK && SUCCEEDED(current->GetID(&groupId));
                if (SUCCEEDED(visit.parent->RemoveChild(current))) {
                    // Faces go only with their group: a group the tree keeps
                    // keeps its faces too.
                    if (group)
                        RemoveGroupFaces(pass.character, groupId);
                    continue; // its subtree went with it
                }
            }
            std::vector<ComPtr<IUserObject>> children = ChildrenOf(current);
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.push_back({visit.object, std::move(*child)});
        }
    } catch (...) {
        // Out of memory: the objects not reached stay as they were.
    }
}

} // namespace kinovane
