// A picture drawn beside a list item or in a value cell: fitted into a square
// at the left of the rectangle, aspect kept, centred in the square.
#pragma once

#include <windows.h>

#include <ocidl.h>

namespace kinovane::properties {

// Picture kinds as the picture reports them (0 without a picture).
inline constexpr LONG kPictureUninitialized = -1;
inline constexpr LONG kPictureNone = 0;

// The square starts 1 pixel inside the rectangle's top-left corner, its side
// the rectangle's height less 1. An object without IPicture draws nothing
// and gives the empty square. The square goes to `square` when given; the
// result is the picture's kind.
LONG DrawItemPicture(HDC dc, IUnknown* picture, const RECT& rect, RECT* square) noexcept;

// The check square of a value cell (the Bool box, the Color swatch): 2
// pixels in from the top-left corner, an odd side of height - 4 or - 5.
RECT CheckSquare(const RECT& cell) noexcept;

// A single-line, vertically centred cell text from `left` on.
void DrawCellText(HDC dc, const wchar_t* text, const RECT& cell, LONG left, UINT extraFlags = 0) noexcept;

} // namespace kinovane::properties
