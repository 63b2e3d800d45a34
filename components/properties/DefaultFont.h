// The font of the browser and its editors when nobody sets one.
#pragma once

#include <ocidl.h>
#include <olectl.h>

namespace kinovane::properties {

// The face of the system's default GUI font, 9.5 points, weight 700 when bold
// and 400 otherwise, character set 1.
HRESULT CreateDefaultFont(bool bold, IFontDisp** out) noexcept;

} // namespace kinovane::properties
