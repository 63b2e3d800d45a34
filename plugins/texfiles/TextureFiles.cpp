#include "TextureFiles.h"

#include "FileSave.h"
#include "PixelFormats.h"
#include "TextConversion.h"
#include "TextureImage.h"

#include <new>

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

} // namespace

std::wstring WidePath(const char* path)
{
    return AnsiToWide(path);
}

int LoadTextureFile(const char* path, ITexture* texture, FREE_IMAGE_FORMAT format) noexcept
{
    if (!path || !texture)
        return 1;
    const FreeImagePtr loaded(FreeImage_Load(format, path, 0));
    if (!loaded)
        return 1;
    const FreeImagePtr image(FreeImage_ConvertTo32Bits(loaded.get()));
    if (!image)
        return 1;
    // FreeImage keeps its rows bottom-up: the negative height tells the
    // texture so, and it takes the last row in memory as the top row.
    const HRESULT created =
        texture->Create(LONG(FreeImage_GetWidth(image.get())), -LONG(FreeImage_GetHeight(image.get())), BGRA_8888,
                        LONG(FreeImage_GetPitch(image.get())), FreeImage_GetBits(image.get()), nullptr, 0);
    return SUCCEEDED(created) ? 0 : 1;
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
