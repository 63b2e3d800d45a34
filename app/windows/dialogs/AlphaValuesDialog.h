// "Set Alpha Values": the dialog of the alpha texture command, and the choice
// it keeps in the program's settings.
#pragma once

#include "texture/TextureCommands.h"

namespace kinovane {

// Asks for the alpha value and colour in the "Set Alpha Values" dialog over
// `owner` and applies them when it ends with OK.
LONG SetAlphaValues(const TextureCommandHost& context, ITexture* texture, HWND owner);

// The choice kept in the settings ("AlphaColor", "AlphaValue"): each read
// replaces the initial value only when it succeeds; writes need an open key.
AlphaColorChoice LoadAlphaColorChoice() noexcept;
void SaveAlphaColorChoice(const AlphaColorChoice& choice) noexcept;

} // namespace kinovane
