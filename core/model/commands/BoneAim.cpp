/*
 * Computes rotations that point a bone at its children. MeanChildOffset averages the child
 * positions into a unit direction and a length, fed either from a transform list or from local
 * matrices multiplied down from the parent. ComputeBoneRoll then measures how far the posed bone
 * is turned about that direction, and SetDirectionRoll combines direction and roll into a matrix.
 * Matrices act on row vectors, so a local matrix is multiplied by its parent's world matrix on the
 * right.
 */
#include "commands/BoneAim.h"

#include "commands/BoneWalk.h"
#include "math/RayPlane.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kinovane {

namespace {

// Compared with the cosine between unit vectors: 0.99999 is about a quarter of a degree. Closer
// than that, a cross product is too short to give a dependable axis.
constexpr float kParallel = 0.99999f;

CVec3 Cross(const CVec3& a, const tagVertex3d& b) noexcept
{
    CVec3 out;
    a.Cross(b, out);
    return out;
}

CVec3 Row0Normalized(const tagMatrix& m) noexcept
{
    return CVec3(m.m[0], m.m[1], m.m[2]).Normalized();
}

// The mean offset of the child bones' positions from `origin`.
template <typename PositionOf>
float MeanChildOffset(IBone* bone, const CVec3& origin, PositionOf positionOf, CVec3& direction) noexcept
{
    CVec3 sum;
    int count = 0;
    try {
        for (const ComPtr<IBone>& child : ChildrenAnswering<IBone>(bone)) {
            const CVec3 p = positionOf(child.Get());
            sum.Add(CVec3(p.x - origin.x, p.y - origin.y, p.z - origin.z));
            ++count;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same result as a bone without child bones.
        sum.Set(0, 0, 0), count = 0;
    }
    // Offsets (2, 0, 0) and (0, 2, 0) average to (1, 1, 0), which gives length 1.414 and direction
    // (0.707, 0.707, 0).
    if (count)
        sum.Set(sum.x / float(count), sum.y / float(count), sum.z / float(count));
    // Offsets that cancel out also have no length and fall back to the Z axis, so the direction is
    // never a division by zero.
    const float length = std::sqrt(sum.LengthSquared());
    if (length > 0)
        direction = sum.Normalized();
    else
        direction.Set(0, 0, 1);
    return length;
}

// The angle in [0, 360) of `v` about the axis `d`, measured from `side`;
// `up` gives only the sign.
float AngleAbout(const tagVertex3d& v, const CVec3& d, const CVec3& side, const CVec3& up) noexcept
{
    CVec3 p;
    const CVec3 back(-d.x, -d.y, -d.z);
    // Casting v along the negative axis onto the plane through the origin removes its component
    // along d.
    IntersectRayPlane(v, back, CVec3(), d, p);
    p.NormalizeInPlace();
    // Rounding can push the dot product slightly past 1, where acos would return NaN.
    const float c = std::clamp(side.Dot(p), -1.0f, 1.0f);
    // Because of the minus sign, a vector lying on side gives 180 and one opposite to it gives 0.
    // The caller subtracts two such angles, so this offset cancels.
    float a = std::acos(-c) * 180.0f / std::numbers::pi_v<float>;
    if (p.Dot(up) < 0)
        a = -a;
    if (a < 0)
        a += 360.0f;
    return a;
}

} // namespace

void MatrixRotateOnto(const tagVertex3d& a, const tagVertex3d& b, CMat4& out) noexcept
{
    const CVec3 va(a), vb(b);
    out.Identity();
    // Written as negated comparisons so that a NaN length also leaves the identity set above.
    if (!(va.LengthSquared() > 0) || !(vb.LengthSquared() > 0) || std::fabs(va.Dot(vb)) >= kParallel)
        return;
    const CVec3 n = Cross(va, vb).Normalized();
    const CVec3 u = Cross(n, va).Normalized();
    const CVec3 v = Cross(n, vb).Normalized();
    // Both frames share the turning axis n, so undoing the first and applying the second moves
    // only the plane of a and b. For X onto Y, n is Z, u is Y and v is -X: a quarter turn about Z.
    CMat4 from, to;
    from.SetAxes(n, u, va, CVec3());
    to.SetAxes(n, v, vb, CVec3());
    from.Invert(from.Determinant());
    from.Multiply(to);
    out = from;
}

void MatrixRotateTowards(const tagVertex3d& a, const tagVertex3d& b, float t, CMat4& out) noexcept
{
    MatrixRotateOnto(a, b, out);
    // Returning early keeps the full turn exactly as computed, without rounding from the trip
    // through quaternions.
    if (t == 1.0f)
        return;
    CQuat whole, part, identity;
    whole.FromMatrix(out);
    QuatSlerp(part, identity, whole, t);
    part.ToMatrix(out);
}

float ChildBoneDirection(IBone* bone, const CTransformList& list, CVec3& direction) noexcept
{
    const CVec3 origin = TranslationOf(list[BoneIdOf(bone)]);
    return MeanChildOffset(
        bone, origin, [&list](IBone* child) { return TranslationOf(list[BoneIdOf(child)]); }, direction);
}

float ChildBoneDirectionFromLocal(IBone* bone, const tagMatrix& parentWorld, CVec3& direction) noexcept
{
    CMat4 world = LocalMatrixOf(bone);
    world.Multiply(parentWorld);
    return MeanChildOffset(
        bone, TranslationOf(world),
        [&world](IBone* child) {
            CMat4 childWorld = LocalMatrixOf(child);
            childWorld.Multiply(world);
            return TranslationOf(childWorld);
        },
        direction);
}

float ComputeBoneRoll(IBone* bone, const CTransformList& list, const tagVertex3d& direction) noexcept
{
    const CVec3 d(direction);
    // This is where the bone would be with its own local matrix below the posed parent; the roll
    // is the turn from there to its entry in the list.
    CMat4 world = LocalMatrixOf(bone);
    world.Multiply(list[ParentBoneIdOf(bone)]);
    const CMat4& posed = list[BoneIdOf(bone)];

    CVec3 side, up;
    // Y is the reference unless the direction nearly coincides with it, in which case the cross
    // product would vanish and X takes over.
    if (std::fabs(d.y) < kParallel) {
        side = Cross(d, CVec3(0, 1, 0)).Normalized();
        up = Cross(d, CVec3(1, 0, 0));
    } else {
        side = Cross(d, CVec3(1, 0, 0)).Normalized();
        up = Cross(d, CVec3(0, 1, 0));
    }
    // The X row shows the turn unless it lies along the direction; then the Y axis is used for
    // both matrices, since the two angles must come from the same axis.
    CVec3 held = Row0Normalized(world), wanted;
    if (std::fabs(held.Dot(d)) < kParallel) {
        wanted = Row0Normalized(posed);
    } else {
        held = world.GetAxisY();
        wanted = posed.GetAxisY();
    }
    const float before = AngleAbout(held, d, side, up);
    const float after = std::fabs(d.Dot(wanted)) >= kParallel ? 0.0f : AngleAbout(wanted, d, side, up);
    // With d along Z, an unturned bone measures 0 and one posed by 40 degrees about Z measures 40,
    // so the roll is 40. The difference may be negative, as 10 - 350 = -340, which is the same
    // turn as 20.
    return after - before;
}

void AimBoneAlong(IBone* bone, const CTransformList& list, CVec3& direction, CMat4& out) noexcept
{
    ChildBoneDirection(bone, list, direction);
    out.SetDirectionRoll(direction, ComputeBoneRoll(bone, list, direction));
}

void BoneMatrixFromDirection(IBone* bone, const tagMatrix& parentWorld, CVec3& direction, CMat4& out) noexcept
{
    const float length = ChildBoneDirectionFromLocal(bone, parentWorld, direction);
    float roll = 0;
    if (bone)
        BestEffort(bone->get_JointRoll(&roll));
    // A null bone gets roll 0 here.
    out.SetDirectionRoll(direction, roll);
    CMat4 along;
    along.Translation(0, 0, length);
    // The move is multiplied on after the rotation, so the translation row ends up as (0, 0,
    // length) and is not turned towards the direction.
    out.Multiply(along);
}

} // namespace kinovane
