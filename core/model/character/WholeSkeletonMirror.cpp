/*
 * Mirrors a whole skeleton in place by rewriting each bone's local matrix and its animation keys.
 * MirrorWholeSkeleton turns the axis number into a vector of signs and hands each top bone to
 * MirrorBone, which recurses through the child bones. Both the matrices and the keys go through
 * Euler angles, with the signs applied per component. The centre matters only for the top bones,
 * because the transforms below them are relative to a parent that has itself been mirrored. All
 * changes happen between one PreventUpdates pair inside one undo group.
 */
#include "character/WholeSkeletonMirror.h"

#include "KeyFrameListInterface.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"

#include <algorithm>
#include <vector>

namespace kinovane {

namespace {

constexpr DWORD kCopyAttributes = 1;
// Skeleton events and skeleton refreshes are held while the bones change.
constexpr DWORD kSkeletonPrevent = 9;

CVec3 MirrorVector(LONG axis) noexcept
{
    switch (axis) {
    case 0:
        return {-1, 1, 1};
    case 1:
        return {1, -1, 1};
    case 2:
        return {1, 1, -1};
    default:
        return {1, 1, 1};
    }
}

CVec3 Times(const tagVertex3d& a, const tagVertex3d& b) noexcept
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

std::vector<ComPtr<IUserObject>> Children(IUnknown* parent) noexcept
{
    std::vector<ComPtr<IUserObject>> children;
    ComPtr<IUserObject> object, child;
    if (!parent || FAILED(parent->QueryInterface(IID_PPV_ARGS(object.put()))))
        return children;
    // Only S_OK continues the walk, so a success code such as S_FALSE ends it just as a failure
    // does.
    for (HRESULT hr = object->GetFirstChild(child.put()); hr == S_OK && child;) {
        children.push_back(child);
        // The sibling goes into its own pointer so that the current child stays referenced while
        // it is being asked.
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    return children;
}

// Every key of the track, from the first on, rewritten by `change`; the
// track's content is kept for undo first.
template <typename Change>
void MirrorKeys(IUnknown* trackObject, LONG numValues, Change change) noexcept
{
    // A null object, one that is no key frame list, or an empty track returns here, before an undo
    // unit is added or a change event fired.
    ComPtr<IKeyFrameList> track;
    LONG frame = -1;
    if (!trackObject || FAILED(trackObject->QueryInterface(IID_PPV_ARGS(track.put()))) ||
        FAILED(track->GetFirstFrame(&frame)) || frame == -1)
        return;
    ComPtr<IUserObject> object;
    if (SUCCEEDED(track.As(&object)))
        object->AddCopyUndoUnit(kCopyAttributes, L"");
    // Sized for a full matrix key; numValues must not exceed 16. Translation keys use just the
    // first three.
    float values[16] = {};
    while (frame != -1) {
        if (SUCCEEDED(track->GetValues(frame, values, numValues))) {
            change(values);
            track->SetValues(frame, values, numValues);
        }
        // Frames must strictly increase. A next frame at or before the current one ends the loop,
        // which could otherwise run forever.
        LONG next = -1;
        if (FAILED(track->GetNextFrame(frame, &next)) || next <= frame)
            break;
        frame = next;
    }
    track->FireChangeEvent();
}

// The matrix mirrored by m (a component of -1 flips that axis) across the
// planes through the centre: scale kept, rotation angles mirrored, the
// translation reflected.
void MirrorMatrix(tagMatrix& matrix, const tagVertex3d& m, const tagVertex3d& centre) noexcept
{
    const CMat4 source(matrix);
    const CVec3 s = source.GetScale();
    const CVec3 t(source.m[12], source.m[13], source.m[14]);
    // Multiplying the inverse scale in front of the source leaves rotation and translation, and
    // clearing the translation leaves the rotation alone. The result is rebuilt in the same order,
    // scale first and then the turn.
    CMat4 rotation = CMat4::FromScaling(s.x, s.y, s.z).GetInverse();
    rotation.Multiply(source);
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    const CVec3 e = rotation.GetEulerAngles(0);
    CMat4 result = CMat4::FromScaling(s.x, s.y, s.z);
    CMat4 turn;
    // For the X axis m is (-1, 1, 1), so angles (10, 20, 30) become (10, -20, -30): the turn about
    // the mirrored axis stays and the other two reverse.
    turn.RotationXYZ(-e.x * m.x, -e.y * m.y, -e.z * m.z);
    result.Multiply(turn);
    // With centre.x 2 and t.x 5, a flipped axis gives 2 + 3 * -1 = -1, while an axis with
    // component 1 gives back 5.
    result.m[12] = centre.x + (t.x - centre.x) * m.x;
    result.m[13] = centre.y + (t.y - centre.y) * m.y;
    result.m[14] = centre.z + (t.z - centre.z) * m.z;
    matrix = result;
}

void MirrorBone(IBone* bone, const CVec3& m, const tagVertex3d& centre) noexcept
{
    // When the local matrix can't be read, the bone is left alone together with its keys and
    // everything below it.
    CMat4 local;
    if (FAILED(bone->get_LocalMatrix(&local)))
        return;
    MirrorMatrix(local, m, centre);
    for (const ComPtr<IUserObject>& child : Children(bone)) {
        ComPtr<IAnimKeyList> keys;
        if (FAILED(child.As(&keys)))
            continue;
        ComPtr<IUnknown> rotation, translation;
        keys->GetRotationList(rotation.put());
        keys->GetTranslationList(translation.put());
        MirrorKeys(rotation.Get(), 16, [&](float* values) {
            CMat4 key;
            std::copy(values, values + 16, key.m);
            const CVec3 e = key.GetEulerAngles(0);
            key.SetRotationVec(Times(CVec3(-e.x, -e.y, -e.z), m));
            std::copy(key.m, key.m + 16, values);
        });
        // Translation keys are reflected through the origin, not the centre: (3, 0, 0) becomes
        // (-3, 0, 0) for the X axis.
        MirrorKeys(translation.Get(), 3, [&](float* values) {
            values[0] *= m.x, values[1] *= m.y, values[2] *= m.z;
        });
    }
    bone->put_LocalMatrix(&local);
    // Below the top bone only the transforms relative to the parent change.
    const CVec3 origin;
    for (const ComPtr<IUserObject>& child : Children(bone)) {
        ComPtr<IBone> below;
        if (SUCCEEDED(child.As(&below)))
            MirrorBone(below.Get(), m, origin);
    }
}

} // namespace

void MirrorWholeSkeleton(ISkeleton* skeleton, LONG axis, const tagVertex3d& centre) noexcept
{
    ComPtr<IUserObject> object;
    if (!skeleton || FAILED(skeleton->QueryInterface(IID_PPV_ARGS(object.put()))))
        return;
    const CVec3 m = MirrorVector(axis);
    object->BeginUndoGroup(L"Mirror Skeleton");
    object->PreventUpdates(kSkeletonPrevent, TRUE);
    for (const ComPtr<IUserObject>& child : Children(skeleton)) {
        ComPtr<IBone> bone;
        if (SUCCEEDED(child.As(&bone)))
            MirrorBone(bone.Get(), m, centre);
    }
    // No path returns between the two PreventUpdates calls, so the hold is released before the
    // undo group closes.
    object->PreventUpdates(kSkeletonPrevent, FALSE);
    object->EndUndoGroup(TRUE);
}

} // namespace kinovane
