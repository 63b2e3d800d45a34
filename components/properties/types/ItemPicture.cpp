/*
 * Fits pictures, check squares and single-line text into cell rectangles. Pictures are scaled by
 * their longer side and centred, and the square they occupy is handed back so that a caller can
 * place text beside it.
 */
#include "ItemPicture.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"

#include <olectl.h>

namespace kinovane::properties {

LONG DrawItemPicture(HDC dc, IUnknown* picture, const RECT& rect, RECT* square) noexcept
{
    RECT used{};
    LONG kind = kPictureNone;
    ComPtr<IPicture> plain;
    if (picture && SUCCEEDED(picture->QueryInterface(__uuidof(IPicture), plain.put_void())) && plain) {
        const LONG side = rect.bottom - rect.top - 1;
        used = RECT{rect.left + 1, rect.top + 1, rect.left + 1 + side, rect.top + 1 + side};
        SHORT type = PICTYPE_NONE;
        // If the call fails, the kind stays PICTYPE_NONE.
        BestEffort(plain->get_Type(&type));
        kind = type;
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        BestEffort(plain->get_Width(&width));
        BestEffort(plain->get_Height(&height));
        // An empty picture has no shape to fit: its square stays, nothing is drawn.
        if (width > 0 && height > 0 && side > 0) {
            // A picture twice as wide as high in a side of 16 is drawn 16 by 8, starting 4 pixels
            // down.
            LONG drawnWidth = side;
            LONG drawnHeight = side;
            if (width < height)
                drawnWidth = LONG(double(width) / double(height) * side);
            else
                drawnHeight = LONG(double(height) / double(width) * side);
            const LONG x = used.left + (side - drawnWidth) / 2;
            const LONG y = used.top + (side - drawnHeight) / 2;
            // Picture coordinates run upwards, so the source starts at the top row and has a
            // negative height.
            plain->Render(dc, x, y, drawnWidth, drawnHeight, 0, height - 1, width, -height, nullptr);
        }
    }
    if (square)
        *square = used;
    return kind;
}

RECT CheckSquare(const RECT& cell) noexcept
{
    // Heights 17 and 18 both give 13; height 4 gives 0, then -1, and is raised to 0.
    LONG side = cell.bottom - cell.top - 4;
    if (side % 2 == 0)
        --side;
    if (side < 0)
        side = 0;
    return RECT{cell.left + 2, cell.top + 2, cell.left + 2 + side, cell.top + 2 + side};
}

void DrawCellText(HDC dc, const wchar_t* text, const RECT& cell, LONG left, UINT extraFlags) noexcept
{
    if (!text || !*text)
        return;
    RECT area = cell;
    area.left = left;
    DrawTextW(dc, text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | extraFlags);
}

} // namespace kinovane::properties
