/*
 * Edits and reports the bone weights of selected vertices. A vertex has four slots, each pairing a
 * bone index with a weight, and index 0 marks an empty slot. A WeightTarget chooses slots by a
 * subset's bone, a fixed channel or any channel, and its bounds filter by weight.
 * HighlightedVertices finds the vertices a target covers; AssignWeights and ApplyDraggedWeight
 * work out new weights in a WeightSnapshot and then copy them to the vertices. A drag also needs a
 * start snapshot that covers all vertices, because each step is computed from it. CountInfluences
 * sums up the weights per bone.
 */
#include "commands/WeightAssignment.h"

#include "mesh/MeshRecords.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

bool Selected(const tagVornVertex& vertex) noexcept
{
    return (vertex.flags & kElementSelected) != 0;
}

// Only the indices decide this; the blend values may hold anything.
bool Unassigned(const tagVornVertex& vertex) noexcept
{
    return !vertex.matrixIndex[0] && !vertex.matrixIndex[1] && !vertex.matrixIndex[2] && !vertex.matrixIndex[3];
}

// The first slot holding the bone, or -1.
int SlotOf(const tagVornVertex& vertex, BYTE bone) noexcept
{
    // Searching for bone 0 finds the first empty slot, which AssignWeights uses to place a new
    // bone.
    for (int slot = 0; slot < 4; ++slot)
        if (vertex.matrixIndex[slot] == bone)
            return slot;
    return -1;
}

std::array<float, 4> WeightsOf(const tagVornVertex& vertex) noexcept
{
    return {GetVertexWeight(vertex, 0), GetVertexWeight(vertex, 1), GetVertexWeight(vertex, 2),
            GetVertexWeight(vertex, 3)};
}

// The fourth weight is not stored: only the first three slots have a blend field here, and slot 3
// is read through GetVertexWeight.
void StoreBlends(tagVornVertex& vertex, const std::array<float, 4>& weights) noexcept
{
    vertex.blend0 = weights[0];
    vertex.blend1 = weights[1];
    vertex.blend2 = weights[2];
}

void SetBlend(tagVornVertex& vertex, int slot, float value) noexcept
{
    if (slot == 0)
        vertex.blend0 = value;
    else if (slot == 1)
        vertex.blend1 = value;
    else if (slot == 2)
        vertex.blend2 = value;
}

// The snapshot entry of vertex v, taken from the vertex when the snapshot
// does not cover it.
std::array<float, 4>& EntryOf(WeightSnapshot& snapshot, const tagVornVertex* vertices, LONG v)
{
    if (snapshot.size() <= size_t(v))
        snapshot.resize(size_t(v) + 1, {0, 0, 0, 0});
    // The entry is read again from the vertex on each call, so an edit starts from the weights the
    // vertex has now.
    snapshot[size_t(v)] = WeightsOf(vertices[v]);
    return snapshot[size_t(v)];
}

// GetVertexWeight without the call for the stored slots: highlights are
// recomputed at every paint of the view.
float SlotWeight(const tagVornVertex& vertex, int slot) noexcept
{
    return slot == 0   ? vertex.blend0
           : slot == 1 ? vertex.blend1
           : slot == 2 ? vertex.blend2
                       : GetVertexWeight(vertex, 3);
}

bool HighlightsVertex(const tagVornVertex& vertex, const WeightTarget& target) noexcept
{
    if (target.subset) {
        // Bone 0 as the subset means the vertices without any bone; they have no weight to test,
        // so the bounds are not applied.
        if (target.subsetBone == 0)
            return Unassigned(vertex);
        const int slot = SlotOf(vertex, target.subsetBone);
        return slot >= 0 && target.bounds.Pass(GetVertexWeight(vertex, slot));
    }
    if (target.channel == kAnyChannel) {
        // Any slot with a bone whose weight is within the bounds.
        for (int slot = 0; slot < 4; ++slot)
            if (vertex.matrixIndex[slot] && target.bounds.Pass(GetVertexWeight(vertex, slot)))
                return true;
        return false;
    }
    const int slot = std::clamp(target.channel, 0, 3);
    return vertex.matrixIndex[slot] != 0 && target.bounds.Pass(SlotWeight(vertex, slot));
}

