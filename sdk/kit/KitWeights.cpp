/*
 * Reads and edits the four bone influences of a vertex record and blends a point by such
 * influences. Only three weights are stored; GetBlendWeight derives the fourth each time, and the
 * insertion and the dominant bone search read through it. SkinVertex takes bare arrays instead and
 * works out the remainder itself.
 */
#include "KitWeights.h"

#include "KitMath.h"

#include <utility>

namespace kinovane::kit {

namespace {

// Any index other than 0 or 1 ends at blend2, so callers check the range first.
float& StoredWeight(tagVornVertex& record, int i) noexcept
{
    return i == 0 ? record.blend0 : i == 1 ? record.blend1 : record.blend2;
}

float StoredWeight(const tagVornVertex& record, int i) noexcept
{
    const float weights[3] = {record.blend0, record.blend1, record.blend2};
    return weights[i];
}

} // namespace

float GetBlendWeight(const tagVornVertex& record, int i) noexcept
{
    if (i >= 0 && i < 3)
        return StoredWeight(record, i);
    if (i != 3 || record.matrixIndex[3] == 0)
        return 0.0f;
    float used = 0.0f;
    for (int slot = 0; slot < 3; ++slot)
        if (record.matrixIndex[slot] != 0)
            used += StoredWeight(record, slot);
    return 1.0f - used;
}

void SetBlendWeight(tagVornVertex& record, int i, float weight) noexcept
{
    if (i >= 0 && i < 3)
        StoredWeight(record, i) = weight;
}

int InsertBlendWeight(tagVornVertex& record, BYTE bone, float weight) noexcept
{
    // All four weights are read before any is written, because the derived fourth one changes as
    // soon as the others do.
    std::pair<BYTE, float> pairs[4];
    for (int i = 0; i < 4; ++i)
        pairs[i] = {record.matrixIndex[i], GetBlendWeight(record, i)};
    // Stops at the first empty or lighter slot; an equal weight stays ahead of the new one.
    // Inserting 0.3 into {0.6, 0.1} gives slot 1 and the order 0.6, 0.3, 0.1.
    int slot = 0;
    while (slot < 4 && pairs[slot].first != 0 && pairs[slot].second >= weight)
        ++slot;
    if (slot == 4)
        return -1;
    // Runs from the back so that each pair is copied before it is overwritten; the pair in slot 3
    // drops out.
    for (int i = 3; i > slot; --i)
        pairs[i] = pairs[i - 1];
    pairs[slot] = {bone, weight};
    for (int i = 0; i < 4; ++i) {
        record.matrixIndex[i] = pairs[i].first;
        // Slot 3's weight stays implicit.
        SetBlendWeight(record, i, pairs[i].second);
    }
    return slot;
}

BYTE GetDominantBone(const tagVornVertex& record) noexcept
{
    BYTE bone = 0;
    float best = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float weight = GetBlendWeight(record, i);
        if (weight > best) {
            best = weight;
            bone = record.matrixIndex[i];
        }
    }
    return bone;
}

tagVertex3d SkinVertex(const tagVertex3d& point, const BYTE bones[4], const float weights[3],
                       const tagMatrix* matrices) noexcept
{
    tagVertex3d out{0, 0, 0};
    auto add = [&](BYTE bone, float weight) {
        tagVertex3d moved;
        Matrix4TransformPoint(matrices[bone].m, point.x, point.y, point.z, &moved.x, &moved.y, &moved.z);
        out.x += weight * moved.x;
        out.y += weight * moved.y;
        out.z += weight * moved.z;
    };
    // Counts only the weights really applied, so the share of a skipped slot passes to the fourth
    // bone and the total stays 1.
    float used = 0.0f;
    for (int i = 0; i < 3; ++i)
        if (bones[i] != 0 && weights[i] != 0.0f) {
            add(bones[i], weights[i]);
            used += weights[i];
        }
    // The test is exact: a tiny rest left by rounding still reads the matrix of bones[3], even
    // when that is bone 0.
    if (const float rest = 1.0f - used; rest != 0.0f)
        add(bones[3], rest);
    return out;
}

} // namespace kinovane::kit
