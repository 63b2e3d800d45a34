#include "skeleton/Bone.h"

#include "anim/AnimKeyList.h"
#include "anim/AnimTree.h"
#include "anim/Animation.h"
#include "classes/UserClassRoot.h"
#include "math/FiniteValues.h"
#include "math/Math3d.h"
#include "model/ModelClassIDs.h"
#include "model/ObjectArguments.h"
#include "skeleton/Attachment.h"
#include "skeleton/MatrixObject.h"
#include "skeleton/Skeleton.h"
#include "tree/Locks.h"
#include "tree/TreeShape.h"
#include "tree/Naming.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kinovane {

namespace {

constexpr float kUnchanged = 0.00001f;

} // namespace

// ---- Children ----

ComPtr<IJoint> CBone::JointChild() noexcept
{
    CTreeLockGuard lock;
    if (!joint_) {
        ComPtr<IUserObject> child;
        if (SUCCEEDED(GetFirstChildByDerivedClassID(kClassJoint, child.put())) && child)
            child.As(&joint_);
    }
    return joint_;
}

ComPtr<IMatrix4x4> CBone::MatrixChild() noexcept
{
    CTreeLockGuard lock;
    if (!localMatrix_) {
        ComPtr<IUserObject> child;
        if (SUCCEEDED(GetFirstChildByDerivedClassID(kClassMatrix4x4, child.put())) && child)
            child.As(&localMatrix_);
    }
    return localMatrix_;
}

tagMatrix CBone::LocalMatrix() noexcept
{
    CMat4 m;
    if (ComPtr<IMatrix4x4> child = MatrixChild())
        child->GetMatrix(&m);
    return m;
}

CSkeleton* CBone::FindSkeleton() const noexcept
{
    CTreeLockGuard lock;
    for (CUserObject* p = Parent(); p; p = p->Parent())
        if (p->DerivesFromID(kClassSkeleton) == S_OK)
            return dynamic_cast<CSkeleton*>(p);
    return nullptr;
}

// ---- ID, matrix, length ----

STDMETHODIMP CBone::get_ID(BYTE* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = id_;
    return S_OK;
}

STDMETHODIMP CBone::put_ID(BYTE newVal) noexcept
{
    CTreeLockGuard lock;
    if (newVal == id_)
        return S_OK;
    if (CSkeleton* skeleton = FindSkeleton()) {
        if (skeleton->BoneAt(id_) == this || skeleton->BoneAt(newVal))
            return E_FAIL;
    }
    id_ = newVal;
    NoteTreeShapeChange(); // the animations' tables find the bone's key lists by ID
    NoteBoneShapeChange();
    return S_OK;
}

STDMETHODIMP CBone::get_LocalMatrix(tagMatrix* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    if (ComPtr<IMatrix4x4> child = MatrixChild())
        child->GetMatrix(pVal);
    return S_OK;
}

STDMETHODIMP CBone::put_LocalMatrix(tagMatrix* newVal) noexcept
{
    if (!newVal)
        return E_POINTER;
    if (ComPtr<IMatrix4x4> child = MatrixChild())
        return child->SetMatrix(newVal);
    return S_OK;
}

HRESULT CBone::GetSettingsMatrix(tagMatrix* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = LocalMatrix();
    return S_OK;
}

STDMETHODIMP CBone::get_Length(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    const tagMatrix m = LocalMatrix();
    *pVal = std::sqrt(m.m[12] * m.m[12] + m.m[13] * m.m[13] + m.m[14] * m.m[14]);
    return S_OK;
}

STDMETHODIMP CBone::put_Length(float newVal) noexcept
{
    if (!AllFinite(newVal))
        return E_INVALIDARG;
    CMat4 m(LocalMatrix());
    const CVec3 offset(m.m[12], m.m[13], m.m[14]);
    const float length = std::sqrt(offset.LengthSquared());
    if (!(std::fabs(length - newVal) > kUnchanged))
        return S_OK;
    const CVec3 direction = length == 0 ? CVec3(m.m[8], m.m[9], m.m[10]).Normalized() : offset.Normalized();
    m.m[12] = newVal * direction.x, m.m[13] = newVal * direction.y, m.m[14] = newVal * direction.z;
    return put_LocalMatrix(&m);
}

// ---- Joint forwarding ----

#define KINOVANE_BONE_JOINT_PROPERTY(Name, Type)                                                                       \
    STDMETHODIMP CBone::get_##Name(Type* p) noexcept                                                                   \
    {                                                                                                                  \
        ComPtr<IJoint> joint = JointChild();                                                                           \
        return joint ? joint->get_##Name(p) : E_FAIL;                                                                  \
    }                                                                                                                  \
    STDMETHODIMP CBone::put_##Name(Type v) noexcept                                                                    \
    {                                                                                                                  \
        ComPtr<IJoint> joint = JointChild();                                                                           \
        return joint ? joint->put_##Name(v) : E_FAIL;                                                                  \
    }

