/*
 * Rewrites a skeleton's rest matrices as pure offsets between joints. It first takes a table of
 * rest transforms by bone ID, then visits the IDs in turn, sets each bone's local matrix to the
 * offset from its parent and hands the old and new matrix to UpdateAnimationKeys(). All of it runs
 * inside one undo group.
 */
#include "JointZeroing.h"

#include "KeyframeEdits.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "undo/UndoGroup.h"

#include <vector>

namespace kinovane {

namespace {

constexpr LONG kBoneIds = 256;

CVec3 TranslationOf(const tagMatrix& m) noexcept
{
    return CVec3(m.m[12], m.m[13], m.m[14]);
}

} // namespace

void ZeroJoints(IEditCharacter* host) noexcept
{
    if (!host)
        return;
    ComBoundary([&] {
        CUndoGroup group(host, L"Zero Joints");
        ComPtr<ISkeleton> skeleton;
        if (FAILED(host->GetSkeleton(skeleton.put())) || !skeleton)
            return S_OK;
        // Filled once before any bone is changed, so the loop's writes do not shift the positions
        // that later bones are measured with.
        std::vector<CMat4> world(kBoneIds);
        std::vector<ULONG> boneMap(kBoneIds, 0);
        if (FAILED(skeleton->BuildLocalTransformList(world.data(), boneMap.data(), kBoneIds)))
            return S_OK;
        // Bone ID 0 is no bone: a root bone's offset is measured from the origin.
        world[0].Identity();
        for (LONG id = 1; id < kBoneIds; ++id) {
            ComPtr<IBone> bone;
            if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
                continue;
            BYTE parentId = 0;
            ComPtr<IBone> parent;
            if (SUCCEEDED(bone->GetParentBone(parent.put())) && parent)
                BestEffort(parent->get_ID(&parentId));
            tagMatrix old{};
            if (FAILED(bone->get_LocalMatrix(&old)))
                continue;
            // With the parent at (0, 3, 0) and the bone at (0, 5, 0) the new local matrix is a
            // move by (0, 2, 0).
            const CVec3 to = TranslationOf(world[size_t(id)]);
            const CVec3 from = TranslationOf(world[parentId]);
            CMat4 local;
            local.Translation(to.x - from.x, to.y - from.y, to.z - from.z);
            if (FAILED(bone->put_LocalMatrix(&local)))
                continue;
            ComPtr<IUserObject> object;
            if (SUCCEEDED(bone.As(&object)))
                UpdateAnimationKeys(object.Get(), &old, &local, TRUE, kKeepScalingKeys);
        }
        return S_OK;
    });
}

} // namespace kinovane
