// A global-method listener whose target is a skeleton: its centre is the mean
// position of the bones (all, or the selected ones), and applying a matrix
// multiplies it onto the local matrices of the bones it reaches, inside one
// undo group.
#pragma once

#include "GlobalMethodListener.h"

namespace kinovane {

class CSkeletonMethodListener : public CGlobalMethodListener {
public:
    // The mean position in the skeleton of every bone (bAll) or of every
    // selected bone that has no selected bone above it. A bone's position is
    // its local translation carried through the local matrices of the bones
    // above it. A target that is not a skeleton, or no counted bone, gives
    // the origin and E_FAIL.
    HRESULT GetCentre(IUserObject* target, LONG bAll, tagVertex3d* out) override;
    // With bAll, the local matrix of each top bone becomes local x matrix;
    // otherwise that of each selected bone that has no selected bone above it.
    // One undo group named by UndoDescription(bAll) holds the changes and
    // AfterApply. A target that is not a skeleton is refused with E_FAIL and
    // a missing matrix with E_POINTER, before anything changes.
    HRESULT Apply(IUserObject* target, tagMatrix* matrix, LONG bAll) override;
};

} // namespace kinovane
