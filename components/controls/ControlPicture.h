// A control's drawing as the picture formats its data object offers: a
// metafile picture and an enhanced metafile of the control's extent.
#pragma once

#include <objidl.h>

#include <functional>

namespace kinovane {

// Draws the control into a device context at a rectangle.
using ControlPainter = std::function<void(HDC, const RECT&)>;

// S_OK for a format the control renders, DV_E_* for anything else.
HRESULT QueryControlPicture(const FORMATETC* format) noexcept;
// Renders the control (size in pixels, extent in HIMETRIC) into a new medium
// the caller releases with ReleaseStgMedium.
HRESULT RenderControlPicture(const FORMATETC* format, SIZE pixels, SIZEL extent, const ControlPainter& paint,
                             STGMEDIUM* medium) noexcept;
HRESULT EnumControlPictureFormats(IUnknown* owner, IEnumFORMATETC** formats) noexcept;

} // namespace kinovane
