// The key lists of one bone in one animation: a child of the bone that owns a
// rotation, a scaling and a translation track and combines their values into
// the bone's key transform, Scaling(s) x R x Translation(t). While it is
// linked below a bone it is entered in its animation's table at the bone's ID.
#pragma once

#include "KeyFrameListInterface.h"
#include "model/ModelObject.h"

namespace kinovane {

class CAnimKeyList final : public CModelObject<IAnimKeyList> {
public:
    STDMETHODIMP get_Animation(IAnimation** pVal) noexcept override;
    STDMETHODIMP putref_Animation(IAnimation* newVal) noexcept override;
    // Every track that can be had, in the order rotation, scaling, translation.
    STDMETHODIMP SetNumFrames(LONG NumFrames) noexcept override;
    STDMETHODIMP GetTransformByFrame(LONG Frame, tagMatrix* pMatrix) noexcept override;
    // The identity without an animation: the time needs its frame rate.
    STDMETHODIMP GetTransformByTime(ULONG Time, tagMatrix* pMatrix) noexcept override;
    // 0 rotation, 1 translation, 2 scaling.
    STDMETHODIMP GetFrameList(LONG type, IUnknown** ppList) noexcept override;
    STDMETHODIMP GetRotationList(IUnknown** ppList) noexcept override;
    STDMETHODIMP GetScalingList(IUnknown** ppList) noexcept override;
    STDMETHODIMP GetTranslationList(IUnknown** ppList) noexcept override;

    // Makes the three tracks the list lacks (not while an undo step runs,
    // which brings them back itself).
    HRESULT OnConstructed(CUserObject* parent, DWORD flags) noexcept override;
    void OnRegistered() noexcept override;
    void OnUnregistered() noexcept override;
    void ReleaseObjectRefs() noexcept override;
    // "Animation" takes an animation object (streams and copies restore it so).
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;
    // A merged list matches this one when both belong to the same animation.
    HRESULT MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept override;

    // The track of a kind, one reference; null when it cannot be had.
    ComPtr<IKeyFrameList> Track(int kind) noexcept;
    // GetTransformByTime with the animation's frame rate already read.
    tagMatrix TransformAtTime(ULONG time, float framesPerSec) noexcept;
    // Whether the list is the one of this very animation interface (under
    // the tree lock).
    bool BelongsTo(IAnimation* animation) const noexcept;

protected:
    HRESULT ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;

private:
    // Enters this list in (or clears it from) its animation's table when
    // its parent is a bone.
    void UpdateAnimationTable(bool enter) noexcept;
    HRESULT HandOut(int kind, IUnknown** out) noexcept;

    ComPtr<IAnimation> animation_;
    ComPtr<IKeyFrameList> tracks_[3]; // rotation, scaling, translation
};

} // namespace kinovane
