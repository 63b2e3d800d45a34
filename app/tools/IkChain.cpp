/*
 * Bends a chain of bones so that a pulled bone reaches a target, then writes the result as
 * animation keys. Build lists the links and takes their starting pose, Solve turns and slides them
 * in repeated passes, and WriteKeys turns the solved worlds into keys, so the calls go in that
 * order. A link's world is its own rotation, slide and rest offset followed by the world of the
 * next link in the list, so moving one link carries those before it. Matrices act on row vectors:
 * the left factor of a product applies first, and elements 12 to 14 hold the translation.
 */
#include "IkChain.h"

#include "commands/BoneAim.h"
#include "commands/BoneWalk.h"
#include "commands/TransformList.h"
#include "math/RayPlane.h"
#include "model/ModelClassIDs.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace kinovane {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadians = kPi / 180.0f;
// The cosine of about 0.8 degrees: directions closer than that count as equal, which lets the
// passes of Solve come to an end.
constexpr float kTurnLimit = 0.9999f;
constexpr ULONG kSlideBits = 8 | 16 | 32;

CVec3 PositionOf(const tagMatrix& m) noexcept
{
    return TranslationOf(m);
}

CVec3 Minus(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Unit length when long enough, else the fallback (0, 0, 1).
CVec3 DirectionOrZ(const CVec3& v) noexcept
{
    if (v.LengthSquared() > 0.0001f)
        return v.Normalized();
    return {0, 0, 1};
}

CVec3 Row(const tagMatrix& m, int row) noexcept
{
    return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
}

CMat4 Product(const tagMatrix& a, const tagMatrix& b) noexcept
{
    CMat4 out(a);
    out.Multiply(b);
    return out;
}

CMat4 TranslationMatrix(const tagVertex3d& t) noexcept
{
    CMat4 m;
    m.Translation(t.x, t.y, t.z);
    return m;
}

// O's position goes to s, the rest loses its scale and becomes R.
void SplitRotationAndSlide(CMat4 offset, CMat4& rotation, CVec3& slide) noexcept
{
    slide = PositionOf(offset);
    offset.m[12] = offset.m[13] = offset.m[14] = 0;
    const float sx = std::sqrt(Row(offset, 0).LengthSquared());
    const float sy = std::sqrt(Row(offset, 1).LengthSquared());
    const float sz = std::sqrt(Row(offset, 2).LengthSquared());
    // A row of length 2 gets the factor 0.5; a zero row keeps 1, which avoids dividing by zero.
    // The scaling is the left factor because it has to act on rows.
    CMat4 unscale = CMat4::FromScaling(sx > 0 ? 1 / sx : 1, sy > 0 ? 1 / sy : 1, sz > 0 ? 1 / sz : 1);
    unscale.Multiply(offset);
    rotation = unscale;
}

// The 3 x 3 part of a direction's transform.
CVec3 TransformDirection(const tagVertex3d& d, const tagMatrix& m) noexcept
{
    return {d.x * m.m[0] + d.y * m.m[4] + d.z * m.m[8], d.x * m.m[1] + d.y * m.m[5] + d.z * m.m[9],
            d.x * m.m[2] + d.y * m.m[6] + d.z * m.m[10]};
}

// d projected along -normal onto the plane through the origin.
CVec3 ProjectOnPlane(const CVec3& d, const CVec3& normal) noexcept
{
    CVec3 p = d;
    const CVec3 back(-normal.x, -normal.y, -normal.z);
    IntersectRayPlane(d, back, CVec3(), normal, p);
    // A d parallel to the normal projects onto the origin and leaves no direction; d itself then
    // comes back, although it lies off the plane.
    if (p.LengthSquared() > 0)
        return p.Normalized();
    return d;
}

// Adds or takes away a single turn, so the input must be within one turn of the range 0 to 2 pi:
// -7 would stay negative, at about -0.72.
float WrapOnce(float a) noexcept
{
    if (a < 0)
        return a + kTwoPi;
    if (a > kTwoPi)
        return a - kTwoPi;
    return a;
}

bool Bounded(float sweepDegrees) noexcept
{
    return std::fabs(sweepDegrees) < 360.0f;
}

// Gives null when any step fails; UpdateLinkKeys passes over a link that lacks a track.
ComPtr<IKeyFrameList> TrackOf(IAnimKeyList* keys, HRESULT (IAnimKeyList::*get)(IUnknown**)) noexcept
{
    ComPtr<IUnknown> unknown;
    ComPtr<IKeyFrameList> list;
    if (keys && SUCCEEDED((keys->*get)(unknown.put())) && unknown)
        BestEffort(unknown.As(&list));
    return list;
}

IkJointLimits LimitsOf(IBone* bone, IJoint* joint) noexcept
{
    IkJointLimits limits;
    BestEffort(bone->get_JointType(&limits.jointType));
    BestEffort(bone->get_PitchStart(&limits.pitchStart));
    BestEffort(bone->get_PitchSweep(&limits.pitchSweep));
    BestEffort(bone->get_YawStart(&limits.yawStart));
    BestEffort(bone->get_YawSweep(&limits.yawSweep));
    if (joint) {
        BestEffort(joint->get_SlideStartX(&limits.slideStart[0]));
        BestEffort(joint->get_SlideStartY(&limits.slideStart[1]));
        BestEffort(joint->get_SlideStartZ(&limits.slideStart[2]));
        BestEffort(joint->get_SlideSweepX(&limits.slideSweep[0]));
        BestEffort(joint->get_SlideSweepY(&limits.slideSweep[1]));
        BestEffort(joint->get_SlideSweepZ(&limits.slideSweep[2]));
    }
    return limits;
}

bool IsBelow(IBone* bone, IBone* ancestor) noexcept
{
    if (!bone || !ancestor)
        return false;
    ComPtr<IUserObject> object, above;
    if (FAILED(ComPtr<IBone>(bone).As(&object)) || FAILED(ComPtr<IBone>(ancestor).As(&above)))
        return false;
    return object->IsChildOf(above.Get()) == S_OK;
}

// Compares IDs, not pointers. A null matches nothing, so a climb toward a null anchor goes on to
// the top bone.
bool SameBone(IBone* a, IBone* b) noexcept
{
    return a && b && BoneIdOf(a) == BoneIdOf(b);
}

ComPtr<IBone> ParentOf(IBone* bone) noexcept
{
    ComPtr<IBone> parent;
    if (bone)
        BestEffort(bone->GetParentBone(parent.put()));
    return parent;
}

} // namespace

