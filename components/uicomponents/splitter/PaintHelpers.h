// Drawing helpers shared by the splitter, its panes and tab panes.
#pragma once

#include "GdiObjects.h"

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

// A colour of OLE form (a system colour when the top bit is set) as GDI wants it.
COLORREF ToColorRef(OLE_COLOR color) noexcept;

// The text colour a person can read on `back`: `text` itself when the two
// stand at least 3 to 1 apart in relative luminance, else black or white,
// whichever stands out more.
COLORREF ReadableOn(COLORREF text, COLORREF back) noexcept;
// The colour a checker of two colours looks like from a reading distance.
COLORREF BlendHalf(COLORREF a, COLORREF b) noexcept;

// An 8 by 8 pattern brush of alternating pixels: (i, j) has `even` when i and
// j are both even or both odd, else `odd`. The caller deletes it.
HBRUSH CreateCheckerBrush(COLORREF even, COLORREF odd) noexcept;

// The picture's size in pixels; zero when it has none.
SIZE PictureSize(IPictureDisp* picture) noexcept;
// Draws the picture at its natural size with its top left at (x, y).
void DrawPictureAt(HDC hdc, IPictureDisp* picture, int x, int y) noexcept;
// Draws the picture scaled to fit the square, keeping its aspect ratio, centred.
void DrawPictureFitted(HDC hdc, IPictureDisp* picture, const RECT& square) noexcept;

} // namespace kinovane