KINOVANE_BONE_JOINT_PROPERTY(JointType, ULONG)
KINOVANE_BONE_JOINT_PROPERTY(PitchStart, float)
KINOVANE_BONE_JOINT_PROPERTY(PitchSweep, float)
KINOVANE_BONE_JOINT_PROPERTY(YawStart, float)
KINOVANE_BONE_JOINT_PROPERTY(YawSweep, float)
KINOVANE_BONE_JOINT_PROPERTY(RollStart, float)
KINOVANE_BONE_JOINT_PROPERTY(RollSweep, float)
KINOVANE_BONE_JOINT_PROPERTY(Joint, BSTR)
KINOVANE_BONE_JOINT_PROPERTY(JointRoll, float)
#undef KINOVANE_BONE_JOINT_PROPERTY

// ---- Relatives ----

STDMETHODIMP CBone::GetParentBone(IBone** ppBone) noexcept
{
    if (!ppBone)
        return E_POINTER;
    *ppBone = nullptr;
    CTreeLockGuard lock;
    CUserObject* parent = Parent();
    return parent ? parent->QueryInterface(IID_PPV_ARGS(ppBone)) : S_OK;
}

STDMETHODIMP CBone::get_BoneCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    return GetChildCountByDerivedClassID(kClassBone, pVal, 0);
}

STDMETHODIMP CBone::get_AttachmentCount(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = 0;
    return GetChildCountByDerivedClassID(kClassAttachment, pVal, 0);
}

STDMETHODIMP CBone::CreateAttachment(BSTR Name, tagMatrix* matrix, IUnknown** ppRet) noexcept
{
    return CreateAttachmentUnder(this, Name, matrix, ppRet);
}

ComPtr<IAnimKeyList> CBone::KeyListFor(IAnimation* animation) noexcept
{
    // The animation's table finds the list by bone ID without a search. Only
    // bones that share an ID (0, once every other one is taken) or an
    // animation of another kind can miss it there; their children tell.
    BYTE id;
    {
        CTreeLockGuard lock;
        id = id_;
    }
    ComPtr<IAnimKeyList> list;
    ComPtr<IUserObject> listObject, parent;
    if (SUCCEEDED(animation->GetAnimKeyList(id, list.put())) && list && SUCCEEDED(list.As(&listObject)) &&
        SUCCEEDED(listObject->GetParent(parent.put())) && parent.Get() == AsUserObject())
        return list;
    return FindBoneKeyList(AsUserObject(), animation);
}

STDMETHODIMP CBone::GetAnimKeyList(IAnimation* pAnim, IUnknown** ppRet) noexcept
{
    if (!pAnim || !ppRet)
        return E_INVALIDARG;
    *ppRet = nullptr;
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), pAnim, animation); FAILED(hr))
        return hr;
    *ppRet = KeyListFor(animation.Get()).Detach();
    return *ppRet ? S_OK : E_FAIL;
}

STDMETHODIMP CBone::CreateAnimKeyList(IAnimation* pAnim, IUnknown** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckObjectArgument(AsUserObject(), pAnim, animation); FAILED(hr))
        return hr;
    ComPtr<IAnimKeyList> list;
    if (HRESULT hr = CreateBoneKeyList(AsUserObject(), animation.Get(), list.put()); FAILED(hr))
        return hr;
    *ppRet = list.Detach();
    return S_OK;
}

STDMETHODIMP CBone::CreateBone(BSTR Name, BYTE boneID, tagMatrix* matrixLocal, IBone** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    // Only a requested ID can be taken: the skeleton is not looked for
    // otherwise (a walk up the whole chain of bones).
    if (boneID != 0) {
        CTreeLockGuard lock;
        CSkeleton* skeleton = FindSkeleton();
        if (skeleton && skeleton->BoneAt(boneID))
            return E_FAIL;
    }
    return CreateBoneUnder(this, Name, boneID, matrixLocal, ppRet);
}

// ---- Posing ----

tagMatrix CBone::KeyTransformAtTime(ULONG time, IAnimation* animation) noexcept
{
    tagMatrix key = CMat4();
    if (ComPtr<IAnimKeyList> list = animation ? KeyListFor(animation) : nullptr)
        list->GetTransformByTime(time, &key);
    return key;
}

