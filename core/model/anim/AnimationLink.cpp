/*
 * Ties the keys of two bones together so that a change on one is answered with a matching key on
 * the other. Changing a property ends in Connect, which subscribes to change events and, for Grab,
 * measures offsets. A heard event passes through onEvent into Run, which can also be called
 * directly; Run picks CopyKey or FollowControl by option, and both write through WriteKey. The
 * property lock guards the bones and flags, the tree lock the connections and grab offsets.
 * running_ stays set for the length of a run, so events caused by its own writes end at once.
 */
#include "anim/AnimationLink.h"

#include "KeyFrameListInterface.h"
#include "anim/AnimTree.h"
#include "anim/KeyUndoUnit.h"
#include "anim/WorldTransform.h"
#include "classes/UserClassRoot.h"
#include "model/ModelClassIDs.h"
#include "model/ObjectArguments.h"
#include "tree/Locks.h"
#include "tree/ProgramServices.h"
#include "undo/UndoGroup.h"
#include "com/BestEffort.h"

namespace kinovane {

namespace {

constexpr int kIconLinked = 86;
constexpr int kIconBoneMissing = 87;
constexpr int kIconDisabled = 88;

// Null in gives null out, and a failed query also leaves the result empty, so callers test the
// pointer instead of a result code.
ComPtr<IUserObject> ObjectOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> found;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(found.put())));
    return found;
}

// The key transform of a track kind's values: 16 for rotation, 3 otherwise.
constexpr LONG kValueCount[3] = {16, 3, 3};

// Whether `object` lies below `ancestor`.
bool IsBelow(IUserObject* object, IUserObject* ancestor) noexcept
{
    // S_FALSE would pass a SUCCEEDED test, so only an exact S_OK counts as yes.
    return object && ancestor && object->IsChildOf(ancestor) == S_OK;
}

// Gives null when the list has no such track or the track lacks IKeyFrameList; the callers then
// skip the write for that kind.
ComPtr<IKeyFrameList> TrackOfKind(IAnimKeyList* keys, int kind) noexcept
{
    ComPtr<IUnknown> found;
    if (kind == 0)
        keys->GetRotationList(found.put());
    else if (kind == 1)
        keys->GetScalingList(found.put());
    else
        keys->GetTranslationList(found.put());
    ComPtr<IKeyFrameList> track;
    if (found)
        found.As(&track);
    return track;
}

// Records the key about to be written, writes it and tells the track's
// listeners (views redraw, other links follow) as a key editor would.
void WriteKey(IKeyFrameList* track, LONG frame, const float* values, LONG count) noexcept
{
    // The undo unit is added while the track still holds its previous key, so it has to come
    // before SetValues.
    AddKeyUndoUnit(ObjectOf(track).Get(), track, frame, values, nullptr, KeyUndoMode::Create, L"");
    if (SUCCEEDED(track->SetValues(frame, const_cast<float*>(values), count)))
        track->FireChangeEvent();
}

// Matrices hold four floats a row: rows 0 to 2 are the axes and row 3 the position, so row 3 reads
// elements 12, 13 and 14.
CVec3 Row(const tagMatrix& m, int row) noexcept
{
    return CVec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]);
}

void ClearTranslation(CMat4& m) noexcept
{
    m.m[12] = m.m[13] = m.m[14] = 0;
}

