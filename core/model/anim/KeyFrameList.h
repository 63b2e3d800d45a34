// The key-frame list objects of a character's tree: a rotation, scaling or
// translation track that lives as a child of a bone's animation key list,
// answers IKeyFrameList under the tree lock, can be disabled (then it refuses
// reads and edits and keeps its keys) and carries its keys in object streams.
#pragma once

#include "KeyFrameListInterface.h"
#include "KeyFrameListRuns.h"
#include "anim/FrameLock.h"
#include "anim/KeyTrack.h"
#include "tree/UserObject.h"
#include "undo/ExactState.h"

#include <atomic>

namespace kinovane {

// Reaches the key-frame list behind any of its interfaces; never handed out
// beyond this program.
// {7C3D2A91-5E4B-4F06-B8D1-2A6E9C0F4B37}
inline constexpr IID kKeyFrameListRecordIID = {
    0x7c3d2a91, 0x5e4b, 0x4f06, {0xb8, 0xd1, 0x2a, 0x6e, 0x9c, 0x0f, 0x4b, 0x37}};

// The list's own automation table: IDispatch, then the operations every list
// class shares, in this order. The three hooks run after a key was created,
// changed or removed; the lists of this library do nothing in them.
struct IKeyFrameListBase : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearFrames(LONG fire) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnKeyCreated(LONG frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnKeyChanged(LONG frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnKeyRemoved(LONG frame) = 0;
};

class CKeyFrameList : public CComInterfaces<CUserObject, IKeyFrameList, IKeyFrameListEnable, IKeyFrameListRuns,
                                            Implementation<IKeyFrameListBase>, Alias<IDispatch, IKeyFrameListBase>,
                                            Marker<kKeyFrameListRecordIID, CKeyFrameList>>,
                      public CExactState {
public:
    explicit CKeyFrameList(KeyTrackKind kind) noexcept : track_(kind) {}

    // Records the root's events and holds the tree lock until the matching
    // UnlockFrames on the same thread.
    STDMETHODIMP LockFrames(ULONG flags) noexcept override;
    // E_UNEXPECTED without a matching LockFrames, so that a stray call cannot
    // give up a lock that someone else holds.
    STDMETHODIMP UnlockFrames() noexcept override;
    STDMETHODIMP GetNumValues(LONG* pVal) noexcept override;
    STDMETHODIMP GetNumFrames(LONG* pVal) noexcept override;
    STDMETHODIMP SetNumFrames(LONG numFrames) noexcept override;
    STDMETHODIMP GetLength(LONG* pVal) noexcept override;
    STDMETHODIMP GetValues(LONG frame, float* pvalues, LONG numValues) noexcept override;
    STDMETHODIMP SetValues(LONG frame, const float* pvalues, LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedValuesByFrame(LONG frame, float* pvalues, LONG numValues) noexcept override;
    STDMETHODIMP GetInterpolatedValuesByTime(ULONG Time, float framesPerSec, float* pvalues,
                                             LONG numValues) noexcept override;
    STDMETHODIMP GetFirstFrame(LONG* pVal) noexcept override;
    STDMETHODIMP GetLastFrame(LONG* pVal) noexcept override;
    STDMETHODIMP GetPrevFrame(LONG frame, LONG* pVal) noexcept override;
    STDMETHODIMP GetNextFrame(LONG frame, LONG* pVal) noexcept override;
    STDMETHODIMP CreateFrame(LONG frame, const float* pvalues, LONG numValues) noexcept override;
    STDMETHODIMP RemoveFrame(LONG frame) noexcept override;
    STDMETHODIMP RemoveAllFrames() noexcept override;
    STDMETHODIMP CopyFrame(LONG srcFrame, LONG destFrame) noexcept override;
    STDMETHODIMP MoveFrame(LONG frame, LONG destFrame) noexcept override;
    STDMETHODIMP ReverseFrames(LONG frame0, LONG frame1) noexcept override;
    STDMETHODIMP ScaleList(float scale) noexcept override;
    STDMETHODIMP FireChangeEvent() noexcept override;
    STDMETHODIMP FrameExists(LONG frame) noexcept override;
    STDMETHODIMP GetParams(LONG frame, tagKeyParams* pVal) noexcept override;
    STDMETHODIMP SetParams(LONG frame, const tagKeyParams* pVal) noexcept override;
    STDMETHODIMP CreateFrameEx(LONG frame, const tagKeyParams* pparams, const float* pvalues,
                               LONG numValues) noexcept override;

    // An importer's run of keys: one hold of the tree lock for all of them.
    STDMETHODIMP CreateFrames(LONG count, const LONG* frames, const float* values, LONG numValues) noexcept override;

    STDMETHODIMP get_Enabled(VARIANT_BOOL* pVal) noexcept override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL newVal) noexcept override;

    // Empties the track; with `fire` the root records the events meanwhile.
    HRESULT ClearFrames(bool fire) noexcept;
    // The keys for posing (under the tree lock); null while the list is
    // disabled, which refuses its reads then.
    const CKeyTrack* PoseTrack() const noexcept { return Enabled() ? &track_ : nullptr; }
    // For the undo unit of a whole track: a copy of the track (false without
    // memory), and an exchange of the track with one kept before, both under
    // the tree lock. The exchange announces nothing; the caller fires the change.
    bool CopyTrack(CKeyTrack& out) const noexcept;
    void ExchangeTrack(CKeyTrack& kept) noexcept;

    // A key of a file being read.
    struct LoadedKey {
        LONG frame;
        const tagKeyParams* params; // null: the default parameters
        const float* values;
        LONG numValues;
    };
    // Creates the keys of a file being read as CreateFrameEx creates each,
    // under one lock instead of a lock round trip per key; the keys of a
    // file come in frame order, so each is linked after the last. A key
    // that CreateFrameEx would refuse is skipped and the first such error
    // returned; E_FAIL, and nothing created, while the list is disabled.
    HRESULT LoadKeys(const LoadedKey* keys, size_t count) noexcept;

    // IDispatch answers "Name" (read) and "ClearFrames" (an optional flag).
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) noexcept override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept override;
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }
    STDMETHODIMP ClearFrames(LONG fire) noexcept override { return ClearFrames(fire != 0); }
    STDMETHODIMP OnKeyCreated(LONG) noexcept override { return S_OK; }
    STDMETHODIMP OnKeyChanged(LONG) noexcept override { return S_OK; }
    STDMETHODIMP OnKeyRemoved(LONG) noexcept override { return S_OK; }

    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    // "Enabled" takes any value that converts to a boolean; others are refused.
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;
    HRESULT SaveExtraData(IStream* stream) noexcept override;
    HRESULT LoadExtraData(IStream* stream, DWORD version) noexcept override;
    // Rotation keys are streamed as three angles each: undo keeps their
    // matrices as they were, frame by frame.
    bool SaveExactState(std::vector<BYTE>& out) noexcept override;
    void RestoreExactState(const std::vector<BYTE>& state) noexcept override;

private:
    bool Enabled() const noexcept;

    CKeyTrack track_;
    CFrameLock frameLock_;
    // -1 (true) until the first change, then 1 or 0. Every key edit reads
    // it, so the read takes no lock; changes are made under the value lock.
    std::atomic<SHORT> enabled_{-1};
};

template <KeyTrackKind Kind>
class CKeyFrameListOf final : public CKeyFrameList {
public:
    CKeyFrameListOf() noexcept : CKeyFrameList(Kind) {}
};

using CRotateKeyList = CKeyFrameListOf<KeyTrackKind::Rotation>;
using CScaleKeyList = CKeyFrameListOf<KeyTrackKind::Scaling>;
using CTranslateKeyList = CKeyFrameListOf<KeyTrackKind::Translation>;

// The key-frame list behind an interface of it; null for anything else. No
// reference is kept.
CKeyFrameList* KeyFrameListRecord(IUnknown* object) noexcept;

} // namespace kinovane