// SetSlotWeight, inlined into the per-vertex loops of a drag where the slot is
// a constant.
[[gnu::always_inline]] inline void SetSlotWeightInline(std::array<float, 4>& weights, int slot, float weight,
                                                       bool adjust) noexcept
{
    // A slot outside 0 to 3, such as the -1 of a failed search, leaves the weights alone.
    if (slot < 0 || slot > 3)
        return;
    weights[size_t(slot)] = weight;
    if (!adjust)
        return;
    // The same sums and quotients in the same order for every slot, without
    // a branch per slot: the brush and the gradient bar call this per vertex.
    float others = 0;
    // The other slots share what the new weight leaves, in their old proportions. With {0.5, 0.3,
    // 0.2, 0} and slot 0 set to 0.8, the others sum to 0.5 and 0.2 is left, so they become 0.12,
    // 0.08 and 0.
    for (int i = 0; i < 4; ++i)
        others += i != slot ? weights[size_t(i)] : 0.0f;
    const float rest = 1 - weight;
    for (int i = 0; i < 4; ++i)
        if (i != slot)
            weights[size_t(i)] = others > 0 ? weights[size_t(i)] * rest / others : 0.0f;
}

} // namespace

WeightSnapshot TakeWeightSnapshot(const tagVornVertex* vertices, LONG count)
{
    WeightSnapshot snapshot;
    // A negative count would turn into a huge size_t, so it is raised to 0 first.
    snapshot.reserve(size_t(std::max<LONG>(count, 0)));
    for (LONG v = 0; v < count; ++v)
        snapshot.push_back(WeightsOf(vertices[v]));
    return snapshot;
}

// Folds later slots of a bone into its first one. Bones {5, 7, 5, 0} with weights {0.2, 0.3, 0.4,
// 0.1} become {5, 7, 0, 0} with 0.6 in slot 0 and 0 in slot 2. Returns whether anything was
// merged.
bool MergeDuplicateSlots(tagVornVertex& vertex) noexcept
{
    std::array<float, 4> weights = WeightsOf(vertex);
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
        const BYTE bone = vertex.matrixIndex[k];
        // Empty slots all hold 0 and must not be taken for duplicates of each other.
        if (!bone)
            continue;
        for (int j = k + 1; j < 4; ++j) {
            if (vertex.matrixIndex[j] != bone)
                continue;
            weights[size_t(k)] += weights[size_t(j)];
            weights[size_t(j)] = 0;
            vertex.matrixIndex[j] = 0;
            SetBlend(vertex, j, 0);
            changed = true;
        }
        if (changed)
            SetBlend(vertex, k, weights[size_t(k)]);
    }
    return changed;
}

std::vector<USHORT> HighlightedVertices(const tagVornVertex* vertices, LONG count, const WeightTarget& target)
{
    std::vector<USHORT> highlighted;
    if (count <= 0)
        return highlighted;
    // Recomputed at every paint of the view: one allocation, and a fixed
    // stored slot (the usual case) tested without choosing it per vertex.
    highlighted.reserve(size_t(count));
    // -1 stands for a target whose slot differs between vertices. It takes the general loop below,
    // as does slot 3, which has no blend field to point at.
    const int slot = target.subset || target.channel == kAnyChannel ? -1 : std::clamp(target.channel, 0, 3);
    if (slot >= 0 && slot < 3) {
        const float tagVornVertex::*blend = slot == 0   ? &tagVornVertex::blend0
                                            : slot == 1 ? &tagVornVertex::blend1
                                                        : &tagVornVertex::blend2;
        const WeightBounds bounds = target.bounds;
        for (LONG v = 0; v < count; ++v) {
            const tagVornVertex& vertex = vertices[v];
            if (Selected(vertex) && vertex.matrixIndex[slot] && bounds.Pass(vertex.*blend))
                highlighted.push_back(USHORT(v));
        }
        return highlighted;
    }
    for (LONG v = 0; v < count; ++v)
        if (Selected(vertices[v]) && HighlightsVertex(vertices[v], target))
            highlighted.push_back(USHORT(v));
    return highlighted;
}

// Averages over slots, not vertices: with any channel, a vertex with three bones adds three
// weights. Vertices highlighted as unassigned have no bone in any slot, so for them the result is
// 0.
float AverageTargetWeight(const tagVornVertex* vertices, const std::vector<USHORT>& highlighted,
                          const WeightTarget& target) noexcept
{
    double sum = 0;
    LONG counted = 0;
    for (USHORT v : highlighted) {
        const tagVornVertex& vertex = vertices[v];
        for (int slot = 0; slot < 4; ++slot) {
            const BYTE bone = vertex.matrixIndex[slot];
            bool take = false;
            if (target.subset && target.subsetBone)
                take = bone == target.subsetBone;
            else if (target.channel == kAnyChannel)
                take = bone != 0;
            else
                take = slot == target.channel && bone != 0;
            if (take) {
                sum += GetVertexWeight(vertex, slot);
                ++counted;
            }
        }
    }
    return counted ? float(sum / counted) : 0.0f;
}

