// One mesh key: a whole pose of a mesh (every vertex position and the normal
// of every entry of the mesh's normal table) at one frame of a mesh key list.
// Keys belong to the list that made them; they may outlive it (undo units and
// editors hold them), in which case they keep their arrays but no longer reach
// a mesh, and their normals are no longer recomputed.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <cstdint>
#include <vector>

namespace kinovane {

class CMeshKeyList;

// The link from keys to the list that made them; the list clears it when it
// goes, so keys never reach a destroyed list.
class CMeshKeyOwner final : public CComObject<IUnknown> {
public:
    explicit CMeshKeyOwner(CMeshKeyList* list) noexcept : list_(list) {}
    CMeshKeyList* List() const noexcept { return list_; }
    void Detach() noexcept { list_ = nullptr; }

private:
    CMeshKeyList* list_;
};

inline constexpr ULONG kMeshKeyNormalsStale = 2;
inline constexpr int32_t kNoKey = -1;

struct MeshGeometry;

// Everything a key holds besides its place in the list, as undo keeps it:
// put back, the key is bit for bit what it was, its normals included.
struct MeshKeyState {
    std::vector<tagVertex3d> vertices;
    std::vector<tagVertex3d> normals;
    ULONG flags = 0;
    uint64_t normalTableBuild = 0;
};

class CMeshKey final : public CComObject<IMeshKey> {
public:
    explicit CMeshKey(CMeshKeyOwner* owner) noexcept : owner_(owner) {}

    STDMETHODIMP LockValues(tagVertex3d** ppVerts, LONG* pNumVerts, tagVertex3d** ppNormals,
                            LONG* pNumNormals) noexcept override;
    STDMETHODIMP UnlockValues() noexcept override { return S_OK; }
    STDMETHODIMP GetNumVertices(LONG* pVal) noexcept override;
    STDMETHODIMP GetVertices(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetVertexRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    // With an index list, an index at or beyond the count is skipped and the
    // call answers E_INVALIDARG once the others are written.
    STDMETHODIMP SetVertices(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP SetVertexRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetNumNormals(LONG* pVal) noexcept override;
    STDMETHODIMP GetNormals(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetNormalRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP SetNormals(tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP SetNormalRange(tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetNumValues(LONG* pVal) noexcept override { return GetNumNormals(pVal); }
    STDMETHODIMP GetValues(tagVertexDelta* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetValueRange(tagVertexDelta* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetFlags(ULONG mask, ULONG* pFlags) noexcept override;
    // Bits of `flags` outside the mask are set too; setting the stale bit
    // empties the normals.
    STDMETHODIMP SetFlags(ULONG mask, ULONG flags) noexcept override;

    // ---- For the list (under the tree lock) ----
    CMeshKeyOwner* Owner() const noexcept { return owner_.Get(); }
    std::vector<tagVertex3d>& Vertices() noexcept { return vertices_; }
    std::vector<tagVertex3d>& Normals() noexcept { return normals_; }
    // Recomputes the normals from the key's positions and the mesh's faces
    // when they are stale: marked so, of another count than the mesh's
    // normal table, or computed against another build of that table (a key
    // read from a stream has none).
    void UpdateNormals() noexcept;
    // The same for a geometry the caller read (its vertex count already
    // fitted); no memory leaves the normals as they were.
    void FitNormals(const MeshGeometry& geometry) noexcept;
    uint64_t NormalTableBuild() const noexcept { return normalTableBuild_; }
    MeshKeyState State() const;
    // The key takes the state and the state takes what the key held.
    void ExchangeState(MeshKeyState& state) noexcept;
    int32_t frame = kNoKey, prev = kNoKey, next = kNoKey;
    ULONG flags = 0;

private:
    // The vertex of each normal-table entry; empty when no mesh is reached.
    std::vector<int32_t> NormalVertices() noexcept;
    static bool InRange(LONG first, LONG count, size_t size) noexcept
    {
        return first >= 0 && count > 0 && size_t(first) + size_t(count) <= size;
    }

    ComPtr<CMeshKeyOwner> owner_;
    std::vector<tagVertex3d> vertices_;
    std::vector<tagVertex3d> normals_;
    uint64_t normalTableBuild_ = 0;
};

} // namespace kinovane