float AngleDifference(float a, float b) noexcept
{
    // The signed way from b to a, between -pi and pi. In degrees, a = 10 and b = 350 give 180 - 10
    // + 350 = 520, wrapped to 160, and 180 - 160 = 20.
    return kPi - WrapOnce(kPi - a + b);
}

float ClampAngleToRange(float a, float start, float sweep) noexcept
{
    // Measuring from the middle lets a range cross zero. In degrees, start 330 and sweep 60 put
    // the middle at 360 and the end at 30: an angle of 100 lies 100 past the middle and goes to
    // 30, one of 300 lies 60 before it and goes to 330.
    const float mid = WrapOnce(start + sweep / 2);
    const float end = WrapOnce(start + sweep);
    const float delta = AngleDifference(a, mid);
    if (std::fabs(delta) < sweep / 2)
        return a;
    return delta >= 0 ? end : start;
}

// ---- links ----

void CIkLink::ComputeWorld(const tagMatrix& nextWorld) noexcept
{
    // The factors stand in the order they act: turn about the link's own origin, slide, step to
    // the rest place, follow the next link. nextWorld must be up to date before the call.
    world = rotation;
    world.Multiply(TranslationMatrix(slide));
    world.Multiply(restOffset);
    world.Multiply(nextWorld);
}

