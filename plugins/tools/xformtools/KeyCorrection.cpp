/*
 * Rewrites a bone's animation keys so that a new local matrix leaves the keyed poses where they
 * were, apart from what the flags leave out. CorrectAnimationKeys derives one correction matrix
 * and hands it to CorrectKeyList for each key list among the bone's children. There the three
 * tracks are composed into one transform per keyed frame, multiplied by the correction and split
 * into tracks again. Both functions make their early returns before they block events, updates or
 * undo units, so a block is lifted once it is set.
 */
#include "KeyCorrection.h"

#include "KeyFrameListInterface.h"
#include "com/ComPtr.h"
#include "math/KeyTransform.h"
#include "math/Math3d.h"

#include <algorithm>
#include <cmath>

namespace kinovane::xformtools {

namespace {

// The bone's mesh, skeleton and view updates wait until every key is written.
constexpr DWORD kKeyUpdates = 11;
constexpr DWORD kCopyAttributes = 1;

// These values index the tables below and the per-track arrays of CorrectKeyList, so a new order
// must reach kValues and kDefaultKey too.
enum Track { kScaling, kRotation, kTranslation, kTracks };
// Floats per key: a rotation key is a whole 4x4 matrix, the other two are x, y, z.
constexpr LONG kValues[kTracks] = {3, 16, 3};
constexpr float kDefaultKey[kTracks][16] = {
    {1, 1, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {0, 0, 0},
};

// Rotation has no flag of its own, so it is corrected whatever the caller leaves out.
bool Handled(Track track, ULONG flags) noexcept
{
    if (track == kScaling)
        return !(flags & kLeaveScaling);
    if (track == kTranslation)
        return !(flags & kLeaveTranslation);
    return true;
}

ComPtr<IKeyFrameList> AsKeys(const ComPtr<IUnknown>& unknown) noexcept
{
    ComPtr<IKeyFrameList> keys;
    if (unknown)
        unknown.As(&keys);
    return keys;
}

} // namespace

HRESULT CorrectKeyList(IUserClassRoot* root, IAnimKeyList* keyList, const tagMatrix* correction, BOOL undo,
                       ULONG flags) noexcept
{
    if (!root || !keyList || !correction)
        return E_POINTER;
    ComPtr<IUnknown> found[kTracks];
    keyList->GetScalingList(found[kScaling].put());
    keyList->GetRotationList(found[kRotation].put());
    keyList->GetTranslationList(found[kTranslation].put());
    ComPtr<IKeyFrameList> keys[kTracks];
    bool handled[kTracks];
    // All three tracks are required, even one the flags leave out, because its values still enter
    // the composed transform.
    for (int t = 0; t < kTracks; ++t) {
        keys[t] = AsKeys(found[t]);
        if (!keys[t])
            return S_OK;
        handled[t] = Handled(Track(t), flags);
    }
    ComPtr<IAnimation> animation;
    if (FAILED(keyList->get_Animation(animation.put())) || !animation)
        return S_OK;
    LONG frames = 0;
    if (FAILED(animation->get_NumFrames(&frames)))
        frames = 0;

    // The copies come before CreateFrame below adds a default key; taken later, they would hold
    // that key and undo would keep it.
    if (undo)
        for (int t = 0; t < kTracks; ++t) {
            ComPtr<IUserObject> track;
            if (handled[t] && SUCCEEDED(keys[t].As(&track)))
                track->AddCopyUndoUnit(kCopyAttributes, L"Change Keyframes");
        }

    root->BlockEvents(TRUE);
    // A track without keys (or refusing reads) shows its default at every
    // frame: it is asked nothing per frame. Frames before the first key of
    // every handled track hold nothing to correct.
    bool empty[kTracks];
    // One past the last frame: with no key in a handled track the frame loop does not run.
    LONG start = frames + 1;
    for (int t = 0; t < kTracks; ++t) {
        LONG first = -1;
        keys[t]->GetFirstFrame(&first);
        // The default values compose to the identity, so the frame loop turns this key into the
        // correction itself.
        if (handled[t] && first == -1 && SUCCEEDED(keys[t]->CreateFrame(1, kDefaultKey[t], kValues[t])))
            first = 1;
        empty[t] = first == -1;
        // With first keys at frames 3 and 12 the loop starts at 3; a first key below 1 counts as
        // 1.
        if (handled[t] && !empty[t])
            start = std::min(start, std::max(first, LONG(1)));
    }
    const CMat4 k(*correction);
    float values[kTracks][16];
    for (LONG frame = start; frame <= frames; ++frame) {
        // A key read succeeds exactly where the track has a key; the tracks
        // without one there give the transform their in-between value.
        bool keyed[kTracks] = {};
        bool anyKey = false;
        for (int t = 0; t < kTracks; ++t)
            if (handled[t] && !empty[t]) {
                keyed[t] = keys[t]->GetValues(frame, values[t], kValues[t]) == S_OK;
                anyKey = anyKey || keyed[t];
            }
        if (!anyKey)
            continue;
        for (int t = 0; t < kTracks; ++t)
            if (!keyed[t]) {
                // The defaults go in again after a failed call, which may have overwritten some of
                // the values.
                std::copy_n(kDefaultKey[t], kValues[t], values[t]);
                if (!empty[t] && FAILED(keys[t]->GetInterpolatedValuesByFrame(frame, values[t], kValues[t])))
                    std::copy_n(kDefaultKey[t], kValues[t], values[t]);
            }
        CMat4 x = ComposeKeyTransform(values[kRotation], values[kScaling], values[kTranslation]);
        // With a correction that moves by (0, -10, 0), a translation key (0, 1, 0) becomes (0, -9,
        // 0).
        x.Multiply(k);
        // The translation is read before the rotation is cleaned of it.
        const CVec3 scale = x.GetScale();
        const float position[3] = {x.m[12], x.m[13], x.m[14]};
        CMat4 turn = x;
        turn.Orthonormalize();
        // In-between values only feed the transform; writing them back would give a track keys it
        // did not have.
        if (keyed[kScaling])
            keys[kScaling]->SetValues(frame, &scale.x, 3);
        if (keyed[kRotation])
            keys[kRotation]->SetValues(frame, turn.m, 16);
        if (keyed[kTranslation])
            keys[kTranslation]->SetValues(frame, position, 3);
    }
    root->BlockEvents(FALSE);
    for (int t = 0; t < kTracks; ++t)
        if (handled[t])
            keys[t]->FireChangeEvent();
    return S_OK;
}

HRESULT CorrectAnimationKeys(IUnknown* bone, const tagMatrix* oldLocal, const tagMatrix* newLocal, BOOL undo,
                             ULONG flags) noexcept
{
    if (!bone || !oldLocal || !newLocal)
        return E_POINTER;
    ComPtr<IUserObject> object;
    if (FAILED(bone->QueryInterface(IID_PPV_ARGS(object.put()))) || !object)
        return E_NOINTERFACE;
    ComPtr<IUserClassRoot> root;
    if (FAILED(object->GetRoot(root.put())) || !root)
        return E_FAIL;

    CMat4 rest(*newLocal);
    if (flags & kLeaveScaling) {
        // inverse(Scaling(s)) x B: each of the first three rows divided by its length.
        const CVec3 s = rest.GetScale();
        const float lengths[3] = {s.x, s.y, s.z};
        for (int row = 0; row < 3; ++row) {
            // Tested before the division, since a row of length zero would fill the matrix with
            // infinities or NaNs.
            if (!std::isfinite(lengths[row]) || lengths[row] == 0.0f)
                return E_INVALIDARG;
            for (int column = 0; column < 4; ++column)
                rest(row, column) /= lengths[row];
        }
    }
    if (flags & kLeaveTranslation)
        rest.m[12] = rest.m[13] = rest.m[14] = 0;
    // A singular rest matrix would leave the keys with a made-up correction:
    // refuse it before anything is written.
    const float det = rest.Determinant();
    if (!std::isfinite(det) || det == 0.0f)
        return E_INVALIDARG;
    rest.Invert(det);
    // From key x old = newKey x new follows newKey = key x old x inverse(new). A move from y = 1
    // to y = 11 thus gives a correction of y = -10.
    CMat4 correction(*oldLocal);
    correction.Multiply(rest);

    if (!undo)
        object->PreventUndoUnits(TRUE);
    object->BeginUndoGroup(L"Update Animation Keys");
    object->PreventUpdates(kKeyUpdates, TRUE);
    ComPtr<IUserObject> child;
    object->GetFirstChild(child.put());
    while (child) {
        ComPtr<IAnimKeyList> keyList;
        if (SUCCEEDED(child.As(&keyList)) && keyList)
            CorrectKeyList(root.Get(), keyList.Get(), &correction, undo, flags);
        // The sibling is fetched before child is replaced; a failed call ends the walk.
        ComPtr<IUserObject> next;
        if (FAILED(child->GetNextSibling(next.put())))
            next = nullptr;
        child = next;
    }
    object->PreventUpdates(kKeyUpdates, FALSE);
    object->EndUndoGroup(TRUE);
    if (!undo)
        object->PreventUndoUnits(FALSE);
    return S_OK;
}

} // namespace kinovane::xformtools
