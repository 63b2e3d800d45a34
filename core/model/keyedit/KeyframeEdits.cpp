/*
 * Rewrites animation keys by a matrix. UpdateAnimationKeys() works out the change from the old and
 * new local matrix, then walks the object's children and passes the key lists among them to
 * ChangeKeyframes(). That reads the combined transform of a keyed frame, multiplies the change
 * onto it and splits the product back into scale, rotation and translation. The Track array
 * carries the three tracks, and which of them may be written, in one fixed order that the default
 * and result arrays share.
 */
#include "KeyframeEdits.h"

#include "KeyFrameListInterface.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "model/ModelClassIDs.h"

#include <cmath>
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

constexpr DWORD kCopyAttributes = 1;
// Mesh, skeleton and view updates wait until every key is written.
constexpr ULONG kKeyUpdatePrevent = 11;

struct Track {
    ComPtr<IKeyFrameList> keys;
    bool processed = false;
    LONG numValues = 0;
};

using TrackGetter = HRESULT (STDMETHODCALLTYPE IAnimKeyList::*)(IUnknown**);

ComPtr<IKeyFrameList> TrackOf(IAnimKeyList* keyList, TrackGetter get)
{
    ComPtr<IUnknown> found;
    ComPtr<IKeyFrameList> keys;
    if (SUCCEEDED((keyList->*get)(found.put())) && found)
        found.As(&keys);
    return keys;
}

// The key list's tracks in the order scaling, rotation, translation.
bool ReadTracks(IAnimKeyList* keyList, ULONG flags, Track (&tracks)[3])
{
    tracks[0].keys = TrackOf(keyList, &IAnimKeyList::GetScalingList);
    tracks[1].keys = TrackOf(keyList, &IAnimKeyList::GetRotationList);
    tracks[2].keys = TrackOf(keyList, &IAnimKeyList::GetTranslationList);
    for (const Track& track : tracks)
        if (!track.keys)
            return false;
    tracks[0].processed = !(flags & kKeepScalingKeys);
    tracks[1].processed = true;
    tracks[2].processed = !(flags & kKeepTranslationKeys);
    // Values per key: three for scaling and translation, the whole 4x4 matrix for rotation.
    // kDefaults and `values` have to follow the same order.
    tracks[0].numValues = 3, tracks[1].numValues = 16, tracks[2].numValues = 3;
    return true;
}

LONG NumFramesOf(IAnimKeyList* keyList)
{
    ComPtr<IAnimation> animation;
    if (FAILED(keyList->get_Animation(animation.put())) || !animation)
        return -1;
    LONG frames = -1;
    if (FAILED(animation->get_NumFrames(&frames)))
        return -1;
    return frames;
}

// isfinite() also turns away a matrix with NaN or infinite numbers, which a test against zero
// alone would let through.
bool Invertible(const CMat4& m)
{
    const float det = m.Determinant();
    return std::isfinite(det) && det != 0.0f;
}

} // namespace

