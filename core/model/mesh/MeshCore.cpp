/*
 * Carries out a mesh object's calls to read, replace, grow, trade and append records, all held in
 * buffer_. A typical change creates a ShapeChange, takes an OwnLock, returns E_FAIL unless that
 * lock is exclusive, edits buffer_ and calls Changed. Locals are destroyed in reverse order, so
 * the lock is released before ShapeChange announces the change; swapping the two declarations
 * would break that. Callers that want the arrays themselves use LockMesh and must pair it with
 * UnlockMesh. CopyForExchange and ExchangeRecords work as a pair: one makes a copy of the records,
 * the other trades them back by swapping pointers.
 */
#include "mesh/MeshCore.h"

#include "com/HeldReference.h"
#include "com/ComPtr.h"
#include "mesh/MeshLock.h"
#include "model/ObjectArguments.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kinovane {

namespace {

// Room that AddVertex and AddFace add at a time.
constexpr LONG kGrowthStep = 256;

} // namespace

STDMETHODIMP CMeshCore::GetTypeInfoCount(UINT* pctinfo) noexcept
{
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CMeshCore::GetTypeInfo(UINT, LCID, ITypeInfo** out) noexcept
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CMeshCore::LockMesh(tagVornVertex** ppVerts, LONG* pNumVerts, tagVornTriangle** ppFaces,
                                 LONG* pNumFaces) noexcept
{
    // The section stays entered when this returns, and UnlockMesh leaves it. The thread that locks
    // therefore has to be the one that unlocks, and other threads wait in between.
    section_.Enter();
    ++lockCount_;
    if (ppVerts)
        *ppVerts = buffer_.vertices.get();
    if (pNumVerts)
        *pNumVerts = buffer_.vertexCount;
    if (ppFaces)
        *ppFaces = buffer_.faces.get();
    if (pNumFaces)
        *pNumFaces = buffer_.faceCount;
    return S_OK;
}

STDMETHODIMP CMeshCore::UnlockMesh() noexcept
{
    // Entering again makes it valid to read lockCount_ even when the calling thread holds no lock.
    // The section must be re-entrant for this, since a rightful caller is already inside it.
    section_.Enter();
    if (lockCount_ == 0) {
        // An unlock without a lock: nothing to give back.
        section_.Leave();
        return E_UNEXPECTED;
    }
    // Locks nest: with two outstanding, the first unlock brings the count to 1 and keeps the
    // derived tables, and the second brings it to 0 and frees them.
    if (--lockCount_ == 0)
        FreeDerivedTables();
    // One Leave answers the Enter above, the other the Enter that LockMesh left open.
    section_.Leave();
    section_.Leave();
    return S_OK;
}

void CMeshCore::FreeDerivedTables() noexcept
{
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<tagFace>().swap(uvFaces_);
    std::vector<tagVertex2d>().swap(uvCoords_);
}

// Runs when the changing method returns, and does nothing unless Changed was called, so refused
// calls announce nothing. A change that has built the normal table itself does not mark it stale.
CMeshCore::ShapeChange::~ShapeChange()
{
    if (!changed_)
        return;
    if (!tableBuilt_) {
        // This lock covers the flag alone and ends with the block, so OnShapeChanged is not called
        // under it.
        OwnLock lock(mesh_);
        mesh_.normalMapStale_ = true;
    }
    mesh_.OnShapeChanged();
}

STDMETHODIMP CMeshCore::Reset() noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    // Only the counts drop to zero. The arrays and their capacities stay, so refilling the mesh up
    // to its former size needs no allocation.
    buffer_.vertexCount = buffer_.faceCount = 0;
    normalCount_ = 0;
    shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::CreateMesh(IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    return CMesh::Create(ppMesh);
}

STDMETHODIMP CMeshCore::Clone(ULONG dwFlags, IMesh** ppMesh) noexcept
{
    if (!ppMesh)
        return E_POINTER;
    *ppMesh = nullptr;
    HRESULT hr = CMesh::Create(ppMesh);
    if (FAILED(hr))
        return hr;
    (*ppMesh)->SetMesh(this, dwFlags);
    return hr;
}

// Compares the raw bytes of the records, so 0.0 and -0.0 count as different. A difference is
// S_FALSE, which SUCCEEDED also accepts, so callers have to compare the result with S_OK. A part
// excluded by dwFlags is not looked at.
STDMETHODIMP CMeshCore::IsMeshEqual(IMesh* given, ULONG dwFlags) noexcept
{
    // Any character's mesh, but a mesh.
    ComPtr<IMesh> checked;
    if (HRESULT hr = CheckObjectArgument(nullptr, given, checked); FAILED(hr))
        return hr;
    IMesh* const pMesh = checked.Get();
    if (pMesh == static_cast<IMesh*>(this))
        return S_OK;
    OwnLock own(*this);
    CMeshLock other(pMesh);
    if (!other.Locked())
        return E_FAIL;
    // The counts are compared first, so that memcmp stays within both arrays.
    if (!(dwFlags & kMeshNoVerts) &&
        (other.vertexCount != buffer_.vertexCount ||
         std::memcmp(other.vertices, buffer_.vertices.get(), size_t(other.vertexCount) * sizeof(tagVornVertex))))
        return S_FALSE;
    if (!(dwFlags & kMeshNoTris) &&
        (other.faceCount != buffer_.faceCount ||
         std::memcmp(other.faces, buffer_.faces.get(), size_t(other.faceCount) * sizeof(tagVornTriangle))))
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CMeshCore::GetVertexCount(LONG* pCount) noexcept
{
    if (!pCount)
        return E_POINTER;
    OwnLock lock(*this);
    *pCount = buffer_.vertexCount;
    return S_OK;
}

STDMETHODIMP CMeshCore::GetFaceCount(LONG* pCount) noexcept
{
    if (!pCount)
        return E_POINTER;
    OwnLock lock(*this);
    *pCount = buffer_.faceCount;
    return S_OK;
}

STDMETHODIMP CMeshCore::SetVertexCount(LONG count) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    // The count may rise as well as fall, but only within the capacity: nothing is allocated or
    // written here. A caller that needs more calls ReallocData first.
    if (!lock.Exclusive() || count < 0 || count > buffer_.vertexCapacity)
        return E_FAIL;
    buffer_.vertexCount = count;
    shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::SetFaceCount(LONG count) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive() || count < 0 || count > buffer_.faceCapacity)
        return E_FAIL;
    buffer_.faceCount = count;
    shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::GetSelVertexCount(LONG* pCount) noexcept
{
    if (!pCount)
        return E_POINTER;
    // Counted afresh from the flags on each call, so the cost grows with the mesh, but there is no
    // stored total to keep in step.
    OwnLock lock(*this);
    *pCount = LONG(std::count_if(buffer_.vertices.get(), buffer_.vertices.get() + buffer_.vertexCount,
                                 [](const tagVornVertex& v) { return v.flags & kElementSelected; }));
    return S_OK;
}

STDMETHODIMP CMeshCore::GetSelFaceCount(LONG* pCount) noexcept
{
    if (!pCount)
        return E_POINTER;
    OwnLock lock(*this);
    *pCount = LONG(std::count_if(buffer_.faces.get(), buffer_.faces.get() + buffer_.faceCount,
                                 [](const tagVornTriangle& f) { return f.flags & kElementSelected; }));
    return S_OK;
}

STDMETHODIMP CMeshCore::SetData(tagVornVertex* pVerts, LONG numVerts, tagVornTriangle* pFaces, LONG numFaces,
                                ULONG dwFlags) noexcept
{
    // Created here rather than in SetRecords, whose own lock is released on return, before this
    // object announces the change.
    ShapeChange shape(*this);
    return SetRecords(pVerts, numVerts, pFaces, numFaces, dwFlags, shape);
}

// Shared by SetData and SetMesh. A part excluded by dwFlags keeps its present records and its
// arguments are not checked. The caller owns the ShapeChange, so it decides which other locks are
// released before the announcement.
HRESULT CMeshCore::SetRecords(const tagVornVertex* pVerts, LONG numVerts, const tagVornTriangle* pFaces, LONG numFaces,
                              ULONG dwFlags, ShapeChange& shape) noexcept
{
    const bool withVerts = !(dwFlags & kMeshNoVerts);
    const bool withFaces = !(dwFlags & kMeshNoTris);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    // Everything is checked and every array allocated before anything
    // changes, so a refused call leaves the mesh as it was.
    if (withVerts && (numVerts < 0 || numVerts > kMaxMeshVertices || (numVerts > 0 && !pVerts)))
        return E_INVALIDARG;
    if (withFaces && (numFaces < 0 || numFaces > kMaxMeshFaces || (numFaces > 0 && !pFaces)))
        return E_INVALIDARG;
    // Faces are checked against the vertices the mesh will have afterwards: the given ones if they
    // are replaced too, else the present ones.
    if (withFaces && !FacesAddress(pFaces, numFaces, withVerts ? numVerts : buffer_.vertexCount))
        return E_INVALIDARG;
    // Grown arrays are written from the given records at once: no default
    // records before them.
    CMeshBuffer grown;
    // An array is requested only where the given records exceed the capacity; a request of 0
    // leaves the pointer in grown empty, which the tests below rely on.
    if (HRESULT hr = grown.AllocateUnwritten(withVerts && numVerts > buffer_.vertexCapacity ? numVerts : 0,
                                             withFaces && numFaces > buffer_.faceCapacity ? numFaces : 0);
        FAILED(hr))
        return hr;
    if (withFaces) {
        if (grown.faces) {
            buffer_.faces = std::move(grown.faces);
            buffer_.faceCapacity = grown.faceCapacity;
        }
        // memmove allows the given records to lie in this mesh's own array.
        std::memmove(buffer_.faces.get(), pFaces, size_t(numFaces) * sizeof(tagVornTriangle));
        buffer_.faceCount = numFaces;
    }
    if (withVerts) {
        if (grown.vertices) {
            buffer_.vertices = std::move(grown.vertices);
            buffer_.vertexCapacity = grown.vertexCapacity;
        }
        std::memmove(buffer_.vertices.get(), pVerts, size_t(numVerts) * sizeof(tagVornVertex));
        buffer_.vertexCount = numVerts;
    }
    if (withVerts || withFaces)
        shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::ReallocData(LONG numVerts, LONG numTris, LONG bCopyExisting) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    const LONG vertices = buffer_.vertexCount, faces = buffer_.faceCount;
    const HRESULT hr = buffer_.Realloc(numVerts, numTris, bCopyExisting != 0);
    if (buffer_.vertexCount != vertices || buffer_.faceCount != faces)
        shape.Changed();
    return hr;
}

HRESULT CMeshCore::TakeRecords(CMeshBuffer& records) noexcept
{
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    // Takes over the arrays without copying a record and leaves the caller's buffer empty. When
    // the call is refused above, the caller still has its records.
    buffer_.MoveFrom(records);
    shape.Changed();
    return S_OK;
}

STDMETHODIMP CMeshCore::AddVertex(tagVornVertex* pVertex, LONG* pIndex) noexcept
{
    // Without a place for its index the caller could not find the record.
    if (!pIndex)
        return E_POINTER;
    *pIndex = -1;
    if (!pVertex)
        return E_INVALIDARG;
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    const LONG count = buffer_.vertexCount;
    if (count >= kMaxMeshVertices)
        return E_FAIL;
    // A mesh with 256 vertices and room for 256 grows to 512, so the next 255 calls need no
    // allocation. Near the limit the step is cut to kMaxMeshVertices.
    if (buffer_.vertexCapacity < count + 1)
        if (HRESULT hr = buffer_.Realloc(std::min(count + kGrowthStep, kMaxMeshVertices), 0, true); FAILED(hr))
            return hr;
    buffer_.vertices[size_t(count)] = *pVertex;
    buffer_.vertexCount = count + 1;
    shape.Changed();
    if (pIndex)
        *pIndex = count;
    return S_OK;
}

STDMETHODIMP CMeshCore::AddFace(tagVornTriangle* pFace, LONG* pIndex) noexcept
{
    // Without a place for its index the caller could not find the record.
    if (!pIndex)
        return E_POINTER;
    *pIndex = -1;
    ShapeChange shape(*this);
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    // The face must name vertices already present, so a caller building a mesh adds the vertices
    // before the faces that use them.
    if (!pFace || !FacesAddress(pFace, 1, buffer_.vertexCount))
        return E_INVALIDARG;
    const LONG count = buffer_.faceCount;
    if (count >= kMaxMeshFaces)
        return E_FAIL;
    if (buffer_.faceCapacity < count + 1)
        if (HRESULT hr = buffer_.Realloc(0, std::min(count + kGrowthStep, kMaxMeshFaces), true); FAILED(hr))
            return hr;
    CopyTriangleRecord(buffer_.faces[size_t(count)], *pFace);
    buffer_.faceCount = count + 1;
    shape.Changed();
    if (pIndex)
        *pIndex = count;
    return S_OK;
}

STDMETHODIMP CMeshCore::GetAllocSize(LONG* pNumVerts, LONG* pNumFaces) noexcept
{
    // Reports capacities, not counts: these are the upper bounds that SetVertexCount and
    // SetFaceCount accept.
    OwnLock lock(*this);
    if (pNumVerts)
        *pNumVerts = buffer_.vertexCapacity;
    if (pNumFaces)
        *pNumFaces = buffer_.faceCapacity;
    return S_OK;
}

STDMETHODIMP CMeshCore::SetMesh(IMesh* given, ULONG dwFlags) noexcept
{
    ComPtr<IMesh> checked;
    if (HRESULT hr = CheckObjectArgument(nullptr, given, checked); FAILED(hr))
        return hr;
    IMesh* const pSource = checked.Get();
    // Copying a mesh onto itself changes nothing, so it succeeds without an announcement.
    if (pSource == static_cast<IMesh*>(this))
        return S_OK;
    // Before the source's lock: the change is announced once both are released.
    ShapeChange shape(*this);
    CMeshLock source(pSource);
    if (!source.Locked())
        return E_FAIL;
    return SetRecords(source.vertices, source.vertexCount, source.faces, source.faceCount, dwFlags, shape);
}

// Trades whole arrays with another mesh by swapping pointers, counts and capacities, so the cost
// of the trade itself does not depend on the mesh size. Both locks must be exclusive, and every
// check comes before the first swap, so a refused call leaves both meshes as they were.
STDMETHODIMP CMeshCore::ExchangeRecords(IMesh* given, ULONG dwFlags) noexcept
{
    if (!given)
        return E_INVALIDARG;
    void* found = nullptr;
    // The pointer is cast straight to CMeshCore, so the answer to this interface id must be the
    // object's CMeshCore address. An object that does not know the id is refused.
    if (FAILED(given->QueryInterface(kMeshCoreIID, &found)) || !found)
        return E_NOINTERFACE;
    auto* other = static_cast<CMeshCore*>(found);
    ReleaseReference(static_cast<IMesh*>(other)); // the caller holds the mesh
    if (other == this)
        return S_OK;
    const bool withVerts = !(dwFlags & kMeshNoVerts);
    const bool withFaces = !(dwFlags & kMeshNoTris);
    ShapeChange shape(*this);
    OwnLock own(*this);
    OwnLock theirs(*other);
    if (!own.Exclusive() || !theirs.Exclusive())
        return E_FAIL;
    CMeshBuffer& mine = buffer_;
    CMeshBuffer& their = other->buffer_;
    // Each mesh's faces must name vertices that it has once the trade is
    // done. Faces that end beside at least as many vertices as they had
    // stay as addressable as they were, and are not read.
    const auto fit = [](const CMeshBuffer& facesFrom, LONG vertexCount) {
        // Faces from a mesh of 100 vertices pass unread beside 120 vertices, but beside 80 each
        // index has to be checked.
        return vertexCount >= facesFrom.vertexCount ||
               FacesAddress(facesFrom.faces.get(), facesFrom.faceCount, vertexCount);
    };
    if (!fit(withFaces ? their : mine, withVerts ? their.vertexCount : mine.vertexCount) ||
        !fit(withFaces ? mine : their, withVerts ? mine.vertexCount : their.vertexCount))
        return E_INVALIDARG;
    if (withVerts) {
        std::swap(mine.vertices, their.vertices);
        std::swap(mine.vertexCount, their.vertexCount);
        std::swap(mine.vertexCapacity, their.vertexCapacity);
    }
    if (withFaces) {
        std::swap(mine.faces, their.faces);
        std::swap(mine.faceCount, their.faceCount);
        std::swap(mine.faceCapacity, their.faceCapacity);
    }
    if (withVerts || withFaces) {
        // The ShapeChange covers this mesh alone, so the other one's normal map is marked stale by
        // hand; its OnShapeChanged is not called.
        other->normalMapStale_ = true;
        shape.Changed();
    }
    return S_OK;
}

STDMETHODIMP CMeshCore::CopyForExchange(ULONG dwFlags, IMesh** ppCopy) noexcept
{
    if (!ppCopy)
        return E_POINTER;
    *ppCopy = nullptr;
    const bool withVerts = !(dwFlags & kMeshNoVerts);
    const bool withFaces = !(dwFlags & kMeshNoTris);
    if (withVerts && withFaces) {
        OwnLock lock(*this);
        // A copy kept by CreateMeshUndoUnitKeeping is handed out instead of a new one, and only
        // once, because Detach passes the reference on and empties undoCopy_. It holds both
        // arrays, so it serves only a request for both.
        if (undoCopy_) {
            *ppCopy = undoCopy_.Detach();
            return S_OK;
        }
    }
    ComPtr<IMesh> made;
    if (HRESULT hr = CMesh::Create(made.put()); FAILED(hr))
        return hr;
    CMeshCore& copy = *static_cast<CMesh*>(made.Get());
    // Faces without their vertices would name vertices the copy lacks.
    if (withFaces && !withVerts)
        return E_INVALIDARG;
    OwnLock lock(*this);
    CMeshBuffer& to = copy.buffer_;
    // Sized by capacity rather than count, so that a mesh which later receives these arrays
    // through ExchangeRecords has as much room as before. Only the counted records are copied.
    if (HRESULT hr = to.AllocateUnwritten(withVerts ? buffer_.vertexCapacity : 0, withFaces ? buffer_.faceCapacity : 0);
        FAILED(hr))
        return hr;
    if (withVerts) {
        std::memcpy(to.vertices.get(), buffer_.vertices.get(), size_t(buffer_.vertexCount) * sizeof(tagVornVertex));
        to.vertexCount = buffer_.vertexCount;
    }
    if (withFaces) {
        std::memcpy(to.faces.get(), buffer_.faces.get(), size_t(buffer_.faceCount) * sizeof(tagVornTriangle));
        to.faceCount = buffer_.faceCount;
    }
    *ppCopy = made.Detach();
    return S_OK;
}

// Offers an existing copy of the mesh to CreateMeshUndoUnit through undoCopy_, which saves
// CopyForExchange from making another. A missing or unsuitable copy is no error: the undo unit is
// then created without it.
STDMETHODIMP CMeshCore::CreateMeshUndoUnitKeeping(IMesh* given, ULONG meshFlags, LPCWSTR undoDesc) noexcept
{
    void* found = nullptr;
    if (given && SUCCEEDED(given->QueryInterface(kMeshCoreIID, &found)) && found) {
        auto* other = static_cast<CMeshCore*>(found);
        ReleaseReference(static_cast<IMesh*>(other)); // the caller holds the copy
        OwnLock own(*this);
        OwnLock theirs(*other);
        // Only the counts are compared, so the caller answers for the records being those the undo
        // step should hold.
        if (other != this && other->buffer_.vertexCount == buffer_.vertexCount &&
            other->buffer_.faceCount == buffer_.faceCount)
            undoCopy_ = ComPtr<IMesh>(given);
    }
    const HRESULT hr = CreateMeshUndoUnit(meshFlags, undoDesc);
    // A step that took no copy (none recorded, or one of chosen fields
    // alone) leaves it to the caller.
    OwnLock own(*this);
    // Left in place, the copy would be handed to a later CopyForExchange call, which would then
    // get outdated records.
    undoCopy_ = nullptr;
    return hr;
}

STDMETHODIMP CMeshCore::AppendMesh(IMesh* given, ULONG dwFlags) noexcept
{
    // Before the source's lock: the change is announced once both are released.
    ShapeChange shape(*this);
    ComPtr<IMesh> checked;
    if (HRESULT hr = CheckObjectArgument(nullptr, given, checked); FAILED(hr))
        return hr;
    IMesh* const pSource = checked.Get();
    CMeshLock source(pSource);
    if (!source.Locked())
        return E_FAIL;
    const LONG vertexCount = (dwFlags & kMeshNoVerts) ? 0 : source.vertexCount;
    const LONG faceCount = (dwFlags & kMeshNoTris) ? 0 : source.faceCount;
    if (vertexCount == 0 && faceCount == 0)
        return S_OK;
    OwnLock lock(*this);
    if (!lock.Exclusive())
        return E_FAIL;
    // The appended faces must still name vertices that a 16-bit index reaches.
    if (vertexCount > kMaxMeshVertices - buffer_.vertexCount || faceCount > kMaxMeshFaces - buffer_.faceCount)
        return E_INVALIDARG;
    // When the vertices come along, the faces are checked against the source's own vertices and
    // offset later; otherwise they must fit the vertices already here.
    if (faceCount > 0 && !FacesAddress(source.faces, faceCount, vertexCount > 0 ? vertexCount : buffer_.vertexCount))
        return E_INVALIDARG;
    // Both arrays grow first, so that the append cannot stop half way.
    if (HRESULT hr = buffer_.Realloc(buffer_.vertexCount + vertexCount, buffer_.faceCount + faceCount, true);
        FAILED(hr))
        return hr;
    // Set before the appends, so that the change is announced whichever of the returns below is
    // taken.
    shape.Changed();
    // Faces go first because AppendFaces offsets by the vertex count, which AppendVertices raises.
    // On a mesh of 4 vertices, a face 0, 1, 2 becomes 4, 5, 6 with its vertices and stays 0, 1, 2
    // without them.
    if (HRESULT hr = buffer_.AppendFaces(source.faces, faceCount, vertexCount > 0); FAILED(hr))
        return hr;
    return buffer_.AppendVertices(source.vertices, vertexCount);
}

// ---- CMesh ----

HRESULT CMesh::Create(IMesh** out) noexcept
{
    *out = nullptr;
    // The nothrow form yields null when memory runs out, which becomes an error code; a bad_alloc
    // leaving this noexcept function would end the process.
    auto* mesh = new (std::nothrow) CMesh();
    if (!mesh)
        return E_OUTOFMEMORY;
    *out = mesh;
    return S_OK;
}

} // namespace kinovane