namespace {

// A bone of one posing walk: its world matrix and where its parent stands
// in the walk.
struct PoseNode {
    CBone* bone;
    size_t parent;
    CMat4 world;
};

// The bone behind a child, or null. Most children of bones are no bones
// (key lists, the local matrix, the joint); the classes found to be none are
// remembered for the walk, since the objects of a class share one type.
class CBoneFilter {
public:
    CBone* operator()(CUserObject* child) noexcept
    {
        CUserObject* cls = child->ClassObject();
        if (cls && std::find(notBones_, notBones_ + count_, cls) != notBones_ + count_)
            return nullptr;
        auto* bone = dynamic_cast<CBone*>(child);
        if (!bone && cls && count_ < std::size(notBones_))
            notBones_[count_++] = cls;
        return bone;
    }

private:
    CUserObject* notBones_[8];
    size_t count_ = 0;
};

// The walk's list; its memory stays with the thread for the next walk.
std::vector<PoseNode>& PoseScratch() noexcept
{
    thread_local std::vector<PoseNode> nodes;
    return nodes;
}

} // namespace

tagMatrix CBone::PoseKeyTransform(ULONG time, IAnimation* animation, CAnimation* record, float framesPerSec) noexcept
{
    // The animation's table finds this bone's list without a query when
    // both are this library's own; anything else takes the general path.
    if (record) {
        auto* list = dynamic_cast<CAnimKeyList*>(record->KeyListAt(id_));
        if (list && list->Parent() == this && list->BelongsTo(animation))
            return list->TransformAtTime(time, framesPerSec);
    }
    return KeyTransformAtTime(time, animation);
}

