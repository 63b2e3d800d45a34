#include "anim/AnimTree.h"

#include "com/BestEffort.h"
#include "com/TypeInfo.h"
#include "model/ChildCreation.h"
#include "model/ModelClassIDs.h"
#include "skeleton/Skeleton.h"
#include "tree/Locks.h"
#include "tree/UserObject.h"

namespace kinovane {

ComPtr<IUserObject> FirstChildDerivedFrom(IUserObject* parent, DWORD classID) noexcept
{
    ComPtr<IUserObject> child;
    if (parent)
        parent->GetFirstChildByDerivedClassID(classID, child.put());
    return child;
}

std::vector<ComPtr<IUserObject>> ChildrenDerivedFrom(IUserObject* parent, DWORD classID)
{
    std::vector<ComPtr<IUserObject>> found;
    ComPtr<IUserObject> child = FirstChildDerivedFrom(parent, classID);
    while (child) {
        found.push_back(child);
        ComPtr<IUserObject> next;
        child->GetNextByDerivedClassID(classID, next.put());
        child = next;
    }
    return found;
}

namespace {

ComPtr<IUserObject> RootObject(IUserObject* object) noexcept
{
    ComPtr<IUserClassRoot> root;
    ComPtr<IUserObject> top;
    if (object && SUCCEEDED(object->GetRoot(root.put())) && root)
        root.As(&top);
    return top;
}

void CollectBones(IUserObject* parent, std::vector<std::pair<BYTE, ComPtr<IUserObject>>>& out)
{
    for (const ComPtr<IUserObject>& bone : ChildrenDerivedFrom(parent, kClassBone)) {
        BYTE id = 0;
        if (ReadBoneID(bone.Get(), &id))
            out.emplace_back(id, bone);
        CollectBones(bone.Get(), out);
    }
}

} // namespace

ComPtr<IUserObject> FindSkeleton(IUserObject* object) noexcept
{
    return FirstChildDerivedFrom(RootObject(object).Get(), kClassSkeleton);
}

bool ReadBoneID(IUserObject* bone, BYTE* id) noexcept
{
    if (!bone || !id)
        return false;
    // A native bone answers through its own interface: the same ID as its
    // automation property, without looking the name up and invoking it
    // through the type library (about a microsecond under Wine, paid by
    // every key list as it joins its animation).
    if (ComPtr<IBone> native; SUCCEEDED(bone->QueryInterface(IID_PPV_ARGS(native.put()))) && native)
        return SUCCEEDED(native->get_ID(id));
    VARIANT value;
    VariantInit(&value);
    // Other bones answer through their automation interface, without the
    // value events of a by-name read, or through their "ID" value.
    ComPtr<IDispatch> automation;
    if (FAILED(bone->QueryInterface(IID_PPV_ARGS(automation.put()))) ||
        FAILED(GetPropertyByDispatch(automation.Get(), L"ID", &value))) {
        VariantClear(&value);
        if (FAILED(bone->GetValueByName(L"ID", &value)))
            return false;
    }
    const HRESULT hr = VariantChangeType(&value, &value, 0, VT_UI1);
    if (SUCCEEDED(hr))
        *id = V_UI1(&value);
    VariantClear(&value);
    return SUCCEEDED(hr);
}

std::vector<std::pair<BYTE, ComPtr<IUserObject>>> SkeletonBones(IUserObject* skeleton)
{
    std::vector<std::pair<BYTE, ComPtr<IUserObject>>> bones;
    if (!skeleton)
        return bones;
    // The walk visits every child of every bone, key lists of every
    // animation among them: the skeleton keeps what it found until a bone
    // changes, so that adding animations does not walk them all again.
    auto* record = dynamic_cast<CSkeleton*>(skeleton);
    {
        CTreeLockGuard lock;
        if (record && record->KeptBones(bones))
            return bones;
    }
    const uint64_t stamp = BoneShapeStamp();
    CollectBones(skeleton, bones);
    if (record)
        record->KeepBones(bones, stamp);
    return bones;
}

ComPtr<IUserObject> FindBoneByID(IUserObject* skeleton, BYTE id)
{
    for (auto& [boneID, bone] : SkeletonBones(skeleton))
        if (boneID == id)
            return bone;
    return nullptr;
}

ComPtr<IAnimKeyList> FindBoneKeyList(IUserObject* bone, IAnimation* animation)
{
    // Walked in place: posing asks this for every bone of every drawn frame.
    for (ComPtr<IUserObject> child = FirstChildDerivedFrom(bone, kClassAnimKeyList); child;) {
        ComPtr<IAnimKeyList> list;
        ComPtr<IAnimation> owner;
        if (SUCCEEDED(child.As(&list)) && SUCCEEDED(list->get_Animation(owner.put())) && animation &&
            SameComObject(owner.Get(), animation))
            return list;
        ComPtr<IUserObject> next;
        child->GetNextByDerivedClassID(kClassAnimKeyList, next.put());
        child = next;
    }
    return nullptr;
}

HRESULT CreateBoneKeyList(IUserObject* bone, IAnimation* animation, IAnimKeyList** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!bone || !animation)
        return E_INVALIDARG;
    if (ComPtr<IAnimKeyList> list = FindBoneKeyList(bone, animation)) {
        if (out)
            *out = list.Detach();
        return S_OK;
    }
    return AddBoneKeyList(bone, animation, out);
}

