// BoneSource.h - the rest pose of a skeleton, as the mesh's automatic bone
// assignment reads it. A skeleton object answers this interface; the bone
// hierarchy itself is read from the object tree (the skeleton's children
// that derive from Bone, with their "ID" values).
#pragma once

#include "Kinovane_h.h"

struct IBoneSource : public IUnknown {
    // Fills list[0 .. maxBones - 1] with the rest-pose world matrices by bone
    // ID (identity for IDs without a bone) and sets boneMap[ID] to 1 for the
    // IDs in use; boneMap[0] is 1 and list[0] the identity.
    virtual HRESULT STDMETHODCALLTYPE BuildLocalTransformList(tagMatrix* list, ULONG* boneMap, LONG maxBones) = 0;
};

__CRT_UUID_DECL(IBoneSource, 0x3dd2db1a, 0xbaa4, 0x4aef, 0x8e, 0xca, 0x36, 0x53, 0x0d, 0xcc, 0x07, 0xa1)
