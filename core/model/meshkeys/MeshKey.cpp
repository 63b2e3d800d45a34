/*
 * Holds the positions and normals of one pose and recomputes the normals lazily, when they are
 * read. Writing positions through SetVertices marks the normals stale and empties them; the next
 * read goes through UpdateNormals, which gets the mesh's geometry from the list and lets
 * FitNormals rebuild them. Normals and combined values are indexed by normal-table entry,
 * positions by vertex, and the geometry's normalVertex links the two. Once the list is gone, the
 * key serves the arrays it still has.
 */
#include "meshkeys/MeshKey.h"

#include "meshkeys/MeshKeyList.h"
#include "tree/Locks.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kinovane {

// Without a list there is no mesh to compute from, so the arrays are left alone. Each call with a
// list reads the mesh's geometry anew, even when the normals turn out to be current.
void CMeshKey::UpdateNormals() noexcept
{
    CMeshKeyList* list = owner_ ? owner_->List() : nullptr;
    if (!list)
        return;
    try {
        MeshGeometry geometry;
        if (FAILED(list->ReadGeometry(geometry)))
            return;
        // The list brings the vertex count into line first, since FitNormals takes the positions
        // as they are and faces naming missing vertices would add nothing.
        if (vertices_.size() != geometry.VertexCount())
            list->SyncVertexCount(geometry);
        FitNormals(geometry);
    } catch (const std::bad_alloc&) {
        // The normals stay as they were; the next read tries again.
    }
}

void CMeshKey::FitNormals(const MeshGeometry& geometry) noexcept
{
    // Count, stale bit and build must all agree to skip the work. Normals from build 3 are
    // recomputed for build 4 even if both tables have 24 entries; a geometry of build 0 leaves the
    // decision to the count and the bit.
    if (normals_.size() == geometry.NormalCount() && !(flags & kMeshKeyNormalsStale) &&
        (geometry.normalTableBuild == 0 || geometry.normalTableBuild == normalTableBuild_))
        return;
    try {
        // Computed aside and swapped in, so that running out of memory leaves the old normals and
        // the stale bit untouched.
        std::vector<tagVertex3d> normals;
        ComputePoseNormals(geometry, vertices_, normals);
        normals_.swap(normals);
        flags &= ~kMeshKeyNormalsStale;
        normalTableBuild_ = geometry.normalTableBuild;
    } catch (const std::bad_alloc&) {
        // The normals stay as they were; the next read tries again.
    }
}

MeshKeyState CMeshKey::State() const
{
    return {vertices_, normals_, flags, normalTableBuild_};
}

// Since this is a swap, a second call with the same state brings back what the first replaced, and
// nothing is allocated. The key's frame and its links to its neighbours are not part of the
// exchange.
void CMeshKey::ExchangeState(MeshKeyState& state) noexcept
{
    CTreeLockGuard lock;
    vertices_.swap(state.vertices);
    normals_.swap(state.normals);
    std::swap(flags, state.flags);
    std::swap(normalTableBuild_, state.normalTableBuild);
}

std::vector<int32_t> CMeshKey::NormalVertices() noexcept
{
    CMeshKeyList* list = owner_ ? owner_->List() : nullptr;
    MeshGeometry geometry;
    if (!list || FAILED(list->ReadGeometry(geometry)))
        return {};
    // A member of a local is not moved implicitly on return; the explicit move saves copying the
    // array.
    return std::move(geometry.normalVertex);
}

STDMETHODIMP CMeshKey::LockValues(tagVertex3d** ppVerts, LONG* pNumVerts, tagVertex3d** ppNormals,
                                  LONG* pNumNormals) noexcept
{
    // Must come before the pointers are taken, as fitting can replace the arrays. The pointers
    // lead straight into the key and hold only until an array is resized or replaced; no lock is
    // kept for the caller.
    UpdateNormals();
    if (ppVerts)
        *ppVerts = vertices_.data();
    if (pNumVerts)
        *pNumVerts = LONG(vertices_.size());
    if (ppNormals)
        *ppNormals = normals_.data();
    if (pNumNormals)
        *pNumNormals = LONG(normals_.size());
    return S_OK;
}

STDMETHODIMP CMeshKey::GetNumVertices(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = LONG(vertices_.size());
    return S_OK;
}

STDMETHODIMP CMeshKey::GetVertices(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    // Without an index list the range rules apply, so a count of zero is refused here but accepted
    // with a list.
    if (!pIndex)
        return GetVertexRange(pvalues, 0, numValues);
    if (!pvalues || numValues < 0)
        return E_INVALIDARG;
    // Unlike the lists' callers, a script can pass any index: out-of-range
    // entries read as zero instead of past the array.
    for (LONG i = 0; i < numValues; ++i)
        pvalues[i] = pIndex[i] < vertices_.size() ? vertices_[pIndex[i]] : tagVertex3d{};
    return S_OK;
}

STDMETHODIMP CMeshKey::GetVertexRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    // For 5 vertices, first 2 and count 3 pass (2 + 3 <= 5), while first 3 and count 3 do not.
    if (!pvalues || !InRange(firstIndex, numValues, vertices_.size()))
        return E_INVALIDARG;
    std::copy_n(vertices_.begin() + firstIndex, numValues, pvalues);
    return S_OK;
}

