// One skeletal and vertex animation of a character: its frame rate, length,
// looping flag and playback position, its events, and a table that finds the
// key list of a bone by bone ID. Creating an animation gives every bone of the
// skeleton a key list for it and the default mesh a mesh key list; removing it
// takes them away again.
#pragma once

#include "model/ModelObject.h"

namespace kinovane {

// Reaches the animation object behind any of its interfaces; never handed
// out beyond this library.
// {D1E5A0B7-6C2F-4F0E-9B7A-3E41C8D25A6F}
inline constexpr IID kAnimationRecordIID = {
    0xd1e5a0b7, 0x6c2f, 0x4f0e, {0x9b, 0x7a, 0x3e, 0x41, 0xc8, 0xd2, 0x5a, 0x6f}};

class CAnimation final : public CComInterfaces<CModelObject<IAnimation>, Marker<kAnimationRecordIID, CAnimation>> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_ID(ULONG* pVal) noexcept override { return GetID(pVal); }
    STDMETHODIMP get_FPS(float* pVal) noexcept override;
    // Below 1 becomes 1; the playback position stays as it is.
    STDMETHODIMP put_FPS(float newVal) noexcept override;
    STDMETHODIMP get_NumFrames(LONG* pVal) noexcept override;
    // Below 1 becomes 1. Every track of every key list and the mesh key list
    // get the new count in one undo group; shrinking records their keys first.
    STDMETHODIMP put_NumFrames(LONG newVal) noexcept override;
    // NumFrames / FPS seconds.
    STDMETHODIMP get_Duration(float* pVal) noexcept override;
    STDMETHODIMP get_Looping(VARIANT_BOOL* pVal) noexcept override;
    // Raises its change with an undo unit even when the value stays.
    STDMETHODIMP put_Looping(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_CurrentTime(ULONG* pVal) noexcept override;
    // Clamped to the duration; the current frame follows the time.
    STDMETHODIMP put_CurrentTime(ULONG newVal) noexcept override;
    STDMETHODIMP get_CurrentFrame(LONG* pVal) noexcept override;
    // Clamped to 1 .. NumFrames; the current time follows the frame.
    STDMETHODIMP put_CurrentFrame(LONG newVal) noexcept override;
    STDMETHODIMP get_EventCount(LONG* pVal) noexcept override;
    STDMETHODIMP CreateEvent(BSTR Name, BSTR param, IEvent** ppRet) noexcept override;
    STDMETHODIMP GetAnimKeyList(LONG boneID, IAnimKeyList** ppRet) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override;
    HRESULT OnDestroying(CUserObject* parent, DWORD flags) noexcept override;
    bool RecordsUndoWhenRemoved() const noexcept override { return true; }
    void OnRootShutdown() noexcept override;
    void ReleaseObjectRefs() noexcept override;

    // The key-list table, kept up by the key lists as they are linked below
    // bones and unlinked; clearing leaves an entry that holds another list.
    void EnterKeyList(BYTE boneID, IAnimKeyList* list) noexcept;
    void ClearKeyList(BYTE boneID, IAnimKeyList* list) noexcept;
    // The table's entry, no reference taken (under the tree lock).
    IAnimKeyList* KeyListAt(BYTE boneID) const noexcept { return keyLists_[boneID].Get(); }
    // A bone's or the mesh's key list took this animation (under the tree
    // lock). Until the first does, nothing in the tree holds a list of it,
    // and making its lists needs no search for lists it already has.
    void NoteListBound() noexcept { listBound_ = true; }

private:
    void ReleaseTable() noexcept;
    // The default mesh's mesh key list of this animation; null when none.
    ComPtr<IDispatch> MeshKeyList() noexcept;

    float fps_ = 20.0f;
    LONG numFrames_ = 20;
    bool looping_ = false;
    bool busy_ = false;
    ULONG currentTime_ = 0;
    LONG currentFrame_ = 1;
    ComPtr<IAnimKeyList> keyLists_[256];
    bool listBound_ = false;
};

// The animation object behind an interface of it; null for anything else.
// No reference is kept.
CAnimation* AnimationRecord(IUnknown* object) noexcept;

} // namespace kinovane