HRESULT CBone::Walk(ULONG time, IAnimation* animation, bool animated, const tagMatrix& parent, tagMatrix* entries,
                    ULONG* boneMap, LONG maxBones) noexcept
{
    CAnimation* record = animated ? AnimationRecord(animation) : nullptr;
    float framesPerSec = 0;
    if (record && FAILED(record->get_FPS(&framesPerSec)))
        record = nullptr;
    // One hold of the tree lock for the whole walk: the bones, their key
    // lists and the list of the walk stay as they are meanwhile.
    CTreeLockGuard lock;
    std::vector<PoseNode>& nodes = PoseScratch();
    nodes.clear();
    CBoneFilter boneOf;
    // Depth first, parents before children: the order in which bones with
    // one ID overwrite each other's entries stays that of a recursion.
    auto place = [&](CBone* bone, size_t parentIndex, const tagMatrix& parentWorld) -> HRESULT {
        CMat4 world = animated ? CMat4(bone->PoseKeyTransform(time, animation, record, framesPerSec)) : CMat4();
        world.Multiply(bone->LocalMatrix());
        world.Multiply(parentWorld);
        // Entry 0 is "no bone" and stays the identity; a bone that had to
        // make do with ID 0 (every other one taken) still places its children.
        if (bone->id_ != 0 && LONG(bone->id_) < maxBones) {
            entries[bone->id_] = world;
            boneMap[bone->id_] = 1;
        }
        try {
            nodes.push_back({bone, parentIndex, world});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    };
    if (HRESULT hr = place(this, 0, parent); FAILED(hr))
        return hr;
    size_t current = 0;
    CUserObject* child = FirstChild();
    for (;;) {
        CBone* bone = nullptr;
        while (child && !(bone = boneOf(child)))
            child = child->NextSibling();
        if (bone) {
            if (HRESULT hr = place(bone, current, nodes[current].world); FAILED(hr))
                return hr;
            current = nodes.size() - 1;
            child = bone->FirstChild();
            continue;
        }
        if (current == 0)
            return S_OK;
        child = nodes[current].bone->NextSibling();
        current = nodes[current].parent;
    }
}

STDMETHODIMP CBone::GetTransforms(ULONG Time, IAnimation* pAnim, tagMatrix* pmtxParent, tagMatrix* pmtxIn,
                                  ULONG* boneMap, LONG maxBones) noexcept
{
    if (!pmtxParent || !pmtxIn || !boneMap)
        return E_POINTER;
    ComPtr<IAnimation> animation;
    if (HRESULT hr = CheckOptionalObjectArgument(AsUserObject(), pAnim, animation); FAILED(hr))
        return hr;
    return Walk(Time, animation.Get(), true, *pmtxParent, pmtxIn, boneMap, maxBones);
}

STDMETHODIMP CBone::GetLocalTransforms(tagMatrix* pmtxParent, tagMatrix* pmtxIn, ULONG* boneMap, LONG maxBones) noexcept
{
    if (!pmtxParent || !pmtxIn || !boneMap)
        return E_POINTER;
    return Walk(0, nullptr, false, *pmtxParent, pmtxIn, boneMap, maxBones);
}

// ---- Names and registration ----

STDMETHODIMP CBone::SetName(LPCWSTR newVal) noexcept
{
    std::wstring unique;
    {
        CTreeLockGuard lock;
        CSkeleton* skeleton = FindSkeleton();
        if (!skeleton)
            return E_FAIL;
        try {
            unique = MakeUniqueNameWith(CutName(newVal),
                                        [&](std::wstring_view name) { return skeleton->HasBoneNamed(name, this); });
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return CModelObject::SetName(unique.c_str());
}

void CBone::OnRegistered() noexcept
{
    CModelObject::OnRegistered();
    CTreeLockGuard lock;
    CSkeleton* skeleton = FindSkeleton();
    if (!skeleton)
        return;
    if (!root_ || root_->IsExecutingUndoUnit() != S_OK) {
        if (const BYTE id = skeleton->ValidateOrAllocateID(id_, this); id != id_) {
            id_ = id;
            NoteBoneShapeChange();
        }
        try {
            CUserObject* parent = Parent();
            const std::wstring wanted = WantedOwnName();
            const auto taken = [&](std::wstring_view name) {
                if (skeleton->HasBoneNamed(name, this))
                    return true;
                CUserObject* sibling = parent ? parent->FindChildByName(name) : nullptr;
                return sibling && sibling != this;
            };
            // A free name is kept without a copy of it being made.
            const std::wstring_view own = CutName(wanted);
            if (!taken(own)) {
                if (own != Name())
                    RenameAmongSiblings(own);
            } else if (const std::wstring unique = UniqueNameAfterTaken(own, taken); unique != Name()) {
                RenameAmongSiblings(unique);
            }
        } catch (const std::bad_alloc&) {
            // The name stays as the sibling rule made it.
        }
    }
    skeleton->RegisterBone(this);
}

void CBone::OnUnregistered() noexcept
{
    CTreeLockGuard lock;
    if (registeredIn_)
        registeredIn_->UnregisterBone(this);
    CModelObject::OnUnregistered();
}

// ---- Hooks ----

HRESULT CBone::OnConstructed(CUserObject* parent, DWORD flags) noexcept
{
    CModelObject::OnConstructed(parent, flags);
    if (!root_ || root_->IsExecutingUndoUnit() == S_OK)
        return S_OK;
    CTreeLockGuard lock;
    // A new bone comes without children (a copied or loaded one with them):
    // what it makes is then not looked for first, and its matrix is the
    // child it makes.
    const bool fresh = !FirstChild();
    bool matrixMade;
    if (fresh) {
        CUserObject* cls = root_->LookupID(kClassMatrix4x4);
        ComPtr<IUserObject> child;
        matrixMade =
            cls && SUCCEEDED(CreateChildInternal(L"LocalMatrix", cls, nullptr, kCreateFromStream, child.put()));
        if (child)
            child.As(&localMatrix_);
    } else {
        matrixMade = SUCCEEDED(EnsureOwnChild(L"LocalMatrix", kClassMatrix4x4));
    }
    if (initialLocal_) {
        if (ComPtr<IMatrix4x4> child = MatrixChild())
            InitMatrixChild(child.Get(), *initialLocal_);
        initialLocal_.reset();
    }
    const bool jointMade = SUCCEEDED(EnsureOwnChild(L"Joint", kClassJoint));
    const HRESULT result = matrixMade && jointMade ? S_OK : E_FAIL;
    // A bone added to an animated character takes part in every animation.
    for (const ComPtr<IAnimation>& animation : CharacterAnimations(AsUserObject())) {
        if (fresh)
            AddBoneKeyListTo(this, animation.Get(), nullptr);
        else
            CreateBoneKeyList(AsUserObject(), animation.Get(), nullptr);
    }
    return result;
}

HRESULT CBone::OnChildMatrixChanged() noexcept
{
    if (root_)
        for (const wchar_t* name :
             {L"Length", L"x", L"y", L"z", L"rotatex", L"rotatey", L"rotatez", L"scalex", L"scaley", L"scalez"})
            root_->NotifyPropertyChangedByName(AsUserObject(), name);
    return S_OK;
}

HRESULT CBone::OnChildInserted(CUserObject* child) noexcept
{
    NoteBoneLinkChange(child);
    return CModelObject::OnChildInserted(child);
}

HRESULT CBone::OnChildRemoved(CUserObject* child) noexcept
{
    NoteBoneLinkChange(child);
    if (SameComObject(joint_.Get(), child->AsUserObject()))
        joint_ = nullptr;
    if (SameComObject(localMatrix_.Get(), child->AsUserObject()))
        localMatrix_ = nullptr;
    return CModelObject::OnChildRemoved(child);
}

void CBone::ReleaseObjectRefs() noexcept
{
    joint_ = nullptr;
    localMatrix_ = nullptr;
    CModelObject::ReleaseObjectRefs();
}

} // namespace kinovane
