// Damaged, cut and hostile texture files: every one is refused with a line
// that names it, or loaded (with a warning where the format cannot tell
// whether it is whole); none crashes or hangs the program, and a refusal
// leaves the texture's picture and path as they were. The samples are
// written by ImageMagick at build time (make-samples.sh), each beside the
// pixels ImageMagick reads from it.
#include "CreateFromDll.h"
#include "TexFilesLibrary.h"
#include "TextureFileChecks.h"
#include "TextureFiles.h"
#include "TextureFormats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace kinovane::testing {
namespace {

struct Sample {
    const char* file;
    FREE_IMAGE_FORMAT format;
    int tolerance; // against ImageMagick's reading: float formats differ a little
    // Then `tolerance` bounds the mean difference: the decoders differ at the
    // sample's sharp one-pixel edges (FreeImage's JPEG reader takes the fast
    // inverse transform).
    bool lossy;
};

const Sample kSamples[] = {
    {"sample.bmp", FIF_BMP, 0, false},       {"sample-rle8.bmp", FIF_BMP, 0, false},
    {"sample-v5.bmp", FIF_BMP, 0, false},    {"sample-os2.bmp", FIF_BMP, 0, false},
    {"sample.dds", FIF_DDS, 0, false},       {"sample-dxt1.dds", FIF_DDS, 8, true},
    {"sample.exr", FIF_EXR, 2, false},       {"sample.gif", FIF_GIF, 0, false},
    {"sample.hdr", FIF_HDR, 2, false},       {"sample.ico", FIF_ICO, 0, false},
    {"sample.j2k", FIF_J2K, 8, true},        {"sample.jng", FIF_JNG, 24, true},
    {"sample.jp2", FIF_JP2, 8, true},        {"sample.jpg", FIF_JPEG, 24, true},
    {"sample.mng", FIF_MNG, 0, false},       {"sample-ascii.pbm", FIF_PBM, 0, false},
    {"sample.pbm", FIF_PBMRAW, 0, false},    {"sample.pcx", FIF_PCX, 0, false},
    {"sample.pfm", FIF_PFM, 2, false},       {"sample-ascii.pgm", FIF_PGM, 0, false},
    {"sample.pgm", FIF_PGMRAW, 0, false},    {"sample.png", FIF_PNG, 0, false},
    {"sample-ascii.ppm", FIF_PPM, 0, false}, {"sample.ppm", FIF_PPMRAW, 0, false},
    {"sample.psd", FIF_PSD, 0, false},       {"sample.ras", FIF_RAS, 0, false},
    {"sample.sgi", FIF_SGI, 0, false},       {"sample-rle.sgi", FIF_SGI, 0, false},
    {"sample.tga", FIF_TARGA, 0, false},     {"sample-rle.tga", FIF_TARGA, 0, false},
    {"sample.tif", FIF_TIFF, 0, false},      {"sample.wbmp", FIF_WBMP, 0, false},
    {"sample.xbm", FIF_XBM, 0, false},       {"sample.xpm", FIF_XPM, 0, false},
};

void PrintTo(const Sample& sample, std::ostream* out)
{
    *out << sample.file;
}

std::string SampleFolder()
{
    const std::wstring folder = ProgramFolder() + L"texfiles-samples\\";
    return std::string(folder.begin(), folder.end());
}

std::vector<BYTE> ReadSample(const std::string& name)
{
    std::ifstream in(SampleFolder() + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ImageMagick's reading of a sample, as a BGRA picture top row first.
TestImage ImageMagickPicture(const Sample& sample, LONG width, LONG height)
{
    TestImage picture{width, height, ReadSample(std::string(sample.file) + ".rgba")};
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
        std::swap(picture.pixels[i], picture.pixels[i + 2]);
    return picture;
}

// ImageMagick writes Targa rows top first under a header that states the
// bottom row first, and reads them back the same way; FreeImage follows the
// header, so the two readings are each other upside down.
TestImage UpsideDown(TestImage image)
{
    const size_t row = size_t(image.width) * 4;
    for (LONG y = 0; y < image.height / 2; ++y)
        std::swap_ranges(image.pixels.begin() + std::ptrdiff_t(size_t(y) * row),
                         image.pixels.begin() + std::ptrdiff_t(size_t(y + 1) * row),
                         image.pixels.begin() + std::ptrdiff_t(size_t(image.height - 1 - y) * row));
    return image;
}

class TexFilesSafety : public TextureTree {
protected:
    void SetUp() override
    {
        TextureTree::SetUp();
        StartFreeImage();
        textureHost_->images[L"skin.png"] = before_;
        texture_ = NewTexture(L"skin", L"skin.png");
        ASSERT_EQ(ImageOf(texture_.Get()), before_);
    }

    // The importers' body on `path`: 0 or 1, with the lines it reported.
    int Load(const std::string& path, FREE_IMAGE_FORMAT format)
    {
        lines_.clear();
        return LoadTextureFile(path.c_str(), texture_.Get(), format,
                               [this](const std::string& line, TextureFileNote) { lines_.push_back(line); });
    }

    std::wstring TexturePath()
    {
        BSTR path = nullptr;
        EXPECT_EQ(texture_->get_path(&path), S_OK);
        std::wstring text = path ? path : L"";
        SysFreeString(path);
        return text;
    }

    // A refusal: 1, one line naming the file, the texture as it was.
    void ExpectRefused(int result, const std::string& path, const char* what)
    {
        EXPECT_EQ(result, 1) << what;
        ASSERT_EQ(lines_.size(), 1u) << what;
        EXPECT_NE(lines_[0].find("\"" + path + "\""), std::string::npos) << lines_[0];
        EXPECT_EQ(ImageOf(texture_.Get()), before_) << what;
        EXPECT_EQ(TexturePath(), L"skin.png") << what;
    }

    // What a damaged file may give: a refusal as above, or a picture within
    // the limits (with or without a warning: a change inside the pixel data
    // is a picture like any other). The texture gets its old picture back.
    void ExpectRefusedOrPicture(int result, const std::string& path, const std::string& what)
    {
        if (result == 1) {
            ExpectRefused(result, path, what.c_str());
            return;
        }
        ASSERT_EQ(result, 0) << what;
        LONG width = 0, height = 0;
        texture_->get_Width(&width);
        texture_->get_Height(&height);
        EXPECT_GT(width, 0) << what;
        EXPECT_GT(height, 0) << what;
        EXPECT_LE(std::uint64_t(width) * std::uint64_t(height), kMaxTexturePixels) << what;
        Put(texture_.Get(), before_);
    }

    const TestImage before_ = TestImage::Pattern(3, 2);
    ComPtr<ITexture> texture_;
    std::vector<std::string> lines_;
    ScratchFolder folder_;
};

TEST_F(TexFilesSafety, EverySampleLoadsAsImageMagickReadsIt)
{
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.file);
        const std::string path = SampleFolder() + sample.file;
        ASSERT_EQ(Load(path, sample.format), 0) << (lines_.empty() ? "" : lines_[0]);
        // Raw fax data cannot tell whether it is whole: it loads with a warning.
        EXPECT_EQ(lines_.size(), sample.format == FIF_FAXG3 ? 1u : 0u);
        const TestImage got = ImageOf(texture_.Get());
        TestImage expected = ImageMagickPicture(sample, got.width, got.height);
        if (sample.format == FIF_TARGA)
            expected = UpsideDown(expected);
        ASSERT_EQ(expected.pixels.size(), got.pixels.size()) << "ImageMagick reads another size";
        if (sample.lossy)
            EXPECT_LE(MeanDifference(got, expected), sample.tolerance);
        else
            EXPECT_LE(LargestDifference(got, expected), sample.tolerance);
    }
}

TEST_F(TexFilesSafety, EmptyFilesAndDeviceNamesAreRefusedByEveryImporter)
{
    TexFilesObjects objects;
    folder_.Write("empty.bin", {});
    const std::string paths[] = {
        "NUL",
        "nul",
        "\\\\.\\NUL",
        "COM1",
        "CON",
        "lpt1.tga",
        folder_.Path("COM1.bmp"),
        folder_.Path("nul.png"),
        folder_.Path("empty.bin"),
    };
    for (ITextureImporter* importer : objects.importers) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(std::string(importer->GetDescription()) + " given " + path);
            EXPECT_EQ(importer->Import(path.c_str(), texture_.Get(), 0), 1);
            EXPECT_EQ(ImageOf(texture_.Get()), before_);
            EXPECT_EQ(TexturePath(), L"skin.png");
        }
    }
    // The reason is named before any reader runs.
    EXPECT_EQ(Load("COM1", FIF_BMP), 1);
    EXPECT_NE(lines_.at(0).find("names a device"), std::string::npos) << lines_[0];
    EXPECT_EQ(Load(folder_.Path("empty.bin"), FIF_KOALA), 1);
    EXPECT_NE(lines_.at(0).find("is empty"), std::string::npos) << lines_[0];
}

