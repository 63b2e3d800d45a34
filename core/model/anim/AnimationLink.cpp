#include "anim/AnimationLink.h"

#include "KeyFrameListInterface.h"
#include "anim/AnimTree.h"
#include "anim/KeyUndoUnit.h"
#include "classes/UserClassRoot.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"
#include "tree/ProgramServices.h"

namespace kinovane {

namespace {

constexpr int kIconLinked = 86;
constexpr int kIconBoneMissing = 87;
constexpr int kIconDisabled = 88;

ComPtr<IUserObject> ObjectOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> found;
    if (object)
        object->QueryInterface(IID_PPV_ARGS(found.put()));
    return found;
}

} // namespace

void* CAnimationLink::FindInterface(REFIID iid) noexcept
{
    if (iid == __uuidof(IKinovaneEvents))
        return static_cast<IKinovaneEvents*>(this);
    return CModelObject::FindInterface(iid);
}

HRESULT CAnimationLink::GetBone(const ComPtr<IBone>& slot, IBone** out) noexcept
{
    if (!out)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *out = ComPtr<IBone>(slot).Detach();
    return *out ? S_OK : E_FAIL;
}

STDMETHODIMP CAnimationLink::get_ControlBone(IBone** pVal) noexcept
{
    return GetBone(control_, pVal);
}

STDMETHODIMP CAnimationLink::get_LinkedBone(IBone** pVal) noexcept
{
    return GetBone(linked_, pVal);
}

HRESULT CAnimationLink::PutBone(ComPtr<IBone>& slot, IBone* bone, const wchar_t* property) noexcept
{
    ComPtr<IBone> old;
    {
        CLockGuard lock(PropertyLock());
        if (slot.Get() == bone)
            return S_OK;
        old = slot;
        slot = ComPtr<IBone>(bone);
    }
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_DISPATCH;
    V_DISPATCH(&newValue) = bone;
    V_DISPATCH(&oldValue) = old.Get();
    if (root_) {
        FirePropertyChangeByName(property, &newValue, &oldValue, TRUE);
        FireCustomEventByName(L"RefreshIcon", nullptr, 0);
    }
    Connect();
    return S_OK;
}

STDMETHODIMP CAnimationLink::putref_ControlBone(IBone* newVal) noexcept
{
    return PutBone(control_, newVal, L"ControlBone");
}

STDMETHODIMP CAnimationLink::putref_LinkedBone(IBone* newVal) noexcept
{
    return PutBone(linked_, newVal, L"LinkedBone");
}

STDMETHODIMP CAnimationLink::get_Options(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = options_;
    return S_OK;
}

STDMETHODIMP CAnimationLink::put_Options(LONG newVal) noexcept
{
    LONG old;
    {
        CLockGuard lock(PropertyLock());
        old = options_;
        options_ = newVal;
    }
    if (old != newVal && root_) {
        VARIANT newValue, oldValue;
        V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
        V_I4(&newValue) = newVal;
        V_I4(&oldValue) = old;
        FirePropertyChangeByName(L"Options", &newValue, &oldValue, FALSE);
    }
    Connect();
    return S_OK;
}

