/*
 * Reads bone values with harmless defaults and lists an object's children. A null bone gives ID 0
 * and the identity, so callers can index a transform list or multiply matrices without checking
 * first. ChildObjects returns an empty list for a null parent and may throw std::bad_alloc, which
 * its callers have to catch.
 */
#include "commands/BoneWalk.h"
#include "com/BestEffort.h"

namespace kinovane {

BYTE BoneIdOf(IBone* bone) noexcept
{
    BYTE id = 0;
    if (bone)
        BestEffort(bone->get_ID(&id));
    return id;
}

BYTE ParentBoneIdOf(IBone* bone) noexcept
{
    ComPtr<IBone> parent;
    if (bone && SUCCEEDED(bone->GetParentBone(parent.put())) && parent)
        return BoneIdOf(parent.Get());
    return 0;
}

CMat4 LocalMatrixOf(IBone* bone) noexcept
{
    CMat4 local;
    if (bone)
        BestEffort(bone->get_LocalMatrix(&local));
    return local;
}

std::vector<ComPtr<IUnknown>> ChildObjects(IUnknown* parent)
{
    std::vector<ComPtr<IUnknown>> children;
    ComPtr<IUserObject> object;
    if (!parent || FAILED(parent->QueryInterface(IID_PPV_ARGS(object.put()))) || !object)
        return children;
    ComPtr<IUserObject> child;
    for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK && child;) {
        children.emplace_back(child.Get());
        // Kept apart from child, which must stay referenced during the call.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return children;
}

} // namespace kinovane