TEST_F(TexFilesSafety, TheSignatureDecidesBeforeTheExtension)
{
    TexFilesObjects objects;
    for (const Sample& sample : kSamples) {
        const std::vector<BYTE> bytes = ReadSample(sample.file);
        for (const TextureImporterRow& row : TextureImporterRows()) {
            const FREE_IMAGE_FORMAT found = SignatureFormat(bytes.data(), bytes.size());
            if (row.format == sample.format || SignatureFits(row.format, found))
                continue;
            SCOPED_TRACE(std::string(sample.file) + " given to " + row.description);
            // Named with the extension of the importer that gets it.
            const std::string extension = std::string(row.extensions).substr(0, std::string(row.extensions).find(';'));
            folder_.Write("t" + extension, bytes);
            ExpectRefused(Load(folder_.Path("t" + extension), row.format), folder_.Path("t" + extension), "");
        }
    }
}

// The importers tell the host that registered with the plug-in why a file
// was refused, naming it, in the host's Output; a file that is not there is
// left to the host, which looks in several folders. Without a registered
// host the lines go to the debugger alone, and the last host still
// registered is the one told.
TEST_F(TexFilesSafety, RefusedFilesAreReportedInTheRegisteredHostsOutput)
{
    TexFilesObjects objects;
    const auto registerHost = TexFilesLibrary::Get().registerHandlers;
    ASSERT_NE(registerHost, nullptr) << "the plug-in takes no host";
    const std::vector<BYTE> bmp = ReadSample("sample.bmp");
    folder_.Write("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    folder_.Write("half.bmp", std::vector<BYTE>(bmp.begin(), bmp.begin() + std::ptrdiff_t(bmp.size() / 2)));
    struct Case {
        const char* what;
        const char* importer;
        std::string path;
        const wchar_t* reason; // in the Output line; null: nothing in Output
    };
    const Case cases[] = {
        {"a text named as a PNG", "Portable Network Graphics", folder_.Path("text.png"), L"format"},
        {"half a BMP", "Windows Bitmap", folder_.Path("half.bmp"), L"\""},
        {"a device", "Windows Bitmap", "COM1", L"names a device"},
        {"a file that is not there", "Windows Bitmap", folder_.Path("gone.bmp"), nullptr},
    };
    ComPtr<CTextureHost> earlier;
    earlier.Attach(new CTextureHost());
    IEditCharacter* const host = textureHost_.Get();
    IEditCharacter* const earlierHost = earlier.Get();
    registerHost(earlierHost, 1);
    registerHost(host, 1);
    // Hosts of a failed check leave all the same: the plug-in outlives the test.
    struct Leave {
        RegisterEventHandlersProc proc;
        IEditCharacter* hosts[2];
        ~Leave()
        {
            for (IEditCharacter* h : hosts)
                proc(h, 0);
        }
    } leave{registerHost, {host, earlierHost}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        textureHost_->output.clear();
        ITextureImporter* importer = objects.Importer(c.importer);
        ASSERT_NE(importer, nullptr);
        EXPECT_EQ(importer->Import(c.path.c_str(), texture_.Get(), 0), 1);
        EXPECT_EQ(ImageOf(texture_.Get()), before_);
        if (!c.reason) {
            EXPECT_EQ(textureHost_->output, L"");
            continue;
        }
        const std::wstring output = textureHost_->output;
        EXPECT_NE(output.find(L"\"" + std::wstring(c.path.begin(), c.path.end()) + L"\""), std::wstring::npos)
            << "the line does not name the file: " << std::string(output.begin(), output.end());
        EXPECT_NE(output.find(c.reason), std::wstring::npos) << std::string(output.begin(), output.end());
    }
    EXPECT_EQ(earlier->output, L"") << "only the last host registered is told";

    // The last host leaves: the one before it is told again; once it has
    // left too, nobody is.
    registerHost(host, 0);
    textureHost_->output.clear();
    ITextureImporter* png = objects.Importer("Portable Network Graphics");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->Import(cases[0].path.c_str(), texture_.Get(), 0), 1);
    EXPECT_EQ(textureHost_->output, L"");
    EXPECT_NE(earlier->output.find(L"text.png"), std::wstring::npos);
    registerHost(earlierHost, 0);
    earlier->output.clear();
    EXPECT_EQ(png->Import(cases[0].path.c_str(), texture_.Get(), 0), 1);
    EXPECT_EQ(earlier->output, L"");
    EXPECT_EQ(textureHost_->output, L"");
}

