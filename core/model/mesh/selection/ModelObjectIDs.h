// The IDs that faces and vertices store for the model's objects. A null
// object stands for "none": -1 for materials and groups, 0 for bones. An
// object whose ID cannot be read is refused with E_INVALIDARG.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

HRESULT GroupIDOf(IGroup* group, ULONG& id) noexcept;
HRESULT SmoothingGroupIDOf(ISmoothingGroup* group, ULONG& id) noexcept;
// A material's ID is its object ID.
HRESULT MaterialIDOf(IMaterial* material, ULONG& id) noexcept;
// A bone's ID is its 8-bit "ID" value (1 to 255).
HRESULT BoneIDOf(IUnknown* bone, BYTE& id) noexcept;

} // namespace kinovane
