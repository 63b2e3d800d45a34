// Keeping a bone's animations in place when a tool changes its local matrix:
// the keys of every animation of the bone are re-expressed so that key x local
// stays what it was at every keyed frame. Works only through the model's COM
// interfaces, as a plug-in must.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::xformtools {

// Correction flags.
inline constexpr ULONG kLeaveTranslation = 0x01; // translation keys and the new translation left out
inline constexpr ULONG kLeaveScaling = 0x02;     // scaling keys and the new scale left out

// Re-expresses every key list child of the bone for its local matrix changing
// from oldLocal to newLocal, as one undo group "Update Animation Keys" (no
// units at all with undo false). A new matrix without an inverse (once the
// flags are applied) changes nothing and gives E_INVALIDARG; a missing bone or
// matrix E_POINTER.
HRESULT CorrectAnimationKeys(IUnknown* bone, const tagMatrix* oldLocal, const tagMatrix* newLocal, BOOL undo,
                             ULONG flags) noexcept;

// The per-animation step: every keyed frame's transform times correction is
// written back to the tracks that have a key there; an empty handled track
// first gets its frame-1 default. A list without its three tracks or its
// animation is left alone.
HRESULT CorrectKeyList(IUserClassRoot* root, IAnimKeyList* keyList, const tagMatrix* correction, BOOL undo,
                       ULONG flags) noexcept;

} // namespace kinovane::xformtools
