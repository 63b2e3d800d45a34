// Keeping animated poses in place when a rest transform changes: the keys of
// every animation are compensated for the change, so that each new key times
// the new local matrix equals the old key times the old local matrix.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Flags of both helpers.
enum KeyframeEditFlags : ULONG {
    kKeepTranslationKeys = 1, // translation keys stay; only the rotational change counts
    kKeepScalingKeys = 2,     // scaling keys stay; the new matrix's scale is left out
};

// Compensates every key of every AnimKeyList child of `object` (normally a
// bone) for its local matrix changing from `oldMatrix` to `newMatrix`, as one
// undo group "Update Animation Keys"; with `undo` false no undo units are
// recorded at all. E_POINTER without an object or matrices; E_INVALIDARG,
// with nothing changed, when the new matrix (after the flags) has no inverse.
HRESULT UpdateAnimationKeys(IUserObject* object, const tagMatrix* oldMatrix, const tagMatrix* newMatrix, BOOL undo,
                            ULONG flags) noexcept;

// Multiplies `matrix` onto the key transform of every keyed frame of the key
// list and writes the result back into its scaling, rotation and translation
// tracks (those the flags leave out stay as they are). A processed track
// without keys first gets its default key at frame 1. With `undo`, each
// processed track is recorded as a copy step "Change Keyframes" first.
// E_POINTER without a root, key list or matrix; S_OK without changes when a
// track or the key list's animation is missing.
HRESULT ChangeKeyframes(IUserClassRoot* root, IAnimKeyList* keyList, const tagMatrix* matrix, BOOL undo,
                        ULONG flags) noexcept;

} // namespace kinovane
