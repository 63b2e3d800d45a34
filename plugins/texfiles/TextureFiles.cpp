#include "TextureFiles.h"

#include "FileHandle.h"
#include "FileSave.h"
#include "PixelFormats.h"
#include "TextConversion.h"
#include "TextureDecoding.h"
#include "TextureFileChecks.h"
#include "TextureImage.h"
#include "TextureReports.h"
#include "WholeFile.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace kinovane {

namespace {

// FreeImage's stream operations over a Windows file handle, so that the
// save-beside helper's file takes FreeImage's output.
unsigned DLL_CALLCONV ReadHandle(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    DWORD read = 0;
    if (size == 0 || !ReadFile(HANDLE(handle), buffer, size * count, &read, nullptr))
        return 0;
    return read / size;
}

unsigned DLL_CALLCONV WriteHandle(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0)
        return 0;
    return SUCCEEDED(WriteAllBytes(HANDLE(handle), buffer, size_t(size) * count)) ? count : 0;
}

int DLL_CALLCONV SeekHandle(fi_handle handle, long offset, int origin)
{
    const DWORD method = origin == SEEK_SET ? FILE_BEGIN : origin == SEEK_CUR ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(HANDLE(handle), distance, nullptr, method) ? 0 : -1;
}

long DLL_CALLCONV TellHandle(fi_handle handle)
{
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(HANDLE(handle), zero, &position, FILE_CURRENT) || position.QuadPart > LONG_MAX)
        return -1;
    return long(position.QuadPart);
}

// Brings the texture's bitmap to the depth, in bytes a pixel, that the saver gets.
void ConvertForSave(FreeImagePtr& image, int targetDepth) noexcept
{
    if (targetDepth == int(FreeImage_GetBPP(image.get()) / 8))
        return;
    switch (targetDepth) {
    case 1:
        ReplaceIfConverted(image, FreeImage_ConvertTo24Bits(image.get()));
        ReplaceIfConverted(image, FreeImage_ColorQuantize(image.get(), FIQ_WUQUANT));
        break;
    case 2:
        ReplaceIfConverted(image, FreeImage_ConvertTo16Bits555(image.get()));
        break;
    case 3:
        ReplaceIfConverted(image, FreeImage_ConvertTo24Bits(image.get()));
        break;
    default:
        break; // 4, or a format without a depth: the texture's own pixels
    }
}

// A bitmap's 1 is black, but the saver writes each pixel's palette index:
// the picture is kept with black at index 1.
void WhiteAsZero(FIBITMAP* image) noexcept
{
    RGBQUAD* palette = FreeImage_GetPalette(image);
    if (FreeImage_GetBPP(image) != 1 || !palette || palette[0].rgbRed != 0)
        return;
    const unsigned bytes = FreeImage_GetLine(image);
    for (unsigned y = 0; y < FreeImage_GetHeight(image); ++y) {
        BYTE* line = FreeImage_GetScanLine(image, int(y));
        for (unsigned x = 0; x < bytes; ++x)
            line[x] = BYTE(~line[x]);
    }
    std::swap(palette[0], palette[1]);
}

// FreeImage's portable-map saver writes an 8-bit palette picture as a
// graymap of its palette indices, whatever the map's kind: a pixmap then
// reads back as grey levels of the indices, not the colours. The picture
// goes to it as what the kind holds: the palette's colours for a pixmap,
// their grey levels for a graymap, black and white for a bitmap.
void ConvertForPortableMap(FreeImagePtr& image, FREE_IMAGE_FORMAT format) noexcept
{
    if (FreeImage_GetBPP(image.get()) != 8)
        return;
    switch (format) {
    case FIF_PPM:
    case FIF_PPMRAW:
        ReplaceIfConverted(image, FreeImage_ConvertTo24Bits(image.get()));
        break;
    case FIF_PGM:
    case FIF_PGMRAW:
        ReplaceIfConverted(image, FreeImage_ConvertToGreyscale(image.get()));
        break;
    case FIF_PBM:
    case FIF_PBMRAW:
        ReplaceIfConverted(image, FreeImage_ConvertToGreyscale(image.get()));
        ReplaceIfConverted(image, FreeImage_Threshold(image.get(), 128));
        WhiteAsZero(image.get());
        break;
    default:
        break;
    }
}

} // namespace

std::wstring WidePath(const char* path)
{
    return AnsiToWide(path);
}

