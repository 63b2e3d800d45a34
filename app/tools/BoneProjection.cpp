/*
 * Poses the skeleton at the view's time, takes each joint's position from its bone matrix and has
 * the view project them all in one call.
 */
#include "BoneProjection.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "commands/TransformList.h"

#include <memory>
#include <new>

namespace kinovane {

bool ProjectBoneJoints(IEditCharacter* host, ICharacterView* view, SHORT pane, BoneJoints& joints) noexcept
{
    ComPtr<ISkeleton> skeleton;
    if (!host || !view || FAILED(host->GetSkeleton(skeleton.put())) || !skeleton)
        return false;
    ComPtr<IAnimation> animation;
    if (FAILED(host->GetSelAnimation(animation.put())))
        animation = nullptr;
    ULONG time = 0;
    BestEffort(view->get_Time(&time));
    // An exception leaving this noexcept function would end the program, so a failed allocation
    // becomes false.
    try {
        auto list = std::make_unique<CTransformList>();
        if (FAILED(skeleton->BuildTransformListTime(time, animation.Get(), list->entries, list->used,
                                                    CTransformList::kSize)))
            return false;
        for (size_t i = 0; i < joints.world.size(); ++i) {
            const tagMatrix& m = list->entries[i];
            // Elements 12 to 14 hold the matrix's translation.
            joints.world[i] = {m.m[12], m.m[13], m.m[14]};
            joints.used[i] = list->used[i];
        }
        // Unused slots are projected too, so check used[i] before reading screen[i]. If this
        // fails, world and used are already overwritten.
        return SUCCEEDED(view->WorldToScreen(pane, joints.world.data(), 256, joints.screen.data()));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kinovane
