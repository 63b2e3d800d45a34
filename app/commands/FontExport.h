// "Export Font...": a font the user picks becomes a texture atlas of the
// printable ASCII characters, which the user saves with the texture save
// dialog, and an XML file that gives each character's rectangle in it.
#pragma once

#include "FontAtlas.h"

#include "Kinovane_h.h"
#include "com/ComPtr.h"

#include <functional>
#include <string>

namespace kinovane::commands {

struct FontExportHooks {
    // The font dialog; false when cancelled. Empty: the system's dialog.
    std::function<bool(HWND owner, LOGFONTW& font)> chooseFont;
    // A new texture of the frame's texture factory (null when none can be made).
    std::function<ComPtr<ITexture>()> createTexture;
    // The texture save dialog; its outcome does not stop the export.
    std::function<void(ITexture*)> saveTextureAs;
    // The save dialog for the XML file; false when cancelled.
    std::function<bool(HWND owner, std::wstring& path)> browseXmlPath;
};

// The system's font dialog over screen fonts with effects, its colour box hidden.
bool ChooseFontDialog(HWND owner, LOGFONTW& font) noexcept;

// Runs the export. S_FALSE when the user cancelled the font dialog or no
// texture could be made; the XML file is written only when a path was
// chosen, and replaces an old one only once it is complete (its failure is
// the result, without a message).
HRESULT ExportFont(HWND owner, const FontExportHooks& hooks) noexcept;

} // namespace kinovane::commands
