/*
 * Checks the plug-in's importers against files that FreeImage writes into a scratch folder. A
 * known picture is saved in some format and depth, imported into the fixture's texture, read back
 * with ImageOf and compared. The first test expects a return of 0, the format BGRA_8888 and the
 * picture's pixels. The second passes damaged, missing or mismatched files and expects a return of
 * 1 and a texture that still holds its earlier picture.
 */
#include "TexFilesLibrary.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

class TexFilesImport : public TextureTree {
protected:
    void SetUp() override
    {
        TextureTree::SetUp();
        StartFreeImage();
        texture_ = NewTexture(L"skin");
    }

    // Writes the picture with the test's own FreeImage.
    void WriteWithFreeImage(const TestImage& picture, int bits, FREE_IMAGE_FORMAT format, int flags,
                            const std::string& name)
    {
        // A failed ASSERT here leaves only this helper; the calling test carries on to its next
        // statement.
        FIBITMAP* bitmap = BitmapOf(picture, bits);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(FreeImage_Save(format, bitmap, folder_.Path(name).c_str(), flags)) << name;
        FreeImage_Unload(bitmap);
    }

    ComPtr<ITexture> texture_;
    TexFilesObjects objects_;
    ScratchFolder folder_;
};

TEST_F(TexFilesImport, EveryKindOfFileGivesTheBgraPictureTopRowFirst)
{
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int bits;
        int saveFlags;
        const char* importer;
        int nth; // among importers of the same description
        bool keepsAlpha;
        int tolerance; // JPEG loses a little
    };
    // Tolerance 0 also applies to the 16-bit and 8-bit rows, so the picture's colours must survive
    // those depths exactly.
    const Case cases[] = {
        {"a.bmp", FIF_BMP, 32, 0, "Windows Bitmap", 0, true, 0},
        {"b.bmp", FIF_BMP, 24, 0, "Windows Bitmap", 0, false, 0},
        {"c.bmp", FIF_BMP, 16, 0, "Windows Bitmap", 0, false, 0},
        {"d.bmp", FIF_BMP, 8, 0, "Windows Bitmap", 0, false, 0},
        {"a.png", FIF_PNG, 32, 0, "Portable Network Graphics", 0, true, 0},
        {"b.png", FIF_PNG, 24, 0, "Portable Network Graphics", 0, false, 0},
        {"c.png", FIF_PNG, 8, 0, "Portable Network Graphics", 0, false, 0},
        {"a.jpg", FIF_JPEG, 24, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444, "Independent JPEG Group", 0, false, 40},
        {"a.tga", FIF_TARGA, 32, 0, "Truvision Targa", 0, true, 0},
        {"b.tga", FIF_TARGA, 24, 0, "Truvision Targa", 0, false, 0},
        {"c.tga", FIF_TARGA, 16, 0, "Truvision Targa", 0, false, 0},
        {"d.tga", FIF_TARGA, 8, 0, "Truvision Targa", 0, false, 0},
        {"a.tif", FIF_TIFF, 32, 0, "Tagged Image File Format", 0, true, 0},
        {"b.tif", FIF_TIFF, 24, 0, "Tagged Image File Format", 0, false, 0},
        {"c.tif", FIF_TIFF, 8, 0, "Tagged Image File Format", 0, false, 0},
        {"a.gif", FIF_GIF, 8, 0, "Graphics Interchange Format", 0, false, 0},
        {"a.ppm", FIF_PPM, 24, 0, "Portable Pixelmap (ASCII)", 0, false, 0},
        {"b.ppm", FIF_PPMRAW, 24, 0, "Portable Pixelmap (BINARY)", 0, false, 0},
    };
    // Five pixels make rows that need padding in FreeImage: at 24 bits 15 bytes are stored as 16,
    // at 8 bits 5 as 8. Width and height differ, so swapping them shows.
    const TestImage picture = Picture(5, 3);
    int flags = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithFreeImage(picture, c.bits, c.format, c.saveFlags, c.name);
        ITextureImporter* importer = objects_.Importer(c.importer, c.nth);
        ASSERT_NE(importer, nullptr);
        // The flags are not read: every other case passes a different value.
        flags = flags ? 0 : 0x7FFFFFFF;
        ASSERT_EQ(importer->Import(folder_.Path(c.name).c_str(), texture_.Get(), flags), 0);
        // Starts as a format other than the expected one, so a getter that fails without writing
        // cannot pass the check.
        eTextureFormat format = RGB_8;
        texture_->get_PixelFormat(&format);
        EXPECT_EQ(format, BGRA_8888);
        const TestImage got = ImageOf(texture_.Get());
        // The sizes are asserted first, so that pixels are compared only between pictures of equal
        // size.
        ASSERT_EQ(got.width, picture.width);
        ASSERT_EQ(got.height, picture.height);
        // A file saved without alpha is compared with the opaque form of the picture, so the
        // importer has to fill the alpha in.
        EXPECT_LE(LargestDifference(got, c.keepsAlpha ? picture : Opaque(picture)), c.tolerance);
    }
}

TEST_F(TexFilesImport, AFileThatCannotBeReadLeavesTheTextureAsItWas)
{
    const TestImage picture = Picture(5, 3);
    WriteWithFreeImage(picture, 24, FIF_PNG, 0, "whole.png");
    WriteWithFreeImage(picture, 24, FIF_TIFF, 0, "whole.tif");
    WriteWithFreeImage(picture, 8, FIF_GIF, 0, "whole.gif");
    WriteWithFreeImage(picture, 24, FIF_BMP, 0, "whole.bmp");
    WriteWithFreeImage(picture, 24, FIF_JPEG, 0, "whole.jpg");
    // The first half of each: FreeImage notices the missing end of these kinds
    // (its Targa loader does not, and gives a partly filled picture).
    for (const std::string kind : {"png", "tif", "gif", "bmp", "jpg"}) {
        // The division rounds down: a file of 101 bytes keeps its first 50.
        const std::vector<BYTE> whole = folder_.Read("whole." + kind);
        folder_.Write("half." + kind, std::vector<BYTE>(whole.begin(), whole.begin() + whole.size() / 2));
    }
    folder_.Write("empty.png", {});
    folder_.Write("empty.bmp", {});
    folder_.Write("text.jpg", std::vector<BYTE>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});

    struct Case {
        const char* name;
        const char* importer;
    };
    // The last two rows use undamaged files, so there the refusal must come from the importer's
    // own format. No step writes missing.png.
    const Case cases[] = {
        {"missing.png", "Portable Network Graphics"},
        {"half.png", "Portable Network Graphics"},
        {"half.tif", "Tagged Image File Format"},
        {"half.gif", "Graphics Interchange Format"},
        {"half.bmp", "Windows Bitmap"},
        {"half.jpg", "Independent JPEG Group"},
        {"empty.png", "Portable Network Graphics"},
        {"empty.bmp", "Windows Bitmap"},
        {"text.jpg", "Independent JPEG Group"},
        {"whole.png", "Windows Bitmap"}, // a file of another kind
        {"whole.tif", "DirectDraw Surface"},
    };
    // The 2 x 2 size differs from the 5 x 3 of the files, so an import that only resized the
    // texture before failing would be noticed too.
    const TestImage before = TestImage::Pattern(2, 2);
    // Filled once for all cases: a change made by one failed import stays visible in the cases
    // after it.
    Put(texture_.Get(), before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(objects_.Importer(c.importer)->Import(folder_.Path(c.name).c_str(), texture_.Get(), 0), 1);
        EXPECT_EQ(ImageOf(texture_.Get()), before);
    }
}

} // namespace
} // namespace kinovane::testing