// The signs that carry a key of one bone over to the bone mirroring it
// across the X plane: the axis of the source that, mirrored, points most
// against the target's same axis keeps its sign, the other two flip.
CVec3 MirrorSigns(IUserObject* source, IUserObject* target) noexcept
{
    const CMat4 ws = GetWorldTransform(source), wt = GetWorldTransform(target);
    const CVec3 choices[3] = {{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    // 1 is the largest dot product of two unit vectors, so an axis is chosen only if it points at
    // least slightly away. The strict comparison lets the earlier axis win a tie.
    float best = 1;
    CVec3 sign(0, 0, 0);
    for (int axis = 0; axis < 3; ++axis) {
        CVec3 s = Row(ws, axis).Normalized();
        // Negating x mirrors the axis. With two unrotated bones the X axis (1,0,0) becomes
        // (-1,0,0), its dot product with the target's X axis is -1, and the signs are (1,-1,-1).
        // If the target is turned half about Y, X and Y give 1 and Z gives -1, so the signs are
        // (-1,-1,1).
        s.x = -s.x;
        const float dot = s.Dot(Row(wt, axis).Normalized());
        if (dot < best) {
            best = dot;
            sign = choices[axis];
        }
    }
    return sign;
}

} // namespace

HRESULT CAnimationLink::GetBone(const ComPtr<IBone>& slot, IBone** out) noexcept
{
    if (!out)
        return E_POINTER;
    // The caller's reference is taken under the lock, so a setter on another thread cannot release
    // the bone between the read and the copy. An unset bone gives null and E_FAIL.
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

// Shared by both bone setters; slot is the member itself, so it is touched only under the property
// lock, while events and reconnecting come after the lock is released.
HRESULT CAnimationLink::PutBone(ComPtr<IBone>& slot, IBone* bone, const wchar_t* property) noexcept
{
    // Keep the bone's own IBone whatever interface of it the caller holds.
    // A bone of another character would stand for one of this character's.
    ComPtr<IBone> given;
    if (HRESULT hr = CheckOptionalObjectArgument(AsUserObject(), bone, given); FAILED(hr))
        return hr;
    ComPtr<IBone> old;
    {
        CLockGuard lock(PropertyLock());
        // Setting the bone already held fires no event and does not reconnect, so measured grab
        // offsets survive it.
        if (SameComObject(slot.Get(), given.Get()))
            return S_OK;
        // old keeps the previous bone alive for the event below and moves its release outside the
        // lock.
        old = slot;
        slot = given;
    }
    OnReferenceChanged(given.Get(), old.Get());
    VARIANT newValue, oldValue;
    // The variants only borrow the pointers; given and old own the references until the method
    // returns, so the variants must not be cleared.
    V_VT(&newValue) = V_VT(&oldValue) = VT_DISPATCH;
    V_DISPATCH(&newValue) = given.Get();
    V_DISPATCH(&oldValue) = old.Get();
    if (root_) {
        FirePropertyChangeByName(property, &newValue, &oldValue, TRUE);
        // get_Icon depends on whether both bones are set, so a change of bone can change the icon.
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
        // The last argument is FALSE here and TRUE for the bones and Enabled, because this
        // property records no undo step. No icon refresh follows, as the icon does not depend on
        // the option.
        FirePropertyChangeByName(L"Options", &newValue, &oldValue, FALSE);
    }
    // This runs even if the value did not change, so setting Grab again measures the offsets
    // afresh.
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
        // Compared as truth values because enabled_ starts at -1 and later holds 1; both mean on,
        // and going from one to the other is no change.
        if ((newVal != 0) == (enabled_ != 0))
            return S_OK;
        old = enabled_;
        enabled_ = newVal != 0 ? 1 : 0;
    }
    if (root_) {
        VARIANT newValue, oldValue;
        V_VT(&newValue) = V_VT(&oldValue) = VT_I2;
        // Both values are reduced to 0 or 1, so the event never carries the initial -1.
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
        // A missing bone takes precedence over the flag: a disabled link without a control bone
        // shows 87, not 88.
        index = !control_ || !linked_ ? kIconBoneMissing : enabled_ ? kIconLinked : kIconDisabled;
    }
    *pVal = OLE_HANDLE(UINT_PTR(::kinovane::GetIcon(index)));
    return S_OK;
}

// Takes the connections and offsets out under the tree lock, then calls the sources and frees the
// offsets after releasing it, so no outside object is called while it is held. With nothing
// connected it does nothing.
void CAnimationLink::Disconnect() noexcept
{
    Connection dropped[2];
    std::vector<GrabOffset> offsets;
    {
        CTreeLockGuard lock;
        for (int i = 0; i < 2; ++i)
            dropped[i] = std::move(connections_[i]);
        offsets.swap(grabOffsets_);
    }
    for (Connection& c : dropped)
        if (c.source)
            c.source->StopListening(c.cookie);
}

void CAnimationLink::Connect() noexcept
{
    // Dropping the old connections first keeps a source from being heard twice and leaves a
    // disabled or half-set link with none, since the method then returns early.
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
    // Second names for the bones, needed because the loop below declares a matrix called control
    // that hides the pointer.
    const ComPtr<IBone> controlBone = control, linkedBone = linked;
    ComPtr<IUserObject> sources[2];
    // Copy and Mirror care only about keys of the two bones. For Grab and LookAt a key on an
    // ancestor moves a bone as well, so they listen at the skeleton, which events from below reach
    // by bubbling, and FollowControl sorts out the unrelated ones.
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
            // The lock is taken only to store the connection, after Listen has returned. A source
            // that is missing or refuses leaves its slot empty, and Disconnect passes over it.
            CTreeLockGuard lock;
            connections_[i] = {sources[i], cookie};
        }
    }
    if (options != kGrab)
        return;
    try {
        std::vector<GrabOffset> offsets;
        for (const ComPtr<IAnimation>& animation : CharacterAnimations(AsUserObject())) {
            // Frame 1 stands if the animation cannot tell its current frame.
            LONG frame = 1;
            BestEffort(animation->get_CurrentFrame(&frame));
            const CMat4 control = GetAnimatedWorldTransform(ObjectOf(controlBone.Get()).Get(), animation.Get(), frame);
            CMat4 offset = GetAnimatedWorldTransform(ObjectOf(linkedBone.Get()).Get(), animation.Get(), frame);
            // The offset is linked world times inverse control world, the linked pose as seen from
            // the controller. With the controller at the origin and the linked bone at (0,10,0) it
            // is a move by (0,10,0); once the controller stands at (5,0,0), offset times control
            // world gives (5,10,0).
            offset.Multiply(control.GetInverse());
            offsets.push_back({animation, offset});
        }
        CTreeLockGuard lock;
        grabOffsets_.swap(offsets);
    } catch (const std::bad_alloc&) {
        // Without offsets the linked bone follows the controller exactly.
    }
}

