/*
 * Checks the plug-in's factory functions against two tables of expected texts, one for importers
 * and one for exporters. The first test calls the factories with a null array and looks only at
 * the return value and the count. The second takes the created objects and compares each one with
 * the table row at the same index, so a change of order fails just as a changed text does.
 */
#include "TexFilesLibrary.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

struct Row {
    const char* extensions;
    const char* description;
};

// Position matters: row i is compared with importer i. The two ".pbm" rows share their extension,
// so only the description shows which of the pair came first; ".pgm" and ".ppm" work the same way.
const Row kImporterRows[] = {
    {".bmp;.dib", "Windows Bitmap"},
    {".cut", "Dr. Halo"},
    {".dds", "DirectDraw Surface"},
    {".exr", "ILM OpenEXR"},
    {".gif", "Graphics Interchange Format"},
    {".g3", "Raw Fax format CCITT G3"},
    {".hdr", "High Dynamic Range"},
    {".ico", "Windows Icon"},
    {".j2k;.j2c", "JPEG-2000 codestream"},
    {".jng", "JPEG Network Graphics"},
    {".jp2", "JPEG-2000 File Format"},
    {".jpg;.jpeg;.jpe;.jif", "Independent JPEG Group"},
    {".koa", "Commodore 64 Koala format"},
    {".iff;.lbm", "Amiga IFF"},
    {".mng", "Multiple Network Graphics"},
    {".pbm", "Portable Bitmap (ASCII)"},
    {".pbm", "Portable Bitmap (BINARY)"},
    {".pcd", "Kodak PhotoCD"},
    {".pcx", "ZSoft Paintbrush"},
    {".pfm", "Portable Floatmap"},
    {".pgm", "Portable Graymap (ASCII)"},
    {".pgm", "Portable Graymap (BINARY)"},
    {".png", "Portable Network Graphics"},
    {".ppm", "Portable Pixelmap (ASCII)"},
    {".ppm", "Portable Pixelmap (BINARY)"},
    {".psd", "Adobe Photoshop"},
    {".ras", "Sun Rasterfile"},
    {".sgi", "Silicon Graphics SGI image format"},
    {".tga;.targa", "Truvision Targa"},
    {".tif;.tiff", "Tagged Image File Format"},
    {".wbmp", "Wireless Bitmap"},
    {".xbm", "X11 Bitmap Format"},
    {".xpm", "X11 Pixmap Format"},
};

// These rows also occur in the importer table, in the same relative order, but the indexes differ:
// ".dds" is row 2 there and row 1 here.
const Row kExporterRows[] = {
    {".bmp;.dib", "Windows Bitmap"},
    {".dds", "DirectDraw Surface"},
    {".gif", "Graphics Interchange Format"},
    {".j2k;.j2c", "JPEG-2000 codestream"},
    {".jp2", "JPEG-2000 File Format"},
    {".jpg;.jpeg;.jpe;.jif", "Independent JPEG Group"},
    {".pbm", "Portable Bitmap (ASCII)"},
    {".pbm", "Portable Bitmap (BINARY)"},
    {".pgm", "Portable Graymap (ASCII)"},
    {".pgm", "Portable Graymap (BINARY)"},
    {".png", "Portable Network Graphics"},
    {".ppm", "Portable Pixelmap (ASCII)"},
    {".ppm", "Portable Pixelmap (BINARY)"},
    {".tga;.targa", "Truvision Targa"},
    {".tif;.tiff", "Tagged Image File Format"},
    {".xpm", "X11 Pixmap Format"},
};

TEST(TexFilesFactories, ANullArrayOnlyReportsTheCount)
{
    const TexFilesLibrary& library = TexFilesLibrary::Get();
    // Calling through a null function pointer would crash the test program, so these checks end
    // the test first.
    ASSERT_NE(library.createImporters, nullptr);
    ASSERT_NE(library.createExporters, nullptr);
    // Starting from -1 makes a factory that returns 0 without writing the count fail the next
    // check.
    int count = -1;
    EXPECT_EQ(library.createImporters(nullptr, &count), 0);
    // Written out rather than taken from the table, so a new format needs both this number and a
    // new row.
    EXPECT_EQ(count, 33);
    count = -1;
    EXPECT_EQ(library.createExporters(nullptr, &count), 0);
    EXPECT_EQ(count, 16);
}

TEST(TexFilesFactories, TheObjectsComeInTableOrderWithTheirTexts)
{
    const TexFilesObjects objects;
    // Must stop the test on a mismatch: with 34 importers the loop would read kImporterRows[33],
    // past its last row.
    ASSERT_EQ(objects.importers.size(), std::size(kImporterRows));
    for (size_t i = 0; i < objects.importers.size(); ++i) {
        ITextureImporter* importer = objects.importers[i];
        ASSERT_NE(importer, nullptr) << i;
        EXPECT_STREQ(importer->GetVersion(), "1.0") << i;
        // Compares characters, not pointers, so the order of the extensions within the string
        // counts too.
        EXPECT_STREQ(importer->GetExtension(), kImporterRows[i].extensions) << i;
        EXPECT_STREQ(importer->GetDescription(), kImporterRows[i].description) << i;
    }
    ASSERT_EQ(objects.exporters.size(), std::size(kExporterRows));
    for (size_t i = 0; i < objects.exporters.size(); ++i) {
        ITextureExporter* exporter = objects.exporters[i];
        ASSERT_NE(exporter, nullptr) << i;
        EXPECT_STREQ(exporter->GetVersion(), "1.0") << i;
        EXPECT_STREQ(exporter->GetExtension(), kExporterRows[i].extensions) << i;
        EXPECT_STREQ(exporter->GetDescription(), kExporterRows[i].description) << i;
    }
}

} // namespace
} // namespace kinovane::testing
