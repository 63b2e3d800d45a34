// The comparisons by which a merge decides that an existing object stands for
// an object of the tree being merged in.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Value equality of merge keys: integers of any width as VT_INT, the
// floating kinds (R4, R8, CY, DATE) as VT_R8, interfaces by pointer, and
// everything else of the same type by VarCmp (text compared with case).
bool VariantsEqual(const VARIANT& a, const VARIANT& b) noexcept;

// Whether two objects, each possibly of another tree, name the same merge
// target: both null; the same object within one root; across roots, equal
// paths (ignoring case) when at least one of them is System or Merge.
bool IsSameMergeTarget(IUserObject* a, IUserObject* b) noexcept;

} // namespace kinovane