void SetSlotWeight(std::array<float, 4>& weights, int slot, float weight, bool adjust) noexcept
{
    SetSlotWeightInline(weights, slot, weight, adjust);
}

std::vector<USHORT> AssignWeights(tagVornVertex* vertices, LONG count, WeightSnapshot& snapshot,
                                  const WeightAssignment& assignment)
{
    std::vector<USHORT> notAssigned;
    const int what = assignment.what;
    if (!what || !vertices)
        return notAssigned;
    const WeightTarget& target = assignment.target;
    const BYTE bone = assignment.bone;
    const int channel = std::clamp(target.channel, 0, kAnyChannel);
    float weight = assignment.weight;
    // Above 1 the share left for the other slots would be negative, and so would their weights.
    if (assignment.adjustOthers && weight > 1)
        weight = 1;
    for (LONG v = 0; v < count; ++v) {
        tagVornVertex& vertex = vertices[v];
        if (!Selected(vertex))
            continue;
        std::array<float, 4>& p = EntryOf(snapshot, vertices, v);
        // Stays -1 when no slot fits, and the vertex then keeps its bones and weights.
        int slot = -1;
        if (target.subset && target.subsetBone == 0) {
            // An unassigned vertex takes the bone in slot 0 and the weight there alone; the other
            // three weights are cleared whatever adjustOthers says.
            if (Unassigned(vertex)) {
                if (what & kPutBone)
                    vertex.matrixIndex[0] = bone;
                if (what & kSetWeight)
                    p = {weight, 0, 0, 0};
            }
        } else {
            if (target.subset)
                slot = SlotOf(vertex, target.subsetBone);
            else if (bone && channel == kAnyChannel) {
                // The bone's own slot comes first, then the first empty one. With bones {3, 9, 0,
                // 0}, bone 9 goes to slot 1 and bone 4 to slot 2; with {3, 9, 2, 1} there is no
                // room for bone 4 and the vertex is reported to the caller.
                slot = SlotOf(vertex, bone);
                if (slot < 0)
                    slot = SlotOf(vertex, 0);
                if (slot < 0)
                    notAssigned.push_back(USHORT(v));
            } else if (bone) {
                // A slot that already holds the bone wins over the chosen channel, so the vertex
                // does not get the same bone twice.
                slot = SlotOf(vertex, bone);
                if (slot < 0)
                    slot = channel;
            } else if (channel != kAnyChannel)
                slot = channel;
            // The bounds test the weight the slot has before the change. A vertex that fails here
            // is left alone but is not reported as not assigned.
            if (slot >= 0 && target.bounds.Pass(GetVertexWeight(vertex, slot))) {
                // Bone 0 with a fixed channel or a subset bone empties the slot.
                if (what & kPutBone)
                    vertex.matrixIndex[slot] = bone;
                if (what & kSetWeight)
                    SetSlotWeight(p, slot, weight, assignment.adjustOthers);
            }
        }
        if (what & kSetWeight)
            StoreBlends(vertex, p);
    }
    return notAssigned;
}

