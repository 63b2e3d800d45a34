// Value equality of VARIANTs as merge keys and stored values compare them.
#pragma once

#include <oaidl.h>

namespace kinovane {

// Integers of any width as VT_INT, the floating kinds (R4, R8, CY, DATE) as
// VT_R8, interfaces by pointer, and everything else of the same type by
// VarCmp (text compared with case).
bool VariantsEqual(const VARIANT& a, const VARIANT& b) noexcept;

} // namespace kinovane
