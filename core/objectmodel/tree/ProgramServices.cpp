/*
 * Keeps one icon table, icon file loader, message reporter and log writer for the whole process,
 * each in a static created on first use. The setters swap a callback, and each call works on its
 * own copy of the current one, so a swap does not disturb a call under way. The icon table has its
 * own lock, plus a future that readers wait for before they read. Exceptions from a callback end
 * here: the caller gets null or 0, or the log line is dropped.
 */
#include "tree/ProgramServices.h"

#include "Replaceable.h"
#include "tree/Naming.h"

#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string>

namespace kinovane {

namespace {

// The mutex guards both the handles and the future.
struct IconTable {
    std::mutex mutex;
    HICON icons[kIconTableSize] = {};
    std::shared_future<void> loading;
};

IconTable& Icons()
{
    static IconTable table;
    return table;
}

CReplaceable<IconFileLoader>& CurrentIconFiles()
{
    static CReplaceable<IconFileLoader> files;
    return files;
}

CReplaceable<MessageReporter>& CurrentReporter()
{
    static CReplaceable<MessageReporter> current;
    return current;
}

CReplaceable<LogWriter>& CurrentLog()
{
    static CReplaceable<LogWriter> log;
    return log;
}

} // namespace

HICON GetIcon(int index) noexcept
{
    IconTable& table = Icons();
    std::shared_future<void> loading;
    {
        // The future is copied under the lock because SetIconTableLoading may assign a new one
        // meanwhile; the wait then uses this thread's copy.
        std::lock_guard lock(table.mutex);
        loading = table.loading;
    }
    // The loading thread installs the table under the lock: it is waited for outside it.
    if (loading.valid())
        loading.wait();
    // The range is checked only after the wait, so an index of -1 or 94 waits too and then gives
    // null.
    std::lock_guard lock(table.mutex);
    return (index >= 0 && index < kIconTableSize) ? table.icons[index] : nullptr;
}

void SetIconTable(const HICON* icons, int count) noexcept
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    // Every entry is written, so nothing of an earlier table survives: with a count of 10, entries
    // 0 to 9 are taken and 10 to 93 become null. A null array clears them all, and icons past the
    // table's end are ignored.
    for (int i = 0; i < kIconTableSize; ++i)
        table.icons[i] = (icons && i < count) ? icons[i] : nullptr;
}

void SetIconTableLoading(std::shared_future<void> loaded) noexcept
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    table.loading = std::move(loaded);
}

IconFileLoader SetIconFileLoader(IconFileLoader loader)
{
    return CurrentIconFiles().Replace(std::move(loader));
}

HICON LoadIconFromCache(const wchar_t* fileName) noexcept
{
    try {
        // Copying the loader may itself throw, so it happens inside the try.
        const IconFileLoader loader = CurrentIconFiles().Current();
        return loader ? loader(fileName) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

MessageReporter SetMessageReporter(MessageReporter reporter)
{
    return CurrentReporter().Replace(std::move(reporter));
}

int ReportMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) noexcept
{
    const MessageReporter reporter = CurrentReporter().Current();
    try {
        if (reporter)
            return reporter(owner, text, caption, style);
    } catch (...) {
        // A reporter that throws does not fall back to the message box; 0 is also what MessageBoxW
        // returns when it fails.
        return 0;
    }
    return MessageBoxW(owner, text, caption, style);
}

LogWriter SetLogWriter(LogWriter writer)
{
    return CurrentLog().Replace(std::move(writer));
}

void WriteLog(const wchar_t* line) noexcept
{
    if (!line)
        return;
    const LogWriter writer = CurrentLog().Current();
    try {
        if (writer) {
            writer(line);
            return;
        }
    } catch (...) {
        // The line is not repeated to the debugger, as the writer may have written part of it.
        return;
    }
    OutputDebugStringW(line);
    OutputDebugStringW(L"\n");
}

void WriteLogF(const wchar_t* format, ...) noexcept
{
    // The terminator takes one place, so at most 1023 characters reach the log.
    wchar_t line[1024];
    va_list arguments;
    va_start(arguments, format);
    // A line that does not fit is cut; vswprintf then reports -1 but has written the start.
    if (vswprintf(line, sizeof(line) / sizeof(line[0]), format, arguments) < 0)
        line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';
    va_end(arguments);
    WriteLog(line);
}

} // namespace kinovane
