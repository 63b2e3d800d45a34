// How the animation objects reach the rest of a character through its object
// tree: the skeleton, its bones and their bone IDs, the key lists of a bone,
// the animations of the animation folder and the default mesh. Bones are found
// by class ("Bone" and what derives from it) and their bone ID is read as
// their "ID" value, so that any bone implementation that serves that value
// takes part.
#pragma once

#include "Kinovane_h.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"

#include <utility>
#include <vector>

namespace kinovane {

class CUserObject;

// The first child of `parent` whose class is or derives from `classID`.
ComPtr<IUserObject> FirstChildDerivedFrom(IUserObject* parent, DWORD classID) noexcept;
// Every direct child of `parent` whose class is or derives from `classID`.
std::vector<ComPtr<IUserObject>> ChildrenDerivedFrom(IUserObject* parent, DWORD classID);

// The skeleton of the character that `object` belongs to: the first child of
// the root deriving from "Skeleton"; null when there is none.
ComPtr<IUserObject> FindSkeleton(IUserObject* object) noexcept;

// The bone ID of a bone (1 to 255; 0 is no bone). False when the object does
// not serve an "ID" value that converts to a byte.
bool ReadBoneID(IUserObject* bone, BYTE* id) noexcept;

// Every bone below the skeleton with its bone ID, in pre-order.
std::vector<std::pair<BYTE, ComPtr<IUserObject>>> SkeletonBones(IUserObject* skeleton);
// The bone of the skeleton with that ID; null when none.
ComPtr<IUserObject> FindBoneByID(IUserObject* skeleton, BYTE id);

// The animation key list among the bone's children that belongs to the
// animation; null when the bone has none.
ComPtr<IAnimKeyList> FindBoneKeyList(IUserObject* bone, IAnimation* animation);

// A new animation key list as the bone's last child, bound to the animation
// and sized to its frames; an existing one for the animation is returned
// instead.
HRESULT CreateBoneKeyList(IUserObject* bone, IAnimation* animation, IAnimKeyList** out) noexcept;
// A new animation key list as the bone's last child, without looking for
// one the bone may have: for a caller that knows it has none.
HRESULT AddBoneKeyList(IUserObject* bone, IAnimation* animation, IAnimKeyList** out) noexcept;
// The same for the bone's own record (a bone's construction), without
// finding the record through the tree's root first.
HRESULT AddBoneKeyListTo(CUserObject* bone, IAnimation* animation, IAnimKeyList** out) noexcept;

// During a merge into `self`'s tree: whether the source's animation `theirs`
// (of the merged tree) is mapped to `ours`. Key lists of the same animation
// are the same list.
bool MergedAnimationIs(CUserObject& self, IAnimation* theirs, IAnimation* ours) noexcept;

// The animations in the character's animation folder.
std::vector<ComPtr<IAnimation>> CharacterAnimations(IUserObject* object);

// The default mesh of the character's model (the first mesh of its mesh
// folder); null without a model or mesh.
ComPtr<IUserObject> FindDefaultMesh(IUserObject* object) noexcept;

} // namespace kinovane
