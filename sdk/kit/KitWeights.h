// The four-influence weight records of the format plug-ins and vertex
// skinning. A record is the part of tagVornVertex from blend0: three stored
// weights and four bone bytes; bone 0 means "no bone", and the fourth
// influence's weight is 1 minus the stored weights of the occupied first three.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::kit {

// Weight i (0 to 3) of the record; 0 for any other i.
float GetBlendWeight(const tagVornVertex& record, int i) noexcept;
// Stores weight i for i = 0, 1, 2; any other i does nothing.
void SetBlendWeight(tagVornVertex& record, int i, float weight) noexcept;
// Puts the influence in the record, which stays sorted by decreasing weight
// (the lightest falls off): the slot used, or -1 (nothing changed) when four
// heavier influences fill it.
int InsertBlendWeight(tagVornVertex& record, BYTE bone, float weight) noexcept;
// The bone of the largest weight, the first on ties; 0 when none is above 0.
BYTE GetDominantBone(const tagVornVertex& record) noexcept;

// The point skinned by the record's influences: each of the first three with
// a bone and a weight adds weight × (point × matrices[bone]); the remainder
// of 1 goes to the fourth bone, bone 0 included (entry 0 must be valid).
// `matrices` holds 256 matrices by bone ID.
tagVertex3d SkinVertex(const tagVertex3d& point, const BYTE bones[4], const float weights[3],
                       const tagMatrix* matrices) noexcept;

} // namespace kinovane::kit