HRESULT ChangeKeyframes(IUserClassRoot* root, IAnimKeyList* keyList, const tagMatrix* matrix, BOOL undo,
                        ULONG flags) noexcept
{
    if (!root || !keyList || !matrix)
        return E_POINTER;
    Track tracks[3];
    if (!ReadTracks(keyList, flags, tracks))
        return S_OK;
    const LONG numFrames = NumFramesOf(keyList);
    if (numFrames < 0)
        return S_OK;

    // Recorded before the default keys are made, so that undoing takes those away too.
    if (undo) {
        for (const Track& track : tracks) {
            ComPtr<IUserObject> object;
            if (track.processed && SUCCEEDED(track.keys.As(&object)))
                object->AddCopyUndoUnit(kCopyAttributes, L"Change Keyframes");
        }
    }

    // Events stay blocked while keys are written one by one; each processed track is told once
    // after the block is lifted.
    root->BlockEvents(TRUE);
    static const float kDefaults[3][16] = {
        {1, 1, 1},
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 0, 0},
    };
    for (int kind = 0; kind < 3; ++kind) {
        LONG first = -1;
        tracks[kind].keys->GetFirstFrame(&first);
        if (tracks[kind].processed && first == -1)
            tracks[kind].keys->CreateFrame(1, kDefaults[kind], tracks[kind].numValues);
    }
    const CMat4 change(*matrix);
    for (LONG frame = 1; frame <= numFrames; ++frame) {
        bool keyed[3] = {};
        bool any = false;
        for (int kind = 0; kind < 3; ++kind) {
            // Only tracks with a key at this frame are written back, so a frame with just a
            // rotation key gains no scaling or translation key.
            keyed[kind] = tracks[kind].processed && tracks[kind].keys->FrameExists(frame) == S_OK;
            any = any || keyed[kind];
        }
        if (!any)
            continue;
        CMat4 key;
        keyList->GetTransformByFrame(frame, &key);
        key.Multiply(change);
        const CVec3 scale = key.GetScale();
        const CVec3 translation(key.m[12], key.m[13], key.m[14]);
        CMat4 rotation = key;
        rotation.Orthonormalize();
        const float* values[3] = {&scale.x, rotation.m, &translation.x};
        for (int kind = 0; kind < 3; ++kind)
            if (keyed[kind])
                tracks[kind].keys->SetValues(frame, values[kind], tracks[kind].numValues);
    }
    root->BlockEvents(FALSE);
    for (const Track& track : tracks)
        if (track.processed)
            track.keys->FireChangeEvent();
    return S_OK;
}

HRESULT UpdateAnimationKeys(IUserObject* object, const tagMatrix* oldMatrix, const tagMatrix* newMatrix, BOOL undo,
                            ULONG flags) noexcept
{
    if (!object || !oldMatrix || !newMatrix)
        return E_POINTER;
    CMat4 target(*newMatrix);
    // Dividing the scale out from the left leaves the translation row alone: scale 3 with a move
    // of (0, 4, 0) becomes scale 1 with the same move.
    if (flags & kKeepScalingKeys) {
        const CVec3 scale = target.GetScale();
        CMat4 unscale = CMat4::FromScaling(scale.x, scale.y, scale.z);
        if (!Invertible(unscale))
            return E_INVALIDARG;
        unscale = unscale.GetInverse();
        unscale.Multiply(target);
        target = unscale;
    }
    if (flags & kKeepTranslationKeys)
        target.m[12] = target.m[13] = target.m[14] = 0;
    if (!Invertible(target))
        return E_INVALIDARG;
    // From new key * new = old key * old follows new key = old key * (old * inverse of new). A
    // rest moved from (0, 1, 0) to (0, 2, 0) gives a change of (0, -1, 0).
    CMat4 change(*oldMatrix);
    change.Multiply(target.GetInverse());

    ComPtr<IUserClassRoot> root;
    if (FAILED(object->GetRoot(root.put())) || !root)
        return E_FAIL;
    if (!undo)
        object->PreventUndoUnits(TRUE);
    CUndoGroup group(object, L"Update Animation Keys");
    object->PreventUpdates(kKeyUpdatePrevent, TRUE);
    ComPtr<IUserObject> child;
    for (HRESULT hr = object->GetFirstChild(child.put()); SUCCEEDED(hr) && child;) {
        ComPtr<IAnimKeyList> keyList;
        if (child->DerivesFromID(kClassAnimKeyList) == S_OK && SUCCEEDED(child.As(&keyList)))
            ChangeKeyframes(root.Get(), keyList.Get(), &change, undo, flags);
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
    object->PreventUpdates(kKeyUpdatePrevent, FALSE);
    // Ended by hand rather than by the destructor, so that the group closes while undo units are
    // still held back when `undo` is false.
    group.End(TRUE);
    if (!undo)
        object->PreventUndoUnits(FALSE);
    return S_OK;
}

} // namespace kinovane
