// The IMesh and IMesh2 bodies shared by the standalone mesh (CMesh) and the
// Mesh object of a character's tree (CMeshObject): the storage, the mesh's own
// lock and the tables derived from the records.
//
// Lock protocol: LockMesh enters the mesh's recursive critical section and
// counts; the section stays entered until the matching UnlockMesh, so other
// threads wait. Every other operation locks the mesh itself for its
// duration; those that change counts, capacities or records proceed only
// when their own lock is the only one and otherwise answer E_FAIL.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "Mesh2.h"
#include "MeshRecordExchange.h"
#include "mesh/MeshBuffer.h"
#include "tree/Locks.h"

#include <atomic>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kinovane {

// Answers for the mesh storage behind any mesh of this program (as
// CMeshCore*): the exchange of records reaches the other mesh's arrays.
// {46FE4359-7AA2-4A75-82F4-3EDC710F8911}
inline constexpr IID kMeshCoreIID = {0x46fe4359, 0x7aa2, 0x4a75, {0x82, 0xf4, 0x3e, 0xdc, 0x71, 0x0f, 0x89, 0x11}};

// An array of a mesh's normal table: from the work memory when it is large
// (the heap maps such a block afresh each time, so the work memory can only
// save its fresh pages), else from the heap, which hands out again the pages
// of what was freed where a new block of the work memory would be fresh.
template <typename Entry>
struct CTableRelease {
    size_t workBytes = 0; // 0: the heap's
    void operator()(Entry* entries) const noexcept
    {
        if (workBytes)
            FreeWorkMemory(entries, workBytes);
        else
            delete[] entries;
    }
};

template <typename Entry>
using TableArray = std::unique_ptr<Entry[], CTableRelease<Entry>>;

class CMeshCore : public IMesh, public IMesh2, public IMeshRecordExchange {
public:
    CMeshCore() noexcept = default;
    CMeshCore(const CMeshCore&) = delete;
    CMeshCore& operator=(const CMeshCore&) = delete;

    // ---- IDispatch: the mesh is reached through its vtable only ----
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    // ---- IMesh: storage and locking ----
    STDMETHODIMP LockMesh(tagVornVertex** ppVerts, LONG* pNumVerts, tagVornTriangle** ppFaces,
                          LONG* pNumFaces) noexcept override;
    STDMETHODIMP UnlockMesh() noexcept override;
    STDMETHODIMP Reset() noexcept override;
    STDMETHODIMP CreateMesh(IMesh** ppMesh) noexcept override;
    STDMETHODIMP Clone(ULONG dwFlags, IMesh** ppMesh) noexcept override;
    STDMETHODIMP IsMeshEqual(IMesh* pMesh, ULONG dwFlags) noexcept override;
    STDMETHODIMP GetVertexCount(LONG* pCount) noexcept override;
    STDMETHODIMP GetFaceCount(LONG* pCount) noexcept override;
    STDMETHODIMP SetVertexCount(LONG count) noexcept override;
    STDMETHODIMP SetFaceCount(LONG count) noexcept override;
    STDMETHODIMP GetSelVertexCount(LONG* pCount) noexcept override;
    STDMETHODIMP GetSelFaceCount(LONG* pCount) noexcept override;
    STDMETHODIMP SetData(tagVornVertex* pVerts, LONG numVerts, tagVornTriangle* pFaces, LONG numFaces,
                         ULONG dwFlags) noexcept override;
    STDMETHODIMP ReallocData(LONG numVerts, LONG numTris, LONG bCopyExisting) noexcept override;
    STDMETHODIMP AddVertex(tagVornVertex* pVertex, LONG* pIndex) noexcept override;
    STDMETHODIMP AddFace(tagVornTriangle* pFace, LONG* pIndex) noexcept override;
    STDMETHODIMP GetAllocSize(LONG* pNumVerts, LONG* pNumFaces) noexcept override;
    STDMETHODIMP SetMesh(IMesh* pSource, ULONG dwFlags) noexcept override;
    STDMETHODIMP AppendMesh(IMesh* pSource, ULONG dwFlags) noexcept override;

    // ---- IMeshRecordExchange: what an undo step trades with its copy ----
    STDMETHODIMP ExchangeRecords(IMesh* other, ULONG dwFlags) noexcept override;
    STDMETHODIMP CopyForExchange(ULONG dwFlags, IMesh** ppCopy) noexcept override;
    STDMETHODIMP CreateMeshUndoUnitKeeping(IMesh* copy, ULONG meshFlags, LPCWSTR undoDesc) noexcept override;

