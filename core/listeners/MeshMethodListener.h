// A global-method listener whose target is a mesh: its centre is the mesh's
// centre of mass, and applying a matrix transforms the vertices inside one
// mesh undo unit.
#pragma once

#include "GlobalMethodListener.h"

namespace kinovane {

class CMeshMethodListener : public CGlobalMethodListener {
public:
    // The mesh's centre of mass (all or the selected vertices); a target that
    // is not a mesh gives the origin and E_FAIL.
    HRESULT GetCentre(IUserObject* target, LONG bAll, tagVertex3d* out) override;
    // Records a mesh undo unit with the flags below, transforms the mesh and
    // calls AfterApply. A target that is not a mesh is refused with E_FAIL
    // before any undo unit is made; a failed transform is returned and skips
    // AfterApply.
    HRESULT Apply(IUserObject* target, tagMatrix* matrix, LONG bAll) override;

    // The fields the mesh undo unit keeps.
    virtual ULONG MeshUndoFlags() = 0;
    virtual USHORT FaceUndoFlags() = 0;
    virtual USHORT VertexUndoFlags() = 0;
};

} // namespace kinovane
