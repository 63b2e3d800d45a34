// How a tool's row and a group's header lay out their picture and name: a
// square of side (height - 1) one pixel inside the row's top left holds the
// picture, scaled to fit and centred; the name follows 2 pixels to its right.
#pragma once

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

// Draws with the device context's current font and background colour; the
// name (wide) is converted to ANSI, clipped to the row, on an opaque background.
void DrawToolRow(HDC dc, const RECT& row, IPictureDisp* picture, const wchar_t* name) noexcept;

// The square of the picture and where the picture goes inside it, keeping
// its aspect ratio (width and height in HIMETRIC).
RECT ToolPictureSquare(const RECT& row) noexcept;
RECT FitPicture(const RECT& square, LONG width, LONG height) noexcept;

} // namespace kinovane
