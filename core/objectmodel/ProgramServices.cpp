/*
 * Keeps three process-wide services: a table of icon handles, a cache of icons loaded from files,
 * and the function that shows messages. Each lives in a function-local static that is built on
 * first use, and each has its own mutex, so work on one does not block the others. The table only
 * lends out handles it was given, while the cache owns what it loads.
 */
#include "ProgramServices.h"

#include "Naming.h"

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

// Orders the cache's keys so that "App.ico" and "APP.ICO" are one entry. Only the text counts: a
// relative and a full path to one file are two entries.
struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const noexcept
    {
        // File names: every letter folds, not only A to Z.
        return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
    }
};

// Owns its handles until the program ends, so callers of LoadIconFromCache must not destroy what
// they get.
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
    // Every entry is rewritten: with a count of 10, entries 0 to 9 are filled and 10 to 93 become
    // null.
    for (int i = 0; i < kIconTableSize; ++i)
        table.icons[i] = (icons && i < count) ? icons[i] : nullptr;
}

HICON LoadIconFromCache(const wchar_t* fileName) noexcept
{
    if (!fileName || !*fileName)
        return nullptr;
    try {
        IconCache& cache = Cache();
        // Held during the load too, so two threads asking for one file do not load it twice.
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
    // After the swap the parameter holds the previous reporter, which the caller can keep and
    // install again later.
    std::swap(current.reporter, reporter);
    return reporter;
}

int ReportMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) noexcept
{
    // The reporter is copied and then called without the mutex, so it may itself call
    // SetMessageReporter without a deadlock.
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
        // Zero is also what MessageBoxW returns on failure.
        return 0;
    }
    return MessageBoxW(owner, text, caption, style);
}

} // namespace kinovane