void ApplyDraggedWeight(tagVornVertex* vertices, LONG count, const WeightSnapshot& start, WeightSnapshot& snapshot,
                        const std::vector<USHORT>& highlighted, const WeightTarget& target, float x, bool adjust)
{
    // Unassigned vertices and any channel give no single slot to drag, and a start snapshot
    // shorter than the mesh could not be indexed by vertex. In these cases nothing changes.
    if ((target.subset && target.subsetBone == 0) || (!target.subset && target.channel == kAnyChannel) ||
        start.size() < size_t(std::max<LONG>(count, 0)))
        return;
    // Only the highlighted vertices change during a drag, so only their
    // entries go back to the start: each step costs the vertices it moves.
    if (snapshot.size() != start.size())
        snapshot = start;
    if (!target.subset) {
        // A fixed channel: the slot is the same for every vertex and is made
        // a constant, so each step is one pass of plain arithmetic over the
        // vertices it moves, with no choice of slot inside it.
        const auto drag = [&]<int kSlot>() {
            for (USHORT v : highlighted) {
                // The highlight list may name vertices beyond the current count; they are skipped.
                if (LONG(v) >= count)
                    continue;
                std::array<float, 4>& p = snapshot[v];
                // Each step starts again from the weights at the start of the drag. If {0.5, 0.5,
                // 0, 0} has slot 0 dragged to 1, slot 1 drops to 0; going on to 0.6 from there
                // would leave it at 0, while from the start it gets its 0.4 back.
                p = start[v];
                SetSlotWeightInline(p, kSlot, x, adjust);
                StoreBlends(vertices[v], p);
            }
        };
        switch (std::clamp(target.channel, 0, 3)) {
        case 0:
            drag.template operator()<0>();
            break;
        case 1:
            drag.template operator()<1>();
            break;
        case 2:
            drag.template operator()<2>();
            break;
        default:
            drag.template operator()<3>();
            break;
        }
        return;
    }
    for (USHORT v : highlighted) {
        if (LONG(v) >= count)
            continue;
        tagVornVertex& vertex = vertices[v];
        std::array<float, 4>& p = snapshot[v];
        p = start[v];
        const int slot = target.subset ? SlotOf(vertex, target.subsetBone) : std::clamp(target.channel, 0, 3);
        // A vertex that does not hold the subset's bone only gets its starting weights back.
        if (slot >= 0)
            SetSlotWeight(p, slot, x, adjust);
        StoreBlends(vertex, p);
    }
}

// Lists the bones of the selected vertices with a count, an average weight and whether that weight
// varies. The bounds are tested on the vertex, while the averaged weight comes from the snapshot
// where it covers the vertex.
std::vector<BoneInfluence> CountInfluences(const tagVornVertex* vertices, LONG count, const WeightSnapshot& snapshot,
                                           const WeightBounds& bounds)
{
    std::array<LONG, 256> counts{};
    std::array<double, 256> sums{};
    // Kept apart from counts, which goes up for each matching slot: a vertex with bone 5 in two
    // slots within the bounds adds 2 to counts[5] but 1 to taken[5].
    std::array<LONG, 256> taken{};
    std::array<float, 256> previous{};
    std::array<bool, 256> varies{};
    for (LONG v = 0; v < count; ++v) {
        const tagVornVertex& vertex = vertices[v];
        if (!Selected(vertex))
            continue;
        if (Unassigned(vertex)) {
            // Entry 0 counts vertices without a bone, whatever the bounds are.
            ++counts[0];
            continue;
        }
        for (int slot = 0; slot < 4; ++slot) {
            const BYTE bone = vertex.matrixIndex[slot];
            if (bone && bounds.Pass(GetVertexWeight(vertex, slot)))
                ++counts[bone];
        }
        // The average takes each bone's first slot once per vertex.
        for (int slot = 0; slot < 4; ++slot) {
            const BYTE bone = vertex.matrixIndex[slot];
            if (!bone || SlotOf(vertex, bone) != slot || !bounds.Pass(GetVertexWeight(vertex, slot)))
                continue;
            const float w =
                size_t(v) < snapshot.size() ? snapshot[size_t(v)][size_t(slot)] : GetVertexWeight(vertex, slot);
            // Each weight is compared with the one taken just before it for the same bone; until
            // one has been taken, previous holds no real weight.
            if (taken[bone] && std::fabs(w - previous[bone]) > 0.0001f)
                varies[bone] = true;
            previous[bone] = w;
            sums[bone] += w;
            ++taken[bone];
        }
    }
    std::vector<BoneInfluence> influences;
    // The unassigned vertices come first, however few they are, and stay out of the sort below.
    if (counts[0])
        influences.push_back({0, counts[0], 0, false});
    std::vector<BYTE> bones;
    for (int b = 1; b < 256; ++b)
        if (counts[size_t(b)])
            bones.push_back(BYTE(b));
    // The bones were collected by rising ID and the sort is stable, so bones with equal counts
    // stay in ID order.
    std::stable_sort(bones.begin(), bones.end(), [&](BYTE a, BYTE b) { return counts[a] > counts[b]; });
    // A bone can be counted and still have no average, when its first slot is out of bounds and a
    // later one within them; the test avoids dividing by 0.
    for (BYTE b : bones)
        influences.push_back({b, counts[b], taken[b] ? float(sums[b] / taken[b]) : 0.0f, varies[b]});
    return influences;
}

} // namespace kinovane