// Offsets are measured once per connection, so an animation added later has no entry and gets the
// default matrix until the link connects again.
CMat4 CAnimationLink::OffsetFor(IAnimation* animation) noexcept
{
    CTreeLockGuard lock;
    for (const GrabOffset& grab : grabOffsets_)
        if (animation && SameComObject(grab.animation.Get(), animation))
            return grab.offset;
    return CMat4();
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
    ComPtr<IAnimation> animation;
    ComPtr<IAnimKeyList> keyList;
    if (FAILED(CheckObjectArgument(AsUserObject(), pAnim, animation)) ||
        FAILED(CheckObjectArgument(AsUserObject(), panimKey, keyList)))
        return E_INVALIDARG;
    // From here on the checked objects are used in place of the pointers the caller passed.
    pAnim = animation.Get();
    panimKey = keyList.Get();
    // Each key the link writes records its own undo unit, and undoing that unit restores the key.
    // Writing here as well would overwrite what the undo step is putting back.
    if (root_ && root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    // A nested call is the normal echo of the link's own write, so it reports success.
    if (running_)
        return S_OK;
    running_ = true;
    // Clears the flag on each way out below; if it stayed set, the link would ignore all later
    // changes.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    ComPtr<IUserObject> keyListObject = ObjectOf(panimKey);
    ComPtr<IUserObject> changed;
    ComPtr<IUserObject> trackObject = ObjectOf(pkeys);
    ComPtr<IKeyFrameList> source;
    // The parent of the key list is the bone whose key changed; the methods below compare it with
    // the two linked bones.
    if (!keyListObject || FAILED(keyListObject->GetParent(changed.put())) || !changed || !trackObject ||
        FAILED(pkeys->QueryInterface(IID_PPV_ARGS(source.put()))))
        return E_FAIL;
    // 0 rotation, 1 scaling, 2 translation: the order of the key list's getters.
    int kind = 1;
    // kind is preset to 1, so the scaling test comes last and only confirms it. A track of none of
    // the three classes is ignored without an error.
    if (trackObject->DerivesFromID(kClassTranslateKeyList) == S_OK)
        kind = 2;
    else if (trackObject->DerivesFromID(kClassRotateKeyList) == S_OK)
        kind = 0;
    else if (trackObject->DerivesFromID(kClassScaleKeyList) != S_OK)
        return S_OK;

    const ComPtr<IUserObject> controlObject = ObjectOf(control.Get()), linkedObject = ObjectOf(linked.Get());
    switch (options) {
    case kCopy:
    case kMirror:
        return CopyKey(Frame, pAnim, changed.Get(), controlObject.Get(), linkedObject.Get(), source.Get(), kind,
                       options == kMirror);
    case kGrab:
    case kLookAt:
        return FollowControl(Frame, pAnim, changed.Get(), controlObject.Get(), linkedObject.Get(), options == kGrab);
    // put_Options stores whatever it is given, so an unknown option such as 7 is first refused
    // here.
    default:
        return E_FAIL;
    }
}

HRESULT CAnimationLink::CopyKey(LONG frame, IAnimation* animation, IUserObject* changed, IUserObject* control,
                                IUserObject* linked, IKeyFrameList* source, int kind, bool mirror) noexcept
{
    ComPtr<IUserObject> target;
    if (!changed)
        return E_FAIL;
    // The target is whichever bone did not change, which makes the link work in both directions. A
    // change on a third bone finds no target and fails.
    if (SameComObject(changed, control))
        target = ComPtr<IUserObject>(linked);
    else if (SameComObject(changed, linked))
        target = ComPtr<IUserObject>(control);
    if (!target)
        return E_FAIL;
    ComPtr<IAnimKeyList> targetKeys = FindBoneKeyList(target.Get(), animation);
    if (!targetKeys)
        return E_FAIL;
    ComPtr<IKeyFrameList> destination = TrackOfKind(targetKeys.Get(), kind);
    // A bone without a key list in this animation is a failure, but a list without this kind of
    // track just leaves nothing to copy.
    if (!destination)
        return S_OK;
    CMat4 value;
    const LONG count = kValueCount[kind];
    // The matrix serves as a plain buffer: rotation fills all 16 floats, the other kinds only the
    // first three. The value is read at the given frame, which need not be the frame of the edited
    // key.
    if (FAILED(source->GetInterpolatedValuesByFrame(frame, value.m, count)))
        return E_FAIL;
    // Scaling has no side to mirror, so it is copied unchanged even by a Mirror link.
    if (mirror && kind != 1) {
        const CVec3 sign = MirrorSigns(changed, target.Get());
        if (kind == 2) {
            // With signs (1,-1,-1) a translation of (1,2,3) becomes (-1,2,3): the X component
            // flips and the others keep their sign.
            value.m[0] = -value.m[0] * sign.x;
            value.m[1] = -value.m[1] * sign.y;
            value.m[2] = -value.m[2] * sign.z;
        } else {
            const CVec3 e = value.GetEulerAngles(0);
            // Angles take the sign without the extra minus used for translations: (0.3, 0.2, -0.4)
            // with signs (1,-1,-1) becomes (0.3, -0.2, 0.4).
            value.RotationXYZ(e.x * sign.x, e.y * sign.y, e.z * sign.z);
        }
    }
    WriteKey(destination.Get(), frame, value.m, count);
    return S_OK;
}

HRESULT CAnimationLink::FollowControl(LONG frame, IAnimation* animation, IUserObject* changed, IUserObject* control,
                                      IUserObject* linked, bool grab) noexcept
{
    // A key matters if it sits on one of the two bones or on an ancestor of either. A key on the
    // linked bone itself counts too, so it is answered by writing the followed keys again.
    const bool related = (changed && (SameComObject(changed, control) || SameComObject(changed, linked))) ||
                         IsBelow(control, changed) || IsBelow(linked, changed);
    if (!related)
        return E_FAIL;
    // A controller that moves with the linked bone would chase itself.
    if ((control && SameComObject(control, linked)) || IsBelow(control, linked))
        return E_FAIL;
    ComPtr<IAnimKeyList> keys = FindBoneKeyList(linked, animation);
    if (!keys)
        return E_FAIL;
    CMat4 local;
    tagMatrix own;
    if (SUCCEEDED(GetObjectTransform(linked, &own)))
        local = own;
    ComPtr<IUserObject> parent;
    linked->GetParent(parent.put());
    const CMat4 controlWorld = GetAnimatedWorldTransform(control, animation, frame);
    const CMat4 parentWorld = GetAnimatedWorldTransform(parent.Get(), animation, frame);
    // Key x local x parent world = wanted world, so key = wanted x inverse(parent world) x inverse(local).
    CMat4 toKey = parentWorld.GetInverse();
    toKey.Multiply(local.GetInverse());

    if (grab) {
        // Offset times control world is the wanted world matrix, the reverse of the measurement in
        // Connect.
        CMat4 key = OffsetFor(animation);
        key.Multiply(controlWorld);
        key.Multiply(toKey);
        const CVec3 scale = key.GetScale();
        const float translation[3] = {key.m[12], key.m[13], key.m[14]};
        // The key is split as scaling, then rotation, then translation. Inverse scaling in front
        // divides each axis row by its scale, so a first row (0,2,0) with scale 2 becomes (0,1,0);
        // row 3 is untouched and is cleared afterwards.
        CMat4 rotation = CMat4::FromScaling(scale.x, scale.y, scale.z).GetInverse();
        rotation.Multiply(key);
        ClearTranslation(rotation);
        const float scaling[3] = {scale.x, scale.y, scale.z};
        // Tracks and values share one order: rotation, translation, scaling. Only index 0 holds 16
        // floats, which the count in the loop relies on, so reorder both arrays and that test
        // together.
        ComPtr<IKeyFrameList> tracks[3] = {TrackOfKind(keys.Get(), 0), TrackOfKind(keys.Get(), 2),
                                           TrackOfKind(keys.Get(), 1)};
        const float* values[3] = {rotation.m, translation, scaling};
        // The three tracks move together and come back together.
        CUndoGroup group(AsUserObject(), L"");
        for (int i = 0; i < 3; ++i)
            if (tracks[i])
                WriteKey(tracks[i].Get(), frame, values[i], i == 0 ? 16 : 3);
        return S_OK;
    }

    CMat4 current;
    // The bone's present key is included, because a translation key moves the point it looks from.
    keys->GetTransformByFrame(frame, &current);
    current.Multiply(local);
    current.Multiply(parentWorld);
    const CVec3 position = Row(current, 3);
    const CVec3 target = Row(controlWorld, 3);
    CMat4 aim;
    // The direction runs from the linked bone to the controller and becomes the bone's Z axis:
    // from the origin to (10,0,0), row 2 is (1,0,0).
    aim.SetDirectionRoll(CVec3(target.x - position.x, target.y - position.y, target.z - position.z), 0);
    aim.m[12] = position.x, aim.m[13] = position.y, aim.m[14] = position.z;
    aim.Multiply(toKey);
    // Only the rotation track is written, so the bone's translation and scaling keys stay as they
    // are.
    ClearTranslation(aim);
    if (ComPtr<IKeyFrameList> rotation = TrackOfKind(keys.Get(), 0))
        WriteKey(rotation.Get(), frame, aim.m, 16);
    return S_OK;
}

STDMETHODIMP CAnimationLink::onEvent(tagVornEvent* event) noexcept
{
    if (!event || event->type != eventRefresh || !event->obj || running_)
        return S_OK;
    ComPtr<IKeyFrameList> track;
    ComPtr<IUserObject> parent;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IAnimation> animation;
    // Refresh events can come from other objects too. Only a key track whose parent is a key list
    // with an animation is handled; the rest is passed over quietly.
    if (FAILED(event->obj->QueryInterface(IID_PPV_ARGS(track.put()))) || FAILED(event->obj->GetParent(parent.put())) ||
        !parent || FAILED(parent.As(&keys)) || FAILED(keys->get_Animation(animation.put())))
        return S_OK;
    LONG frame = 1;
    BestEffort(animation->get_CurrentFrame(&frame));
    // The result is dropped on purpose: at the skeleton the link also hears bones that do not
    // concern it, and Run fails for those.
    Run(frame, animation.Get(), keys.Get(), track.Get());
    return S_OK;
}

void CAnimationLink::DetachSelf() noexcept
{
    Disconnect();
    CModelObject::DetachSelf();
}

void CAnimationLink::ReleaseObjectRefs() noexcept
{
    // The link stops listening before its bones are taken away, so no event arrives at a link
    // being emptied.
    Disconnect();
    ComPtr<IBone> control, linked;
    {
        CLockGuard lock(PropertyLock());
        // The members are emptied directly instead of through the setters, so no change event or
        // undo step arises. The references are dropped after the lock is released.
        control = std::move(control_);
        linked = std::move(linked_);
    }
    if (control)
        DropReferenceTo(control.Get());
    if (linked)
        DropReferenceTo(linked.Get());
    CModelObject::ReleaseObjectRefs();
}

HRESULT CAnimationLink::ClearReferencesTo(CUserObject* object) noexcept
{
    ComPtr<IBone> control, linked;
    {
        CLockGuard lock(PropertyLock());
        control = control_;
        linked = linked_;
    }
    if (!object)
        return CModelObject::ClearReferencesTo(object);
    VARIANT empty;
    V_VT(&empty) = VT_EMPTY;
    HRESULT hr = S_OK;
    bool mine = false;
    // Both slots are tested, since one bone may fill both. The base class is asked only if neither
    // matched, and a failure in either clearing is reported.
    if (control && Resolve(control.Get()) == object) {
        mine = true;
        hr = AsUserObject()->SetValueByName(L"ControlBone", &empty);
    }
    if (linked && Resolve(linked.Get()) == object) {
        mine = true;
        if (HRESULT cleared = AsUserObject()->SetValueByName(L"LinkedBone", &empty); FAILED(cleared))
            hr = cleared;
    }
    return mine ? hr : CModelObject::ClearReferencesTo(object);
}

} // namespace kinovane
