// The save-file dialog the program hands to the commands that ask for a path.
#pragma once

#include "commands/SaveFileBrowser.h"

namespace kinovane {

// GetSaveFileName over the ANSI filter list with OFN_EXPLORER |
// OFN_OVERWRITEPROMPT, as a SaveFileBrowser.
BOOL BrowseSaveFile(HWND owner, const char* filters, const char* defaultExtension, const char* title, char* path,
                    LONG* filterIndex) noexcept;

} // namespace kinovane
