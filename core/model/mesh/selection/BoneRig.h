// The bones that automatic vertex assignment weighs: their IDs and hierarchy
// in depth-first pre-order and their rest-pose positions by bone ID.
#pragma once

#include "Kinovane_h.h"
#include "math/Math3d.h"

#include <vector>

namespace kinovane {

struct CBoneRig {
    static constexpr size_t kMaxBones = 256;

    struct Bone {
        BYTE id = 0;
        int parent = -1;           // index in `bones`; -1 for a top-level bone
        std::vector<int> children; // indices in `bones`, in child order
    };

    // Appends a bone under `parent` (an index, or -1) and returns its index.
    int AddBone(BYTE id, int parent);
    const CVec3& Position(BYTE id) const noexcept { return positions[id]; }

    std::vector<Bone> bones;    // parents before their children, siblings in order
    CVec3 positions[kMaxBones]; // by bone ID; the origin for IDs without a bone
};

// The bones under `skeleton` (children deriving from Bone, with an "ID" of 1
// to 255; a child without one is skipped with its subtree), at most 256, and
// their positions from the translation rows of the skeleton's rest pose
// (BuildLocalTransformList; its failure is returned).
HRESULT ReadBoneRig(IUserObject* skeleton, ISkeleton* pose, CBoneRig& rig) noexcept;

} // namespace kinovane