STDMETHODIMP CAnimationLink::get_Enabled(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CAnimationLink::put_Enabled(VARIANT_BOOL newVal) noexcept
{
    SHORT old;
    {
        CLockGuard lock(PropertyLock());
        if ((newVal != 0) == (enabled_ != 0))
            return S_OK;
        old = enabled_;
        enabled_ = newVal != 0 ? 1 : 0;
    }
    if (root_) {
        VARIANT newValue, oldValue;
        V_VT(&newValue) = V_VT(&oldValue) = VT_I2;
        V_I2(&newValue) = newVal != 0 ? 1 : 0;
        V_I2(&oldValue) = old != 0 ? 1 : 0;
        FirePropertyChangeByName(L"Enabled", &newValue, &oldValue, TRUE);
        FireCustomEventByName(L"RefreshIcon", nullptr, 0);
    }
    Connect();
    return S_OK;
}

STDMETHODIMP CAnimationLink::get_Icon(OLE_HANDLE* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    int index;
    {
        CLockGuard lock(PropertyLock());
        index = !control_ || !linked_ ? kIconBoneMissing : enabled_ ? kIconLinked : kIconDisabled;
    }
    *pVal = OLE_HANDLE(UINT_PTR(::kinovane::GetIcon(index)));
    return S_OK;
}

void CAnimationLink::Disconnect() noexcept
{
    Connection dropped[2];
    {
        CTreeLockGuard lock;
        for (int i = 0; i < 2; ++i)
            dropped[i] = std::move(connections_[i]);
    }
    for (Connection& c : dropped)
        if (c.source)
            c.source->StopListening(c.cookie);
}

void CAnimationLink::Connect() noexcept
{
    Disconnect();
    ComPtr<IBone> control, linked;
    LONG options;
    bool enabled;
    {
        CLockGuard lock(PropertyLock());
        control = control_;
        linked = linked_;
        options = options_;
        enabled = enabled_ != 0;
    }
    if (!control || !linked || !enabled || !root_)
        return;
    ComPtr<IUserObject> sources[2];
    if (options == kCopy || options == kMirror) {
        sources[0] = ObjectOf(control.Get());
        sources[1] = ObjectOf(linked.Get());
    } else {
        AsUserObject()->GetObjectByPath(L"./Skeleton", sources[0].put());
    }
    for (int i = 0; i < 2; ++i) {
        DWORD cookie = 0;
        if (sources[i] &&
            SUCCEEDED(sources[i]->Listen(this, eventRefresh, BUBBLE_PHASE, ltInstance, nullptr, &cookie))) {
            CTreeLockGuard lock;
            connections_[i] = {sources[i], cookie};
        }
    }
}

STDMETHODIMP CAnimationLink::Run(LONG Frame, IAnimation* pAnim, IAnimKeyList* panimKey, IUnknown* pkeys) noexcept
{
    ComPtr<IBone> control, linked;
    LONG options;
    {
        CLockGuard lock(PropertyLock());
        control = control_;
        linked = linked_;
        options = options_;
    }
    if (!control || !linked || !pAnim || !panimKey || !pkeys)
        return E_FAIL;
    if (root_ && root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    ComPtr<IUserObject> keyListObject = ObjectOf(panimKey);
    ComPtr<IUserObject> changed;
    ComPtr<IUserObject> trackObject = ObjectOf(pkeys);
    ComPtr<IKeyFrameList> source;
    if (!keyListObject || FAILED(keyListObject->GetParent(changed.put())) || !changed || !trackObject ||
        FAILED(pkeys->QueryInterface(IID_PPV_ARGS(source.put()))))
        return E_FAIL;
    // 0 rotation, 1 scaling, 2 translation: the order of the key list's getters.
    int kind = 1;
    if (trackObject->DerivesFromID(kClassTranslateKeyList) == S_OK)
        kind = 2;
    else if (trackObject->DerivesFromID(kClassRotateKeyList) == S_OK)
        kind = 0;
    else if (trackObject->DerivesFromID(kClassScaleKeyList) != S_OK)
        return S_OK;

    if (options != kCopy)
        // Mirroring, grabbing and aiming need the bones' rest and animated
        // world matrices, which come with the skeleton.
        return options == kMirror || options == kGrab || options == kLookAt ? E_NOTIMPL : E_FAIL;

    ComPtr<IUserObject> target;
    if (SameObject(changed.Get(), control.Get()))
        target = ObjectOf(linked.Get());
    else if (SameObject(changed.Get(), linked.Get()))
        target = ObjectOf(control.Get());
    if (!target)
        return E_FAIL;
    ComPtr<IAnimKeyList> targetKeys = FindBoneKeyList(target.Get(), pAnim);
    if (!targetKeys)
        return E_FAIL;
    ComPtr<IUnknown> found;
    if (kind == 0)
        targetKeys->GetRotationList(found.put());
    else if (kind == 1)
        targetKeys->GetScalingList(found.put());
    else
        targetKeys->GetTranslationList(found.put());
    ComPtr<IKeyFrameList> destination;
    if (!found || FAILED(found.As(&destination)))
        return S_OK;
    float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const LONG count = kind == 0 ? 16 : 3;
    if (FAILED(source->GetInterpolatedValuesByFrame(Frame, values, count)))
        return E_FAIL;
    AddKeyUndoUnit(ObjectOf(found.Get()).Get(), destination.Get(), Frame, values, nullptr, KeyUndoMode::Create, L"");
    destination->SetValues(Frame, values, count);
    return S_OK;
}

STDMETHODIMP CAnimationLink::onEvent(tagVornEvent* event) noexcept
{
    if (!event || event->type != eventRefresh || !event->obj)
        return S_OK;
    ComPtr<IKeyFrameList> track;
    ComPtr<IUserObject> parent;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IAnimation> animation;
    if (FAILED(event->obj->QueryInterface(IID_PPV_ARGS(track.put()))) || FAILED(event->obj->GetParent(parent.put())) ||
        !parent || FAILED(parent.As(&keys)) || FAILED(keys->get_Animation(animation.put())))
        return S_OK;
    LONG frame = 1;
    animation->get_CurrentFrame(&frame);
    Run(frame, animation.Get(), keys.Get(), track.Get());
    return S_OK;
}

void CAnimationLink::Detach() noexcept
{
    Disconnect();
    CModelObject::Detach();
}

void CAnimationLink::ReleaseObjectRefs() noexcept
{
    Disconnect();
    {
        CLockGuard lock(PropertyLock());
        control_ = nullptr;
        linked_ = nullptr;
    }
    CModelObject::ReleaseObjectRefs();
}

} // namespace kinovane
