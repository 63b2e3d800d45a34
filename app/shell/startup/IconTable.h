// The program's table of 94 built-in icons: index i shows the icon resource
// kIconResourceIds[i]; the object model and the panes ask by index.
#pragma once

#include <windows.h>

#include <array>

namespace kinovane::shell {

extern const std::array<WORD, 94> kIconResourceIds;

// Loads every entry at the system's default icon size and installs the table
// for GetIcon; an icon that fails to load leaves a null entry.
void LoadIconTable(HINSTANCE instance) noexcept;
// The same on a thread of its own, beside the building of the windows;
// GetIcon waits for it. Loads at once when no thread can be started.
void StartLoadingIconTable(HINSTANCE instance) noexcept;
// Waits for a loading, uninstalls the table and destroys every loaded icon.
void DestroyIconTable() noexcept;

} // namespace kinovane::shell
