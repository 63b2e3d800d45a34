// The editor's own character file, ".ugh": a 16-byte header ("ugh0", the
// position of the object stream, eight zero bytes) and one object stream of
// the whole character, its schema included.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// Result codes of the format operations.
inline constexpr int kUghOk = 0;
inline constexpr int kUghFailed = 1; // unreadable, not a ".ugh" file, or damaged
inline constexpr int kUghOutOfMemory = 3;
inline constexpr int kUghUnsupportedVersion = -1;

// Loads the file into `target`. The whole file is read and checked before
// the target is touched: a file that cannot be read, is not a ".ugh" file or
// is damaged (truncated, bad counts or positions, cycles, references out of
// range) gives 1 (3 when memory runs out) and leaves the target as it was;
// a stream version the reader does not take shows "Unsupported file version"
// through the program's message reporter and gives -1. Objects the target's
// schema does not know and values it does not take are skipped; the rest
// loads and the result is 0. Nothing in the file is run: scripts and schema
// objects arrive as objects. `current` is not used.
int ReadUghFile(const char* path, ICharacter* target, ICharacter* current, HWND window) noexcept;

// Writes the whole source object tree. The bytes go beside the file first and
// replace it only when complete, so a failed save leaves the old file. 0 on
// success, 1 on failure. `settings` and `window` are not used.
int WriteUghFile(const char* path, ICharacter* source, IUserObject* settings, HWND window) noexcept;

} // namespace kinovane
