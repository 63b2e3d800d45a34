// The undo step of one key of a key-frame track: recorded right before the key
// is created, removed or changed, it swaps the recorded key with the current
// one on every Do, so that the same unit serves undo and the following redo.
// It finds its track again by object ID through the tree's root, so a track
// that another step removed and brought back is still found.
#pragma once

#include "KeyFrameListInterface.h"

namespace kinovane {

enum class KeyUndoMode : BYTE {
    Create = 1, // the key is about to be created (an existing key is kept as a change)
    Remove = 2, // the key is about to be removed
    Change = 3, // the key's values or parameters are about to change
};

// Records the key of `list` at `frame` in the undo stack of the root of
// `object`. `values` (16 floats for rotations, 3 otherwise) and `params` may
// be null; without `params` the key's own parameters are recorded. Nothing is
// recorded without a root that accepts ready-made units.
HRESULT AddKeyUndoUnit(IUserObject* object, IKeyFrameList* list, LONG frame, const float* values,
                       const tagKeyParams* params, KeyUndoMode mode, const wchar_t* description) noexcept;

// Records the flags word of every key of `list`, in frame order, in the undo
// stack of the root of `object`, right before a change of the keys' flags
// (their selection). Keys added after the unit was made keep their flags when
// it runs; keys gone by then are skipped.
HRESULT AddKeyFlagsUndoUnit(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept;

// Records every key of `list` (frames, values and parameters, exactly) right
// before keys are moved, removed or created in bulk; running the unit
// exchanges the kept keys with the present ones. A list of another make is
// recorded as a copy of its object instead.
HRESULT AddKeyTrackUndoUnit(IUserObject* object, IKeyFrameList* list, const wchar_t* description) noexcept;

} // namespace kinovane
