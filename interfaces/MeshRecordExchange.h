// MeshRecordExchange.h - how an undo step trades a mesh's records with the
// copy it keeps, instead of copying them both ways.
#pragma once

#include "Kinovane_h.h"

struct IMeshRecordExchange : public IUnknown {
    // Trades the vertex records, the face records or both (as dwFlags's
    // MESH_NO_VERTS and MESH_NO_TRIS leave them out, as SetMesh reads them)
    // with `other`, a mesh of this program's own kind: each ends with what
    // the other had, and SetMesh would give this mesh the same records.
    // Nothing changes on failure: E_NOINTERFACE for a mesh of another kind,
    // E_FAIL while either mesh is locked by someone else, E_INVALIDARG for
    // faces that would name vertices this mesh does not have.
    virtual HRESULT STDMETHODCALLTYPE ExchangeRecords(IMesh* other, ULONG dwFlags) = 0;
    // A standalone copy of the records that dwFlags chooses, as Clone makes
    // it, whose arrays have this mesh's room: trading them back later leaves
    // the mesh the room it had to grow. E_INVALIDARG for faces without
    // their vertices: the copy's faces would name vertices it lacks.
    virtual HRESULT STDMETHODCALLTYPE CopyForExchange(ULONG dwFlags, IMesh** ppCopy) = 0;
    // Records the whole-mesh undo step of IMesh::CreateMeshUndoUnit, keeping
    // `copy` instead of copying the mesh again: a standalone copy of this
    // mesh's records as they are now (as CopyForExchange makes it), which an
    // edit made for its own use anyway. The step holds a reference to it and
    // trades records with it when it runs, so from now on the caller only
    // reads it. A copy of another kind, or with other counts, is not kept:
    // the step then makes its own. The result is CreateMeshUndoUnit's.
    virtual HRESULT STDMETHODCALLTYPE CreateMeshUndoUnitKeeping(IMesh* copy, ULONG meshFlags, LPCWSTR undoDesc) = 0;
};

__CRT_UUID_DECL(IMeshRecordExchange, 0x239332ee, 0x826f, 0x419a, 0x9a, 0x4b, 0x09, 0xb9, 0x9c, 0x4d, 0xd7, 0x1f)
