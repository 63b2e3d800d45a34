// Icon files of the "icons" folder beside the program, each loaded once: every
// request by the same file name (letter case aside) gets the same handle.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace kinovane::uikit {

// "<program folder>\icons\<fileName>"; false when the path does not fit in
// MAX_PATH characters (the icon is then not loaded at all).
bool BuildIconPath(const char* fileName, std::string& path);
// The icon of `fileName` in the icons folder at its own size; null for a null
// or empty name or a file that does not load. The caller owns the handle.
HICON LoadIconFile(const char* fileName) noexcept;

struct CIconCacheEntry {
    HICON icon = nullptr;
    std::string fileName;
};

// Safe to call from any thread: one lock guards the entries. The icons are
// destroyed only by Clear or the destructor.
class CIconCache {
public:
    // The one cache of the program (of the module that compiles this code).
    static CIconCache& Instance() noexcept;

    CIconCache() = default;
    ~CIconCache();
    CIconCache(const CIconCache&) = delete;
    CIconCache& operator=(const CIconCache&) = delete;

    // The shared handle, or null. A file that failed to load leaves no entry
    // and is tried again at the next request. The handle stays the cache's.
    HICON Get(const char* fileName) noexcept;
    // The same for a wide name, converted to the ANSI code page.
    HICON Get(const wchar_t* fileName) noexcept;

    // Destroys every icon and forgets every entry: the shell calls it when its
    // main message loop ends; the destructor does the same.
    void Clear() noexcept;
    // The number of icons loaded and held.
    size_t Count() const noexcept;

private:
    HICON LoadEntry(CIconCacheEntry& entry, const char* fileName) noexcept;

    mutable std::mutex mutex_;
    std::vector<CIconCacheEntry> entries_;
};

} // namespace kinovane::uikit
