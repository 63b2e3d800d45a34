/*
 * Combines the values of three key tracks into one matrix and keeps the list's entry in its
 * animation's table up to date. Tracks are made at construction or found among the children when
 * first asked for, and then kept. Both ways of evaluating start from default values and let each
 * track overwrite its own. The table entry depends on the animation pointer as well as on the link
 * to the tree, so binding another animation and joining or leaving the tree all go through
 * UpdateAnimationTable.
 */
#include "anim/AnimKeyList.h"

#include "anim/AnimTree.h"
#include "anim/Animation.h"
#include "anim/BonePose.h"
#include "anim/KeyTrack.h"
#include "classes/UserClassRoot.h"
#include "model/ModelClassIDs.h"
#include "model/ObjectArguments.h"
#include "tree/Locks.h"
#include "tree/TreeShape.h"
#include "com/BestEffort.h"

#include <cwchar>

namespace kinovane {

namespace {

// These values index tracks_ and the two tables below. GetFrameList numbers its types differently:
// there 1 is translation and 2 is scaling.
enum TrackKind { kRotation = 0, kScaling = 1, kTranslation = 2 };

constexpr DWORD kTrackClasses[3] = {kClassRotateKeyList, kClassScaleKeyList, kClassTranslateKeyList};
// Floats in one value of each kind: a whole 4 x 4 matrix for rotation, three components for
// scaling and translation.
constexpr LONG kTrackValues[3] = {16, 3, 3};

bool Is(const wchar_t* name, const wchar_t* known) noexcept
{
    return name && _wcsicmp(name, known) == 0;
}

} // namespace

STDMETHODIMP CAnimKeyList::get_Animation(IAnimation** pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = ComPtr<IAnimation>(animation_).Detach();
    return *pVal ? S_OK : E_FAIL;
}

STDMETHODIMP CAnimKeyList::putref_Animation(IAnimation* newVal) noexcept
{
    // Keep the animation's own IAnimation, never the pointer as given: a
    // caller holding the animation's tree interface may pass that one, and
    // the list hands its reference on to everyone who asks.
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), newVal, animation); FAILED(hr))
        return hr;
    CTreeLockGuard lock;
    // Binding the same animation again leaves the table and the tree shape stamp alone.
    if (SameComObject(animation_.Get(), animation.Get()))
        return S_OK;
    const bool registered = IsRegistered();
    // UpdateAnimationTable reaches the table through animation_, so the old entry has to be
    // cleared before the pointer changes.
    if (registered)
        UpdateAnimationTable(false);
    animation_ = std::move(animation);
    if (CAnimation* record = AnimationRecord(animation_.Get()))
        record->NoteListBound();
    NoteTreeShapeChange(); // the list now poses another animation
    if (registered)
        UpdateAnimationTable(true);
    return S_OK;
}

ComPtr<IKeyFrameList> CAnimKeyList::Track(int kind) noexcept
{
    if (kind < 0 || kind > 2)
        return nullptr;
    CTreeLockGuard lock;
    // A found track is kept, but a miss is not: the next call searches the children again and can
    // find a track that has joined since.
    if (!tracks_[kind]) {
        ComPtr<IUserObject> child = FirstChildDerivedFrom(AsUserObject(), kTrackClasses[kind]);
        if (child)
            child.As(&tracks_[kind]);
    }
    return tracks_[kind];
}

HRESULT CAnimKeyList::HandOut(int kind, IUnknown** out) noexcept
{
    if (!out)
        return E_POINTER;
    // Detach passes the reference on to the caller; a track that cannot be had gives null and
    // E_FAIL.
    ComPtr<IKeyFrameList> track = Track(kind);
    *out = track.Detach();
    return *out ? S_OK : E_FAIL;
}

STDMETHODIMP CAnimKeyList::GetRotationList(IUnknown** ppList) noexcept
{
    return HandOut(kRotation, ppList);
}

STDMETHODIMP CAnimKeyList::GetScalingList(IUnknown** ppList) noexcept
{
    return HandOut(kScaling, ppList);
}

