/*
 * Turns OLE colours into GDI ones, chooses readable text colours, builds a checker brush and draws
 * OLE pictures. ReadableOn rests on the luminance and contrast computed above it. Both picture
 * drawers take the pixel size from PictureSize and hand a target rectangle to Render, so a picture
 * without a size is not drawn.
 */
#include "PaintHelpers.h"

#include "com/BestEffort.h"
#include "com/ComPtr.h"
#include "GlobalMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinovane {

COLORREF ToColorRef(OLE_COLOR color) noexcept
{
    COLORREF result = 0;
    if (FAILED(OleTranslateColor(color, nullptr, &result)))
        return 0;
    return result;
}

namespace {

// Undoes the gamma curve of each channel before weighing it, so black gives 0 and white gives 1.
double Luminance(COLORREF color) noexcept
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(color)) + 0.7152 * channel(GetGValue(color)) + 0.0722 * channel(GetBValue(color));
}

// The larger luminance goes on top, so the order of arguments is free and the result runs from 1
// to 21. The 0.05 keeps the divisor above zero for black.
double Contrast(double a, double b) noexcept
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

COLORREF ReadableOn(COLORREF text, COLORREF back) noexcept
{
    const double under = Luminance(back);
    if (Contrast(Luminance(text), under) >= 3.0)
        return text;
    // On RGB(128, 128, 128), luminance about 0.216, black reaches about 5.3 and white about 3.9,
    // so black is taken.
    return Contrast(0.0, under) >= Contrast(1.0, under) ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// The sums are made as int, so they can't overflow a byte; halves round down, 255 and 0 giving
// 127.
COLORREF BlendHalf(COLORREF a, COLORREF b) noexcept
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

HBRUSH CreateCheckerBrush(COLORREF even, COLORREF odd) noexcept
{
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 8;
    info.header.biHeight = 8;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.colours[0] = RGBQUAD{GetBValue(even), GetGValue(even), GetRValue(even), 0};
    info.colours[1] = RGBQUAD{GetBValue(odd), GetGValue(odd), GetRValue(odd), 0};
    // Rows are stored bottom-up, the leftmost pixel in the highest bit;
    // colour 0 is `even`.
    BYTE packed[8 * 4] = {};
    for (int row = 0; row < 8; ++row) {
        const int y = 7 - row;
        // 0x55 is 01010101, so on an even y the leftmost pixel takes colour 0; 0xAA starts with
        // colour 1. One byte holds the eight pixels, the other three pad the row to the four bytes
        // a DIB needs.
        packed[row * 4] = y % 2 == 0 ? 0x55 : 0xAA;
    }
    // A packed DIB brush: header, colour table, bits.
    BYTE dib[sizeof(info) + sizeof(packed)];
    memcpy(dib, &info, sizeof(info));
    memcpy(dib + sizeof(info), packed, sizeof(packed));
    HGLOBAL memory = NewGlobalBlock(dib, sizeof dib);
    if (!memory)
        return nullptr;
    HBRUSH brush = CreateDIBPatternBrush(memory, DIB_RGB_COLORS);
    GlobalFree(memory);
    return brush;
}

SIZE PictureSize(IPictureDisp* picture) noexcept
{
    SIZE size{};
    ComPtr<IPicture> drawable;
    if (!picture || FAILED(picture->QueryInterface(IID_IPicture, drawable.put_void())))
        return size;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    BestEffort(drawable->get_Width(&width));
    BestEffort(drawable->get_Height(&height));
    const CWindowDc screen(nullptr);
    // HIMETRIC counts 2540 units to the inch: at 96 dpi a width of 1270 becomes 48 pixels.
    size.cx = MulDiv(width, GetDeviceCaps(screen.Dc(), LOGPIXELSX), 2540);
    size.cy = MulDiv(height, GetDeviceCaps(screen.Dc(), LOGPIXELSY), 2540);
    return size;
}

namespace {

void Render(HDC hdc, IPictureDisp* picture, int x, int y, int cx, int cy) noexcept
{
    ComPtr<IPicture> drawable;
    if (!picture || FAILED(picture->QueryInterface(IID_IPicture, drawable.put_void())))
        return;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    BestEffort(drawable->get_Width(&width));
    BestEffort(drawable->get_Height(&height));
    // The source starts at the height and runs by minus the height because a picture's own y axis
    // points up; otherwise it would come out upside down.
    drawable->Render(hdc, x, y, cx, cy, 0, height, width, -height, nullptr);
}

} // namespace

void DrawPictureAt(HDC hdc, IPictureDisp* picture, int x, int y) noexcept
{
    const SIZE size = PictureSize(picture);
    if (size.cx > 0 && size.cy > 0)
        Render(hdc, picture, x, y, size.cx, size.cy);
}

void DrawPictureFitted(HDC hdc, IPictureDisp* picture, const RECT& square) noexcept
{
    const SIZE size = PictureSize(picture);
    const int side = std::min(square.right - square.left, square.bottom - square.top);
    if (size.cx <= 0 || size.cy <= 0 || side <= 0)
        return;
    // The longer side fills the square: 32 by 16 in a square of 16 becomes 16 by 8, set 4 pixels
    // down. Smaller pictures are enlarged too.
    int cx = side;
    int cy = side;
    if (size.cx > size.cy)
        cy = MulDiv(side, size.cy, size.cx);
    else
        cx = MulDiv(side, size.cx, size.cy);
    Render(hdc, picture, square.left + (side - cx) / 2, square.top + (side - cy) / 2, cx, cy);
}

} // namespace kinovane
