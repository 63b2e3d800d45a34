#include "TexFilesLibrary.h"
#include "TextureFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace kinovane::testing {
namespace {

class TexFilesExport : public TextureTree {
protected:
    void SetUp() override
    {
        TextureTree::SetUp();
        StartFreeImage();
        texture_ = NewTexture(L"skin");
        Put(texture_.Get(), picture_);
    }

    // Squares of 16 pixels keep JPEG's loss small; an odd width pads every
    // row below 32 bits; 33 rows leave JPEG-2000 its default resolutions.
    const TestImage picture_ = Blocks(49, 33);
    ComPtr<ITexture> texture_;
    TexFilesObjects objects_;
    ScratchFolder folder_;
};

enum class ReadBack {
    Refused,    // the export returns 1
    WithAlpha,  // the file gives back the texture's pixels, alpha included
    Opaque,     // the same with every alpha 255
    Grey,       // the grey levels of the colours (a graymap)
    BlackWhite, // the grey levels cut at half (a bitmap)
};

// The picture a file of the kind should give back.
TestImage Expected(const TestImage& picture, ReadBack readBack)
{
    if (readBack == ReadBack::WithAlpha)
        return picture;
    TestImage expected = Opaque(picture);
    if (readBack == ReadBack::Opaque)
        return expected;
    for (size_t i = 0; i + 3 < expected.pixels.size(); i += 4) {
        BYTE* p = &expected.pixels[i];
        // FreeImage's grey: Rec. 709 luminance, cut to a whole level.
        BYTE grey = BYTE(0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0]);
        if (readBack == ReadBack::BlackWhite)
            grey = grey >= 128 ? 255 : 0;
        p[0] = p[1] = p[2] = grey;
    }
    return expected;
}

// Where the files of the export test go for ImageMagick's check
// (imagemagick-agrees.sh), with the pixels each should give.
void HandToImageMagick(const std::string& file, const char* extension, const TestImage& expected, double meanLoss)
{
    static int count = 0;
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("KINOVANE_TEXFILES_EXPORTS", folder, MAX_PATH))
        return;
    const std::string name = std::to_string(++count) + extension;
    ASSERT_TRUE(CopyFileA(file.c_str(), (std::string(folder) + "\\" + name).c_str(), FALSE));
    std::vector<BYTE> rgba = expected.pixels;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    std::FILE* pixels = std::fopen((std::string(folder) + "\\" + name + ".rgba").c_str(), "wb");
    ASSERT_NE(pixels, nullptr);
    std::fwrite(rgba.data(), 1, rgba.size(), pixels);
    std::fclose(pixels);
    std::FILE* list = std::fopen((std::string(folder) + "\\list.txt").c_str(), "ab");
    ASSERT_NE(list, nullptr);
    std::fprintf(list, "%s %ld %ld %g\n", name.c_str(), expected.width, expected.height, meanLoss);
    std::fclose(list);
}

