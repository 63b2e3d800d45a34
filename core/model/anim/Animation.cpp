/*
 * Keeps an animation's timing and playback values and keeps the key lists of the skeleton and the
 * default mesh in step with them. OnConstructed gives the bones and the mesh their lists,
 * put_NumFrames carries a new length into them, and OnDestroying takes them out of the tree before
 * the base class finishes the removal. Plain values are guarded by the property lock and the
 * bone-to-list table by the tree lock. The setters drop the property lock before they raise events
 * or call into the lists. Time and frame are two views of one position, and setting either updates
 * the other.
 */
#include "anim/Animation.h"

#include "KeyFrameListInterface.h"
#include "MeshAnimation.h"
#include "anim/AnimEvent.h"
#include "anim/AnimTree.h"
#include "anim/KeyTrack.h"
#include "classes/UserClassRoot.h"
#include "com/MarkedObject.h"
#include "com/TypeInfo.h"
#include "math/FiniteValues.h"
#include "mesh/MeshObject.h"
#include "model/ModelClassIDs.h"
#include "tree/Locks.h"
#include "tree/TreeShape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "undo/UndoGroup.h"

namespace kinovane {

namespace {

// Undo flags of the frame-count change and of the key-list upkeep.
constexpr DWORD kNumFramesPrevent = 11;
constexpr DWORD kKeyListPrevent = 3;
constexpr DWORD kCopyAttributes = 1;
constexpr DWORD kCreateEventFlags = kCreateRaiseInsert | kCreateUndoUnit;

// A method of an automation object, by name, with LONG arguments.
HRESULT CallByName(IDispatch* target, const wchar_t* name, std::initializer_list<LONG> arguments) noexcept
{
    // A null target is refused here, so callers may pass the result of a failed interface query
    // straight through.
    if (!target)
        return E_POINTER;
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    if (HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id); FAILED(hr))
        return hr;
    // Room for four arguments, which also bounds the loop below. Each is a VT_I4 and owns nothing,
    // so no VariantClear is needed after the call.
    VARIANT args[4];
    UINT count = 0;
    // Automation takes arguments last to first.
    for (auto at = std::rbegin(arguments); at != std::rend(arguments) && count < 4; ++at, ++count) {
        // With arguments {a, b}, args[0] receives b and args[1] receives a.
        V_VT(&args[count]) = VT_I4;
        V_I4(&args[count]) = *at;
    }
    DISPPARAMS params{args, nullptr, count, 0};
    return target->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

} // namespace

// Asks for the marker interface that CAnimation lists among its bases, so a caller holding some
// other interface reaches the record without a cast that depends on the class layout.
CAnimation* AnimationRecord(IUnknown* object) noexcept
{
    return MarkedObject<kAnimationRecordIID, CAnimation>(object);
}

STDMETHODIMP CAnimation::get_FPS(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = fps_;
    return S_OK;
}

// Rejects NaN and infinity before the comparison, since a NaN would pass the lower bound
// unnoticed. The rate is therefore finite and at least 1, which keeps the divisions by fps_ in the
// duration and time calculations defined.
STDMETHODIMP CAnimation::put_FPS(float newVal) noexcept
{
    if (!AllFinite(newVal))
        return E_INVALIDARG;
    if (newVal < 1.0f)
        newVal = 1.0f;
    float old;
    {
        CLockGuard lock(PropertyLock());
        if (newVal == fps_)
            return S_OK;
        old = fps_;
        fps_ = newVal;
    }
    // Without a root there is nobody to notify, so the value is simply stored.
    if (!root_)
        return S_OK;
    // Duration is derived from the rate and has no setter of its own; its readers learn of the
    // change only through this call.
    root_->NotifyPropertyChangedByName(AsUserObject(), L"Duration");
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_R4;
    V_R4(&newValue) = newVal;
    V_R4(&oldValue) = old;
    FirePropertyChangeByName(L"FPS", &newValue, &oldValue, TRUE);
    return S_OK;
}

STDMETHODIMP CAnimation::get_NumFrames(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = numFrames_;
    return S_OK;
}

// Searches the children of the default mesh for the key list whose owner is this animation,
// comparing COM identity because the same object can be reached through different interface
// pointers. The result is looked up on each call and never cached.
ComPtr<IDispatch> CAnimation::MeshKeyList() noexcept
{
    ComPtr<IUserObject> mesh = FindDefaultMesh(AsUserObject());
    for (const ComPtr<IUserObject>& child : ChildrenDerivedFrom(mesh.Get(), kClassMeshKeyList)) {
        ComPtr<IDispatch> list;
        if (FAILED(child.As(&list)))
            continue;
        // A list of this library answers through its own interface: a read
        // by name goes through the type information, some microseconds a
        // list, and every change of the frame count asks each list.
        if (ComPtr<IMeshKeyList> native; SUCCEEDED(child.As(&native))) {
            ComPtr<IAnimation> owner;
            if (SUCCEEDED(native->get_Animation(owner.put())) && SameComObject(owner.Get(), AsUserObject()))
                return list;
            // A list that answers natively but belongs to another animation is settled; asking it
            // again by name would only cost time.
            continue;
        }
        VARIANT owner;
        VariantInit(&owner);
        if (FAILED(GetPropertyByDispatch(list.Get(), L"Animation", &owner)))
            continue;
        // Both variant types keep their pointer in the same union slot, and IDispatch derives from
        // IUnknown, so V_UNKNOWN reads either. The comparison must come before VariantClear, which
        // releases the owner.
        const bool mine = (V_VT(&owner) == VT_DISPATCH || V_VT(&owner) == VT_UNKNOWN) &&
                          SameComObject(V_UNKNOWN(&owner), AsUserObject());
        VariantClear(&owner);
        if (mine)
            return list;
    }
    return nullptr;
}

// Stores the new count first, then resizes the mesh key list and the three tracks of each list in
// the table, and raises the property change last, so listeners find the tracks already resized.
STDMETHODIMP CAnimation::put_NumFrames(LONG newVal) noexcept
{
    // A count of no frames means one frame: the keys beyond it go, with copy
    // units that bring them back on undo. More frames than a track holds is
    // refused with the animation as it is.
    if (newVal > kMaxTrackFrames)
        return E_INVALIDARG;
    newVal = newVal < 1 ? 1 : newVal;
    LONG old;
    {
        CLockGuard lock(PropertyLock());
        if (newVal == numFrames_)
            return S_OK;
        old = numFrames_;
        numFrames_ = newVal;
    }
    // Outside a tree there is no undo group to open and no event to raise; the count alone
    // changes.
    if (!root_)
        return S_OK;
    const bool shrinking = newVal < old;
    IUserObject* self = AsUserObject();
    // The group gathers the copy units and the property change into one undo step. From here on
    // the path has no early return, so that PreventUpdates is lifted again and the group is ended.
    CUndoGroup group(self, L"Change NumFrames");
    self->PreventUpdates(kNumFramesPrevent, TRUE);

    if (ComPtr<IDispatch> meshKeys = MeshKeyList()) {
        ComPtr<IUserObject> listObject;
        meshKeys.As(&listObject);
        // The copy has to be recorded before SetNumFrames, while the keys past the new end still
        // exist. Growing loses no keys and needs no copy.
        if (shrinking && listObject)
            listObject->AddCopyUndoUnit(kCopyAttributes, L"");
        ComPtr<IMeshKeyList> native;
        meshKeys.As(&native);
        // Events are blocked during the resize and a single change is fired afterwards, so
        // listeners see the finished list and not its intermediate states.
        root_->BlockEvents(TRUE);
        // A list that does not serve IMeshKeyList is driven by method name instead, so other
        // implementations of the class are resized too.
        native ? native->SetNumFrames(newVal) : CallByName(meshKeys.Get(), L"SetNumFrames", {newVal});
        root_->BlockEvents(FALSE);
        native ? native->FireChangeEvent() : CallByName(meshKeys.Get(), L"FireChangeEvent", {});
    }

    // Copies the table's references under the tree lock and works on the copy. The references keep
    // each list alive, and the resizing and its events then run without this lock being held.
    std::vector<ComPtr<IAnimKeyList>> lists;
    {
        CTreeLockGuard lock;
        for (const ComPtr<IAnimKeyList>& list : keyLists_)
            if (list)
                lists.push_back(list);
    }
    for (const ComPtr<IAnimKeyList>& list : lists) {
        for (LONG type = 0; type < 3; ++type) {
            ComPtr<IUnknown> found;
            ComPtr<IKeyFrameList> track;
            // A track that is missing or does not serve IKeyFrameList is passed over; the
            // remaining tracks are still resized.
            if (FAILED(list->GetFrameList(type, found.put())) || FAILED(found.As(&track)))
                continue;
            if (shrinking) {
                ComPtr<IUserObject> trackObject;
                if (SUCCEEDED(found.As(&trackObject)))
                    trackObject->AddCopyUndoUnit(kCopyAttributes, L"");
            }
            root_->BlockEvents(TRUE);
            track->SetNumFrames(newVal);
            root_->BlockEvents(FALSE);
            track->FireChangeEvent();
        }
    }

    root_->NotifyPropertyChangedByName(self, L"Duration");
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
    V_I4(&newValue) = newVal;
    V_I4(&oldValue) = old;
    FirePropertyChangeByName(L"NumFrames", &newValue, &oldValue, TRUE);
    self->PreventUpdates(kNumFramesPrevent, FALSE);
    group.End(TRUE);
    return S_OK;
}

// Both operands are at least 1, so the division is always defined: the initial 20 frames at 20 per
// second give 1.0.
STDMETHODIMP CAnimation::get_Duration(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = float(numFrames_) / fps_;
    return S_OK;
}

STDMETHODIMP CAnimation::get_Looping(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = looping_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Any nonzero input counts as true and is reported as VARIANT_TRUE, so the event carries a
// normalized value whatever the caller passed.
STDMETHODIMP CAnimation::put_Looping(VARIANT_BOOL newVal) noexcept
{
    bool old;
    {
        CLockGuard lock(PropertyLock());
        old = looping_;
        looping_ = newVal != 0;
    }
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_BOOL;
    V_BOOL(&newValue) = newVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    V_BOOL(&oldValue) = old ? VARIANT_TRUE : VARIANT_FALSE;
    if (root_)
        FirePropertyChangeByName(L"Looping", &newValue, &oldValue, TRUE);
    return S_OK;
}

STDMETHODIMP CAnimation::get_CurrentTime(ULONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = currentTime_;
    return S_OK;
}

STDMETHODIMP CAnimation::put_CurrentTime(ULONG newVal) noexcept
{
    LONG frame;
    {
        CLockGuard lock(PropertyLock());
        const float duration = float(numFrames_) / fps_;
        // Compared as signed, so that a time of 2^31 or more falls to the bound.
        LONG stored = std::min(LONG(newVal), LONG(std::trunc(double(duration) * 1000.0)));
        // At least the frame period in whole seconds: 0 above one frame a
        // second, 1 at exactly one.
        const LONG bound = LONG(duration / float(numFrames_));
        stored = std::max(stored, bound);
        currentTime_ = ULONG(stored);
        frame = LONG(std::trunc(double(currentTime_) * double(fps_) * 0.001));
        // Tells put_CurrentFrame to leave currentTime_ alone. Without it, a time of 499 would
        // select frame 9 and then be overwritten with that frame's own time, 450.
        busy_ = true;
    }
    // Called after the property lock's scope ends, because it raises an event. A time of 0 yields
    // frame 0, which is clamped to 1 there while the stored time stays 0.
    put_CurrentFrame(frame);
    CLockGuard lock(PropertyLock());
    busy_ = false;
    return S_OK;
}

STDMETHODIMP CAnimation::get_CurrentFrame(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CLockGuard lock(PropertyLock());
    *pVal = currentFrame_;
    return S_OK;
}

STDMETHODIMP CAnimation::put_CurrentFrame(LONG newVal) noexcept
{
    LONG old;
    {
        CLockGuard lock(PropertyLock());
        // The clamp relies on numFrames_ being at least 1, which put_NumFrames ensures; std::clamp
        // needs its lower bound not above its upper one.
        newVal = std::clamp(newVal, LONG(1), numFrames_);
        // Frame 10 at 20 frames per second becomes 500 ms. This comes before the equality test, so
        // setting the current frame again still moves the time to that frame's exact position.
        if (!busy_)
            currentTime_ = ULONG(std::trunc(double(newVal) * 1000.0 / double(fps_)));
        if (newVal == currentFrame_)
            return S_OK;
        old = currentFrame_;
        currentFrame_ = newVal;
    }
    VARIANT newValue, oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
    V_I4(&newValue) = newVal;
    V_I4(&oldValue) = old;
    // Passes FALSE where the setters of FPS, NumFrames and Looping pass TRUE: moving the playback
    // position is not treated like an edit of the animation.
    if (root_)
        FirePropertyChangeByName(L"CurrentFrame", &newValue, &oldValue, FALSE);
    return S_OK;
}

STDMETHODIMP CAnimation::get_EventCount(LONG* pVal) noexcept
{
    return GetChildCountByDerivedClassID(kClassEvent, pVal, 0);
}

// Builds the event completely, parameter and name included, before linking it below this
// animation, so whoever is told of the insertion sees a finished object. On an early failure
// *ppRet stays null.
STDMETHODIMP CAnimation::CreateEvent(BSTR Name, BSTR param, IEvent** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    CUserObject* cls = root_ ? root_->LookupID(kClassEvent) : nullptr;
    if (!cls)
        return E_FAIL;
    CUserObject* made = cls->NewInstance();
    if (!made)
        return E_OUTOFMEMORY;
    // Attach takes over the new instance's reference without adding one, so each early return
    // below releases the unfinished event.
    ComPtr<IUserObject> created;
    created.Attach(made->AsUserObject());
    ComPtr<IEvent> event;
    created.As(&event);
    if (CEvent* record = static_cast<CEvent*>(event.Get())) {
        try {
            record->InitParameter(param);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    made->InitChild(root_, cls, Name);
    if (HRESULT hr = InsertChild(made, nullptr); FAILED(hr))
        return hr;
    NotifySubtreeCreated(made, kCreateEventFlags);
    // The tree lock is given up before FireInsert, so that handlers do not run while this call
    // holds it.
    lock.Unlock();
    root_->FireInsert(this, made, nullptr);
    if (event)
        *ppRet = event.Detach();
    return S_OK;
}

// Only the low eight bits of the ID index the table, so 257 reads entry 1. The temporary ComPtr
// adds the reference that Detach passes to the caller; an empty entry yields null and E_FAIL.
STDMETHODIMP CAnimation::GetAnimKeyList(LONG boneID, IAnimKeyList** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    CTreeLockGuard lock;
    *ppRet = ComPtr<IAnimKeyList>(keyLists_[BYTE(boneID)]).Detach();
    return *ppRet ? S_OK : E_FAIL;
}

void CAnimation::EnterKeyList(BYTE boneID, IAnimKeyList* list) noexcept
{
    CTreeLockGuard lock;
    keyLists_[boneID] = ComPtr<IAnimKeyList>(list);
    NoteTreeShapeChange(); // the bones' pose lists find their key lists anew
}

void CAnimation::ClearKeyList(BYTE boneID, IAnimKeyList* list) noexcept
{
    CTreeLockGuard lock;
    // The identity test matters when a replacement was entered under the same bone ID before the
    // old list is unlinked: the late clearing must not remove the replacement.
    if (SameComObject(keyLists_[boneID].Get(), list)) {
        keyLists_[boneID] = nullptr;
        NoteTreeShapeChange();
    }
}

// Gives the new animation its mesh key list and one key list per bone. It does nothing while an
// undo unit executes, where the recorded units restore the lists and a second set would be
// duplicates, nor in a tree without a skeleton.
HRESULT CAnimation::OnConstructed(CUserObject* parent, DWORD flags) noexcept
{
    CModelObject::OnConstructed(parent, flags);
    if (!root_ || root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    IUserObject* self = AsUserObject();
    ComPtr<IUserObject> skeleton = FindSkeleton(self);
    if (!skeleton)
        return S_OK;
    // A new animation that no list has taken yet gets its lists without a
    // search through the lists of every other animation: creating many
    // animations stays linear in their number.
    bool listBound;
    {
        CTreeLockGuard lock;
        // Read once, before any list is made: the first list added below takes this animation and
        // so changes the flag, but all bones must be handled by the same rule.
        listBound = listBound_;
    }
    CUndoGroup group(self, L"Create Key Lists");
    self->PreventUpdates(kKeyListPrevent, TRUE);
    try {
        if (!listBound || !MeshKeyList())
            if (ComPtr<IUserObject> mesh = FindDefaultMesh(self)) {
                ComPtr<IMeshKeyList> list;
                // The direct route through the mesh's own record is open only while no list is
                // bound. Otherwise, or when the mesh is another implementation, creation goes
                // through IMeshAnimation.
                if (CMeshObject* record = listBound ? nullptr : MeshRecord(mesh.Get()))
                    record->AddMeshKeyList(this, list.put());
                else if (ComPtr<IMeshAnimation> creator; SUCCEEDED(mesh.As(&creator)))
                    creator->CreateMeshKeyList(this, list.put());
            }
        auto bones = SkeletonBones(skeleton.Get());
        // Lists are created in ascending bone ID; bones sharing an ID keep their pre-order from
        // the skeleton walk because the sort is stable.
        std::stable_sort(bones.begin(), bones.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, bone] : bones) {
            if (!listBound)
                AddBoneKeyList(bone.Get(), this, nullptr);
            else if (ComPtr<IAnimKeyList> list = FindBoneKeyList(bone.Get(), this))
                EnterKeyList(id, list.Get());
            else
                AddBoneKeyList(bone.Get(), this, nullptr);
        }
    } catch (const std::bad_alloc&) {
    }
    // Reached after an allocation failure as well, so updates do not stay blocked and the group is
    // closed. Lists made up to that point remain.
    self->PreventUpdates(kKeyListPrevent, FALSE);
    group.End(TRUE);
    return S_OK;
}

// Removes the lists while the animation can still reach the skeleton and mesh through its root;
// the base class is called only afterwards. While an undo unit executes, the lists are left to the
// recorded units.
HRESULT CAnimation::OnDestroying(CUserObject* parent, DWORD flags) noexcept
{
    if (root_ && root_->IsExecutingUndoUnit() != S_OK) {
        IUserObject* self = AsUserObject();
        if (ComPtr<IUserObject> skeleton = FindSkeleton(self)) {
            CUndoGroup group(self, L"Remove Key Lists");
            self->PreventUpdates(kKeyListPrevent, TRUE);
            try {
                if (ComPtr<IDispatch> meshKeys = MeshKeyList()) {
                    ComPtr<IUserObject> listObject;
                    ComPtr<IUserObject> mesh;
                    // Removal goes through the list's actual parent, after MeshKeyList has
                    // confirmed that the list belongs to this animation.
                    if (SUCCEEDED(meshKeys.As(&listObject)) && SUCCEEDED(listObject->GetParent(mesh.put())))
                        mesh->RemoveChild(listObject.Get());
                }
                for (const auto& [id, bone] : SkeletonBones(skeleton.Get())) {
                    // ID 0 stands for no bone.
                    if (id == 0)
                        continue;
                    // Looks among the bone's children and not in the table, which has one entry
                    // per ID and could not tell apart two bones that share one.
                    ComPtr<IAnimKeyList> list = FindBoneKeyList(bone.Get(), this);
                    ComPtr<IUserObject> listObject;
                    if (list && SUCCEEDED(list.As(&listObject)))
                        bone->RemoveChild(listObject.Get());
                }
            } catch (const std::bad_alloc&) {
            }
            self->PreventUpdates(kKeyListPrevent, FALSE);
            group.End(TRUE);
        }
    }
    return CModelObject::OnDestroying(parent, flags);
}

void CAnimation::ReleaseTable() noexcept
{
    // Declared outside the locked scope on purpose: the references are moved here under the lock
    // and dropped when the function returns, after the lock is gone. Destroying a list may run
    // further code, which then finds its table entry already empty.
    ComPtr<IAnimKeyList> released[256];
    {
        CTreeLockGuard lock;
        for (size_t i = 0; i < 256; ++i)
            released[i] = std::move(keyLists_[i]);
    }
}

void CAnimation::OnRootShutdown() noexcept
{
    ReleaseTable();
    CModelObject::OnRootShutdown();
}

// May follow OnRootShutdown; a second ReleaseTable merely moves null entries.
void CAnimation::ReleaseObjectRefs() noexcept
{
    ReleaseTable();
    CModelObject::ReleaseObjectRefs();
}

} // namespace kinovane
