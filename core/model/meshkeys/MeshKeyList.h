// A mesh key list: the vertex animation of one mesh (its parent object) in one
// animation. One slot per frame 0 to NumFrames; the slots that hold keys are
// linked in ascending order. Between keys the poses are blended linearly;
// before the first key and after the last the nearest key holds; without keys
// the mesh's own data is the pose. Every list operation runs under the tree
// lock; poses read the mesh under its own lock (tree, then mesh).
#pragma once

#include "anim/FrameLock.h"
#include "com/ComPtr.h"
#include "meshkeys/MeshGeometry.h"
#include "meshkeys/MeshKey.h"
#include "model/ModelObject.h"

#include <utility>
#include <vector>

namespace kinovane {

// More frames than any animation holds; a stream that claims more is damaged.
inline constexpr int32_t kMaxMeshKeyFrames = 1 << 20;

class CMeshKeyList final : public CModelObject<IMeshKeyList> {
public:
    CMeshKeyList() noexcept;
    ~CMeshKeyList() override;

    STDMETHODIMP get_Animation(IAnimation** ppAnim) noexcept override;
    // E_INVALIDARG for null or an object that is no animation.
    STDMETHODIMP putref_Animation(IAnimation* pAnim) noexcept override;
    STDMETHODIMP LockFrames(ULONG flags) noexcept override;
    // E_UNEXPECTED without a matching LockFrames.
    STDMETHODIMP UnlockFrames() noexcept override;
    STDMETHODIMP GetNumFrames(LONG* pVal) noexcept override;
    // n <= 0 counts as 1; shrinking removes the keys beyond the end. When the
    // table cannot grow the list keeps its slots and keys (E_OUTOFMEMORY).
    STDMETHODIMP SetNumFrames(LONG numFrames) noexcept override;
    STDMETHODIMP GetLength(LONG* pVal) noexcept override;
    STDMETHODIMP GetKeyValue(LONG frame, IMeshKey** ppKey) noexcept override;
    STDMETHODIMP SetKeyValue(LONG frame, IMeshKey* pKey) noexcept override;
    STDMETHODIMP GetKeyFlags(LONG frame, ULONG mask, ULONG* pFlags) noexcept override;
    STDMETHODIMP SetKeyFlags(LONG frame, ULONG mask, ULONG flags) noexcept override;
    STDMETHODIMP CreateFrame(LONG frame, tagVertex3d* pvalues, LONG numValues, IMeshKey** ppKey) noexcept override;
    STDMETHODIMP GetNumVertices(LONG* pVal) noexcept override;
    STDMETHODIMP GetNumNormals(LONG* pVal) noexcept override;
    STDMETHODIMP GetNumValues(LONG* pVal) noexcept override { return GetNumNormals(pVal); }
    STDMETHODIMP GetVertices(LONG frame, tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetVertexRange(LONG frame, tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetNormals(LONG frame, tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetNormalRange(LONG frame, tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetValues(LONG frame, tagVertexDelta* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetValueRange(LONG frame, tagVertexDelta* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP SetVertices(LONG frame, tagVertex3d* pvalues, USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP SetVertexRange(LONG frame, tagVertex3d* pvalues, LONG firstIndex, LONG numValues) noexcept override;
    // The index list must ascend without repeats; a list that does not is
    // refused (E_INVALIDARG) and no key changes.
    STDMETHODIMP RemoveVertices(USHORT* pIndex, LONG numValues) noexcept override;
    STDMETHODIMP RemoveVertexRange(LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedVertsByFrame(LONG frame, tagVertex3d* pvalues, USHORT* pIndex,
                                             LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedVertsByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues, USHORT* pIndex,
                                            LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedVertexRangeByFrame(LONG frame, tagVertex3d* pvalues, LONG firstIndex,
                                                   LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedVertexRangeByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues, LONG firstIndex,
                                                  LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedNormalsByFrame(LONG frame, tagVertex3d* pvalues, USHORT* pIndex,
                                               LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedNormalsByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues, USHORT* pIndex,
                                              LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedNormalRangeByFrame(LONG frame, tagVertex3d* pvalues, LONG firstIndex,
                                                   LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedNormalRangeByTime(ULONG Time, float framesPerSec, tagVertex3d* pvalues, LONG firstIndex,
                                                  LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedValuesByFrame(LONG frame, tagVertexDelta* pvalues, USHORT* pIndex,
                                              LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedValuesByTime(ULONG Time, float framesPerSec, tagVertexDelta* pvalues, USHORT* pIndex,
                                             LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedValueRangeByFrame(LONG frame, tagVertexDelta* pvalues, LONG firstIndex,
                                                  LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedValueRangeByTime(ULONG Time, float framesPerSec, tagVertexDelta* pvalues,
                                                 LONG firstIndex, LONG numValues) noexcept override;
    STDMETHODIMP GetFirstFrame(LONG* pVal) noexcept override;
    STDMETHODIMP GetLastFrame(LONG* pVal) noexcept override;
    STDMETHODIMP GetPrevFrame(LONG frame, LONG* pVal) noexcept override;
    STDMETHODIMP GetNextFrame(LONG frame, LONG* pVal) noexcept override;
    STDMETHODIMP RemoveFrame(LONG frame) noexcept override;
    STDMETHODIMP RemoveAllFrames() noexcept override { return ClearFrames(true); }
    STDMETHODIMP CopyFrame(LONG srcFrame, LONG destFrame) noexcept override;
    STDMETHODIMP MoveFrame(LONG frame, LONG destFrame) noexcept override;
    STDMETHODIMP ReverseFrames(LONG frame0, LONG frame1) noexcept override;
    STDMETHODIMP ScaleList(float scale) noexcept override;
    STDMETHODIMP FireChangeEvent() noexcept override;
    STDMETHODIMP FrameExists(LONG frame) noexcept override;

    // Releases every key; with `fire` the root records events meanwhile.
    HRESULT ClearFrames(bool fire) noexcept;
    // The hooks that editors of derived lists may use; these do nothing.
    virtual HRESULT OnKeyCreated(LONG) noexcept { return S_OK; }
    virtual HRESULT OnKeyChanged(LONG) noexcept { return S_OK; }
    virtual HRESULT OnKeyRemoved(LONG) noexcept { return S_OK; }

    // The parent mesh's geometry; E_FAIL when the parent is no mesh.
    HRESULT ReadGeometry(MeshGeometry& out) noexcept;
    ComPtr<IMesh> Mesh() noexcept;
    // Fits every key to the mesh's vertex count: longer keys are cut (with an
    // undo unit that brings the cut vertices back, except while an undo step
    // runs, when they are left alone), shorter ones take the mesh's positions
    // for their new vertices.
    void SyncVertexCount(const MeshGeometry& geometry) noexcept;
    // Fits every key's normals to the geometry (as a read of them would).
    void FitNormals(const MeshGeometry& geometry) noexcept;
    // The keys in frame order with their frames, gathered under the tree lock.
    std::vector<std::pair<LONG, ComPtr<CMeshKey>>> LinkedKeys();
    // The key at the frame; null for none or a frame out of range.
    ComPtr<CMeshKey> KeyAtFrame(LONG frame) noexcept;
    // Whether some key holds more than `count` vertices (a fit would cut it).
    bool HoldsMoreVerticesThan(size_t count) noexcept;
    // Whether some key holds another number of vertices than `count` (a fit
    // would change it).
    bool HoldsOtherVertexCountThan(size_t count) noexcept;

    // A merged list stands for this one when its animation is this list's
    // animation (mapped into this tree when it comes from another tree).
    HRESULT MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept override;
    // Takes the merged list's keys, then fits them to this list's mesh, which
    // holds its own vertices first and the merged mesh's after them: each key
    // gets the mesh's leading positions (and normals) that the merged keys
    // lack inserted at its front.
    HRESULT MergeAttributes(IUserObject* source, IStream* stream) noexcept override;
    // A list that the merge copied in below a merged mesh is fitted the same way.
    HRESULT OnMerged(IUserObject* source, IMappingTable* table) noexcept override;

    HRESULT SaveExtraData(IStream* stream) noexcept override;
    // Validates the whole payload before the list changes: frame counts over
    // kMaxMeshKeyFrames, keys outside the frames or not ascending, a chain
    // that does not end at the stated last key, counts beyond a mesh's size
    // or a short stream give E_FAIL and leave the list as it was.
    HRESULT LoadExtraData(IStream* stream, DWORD version) noexcept override;

private:
    friend class CMeshKey;
    enum class Channel { Vertices, Normals, Values };
    struct Bracket {
        CMeshKey* prev = nullptr;
        CMeshKey* next = nullptr;
        float t = 0;
    };
    struct Request {
        USHORT* index = nullptr;
        LONG first = 0;
        LONG count = 0;
        // A ranged call; otherwise a call without index list asks for every entry.
        bool ranged = false;
    };

    bool IsFrame(LONG frame) const noexcept { return frame >= 1 && size_t(frame) < slots_.size(); }
    CMeshKey* KeyAt(LONG frame) const noexcept { return IsFrame(frame) ? slots_[size_t(frame)].Get() : nullptr; }
    int32_t KeyAbove(int32_t frame) const noexcept;
    int32_t KeyBelow(int32_t frame) const noexcept;
    void Link(int32_t frame, CMeshKey* key) noexcept;
    ComPtr<CMeshKey> Unlink(int32_t frame) noexcept;
    Bracket BracketOfFrame(int32_t frame) const noexcept;
    Bracket BracketOfTime(ULONG timeMs, float framesPerSec) const noexcept;
    HRESULT Interpolate(Channel channel, const Bracket& bracket, float* out, const Request& request) noexcept;
    HRESULT InterpolateByFrame(Channel channel, LONG frame, float* out, const Request& request) noexcept;
    HRESULT InterpolateByTime(Channel channel, ULONG timeMs, float framesPerSec, float* out,
                              const Request& request) noexcept;
    HRESULT CreateFrameLocked(LONG frame, const tagVertex3d* values, LONG numValues, ComPtr<CMeshKey>& key,
                              bool& created) noexcept;
    HRESULT RemoveFrameLocked(LONG frame) noexcept;
    // Inserts at the front of every key what the merged list's first key
    // lacks of the mesh's vertex count and normal-table size.
    void FitMergedKeys(IUserObject* source) noexcept;

    ComPtr<IAnimation> animation_;
    std::vector<ComPtr<CMeshKey>> slots_;
    int32_t first_ = kNoKey, last_ = kNoKey;
    CFrameLock frameLock_;
    ComPtr<CMeshKeyOwner> owner_;
};

} // namespace kinovane
