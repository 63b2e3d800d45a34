/*
 * Turns a GDI font into an atlas image and draws text from it as image quads. BuildAtlas renders
 * the characters into a memory bitmap, records a padded cell for each in glyphs_, and copies the
 * pixels into an image made by the screen. Measuring and drawing then work from those cells alone,
 * so both need BuildAtlas first; until it succeeds atlas_ is 0 and DrawGlyphs answers 0. No
 * destructor frees the image, so the owner has to call DestroyAtlas with the screen that made it.
 */
#include "ScreenFont.h"

#include "GdiObjects.h"
#include "ScreenDevice.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace kinovane {

namespace {

constexpr std::size_t kMaxFaceName = 79;

// The GDI objects of one atlas build: deselected, then freed, in reverse order
// of their making.
class CGlyphCanvas {
public:
    CGlyphCanvas(const std::string& face, int points, int style) : dc_(nullptr)
    {
        if (!dc_)
            return;
        const HDC dc = dc_.Dc();
        SetMapMode(dc, MM_TEXT);
        // A negative height asks GDI for the character height without internal leading; 12 points
        // at 96 pixels per inch give -16.
        const int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
        font_.Reset(CreateFontA(height, 0, 0, 0, (style & uiFontBold) ? FW_BOLD : FW_NORMAL,
                                (style & uiFontItalic) != 0, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, face.c_str()));
        void* bits = nullptr;
        bitmap_ = CreateDib32(dc, CScreenFont::kAtlasWidth, CScreenFont::kAtlasHeight, true, &bits);
        bits_ = static_cast<decltype(bits_)>(bits);
        // Leaves both selections empty, which Ready reports as failure. bitmapSelection_ is made
        // last, so testing it covers the font too.
        if (!font_ || !bitmap_)
            return;
        fontSelection_.emplace(dc, font_.Get());
        bitmapSelection_.emplace(dc, bitmap_.Get());
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, OPAQUE);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    CGlyphCanvas(const CGlyphCanvas&) = delete;
    CGlyphCanvas& operator=(const CGlyphCanvas&) = delete;

    bool Ready() const { return bitmapSelection_.has_value() && bits_; }
    HDC Dc() const { return dc_.Dc(); }
    const std::uint32_t* Bits() const { return bits_; }

private:
    CMemoryDc dc_;
    CGdiObject<HFONT> font_;
    CGdiObject<HBITMAP> bitmap_;
    std::optional<CSelectObject> fontSelection_;
    std::optional<CSelectObject> bitmapSelection_;
    std::uint32_t* bits_ = nullptr;
};

} // namespace

CScreenFont::CScreenFont(const char* faceName, int points, int style)
    : style_(style), points_(points), faceName_(faceName ? faceName : "")
{
    if (faceName_.size() > kMaxFaceName)
        faceName_.resize(kMaxFaceName);
}

bool CScreenFont::BuildAtlas(IScreenObject& screen)
{
    CGlyphCanvas canvas(faceName_, points_, style_);
    if (!canvas.Ready())
        return false;
    SIZE x{};
    GetTextExtentPoint32A(canvas.Dc(), "x", 1, &x);
    // The margin on each side of a glyph is 30 percent of the text height, rounded up: a height of
    // 16 gives 5.
    padding_ = int(std::ceil(0.3 * x.cy));
    int penX = padding_, penY = 0;
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        const char character = char(c);
        SIZE size{};
        GetTextExtentPoint32A(canvas.Dc(), &character, 1, &size);
        if (penX + size.cx + padding_ > kAtlasWidth) {
            penX = padding_;
            penY += size.cy + 1;
        }
        if (penY + size.cy > kAtlasHeight)
            break; // the rest of the characters have no glyph
        ExtTextOutA(canvas.Dc(), penX, penY, ETO_OPAQUE, nullptr, &character, 1, nullptr);
        // The cell includes both margins. With padding 5, a first glyph 8 wide is drawn at 5 and
        // gets the cell 0 to 18; the pen moves to 23, so the next cell starts at 18 without
        // overlap.
        glyphs_[std::size_t(c - kFirstChar)] = {penX - padding_, penY, penX + size.cx + padding_, penY + size.cy};
        penX += size.cx + 2 * padding_;
    }
    // GDI may batch its calls, so the text must be flushed into the bitmap before its bits are
    // read directly.
    GdiFlush();

    int width = 0, height = 0, format = 0;
    const UiHandle image = screen.CreateImage(kAtlasWidth, kAtlasHeight, BGRA_8888, &width, &height, &format);
    if (!image)
        return false;
    int pitch = 0, lockedFormat = 0;
    void* pixels = nullptr;
    if (!screen.LockImage(image, nullptr, &pitch, &lockedFormat, &pixels) || !pixels || width <= 0) {
        screen.DestroyImage(image);
        return false;
    }
    // Taken from the image as it was made, not from the format asked for: a pitch of 1024 at width
    // 256 gives 4 bytes.
    const int pixelBytes = pitch / width;
    for (int y = 0; y < kAtlasHeight && y < height; ++y) {
        auto* row = static_cast<BYTE*>(pixels) + std::size_t(y) * std::size_t(pitch);
        for (int x = 0; x < kAtlasWidth && x < width; ++x) {
            // Any shade other than black counts as fully lit, so antialiased edges turn hard; the
            // mask ignores the top byte.
            const bool lit = (canvas.Bits()[y * kAtlasWidth + x] & 0x00FFFFFFu) != 0;
            std::memset(row + std::size_t(x) * std::size_t(pixelBytes), lit ? 0xFF : 0, std::size_t(pixelBytes));
        }
    }
    screen.UnlockImage(image);
    atlas_ = image;
    return true;
}