// Without an index list the values become the whole pose, whatever the count was before.
STDMETHODIMP CMeshKey::SetVertices(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    if (!pvalues || numValues < 0)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    try {
        if (!pIndex) {
            vertices_.assign(pvalues, pvalues + numValues);
        } else {
            // Grows the key but never shrinks it: 10 values given to a key of 4 vertices make it
            // 10, the added positions starting at zero.
            if (vertices_.size() < size_t(numValues))
                vertices_.resize(size_t(numValues));
            for (LONG i = 0; i < numValues; ++i) {
                if (pIndex[i] < vertices_.size())
                    vertices_[pIndex[i]] = pvalues[i];
                else
                    result = E_INVALIDARG;
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Done even when an index was refused, because the other positions have already changed.
    SetFlags(kMeshKeyNormalsStale, kMeshKeyNormalsStale);
    return result;
}

STDMETHODIMP CMeshKey::SetVertexRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    if (!pvalues || !InRange(firstIndex, numValues, vertices_.size()))
        return E_INVALIDARG;
    // The normals stay as they are: a caller that moves a run of vertices
    // marks them stale when the shape should be lit anew.
    std::copy_n(pvalues, numValues, vertices_.begin() + firstIndex);
    return S_OK;
}

STDMETHODIMP CMeshKey::GetNumNormals(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    UpdateNormals();
    *pVal = LONG(normals_.size());
    return S_OK;
}

STDMETHODIMP CMeshKey::GetNormals(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    if (!pIndex)
        return GetNormalRange(pvalues, 0, numValues);
    if (!pvalues || numValues < 0)
        return E_INVALIDARG;
    UpdateNormals();
    for (LONG i = 0; i < numValues; ++i)
        pvalues[i] = pIndex[i] < normals_.size() ? normals_[pIndex[i]] : tagVertex3d{};
    return S_OK;
}

STDMETHODIMP CMeshKey::GetNormalRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    // Fitted before the range check, because stale normals have been emptied and would fail any
    // range.
    UpdateNormals();
    if (!pvalues || !InRange(firstIndex, numValues, normals_.size()))
        return E_INVALIDARG;
    std::copy_n(normals_.begin() + firstIndex, numValues, pvalues);
    return S_OK;
}

STDMETHODIMP CMeshKey::SetNormals(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    if (!pvalues || numValues < 0)
        return E_INVALIDARG;
    if (!pIndex) {
        if (size_t(numValues) != normals_.size())
            return E_INVALIDARG;
        std::copy_n(pvalues, numValues, normals_.begin());
        return S_OK;
    }
    for (LONG i = 0; i < numValues; ++i)
        if (pIndex[i] < normals_.size())
            normals_[pIndex[i]] = pvalues[i];
    return S_OK;
}

STDMETHODIMP CMeshKey::SetNormalRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    // Fitting first checks the range against the current table and clears the stale bit, so the
    // next read does not recompute over the values written here. They last until the normals
    // become stale again.
    UpdateNormals();
    if (!pvalues || !InRange(firstIndex, numValues, normals_.size()))
        return E_INVALIDARG;
    std::copy_n(pvalues, numValues, normals_.begin() + firstIndex);
    return S_OK;
}

// The indices name normal-table entries, not vertices. If entry 9 belongs to vertex 3, its value
// joins vertices_[3] with normals_[9]; a vertex with several normals therefore appears in several
// values.
STDMETHODIMP CMeshKey::GetValues(tagVertexDelta* pvalues, USHORT* pIndex, LONG numValues) noexcept
{
    if (!pIndex)
        return GetValueRange(pvalues, 0, numValues);
    if (!pvalues || numValues < 0)
        return E_INVALIDARG;
    UpdateNormals();
    const std::vector<int32_t> owners = NormalVertices();
    for (LONG i = 0; i < numValues; ++i) {
        const size_t entry = pIndex[i];
        tagVertexDelta value{};
        // An entry lacking either its normal or its vertex reads as zero throughout.
        if (entry < normals_.size() && entry < owners.size() && size_t(owners[entry]) < vertices_.size()) {
            const tagVertex3d& p = vertices_[size_t(owners[entry])];
            const tagVertex3d& n = normals_[entry];
            value = {p.x, p.y, p.z, n.x, n.y, n.z};
        }
        pvalues[i] = value;
    }
    return S_OK;
}

STDMETHODIMP CMeshKey::GetValueRange(tagVertexDelta* pvalues, LONG firstIndex, LONG numValues) noexcept
{
    UpdateNormals();
    if (!pvalues || !InRange(firstIndex, numValues, normals_.size()))
        return E_INVALIDARG;
    const std::vector<int32_t> owners = NormalVertices();
    for (LONG i = 0; i < numValues; ++i) {
        const size_t entry = size_t(firstIndex + i);
        tagVertexDelta value{};
        const tagVertex3d& n = normals_[entry];
        value.nx = n.x, value.ny = n.y, value.nz = n.z;
        // Unlike GetValues, the normal is kept when no owning vertex is known, as for a key whose
        // list is gone; only the position then stays zero.
        if (entry < owners.size() && size_t(owners[entry]) < vertices_.size()) {
            const tagVertex3d& p = vertices_[size_t(owners[entry])];
            value.x = p.x, value.y = p.y, value.z = p.z;
        }
        pvalues[i] = value;
    }
    return S_OK;
}

STDMETHODIMP CMeshKey::GetFlags(ULONG mask, ULONG* pFlags) noexcept
{
    if (!pFlags)
        return E_POINTER;
    *pFlags = flags & mask;
    return S_OK;
}

STDMETHODIMP CMeshKey::SetFlags(ULONG mask, ULONG newFlags) noexcept
{
    CTreeLockGuard lock;
    // With flags 5, mask 1 and newFlags 2, the mask leaves 4 and the result is 6.
    flags = newFlags | (flags & ~mask);
    // Tests the bits passed in, not the result, so changing another flag does not empty the
    // normals of a key already marked stale.
    if (newFlags & kMeshKeyNormalsStale)
        normals_.clear();
    return S_OK;
}

} // namespace kinovane
