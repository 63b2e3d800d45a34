#include "tree/ProgramServices.h"

#include "tree/Naming.h"

#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string>

namespace kinovane {

namespace {

struct IconTable {
    std::mutex mutex;
    HICON icons[kIconTableSize] = {};
};

IconTable& Icons()
{
    static IconTable table;
    return table;
}

struct IconFiles {
    std::mutex mutex;
    IconFileLoader loader;
};

IconFiles& CurrentIconFiles()
{
    static IconFiles files;
    return files;
}

struct Reporter {
    std::mutex mutex;
    MessageReporter reporter;
};

Reporter& CurrentReporter()
{
    static Reporter current;
    return current;
}

struct Log {
    std::mutex mutex;
    LogWriter writer;
};

Log& CurrentLog()
{
    static Log log;
    return log;
}

} // namespace

HICON GetIcon(int index) noexcept
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    return (index >= 0 && index < kIconTableSize) ? table.icons[index] : nullptr;
}

void SetIconTable(const HICON* icons, int count) noexcept
{
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    for (int i = 0; i < kIconTableSize; ++i)
        table.icons[i] = (icons && i < count) ? icons[i] : nullptr;
}

IconFileLoader SetIconFileLoader(IconFileLoader loader)
{
    IconFiles& files = CurrentIconFiles();
    std::lock_guard lock(files.mutex);
    std::swap(files.loader, loader);
    return loader;
}

HICON LoadIconFromCache(const wchar_t* fileName) noexcept
{
    try {
        IconFileLoader loader;
        {
            IconFiles& files = CurrentIconFiles();
            std::lock_guard lock(files.mutex);
            loader = files.loader;
        }
        return loader ? loader(fileName) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

MessageReporter SetMessageReporter(MessageReporter reporter)
{
    Reporter& current = CurrentReporter();
    std::lock_guard lock(current.mutex);
    std::swap(current.reporter, reporter);
    return reporter;
}

int ReportMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) noexcept
{
    MessageReporter reporter;
    {
        Reporter& current = CurrentReporter();
        std::lock_guard lock(current.mutex);
        reporter = current.reporter;
    }
    try {
        if (reporter)
            return reporter(owner, text, caption, style);
    } catch (...) {
        return 0;
    }
    return MessageBoxW(owner, text, caption, style);
}

LogWriter SetLogWriter(LogWriter writer)
{
    Log& log = CurrentLog();
    std::lock_guard lock(log.mutex);
    std::swap(log.writer, writer);
    return writer;
}

void WriteLog(const wchar_t* line) noexcept
{
    if (!line)
        return;
    LogWriter writer;
    {
        Log& log = CurrentLog();
        std::lock_guard lock(log.mutex);
        writer = log.writer;
    }
    try {
        if (writer) {
            writer(line);
            return;
        }
    } catch (...) {
        return;
    }
    OutputDebugStringW(line);
    OutputDebugStringW(L"\n");
}

void WriteLogF(const wchar_t* format, ...) noexcept
{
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
