// Colour interpolation shared by the views and the controls that blend
// system colours.
#pragma once

#include <windows.h>

namespace kinovane::uikit {

// Each of red, green and blue as a + t x (b - a), in floating point and
// truncated toward zero.
COLORREF LerpColor(COLORREF a, COLORREF b, double t) noexcept;

} // namespace kinovane::uikit