void CScreenFont::DestroyAtlas(IScreenObject& screen)
{
    if (atlas_)
        screen.DestroyImage(atlas_);
    atlas_ = 0;
}

int CScreenFont::LineHeight() const
{
    // The space is the first cell laid out and stands for the height of the whole font; before
    // BuildAtlas this is 0.
    const RECT& blank = Glyph(' ');
    return blank.bottom - blank.top;
}

int CScreenFont::Advance(unsigned char character) const
{
    if (character < kFirstChar || character > kLastChar)
        return 0;
    const RECT& glyph = Glyph(character);
    return glyph.right - glyph.left - 2 * padding_;
}

bool CScreenFont::Measure(const char* text, int count, int* width, int* height) const
{
    if (!text || !width || !height)
        return false;
    if (count < 0)
        count = int(std::strlen(text));
    int widest = 0, line = 0, lines = 1;
    // A line break adds a line even at the end of the text, and an empty text still counts as one
    // line.
    for (int i = 0; i < count; ++i) {
        const auto character = static_cast<unsigned char>(text[i]);
        if (character == '\n') {
            ++lines;
            line = 0;
            continue;
        }
        line += Advance(character);
        if (line > widest)
            widest = line;
    }
    *width = widest;
    *height = LineHeight() * lines;
    return true;
}

DWORD CScreenFont::DrawGlyphs(IScreenObject& screen, const char* text, int count, const RECT& rect, int dx, int dy,
                              unsigned flags) const
{
    if (!text || !atlas_)
        return 0;
    if (count < 0)
        count = int(std::strlen(text));
    if (count == 0)
        return 0;
    int w = 0, h = 0;
    if (!Measure(text, count, &w, &h) || w <= 0 || h <= 0)
        return 0;
    int x, y;
    // The block is placed by its widest line, and shorter lines start at that same left edge
    // instead of being aligned one by one. Centring wins when both horizontal flags are set.
    if (flags & uiTextHCenter)
        x = rect.left + (rect.right - rect.left - w) / 2 + dx;
    else if (flags & uiTextRight)
        x = rect.right + dx - w;
    else
        x = rect.left + dx;
    if (flags & uiTextVCenter)
        y = rect.top + (rect.bottom - rect.top - h) / 2 + dy;
    else if (flags & uiTextBottom)
        y = rect.bottom + dy - h;
    else
        y = rect.top + dy;

    const UiHandle previous = screen.SelectImage(atlas_);
    // Cells begin with their left margin, so quads start that much further left for the glyph
    // itself to land at x.
    const int lineStart = x - padding_;
    int penX = lineStart, penY = y;
    for (int i = 0; i < count; ++i) {
        const auto character = static_cast<unsigned char>(text[i]);
        if (character == '\n') {
            penX = lineStart;
            penY += LineHeight();
            continue;
        }
        if (character < kFirstChar || character > kLastChar)
            continue;
        const RECT& glyph = Glyph(character);
        if (character != ' ' && glyph.right > glyph.left)
            screen.DrawImage(penX, penY, glyph.right - glyph.left, glyph.bottom - glyph.top, glyph.left, glyph.top);
        // The advance leaves out both margins, so the quads of neighbouring characters overlap by
        // twice the padding.
        penX += Advance(character);
    }
    screen.SelectImage(previous);
    return DWORD(h) << 16 | DWORD(w & 0xFFFF);
}

} // namespace kinovane