    // ---- IMesh: normals, measures and derived tables ----
    STDMETHODIMP GetNormalInfo(tagFace** ppFaces, LONG* pNumFaces, tagVertex3d** ppNormals,
                               LONG* pNumNormals) noexcept override;
    STDMETHODIMP CreateVertexNormals(IModel* pModel) noexcept override;
    STDMETHODIMP CreateNormalInfo() noexcept override;
    STDMETHODIMP TransformMesh(tagMatrix* pMatrix, LONG bAll) noexcept override;
    STDMETHODIMP GetBoundingBox(LONG bAll, tagVertex3d* pMin, tagVertex3d* pMax) noexcept override;
    STDMETHODIMP GetRadius(LONG bAll, float* pRadius) noexcept override;
    STDMETHODIMP GetCenterOfMass(LONG bAll, tagVertex3d* pCenter) noexcept override;
    STDMETHODIMP GetVertexUVCoords(tagFace** ppFaces, LONG* pNumFaces, tagVertex2d** ppCoords,
                                   LONG* pNumCoords) noexcept override;
    STDMETHODIMP GetVertexDiffuse(tagFace** ppFaces, LONG* pNumFaces, ULONG** ppColors,
                                  LONG* pNumColors) noexcept override;
    STDMETHODIMP GetVertexSpecular(tagFace** ppFaces, LONG* pNumFaces, ULONG** ppColors,
                                   LONG* pNumColors) noexcept override;
    STDMETHODIMP GetExportVertices(tagVornVertexEx** ppVerts, LONG* pNumVerts) noexcept override;

    // Takes the records of `records` (moved; it is left empty) in place of
    // the mesh's, as a reallocation, the counts and a write of every record
    // would, without copying them. E_FAIL while someone else holds the
    // mesh's lock: the records stay with the caller.
    HRESULT TakeRecords(CMeshBuffer& records) noexcept;