HRESULT AddBoneKeyList(IUserObject* bone, IAnimation* animation, IAnimKeyList** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!bone || !animation)
        return E_INVALIDARG;
    CUserObject* record = nullptr;
    if (ComPtr<IUserClassRoot> root; SUCCEEDED(bone->GetRoot(root.put())) && root)
        if (auto* classRoot = dynamic_cast<CUserClassRoot*>(root.Get()))
            record = classRoot->FindObject(bone);
    return AddBoneKeyListTo(record, animation, out);
}

HRESULT AddBoneKeyListTo(CUserObject* record, IAnimation* animation, IAnimKeyList** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!record || !animation)
        return E_FAIL;
    // The list knows its animation before its construction, which makes
    // its tracks as long as the animation: both are part of its creation.
    auto prepare = [&](CUserObject* instance) {
        if (ComPtr<IAnimKeyList> made; SUCCEEDED(instance->QueryInterface(IID_PPV_ARGS(made.put()))))
            BestEffort(made->putref_Animation(animation));
    };
    ComPtr<IUserObject> made;
    if (HRESULT hr = CreateChildWithState(record, kClassAnimKeyList, L"", prepare, made); FAILED(hr))
        return hr;
    ComPtr<IAnimKeyList> list;
    if (HRESULT hr = made.As(&list); FAILED(hr)) {
        record->AsUserObject()->RemoveChild(made.Get());
        return hr;
    }
    if (out)
        *out = list.Detach();
    return S_OK;
}

bool MergedAnimationIs(CUserObject& self, IAnimation* theirs, IAnimation* ours) noexcept
{
    ComPtr<IUserObject> theirObject;
    DWORD theirID = 0;
    if (!theirs || !ours || FAILED(theirs->QueryInterface(IID_PPV_ARGS(theirObject.put()))) ||
        FAILED(theirObject->GetID(&theirID)))
        return false;
    CUserObject* mapped = nullptr;
    if (FAILED(self.ResolveObjectID(theirID, &mapped)) || !mapped)
        return false;
    return SameComObject(mapped->AsUserObject(), ours);
}

std::vector<ComPtr<IAnimation>> CharacterAnimations(IUserObject* object)
{
    std::vector<ComPtr<IAnimation>> animations;
    ComPtr<IUserObject> folder = FirstChildDerivedFrom(RootObject(object).Get(), kClassAnimationFolder);
    for (const ComPtr<IUserObject>& child : ChildrenDerivedFrom(folder.Get(), kClassAnimation)) {
        ComPtr<IAnimation> animation;
        if (SUCCEEDED(child.As(&animation)))
            animations.push_back(animation);
    }
    return animations;
}

ComPtr<IUserObject> FindDefaultMesh(IUserObject* object) noexcept
{
    ComPtr<IUserObject> modelObject = FirstChildDerivedFrom(RootObject(object).Get(), kClassModel);
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    ComPtr<IUserObject> meshObject;
    if (modelObject && SUCCEEDED(modelObject.As(&model)) && SUCCEEDED(model->GetDefaultMesh(mesh.put())) && mesh)
        mesh.As(&meshObject);
    return meshObject;
}

} // namespace kinovane
