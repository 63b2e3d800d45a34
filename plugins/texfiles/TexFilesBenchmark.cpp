// Prints the time that the TexFiles plug-in takes to import and export
// textures of 256², 1024² and 4096² pixels, beside FreeImage's own load
// (with the conversion to 32 bits) and save of the same files in the same run.
// Built, not run by the tests: a GoogleTest program so that it gets the
// model's texture the way the tests do.
#include "TexFilesLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace kinovane::testing {
namespace {

double MedianMilliseconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

class TexFilesBench : public TextureTree {
protected:
    void SetUp() override
    {
        TextureTree::SetUp();
        StartFreeImage();
        texture_ = NewTexture(L"skin");
    }

    ComPtr<ITexture> texture_;
    TexFilesObjects objects_;
    ScratchFolder folder_;
};

TEST_F(TexFilesBench, ImportAndExportBesideFreeImage)
{
    struct Format {
        const char* description;
        const char* extension;
        FREE_IMAGE_FORMAT format; // FreeImage's own saver of the baseline; DDS: BMP, an uncompressed write
    };
    const Format formats[] = {
        {"Windows Bitmap", "bmp", FIF_BMP},
        {"Portable Network Graphics", "png", FIF_PNG},
        {"Truvision Targa", "tga", FIF_TARGA},
        {"DirectDraw Surface", "dds", FIF_BMP},
    };
    std::printf("%-28s %6s %10s %10s %6s %10s %10s %6s %9s\n", "format", "size", "import ms", "FI load", "ratio",
                "export ms", "FI save", "ratio", "ns/pixel");
    for (const LONG side : {256, 1024, 4096}) {
        const int runs = side >= 4096 ? 3 : 7;
        const TestImage picture = TestImage::Pattern(side, side);
        FIBITMAP* bitmap = BitmapOf(picture, 32);
        for (const Format& f : formats) {
            const std::string ours = folder_.Path(std::string("ours.") + f.extension);
            const std::string theirs = folder_.Path(std::string("theirs.") + f.extension);
            Put(texture_.Get(), picture);
            ITextureExporter* exporter = objects_.Exporter(f.description);
            ITextureImporter* importer = objects_.Importer(f.description);
            const double exportMs = MedianMilliseconds(
                runs, [&] { EXPECT_EQ(exporter->Export(ours.c_str(), texture_.Get(), BGRA_8888), 0); });
            const double saveMs =
                MedianMilliseconds(runs, [&] { FreeImage_Save(f.format, bitmap, theirs.c_str(), 0); });
            const double importMs =
                MedianMilliseconds(runs, [&] { EXPECT_EQ(importer->Import(ours.c_str(), texture_.Get(), 0), 0); });
            const FREE_IMAGE_FORMAT loadFormat = FreeImage_GetFileType(ours.c_str(), 0);
            const double loadMs = MedianMilliseconds(runs, [&] {
                FIBITMAP* loaded = FreeImage_Load(loadFormat, ours.c_str(), 0);
                FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
                FreeImage_Unload(converted);
                FreeImage_Unload(loaded);
            });
            const double pixels = double(side) * double(side);
            std::printf("%-28s %6ld %10.2f %10.2f %6.2f %10.2f %10.2f %6.2f %9.2f\n", f.description, long(side),
                        importMs, loadMs, importMs / loadMs, exportMs, saveMs, exportMs / saveMs,
                        (importMs + exportMs) * 1e6 / pixels);
        }
        FreeImage_Unload(bitmap);
    }
    std::printf("ratio: the plug-in's time over FreeImage's own for the same file; ns/pixel: import and export\n"
                "together per pixel, which stays level from small to large images when nothing grows faster.\n");
}

} // namespace
} // namespace kinovane::testing
