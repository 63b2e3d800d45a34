#include "tree/ProgramServices.h"

#include "tree/Naming.h"

#include <cstdarg>
#include <cwchar>
#include <map>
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

struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const noexcept
    {
        // File names: every letter folds, not only A to Z.
        return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
    }
};

struct IconCache {
    std::mutex mutex;
    std::map<std::wstring, HICON, NoCaseLess> icons;
    ~IconCache()
    {
        for (auto& [name, icon] : icons)
            if (icon)
                DestroyIcon(icon);
    }
};

IconCache& Cache()
{
    static IconCache cache;
    return cache;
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

HICON LoadIconFromCache(const wchar_t* fileName) noexcept
{
    if (!fileName || !*fileName)
        return nullptr;
    try {
        IconCache& cache = Cache();
        std::lock_guard lock(cache.mutex);
        auto found = cache.icons.find(fileName);
        if (found != cache.icons.end())
            return found->second;
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, fileName, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
        // A file that cannot be loaded is not remembered: it may appear later.
        if (icon)
            cache.icons.emplace(fileName, icon);
        return icon;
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
