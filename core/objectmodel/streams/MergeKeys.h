// The comparisons by which a merge decides that an existing object stands for
// an object of the tree being merged in.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Whether two objects, each possibly of another tree, name the same merge
// target: both null; the same object within one root; across roots, equal
// paths (ignoring case) when at least one of them is System or Merge.
bool IsSameMergeTarget(IUserObject* a, IUserObject* b) noexcept;

} // namespace kinovane
