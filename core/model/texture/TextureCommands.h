// The texture commands of the main window: flipping the selected texture,
// making it opaque and setting an alpha value into every pixel of one
// colour. Each records one undo unit of the whole texture before it changes
// anything, marks the texture changed and redraws the character view.
//
// They work on 4-byte pixels (blue, green, red, alpha): a texture of another
// pixel size is left alone, with nothing recorded. Every command returns 0;
// a step that fails ends it silently.
#pragma once

#include "Kinovane_h.h"

#include <functional>

namespace kinovane {

// What the commands need of the main window besides the texture.
struct TextureCommandHost {
    IEditCharacter* host = nullptr; // hands out texture blitters
    std::function<void()> redraw;   // redraws every pane of the character view
};

// The alpha value and colour (red in the low byte) of "Set Alpha Values".
struct AlphaColorChoice {
    BYTE alpha = 255;
    COLORREF color = 0;
};

// Mirrors the texture along X and/or Y through a blitter of the host.
LONG FlipTexture(const TextureCommandHost& context, ITexture* texture, bool flipX, bool flipY);
// Sets the alpha byte of every pixel to 255.
LONG RemoveAlphaChannel(const TextureCommandHost& context, ITexture* texture);
// Gives every pixel whose red, green and blue equal the chosen colour's the
// chosen alpha; other pixels and all colour channels stay.
LONG ApplyAlphaToColor(const TextureCommandHost& context, ITexture* texture, const AlphaColorChoice& choice);

} // namespace kinovane
