/*
 * Checks the path test and the header checks on tables of cases, with no file opened: paths are
 * plain strings and file contents are byte vectors built in memory. Small builders turn literals
 * into bytes and lay out a DDS header whose stated size need not match the data behind it. Each
 * row of the second table then goes through CheckTextureFile, and the verdict and the start of the
 * reason are compared. A failed expectation doesn't stop the loops, so one run reports every bad
 * row.
 */
#include "TextureFileChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

TEST(TextureFileChecks, DeviceNamesAreKnownInEveryForm)
{
    struct Case {
        const wchar_t* path;
        bool device;
    };
    const Case cases[] = {
        {L"NUL", true},
        {L"nul", true},
        {L"C:\\textures\\NUL", true},
        {L"C:\\textures\\nul.png", true},
        {L"C:\\textures\\COM1", true},
        {L"C:\\textures\\COM1.bmp", true},
        {L"C:\\textures\\com9.tga", true},
        {L"C:\\textures\\LPT3.dds", true},
        {L"CON", true},
        {L"aux.jpg", true},
        {L"prn .bmp", true},
        {L"CONIN$", true},
        {L"\\\\.\\NUL", true},
        {L"\\\\.\\COM1", true},
        {L"\\\\.\\pipe\\texture", true},
        {L"\\\\?\\GLOBALROOT\\Device\\Null", true},
        {L"C:/textures/com2.png", true},
        {L"C:\\textures\\COM10.bmp", false},
        {L"C:\\textures\\COM.bmp", false},
        {L"C:\\textures\\console.png", false},
        {L"C:\\textures\\nullify.png", false},
        {L"C:\\textures\\skin.png", false},
        {L"\\\\?\\C:\\textures\\skin.png", false},
        {L"\\\\server\\share\\skin.png", false},
        {L"skin", false},
    };
    // The message narrows the path one character at a time, which keeps the text intact because
    // the paths in the table are ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(IsDevicePath(c.path), c.device) << std::string(c.path, c.path + wcslen(c.path));
}

std::vector<std::uint8_t> Bytes(std::string_view text)
{
    // A literal passed directly ends at its first zero byte, so rows that need zeros inside pass a
    // std::string built with an explicit length.
    return {text.begin(), text.end()};
}

void PutLe32(std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value)
{
    // Lowest byte first: 0x100F is stored as 0F 10 00 00. Nothing checks the range, so at + 4 must
    // not exceed the vector's size.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
}

// A DDS header of 32-bit rows and `width` x `height` pixels, with the rows.
std::vector<std::uint8_t> Dds(std::uint32_t width, std::uint32_t height, size_t rowBytes)
{
    // rowBytes counts all rows together, not one: a 2 x 2 picture needs 2 * 2 * 4 = 16, and
    // passing 8 leaves out the second row.
    std::vector<std::uint8_t> bytes(128 + rowBytes, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    PutLe32(bytes, 4, 124);
    PutLe32(bytes, 8, 0x100F);
    // Height comes before width in a DDS header.
    PutLe32(bytes, 12, height);
    PutLe32(bytes, 16, width);
    // The product wraps in 32 bits for huge widths: 0x7FFFFFFF gives 0xFFFFFFFC.
    PutLe32(bytes, 20, width * 4);
    PutLe32(bytes, 76, 32);
    PutLe32(bytes, 80, 0x41);
    PutLe32(bytes, 88, 32);
    return bytes;
}

TEST(TextureFileChecks, HeadersAreCheckedAgainstTheFileAndTheLimits)
{
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        std::vector<std::uint8_t> bytes;
        const char* reasonStart; // empty: accepted
    };
    // The oversized DDS rows carry just 64 bytes of data yet expect the size complaint, so the
    // limits must be tested before the file's length. 16384 x 16384 meets the side limit exactly
    // but has four times the allowed pixels. The cut Wireless Bitmap states 16 x 2 at one bit a
    // pixel, 4 bytes, and holds one.
    const Case cases[] = {
        {"empty", FIF_BMP, {}, "is empty"},
        {"whole DDS", FIF_DDS, Dds(2, 2, 16), ""},
        {"DDS a row short", FIF_DDS, Dds(2, 2, 8), "ends early"},
        {"DDS of 0x01000011 rows", FIF_DDS, Dds(4, 0x01000011, 64), "states a picture of 4 x 16777233"},
        {"DDS of a huge width", FIF_DDS, Dds(0x7FFFFFFF, 1, 64), "states a picture of 2147483647 x 1"},
        {"DDS of 0 rows", FIF_DDS, Dds(4, 0, 64), "states a width or height of 0"},
        {"DDS within each side but too many pixels", FIF_DDS, Dds(16384, 16384, 64), "states a picture"},
        {"PNG given to the bitmap reader", FIF_BMP, Bytes("\x89PNG\r\n\x1A\n...."),
         "is in the \"Portable Network Graphics\" format, not in the \"Windows Bitmap\" format"},
        {"text given to the JPEG reader", FIF_JPEG, Bytes("not an image"),
         "is not in the \"Independent JPEG Group\" format"},
        {"binary pixmap to the ASCII bitmap row", FIF_PBM, Bytes("P6\n1 1\n255\n\x01\x02\x03"), ""},
        {"pixmap cut short", FIF_PPM, Bytes("P6\n2 1\n255\n\x01\x02\x03"), "ends early"},
        {"pixmap with a comment", FIF_PPMRAW, Bytes("P6\n# made here\n1 1\n255\n\x01\x02\x03"), ""},
        {"graymap of a huge size", FIF_PGM, Bytes("P5 99999 99999 255\n"), "states a picture of 99999 x 99999"},
        {"float map", FIF_PFM, Bytes(std::string("Pf\n1 1\n-1.0\n") + std::string(4, '\0')), ""},
        {"float map cut", FIF_PFM, Bytes(std::string("PF\n1 1\n-1.0\n") + std::string(4, '\0')), "ends early"},
        {"Radiance header without size", FIF_HDR, Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n"), "ends inside"},
        {"Radiance picture", FIF_HDR, Bytes("#?RADIANCE\n\n-Y 1 +X 1\n\x80\x80\x80\x81"), ""},
        {"Targa of type 0", FIF_TARGA, std::vector<std::uint8_t>(18, 0), "is not in the \"Truvision Targa\" format"},
        {"Koala shorter than its picture", FIF_KOALA, std::vector<std::uint8_t>(9000, 0), "ends early"},
        {"Wireless Bitmap cut short", FIF_WBMP, {0, 0, 16, 2, 0xFF}, "ends early"},
        {"PNG with a huge width", FIF_PNG,
         Bytes(std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\xFF\xFF\xFF\xFF\0\0\0\x01", 24)), "states a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureFileCheck check = CheckTextureFile(c.format, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(check.ok, *c.reasonStart == 0) << check.reason;
        // Comparing just the beginning leaves the rest of the message free to change; a reason
        // shorter than the expected start still fails.
        EXPECT_EQ(check.reason.substr(0, strlen(c.reasonStart)), c.reasonStart);
    }
}

} // namespace
} // namespace kinovane::testing
