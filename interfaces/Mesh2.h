// Mesh2.h - the selection-group operations of a mesh, outside the type library.
#pragma once

#include "Kinovane_h.h"

struct IMesh2 : public IUnknown {
    // selGroupID is a mask of the sixteen selection groups; flags acts as an eMultiSelect.
    virtual HRESULT STDMETHODCALLTYPE SelectSelectionGroup(ULONG selGroupID, LONG bSelect, ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowSelectionGroup(ULONG selGroupID, LONG bShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE AssignToSelectionGroup(ULONG selGroupID, LONG bAssign, LONG bAll) = 0;
    virtual HRESULT STDMETHODCALLTYPE AutoAssignVertices(ISkeleton* pSkeleton, LONG whichVerts, LONG algorithm,
                                                         float angle) = 0;
};

__CRT_UUID_DECL(IMesh2, 0x8c3fa051, 0x45c6, 0x4c72, 0x81, 0x16, 0x32, 0x07, 0x4d, 0x9c, 0x22, 0xbb)
