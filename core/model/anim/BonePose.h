// Posing bones from their tracks. A bone's key transform is
// Scaling(s) x R x Translation(t) of its three tracks; its world matrix is
// key x local x the parent's world matrix, so keys move a bone inside its own
// rest frame. Transform lists are indexed by bone ID, entry 0 standing for
// "no bone" (the identity), and are rebuilt for every drawn frame: posing
// allocates nothing and visits each bone once.
#pragma once

#include "anim/KeyTrack.h"
#include "math/KeyTransform.h"
#include "math/Math3d.h"

#include <span>

namespace kinovane {

// The tracks of one bone in one animation; a missing track keeps its default.
struct BoneTracks {
    const CKeyTrack* rotation = nullptr;
    const CKeyTrack* scaling = nullptr;
    const CKeyTrack* translation = nullptr;
};

// A frame becomes a time as trunc(frame x 1000 / fps) milliseconds.
ULONG FrameToTime(int32_t frame, float framesPerSec) noexcept;

// A track that refuses the frame (out of range) keeps its default.
CMat4 KeyTransformAtFrame(const BoneTracks& tracks, int32_t frame) noexcept;
CMat4 KeyTransformAtTime(const BoneTracks& tracks, ULONG timeMs, float framesPerSec) noexcept;

// One bone of a pose walk: parents come before their children.
struct PoseBone {
    int id = 0;      // 1 to 255
    int parent = -1; // index of the parent bone in the walk, -1 under the skeleton
    CMat4 local;
    BoneTracks tracks;
};

// Fills entry[id] = key x local x parent world for every bone and marks it in
// boneMap; entry 0 becomes the identity and every other mark is cleared first.
// Bones whose ID lies at or beyond the arrays' size are skipped. `tracks` are
// ignored (identity keys) when `animated` is false, which gives the rest pose.
void PoseSkeletonAtTime(std::span<const PoseBone> bones, bool animated, ULONG timeMs, float framesPerSec,
                        std::span<tagMatrix> entries, std::span<DWORD> boneMap) noexcept;

} // namespace kinovane
