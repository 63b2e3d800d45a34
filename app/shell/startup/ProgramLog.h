// The program's log file "Kinovane.log" in the program folder: truncated at
// start-up, one line per event with the milliseconds since the start tick.
#pragma once

#include <windows.h>

#include "CreateFromDll.h" // ProgramFolder

#include <string>

namespace kinovane::shell {

// " (<elapsed>)\r\n" after the text; elapsed is the unsigned 32-bit tick
// difference, so a wrap of the tick counter still gives the time since start.
std::string FormatLogLine(const char* text, DWORD startTick, DWORD nowTick);

// Takes the start tick, builds the log path from the program folder, empties
// the file and makes it the writer of every WriteLog of the program. A file
// that cannot be written loses its lines silently.
void ResetLogFile(DWORD startTick);
// The same writer without emptying the file (a registration run only adds "Exited").
void AttachLogFile(DWORD startTick);

} // namespace kinovane::shell
