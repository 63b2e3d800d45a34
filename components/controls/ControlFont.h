// The GDI font behind a control's font object.
#pragma once

#include <windows.h>

namespace kinovane {

// The font handle of an OLE font object (IFont), owned by the object; the
// stock GUI font for none or an object without one.
HFONT FontHandleOf(IUnknown* font) noexcept;

} // namespace kinovane
