// What the object model uses of the program around it: the table of the
// program's icons, the cache of icon files, the way messages reach the user
// and the program's log. The shell fills the icon table, hands in its icon
// cache and may replace the reporter; tests replace it so that they never
// wait for a user.
#pragma once

#include <windows.h>

#include <functional>
#include <future>

namespace kinovane {

// The program's icon table: 94 entries that the shell loads at start-up.
inline constexpr int kIconTableSize = 94;
// The icon that classes without one of their own show.
inline constexpr int kDefaultClassIcon = 5;

// The handle of entry `index`, or null when the entry is empty or out of range.
HICON GetIcon(int index) noexcept;
// Installs the loaded icons; the table does not own them.
void SetIconTable(const HICON* icons, int count) noexcept;
// While another thread loads the table, GetIcon waits until `loaded` is
// ready before it reads an entry; an empty future waits for nothing.
void SetIconTableLoading(std::shared_future<void> loaded) noexcept;

// The program's one cache of the icon files of the "icons" folder beside it:
// the shared handle of a file's icon, null for an empty name or a file that
// cannot be loaded; names match without regard to case. The shell hands it
// in; until then class icons come from the icon table alone.
using IconFileLoader = std::function<HICON(const wchar_t* fileName)>;
IconFileLoader SetIconFileLoader(IconFileLoader loader);
// The icon of the file from the loader handed in; null without one.
HICON LoadIconFromCache(const wchar_t* fileName) noexcept;

// Shows a message to the user over `owner`. The default is a message box.
using MessageReporter = std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style)>;
MessageReporter SetMessageReporter(MessageReporter reporter);
int ReportMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) noexcept;

// Writes one line to the program's log. The shell installs the writer of its
// log file; until then lines go to the debugger output. Tests replace it to
// read what the object model reports.
using LogWriter = std::function<void(const wchar_t* line)>;
LogWriter SetLogWriter(LogWriter writer);
void WriteLog(const wchar_t* line) noexcept;
// WriteLog of a printf-style format (wide).
void WriteLogF(const wchar_t* format, ...) noexcept;

} // namespace kinovane
