// The font of the browser and its editors when nobody sets one.
#pragma once

#include <ocidl.h>
#include <olectl.h>

namespace kinovane::properties {

// The face of the system's default GUI font, 9.5 points, weight 700 when bold
// and 400 otherwise, character set 1.
HRESULT CreateDefaultFont(bool bold, IFontDisp** out) noexcept;

// The GDI font of a font object (owned by the object), or null.
HFONT FontHandleOf(IFontDisp* font) noexcept;

} // namespace kinovane::properties
