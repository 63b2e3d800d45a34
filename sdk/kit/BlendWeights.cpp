/*
 * Sorts a vertex's bone influences into four slots as they arrive, then writes the held ones into
 * the vertex through a table from bone number to ID.
 */
#include "BlendWeights.h"

namespace kinovane::kit {

void InsertBlendWeight(BlendWeights& weights, int bone, float weight) noexcept
{
    int at = weights.count;
    // Only a strictly lighter entry gives way, so equal weights stay in order of arrival.
    while (at > 0 && weights.weight[at - 1] < weight)
        --at;
    if (at >= 4)
        return;
    // With two held, the shift starts at free slot 2; with four, it starts at 3 and overwrites the
    // lightest.
    const int last = weights.count < 4 ? weights.count : 3;
    for (int i = last; i > at; --i) {
        weights.bone[i] = weights.bone[i - 1];
        weights.weight[i] = weights.weight[i - 1];
    }
    weights.bone[at] = bone;
    weights.weight[at] = weight;
    if (weights.count < 4)
        ++weights.count;
}

void StoreBlendWeights(const BlendWeights& weights, const unsigned char* boneIds, std::size_t boneCount,
                       tagVornVertex& vertex) noexcept
{
    float* blends[3] = {&vertex.blend0, &vertex.blend1, &vertex.blend2};
    for (int i = 0; i < 4; ++i) {
        const bool held = i < weights.count && weights.bone[i] >= 0 && std::size_t(weights.bone[i]) < boneCount;
        vertex.matrixIndex[i] = held ? boneIds[weights.bone[i]] : 0;
        if (i < 3)
            *blends[i] = held ? weights.weight[i] : 0.0f;
    }
}

} // namespace kinovane::kit
