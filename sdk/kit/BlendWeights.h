// Bone influences of a vertex as the character keeps them: at most four,
// heaviest first, the fourth weight implicit (one less the other three).
// Readers gather a file's influences here before they make the vertex.
#pragma once

#include "Kinovane_h.h"

#include <cstddef>

namespace kinovane::kit {

struct BlendWeights {
    int bone[4] = {}; // the reader's own bone numbers
    float weight[4] = {};
    int count = 0;
};

// Places (bone, weight) by decreasing weight; with four held, a lighter
// influence than all of them is dropped, else the lightest makes room.
void InsertBlendWeight(BlendWeights& weights, int bone, float weight) noexcept;

// The influences into the vertex: matrixIndex from `boneIds` (indexed by
// the reader's bone number; 0 for one beyond it), blend0 to blend2 the
// first three weights.
void StoreBlendWeights(const BlendWeights& weights, const unsigned char* boneIds, std::size_t boneCount,
                       tagVornVertex& vertex) noexcept;

} // namespace kinovane::kit