    // ---- IMesh: the object-level services; a standalone mesh has none ----
    STDMETHODIMP CreateMeshUndoUnit(ULONG, LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CreateMeshUndoUnitEx(USHORT, USHORT, ULONG, LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP FireChangeEvent() noexcept override { return E_NOTIMPL; }

    // ---- IMesh: selection, topology and primitives of the editing layer ----
    STDMETHODIMP DeleteSelection(ULONG) noexcept override;
    STDMETHODIMP InvertSelection(ULONG) noexcept override;
    STDMETHODIMP SelectGroup(IGroup*, LONG, eMultiSelect) noexcept override;
    STDMETHODIMP SelectSmoothingGroup(ISmoothingGroup*, LONG, eMultiSelect) noexcept override;
    STDMETHODIMP SelectAll(LONG, ULONG) noexcept override;
    STDMETHODIMP SelectByMaterial(IMaterial*, LONG, eMultiSelect) noexcept override;
    STDMETHODIMP SelectAssigned(IBone*, LONG, eMultiSelect) noexcept override;
    STDMETHODIMP SelectUnassigned(LONG, eMultiSelect) noexcept override;
    STDMETHODIMP AssignVertices(IBone*, LONG) noexcept override;
    STDMETHODIMP ReassignVertices(IBone*, IBone*, float, LONG) noexcept override;
    STDMETHODIMP UnassignVertices(LONG) noexcept override;
    STDMETHODIMP ShowGroup(IGroup*, LONG) noexcept override;
    STDMETHODIMP ShowSmoothingGroup(ISmoothingGroup*, LONG) noexcept override;
    STDMETHODIMP ShowAll(ULONG) noexcept override;
    STDMETHODIMP Hide(LONG, ULONG) noexcept override;
    STDMETHODIMP VertexSnapTogether() noexcept override;
    STDMETHODIMP VertexWeld(float, LONG) noexcept override;
    STDMETHODIMP VertexRemoveOrphans(LONG) noexcept override;
    STDMETHODIMP VertexSplitEdge() noexcept override;
    STDMETHODIMP VertexFlattenX(LONG) noexcept override;
    STDMETHODIMP VertexFlattenY(LONG) noexcept override;
    STDMETHODIMP VertexFlattenZ(LONG) noexcept override;
    STDMETHODIMP FaceSubdivide3(LONG) noexcept override;
    STDMETHODIMP FaceSubdivide4(LONG) noexcept override;
    STDMETHODIMP FaceTurnEdge() noexcept override;
    STDMETHODIMP FaceReverseOrder(ULONG, LONG) noexcept override;
    STDMETHODIMP FaceRemoveDuplicates(LONG) noexcept override;
    STDMETHODIMP AssignToGroup(IGroup*, LONG) noexcept override;
    STDMETHODIMP AssignToSmoothingGroup(ISmoothingGroup*, LONG) noexcept override;
    STDMETHODIMP AssignMaterial(IMaterial*, LONG) noexcept override;
    STDMETHODIMP DuplicateSelection(IGroup*, ISmoothingGroup*, LONG, eMultiSelect) noexcept override;
    // Primitives (primitives/): each needs the only lock, replaces the content
    // and then rebuilds the vertex normals.
    STDMETHODIMP CreateCube(float Width, float Height, float Length, LONG center) noexcept override;
    STDMETHODIMP CreateCylinder(float radius1, float radius2, float Length, LONG sides, LONG slices,
                                LONG Close) noexcept override;
    STDMETHODIMP CreateSphere(float radius, LONG sides, LONG slices) noexcept override;
    STDMETHODIMP CreateGeoSphere(float radius, LONG subdivisions, eGeoSphereBaseShape baseShape) noexcept override;
    // Strips (strips/): built here, or on the host's worker thread when a
    // window is given and the mesh has 2000 faces or more.
    STDMETHODIMP GetTriangleStrips(LONG maxStripLen, HWND hwnd, ULONG flags,
                                   ITriangleStrips** ppStrips) noexcept override;
    // Not carried out (they change nothing), but numbers that no edit could
    // take are refused as they would be by one.
    STDMETHODIMP BevelEdges(float percent) noexcept override { return std::isfinite(percent) ? S_OK : E_INVALIDARG; }
    STDMETHODIMP SmoothMesh(SHORT iterations, float percent) noexcept override
    {
        return iterations >= 0 && std::isfinite(percent) ? S_OK : E_INVALIDARG;
    }
    STDMETHODIMP RelaxMesh(float percent) noexcept override { return std::isfinite(percent) ? S_OK : E_INVALIDARG; }

    // ---- IMesh2 ----
    STDMETHODIMP SelectSelectionGroup(ULONG, LONG, ULONG) noexcept override;
    STDMETHODIMP ShowSelectionGroup(ULONG, LONG) noexcept override;
    STDMETHODIMP AssignToSelectionGroup(ULONG, LONG, LONG) noexcept override;
    STDMETHODIMP AutoAssignVertices(ISkeleton*, LONG, LONG, float) noexcept override;

    // ---- For the mesh's own code (the caller holds the mesh lock) ----
    CMeshBuffer& Buffer() noexcept { return buffer_; }
    LONG LockCount() const noexcept { return lockCount_; }
    void MarkNormalMapStale() noexcept { normalMapStale_ = true; }
    // The number of the normal table's last build, unique in the process (0:
    // never built). Poses computed against the table (mesh keys) compare it:
    // a rebuild may change which corners share an entry, or the direction of
    // faces, without changing the table's size.
    uint64_t NormalTableBuild() const noexcept { return normalTableBuild_; }

    // Locks for a scope; Exclusive() when no one else holds a lock.
    class OwnLock {
    public:
        explicit OwnLock(CMeshCore& mesh) noexcept : mesh_(mesh) { mesh_.LockMesh(nullptr, nullptr, nullptr, nullptr); }
        ~OwnLock() { mesh_.UnlockMesh(); }
        OwnLock(const OwnLock&) = delete;
        OwnLock& operator=(const OwnLock&) = delete;
        bool Exclusive() const noexcept { return mesh_.lockCount_ == 1; }

    private:
        CMeshCore& mesh_;
    };

protected:
    virtual ~CMeshCore() = default;
    // Vertices left the mesh: their old indices, ascending. Called after the
    // mesh's lock is released, so that a Mesh object can tell its key lists.
    virtual void VerticesRemoved(const std::vector<USHORT>& removed) noexcept { (void)removed; }
    // The vertex count, the faces or the normal table changed. Called once
    // the operation released the mesh's lock (and after VerticesRemoved), so
    // that a Mesh object fits what follows its shape (its key lists) at once.
    virtual void OnShapeChanged() noexcept {}

    // Declared before an operation's own lock: when the operation said that
    // it changed the shape, its end marks the normal table to be built again
    // (unless the operation built it) and calls OnShapeChanged.
    class ShapeChange {
    public:
        explicit ShapeChange(CMeshCore& mesh) noexcept : mesh_(mesh) {}
        ~ShapeChange();
        ShapeChange(const ShapeChange&) = delete;
        ShapeChange& operator=(const ShapeChange&) = delete;
        void Changed(bool tableBuilt = false) noexcept
        {
            changed_ = true;
            tableBuilt_ = tableBuilt;
        }

    private:
        CMeshCore& mesh_;
        bool changed_ = false;
        bool tableBuilt_ = false;
    };

private:
    // SetData under a change announced by the caller's `shape`.
    HRESULT SetRecords(const tagVornVertex* pVerts, LONG numVerts, const tagVornTriangle* pFaces, LONG numFaces,
                       ULONG dwFlags, ShapeChange& shape) noexcept;
    // Smoothing thresholds by smoothing-group ID (index ID + 1), gathered from
    // the model before the mesh is locked.
    HRESULT GatherThresholds(IModel* model, std::vector<float>& table) noexcept;
    HRESULT ComputeNormalsPerVertex() noexcept;
    HRESULT ComputeSmoothedNormals(const std::vector<float>& thresholds) noexcept;
    // The normal table over the corners' present normals: each corner
    // shares the first entry of its vertex whose normal is within about a
    // quarter of a degree of its own, or starts one; vertex by vertex, the
    // corners of each latest face first.
    HRESULT BuildNormalInfo(const class CVertexCorners& corners) noexcept;
    // The entry among the vertex's entries from `first` to `count` that the
    // corner's normal shares, or a new one (count grows).
    LONG SharedEntry(LONG first, LONG& count, const tagVertex3d& normal) noexcept;
    // The table's count, the entries of corners that name no vertex and the mark.
    void FinishNormalInfo(const class CVertexCorners& corners, LONG count) noexcept;
    // Room for n normals and an entry triple for every face; the arrays that
    // must grow are made anew, unwritten. E_OUTOFMEMORY changes nothing.
    HRESULT EnsureNormalArrays(LONG n) noexcept;
    HRESULT RebuildNormalInfo() noexcept;
    void BuildUVTable() noexcept;
    void FreeDerivedTables() noexcept;
    // Runs a primitive builder on the storage under the only lock, marks the
    // derived tables stale and rebuilds the vertex normals; the builder's result.
    HRESULT ReplaceWithPrimitive(const std::function<HRESULT(CMeshBuffer&)>& build) noexcept;
    // Extent of all or the selected vertices and faces; false when nothing counts.
    bool Extent(bool all, tagVertex3d& min, tagVertex3d& max) const noexcept;

    CMeshBuffer buffer_;
    CCriticalSection section_;
    LONG lockCount_ = 0;

    // Normal info: survives unlocking.
    LONG normalCount_ = 0;
    bool normalRebuild_ = false;
    uint64_t normalTableBuild_ = 0;
    // Room for as many normals as the table may need (three a face), filled
    // as it is built: the entries beyond its count are never written, so a
    // large mesh does not fault in memory the table does not use. Each
    // build writes every entry it counts, so neither array is filled first.
    // Mid-sized tables from the work memory made the characters of the FBX
    // benchmark import a fifth slower.
    TableArray<tagVertex3d> normals_;
    size_t normalCapacity_ = 0;
    TableArray<tagFace> normalFaces_;
    LONG normalFaceCapacity_ = 0;

    // Unique texture coordinates: built on demand inside a lock, freed at the last unlock.
    std::vector<tagFace> uvFaces_;
    std::vector<tagVertex2d> uvCoords_;

    bool normalMapStale_ = true;

    // The copy that CreateMeshUndoUnitKeeping offers the undo step it is
    // recording: CopyForExchange hands it out instead of a new copy.
    ComPtr<IMesh> undoCopy_;
};

// The standalone mesh: scratch geometry outside every tree.
class CMesh : public CComObject<Body<CMeshCore, IMesh>, Inherited<IMesh2>, Inherited<IMeshRecordExchange>,
                                Alias<IDispatch, IMesh>, Marker<kMeshCoreIID, CMeshCore>> {
public:
    static HRESULT Create(IMesh** out) noexcept;
};

} // namespace kinovane
