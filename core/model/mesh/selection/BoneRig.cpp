/*
 * Fills a rig in two passes: the rest pose gives a table of positions indexed by bone ID, then a
 * depth-first walk of the object tree appends the accepted bones. Each index returned by AddBone
 * becomes the parent of the next level down, so a parent precedes its children in the list.
 */
#include "mesh/selection/BoneRig.h"

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "model/ModelClassIDs.h"

namespace kinovane {

namespace {

bool IsBone(IUserObject* object) noexcept
{
    ComPtr<IBone> bone;
    return object->DerivesFromID(kClassBone) == S_OK || SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(bone.put())));
}

void AddChildBones(IUserObject* parentObject, int parent, CBoneRig& rig)
{
    ComPtr<IUserObject> child;
    for (HRESULT hr = parentObject->GetFirstChild(child.put()); hr == S_OK && child;) {
        if (rig.bones.size() >= CBoneRig::kMaxBones)
            return;
        LONG id = 0;
        // ID 0 is refused because a vertex's matrixIndex uses 0 for an empty slot; 255 is the most
        // a BYTE holds.
        if (IsBone(child.Get()) && SUCCEEDED(child->GetValueLongByName(L"ID", &id)) && id >= 1 && id <= 255)
            AddChildBones(child.Get(), rig.AddBone(BYTE(id), parent), rig);
        ComPtr<IUserObject> next;
        hr = child->GetNextSibling(next.put());
        child = std::move(next);
    }
}

} // namespace

int CBoneRig::AddBone(BYTE id, int parent)
{
    const int index = int(bones.size());
    bones.push_back(Bone{id, parent, {}});
    if (parent >= 0)
        bones[size_t(parent)].children.push_back(index);
    return index;
}

HRESULT ReadBoneRig(IUserObject* skeleton, ISkeleton* pose, CBoneRig& rig) noexcept
{
    if (!skeleton || !pose)
        return E_INVALIDARG;
    return ComBoundary([&] {
        std::vector<tagMatrix> list(CBoneRig::kMaxBones, CMat4());
        std::vector<ULONG> used(CBoneRig::kMaxBones, 0);
        // A pose that fails returns here, before the rig is touched, so the caller's rig keeps its
        // former content.
        if (HRESULT hr = pose->BuildLocalTransformList(list.data(), used.data(), LONG(list.size())); FAILED(hr))
            return hr;
        for (size_t id = 0; id < CBoneRig::kMaxBones; ++id)
            rig.positions[id].Set(list[id].m[12], list[id].m[13], list[id].m[14]);
        rig.bones.clear();
        rig.bones.reserve(CBoneRig::kMaxBones);
        AddChildBones(skeleton, -1, rig);
        return S_OK;
    });
}

} // namespace kinovane