TEST_F(TexFilesExport, EveryExporterAndDepthReadsBackEqualThroughTheImporter)
{
    struct Case {
        const char* exporter;
        int nth; // among exporters of the same description
        eTextureFormat requested;
        ReadBack readBack;
        unsigned bits;   // of the file as FreeImage reads it
        double meanLoss; // allowed to lossy formats
    };
    // FreeImage saves JPEG at quality 75 and JPEG-2000 at a rate of 16:1, which
    // blurs the sharp edges of a small picture; a swapped channel or row order
    // would cost a mean of 60 or more.
    constexpr double kJpeg = 4, kJpeg2000 = 32;
    const Case cases[] = {
        {"Windows Bitmap", 0, BGRA_8888, ReadBack::WithAlpha, 32, 0},
        {"Windows Bitmap", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Windows Bitmap", 0, BGR_555, ReadBack::Opaque, 16, 0},
        {"Windows Bitmap", 0, BGR_8, ReadBack::Opaque, 8, 0},
        // DDS: written by the plug-in itself; no 8-bit form.
        {"DirectDraw Surface", 0, BGRA_8888, ReadBack::WithAlpha, 32, 0},
        {"DirectDraw Surface", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"DirectDraw Surface", 0, BGR_555, ReadBack::Opaque, 24, 0}, // FreeImage widens 5-6-5
        {"DirectDraw Surface", 0, BGR_8, ReadBack::Refused, 0, 0},
        // GIF: always a Wu-quantised palette.
        {"Graphics Interchange Format", 0, BGRA_8888, ReadBack::Opaque, 8, 0},
        {"Graphics Interchange Format", 0, BGR_888, ReadBack::Opaque, 8, 0},
        {"Graphics Interchange Format", 0, BGR_555, ReadBack::Opaque, 8, 0},
        {"Graphics Interchange Format", 0, BGR_8, ReadBack::Opaque, 8, 0},
        // JPEG-2000: 8 bits become 16, which its saver does not take.
        {"JPEG-2000 codestream", 0, BGRA_8888, ReadBack::WithAlpha, 32, kJpeg2000},
        {"JPEG-2000 codestream", 0, BGR_888, ReadBack::Opaque, 24, kJpeg2000},
        {"JPEG-2000 codestream", 0, BGR_555, ReadBack::Refused, 0, 0},
        {"JPEG-2000 codestream", 0, BGR_8, ReadBack::Refused, 0, 0},
        {"JPEG-2000 File Format", 0, BGRA_8888, ReadBack::WithAlpha, 32, kJpeg2000},
        {"JPEG-2000 File Format", 0, BGR_888, ReadBack::Opaque, 24, kJpeg2000},
        {"JPEG-2000 File Format", 0, BGR_555, ReadBack::Refused, 0, 0},
        {"JPEG-2000 File Format", 0, BGR_8, ReadBack::Refused, 0, 0},
        // JPEG: 32 bits become 24, 16 bits a palette (which JPEG stores as colour).
        {"Independent JPEG Group", 0, BGRA_8888, ReadBack::Opaque, 24, kJpeg},
        {"Independent JPEG Group", 0, BGR_888, ReadBack::Opaque, 24, kJpeg},
        {"Independent JPEG Group", 0, BGR_555, ReadBack::Opaque, 24, kJpeg},
        {"Independent JPEG Group", 0, BGR_8, ReadBack::Opaque, 24, kJpeg},
        // The portable maps: FreeImage writes 24 bits as a pixmap whatever the
        // row's extension; 8 bits (and 16, which become 8) as the row's kind.
        {"Portable Bitmap (ASCII)", 0, BGRA_8888, ReadBack::Opaque, 24, 0},
        {"Portable Bitmap (ASCII)", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Bitmap (ASCII)", 0, BGR_555, ReadBack::BlackWhite, 1, 0},
        {"Portable Bitmap (ASCII)", 0, BGR_8, ReadBack::BlackWhite, 1, 0},
        {"Portable Bitmap (BINARY)", 0, BGRA_8888, ReadBack::Opaque, 24, 0},
        {"Portable Bitmap (BINARY)", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Bitmap (BINARY)", 0, BGR_555, ReadBack::BlackWhite, 1, 0},
        {"Portable Bitmap (BINARY)", 0, BGR_8, ReadBack::BlackWhite, 1, 0},
        {"Portable Graymap (ASCII)", 0, BGRA_8888, ReadBack::Opaque, 24, 0},
        {"Portable Graymap (ASCII)", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Graymap (ASCII)", 0, BGR_555, ReadBack::Grey, 8, 0},
        {"Portable Graymap (ASCII)", 0, BGR_8, ReadBack::Grey, 8, 0},
        {"Portable Graymap (BINARY)", 0, BGRA_8888, ReadBack::Opaque, 24, 0},
        {"Portable Graymap (BINARY)", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Graymap (BINARY)", 0, BGR_555, ReadBack::Grey, 8, 0},
        {"Portable Graymap (BINARY)", 0, BGR_8, ReadBack::Grey, 8, 0},
        {"Portable Pixelmap (ASCII)", 0, BGRA_8888, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (ASCII)", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (ASCII)", 0, BGR_555, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (ASCII)", 0, BGR_8, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (BINARY)", 0, BGRA_8888, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (BINARY)", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (BINARY)", 0, BGR_555, ReadBack::Opaque, 24, 0},
        {"Portable Pixelmap (BINARY)", 0, BGR_8, ReadBack::Opaque, 24, 0},
        // PNG has no 5-5-5 form.
        {"Portable Network Graphics", 0, BGRA_8888, ReadBack::WithAlpha, 32, 0},
        {"Portable Network Graphics", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Portable Network Graphics", 0, BGR_555, ReadBack::Refused, 0, 0},
        {"Portable Network Graphics", 0, BGR_8, ReadBack::Opaque, 8, 0},
        {"Truvision Targa", 0, BGRA_8888, ReadBack::WithAlpha, 32, 0},
        {"Truvision Targa", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Truvision Targa", 0, BGR_555, ReadBack::Opaque, 16, 0},
        {"Truvision Targa", 0, BGR_8, ReadBack::Opaque, 8, 0},
        // TIFF: 16 bits become a palette.
        {"Tagged Image File Format", 0, BGRA_8888, ReadBack::WithAlpha, 32, 0},
        {"Tagged Image File Format", 0, BGR_888, ReadBack::Opaque, 24, 0},
        {"Tagged Image File Format", 0, BGR_555, ReadBack::Opaque, 8, 0},
        {"Tagged Image File Format", 0, BGR_8, ReadBack::Opaque, 8, 0},
        // XPM's saver takes palettes and 24 bits only (it garbles others).
        {"X11 Pixmap Format", 0, BGRA_8888, ReadBack::Refused, 0, 0},
        {"X11 Pixmap Format", 0, BGR_888, ReadBack::Opaque, 8, 0},
        {"X11 Pixmap Format", 0, BGR_555, ReadBack::Refused, 0, 0},
        {"X11 Pixmap Format", 0, BGR_8, ReadBack::Opaque, 8, 0},
    };
    const std::vector<BYTE> old{'o', 'l', 'd'};
    const ComPtr<ITexture> back = NewTexture(L"back");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exporter) + " requested " + std::to_string(int(c.requested)));
        ITextureExporter* exporter = objects_.Exporter(c.exporter, c.nth);
        ASSERT_NE(exporter, nullptr);
        const TextureExporterRow& row = TextureExporterRows()[size_t(
            std::find(objects_.exporters.begin(), objects_.exporters.end(), exporter) - objects_.exporters.begin())];
        folder_.Write("t", old);
        const std::string path = folder_.Path("t");
        if (c.readBack == ReadBack::Refused) {
            EXPECT_EQ(exporter->Export(path.c_str(), texture_.Get(), c.requested), 1);
            EXPECT_EQ(folder_.Read("t"), old) << "a refused save keeps the old file";
        } else {
            ASSERT_EQ(exporter->Export(path.c_str(), texture_.Get(), c.requested), 0);
            FIBITMAP* read = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(FreeImage_GetBPP(read), c.bits);
            FreeImage_Unload(read);
            // Back through the plug-in's own importer of the kind.
            ASSERT_EQ(objects_.Importer(c.exporter, c.nth)->Import(path.c_str(), back.Get(), 0), 0);
            const TestImage got = ImageOf(back.Get());
            const TestImage expected = Expected(picture_, c.readBack);
            if (c.meanLoss == 0)
                EXPECT_LE(LargestDifference(got, expected), c.readBack == ReadBack::Grey ? 1 : 0);
            else
                EXPECT_LE(MeanDifference(got, expected), c.meanLoss);
            // ImageMagick reads Targa rows in the other order than their
            // header states, and DDS rows without the pitch they are padded
            // to: those files are listed as known to differ. Its JPEG
            // decoder differs a little from FreeImage's.
            const std::string extensions = exporter->GetExtension();
            const bool differs = row.format == FIF_TARGA || (row.format == FIF_UNKNOWN && c.requested != BGRA_8888);
            HandToImageMagick(path, extensions.substr(0, extensions.find(';')).c_str(), expected,
                              differs           ? -1
                              : c.meanLoss == 0 ? 0
                                                : c.meanLoss + 8);
        }
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t"}) << "nothing is left beside the file";
        EXPECT_TRUE(LockableFromAnotherThread(texture_.Get()));
        EXPECT_EQ(ImageOf(texture_.Get()), picture_) << "the texture is only read";
    }
}

TEST_F(TexFilesExport, AFileThatCannotBeWrittenFailsAndLeavesTheTextureUnlocked)
{
    ITextureExporter* png = objects_.Exporter("Portable Network Graphics");
    EXPECT_EQ(png->Export(folder_.Path("missing\\t.png").c_str(), texture_.Get(), BGRA_8888), 1);
    EXPECT_EQ(png->Export("", texture_.Get(), BGRA_8888), 1);
    EXPECT_TRUE(LockableFromAnotherThread(texture_.Get()));
    EXPECT_TRUE(folder_.Names().empty());
}

} // namespace
} // namespace kinovane::testing
