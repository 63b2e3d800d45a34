/*
 * Builds single-colour 16x16 icons in two ways: as the bytes of an icon file, put together in
 * memory and written in one go, or as a GDI icon handle. The file's parts are appended strictly in
 * sequence through two small helpers, so the order of the calls is itself the file format.
 */
#include "TestIcons.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kinovane::testing {

namespace {
// Low byte first, as icon files store numbers: 0x1234 goes in as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}
} // namespace

bool WriteIconFile(const std::wstring& path, COLORREF color)
{
    constexpr int kSide = 16;
    // 40 bytes of header, 1,024 of colour and 64 of mask: 1,128. A mask row of 16 one-bit pixels
    // fills 2 bytes, padded to 4.
    const uint32_t imageBytes = 40 + kSide * kSide * 4 + kSide * 4;
    std::vector<uint8_t> file;
    Put16(file, 0); // reserved
    Put16(file, 1); // icon
    Put16(file, 1); // one image
    file.push_back(kSide);
    file.push_back(kSide);
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, imageBytes);
    Put32(file, 6 + 16);
    // The image: a bitmap header of twice the height (colour and mask).
    Put32(file, 40);
    Put32(file, kSide);
    Put32(file, kSide * 2);
    Put16(file, 1);
    Put16(file, 32);
    for (int i = 0; i < 6; ++i)
        Put32(file, 0);
    // COLORREF keeps red in the low byte and the file wants it in bits 16 to 23, so the channels
    // are swapped here; the top byte makes the pixel opaque.
    for (int i = 0; i < kSide * kSide; ++i)
        Put32(file, 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color));
    for (int i = 0; i < kSide * 4; ++i)
        file.push_back(0); // opaque mask
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    fclose(out);
    return written;
}

HICON MakeIcon(COLORREF color)
{
    HDC screen = GetDC(nullptr);
    HBITMAP colorBits = CreateCompatibleBitmap(screen, 16, 16);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, colorBits);
    HBRUSH brush = CreateSolidBrush(color);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, brush);
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, 16, 16, BLACKNESS);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ICONINFO info{TRUE, 0, 0, mask, colorBits};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so these are still ours to delete.
    DeleteObject(colorBits);
    DeleteObject(mask);
    return icon;
}

} // namespace kinovane::testing
