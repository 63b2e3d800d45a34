// The dialog that asks where to save a texture and with which colour depth
// (0 = 32, 1 = 24, 2 = 16, 3 = 8 bits). Tests put their own answer in its place.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kinovane::shell {

struct TextureSaveRequest {
    HWND owner = nullptr;
    std::string filters;  // pairs, each part ended by a null
    std::string name;     // the texture's name, shown beside the preview
    std::string path;     // out: the chosen file
    LONG filterIndex = 0; // in and out, 1-based
    LONG depth = 0;       // in and out
};

// Non-zero when the user chose a file.
using TextureSaveBrowser = std::function<BOOL(TextureSaveRequest& request)>;

// The save dialog with its colour-depth template. The file need not exist.
BOOL BrowseTextureSave(TextureSaveRequest& request) noexcept;
// Replaces the dialog (an empty function restores it); returns the one before.
TextureSaveBrowser SetTextureSaveBrowser(TextureSaveBrowser browser);

} // namespace kinovane::shell