TEST_F(TexFilesSafety, HugeDdsPicturesAreRefusedBeforeAnyReaderRuns)
{
    TexFilesObjects objects;
    ITextureExporter* dds = objects.Exporter("DirectDraw Surface");
    ASSERT_NE(dds, nullptr);
    ASSERT_EQ(dds->Export(folder_.Path("own.dds").c_str(), texture_.Get(), BGRA_8888), 0);
    const std::vector<BYTE> own = folder_.Read("own.dds");
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {{3, 0x01000011}, {0x01000011, 2}, {0x7FFFFFFF, 2}, {0xFFFFFFFF, 0xFFFFFFFF}, {16384, 16384}};
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = own;
        for (int i = 0; i < 4; ++i) {
            bytes[12 + i] = BYTE(c.height >> (8 * i));
            bytes[16 + i] = BYTE(c.width >> (8 * i));
        }
        folder_.Write("huge.dds", bytes);
        const std::string path = folder_.Path("huge.dds");
        ExpectRefused(Load(path, FIF_DDS), path, "huge");
        EXPECT_NE(lines_.at(0).find("beyond the limit"), std::string::npos) << lines_[0];
        EXPECT_EQ(objects.Importer("DirectDraw Surface")->Import(path.c_str(), texture_.Get(), 0), 1);
    }
}

