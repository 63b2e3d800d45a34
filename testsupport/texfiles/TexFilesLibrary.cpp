/*
 * Loads the texture plug-in once, creates its importers and exporters for a test, and makes and
 * compares the pictures the tests pass through them. TexFilesObjects takes the factories from the
 * shared TexFilesLibrary, finds objects by description and destroys them at its end. Pictures are
 * generated top-down as four bytes a pixel; BitmapOf and PictureOf carry them to and from
 * FreeImage's bottom-up rows. The two difference functions then measure what a round trip changed,
 * and a last helper checks a texture's lock from a second thread.
 */
#include "TexFilesLibrary.h"

#include "CreateFromDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>

namespace kinovane::testing {

const TexFilesLibrary& TexFilesLibrary::Get()
{
    // The static's initialiser runs on the first call only, so a failed load is not tried again.
    // The module is not freed here, which keeps the function pointers valid.
    static const TexFilesLibrary library = [] {
        TexFilesLibrary loaded;
        const std::wstring path = ProgramFolder() + L"Plugins\\TexFiles.dll";
        loaded.module = LoadLibraryW(path.c_str());
        if (loaded.module) {
            // GetProcAddress gives null for a missing export, so each pointer can be null even
            // when the module has loaded.
            loaded.createImporters = reinterpret_cast<CreateTextureImportersProc>(
                reinterpret_cast<void*>(GetProcAddress(loaded.module, "CreateTextureImporters")));
            loaded.createExporters = reinterpret_cast<CreateTextureExportersProc>(
                reinterpret_cast<void*>(GetProcAddress(loaded.module, "CreateTextureExporters")));
            loaded.registerHandlers = reinterpret_cast<RegisterEventHandlersProc>(
                reinterpret_cast<void*>(GetProcAddress(loaded.module, "RegisterEventHandlers")));
        }
        return loaded;
    }();
    return library;
}

TexFilesObjects::TexFilesObjects()
{
    const TexFilesLibrary& library = TexFilesLibrary::Get();
    // registerHandlers is not needed here and is not checked. On failure both vectors stay empty,
    // and the lookups then report a missing object and return null.
    if (!library.createImporters || !library.createExporters) {
        ADD_FAILURE() << "Plugins\\TexFiles.dll or its factories are missing";
        return;
    }
    int count = 0;
    // Each factory is called twice: with a null array for the count, then with an array of that
    // size to fill.
    EXPECT_EQ(library.createImporters(nullptr, &count), 0);
    importers.resize(size_t(count));
    EXPECT_EQ(library.createImporters(importers.data(), &count), 0);
    EXPECT_EQ(library.createExporters(nullptr, &count), 0);
    exporters.resize(size_t(count));
    EXPECT_EQ(library.createExporters(exporters.data(), &count), 0);
}

TexFilesObjects::~TexFilesObjects()
{
    // The objects come from the plug-in, so they are ended by their own Destroy and not by delete.
    // Slots start as null after the resize, and one that was never filled is skipped.
    for (ITextureImporter* importer : importers)
        if (importer)
            importer->Destroy();
    for (ITextureExporter* exporter : exporters)
        if (exporter)
            exporter->Destroy();
}

namespace {

template <typename Object>
Object* ByDescription(const std::vector<Object*>& objects, const char* description, int nth)
{
    // The && chain lowers nth only on a matching description. With nth 1 the first match compares
    // 1 with 0 and leaves 0, and the second match is returned.
    for (Object* object : objects)
        if (object && std::strcmp(object->GetDescription(), description) == 0 && nth-- == 0)
            return object;
    ADD_FAILURE() << "no object described as " << description;
    return nullptr;
}

} // namespace

ITextureImporter* TexFilesObjects::Importer(const char* description, int nth) const
{
    return ByDescription(importers, description, nth);
}

ITextureExporter* TexFilesObjects::Exporter(const char* description, int nth) const
{
    return ByDescription(exporters, description, nth);
}

void StartFreeImage()
{
    // A function-local static makes repeated calls harmless, so helpers such as BitmapOf can call
    // this each time.
    static const bool started = [] {
        FreeImage_Initialise(FALSE);
        return true;
    }();
    (void)started;
}

namespace {

// Blue, green, red, alpha of the eight saturated colours.
constexpr DWORD kColours[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// Each square of `side` pixels gets the colour and alpha of its place.
TestImage Squares(LONG width, LONG height, LONG side)
{
    TestImage image{width, height, std::vector<BYTE>(size_t(width) * size_t(height) * 4)};
    // Rounded up so that a cut-off square at the right edge counts: width 40 and side 16 give (40
    // + 15) / 16 = 3.
    const size_t across = size_t((width + side - 1) / side);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            const size_t column = size_t(x / side), row = size_t(y / side);
            // Each row of squares starts three colours further on, so neighbours differ both
            // across and down: row 1 starts at index 3, below index 0.
            const DWORD colour = kColours[(column + 3 * row) % 8];
            // The remainder is taken before the subtraction: squares 0, 1 and 6 get 255, 218 and
            // 33, and square 7 wraps to 255 - 259 % 256 = 252.
            const BYTE alpha = BYTE(255 - (row * across + column) * 37 % 256);
            // Alpha goes into the top byte; stored little-endian, the pixel lies in memory as
            // blue, green, red, alpha.
            const DWORD pixel = colour | DWORD(alpha) << 24;
            std::memcpy(&image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4], &pixel, 4);
        }
    }
    return image;
}

} // namespace

