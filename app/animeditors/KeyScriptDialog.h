// The Key Scripts dialog: three script bodies (rotation, translation and
// scaling keys) on the pages of a tab, loaded, saved and handed to the key
// script runner by "Run Scripts".
#pragma once

#include "AnimationDialogs.h"

#include <functional>
#include <string>

namespace kinovane::animeditors {

// The run of "Run Scripts": the three texts (rotation, translation,
// scaling) and whether world-space values are asked for (not yet offered).
using KeyScriptRun = std::function<void(const std::string texts[3], bool worldSpace)>;

// Dialog 411 over `owner`; its font and world-space choice are kept under
// `settingsKey` (below HKEY_CURRENT_USER). IDOK after OK (which runs
// first), IDCANCEL after Close.
INT_PTR RunKeyScriptDialog(HWND owner, const std::string& settingsKey, const TextFileChooser& chooser,
                           const KeyScriptRun& run) noexcept;

} // namespace kinovane::animeditors