// Changes the proposed direction d into one the joint permits. The rows of limitFrame are the
// joint's axes in world space, angles are measured from its z row, and the low two bits of
// jointType free the turn about x (1), about y (2) or both (3).
CVec3 CIkLink::ApplyRotationLimits(const CMat4& limitFrame, const CVec3& d0, const CVec3& d) const noexcept
{
    const CVec3 x = Row(limitFrame, 0).Normalized();
    const CVec3 y = Row(limitFrame, 1).Normalized();
    const CVec3 z = Row(limitFrame, 2).Normalized();
    auto alongRow2 = [&limitFrame](const CMat4& turn) { return Row(Product(turn, limitFrame), 2).Normalized(); };

    switch (limits.jointType & 3) {
    case 0:
        return d0;
    case 1: {
        const CVec3 p = ProjectOnPlane(d, x);
        if (!Bounded(limits.pitchSweep))
            return p;
        // Rounding can push the dot product of unit vectors just past 1, where acos gives NaN,
        // hence the clamp.
        float a = std::acos(std::clamp(p.Dot(z), -1.0f, 1.0f));
        // acos loses the side. A positive turn about x takes z toward -y, so a lean of 45 degrees
        // toward +y becomes -45 and then 315.
        if (p.Dot(y) > 0)
            a = -a;
        if (a < 0)
            a += kTwoPi;
        a = ClampAngleToRange(a, limits.pitchStart * kRadians, limits.pitchSweep * kRadians);
        CMat4 turn;
        turn.RotationX(a);
        return alongRow2(turn);
    }
    case 2: {
        const CVec3 p = ProjectOnPlane(d, y);
        if (!Bounded(limits.yawSweep))
            return p;
        float a = std::acos(std::clamp(p.Dot(z), -1.0f, 1.0f));
        if (p.Dot(x) < 0)
            a = -a;
        if (a < 0)
            a += kTwoPi;
        a = ClampAngleToRange(a, limits.yawStart * kRadians, limits.yawSweep * kRadians);
        CMat4 turn;
        turn.RotationY(a);
        return alongRow2(turn);
    }
    default: {
        if (!Bounded(limits.pitchSweep) && !Bounded(limits.yawSweep))
            return d;
        // With both axes free, the pitch range limits the tilt away from z and the yaw range the
        // way that tilt points around z.
        float tilt = std::acos(std::clamp(z.Dot(d), -1.0f, 1.0f));
        if (Bounded(limits.pitchSweep))
            tilt = ClampAngleToRange(tilt, limits.pitchStart * kRadians, limits.pitchSweep * kRadians);
        const CVec3 p = ProjectOnPlane(d, z);
        // Spin 0 points toward -y, where RotationX tilts z, hence the minus sign; 90 degrees
        // points toward +x.
        float spin = std::acos(std::clamp(-p.Dot(y), -1.0f, 1.0f));
        if (p.Dot(x) < 0)
            spin = -spin;
        if (spin < 0)
            spin += kTwoPi;
        if (Bounded(limits.yawSweep))
            spin = ClampAngleToRange(spin, limits.yawStart * kRadians, limits.yawSweep * kRadians);
        CMat4 turn, about;
        turn.RotationX(tilt);
        about.RotationZ(spin);
        // Tilt first, then spin: a spin about z applied first would leave the z axis in place and
        // be lost.
        turn.Multiply(about);
        return alongRow2(turn);
    }
    }
}

CVec3 CIkLink::ApplySlideLimits(const CVec3& change) const noexcept
{
    // The result is the change allowed, not the new slide. At slide 2 with 5 proposed, start -1
    // and sweep 4, the range is -1 to 3, so 7 is cut to 3 and the result is 1. A slide already
    // outside its range is brought back even by a change of 0.
    const float proposed[3] = {change.x, change.y, change.z};
    const float now[3] = {slide.x, slide.y, slide.z};
    float allowed[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        if (!(limits.jointType & (8u << axis)))
            continue;
        const float lo = std::min(limits.slideStart[axis], limits.slideStart[axis] + limits.slideSweep[axis]);
        const float hi = std::max(limits.slideStart[axis], limits.slideStart[axis] + limits.slideSweep[axis]);
        allowed[axis] = std::clamp(now[axis] + proposed[axis], lo, hi) - now[axis];
    }
    return {allowed[0], allowed[1], allowed[2]};
}

// ---- the chain ----

CIkChain::CIkChain() noexcept = default;

// linkByBone_ holds plain pointers to the links that links_ owns, so both are emptied together.
void CIkChain::Clear() noexcept
{
    links_.clear();
    linkByBone_.fill(nullptr);
    effectorIndex_ = anchorIndex_ = -1;
    skeleton_ = nullptr;
    animation_ = nullptr;
}

CIkLink* CIkChain::GetEffector() noexcept
{
    return effectorIndex_ >= 0 ? links_[size_t(effectorIndex_)].get() : nullptr;
}

CIkLink* CIkChain::GetAnchorLink() noexcept
{
    return anchorIndex_ >= 0 ? links_[size_t(anchorIndex_)].get() : nullptr;
}