TestImage Picture(LONG width, LONG height)
{
    return Squares(width, height, 1);
}

TestImage Blocks(LONG width, LONG height)
{
    return Squares(width, height, 16);
}

TestImage Opaque(TestImage image)
{
    // Alpha is every fourth byte, from index 3. The picture is taken by value, so the caller's own
    // stays as it was.
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

// The caller owns the bitmap and must unload it. A depth other than 32, 24, 16 or 8 gives null.
FIBITMAP* BitmapOf(const TestImage& picture, int bitsPerPixel)
{
    StartFreeImage();
    FIBITMAP* full =
        FreeImage_Allocate(picture.width, picture.height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    for (LONG y = 0; y < picture.height; ++y)
        std::memcpy(FreeImage_GetScanLine(full, picture.height - 1 - y),
                    picture.pixels.data() + size_t(y) * size_t(picture.width) * 4, size_t(picture.width) * 4);
    if (bitsPerPixel == 32)
        return full;
    FIBITMAP* result = nullptr;
    if (bitsPerPixel == 24) {
        result = FreeImage_ConvertTo24Bits(full);
    } else if (bitsPerPixel == 16) {
        result = FreeImage_ConvertTo16Bits555(full);
    } else if (bitsPerPixel == 8) {
        // The palette holds the eight colours; each pixel indexes its own.
        result = FreeImage_Allocate(picture.width, picture.height, 8);
        RGBQUAD* palette = FreeImage_GetPalette(result);
        for (int i = 0; i < 8; ++i) {
            palette[i].rgbBlue = BYTE(kColours[i]);
            palette[i].rgbGreen = BYTE(kColours[i] >> 8);
            palette[i].rgbRed = BYTE(kColours[i] >> 16);
        }
        for (LONG y = 0; y < picture.height; ++y) {
            BYTE* line = FreeImage_GetScanLine(result, picture.height - 1 - y);
            for (LONG x = 0; x < picture.width; ++x) {
                const DWORD colour = picture.Pixel(x, y) & 0xFFFFFF;
                // The index is the colour's place in kColours, so the picture must hold only those
                // eight colours; another one would give index 8, past the entries set above.
                line[x] = BYTE(std::find(std::begin(kColours), std::end(kColours), colour) - std::begin(kColours));
            }
        }
    }
    FreeImage_Unload(full);
    return result;
}

// The source bitmap stays the caller's; only the 32-bit copy is unloaded. Null gives a default
// TestImage.
TestImage PictureOf(FIBITMAP* bitmap)
{
    TestImage image;
    if (!bitmap)
        return image;
    FIBITMAP* full = FreeImage_ConvertTo32Bits(bitmap);
    image.width = LONG(FreeImage_GetWidth(full));
    image.height = LONG(FreeImage_GetHeight(full));
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
    for (LONG y = 0; y < image.height; ++y)
        std::memcpy(image.pixels.data() + size_t(y) * size_t(image.width) * 4,
                    FreeImage_GetScanLine(full, image.height - 1 - y), size_t(image.width) * 4);
    FreeImage_Unload(full);
    return image;
}

int LargestDifference(const TestImage& a, const TestImage& b, bool withAlpha)
{
    // 256 is more than two bytes can differ, so a size mismatch exceeds every tolerance a byte
    // difference could meet.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (withAlpha || i % 4 != 3)
            largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return largest;
}

double MeanDifference(const TestImage& a, const TestImage& b)
{
    // Empty pictures also give 256, which keeps the division below from dividing by zero;
    // LargestDifference gives 0 for two empty pictures of one size. Alpha always counts in the
    // mean.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 256;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

bool LockableFromAnotherThread(ITexture* texture)
{
    // A separate thread is forced by launch::async; the deferred policy would run the lambda on
    // the calling thread, which may itself hold the lock.
    auto other = std::async(std::launch::async, [texture] {
        LONG width, height, pitch;
        BYTE* pixels;
        if (FAILED(texture->LockTexture(&width, &height, &pitch, &pixels)))
            return false;
        texture->UnlockTexture();
        return true;
    });
    // Returning from here would hang as well, since the future of std::async waits for its thread
    // when destroyed.
    if (other.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the texture stayed locked";
        std::abort(); // the other thread can never finish: end the test program here
    }
    return other.get();
}

} // namespace kinovane::testing
