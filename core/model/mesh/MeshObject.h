// The Mesh object of a character's tree: a tree object that holds a mesh,
// persists its arrays in object streams, merges meshes of other trees,
// answers the Mesh class's computed properties, announces its changes and
// records mesh undo units.
#pragma once

#include "MeshAnimation.h"
#include "mesh/MeshCore.h"
#include "tree/UserObject.h"

namespace kinovane {

class CMeshKeyList;

// Every flag of CreateMeshKeyListEx: the list's creation announced and
// recorded as the interface's CreateMeshKeyList does it.
inline constexpr DWORD kMeshKeyListCreateAll = 15;

// Reaches the mesh object behind any of its interfaces; never handed out
// beyond this library.
// {5B0E6C3A-2D94-4F1B-A7C8-91E3D4F6B205}
inline constexpr IID kMeshRecordIID = {0x5b0e6c3a, 0x2d94, 0x4f1b, {0xa7, 0xc8, 0x91, 0xe3, 0xd4, 0xf6, 0xb2, 0x05}};

class CMeshObject : public CComInterfaces<CUserObject, Implementation<CMeshCore>, IMeshAnimation, Inherited<IMesh>,
                                          Inherited<IMesh2>, Inherited<IMeshRecordExchange>, Alias<IDispatch, IMesh>,
                                          Marker<kMeshRecordIID, CMeshObject>, Marker<kMeshCoreIID, CMeshCore>> {
public:
    STDMETHODIMP CreateMeshUndoUnit(ULONG meshFlags, LPCWSTR undoDesc) noexcept override;
    STDMETHODIMP CreateMeshUndoUnitEx(USHORT vertFlags, USHORT faceFlags, ULONG meshFlags,
                                      LPCWSTR undoDesc) noexcept override;
    // E_FAIL while the mesh is locked; otherwise announces the computed
    // properties and raises the refresh event.
    STDMETHODIMP FireChangeEvent() noexcept override;

    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SaveExtraData(IStream* stream) noexcept override;
    // Replaces the arrays with the payload; a payload that cannot be read, or
    // a mesh that someone holds locked, leaves the mesh as it was.
    HRESULT LoadExtraData(IStream* stream, DWORD version) noexcept override;
    // A merged mesh keeps its own arrays and gets the source's appended
    // (before its children are merged).
    HRESULT MergeAttributes(IUserObject* source, IStream* stream) noexcept override;
    // A mesh that the merge copied in has the IDs of its faces and vertices
    // mapped into this tree.
    HRESULT OnMerged(IUserObject* source, IMappingTable* table) noexcept override;

    // Appends the source mesh's arrays, with material, group and smoothing
    // IDs and bone IDs mapped into this tree.
    HRESULT MergeMesh(IUserObject* source, IMappingTable* table) noexcept;

    // ---- IMeshAnimation (in meshkeys/) ----
    STDMETHODIMP GetMeshKeyList(IAnimation* anim, IMeshKeyList** ppList) noexcept override;
    STDMETHODIMP CreateMeshKeyList(IAnimation* anim, IMeshKeyList** ppList) noexcept override;
    // Bit 1 raises the insert event, bit 8 the construction notifications.
    HRESULT CreateMeshKeyListEx(IAnimation* anim, DWORD flags, IMeshKeyList** ppList) noexcept;
    // A new list as the mesh's last child, without looking for one the
    // animation may have: for a caller that knows it has none.
    HRESULT AddMeshKeyList(IAnimation* anim, IMeshKeyList** ppList, DWORD flags = kMeshKeyListCreateAll) noexcept;
    // Fits every key of the mesh's key lists to the mesh as it is now: its
    // vertex count, and its normals to the mesh's normal table. Not while an
    // undo step runs: the steps give keys back exactly as they kept them.
    void FitKeyLists() noexcept;
    // Records a whole copy of the mesh and, in the same undo step, how every
    // key list of the mesh is now (in meshkeys/): keys follow the vertex
    // count unrecorded, and undo gives them back as they were.
    HRESULT RecordMeshUndo(ULONG meshFlags, LPCWSTR undoDesc) noexcept;
    // The same for a unit of chosen fields: the keys are recorded with it when
    // the fields include what their normals are built from.
    HRESULT RecordMeshFieldsUndo(USHORT vertFlags, USHORT faceFlags, ULONG meshFlags, LPCWSTR undoDesc) noexcept;

protected:
    // Every mesh key list of the mesh drops the same vertices (in meshkeys/).
    void VerticesRemoved(const std::vector<USHORT>& removed) noexcept override;
    // The key lists follow every change of the mesh's shape at once.
    void OnShapeChanged() noexcept override { FitKeyLists(); }

private:
    // The mesh's own key lists, gathered under the tree lock so that they can
    // be worked on without it (in meshkeys/). Out of memory gives those
    // gathered so far.
    std::vector<ComPtr<CMeshKeyList>> KeyListChildren() noexcept;
    // Maps the IDs of faces from `firstFace` and the bones of vertices from
    // `firstVertex` (the caller holds the mesh lock).
    void RemapMerged(IUserObject* source, IMappingTable* table, LONG firstFace, LONG firstVertex) noexcept;

    bool merging_ = false;
};

// The mesh object behind an interface of it; null for anything else. No
// reference is kept.
CMeshObject* MeshRecord(IUnknown* object) noexcept;

} // namespace kinovane
