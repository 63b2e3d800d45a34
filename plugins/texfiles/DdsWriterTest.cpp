/*
 * Tests the DDS exporter through the plug-in's own interface, by reading back the files it writes.
 * The fixture makes one texture and one scratch folder for each test; a test puts a picture into
 * the texture, exports it and compares the header, the rows or the picture that the importer
 * returns. The last two tests cover exports that must fail and check that an existing file
 * survives them.
 */
#include "TexFilesLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kinovane::testing {
namespace {

class TexFilesDds : public TextureTree {
protected:
    // The base set-up and FreeImage come before the texture and the exporter. The assertion stops
    // a test here when no exporter has that description, since the tests call through `dds_`
    // unchecked.
    void SetUp() override
    {
        TextureTree::SetUp();
        StartFreeImage();
        texture_ = NewTexture(L"skin");
        dds_ = objects_.Exporter("DirectDraw Surface");
        ASSERT_NE(dds_, nullptr);
    }

    // The first `count` little-endian words of a file. A file that is too short gives all zeros,
    // so the comparison fails on the magic and nothing is read past the end.
    static std::vector<DWORD> Words(const std::vector<BYTE>& bytes, size_t count)
    {
        std::vector<DWORD> words(count);
        if (bytes.size() >= count * 4)
            std::memcpy(words.data(), bytes.data(), count * 4);
        return words;
    }

