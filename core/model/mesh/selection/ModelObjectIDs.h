// The IDs that faces and vertices store for the model's objects. A null
// object stands for "none": -1 for materials and groups, 0 for bones. An
// object of another kind, of another character than the mesh's, or whose ID
// cannot be read is refused with E_INVALIDARG.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

HRESULT GroupIDOf(IUnknown* mesh, IGroup* group, ULONG& id) noexcept;
HRESULT SmoothingGroupIDOf(IUnknown* mesh, ISmoothingGroup* group, ULONG& id) noexcept;
// A material's ID is its object ID.
HRESULT MaterialIDOf(IUnknown* mesh, IMaterial* material, ULONG& id) noexcept;
// A bone's ID is its 8-bit "ID" value (1 to 255).
HRESULT BoneIDOf(IUnknown* mesh, IUnknown* bone, BYTE& id) noexcept;

} // namespace kinovane