// Each sample's own tests: every cut, and two hundred deterministic
// mutations in two halves. Cuts stop at the header checks or the reader's
// end; mutations reach the readers themselves. Three suites, so that they
// run side by side.
class TexFilesDamage : public TexFilesSafety, public ::testing::WithParamInterface<Sample> {
protected:
    void Cut();
    void Mutate(int first, int count);
};
class TexFilesCuts : public TexFilesDamage {};
class TexFilesMutations : public TexFilesDamage {};
class TexFilesMoreMutations : public TexFilesDamage {};

TEST_P(TexFilesCuts, EveryCutIsRefusedOrWarned)
{
    Cut();
}

TEST_P(TexFilesMutations, AreRefusedOrGiveAPicture)
{
    Mutate(0, 100);
}

TEST_P(TexFilesMoreMutations, AreRefusedOrGiveAPicture)
{
    Mutate(100, 100);
}

void TexFilesDamage::Cut()
{
    const Sample& sample = GetParam();
    const std::vector<BYTE> whole = ReadSample(sample.file);
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(Load(SampleFolder() + sample.file, sample.format), 0) << (lines_.empty() ? "" : lines_[0]);
    const TestImage complete = ImageOf(texture_.Get());
    Put(texture_.Get(), before_);
    const std::string path = folder_.Path("cut.bin");
    for (size_t length = 0; length < whole.size(); ++length) {
        folder_.Write("cut.bin", std::vector<BYTE>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
        const std::string what = std::to_string(length) + " of " + std::to_string(whole.size()) + " bytes";
        const int result = Load(path, sample.format);
        if (result == 1) {
            ExpectRefused(result, path, what.c_str());
            continue;
        }
        // A picture from a cut file must either be whole (the cut took only
        // bytes after the picture) or come with a warning.
        ASSERT_EQ(result, 0) << what;
        if (lines_.empty()) {
            EXPECT_EQ(ImageOf(texture_.Get()), complete) << what << ": a cut picture passed as whole";
        }
        Put(texture_.Get(), before_);
    }
}

void TexFilesDamage::Mutate(int first, int count)
{
    const Sample& sample = GetParam();
    const std::vector<BYTE> whole = ReadSample(sample.file);
    ASSERT_FALSE(whole.empty());
    const std::string path = folder_.Path("mutated.bin");
    // A fixed generator per sample: every run tries the same files.
    std::uint32_t state = 2463534242u;
    for (const char* c = sample.file; *c; ++c)
        state = state * 31 + std::uint8_t(*c);
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int n = 0; n < first + count; ++n) {
        std::vector<BYTE> bytes = whole;
        // Mostly the header, where a change steers the reader; some anywhere.
        const size_t span = n % 4 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 64);
        const int changes = 1 + int(next() % 3);
        for (int i = 0; i < changes; ++i) {
            BYTE& at = bytes[next() % span];
            switch (next() % 4) {
            case 0:
                at ^= BYTE(1u << (next() % 8));
                break;
            case 1:
                at = 0xFF;
                break;
            case 2:
                at = 0;
                break;
            default:
                at = BYTE(next());
                break;
            }
        }
        if (n < first)
            continue; // the generator still runs, so each mutation is the same in every run
        folder_.Write("mutated.bin", bytes);
        ExpectRefusedOrPicture(Load(path, sample.format), path, "mutation " + std::to_string(n));
    }
}

std::string SampleName(const ::testing::TestParamInfo<Sample>& info)
{
    std::string name;
    for (const char* c = info.param.file; *c; ++c)
        name += std::isalnum(std::uint8_t(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, TexFilesCuts, ::testing::ValuesIn(kSamples), SampleName);
INSTANTIATE_TEST_SUITE_P(Samples, TexFilesMutations, ::testing::ValuesIn(kSamples), SampleName);
INSTANTIATE_TEST_SUITE_P(Samples, TexFilesMoreMutations, ::testing::ValuesIn(kSamples), SampleName);

} // namespace
} // namespace kinovane::testing