namespace {

// The file's bytes, read only when the path names a file on disk: a device
// ("COM1", "NUL", a pipe) would block a read or answer endless bytes.
bool ReadTextureBytes(const std::wstring& path, std::vector<std::uint8_t>& bytes, std::string& reason,
                      TextureFileNote& note)
{
    note = TextureFileNote::Refused;
    if (IsDevicePath(path)) {
        reason = "names a device, not a file";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = "cannot be found";
        note = TextureFileNote::Missing;
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        reason = "is a folder, not a file";
        return false;
    }
    const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) {
        reason = "cannot be opened";
        return false;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        reason = "names a device, not a file";
        return false;
    }
    const HRESULT read = ReadWholeFile(file.Get(), bytes, kMaxTextureFileBytes);
    if (read == E_OUTOFMEMORY) {
        reason = "is larger than the largest texture file read (" + std::to_string(kMaxTextureFileBytes >> 20) + " MB)";
        return false;
    }
    if (FAILED(read)) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

// Time for the reader: generous for the largest picture, short enough that
// a run-away decode ends soon. A reader that is just starting gets more.
unsigned ReaderSeconds(const TextureFileCheck& check) noexcept
{
    return 3 + unsigned(std::uint64_t(check.width) * check.height / (1u << 20));
}

} // namespace

int LoadTextureFile(const char* path, ITexture* texture, FREE_IMAGE_FORMAT format) noexcept
{
    return LoadTextureFile(path, texture, format, [](const std::string& line, TextureFileNote note) {
        if (note != TextureFileNote::Missing) {
            ReportToHost(line);
            return;
        }
        try {
            OutputDebugStringA((line + "\n").c_str());
        } catch (const std::bad_alloc&) {
        }
    });
}

int LoadTextureFile(const char* path, ITexture* texture, FREE_IMAGE_FORMAT format,
                    const TextureFileReport& report) noexcept
{
    if (!path || !texture)
        return 1;
    try {
        const std::string named = std::string("The texture file \"") + path + "\" ";
        const auto refuse = [&](const std::string& reason, TextureFileNote note = TextureFileNote::Refused) {
            report(named + reason + ".", note);
            return 1;
        };
        const std::wstring widePath = WidePath(path);
        if (widePath.empty())
            return refuse("cannot be named in this system's characters");
        std::vector<std::uint8_t> bytes;
        std::string reason;
        TextureFileNote note;
        if (!ReadTextureBytes(widePath, bytes, reason, note))
            return refuse(reason, note);
        const TextureFileCheck check = CheckTextureFile(format, bytes.data(), bytes.size());
        if (!check.ok)
            return refuse(check.reason);
        const DecodedTexture decoded = DecodeInReaderProcess(format, bytes, ReaderSeconds(check));
        if (decoded.status == TextureDecodeStatus::Refused)
            return refuse(decoded.message);
        // Reader rows run bottom-up, as FreeImage keeps them: the negative
        // height tells the texture so, and it takes the last row in memory as the top row.
        const HRESULT created =
            texture->Create(LONG(decoded.width), -LONG(decoded.height), BGRA_8888, LONG(decoded.width * 4),
                            const_cast<BYTE*>(decoded.pixels.data()), nullptr, 0);
        if (FAILED(created))
            return refuse("could not be given to the texture");
        if (decoded.status == TextureDecodeStatus::Warned)
            report(named + decoded.message + ".", TextureFileNote::Warned);
        return 0;
    } catch (...) {
        return 1;
    }
}

int SaveTextureBitmap(const char* path, ITexture* texture,
                      const std::function<HRESULT(const std::wstring& path, FreeImagePtr& image)>& save) noexcept
{
    if (!path || !texture)
        return 1;
    try {
        const std::wstring widePath = WidePath(path);
        if (widePath.empty())
            return 1;
        const CTextureLock lock(texture);
        FreeImagePtr image = BitmapFromTexture(texture, lock);
        if (!image)
            return 1;
        return SUCCEEDED(save(widePath, image)) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int SaveTextureFile(const char* path, ITexture* texture, eTextureFormat requested, FREE_IMAGE_FORMAT format) noexcept
{
    return SaveTextureBitmap(path, texture, [&](const std::wstring& widePath, FreeImagePtr& image) {
        ConvertForSave(image, BytesPerPixel(requested));
        ConvertForPortableMap(image, format);
        // FreeImage's savers do not all check the depth they are given: some
        // write a depth they do not support as garbage and report success
        // (XPM at 32 and 16 bits, PNG at 16). A depth the saver does not
        // declare is refused like any other refused save, before a file is touched.
        if (!FreeImage_FIFSupportsExportBPP(format, int(FreeImage_GetBPP(image.get()))))
            return E_FAIL;
        FreeImageIO io{ReadHandle, WriteHandle, SeekHandle, TellHandle};
        return SaveFileReplacing(widePath.c_str(), [&](HANDLE file) {
            return FreeImage_SaveToHandle(format, image.get(), &io, fi_handle(file), 0) ? S_OK : E_FAIL;
        });
    });
}

} // namespace kinovane
