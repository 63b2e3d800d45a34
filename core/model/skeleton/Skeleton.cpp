/*
 * Keeps a skeleton's bones in a table by ID, answers lookups from it and fills transform lists
 * indexed by bone ID. Each table entry holds one reference, taken by RegisterBone and given back
 * by UnregisterBone, by a replacement or by ReleaseObjectRefs. A pose call checks its animation,
 * turns a frame into a time where needed, clears the caller's map and reads a cached CPoseList, or
 * lets the bones walk themselves when no list can be had. A stamp shared by all skeletons moves on
 * as bones are linked or unlinked, and a kept walk is used only while it stands still.
 */
#include "skeleton/Skeleton.h"

#include "classes/UserClassRoot.h"
#include "com/HeldReference.h"
#include "com/ComObject.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "model/ChildCreation.h"
#include "model/ModelClassIDs.h"
#include "model/ObjectArguments.h"
#include "skeleton/Bone.h"
#include "tree/Locks.h"
#include "tree/Naming.h"
#include "tree/ObjectFlags.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace kinovane {

namespace {

constexpr DWORD kSearchAll = 3;
constexpr DWORD kCopyAttributes = 1;

HRESULT CountBelow(IUserObject* object, DWORD classID, DWORD flags, LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = 0;
    return object->GetChildCountByDerivedClassID(classID, out, flags);
}

// Truncates to whole milliseconds: frame 10 at 30 FPS is 333.33, so 333. Without an animation or a
// usable rate the time is 0 and the result still S_OK, which is why the caller need not look at
// it.
HRESULT FrameTime(LONG frame, IAnimation* animation, ULONG* time) noexcept
{
    *time = 0;
    if (!animation)
        return S_OK;
    float fps = 0;
    // Written as a negation so that a NaN rate is turned away too; `fps <= 0` would let it through
    // to the division.
    if (FAILED(animation->get_FPS(&fps)) || !(fps > 0))
        return S_OK;
    const double t = double(frame) * 1000.0 / double(fps);
    // Out-of-range frames clamp to the ends of the time range instead of
    // wrapping through the conversion.
    *time = t <= 0 ? 0 : t >= 4294967295.0 ? 0xFFFFFFFFu : ULONG(t);
    return S_OK;
}

// Copies depth first: a bone, its local matrix, then the bones below it into the new copy. A bone
// that cannot be copied is passed over with its subtree, and its siblings still follow.
void CopyBones(IUserObject* source, IUserObject* destination) noexcept
{
    ComPtr<IUserObject> child;
    for (HRESULT hr = source->GetFirstChild(child.put()); hr == S_OK && child;) {
        if (child->DerivesFromID(kClassBone) == S_OK) {
            ComPtr<IUserObject> copy;
            if (SUCCEEDED(destination->CopyChild(nullptr, child.Get(), nullptr, kCopyAttributes, copy.put())) && copy) {
                // The local matrix is a child object of its own, so its attributes are copied
                // separately, and only when both bones have one.
                ComPtr<IUserObject> sourceMatrix, copyMatrix;
                if (SUCCEEDED(child->GetChildByName(L"LocalMatrix", sourceMatrix.put())) && sourceMatrix &&
                    SUCCEEDED(copy->GetChildByName(L"LocalMatrix", copyMatrix.put())) && copyMatrix)
                    copyMatrix->CopyAttributes(sourceMatrix.Get(), kCopyAttributes);
                CopyBones(child.Get(), copy.Get());
            }
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = next;
    }
}

} // namespace

HRESULT CreateBoneUnder(CUserObject* parent, const wchar_t* name, BYTE boneID, tagMatrix* local, IBone** out) noexcept
{
    if (out)
        *out = nullptr;
    // Checked before anything is created, so a matrix with an infinite or NaN element leaves the
    // tree untouched.
    if (local && !FiniteMatrix(*local))
        return E_INVALIDARG;
    // The ID is read as the bone is linked; the local matrix is part of its
    // creation step.
    auto link = [&](CUserObject* instance) {
        // An instance that is not this library's bone cannot take the ID, so the callback answers
        // false for it.
        auto* bone = dynamic_cast<CBone*>(instance);
        if (!bone)
            return false;
        bone->InitBoneID(boneID);
        if (local)
            bone->InitLocalMatrix(*local);
        return true;
    };
    ComPtr<IUserObject> made;
    if (HRESULT hr = CreateChildWithState(
            parent, kClassBone, name, link, [](CUserObject*) {}, kCreateRaiseInsert | kCreateUndoUnit, made);
        FAILED(hr))
        return hr;
    ComPtr<IBone> result;
    if (HRESULT hr = made.As(&result); FAILED(hr))
        return hr;
    // Without `out` the bone is still created, and only the local reference is dropped.
    if (out)
        *out = result.Detach();
    return S_OK;
}

STDMETHODIMP CSkeleton::get_BoneTotal(LONG* pVal) noexcept
{
    return CountBelow(AsUserObject(), kClassBone, kSearchAll, pVal);
}

STDMETHODIMP CSkeleton::get_BoneCount(LONG* pVal) noexcept
{
    return CountBelow(AsUserObject(), kClassBone, 0, pVal);
}

STDMETHODIMP CSkeleton::get_AttachmentTotal(LONG* pVal) noexcept
{
    return CountBelow(AsUserObject(), kClassAttachment, kSearchAll, pVal);
}

STDMETHODIMP CSkeleton::GetBoneByName(BSTR Name, IBone** ppBone) noexcept
{
    if (!Name || !ppBone)
        return E_INVALIDARG;
    *ppBone = nullptr;
    CTreeLockGuard lock;
    const std::wstring_view wanted = CutName(Name);
    // Ascending order decides between bones of equal cut names: the lowest ID wins.
    for (size_t id = 1; id < kMaxBones; ++id) {
        CBone* bone = bones_[id];
        if (bone && NamesEqual(CutName(bone->Name()), wanted)) {
            *ppBone = bone;
            // Taken while the lock is held: the table's own reference lasts only as long as the
            // entry, which another thread may clear once the lock is gone.
            NewReference(bone);
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP CSkeleton::GetBoneByID(BYTE boneID, IBone** ppBone) noexcept
{
    if (!ppBone)
        return E_INVALIDARG;
    *ppBone = nullptr;
    CTreeLockGuard lock;
    // Needs no range check, since a BYTE cannot exceed the table's last index, 255.
    CBone* bone = bones_[boneID];
    if (!bone)
        return E_FAIL;
    *ppBone = bone;
    NewReference(bone);
    return S_OK;
}

// Returns the list that is current for the animation, or rebuilds the slot used longest ago. With
// use counts 5, 2, 7 and 0 the last slot is rebuilt; unused slots count 0 and so fill first. The
// pointer leads into a slot that a later call may rebuild, so it is to be used under the same tree
// lock.
CPoseList* CSkeleton::PoseListFor(IAnimation* animation) noexcept
{
    if (!poseLists_) {
        poseLists_.reset(new (std::nothrow) PoseLists());
        if (!poseLists_)
            return nullptr;
    }
    PoseLists& lists = *poseLists_;
    PoseLists::Slot* reuse = &lists.slots[0];
    for (PoseLists::Slot& slot : lists.slots) {
        if (slot.list.IsCurrentFor(animation)) {
            slot.used = ++lists.clock;
            return &slot.list;
        }
        if (slot.used < reuse->used)
            reuse = &slot;
    }
    if (!reuse->list.Build(this, animation))
        return nullptr;
    // Set only after a successful build, so a slot whose build failed keeps its old count and is
    // the first to be tried again.
    reuse->used = ++lists.clock;
    return &reuse->list;
}

HRESULT CSkeleton::BuildList(ULONG time, IAnimation* animation, bool animated, tagMatrix* entries, ULONG* boneMap,
                             LONG maxBones) noexcept
{
    if (!entries || !boneMap)
        return E_POINTER;
    if (maxBones <= 0)
        return E_INVALIDARG;
    // Posing marks the bones it places and clears nothing, so marks from an earlier call would
    // otherwise pass for bones of this one.
    std::fill_n(boneMap, size_t(maxBones), ULONG(0));
    const CMat4 identity;
    entries[0] = identity;
    boneMap[0] = 1;
    CTreeLockGuard lock;
    // The rest pose and an animated call without an animation both ask with null and so share one
    // list.
    if (CPoseList* list = PoseListFor(animated ? animation : nullptr)) {
        list->Pose(time, animated, entries, boneMap, maxBones);
        return S_OK;
    }
    // Without memory for a list the bones walk themselves.
    for (CUserObject* child = FirstChild(); child; child = child->NextSibling()) {
        auto* bone = dynamic_cast<CBone*>(child);
        if (!bone)
            continue;
        // A fresh identity for each top-level bone, so nothing one branch leaves in it reaches the
        // next.
        tagMatrix parent = identity;
        if (animated)
            bone->GetTransforms(time, animation, &parent, entries, boneMap, maxBones);
        else
            bone->GetLocalTransforms(&parent, entries, boneMap, maxBones);
    }
    return S_OK;
}

STDMETHODIMP CSkeleton::BuildTransformListTime(ULONG Time, IAnimation* pAnim, tagMatrix* pmtxIn, ULONG* boneMap,
                                               LONG maxBones) noexcept
{
    // Holds the checked animation until the pose is done; null is accepted and poses without keys.
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckOptionalObjectArgument(AsUserObject(), pAnim, animation); FAILED(hr))
        return hr;
    return BuildList(Time, animation.Get(), true, pmtxIn, boneMap, maxBones);
}

STDMETHODIMP CSkeleton::BuildTransformListFrame(LONG Frame, IAnimation* pAnim, tagMatrix* pmtxIn, ULONG* boneMap,
                                                LONG maxBones) noexcept
{
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckOptionalObjectArgument(AsUserObject(), pAnim, animation); FAILED(hr))
        return hr;
    ULONG time = 0;
    FrameTime(Frame, animation.Get(), &time);
    return BuildList(time, animation.Get(), true, pmtxIn, boneMap, maxBones);
}

STDMETHODIMP CSkeleton::BuildLocalTransformList(tagMatrix* pmtxIn, ULONG* boneMap, LONG maxBones) noexcept
{
    return BuildList(0, nullptr, false, pmtxIn, boneMap, maxBones);
}

STDMETHODIMP CSkeleton::CreateBone(BSTR Name, BYTE boneID, tagMatrix* pmtxLocal, IBone** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    {
        CTreeLockGuard lock;
        // ValidateOrAllocateID answers a taken ID with a free one, so a caller who asks for a
        // particular ID is refused here instead.
        if (boneID != 0 && bones_[boneID])
            return E_FAIL;
    }
    return CreateBoneUnder(this, Name, boneID, pmtxLocal, ppRet);
}

STDMETHODIMP CSkeleton::GetAttachments(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    CTreeLockGuard lock;
    LONG total = 0;
    get_AttachmentTotal(&total);
    // The vector can throw and this method is noexcept, so the gathering runs inside ComBoundary
    // and continues as an HRESULT.
    HRESULT hr = ComBoundary([&]() -> HRESULT {
        std::vector<CUserObject*> found;
        auto collect = [&found](CUserObject* parent) {
            for (CUserObject* c = parent->FirstChild(); c; c = c->NextSibling())
                if (c->DerivesFromID(kClassAttachment) == S_OK)
                    found.push_back(c);
        };
        collect(this);
        for (size_t id = 1; id < kMaxBones; ++id)
            if (bones_[id])
                collect(bones_[id]);
        return EnumerateObjects(found, nullptr, ppRet, nullptr);
    });
    if (FAILED(hr))
        return *ppRet ? hr : E_FAIL;
    if (pCount)
        *pCount = total;
    return hr;
}

STDMETHODIMP CSkeleton::CopySkeleton(ISkeleton* psrc) noexcept
{
    // The source may be another character's skeleton, but must be a skeleton.
    ComPtr<ISkeleton> checked;
    if (HRESULT hr = CheckObjectArgument(nullptr, psrc, checked); FAILED(hr))
        return hr;
    ComPtr<IUserObject> source;
    if (FAILED(checked->QueryInterface(IID_PPV_ARGS(source.put()))))
        return E_INVALIDARG;
    // Held over the whole recursion, so the sibling links being followed stay put under other
    // threads.
    CTreeLockGuard lock;
    CopyBones(source.Get(), AsUserObject());
    return S_OK;
}

void CSkeleton::RegisterBone(CBone* bone) noexcept
{
    CBone*& entry = bones_[bone->BoneID()];
    // Registering the same bone twice must not take a second reference, since unregistering gives
    // back only one.
    if (entry == bone)
        return;
    NewReference(bone);
    if (entry) {
        // The back link is cleared before the release, which may destroy the displaced bone.
        entry->SetRegisteredIn(nullptr);
        ReleaseReference(entry);
    }
    entry = bone;
    bone->SetRegisteredIn(this);
    // Only ever rises: after bone 7 leaves, it stays 7. It is an upper bound for searches, not the
    // highest ID in use.
    highestID_ = std::max<size_t>(highestID_, bone->BoneID());
}

void CSkeleton::UnregisterBone(CBone* bone) noexcept
{
    // The entry is found by the bone's present ID, so a bone must be unregistered before its ID
    // changes and registered again afterwards.
    CBone*& entry = bones_[bone->BoneID()];
    bone->SetRegisteredIn(nullptr);
    // The entry may belong to another bone by now; that bone's reference must stay.
    if (entry != bone)
        return;
    entry = nullptr;
    ReleaseReference(bone);
}

// With 1, 2 and 4 held by other bones, a request for 5 gives 5, while 4 or 0 gives 3. An entry
// held by `bone` itself counts as free, so a bone can keep its own ID.
BYTE CSkeleton::ValidateOrAllocateID(BYTE requested, const CBone* bone) const noexcept
{
    if (requested != 0 && (!bones_[requested] || bones_[requested] == bone))
        return requested;
    for (size_t id = 1; id < kMaxBones; ++id)
        if (!bones_[id] || bones_[id] == bone)
            return BYTE(id);
    return 0;
}

// Only the table's names go through CutName here, so `name` has to arrive already cut.
bool CSkeleton::HasBoneNamed(std::wstring_view name, const CBone* except) const noexcept
{
    // Up to the highest ID the table has held: each new bone asks, and a
    // skeleton's bones mostly take the lowest IDs.
    for (size_t id = 1; id <= highestID_; ++id)
        if (bones_[id] && bones_[id] != except && NamesEqual(CutName(bones_[id]->Name()), name))
            return true;
    return false;
}

namespace {

// Starts at 1, which leaves 0 free to mean that a list was never built.
std::atomic<uint64_t> g_boneShapeStamp{1};

} // namespace

uint64_t BoneShapeStamp() noexcept
{
    return g_boneShapeStamp.load(std::memory_order_acquire);
}

void NoteBoneShapeChange() noexcept
{
    g_boneShapeStamp.fetch_add(1, std::memory_order_acq_rel);
}

void NoteBoneLinkChange(CUserObject* child) noexcept
{
    // A child without a class object is not asked for its class and leaves the count alone, as
    // null does.
    if (child && child->ClassObject() && child->DerivesFromID(kClassBone) == S_OK)
        NoteBoneShapeChange();
}

HRESULT CSkeleton::OnChildInserted(CUserObject* child) noexcept
{
    // Moved on before the base class handles the insertion, so whatever that sets off already
    // finds older walks outdated.
    NoteBoneLinkChange(child);
    return CModelObject::OnChildInserted(child);
}

HRESULT CSkeleton::OnChildRemoved(CUserObject* child) noexcept
{
    NoteBoneLinkChange(child);
    return CModelObject::OnChildRemoved(child);
}

void CSkeleton::KeepBones(const std::vector<std::pair<BYTE, ComPtr<IUserObject>>>& bones, uint64_t stamp) noexcept
{
    CTreeLockGuard lock;
    // Cleared first, so every early return below leaves the list marked unusable, even when it is
    // half filled.
    bonesKept_ = false;
    try {
        keptBones_.clear();
        keptBones_.reserve(bones.size());
        for (const auto& [id, bone] : bones) {
            auto* record = dynamic_cast<CBone*>(bone.Get());
            if (!record)
                return;
            keptBones_.emplace_back(id, record);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // The walk's own stamp, not the present one: if a bone was linked since the walk, the list is
    // outdated at once.
    keptStamp_ = stamp;
    bonesKept_ = true;
}

bool CSkeleton::KeptBones(std::vector<std::pair<BYTE, ComPtr<IUserObject>>>& out) const
{
    // This test must come before the stored pointers are touched: they hold no reference and are
    // good only while the stamp stands. `out` is left as it was when the answer is false.
    if (!bonesKept_ || keptStamp_ != BoneShapeStamp())
        return false;
    out.clear();
    out.reserve(keptBones_.size());
    for (const auto& [id, bone] : keptBones_)
        out.emplace_back(id, ComPtr<IUserObject>(bone->AsUserObject()));
    return true;
}

void CSkeleton::ReleaseObjectRefs() noexcept
{
    {
        CTreeLockGuard lock;
        bonesKept_ = false;
        keptBones_.clear();
    }
    // Pose lists point at bones without owning them, so they go before the bone references are
    // released.
    poseLists_.reset();
    for (CBone*& entry : bones_) {
        if (!entry)
            continue;
        CBone* bone = entry;
        // The entry and the back link are cleared before the release, so nothing that runs as the
        // bone goes away can find it in the table and release it again.
        entry = nullptr;
        bone->SetRegisteredIn(nullptr);
        ReleaseReference(bone);
    }
    CModelObject::ReleaseObjectRefs();
}

} // namespace kinovane
