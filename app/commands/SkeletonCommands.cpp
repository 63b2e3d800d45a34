/*
 * Reverses the parent links above a bone, and shows hidden bones again, each inside one undo group
 * on the host. Re-rooting runs in three phases: it snapshots the transforms, walks up the old
 * parents writing new matrices and collecting the chain, then moves the objects. The walk must end
 * before the first move, since it reads the very links the moves change.
 */
#include "SkeletonCommands.h"

#include "MeshChange.h"

#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "commands/BoneWalk.h"
#include "commands/TransformList.h"

#include <vector>

namespace kinovane::commands {

HRESULT MakeRoot(IEditCharacter* host, ISkeleton* skeleton, IBone* bone) noexcept
{
    ComPtr<IUserObject> skeletonObject;
    if (!host || !skeleton || !bone || FAILED(skeleton->QueryInterface(IID_PPV_ARGS(skeletonObject.put()))))
        return E_INVALIDARG;
    return ComBoundary([&]() -> HRESULT {
        // Rest transforms relative to the skeleton; entry 0, which no bone
        // uses, stays the identity for the first bone of the walk.
        CTransformList world;
        if (FAILED(skeleton->BuildLocalTransformList(world.entries, world.used, CTransformList::kSize)))
            return E_FAIL;
        CHostUndoGroup group(host, L"Make Root");
        std::vector<ComPtr<IUserObject>> chain;
        chain.reserve(CTransformList::kSize);
        BYTE previous = 0;
        for (ComPtr<IBone> b(bone); b && chain.size() < size_t(CTransformList::kSize);) {
            const BYTE id = BoneIdOf(b.Get());
            CMat4 local = world[id];
            // With translations only, a bone at x = 5 whose old parent sits at x = 2 gets 5, and
            // the parent then gets 2 - 5 = -3 relative to it.
            local.Multiply(world[previous].GetInverse());
            BestEffort(b->put_LocalMatrix(&local));
            ComPtr<IUserObject> object;
            if (FAILED(b.As(&object)))
                break;
            chain.push_back(object);
            previous = id;
            ComPtr<IBone> parent;
            if (FAILED(b->GetParentBone(parent.put())))
                break;
            b = parent;
        }
        if (chain.empty())
            return E_FAIL;
        // The bone leaves its parent first; moving a parent below its own descendant would close a
        // loop.
        skeletonObject->MoveChild(chain[0].Get(), nullptr);
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            chain[i]->MoveChild(chain[i + 1].Get(), nullptr);
        return S_OK;
    });
}

HRESULT UnhideAllBones(IEditCharacter* host, ISkeleton* skeleton) noexcept
{
    if (!host || !skeleton)
        return E_INVALIDARG;
    CHostUndoGroup group(host, L"Unhide All Bones");
    // The counter is an int because a BYTE would wrap to 0 before reaching 256.
    for (int id = 0; id < CTransformList::kSize; ++id) {
        ComPtr<IBone> bone;
        ComPtr<IUserObject> object;
        BOOL visible = TRUE;
        // IDs without a bone and bones already visible are skipped, so nothing is written for
        // them.
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone || FAILED(bone.As(&object)) ||
            FAILED(object->GetValueBoolByName(L"Visible", &visible)) || visible)
            continue;
        VARIANT shown;
        V_VT(&shown) = VT_BOOL, V_BOOL(&shown) = VARIANT_TRUE;
        object->SetValueByName(L"Visible", &shown);
    }
    return S_OK;
}

} // namespace kinovane::commands