STDMETHODIMP CAnimKeyList::GetTranslationList(IUnknown** ppList) noexcept
{
    return HandOut(kTranslation, ppList);
}

STDMETHODIMP CAnimKeyList::GetFrameList(LONG type, IUnknown** ppList) noexcept
{
    switch (type) {
    case 0:
        return HandOut(kRotation, ppList);
    case 1:
        return HandOut(kTranslation, ppList);
    case 2:
        return HandOut(kScaling, ppList);
    default:
        if (ppList)
            *ppList = nullptr;
        return E_INVALIDARG;
    }
}

STDMETHODIMP CAnimKeyList::SetNumFrames(LONG NumFrames) noexcept
{
    // No frames would drop every key.
    if (NumFrames < 1 || NumFrames > kMaxTrackFrames)
        return E_INVALIDARG;
    // A missing track is passed over, and the others still get the new length.
    for (int kind : {kRotation, kScaling, kTranslation})
        if (ComPtr<IKeyFrameList> track = Track(kind))
            track->SetNumFrames(NumFrames);
    return S_OK;
}

STDMETHODIMP CAnimKeyList::GetTransformByFrame(LONG Frame, tagMatrix* pMatrix) noexcept
{
    if (!pMatrix)
        return E_POINTER;
    // Identity rotation, unit scale and no offset compose to the identity, which is the result
    // when no track supplies a value.
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float s[3] = {1, 1, 1}, t[3] = {0, 0, 0};
    float* values[3] = {r, s, t};
    // A track that refuses the frame (disabled, out of range) keeps its default.
    for (int kind : {kRotation, kScaling, kTranslation})
        if (ComPtr<IKeyFrameList> track = Track(kind))
            track->GetInterpolatedValuesByFrame(Frame, values[kind], kTrackValues[kind]);
    *pMatrix = ComposeKeyTransform(r, s, t);
    return S_OK;
}

STDMETHODIMP CAnimKeyList::GetTransformByTime(ULONG Time, tagMatrix* pMatrix) noexcept
{
    if (!pMatrix)
        return E_POINTER;
    ComPtr<IAnimation> animation;
    {
        // The reference is copied under the lock, so that the animation stays alive while get_FPS
        // runs without it.
        CTreeLockGuard lock;
        animation = animation_;
    }
    float fps = 0;
    if (animation && SUCCEEDED(animation->get_FPS(&fps)))
        *pMatrix = TransformAtTime(Time, fps);
    else
        *pMatrix = CMat4();
    return S_OK;
}

tagMatrix CAnimKeyList::TransformAtTime(ULONG time, float framesPerSec) noexcept
{
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float s[3] = {1, 1, 1}, t[3] = {0, 0, 0};
    float* values[3] = {r, s, t};
    for (int kind : {kRotation, kScaling, kTranslation})
        if (ComPtr<IKeyFrameList> track = Track(kind))
            track->GetInterpolatedValuesByTime(time, framesPerSec, values[kind], kTrackValues[kind]);
    return ComposeKeyTransform(r, s, t);
}

bool CAnimKeyList::BelongsTo(IAnimation* animation) const noexcept
{
    // This compares plain pointers without asking for an interface. It relies on putref_Animation
    // having stored the animation's own IAnimation, so the caller must pass that same pointer.
    return animation && animation_.Get() == animation;
}

