#include "skeleton/PoseList.h"

#include "anim/AnimKeyList.h"
#include "anim/BonePose.h"
#include "anim/FrameTime.h"
#include "anim/KeyFrameList.h"
#include "skeleton/Bone.h"
#include "skeleton/MatrixObject.h"
#include "tree/Locks.h"
#include "tree/TreeShape.h"

#include <new>

namespace kinovane {

namespace {

constexpr int kTrackValues[3] = {16, 3, 3};

// The record of this library behind an interface that a child of `parent`
// handed out, or null when no such child is one. Only records are cast: the
// interface itself may belong to anyone.
template <typename Record, typename Interface>
Record* ChildRecordOf(CUserObject* parent, Interface* handedOut) noexcept
{
    if (!handedOut)
        return nullptr;
    for (CUserObject* child = parent->FirstChild(); child; child = child->NextSibling())
        if (auto* record = dynamic_cast<Record*>(child); record && static_cast<Interface*>(record) == handedOut)
            return record;
    return nullptr;
}

} // namespace

bool CPoseList::IsCurrentFor(IAnimation* animation) const noexcept
{
    return stamp_ != 0 && stamp_ == TreeShapeStamp() && animation_ == animation;
}

void CPoseList::Clear() noexcept
{
    bones_.clear();
    worlds_.clear();
    animation_ = nullptr;
    stamp_ = 0;
}

bool CPoseList::Build(CUserObject* skeleton, IAnimation* animation) noexcept
{
    Clear();
    CTreeLockGuard lock;
    try {
        // Depth first, parents before children, as the bones' own walk goes:
        // bones that share an ID overwrite each other's entries in its order.
        int32_t current = -1;
        CUserObject* child = skeleton->FirstChild();
        for (;;) {
            CBone* bone = nullptr;
            while (child && !(bone = dynamic_cast<CBone*>(child)))
                child = child->NextSibling();
            if (bone) {
                bones_.push_back(DescribeBone(bone, current, animation));
                current = int32_t(bones_.size() - 1);
                child = bone->FirstChild();
                continue;
            }
            if (current < 0)
                break;
            child = bones_[size_t(current)].bone->NextSibling();
            current = bones_[size_t(current)].parent;
        }
        worlds_.resize(bones_.size());
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    animation_ = animation;
    stamp_ = TreeShapeStamp();
    return true;
}

CPoseList::Entry CPoseList::DescribeBone(CBone* bone, int32_t parent, IAnimation* animation) noexcept
{
    Entry entry;
    entry.bone = bone;
    entry.parent = parent;
    // The references stay with the bone and the key list, which keep them
    // as long as the tree keeps its shape.
    if (ComPtr<IMatrix4x4> local = bone->MatrixChild()) {
        entry.local = ChildRecordOf<CMatrix4x4>(bone, local.Get());
        entry.otherLocal = entry.local ? nullptr : local.Get();
    }
    if (!animation)
        return entry;
    const ComPtr<IAnimKeyList> list = bone->KeyListFor(animation);
    if (!list)
        return entry;
    CAnimKeyList* keys = ChildRecordOf<CAnimKeyList>(bone, list.Get());
    if (!keys || !keys->BelongsTo(animation)) {
        entry.keys = KeySource::Bone;
        return entry;
    }
    entry.keys = KeySource::Tracks;
    for (int kind = 0; kind < 3; ++kind) {
        const ComPtr<IKeyFrameList> track = keys->Track(kind);
        entry.tracks[kind] = ChildRecordOf<CKeyFrameList>(keys, track.Get());
        entry.otherTracks[kind] = entry.tracks[kind] ? nullptr : track.Get();
    }
    return entry;
}

tagMatrix CPoseList::LocalOf(const Entry& entry) noexcept
{
    CMat4 local;
    if (entry.local)
        local = entry.local->Value();
    else if (entry.otherLocal)
        entry.otherLocal->GetMatrix(&local);
    return local;
}

tagMatrix CPoseList::KeyTransform(const Entry& entry, const PoseTime& at) noexcept
{
    if (entry.keys == KeySource::Bone)
        return entry.bone->KeyTransformAtTime(at.time, animation_);
    // Without a rate the key list's transform is the identity.
    if (entry.keys == KeySource::None || !at.rated)
        return CMat4();
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float s[3] = {1, 1, 1}, t[3] = {0, 0, 0};
    float* values[3] = {r, s, t};
    // A track that refuses (disabled, or of too many values) keeps its default.
    for (int kind = 0; kind < 3; ++kind) {
        if (const CKeyFrameList* own = entry.tracks[kind]) {
            const CKeyTrack* track = own->PoseTrack();
            if (track && track->NumValues() <= kTrackValues[kind])
                track->ValueAtTimeOfFrame(at.frame, float(at.time), at.msPerFrame, values[kind]);
        } else if (IKeyFrameList* other = entry.otherTracks[kind]) {
            other->GetInterpolatedValuesByTime(at.time, at.framesPerSec, values[kind], kTrackValues[kind]);
        }
    }
    return ComposeKeyTransform(r, s, t);
}

void CPoseList::Pose(ULONG time, bool animated, tagMatrix* entries, ULONG* boneMap, LONG maxBones) noexcept
{
    CTreeLockGuard lock;
    // The frame of the time and the keys' spacing are the same for every track.
    PoseTime at;
    at.time = time;
    at.rated = animated && animation_ && SUCCEEDED(animation_->get_FPS(&at.framesPerSec));
    if (at.rated) {
        at.frame = FrameOfTime(time, at.framesPerSec, kMaxTrackFrames);
        at.msPerFrame = 1000.0f / at.framesPerSec;
    }
    const CMat4 identity;
    for (size_t index = 0; index < bones_.size(); ++index) {
        const Entry& entry = bones_[index];
        CMat4 world = animated ? CMat4(KeyTransform(entry, at)) : CMat4();
        world.Multiply(LocalOf(entry));
        world.Multiply(entry.parent >= 0 ? static_cast<const tagMatrix&>(worlds_[size_t(entry.parent)]) : identity);
        worlds_[index] = world;
        // Entry 0 is "no bone" and stays the identity; a bone that had to
        // make do with ID 0 still places its children.
        const BYTE id = entry.bone->BoneID();
        if (id != 0 && LONG(id) < maxBones) {
            entries[id] = world;
            boneMap[id] = 1;
        }
    }
}

} // namespace kinovane
