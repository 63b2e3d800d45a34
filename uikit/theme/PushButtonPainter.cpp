/*
 * Draws push buttons and expand boxes, trying the themed part first and falling back to classic
 * GDI drawing when that fails. A push button settles its face rectangle before the glyph, because
 * the glyph's size and place are worked out from that face. Glyphs and the plus or minus are built
 * from small rectangles filled with the system's window-text brush, which belongs to the system
 * and is not deleted here.
 */
#include "PushButtonPainter.h"

#include "GdiObjects.h"

#include <vssym32.h>

#include <algorithm>

namespace kinovane {

namespace {

void FillWithText(HDC dc, const RECT& rect)
{
    FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWTEXT));
}

void DrawTriangle(HDC dc, const RECT& face, int offset)
{
    const int s = DropDownGlyphSize(face.bottom - face.top);
    if (s <= 0)
        return;
    const int cx = (face.left + face.right) / 2 + offset;
    const int top = (face.top + face.bottom) / 2 - s / 2 + offset;
    // Row by row, so that the filled pixels do not depend on the polygon
    // rules of the device: row k spans cx - (s - k) .. cx + (s - k).
    for (int k = 0; k <= s; ++k) {
        const int half = s - k;
        const RECT row{cx - half, top + k, cx + half + 1, top + k + 1};
        FillWithText(dc, row);
    }
}

void DrawEllipsis(HDC dc, const RECT& face, int offset)
{
    const int width = face.right - face.left;
    const int d = EllipsisSquareSize(width);
    const int spare = width - 3 * d - 2 * (d / 2);
    // An odd spare pixel goes to the left: width 17 gives d = 2 and spare = 9, so first is 4 + 1 =
    // 5 and the squares start at 5, 8 and 11.
    const int first = spare / 2 + (((width - d) % 2 != 0 && spare % 2 != 0) ? 1 : 0);
    const int bottom = face.bottom - 4 + offset;
    for (int i = 0; i < 3; ++i) {
        const int left = face.left + first + i * (d + d / 2) + offset;
        const RECT square{left, bottom - d, left + d, bottom};
        FillWithText(dc, square);
    }
}

} // namespace

int DropDownGlyphSize(int height)
{
    // Even results drop to the next odd number: height 15 gives 4 and then 3. Below 6 pixels the
    // result is negative, and DrawTriangle then draws nothing.
    int s = height / 3 - 1;
    if (s % 2 == 0)
        --s;
    return s;
}

int EllipsisSquareSize(int width)
{
    return std::max(1, (width - 4) / 5);
}

void PaintPushButton(HDC dc, const RECT& rect, int glyph, UINT state, const UiVisualStyles& styles)
{
    RECT face = rect;
    bool themed = false;
    if (styles.Active()) {
        InflateRect(&face, 1, 1);
        const int themeState = (state & (kButtonPushed | kButtonFlat)) ? PBS_PRESSED : PBS_NORMAL;
        themed = styles.DrawPart(nullptr, L"BUTTON", dc, BP_PUSHBUTTON, themeState, face);
        // The grown face is valid only for a themed button; the classic frame and its glyph need
        // the caller's rectangle.
        if (!themed)
            face = rect;
    }
    if (!themed) {
        RECT frame = face;
        DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | state);
    }
    const int offset = state != 0 ? 1 : 0;
    switch (glyph & 3) {
    case kGlyphDropDown:
        DrawTriangle(dc, face, offset);
        break;
    case kGlyphEllipsis:
        DrawEllipsis(dc, face, offset);
        break;
    default:
        break;
    }
}

void PaintExpandButton(HDC dc, const RECT& box, bool expanded, const UiVisualStyles& styles)
{
    if (styles.DrawPart(nullptr, L"TREEVIEW", dc, TVP_GLYPH, expanded ? GLPS_OPENED : GLPS_CLOSED, box))
        return;
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
    {
        const CSelectObject usePen(dc, pen.Get());
        // Keeps Rectangle from painting over what is already inside the box.
        const CSelectObject noFill(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, box.left, box.top, box.right, box.bottom);
    }
    const int midY = (box.top + box.bottom) / 2;
    const int midX = (box.left + box.right) / 2;
    // Both bars stay two pixels clear of the box's edges: a box from 2 to 13 gets a bar over
    // pixels 4 to 10, with its middle at 7.
    FillWithText(dc, RECT{box.left + 2, midY, box.right - 2, midY + 1});
    if (!expanded)
        FillWithText(dc, RECT{midX, box.top + 2, midX + 1, box.bottom - 2});
}

} // namespace kinovane