HRESULT CAnimKeyList::OnConstructed(CUserObject* parent, DWORD flags) noexcept
{
    CModelObject::OnConstructed(parent, flags);
    // The track classes are looked up through the root, so without one no track can be made.
    if (!root_ || root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    CTreeLockGuard lock;
    LONG numFrames = 0;
    // AddBoneKeyListTo binds the animation before construction, so its length can be read here.
    // For a list that is bound later numFrames stays 0 and the new tracks are not resized.
    if (animation_)
        BestEffort(animation_->get_NumFrames(&numFrames));
    // A new list has no tracks to look for (a copied or loaded one has).
    const bool fresh = !FirstChild();
    for (int kind : {kRotation, kScaling, kTranslation}) {
        // Only what is missing gets made: a list that already has two of its tracks gains just the
        // third.
        if (!fresh && Track(kind))
            continue;
        ComPtr<IUserObject> made;
        CreateChildInternal(nullptr, root_->LookupID(kTrackClasses[kind]), nullptr, kCreateFromStream, made.put());
        if (made)
            made.As(&tracks_[kind]);
        if (!tracks_[kind])
            return E_FAIL;
        // A track made for a list that knows its animation is as long as
        // the animation, within the list's creation step.
        if (numFrames > 0)
            tracks_[kind]->SetNumFrames(numFrames);
    }
    return S_OK;
}

void CAnimKeyList::UpdateAnimationTable(bool enter) noexcept
{
    CTreeLockGuard lock;
    CAnimation* animation = AnimationRecord(animation_.Get());
    CUserObject* bone = Parent();
    if (!animation || !bone || !bone->ClassObject() || bone->DerivesFromID(kClassBone) != S_OK)
        return;
    BYTE id = 0;
    // The bone's ID is the list's place in the table; if it cannot be read, nothing is entered or
    // cleared.
    if (!ReadBoneID(bone->AsUserObject(), &id))
        return;
    if (enter)
        animation->EnterKeyList(id, this);
    else
        animation->ClearKeyList(id, this);
}

void CAnimKeyList::OnRegistered() noexcept
{
    CModelObject::OnRegistered();
    UpdateAnimationTable(true);
}

void CAnimKeyList::OnUnregistered() noexcept
{
    // The reverse of OnRegistered: the entry goes first and the base class follows, so the entry
    // exists only within the base's own registration.
    UpdateAnimationTable(false);
    CModelObject::OnUnregistered();
}

void CAnimKeyList::ReleaseObjectRefs() noexcept
{
    {
        // The lock covers only the list's own pointers and is released before the base class drops
        // its references.
        CTreeLockGuard lock;
        animation_ = nullptr;
        for (ComPtr<IKeyFrameList>& track : tracks_)
            track = nullptr;
    }
    CModelObject::ReleaseObjectRefs();
}

HRESULT CAnimKeyList::ComputedAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (Is(name, L"Animation")) {
        ComPtr<IAnimation> animation;
        if (FAILED(get_Animation(animation.put())))
            return E_FAIL;
        // The VARIANT takes over the reference, and whoever clears it releases the animation.
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = animation.Detach();
        return S_OK;
    }
    return CModelObject::ComputedAttribute(name, property, out);
}

HRESULT CAnimKeyList::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    if (Is(name, L"Animation") && value) {
        // V_UNKNOWN reads the same union slot as V_DISPATCH, so one pointer serves both types. Any
        // other type gives null and is refused below.
        IUnknown* given = V_VT(value) == VT_DISPATCH || V_VT(value) == VT_UNKNOWN ? V_UNKNOWN(value) : nullptr;
        ComPtr<IAnimation> animation;
        if (!given || FAILED(given->QueryInterface(IID_PPV_ARGS(animation.put()))))
            return E_INVALIDARG;
        return putref_Animation(animation.Get());
    }
    return CModelObject::SetSystemAttribute(name, property, value);
}

HRESULT CAnimKeyList::MatchesMergeKeys(IUserObject* source, const std::vector<CUserObject*>& keys) noexcept
{
    ComPtr<IAnimKeyList> other;
    ComPtr<IAnimation> theirs;
    // A source that is no key list, or has no animation, is left to the base class's comparison of
    // keys.
    if (!source || FAILED(source->QueryInterface(IID_PPV_ARGS(other.put()))) ||
        FAILED(other->get_Animation(theirs.put())))
        return CModelObject::MatchesMergeKeys(source, keys);
    ComPtr<IAnimation> ours;
    {
        CTreeLockGuard lock;
        ours = animation_;
    }
    // The two lists may hold different animation objects, so MergedAnimationIs first resolves the
    // source animation's ID to an object on this side and then compares that with ours.
    return MergedAnimationIs(*this, theirs.Get(), ours.Get()) ? S_OK : S_FALSE;
}

} // namespace kinovane
