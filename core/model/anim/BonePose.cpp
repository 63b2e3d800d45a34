/*
 * Turns the tracks of bones into matrices, for one bone at a frame or a time and for a whole
 * skeleton at a time. A shared template lays rotation, scaling and translation over their
 * defaults, and its callers pass in how a track is asked. The skeleton pass works out the frame
 * once and multiplies each bone by its parent's finished entry, so parents have to come first in
 * the span.
 */
#include "anim/BonePose.h"

#include "anim/FrameTime.h"

#include <algorithm>
#include <cstring>

namespace kinovane {

namespace {

template <typename Ask>
CMat4 KeyTransform(const BoneTracks& tracks, Ask ask) noexcept
{
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float s[3] = {1, 1, 1}, t[3] = {0, 0, 0};
    // Results are not checked: a refused frame leaves the default in place.
    if (tracks.rotation)
        ask(*tracks.rotation, r, 16);
    if (tracks.scaling)
        ask(*tracks.scaling, s, 3);
    if (tracks.translation)
        ask(*tracks.translation, t, 3);
    return ComposeKeyTransform(r, s, t);
}

} // namespace

ULONG FrameToTime(int32_t frame, float framesPerSec) noexcept
{
    // The negated comparison also catches a NaN rate. Frame 10 at 24 per second is 416.67 ms, cut
    // to 416.
    if (frame <= 0 || !(framesPerSec > 0))
        return 0;
    return ULONG(double(frame) * 1000.0 / double(framesPerSec));
}

CMat4 KeyTransformAtFrame(const BoneTracks& tracks, int32_t frame) noexcept
{
    return KeyTransform(tracks, [frame](const CKeyTrack& track, float* values, int n) {
        // The track writes here first, so a refused frame cannot leave partial values over the
        // defaults.
        float scratch[16];
        if (SUCCEEDED(track.ValueAtFrame(frame, scratch, n)))
            std::memcpy(values, scratch, sizeof(float) * size_t(n));
    });
}

namespace {

// The key transform at a time whose frame and frame length are worked out.
CMat4 KeyTransformAtFrameTime(const BoneTracks& tracks, int32_t frame, float timeMs, float msPerFrame) noexcept
{
    return KeyTransform(tracks, [=](const CKeyTrack& track, float* values, int n) {
        // ValueAtTimeOfFrame is given no buffer size, so a track with more values than fit is left
        // out.
        if (n >= track.NumValues())
            track.ValueAtTimeOfFrame(frame, timeMs, msPerFrame, values);
    });
}

} // namespace

CMat4 KeyTransformAtTime(const BoneTracks& tracks, ULONG timeMs, float framesPerSec) noexcept
{
    return KeyTransformAtFrameTime(tracks, FrameOfTime(timeMs, framesPerSec, kMaxTrackFrames), float(timeMs),
                                   1000.0f / framesPerSec);
}

void PoseSkeletonAtTime(std::span<const PoseBone> bones, bool animated, ULONG timeMs, float framesPerSec,
                        std::span<tagMatrix> entries, std::span<DWORD> boneMap) noexcept
{
    const size_t limit = std::min(entries.size(), boneMap.size());
    // Entries without a mark keep their old contents, so readers must check the map.
    std::fill(boneMap.begin(), boneMap.end(), DWORD(0));
    if (limit == 0)
        return;
    entries[0] = CMat4();
    boneMap[0] = 1;
    const CMat4 identity;
    // Every track of the pose shares the frame of the time.
    const int32_t frame = FrameOfTime(timeMs, framesPerSec, kMaxTrackFrames);
    const float msPerFrame = 1000.0f / framesPerSec;
    for (const PoseBone& bone : bones) {
        if (bone.id <= 0 || size_t(bone.id) >= limit)
            continue;
        CMat4 world = animated ? KeyTransformAtFrameTime(bone.tracks, frame, float(timeMs), msPerFrame) : CMat4();
        world.Multiply(bone.local);
        const int parent = bone.parent;
        // A parent that the ID check skipped has no entry in this pose, so its child is placed as
        // if directly under the skeleton.
        const bool placedParent = parent >= 0 && size_t(parent) < bones.size() && bones[size_t(parent)].id > 0 &&
                                  size_t(bones[size_t(parent)].id) < limit;
        world.Multiply(placedParent ? entries[size_t(bones[size_t(parent)].id)]
                                    : static_cast<const tagMatrix&>(identity));
        entries[size_t(bone.id)] = world;
        boneMap[size_t(bone.id)] = 1;
    }
}

} // namespace kinovane
