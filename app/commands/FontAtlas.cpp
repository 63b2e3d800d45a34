/*
 * Computes the numbers and text behind a bitmap font without touching a drawing device. A margin
 * is derived from a sample height, glyph extents are laid out in rows with that margin, and the
 * laid-out height is rounded up to a power of two. The resulting layout feeds the XML writer,
 * while the pixel pass works on an image that is already drawn. Nothing is kept between calls.
 */
#include "FontAtlas.h"

#include <cmath>
#include <cstdio>

namespace kinovane::commands {

LONG FontSpacing(LONG xHeight) noexcept
{
    // The product is rounded to float before ceil, so 10 gives exactly 3; in double, the small
    // excess of 0.3f would push it to 4.
    return LONG(std::ceil(float(xHeight) * 0.3f));
}

LONG AtlasHeight(LONG laidOutHeight) noexcept
{
    if (laidOutHeight <= 0)
        return 2;
    LONG height = 1;
    // The second condition stops the doubling at 2^30, before a shift could overflow LONG.
    while (height < laidOutHeight && height < (LONG(1) << 30))
        height <<= 1;
    return height;
}

FontLayout LayOutFont(const std::array<SIZE, kFontCharCount>& extents, LONG spacing) noexcept
{
    FontLayout layout;
    layout.spacing = spacing;
    LONG x = spacing, y = 0, h = 0;
    for (int i = 0; i < kFontCharCount; ++i) {
        const LONG w = extents[size_t(i)].cx;
        h = extents[size_t(i)].cy;
        // With width 10 and spacing 5, the 26th glyph would start at 505, and 505 + 10 + 5 passes
        // 512, so it wraps.
        if (x + w + spacing > kAtlasWidth) {
            x = spacing;
            y = y + h + 1;
        }
        layout.origins[size_t(i)] = {x, y};
        layout.rects[size_t(i)] = {x - spacing, y, x + w + spacing, y + h};
        // Two margins per step, so the next rectangle in the row begins where this one ends.
        x = x + w + 2 * spacing;
    }
    layout.height = AtlasHeight(y + h + spacing);
    return layout;
}

void MakeGlyphsOpaque(std::uint32_t* pixels, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (pixels[i] != 0)
            pixels[i] = 0xFFFFFFFFu;
}

namespace {

// The face name goes into an attribute: the characters that would end it or
// start markup are written as entities, so the file stays well-formed.
std::string AttributeText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

const char* TrueFalse(bool value) noexcept
{
    return value ? "true" : "false";
}

} // namespace

std::string FontXml(const FontDescription& font, const FontLayout& layout)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "\" letter_height=\"%d\" weight=\"%d\" italic=\"%s\" underline=\"%s\" strikeout=\"%s\" "
                  "width=\"%d\" height=\"%d\" spacing=\"%d\" version=\"%s\" >\r\n",
                  int(font.height), int(font.weight), TrueFalse(font.italic), TrueFalse(font.underline),
                  TrueFalse(font.strikeOut), int(kAtlasWidth), int(layout.height), int(layout.spacing), "1.0.0");
    // The name is joined outside the fixed buffer, so a long escaped name cannot be cut off.
    std::string xml = "<font name=\"" + AttributeText(font.faceName) + line;
    for (int i = 0; i < kFontCharCount; ++i) {
        const RECT& r = layout.rects[size_t(i)];
        std::snprintf(line, sizeof line, "\t<letter ascii=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" />\r\n",
                      kFirstFontChar + i, int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
        xml += line;
    }
    xml += "</font>\r\n";
    return xml;
}

} // namespace kinovane::commands
