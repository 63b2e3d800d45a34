// The work of the "Assign Influences + Weights" window on the records of a
// mesh: bones put into channels (bone slots), weights set with the other
// slots scaled to keep the total, the selected vertices a change would
// touch, the bones influencing the selection with their average weights,
// and a weight dragged live from the weights at the start of the drag.
// Everything is one pass over the vertices.
#pragma once

#include "Kinovane_h.h"

#include <array>
#include <vector>

namespace kinovane {

// Channel 0 to 3 is that bone slot; "<any>" is any slot.
inline constexpr int kAnyChannel = 4;

// The weight range a change is limited to; both ends belong to it.
struct WeightBounds {
    bool useMore = false;
    float more = 0;
    bool useLess = false;
    float less = 1;
    bool Pass(float weight) const noexcept { return (!useMore || weight >= more) && (!useLess || weight <= less); }
};

// The four weights of every vertex, slot 3's the remainder of the others.
using WeightSnapshot = std::vector<std::array<float, 4>>;
WeightSnapshot TakeWeightSnapshot(const tagVornVertex* vertices, LONG count);

// A bone held by two slots of the vertex is kept once, in the first, with
// both weights. True when the vertex changed.
bool MergeDuplicateSlots(tagVornVertex& vertex) noexcept;

// Which selected vertices a change touches: those with a bone in the channel
// (any bone for kAnyChannel) whose weight is within the bounds, or, with a
// subset, those the subset bone influences (subsetBone 0: vertices without
// any bone).
struct WeightTarget {
    int channel = kAnyChannel;
    bool subset = false;
    BYTE subsetBone = 0;
    WeightBounds bounds;
};
std::vector<USHORT> HighlightedVertices(const tagVornVertex* vertices, LONG count, const WeightTarget& target);

// The weight shown for the highlighted vertices: the average of the weights
// the target names, 0 when there is none.
float AverageTargetWeight(const tagVornVertex* vertices, const std::vector<USHORT>& highlighted,
                          const WeightTarget& target) noexcept;

enum WeightChange : int { kPutBone = 1, kSetWeight = 2 };

struct WeightAssignment {
    WeightTarget target;
    BYTE bone = 0; // the bone put (0 clears the slot)
    float weight = 1;
    int what = 0; // WeightChange bits
    bool adjustOthers = false;
};

// Sets the weight of `slot` in `weights`; with `adjust` the other three are
// scaled so that the four add up to 1 again (all 0 when they were).
void SetSlotWeight(std::array<float, 4>& weights, int slot, float weight, bool adjust) noexcept;

// Applies the assignment to the selected vertices and the snapshot; the
// vertices that had no free slot for the bone are answered.
std::vector<USHORT> AssignWeights(tagVornVertex* vertices, LONG count, WeightSnapshot& snapshot,
                                  const WeightAssignment& assignment);

// One step of a weight drag: the snapshot starts again from `start` and the
// highlighted vertices take the weight x in the target's slot.
void ApplyDraggedWeight(tagVornVertex* vertices, LONG count, const WeightSnapshot& start, WeightSnapshot& snapshot,
                        const std::vector<USHORT>& highlighted, const WeightTarget& target, float x, bool adjust);

// A bone influencing the selection (bone 0: the vertices without any bone),
// most counted first, equal counts by ascending bone.
struct BoneInfluence {
    BYTE bone = 0;
    LONG count = 0;
    float average = 0;
    bool varies = false;
};
std::vector<BoneInfluence> CountInfluences(const tagVornVertex* vertices, LONG count, const WeightSnapshot& snapshot,
                                           const WeightBounds& bounds);

} // namespace kinovane
