// The layout of a bitmap font: the printable ASCII characters placed in rows
// of a 512-pixel-wide atlas with a margin around each glyph, the atlas
// height, the pixels made opaque white where a glyph was drawn, and the XML
// description that gives each character's rectangle. No drawing here: the
// export draws with the positions this computes.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

namespace kinovane::commands {

inline constexpr int kFirstFontChar = 32; // the blank
inline constexpr int kLastFontChar = 126; // "~"
inline constexpr int kFontCharCount = kLastFontChar - kFirstFontChar + 1;
inline constexpr LONG kAtlasWidth = 512;

// The margin around each glyph for a font whose "X" is `xHeight` pixels high.
LONG FontSpacing(LONG xHeight) noexcept;
// The height of the atlas: 2 for 0 or less, a power of two stays, any other
// value gives the next higher power of two.
LONG AtlasHeight(LONG laidOutHeight) noexcept;

struct FontLayout {
    LONG spacing = 0;
    LONG height = 0;                             // the atlas height H
    std::array<POINT, kFontCharCount> origins{}; // where each character is drawn
    std::array<RECT, kFontCharCount> rects{};    // each character's rectangle, margins included
};

// Places the characters of the given text extents (code order) in rows.
FontLayout LayOutFont(const std::array<SIZE, kFontCharCount>& extents, LONG spacing) noexcept;

// Every pixel that is not 0 becomes opaque white; the others stay 0.
void MakeGlyphsOpaque(std::uint32_t* pixels, size_t count) noexcept;

// What the XML header says of the font, as the font dialog returned it.
struct FontDescription {
    std::string faceName; // ANSI
    LONG height = 0;      // negative for a character height
    LONG weight = 0;
    bool italic = false, underline = false, strikeOut = false;
};

// The XML description: the header, one line per character, the closing line,
// each ended by CR LF.
std::string FontXml(const FontDescription& font, const FontLayout& layout);

} // namespace kinovane::commands
