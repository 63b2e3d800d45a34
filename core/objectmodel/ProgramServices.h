// What the object model uses of the program around it: the table of the
// program's icons, the cache of icon files, and the way messages reach the
// user. The shell fills the icon table and may replace the reporter; tests
// replace it so that they never wait for a user.
#pragma once

#include <windows.h>

#include <functional>

namespace kinovane {

// The program's icon table: 94 entries that the shell loads at start-up.
inline constexpr int kIconTableSize = 94;
// The icon that classes without one of their own show.
inline constexpr int kDefaultClassIcon = 5;

// The handle of entry `index`, or null when the entry is empty or out of range.
HICON GetIcon(int index) noexcept;
// Installs the loaded icons; the table does not own them.
void SetIconTable(const HICON* icons, int count) noexcept;

// The shared handle of an icon file, loaded once and kept by the cache; null
// for an empty name or a file that cannot be loaded. Names match without
// regard to case.
HICON LoadIconFromCache(const wchar_t* fileName) noexcept;

// Shows a message to the user over `owner`. The default is a message box.
using MessageReporter = std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style)>;
MessageReporter SetMessageReporter(MessageReporter reporter);
int ReportMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) noexcept;

} // namespace kinovane
