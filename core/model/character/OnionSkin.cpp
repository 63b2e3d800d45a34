/*
 * Plans which neighbouring frames are drawn faded around the current one, each with its time and
 * colour. A neighbour function, built from a mesh key list or from bone tracks, finds the nearest
 * keys. In key display PlanOnionSteps feeds each answer into the next call, so the plan walks
 * outward; PlanOnionSkin joins the steps into one list.
 */
#include "character/OnionSkin.h"

#include "KeyFrameListInterface.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

// Adding 0.5 before the cast rounds to the nearest: 0.5 gives 128, 0.4 gives 102. The mask keeps a
// value from spilling into the next byte once shifted.
DWORD Channel(float value) noexcept
{
    return DWORD(int32_t(value * 255.0f + 0.5f)) & 0xFF;
}

} // namespace

DWORD ColorFromFloats(float a, float b, float c, float d) noexcept
{
    return Channel(d) << 24 | Channel(c) << 16 | Channel(b) << 8 | Channel(a);
}

KeyNeighbours MeshKeyNeighbours(IMeshKeyList* list)
{
    ComPtr<IMeshKeyList> held(list);
    return [held](int32_t prev, int32_t next, int32_t& prevKey, int32_t& nextKey) {
        if (!held)
            return;
        LONG found = -1;
        if (SUCCEEDED(held->GetPrevFrame(prev, &found)) && found > 0)
            prevKey = found;
        // Reset, so that the first answer can't pass for the second.
        found = -1;
        if (SUCCEEDED(held->GetNextFrame(next, &found)) && found >= 0 && found < nextKey)
            nextKey = found;
    };
}

KeyNeighbours BoneKeyNeighbours(ISkeleton* skeleton, IAnimation* animation)
{
    // The tracks are gathered once: the plan asks for neighbours at every step.
    std::vector<ComPtr<IKeyFrameList>> tracks;
    if (skeleton && animation) {
        // The LONG counter can pass 255 and end the loop, where a BYTE would wrap to 0. An ID
        // without a bone or a key list is skipped.
        for (LONG id = 1; id <= 255; ++id) {
            ComPtr<IBone> bone;
            ComPtr<IAnimKeyList> keys;
            if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone ||
                FAILED(animation->GetAnimKeyList(id, keys.put())) || !keys)
                continue;
            ComPtr<IUnknown> lists[3];
            keys->GetRotationList(lists[0].put());
            keys->GetTranslationList(lists[1].put());
            keys->GetScalingList(lists[2].put());
            for (ComPtr<IUnknown>& list : lists) {
                ComPtr<IKeyFrameList> track;
                if (list && SUCCEEDED(list.As(&track)))
                    tracks.push_back(track);
            }
        }
    }
    return [tracks](int32_t prev, int32_t next, int32_t& prevKey, int32_t& nextKey) {
        for (const ComPtr<IKeyFrameList>& track : tracks) {
            LONG found = -1;
            // The nearest key of all tracks wins, in whatever order they come: with keys at 3 and
            // 7 on two tracks and prev at 10, prevKey ends at 7.
            if (SUCCEEDED(track->GetPrevFrame(prev, &found)) && found != -1 && found > prevKey)
                prevKey = found;
            found = -1;
            if (SUCCEEDED(track->GetNextFrame(next, &found)) && found != -1 && found < nextKey)
                nextKey = found;
        }
    };
}

std::vector<OnionStep> PlanOnionSteps(const OnionSkinSettings& settings, int32_t numFrames, int32_t current,
                                      float durationSec, const KeyNeighbours& neighbours)
{
    std::vector<OnionStep> steps;
    if (!settings.enabled || numFrames <= 0)
        return steps;
    const LONG count = settings.numFrames;
    // Faded in double precision, so that the last step lands on the end
    // opacity rather than a rounding below it.
    const double step = (double(settings.startOpacity) - settings.endOpacity) / double(std::max<LONG>(count - 1, 1));
    // With the default settings, 0.4 to 0.1 over 2 steps, 0.3 comes off per step. A count of 1
    // uses the start opacity alone.
    double opacity = settings.startOpacity;
    const double period = double(durationSec) / double(numFrames);
    const bool backward = settings.direction != OnionDirection::Forward;
    const bool forward = settings.direction != OnionDirection::Backward;
    int32_t prev = current, next = current;
    for (LONG i = 0; i < count; ++i) {
        if (settings.display == OnionDisplay::Frame) {
            ++next;
            --prev;
        } else {
            // Both limits lie just outside the animation, so a side where no key is found gets no
            // overlay.
            int32_t prevKey = 0, nextKey = numFrames + 1;
            if (neighbours)
                neighbours(prev, next, prevKey, nextKey);
            prev = prevKey;
            next = nextKey;
        }
        // Added even when both overlays are dropped, so the step's index still matches its
        // opacity. The reference holds only until the next emplace_back.
        OnionStep& made = steps.emplace_back();
        const float faded = float(opacity);
        made.color = ColorFromFloats(faded, faded, faded, faded);
        if (backward && prev > 0)
            made.overlays.push_back({prev, ULONG(std::trunc(double(prev) * period * 1000.0)), made.color, true});
        if (forward && next <= numFrames)
            made.overlays.push_back({next, ULONG(std::trunc(period * double(next) * 1000.0)), made.color, false});
        opacity -= step;
    }
    return steps;
}

std::vector<OnionOverlay> PlanOnionSkin(const OnionSkinSettings& settings, int32_t numFrames, int32_t current,
                                        float durationSec, const KeyNeighbours& neighbours)
{
    std::vector<OnionOverlay> plan;
    for (const OnionStep& step : PlanOnionSteps(settings, numFrames, current, durationSec, neighbours))
        plan.insert(plan.end(), step.overlays.begin(), step.overlays.end());
    return plan;
}

} // namespace kinovane
