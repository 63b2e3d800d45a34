// The inverse-kinematics solver: a chain of bones from the pulled bone up its
// ancestors (or through a common ancestor down to an anchored bone), posed by
// cyclic coordinate descent so that the pulled bone moves toward a target
// within each joint's rotation and slide limits, and written back as the keys
// of one frame of one animation. Matrices are row-vector CMat4s: a product
// A x B applies A first, the position is row 3.
#pragma once

#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <array>
#include <memory>
#include <vector>

#include "KeyFrameListInterface.h"

namespace kinovane {

class CIkChain;

// A joint's limits, angles in degrees as the bone gives them.
struct IkJointLimits {
    ULONG jointType = 0; // bit 0 pitch, bit 1 yaw, bits 3, 4, 5 slide along X, Y, Z
    float pitchStart = 0, pitchSweep = 360;
    float yawStart = 0, yawSweep = 360;
    std::array<float, 3> slideStart{};
    std::array<float, 3> slideSweep{};
};

struct CIkLink {
    BYTE boneID = 0;
    int index = 0;
    CIkChain* chain = nullptr;
    IkJointLimits limits;
    bool locked = false;
    bool reversed = false;
    bool bend = false; // the link where the chain turns down toward the anchor
    ComPtr<IBone> bone;
    ComPtr<IKeyFrameList> rotationList;
    ComPtr<IKeyFrameList> translationList;
    CMat4 restOffset; // B: the rest transform relative to the next link
    CMat4 jointFrame; // J: the joint's own frame
    CMat4 restAim;    // the bone aimed at its children at rest, before J
    CMat4 rotation;   // R: local rotation, no scale, no translation
    CMat4 world;      // W = R x T(slide) x B x W(next)
    CVec3 slide;
    bool visited = false;

    void ComputeWorld(const tagMatrix& nextWorld) noexcept;
    // The child direction d turned at most as the joint allows, from d0.
    CVec3 ApplyRotationLimits(const CMat4& limitFrame, const CVec3& d0, const CVec3& d) const noexcept;
    // The part of a proposed slide change the joint allows.
    CVec3 ApplySlideLimits(const CVec3& change) const noexcept;
};

class CIkChain {
public:
    CIkChain() noexcept;
    CIkChain(const CIkChain&) = delete;
    CIkChain& operator=(const CIkChain&) = delete;

    // Clears the chain and builds the links from the pulled bone to its
    // anchor (none: the top of the skeleton) at the frame. E_INVALIDARG
    // without skeleton, pulled bone or animation; E_OUTOFMEMORY leaves the
    // chain empty.
    HRESULT Build(ISkeleton* skeleton, IBone* pulled, IBone* anchor, LONG frame, IAnimation* animation) noexcept;
    // Turns and slides the links so that the effector moves toward the
    // target; only R, slide and W change. Returns the passes run.
    int Solve(const tagVertex3d& target, bool damping, float dampingAngle, float threshold, int maxIterations) noexcept;
    // Writes the solved pose as rotation (and, for roots and sliding joints,
    // translation) values of the frame's keys.
    HRESULT WriteKeys(LONG frame) noexcept;
    void Clear() noexcept;

    CIkLink* GetEffector() noexcept;
    CIkLink* GetAnchorLink() noexcept;
    CIkLink* LinkOfBone(BYTE id) noexcept { return linkByBone_[id]; }
    const std::vector<std::unique_ptr<CIkLink>>& Links() const noexcept { return links_; }

    void RecomputeFrom(int index) noexcept;

private:
    HRESULT AddLink(IBone* bone, bool reversed);
    HRESULT AddPathToAnchor(IBone* anchor, IBone* stop);
    void UpdateLinkKeys(CIkLink& link, LONG frame, CMat4* list) noexcept;
    bool RotateLink(CIkLink& link, const CVec3& dirE, const CVec3& dirT, float c, bool damping, float cosDamp) noexcept;
    void SlideLink(CIkLink& link, const CVec3& target) noexcept;
    // The link's world from its new turn or slide, and the effector's with it.
    void MoveLink(CIkLink& link, const CMat4& nextWorld) noexcept;

    std::vector<std::unique_ptr<CIkLink>> links_;
    int effectorIndex_ = -1;
    int anchorIndex_ = -1;
    std::array<CIkLink*, 256> linkByBone_{};
    LONG frame_ = 0;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IAnimation> animation_;
};

// Brings the angle a (radians, [0, 2 pi]) into the range start .. start +
// sweep: unchanged inside, else the nearer end as the angle difference says.
float ClampAngleToRange(float a, float start, float sweep) noexcept;
// a - b brought into [-pi, pi].
float AngleDifference(float a, float b) noexcept;

} // namespace kinovane
