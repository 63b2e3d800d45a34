/*
 * Appends each log line, stamped with its elapsed ticks, to a file in the program folder through a
 * writer callback that both entry points install.
 */
#include "ProgramLog.h"

#include "ShellPaths.h"
#include "tree/ProgramServices.h"

#include <cstdio>

namespace kinovane::shell {

namespace {

std::wstring LogPath()
{
    return ProgramFolder() + L"Kinovane.log";
}

void InstallWriter(DWORD startTick)
{
    const std::wstring path = LogPath();
    // Path and tick are captured by value because the callback outlives this call.
    SetLogWriter([path, startTick](const wchar_t* line) {
        // Opened for this one line and closed again, so a crash loses nothing written before.
        FILE* file = _wfopen(path.c_str(), L"ab");
        if (!file)
            return;
        const std::string text = FormatLogLine(WideToAnsi(line).c_str(), startTick, GetTickCount());
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    });
}

} // namespace

std::string FormatLogLine(const char* text, DWORD startTick, DWORD nowTick)
{
    char elapsed[32];
    // Start 0xFFFFFFF0 and now 0x10 subtract to 0x20, giving " (32)".
    snprintf(elapsed, sizeof(elapsed), " (%lu)\r\n", static_cast<unsigned long>(DWORD(nowTick - startTick)));
    return std::string(text ? text : "") + elapsed;
}

void ResetLogFile(DWORD startTick)
{
    // Opening with "wb" does the emptying; the writer is installed even if this fails.
    if (FILE* file = _wfopen(LogPath().c_str(), L"wb"))
        fclose(file);
    InstallWriter(startTick);
}

void AttachLogFile(DWORD startTick)
{
    InstallWriter(startTick);
}

} // namespace kinovane::shell
