// Glyph fonts of the renderers: the printable characters 32 to 126 drawn once
// with GDI into a 256 x 128 atlas image of the screen, then drawn as image
// quads. The same code serves the Direct3D and the OpenGL renderer.
#pragma once

#include "ScreenObject.h"

#include <array>
#include <string>

namespace kinovane {

class CScreenFont {
public:
    static constexpr int kFirstChar = 32;
    static constexpr int kLastChar = 126;
    static constexpr int kAtlasWidth = 256;
    static constexpr int kAtlasHeight = 128;

    CScreenFont(const char* faceName, int points, int style);

    // Lays the glyphs out with GDI and copies them into a new atlas image of
    // `screen`: white opaque glyph pixels on a transparent background. Glyphs
    // that do not fit the atlas stay without a rectangle. False when GDI or
    // the image fails (the font then draws nothing).
    bool BuildAtlas(IScreenObject& screen);
    // Destroys the atlas image on `screen`.
    void DestroyAtlas(IScreenObject& screen);

    // Extent of the first `count` characters (all when negative): the widest
    // line and the line height times the lines. False for a null text or output.
    bool Measure(const char* text, int count, int* width, int* height) const;
    // Draws the text placed in `rect` by the eUiTextFlags; answers the extent
    // as height << 16 | width, 0 when nothing was drawn.
    DWORD DrawGlyphs(IScreenObject& screen, const char* text, int count, const RECT& rect, int dx, int dy,
                     unsigned flags) const;

    UiHandle Atlas() const { return atlas_; }
    int Padding() const { return padding_; }
    const RECT& Glyph(int character) const { return glyphs_[std::size_t(character - kFirstChar)]; }

private:
    int LineHeight() const;
    int Advance(unsigned char character) const;

    int style_;
    int points_;
    int padding_ = 0;
    std::string faceName_;
    std::array<RECT, kLastChar - kFirstChar + 1> glyphs_{};
    UiHandle atlas_ = 0;
};

} // namespace kinovane
