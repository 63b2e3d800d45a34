/*
 * Lays out and paints one row, with an optional picture at the left and the name after it.
 * DrawToolRow takes the square from ToolPictureSquare, lets FitPicture place the picture inside
 * it, and starts the text to the right of the square.
 */
#include "ToolRow.h"
#include "TextConversion.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <string>

namespace kinovane {

RECT ToolPictureSquare(const RECT& row) noexcept
{
    // A row from 0 to 17 gives side 16 and a square from 1 to 17; the clamp keeps rows without
    // height from giving a negative side.
    const LONG side = std::max<LONG>(0, row.bottom - row.top - 1);
    return RECT{row.left + 1, row.top + 1, row.left + 1 + side, row.top + 1 + side};
}

RECT FitPicture(const RECT& square, LONG width, LONG height) noexcept
{
    const LONG side = square.right - square.left;
    // Also keeps zero out of the MulDiv divisors; a picture of unknown size fills the square.
    if (width <= 0 || height <= 0 || side <= 0)
        return square;
    LONG w = side;
    LONG h = side;
    // The longer edge fills the side: 200 x 100 in a side of 16 becomes 16 x 8, moved down by 4.
    if (width >= height)
        h = MulDiv(side, height, width);
    else
        w = MulDiv(side, width, height);
    const LONG x = square.left + (side - w) / 2;
    const LONG y = square.top + (side - h) / 2;
    return RECT{x, y, x + w, y + h};
}

void DrawToolRow(HDC dc, const RECT& row, IPictureDisp* picture, const wchar_t* name) noexcept
{
    LONG textLeft = row.left + 2;
    if (picture) {
        const RECT square = ToolPictureSquare(row);
        ComPtr<IPicture> drawable;
        if (SUCCEEDED(picture->QueryInterface(IID_IPicture, drawable.put_void()))) {
            OLE_XSIZE_HIMETRIC width = 0;
            OLE_YSIZE_HIMETRIC height = 0;
            BestEffort(drawable->get_Width(&width));
            BestEffort(drawable->get_Height(&height));
            const RECT at = FitPicture(square, width, height);
            // HIMETRIC y runs upwards, so the source starts at the full height and extends by a
            // negative one; otherwise the picture would be upside down.
            drawable->Render(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, height, width, -height,
                             nullptr);
        }
        textLeft = square.right + 2;
    }
    if (!name || !*name)
        return;
    const std::string text = WideToAnsi(name);
    if (text.empty())
        return;
    const DWORD extent = GetTabbedTextExtentA(dc, text.c_str(), int(text.size()), 0, nullptr);
    const int textHeight = HIWORD(extent);
    const int y = row.top + (row.bottom - row.top - textHeight) / 2;
    const int oldMode = SetBkMode(dc, OPAQUE);
    ExtTextOutA(dc, textLeft, y, ETO_CLIPPED, &row, text.c_str(), UINT(text.size()), nullptr);
    // The device context is the caller's, so its background mode is put back.
    SetBkMode(dc, oldMode);
}

} // namespace kinovane