    ComPtr<ITexture> texture_;
    TexFilesObjects objects_;
    ScratchFolder folder_;
    ITextureExporter* dds_ = nullptr;
};

TEST_F(TexFilesDds, TheHeaderIsWrittenByteForByteAtEachDepth)
{
    constexpr DWORD kMagic = 0x20534444; // "DDS "
    struct Case {
        LONG width, height;
        eTextureFormat requested;
        std::vector<DWORD> header;
    };
    // Magic, size, flags, height, width, pitch, depth, mipmaps, 11 reserved,
    // pixel format (size, flags, FourCC, bits, red, green, blue and alpha
    // masks), caps 1 to 4, reserved.
    const Case cases[] = {
        {256, 128, BGRA_8888, {kMagic, 124,      0x100F, 128,  256,        1024,   0, 0, 0,  0,    0,
                               0,      0,        0,      0,    0,          0,      0, 0, 32, 0x41, 0,
                               32,     0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x1000, 0, 0, 0,  0}},
        {3, 2, BGR_888, {kMagic, 124, 0x100F, 2,  3,    12, 0,  0,        0,      0,    0, 0,      0, 0, 0, 0,
                         0,      0,   0,      32, 0x40, 0,  24, 0xFF0000, 0xFF00, 0xFF, 0, 0x1000, 0, 0, 0, 0}},
        {5, 1, BGR_555, {kMagic, 124, 0x100F, 1,  5,    12, 0,  0,      0,      0,      0, 0,      0, 0, 0, 0,
                         0,      0,   0,      32, 0x40, 0,  16, 0xF800, 0x07E0, 0x001F, 0, 0x1000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Put(texture_.Get(), Picture(c.width, c.height));
        ASSERT_EQ(dds_->Export(folder_.Path("t.dds").c_str(), texture_.Get(), c.requested), 0);
        const std::vector<BYTE> file = folder_.Read("t.dds");
        // Word 5 is the pitch, so the 3 by 2 picture must give 128 + 2 × 12 = 152 bytes.
        EXPECT_EQ(file.size(), 128 + size_t(c.height) * c.header[5]);
        EXPECT_EQ(Words(file, 32), c.header);
    }
}

// A width of 5 needs no padding at 32 bits but does at 24 and 16, so the three exports cover both
// cases.
TEST_F(TexFilesDds, RowsRunTopFirstPaddedToAMultipleOfFour)
{
    const TestImage picture = Picture(5, 3);
    Put(texture_.Get(), picture);

    // 32 bits: the texture's BGRA bytes unchanged.
    ASSERT_EQ(dds_->Export(folder_.Path("a.dds").c_str(), texture_.Get(), BGRA_8888), 0);
    std::vector<BYTE> file = folder_.Read("a.dds");
    ASSERT_EQ(file.size(), 128u + 3 * 20);
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 128, file.end()), picture.pixels);

    // 24 bits: B, G, R, and one zero byte after the 15 of each row.
    ASSERT_EQ(dds_->Export(folder_.Path("b.dds").c_str(), texture_.Get(), BGR_888), 0);
    file = folder_.Read("b.dds");
    ASSERT_EQ(file.size(), 128u + 3 * 16);
    for (LONG y = 0; y < 3; ++y) {
        const BYTE* row = file.data() + 128 + y * 16;
        for (LONG x = 0; x < 5; ++x) {
            const DWORD pixel = picture.Pixel(x, y);
            // The bytes are put together with blue lowest, the order of the texture's own pixel,
            // and alpha is masked off because 24 bits do not store it.
            EXPECT_EQ(DWORD(row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16), pixel & 0xFFFFFF)
                << x << "," << y;
        }
        EXPECT_EQ(row[15], 0) << y;
    }

    // 16 bits: 5-6-5 words, and two zero bytes after the 10 of each row.
    ASSERT_EQ(dds_->Export(folder_.Path("c.dds").c_str(), texture_.Get(), BGR_555), 0);
    file = folder_.Read("c.dds");
    ASSERT_EQ(file.size(), 128u + 3 * 12);
    for (LONG y = 0; y < 3; ++y) {
        const BYTE* row = file.data() + 128 + y * 12;
        for (LONG x = 0; x < 5; ++x) {
            const DWORD pixel = picture.Pixel(x, y);
            // Each channel keeps its top bits without rounding: 0xFF8040 gives red 31, green 32
            // and blue 8, which pack to 0xFC08.
            const WORD expected = WORD((pixel >> 19 & 0x1F) << 11 | (pixel >> 10 & 0x3F) << 5 | (pixel >> 3 & 0x1F));
            EXPECT_EQ(WORD(row[x * 2] | row[x * 2 + 1] << 8), expected) << x << "," << y;
        }
        // Or-ing the two padding bytes gives zero only when both are zero.
        EXPECT_EQ(row[10] | row[11], 0) << y;
    }
}

// The round trip at each depth. Width 7 gives rows of 28, 21 and 14 bytes, so the importer must
// step over padding at 24 and 16 bits. The comparison is exact even at 16 bits, so the picture's
// colours have to survive 5-6-5.
TEST_F(TexFilesDds, TheImporterReadsTheWrittenRowsBack)
{
    const TestImage picture = Picture(7, 3);
    ITextureImporter* importer = objects_.Importer("DirectDraw Surface");
    struct Case {
        eTextureFormat requested;
        bool keepsAlpha;
    };
    for (const Case c : {Case{BGRA_8888, true}, Case{BGR_888, false}, Case{BGR_555, false}}) {
        SCOPED_TRACE(int(c.requested));
        Put(texture_.Get(), picture);
        ASSERT_EQ(dds_->Export(folder_.Path("t.dds").c_str(), texture_.Get(), c.requested), 0);
        // A different picture of another size goes in before the import, so an import that changed
        // nothing could not pass.
        Put(texture_.Get(), TestImage::Pattern(2, 2));
        ASSERT_EQ(importer->Import(folder_.Path("t.dds").c_str(), texture_.Get(), 0), 0);
        // Only the 32-bit file stores alpha; from the other two the picture is expected back
        // opaque.
        EXPECT_EQ(ImageOf(texture_.Get()), c.keepsAlpha ? picture : Opaque(picture));
    }
}

TEST_F(TexFilesDds, ARefusedDepthOrAFailedWriteLeavesTheOldFileAndUnlocksTheTexture)
{
    // The texture has pixels, so the refusals below come from the format and not from an empty
    // texture.
    Put(texture_.Get(), Picture(5, 3));
    const std::vector<BYTE> old{'o', 'l', 'd'};
    folder_.Write("t.dds", old);
    for (const eTextureFormat refused : {BGR_8, RGB_8, eTextureFormat(99)}) {
        EXPECT_EQ(dds_->Export(folder_.Path("t.dds").c_str(), texture_.Get(), refused), 1) << int(refused);
        EXPECT_EQ(folder_.Read("t.dds"), old);
    }
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t.dds"}) << "nothing is left beside it";

    // The folder `missing` is never created, so here the format is accepted and it is the write
    // that fails.
    EXPECT_EQ(dds_->Export(folder_.Path("missing\\t.dds").c_str(), texture_.Get(), BGRA_8888), 1);
    EXPECT_TRUE(LockableFromAnotherThread(texture_.Get()));
    // The same texture then exports over the old file, which shows that the earlier failures left
    // it usable. The last check finds no second file after a success either.
    EXPECT_EQ(dds_->Export(folder_.Path("t.dds").c_str(), texture_.Get(), BGRA_8888), 0);
    EXPECT_TRUE(LockableFromAnotherThread(texture_.Get()));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t.dds"});
}

// The fixture's texture is used as SetUp made it, with no picture put in, so a valid format and
// path must still give 1.
TEST_F(TexFilesDds, ATextureWithoutPixelsWritesNothing)
{
    folder_.Write("t.dds", {'o', 'l', 'd'});
    EXPECT_EQ(dds_->Export(folder_.Path("t.dds").c_str(), texture_.Get(), BGRA_8888), 1);
    EXPECT_EQ(folder_.Read("t.dds"), (std::vector<BYTE>{'o', 'l', 'd'}));
}

} // namespace
} // namespace kinovane::testing
