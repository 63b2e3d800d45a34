/*
 * Checks the font layout with made-up extents and the whole export with real GDI text. The layout
 * tests need no window or device: equal-sized glyphs let the positions be worked out by hand. The
 * export tests replace the dialogs with hooks that pick a fixed font, create a texture from the
 * fixture's model, count the save calls and hand out a temporary path. One of them compares the
 * locked pixels with the rectangles read back from the XML, and the other cancels at two different
 * steps.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "FontExport.h"
#include "FileHandle.h"
#include "WholeFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using namespace commands;

std::array<SIZE, kFontCharCount> SameExtents(LONG w, LONG h)
{
    std::array<SIZE, kFontCharCount> extents{};
    extents.fill(SIZE{w, h});
    return extents;
}

TEST(FontAtlas, SpacingAndHeightFollowTheGlyphs)
{
    EXPECT_EQ(FontSpacing(16), 5) << "ceil(16 x 0.3)";
    EXPECT_EQ(FontSpacing(10), 3);
    EXPECT_EQ(FontSpacing(0), 0);
    // The cases sit at the edges: 256 is a power of two and stays, 257 moves up to 512, and 0 and
    // -4 take the fixed result 2.
    const struct {
        LONG laidOut, height;
    } cases[] = {{21, 32}, {256, 256}, {257, 512}, {1, 1}, {0, 2}, {-4, 2}, {33, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(AtlasHeight(c.laidOut), c.height) << c.laidOut;
}

TEST(FontAtlas, RowsBreakBeforeTheEdgeAndStartAtXZero)
{
    // 10 x 16 glyphs with a margin of 5 take 20 pixels each: 25 to a row of 512.
    const FontLayout layout = LayOutFont(SameExtents(10, 16), 5);
    EXPECT_EQ(layout.spacing, 5);
    EXPECT_EQ(layout.height, 128) << "four rows: 51 + 16 + 5 = 72 laid out";
    // The row step is the glyph height plus 1, so the tops are 0, 17, 34 and 51; 95 characters
    // fill three rows of 25 and leave 20 for the fourth.
    for (int row = 0; row < 4; ++row) {
        const RECT& first = layout.rects[size_t(row * 25)];
        EXPECT_EQ(first.left, 0) << "row " << row;
        EXPECT_EQ(first.top, row * 17) << "row " << row;
        EXPECT_EQ(layout.origins[size_t(row * 25)].x, 5) << "row " << row;
    }
    const RECT& second = layout.rects[1];
    EXPECT_EQ(second.left, 20);
    EXPECT_EQ(second.right, 40);
    EXPECT_EQ(second.bottom, 16);
    for (const RECT& r : layout.rects)
        EXPECT_LE(r.right, kAtlasWidth) << "no rectangle runs past the atlas";
}

TEST(FontAtlas, TheXmlHasAHeaderALineForEachCharacterAndAnEnd)
{
    const FontLayout layout = LayOutFont(SameExtents(10, 16), 5);
    FontDescription font;
    font.faceName = "Tom & \"Jerry\"";
    font.height = -16;
    font.weight = 700;
    font.italic = true;
    const std::string xml = FontXml(font, layout);
    std::vector<std::string> lines;
    // Text after the last CR LF would find no terminator and fail here, so an unfinished final
    // line is caught too.
    for (size_t start = 0; start < xml.size();) {
        const size_t end = xml.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(xml.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), size_t(kFontCharCount + 2));
    EXPECT_EQ(lines[0], "<font name=\"Tom &amp; &quot;Jerry&quot;\" letter_height=\"-16\" weight=\"700\" "
                        "italic=\"true\" underline=\"false\" strikeout=\"false\" width=\"512\" height=\"128\" "
                        "spacing=\"5\" version=\"1.0.0\" >");
    EXPECT_EQ(lines[1], "\t<letter ascii=\"32\" x=\"0\" y=\"0\" width=\"20\" height=\"16\" />");
    EXPECT_EQ(lines[26], "\t<letter ascii=\"57\" x=\"0\" y=\"17\" width=\"20\" height=\"16\" />");
    // Index 94 is the 20th in its row: 19 x 20 = 380 across and 3 x 17 = 51 down.
    EXPECT_EQ(lines[95], "\t<letter ascii=\"126\" x=\"380\" y=\"51\" width=\"20\" height=\"16\" />");
    EXPECT_EQ(lines[96], "</font>");
}

class FontExport : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        xmlPath_ = std::wstring(folder) + L"font-export-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
        DeleteFileW(xmlPath_.c_str());
        hooks_.chooseFont = [](HWND, LOGFONTW& font) {
            font = LOGFONTW{};
            font.lfHeight = -16;
            font.lfWeight = FW_NORMAL;
            wcscpy_s(font.lfFaceName, L"Tahoma");
            return true;
        };
        hooks_.createTexture = [this] {
            Bstr name(L"Atlas");
            ComPtr<ITexture> texture;
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // this lambda must return a texture.
            EXPECT_EQ(model_->CreateTexture(name.b, nullptr, 0, texture.put()), S_OK);
            // This reference keeps the texture alive after ExportFont drops its own, so a test can
            // lock it.
            made_ = texture;
            return texture;
        };
        hooks_.saveTextureAs = [this](ITexture*) { ++saves_; };
        hooks_.browseXmlPath = [this](HWND, std::wstring& path) {
            // The path is filled even when the answer is false, so the cancel test shows that the
            // answer decides.
            path = xmlPath_;
            return chooseXml_;
        };
    }
    void TearDown() override
    {
        DeleteFileW(xmlPath_.c_str());
        // Released before the base class tears down, since the texture was made by the fixture's
        // model.
        made_ = nullptr;
        CommandFixture::TearDown();
    }

    std::string ReadXml()
    {
        CFileHandle file(
            CreateFileW(xmlPath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        std::string bytes;
        if (file.Valid()) {
            EXPECT_EQ(ReadWholeFile(file.Get(), bytes), S_OK);
        }
        return bytes;
    }

    FontExportHooks hooks_;
    std::wstring xmlPath_;
    ComPtr<ITexture> made_;
    int saves_ = 0;
    bool chooseXml_ = true;
};

TEST_F(FontExport, TheAtlasIsWhiteGlyphsOnTransparentBlackInsideTheirRectangles)
{
    ASSERT_EQ(ExportFont(nullptr, hooks_), S_OK);
    ASSERT_TRUE(made_);
    EXPECT_EQ(saves_, 1);
    LONG width = 0, height = 0, pitch = 0;
    BYTE* colors = nullptr;
    ASSERT_EQ(made_->LockTexture(&width, &height, &pitch, &colors), S_OK);
    EXPECT_EQ(width, 512);
    EXPECT_GE(height, 32);
    EXPECT_EQ(height & (height - 1), 0) << "a power of two";
    const std::string xml = ReadXml();
    // Every drawn pixel is opaque white and lies in the rectangle of some
    // character; the blank's rectangle stays empty.
    std::vector<RECT> rects;
    for (size_t at = xml.find("<letter"); at != std::string::npos; at = xml.find("<letter", at + 1)) {
        int code = 0, x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(xml.c_str() + at, "<letter ascii=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"",
                              &code, &x, &y, &w, &h),
                  5);
        rects.push_back({x, y, x + w, y + h});
    }
    ASSERT_EQ(rects.size(), size_t(kFontCharCount));
    LONG white = 0;
    for (LONG y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(colors + size_t(y) * size_t(pitch));
        for (LONG x = 0; x < width; ++x) {
            if (row[x] == 0)
                continue;
            ASSERT_EQ(row[x], 0xFFFFFFFFu) << x << "," << y;
            ++white;
            const POINT p{x, y};
            bool inside = false;
            // Starts at 1 to leave out the blank, so a pixel found only in its rectangle fails.
            // PtInRect excludes the right and bottom edges, which suits rectangles that touch.
            for (size_t i = 1; i < rects.size() && !inside; ++i)
                inside = PtInRect(&rects[i], p) != FALSE;
            EXPECT_TRUE(inside) << "pixel " << x << "," << y << " outside every glyph";
            // Leaves only the current row, so a stray glyph reports at most one failure per row.
            if (!inside)
                break;
        }
    }
    made_->UnlockTexture();
    EXPECT_GT(white, 200) << "the glyphs were drawn";
    EXPECT_EQ(rects[0].left, 0);
}

TEST_F(FontExport, CancellingStopsAtTheStepCancelled)
{
    chooseXml_ = false;
    EXPECT_EQ(ExportFont(nullptr, hooks_), S_OK);
    EXPECT_EQ(saves_, 1) << "the atlas was offered for saving";
    EXPECT_EQ(GetFileAttributesW(xmlPath_.c_str()), INVALID_FILE_ATTRIBUTES) << "no XML without a path";

    hooks_.chooseFont = [](HWND, LOGFONTW&) { return false; };
    // Cleared so that the texture left from the first export cannot be taken for one made by the
    // second.
    made_ = nullptr;
    EXPECT_EQ(ExportFont(nullptr, hooks_), S_FALSE);
    EXPECT_FALSE(made_) << "no texture after a cancelled font dialog";
    EXPECT_EQ(saves_, 1);
}

} // namespace
} // namespace kinovane::testing
