// The TexFiles plug-in as the host uses it: loaded from the program's
// "Plugins" folder, its factories called by name, its objects destroyed at
// the end; a scratch folder for the files; test pictures in memory.
#pragma once

#include "FormatPlugins.h"
#include "ScratchFolder.h"
#include "TextureTree.h"

#include <FreeImage.h>

#include <string>
#include <vector>

namespace kinovane::testing {

// The library, loaded once for the test program.
struct TexFilesLibrary {
    HMODULE module = nullptr;
    CreateTextureImportersProc createImporters = nullptr;
    CreateTextureExportersProc createExporters = nullptr;
    RegisterEventHandlersProc registerHandlers = nullptr;

    static const TexFilesLibrary& Get();
};

// Every object of both factories, in table order.
class TexFilesObjects {
public:
    TexFilesObjects();
    ~TexFilesObjects();
    TexFilesObjects(const TexFilesObjects&) = delete;
    TexFilesObjects& operator=(const TexFilesObjects&) = delete;

    // The object whose description is `description`; the `nth` of those that share it.
    ITextureImporter* Importer(const char* description, int nth = 0) const;
    ITextureExporter* Exporter(const char* description, int nth = 0) const;

    std::vector<ITextureImporter*> importers;
    std::vector<ITextureExporter*> exporters;
};

// The texture tests' files lie in a scratch folder.
using ScratchFolder = CScratchFolder;

// The test program's own FreeImage, started once.
void StartFreeImage();

// A picture of saturated colours (every channel 0 or 255, so that 16-bit and
// palette forms keep them exactly), a different colour sequence in each row,
// with alpha falling from 255 along the pixels.
TestImage Picture(LONG width, LONG height);

// The same colours in squares of 16 x 16 pixels, one alpha a square: lossy
// formats keep such a picture within a few steps of each channel.
TestImage Blocks(LONG width, LONG height);

// The picture with every alpha 255, as a format without alpha gives it back.
TestImage Opaque(TestImage image);

// A FreeImage bitmap of the picture at 32, 24, 16 (5-5-5) or 8 bits (its
// colours as the palette), bottom-up as FreeImage keeps rows.
FIBITMAP* BitmapOf(const TestImage& picture, int bitsPerPixel);

// A FreeImage bitmap as a top-down BGRA picture.
TestImage PictureOf(FIBITMAP* bitmap);

// The largest difference of any channel between two pictures of one size;
// 256 when their sizes differ.
int LargestDifference(const TestImage& a, const TestImage& b, bool withAlpha = true);

// The mean difference of the channels between two pictures of one size;
// 256 when their sizes differ. Lossy formats are judged by it: their loss
// gathers at the edges of colours.
double MeanDifference(const TestImage& a, const TestImage& b);

// True when another thread can take and release the texture's lock: an
// exporter must not leave it held. The wait only catches a hang.
bool LockableFromAnotherThread(ITexture* texture);

} // namespace kinovane::testing