// Reads animation_, so Build must set that first. A missing joint, property or track is no error.
// Running out of memory leaves as an exception, which Build catches.
HRESULT CIkChain::AddLink(IBone* bone, bool reversed)
{
    auto link = std::make_unique<CIkLink>();
    link->index = int(links_.size());
    link->chain = this;
    link->reversed = reversed;
    link->bone = ComPtr<IBone>(bone);
    link->boneID = BoneIdOf(bone);

    ComPtr<IUserObject> object;
    ComPtr<IJoint> joint;
    if (SUCCEEDED(link->bone.As(&object))) {
        BOOL locked = FALSE;
        if (SUCCEEDED(object->GetValueBoolByName(L"Locked", &locked)))
            link->locked = locked != FALSE;
        ComPtr<IUserObject> jointObject;
        if (object->GetFirstChildByDerivedClassID(kClassJoint, jointObject.put()) == S_OK && jointObject &&
            SUCCEEDED(jointObject.As(&joint))) {
            tagMatrix frame = CMat4();
            if (SUCCEEDED(joint->get_Matrix(&frame)))
                link->jointFrame = frame;
        }
    }
    link->limits = LimitsOf(bone, joint.Get());

    ComPtr<IUnknown> unknown;
    ComPtr<IAnimKeyList> keys;
    if (SUCCEEDED(bone->GetAnimKeyList(animation_.Get(), unknown.put())) && unknown && SUCCEEDED(unknown.As(&keys))) {
        link->rotationList = TrackOf(keys.Get(), &IAnimKeyList::GetRotationList);
        link->translationList = TrackOf(keys.Get(), &IAnimKeyList::GetTranslationList);
    }
    linkByBone_[link->boneID] = link.get();
    links_.push_back(std::move(link));
    return S_OK;
}

