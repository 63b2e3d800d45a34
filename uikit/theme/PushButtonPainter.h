// Button faces that the property browser and its value cells draw
// themselves: a push button with an optional glyph, and the expand box of a
// row with children. Both follow the visual styles when they are active and
// draw the classic look otherwise.
#pragma once

#include "ThemedScrollBarPainter.h"

namespace kinovane {

// Glyphs of a push button: the two low bits of the glyph argument.
inline constexpr int kGlyphDropDown = 1; // a downward triangle
inline constexpr int kGlyphEllipsis = 2; // three small squares
// Frame-control state bits the painter reads itself; the others go to the
// classic frame control as they are.
inline constexpr UINT kButtonPushed = 0x200;
inline constexpr UINT kButtonFlat = 0x4000;

// Draws the face and then the glyph in the window-text colour. With the
// visual styles the face grows by one pixel on every side and the glyph is
// placed in the grown rectangle; any state but 0 moves the glyph one pixel
// right and down.
void PaintPushButton(HDC dc, const RECT& rect, int glyph, UINT state,
                     const UiVisualStyles& styles = SystemVisualStyles());

// The side of the triangle's half-width for a face of this height (odd), and
// the side of the ellipsis squares for a face of this width (at least 1).
int DropDownGlyphSize(int height);
int EllipsisSquareSize(int width);

// The expand box of a tree row: the themed tree glyph, else an outline in the
// window-text colour with a minus (expanded) or plus (collapsed) inside.
void PaintExpandButton(HDC dc, const RECT& box, bool expanded, const UiVisualStyles& styles = SystemVisualStyles());

} // namespace kinovane
