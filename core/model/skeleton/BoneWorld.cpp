// A bone's posed world matrix from its own chain of parent bones, for tools
// that need one bone's pose without building the whole transform list.
#include "skeleton/Bone.h"

#include "math/Math3d.h"
#include "tree/Locks.h"
#include "com/HeldReference.h"

#include <new>
#include <vector>

namespace kinovane {

HRESULT CBone::GetWorldAtTime(ULONG time, IAnimation* animation, tagMatrix* world, tagMatrix* parentWorld) noexcept
{
    if (!world || !parentWorld)
        return E_POINTER;
    std::vector<CBone*> chain;
    try {
        CTreeLockGuard lock;
        for (CUserObject* above = Parent(); above; above = above->Parent()) {
            auto* bone = dynamic_cast<CBone*>(above);
            if (!bone)
                break;
            chain.push_back(bone);
        }
        for (CBone* bone : chain)
            NewReference(bone->AsUserObject());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // From the topmost bone down: W = key x local x W.
    CMat4 above;
    for (auto bone = chain.rbegin(); bone != chain.rend(); ++bone) {
        CMat4 level((*bone)->KeyTransformAtTime(time, animation));
        level.Multiply((*bone)->LocalMatrix());
        level.Multiply(above);
        above = level;
    }
    for (CBone* bone : chain)
        ReleaseReference(bone->AsUserObject());
    CMat4 own(KeyTransformAtTime(time, animation));
    own.Multiply(LocalMatrix());
    own.Multiply(above);
    *parentWorld = above;
    *world = own;
    return S_OK;
}

} // namespace kinovane