HRESULT CIkChain::AddPathToAnchor(IBone* anchor, IBone* stop)
{
    // The walk climbs from the anchor, but the chain has to run down to it, so the path is added
    // backwards: with stop above A, A above B and B above the anchor, the links follow as A, B,
    // anchor. The stop bone is in the chain already and is left out.
    std::vector<ComPtr<IBone>> path;
    for (ComPtr<IBone> bone(anchor); bone && !SameBone(bone.Get(), stop); bone = ParentOf(bone.Get()))
        path.push_back(bone);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (HRESULT hr = AddLink(it->Get(), true); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CIkChain::Build(ISkeleton* skeleton, IBone* pulled, IBone* anchor, LONG frame, IAnimation* animation) noexcept
{
    // Comes before the checks, so a refused call leaves an empty chain and not the previous one.
    Clear();
    if (!skeleton || !pulled || !animation)
        return E_INVALIDARG;
    try {
        // The rest pose gives the fixed offsets between links, the pose at this frame their
        // starting turns and slides.
        auto rest = std::make_unique<CTransformList>();
        auto animated = std::make_unique<CTransformList>();
        if (FAILED(skeleton->BuildLocalTransformList(rest->entries, rest->used, CTransformList::kSize)) ||
            FAILED(skeleton->BuildTransformListFrame(frame, animation, animated->entries, animated->used,
                                                     CTransformList::kSize)))
            return E_FAIL;
        frame_ = frame;
        skeleton_ = ComPtr<ISkeleton>(skeleton);
        animation_ = ComPtr<IAnimation>(animation);

        // The top-level bone above the pulled one.
        ComPtr<IBone> top;
        for (ComPtr<IBone> bone(pulled); bone; bone = ParentOf(bone.Get()))
            top = bone;

        // The anchor lies below the pulled bone: the chain runs from the top bone down to the
        // anchor, which puts the pulled bone before the anchor in the list.
        if (anchor && !SameBone(anchor, pulled) && IsBelow(anchor, pulled)) {
            AddLink(top.Get(), false);
            AddPathToAnchor(anchor, top.Get());
        } else if (!anchor || !IsBelow(pulled, anchor)) {
            // Separate branches, or no anchor: climb from the pulled bone to the first one that is
            // the anchor or has it below, then run down to it. Without an anchor the climb ends at
            // the top bone.
            for (ComPtr<IBone> bone(pulled); bone; bone = ParentOf(bone.Get())) {
                AddLink(bone.Get(), false);
                if (SameBone(bone.Get(), anchor))
                    break;
                if (anchor && IsBelow(anchor, bone.Get())) {
                    AddPathToAnchor(anchor, bone.Get());
                    break;
                }
            }
        } else {
            // The anchor is above the pulled bone. Solve does not turn the links beyond the
            // anchor, but their worlds carry it.
            for (ComPtr<IBone> bone(pulled); bone; bone = ParentOf(bone.Get()))
                AddLink(bone.Get(), false);
        }

        const CIkLink* pulledLink = linkByBone_[BoneIdOf(pulled)];
        const CIkLink* anchorLink = anchor ? linkByBone_[BoneIdOf(anchor)] : nullptr;
        effectorIndex_ = pulledLink ? pulledLink->index : -1;
        anchorIndex_ = anchorLink ? anchorLink->index : int(links_.size()) - 1;
        // A turn of the bone where the chain bends toward the anchor would
        // move its skeleton children on both sides at once, which its keys
        // cannot show: the reversed links below it carry that turn.
        for (size_t i = 0; i + 1 < links_.size(); ++i)
            links_[i]->bend = !links_[i]->reversed && links_[i + 1]->reversed;

        // Rest aim frames: the bone's direction toward its children in its own frame.
        for (const auto& link : links_) {
            const CMat4 local = LocalMatrixOf(link->bone.Get());
            CVec3 direction;
            CMat4 aim;
            BoneMatrixFromDirection(link->bone.Get(), local.GetInverse(), direction, aim);
            link->restAim = aim;
        }
        for (size_t i = 0; i < links_.size(); ++i) {
            CIkLink& link = *links_[i];
            const CMat4& world = (*animated)[link.boneID];
            link.world = world;
            CMat4 offset;
            if (i + 1 < links_.size()) {
                const BYTE next = links_[i + 1]->boneID;
                // The rest transform relative to the next link's rest.
                link.restOffset = Product((*rest)[link.boneID], (*rest)[next].GetInverse());
                // ComputeWorld solved for the link's own part: from world = R T rest next follows
                // R T = world next^-1 rest^-1. This holds in reversed links too, where the next
                // link is a child in the skeleton.
                offset = Product(Product(world, (*animated)[next].GetInverse()), link.restOffset.GetInverse());
            } else {
                link.restOffset = (*rest)[link.boneID];
                offset = Product(world, link.restOffset.GetInverse());
            }
            SplitRotationAndSlide(offset, link.rotation, link.slide);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        Clear();
        return E_OUTOFMEMORY;
    }
}

void CIkChain::RecomputeFrom(int index) noexcept
{
    if (index < 0 || index >= int(links_.size()))
        return;
    CMat4 previous = index + 1 < int(links_.size()) ? links_[size_t(index) + 1]->world : CMat4();
    // Goes down because each world rests on the one at the next higher index; the link above the
    // starting one must already be right.
    for (int k = index; k >= 0; --k) {
        links_[size_t(k)]->ComputeWorld(previous);
        previous = links_[size_t(k)]->world;
    }
}

bool CIkChain::RotateLink(CIkLink& link, const CVec3& dirE, const CVec3& dirT, float c, bool damping,
                          float cosDamp) noexcept
{
    float fraction = 1;
    // Cuts down a turn wider than the damping angle. For 60 degrees cosDamp is 0.5, so a turn of
    // 90 with c = 0 gets the fraction 0.5. As c is below cosDamp here, the divisor stays above 0.
    if (damping && c < cosDamp)
        fraction = (1 - cosDamp) / (1 - c);
    CMat4 turn;
    MatrixRotateTowards(dirE, dirT, fraction, turn);

    const CVec3 p = PositionOf(link.world);
    // The present direction points at the link before this one, whose stored world is current: it
    // had its turn earlier in the pass, and this link has not moved since. Z serves for the first
    // link or when the two positions coincide.
    CVec3 d0(0, 0, 1);
    if (link.index > 0) {
        const CVec3 toChild = Minus(PositionOf(links_[size_t(link.index) - 1]->world), p);
        if (toChild.LengthSquared() > 0)
            d0 = toChild.Normalized();
    }
    const CVec3 d1 = TransformDirection(d0, turn);

    const CMat4 nextWorld = link.index + 1 < int(links_.size()) ? links_[size_t(link.index) + 1]->world : CMat4();
    // The link's own rotation and slide are left out, so the limits count from the rest pose as
    // the next link carries it.
    const CMat4 limitFrame = Product(Product(Product(link.restAim, link.jointFrame), link.restOffset), nextWorld);
    const CVec3 allowed = link.ApplyRotationLimits(limitFrame, d0, d1);

    CMat4 limited;
    MatrixRotateTowards(d0, allowed, 1, limited);
    // The turn L is in world space, while the stored rotation R is the first factor. With world =
    // R X, the wanted R' X = R X L gives R' = world L world^-1 R. Dropping the translation keeps
    // the pivot at the link's origin, and Orthonormalize removes rounding that would build up over
    // the passes.
    CMat4 rotation = Product(Product(Product(link.world, limited), link.world.GetInverse()), link.rotation);
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    rotation.Orthonormalize();

    // A turn under about 0.8 degrees on each axis is still stored, but does not ask for another
    // pass.
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(Row(rotation, axis).Normalized().Dot(Row(link.rotation, axis).Normalized())) < kTurnLimit)
            changed = true;
    link.rotation = rotation;
    MoveLink(link, nextWorld);
    return changed;
}

void CIkChain::MoveLink(CIkLink& link, const CMat4& nextWorld) noexcept
{
    const CMat4 before = link.world;
    link.ComputeWorld(nextWorld);
    // The links below follow the change; of them the pass reads only the
    // effector before it recomputes the chain once at its end, so that a pass
    // costs the same per link however long the chain.
    CIkLink* effector = GetEffector();
    // Taking off the link's old world and putting on the new one moves the effector rigidly with
    // it.
    if (effector && effector->index < link.index)
        effector->world = Product(Product(effector->world, before.GetInverse()), link.world);
}

void CIkChain::SlideLink(CIkLink& link, const CVec3& target) noexcept
{
    // The remaining error, in the frame the slide is measured in.
    const CVec3 error = Minus(target, PositionOf(GetEffector()->world));
    const CMat4 nextWorld = link.index + 1 < int(links_.size()) ? links_[size_t(link.index) + 1]->world : CMat4();
    // The slide acts before restOffset and the next world, so it is measured in their axes; the
    // translation goes because the error is a direction.
    CMat4 frame = Product(link.restOffset, nextWorld);
    frame.m[12] = frame.m[13] = frame.m[14] = 0;
    const CVec3 change = link.ApplySlideLimits(TransformDirection(error, frame.GetInverse()));
    link.slide.Add(change);
    MoveLink(link, nextWorld);
}

int CIkChain::Solve(const tagVertex3d& target, bool damping, float dampingAngle, float threshold,
                    int maxIterations) noexcept
{
    CIkLink* effector = GetEffector();
    if (!effector || effectorIndex_ == anchorIndex_)
        return 0;
    for (const auto& link : links_)
        link->visited = false;
    const float cosDamp = std::cos(dampingAngle * kRadians);
    const float threshold2 = threshold * threshold;
    const CVec3 goal(target);

    int passes = 0;
    bool changed = true;
    // One pass runs whatever maxIterations is. Coming within the threshold ends only the current
    // pass; the loop ends when a pass changes nothing or the count is reached.
    do {
        changed = false;
        ++passes;
        // Runs from the effector toward the anchor, which turns too. RotateLink relies on this
        // order: the link above has not moved yet in this pass, and the one below is finished.
        for (int i = effectorIndex_ + 1; i <= anchorIndex_; ++i) {
            CIkLink& link = *links_[size_t(i)];
            if (link.locked || link.bend)
                continue;
            const CVec3 p = PositionOf(link.world);
            const CVec3 dirE = DirectionOrZ(Minus(PositionOf(effector->world), p));
            const CVec3 dirT = DirectionOrZ(Minus(goal, p));
            const float c = dirE.Dot(dirT);
            // The absolute value also rules out a goal straight behind the link, where c is near
            // -1 and the two directions fix no axis to turn about.
            if (std::fabs(c) < kTurnLimit && RotateLink(link, dirE, dirT, c, damping, cosDamp))
                changed = true;
            if (Minus(PositionOf(effector->world), goal).LengthSquared() <= threshold2)
                break;
            if (link.limits.jointType & kSlideBits) {
                const CVec3 before = link.slide;
                SlideLink(link, goal);
                if (Minus(link.slide, before).LengthSquared() > 1e-12f)
                    changed = true;
            }
        }
        // Within the pass MoveLink carried only the effector along, so the other links below a
        // moved one get their worlds here, before the next pass or WriteKeys reads them.
        RecomputeFrom(anchorIndex_);
    } while (passes < maxIterations && changed);
    return passes;
}

void CIkChain::UpdateLinkKeys(CIkLink& link, LONG frame, CMat4* list) noexcept
{
    // A link without both tracks is passed over, and its entry in list stays as WriteKeys built
    // it.
    if (link.visited || !link.bone || !link.rotationList || !link.translationList)
        return;
    link.visited = true;
    const ComPtr<IBone> parent = ParentOf(link.bone.Get());
    const BYTE parentID = parent ? BoneIdOf(parent.Get()) : 0;
    CIkLink* parentLink = parent ? linkByBone_[parentID] : nullptr;
    // The parent goes first, because the key below is worked out against the parent's final entry
    // in list.
    if (parentLink)
        UpdateLinkKeys(*parentLink, frame, list);

    const CMat4 local = LocalMatrixOf(link.bone.Get());
    // The parent as written (updated above when it is a link), so that the
    // key reproduces this link's world under the pose the skeleton will show.
    const CMat4 parentWorld = list[parentID];
    CMat4 key;
    CVec3 t;
    if (!link.reversed || !parent) {
        // The pose formula world = key local parent, solved for the key; its translation is split
        // off into t, as the two go to separate tracks.
        key = Product(Product(link.world, parentWorld.GetInverse()), local.GetInverse());
        t = PositionOf(key);
        key.m[12] = key.m[13] = key.m[14] = 0;
    } else {
        // A reversed link aims the bone at its child neighbour in the chain.
        CIkLink* child = nullptr;
        for (int n : {link.index - 1, link.index + 1})
            if (n >= 0 && n < int(links_.size()) && IsBelow(links_[size_t(n)]->bone.Get(), link.bone.Get())) {
                child = links_[size_t(n)].get();
                break;
            }
        // A reversed link at the end of the chain has no child neighbour to aim at and gets no
        // key.
        if (!child)
            return;
        const CMat4 childLocal = LocalMatrixOf(child->bone.Get());
        // Both directions in the bone's own frame, so that the key turns the
        // rest offset of the child onto where the solve put it.
        CMat4 frameOfBone = Product(local, list[parentID]);
        frameOfBone.m[12] = frameOfBone.m[13] = frameOfBone.m[14] = 0;
        const CVec3 a = PositionOf(childLocal);
        const CVec3 b =
            TransformDirection(Minus(PositionOf(child->world), PositionOf(link.world)), frameOfBone.GetInverse());
        MatrixRotateOnto(a.Normalized(), b.Normalized(), key);
        key.Orthonormalize();
    }
    // Rebuilt from the key and not copied from link.world, since the key of a reversed link holds
    // the aim alone and its children must be keyed against that.
    list[link.boneID] = Product(Product(Product(key, TranslationMatrix(t)), local), list[parentID]);
    BestEffort(link.rotationList->SetValues(frame, key.m, 16));
    // Other bones keep their translation track as it is.
    if (!parent || (link.limits.jointType & kSlideBits)) {
        const float values[3] = {t.x, t.y, t.z};
        BestEffort(link.translationList->SetValues(frame, values, 3));
    }
}

HRESULT CIkChain::WriteKeys(LONG frame) noexcept
{
    if (!skeleton_ || !animation_)
        return E_UNEXPECTED;
    try {
        auto list = std::make_unique<CTransformList>();
        // The pose is the one at frame_, which Build read, while the keys go to frame, which may
        // differ.
        if (FAILED(skeleton_->BuildTransformListFrame(frame_, animation_.Get(), list->entries, list->used,
                                                      CTransformList::kSize)))
            return E_FAIL;
        // The recursion may reach a parent before the loop does; visited keeps it from being keyed
        // twice, and clearing it here lets each call write afresh.
        for (const auto& link : links_)
            link->visited = false;
        for (const auto& link : links_)
            UpdateLinkKeys(*link, frame, list->entries);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
