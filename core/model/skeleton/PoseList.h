// The flat list of a skeleton's bones that posing walks. Finding the bones
// below a skeleton, their local matrices and the tracks of an animation
// takes a walk over every child of every bone and a query or two per bone;
// the list does that once for a skeleton and an animation, parents before
// children, and again only when some tree has changed shape since. Posing
// then reads keys and matrices in place, the frame of the time worked out
// once for all tracks.
#pragma once

#include "KeyFrameListInterface.h"
#include "Kinovane_h.h"
#include "math/Math3d.h"

#include <cstdint>
#include <vector>

namespace kinovane {

class CBone;
class CKeyFrameList;
class CMatrix4x4;
class CUserObject;

class CPoseList {
public:
    // Whether the list was built for the animation (null: the rest pose) in
    // the tree's present shape (under the tree lock).
    bool IsCurrentFor(IAnimation* animation) const noexcept;
    // Lists the bones below `skeleton` as its walk meets them; false (and an
    // empty list) when memory runs out. Under the tree lock.
    bool Build(CUserObject* skeleton, IAnimation* animation) noexcept;
    // entry[ID] = key x local x parent world for every listed bone whose ID
    // lies in 1 .. maxBones - 1, boneMap[ID] = 1; no keys when `animated` is
    // false. Under the tree lock; the caller has cleared the map.
    void Pose(ULONG time, bool animated, tagMatrix* entries, ULONG* boneMap, LONG maxBones) noexcept;
    // Forgets the list.
    void Clear() noexcept;

private:
    // How a bone's key transform is had.
    enum class KeySource : uint8_t {
        None,   // no key list for the animation: the identity
        Tracks, // this library's key list of the animation: its tracks
        Bone,   // any other: asked through the bone, as the bone's own walk asks
    };
    struct Entry {
        CBone* bone = nullptr;
        int32_t parent = -1; // index in the list; -1 directly under the skeleton
        KeySource keys = KeySource::None;
        CMatrix4x4* local = nullptr;        // this library's matrix child, or null
        IMatrix4x4* otherLocal = nullptr;   // a matrix child of another kind, or null
        CKeyFrameList* tracks[3] = {};      // rotation, scaling, translation of this library
        IKeyFrameList* otherTracks[3] = {}; // tracks of another kind
    };

    // The time of one pose and what every track needs of it.
    struct PoseTime {
        ULONG time = 0;
        bool rated = false; // the animation told its rate
        float framesPerSec = 0;
        int32_t frame = 1;
        float msPerFrame = 0;
    };

    static Entry DescribeBone(CBone* bone, int32_t parent, IAnimation* animation) noexcept;
    tagMatrix KeyTransform(const Entry& entry, const PoseTime& at) noexcept;
    static tagMatrix LocalOf(const Entry& entry) noexcept;

    std::vector<Entry> bones_;
    std::vector<CMat4> worlds_;       // the walk's world matrices, by list index
    IAnimation* animation_ = nullptr; // compared, and asked for its rate
    uint64_t stamp_ = 0;              // the tree's shape when built; 0 never
};

} // namespace kinovane
