/*
 * Loads icon files from the icons folder and shares their handles through a locked list. Get
 * searches the list by name and, on a miss, goes through LoadEntry and LoadIconFile, which asks
 * BuildIconPath for the full path. Only successful loads are stored, and the list owns those
 * handles until Clear.
 */
#include "IconCache.h"

#include "AnsiText.h"
#include "CreateFromDll.h"

namespace kinovane::uikit {

bool BuildIconPath(const char* fileName, std::string& path)
{
    const std::wstring folder = ProgramFolder();
    if (folder.empty())
        return false;
    path = WideToAnsi(folder) + "icons\\" + (fileName ? fileName : "");
    // The path goes to a buffer of MAX_PATH characters; a longer one would
    // name some other file once cut.
    return path.size() < MAX_PATH;
}

HICON LoadIconFile(const char* fileName) noexcept
{
    if (!fileName || !*fileName)
        return nullptr;
    try {
        std::string path;
        if (!BuildIconPath(fileName, path))
            return nullptr;
        // Without LR_SHARED the handle is a private one that must be destroyed, which Clear does
        // for cached icons.
        return static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    } catch (...) {
        return nullptr;
    }
}

CIconCache& CIconCache::Instance() noexcept
{
    static CIconCache cache;
    return cache;
}

CIconCache::~CIconCache()
{
    Clear();
}

HICON CIconCache::LoadEntry(CIconCacheEntry& entry, const char* fileName) noexcept
{
    entry.icon = LoadIconFile(fileName);
    if (entry.icon)
        entry.fileName = fileName;
    return entry.icon;
}

HICON CIconCache::Get(const char* fileName) noexcept
{
    if (!fileName || !*fileName)
        return nullptr;
    try {
        // The lock is held across the load too, so two threads asking for the same new file cannot
        // both load it.
        std::lock_guard lock(mutex_);
        for (const CIconCacheEntry& entry : entries_)
            if (lstrcmpiA(entry.fileName.c_str(), fileName) == 0)
                return entry.icon;
        CIconCacheEntry entry;
        if (!LoadEntry(entry, fileName))
            return nullptr;
        entries_.push_back(std::move(entry));
        return entries_.back().icon;
    } catch (...) {
        return nullptr;
    }
}

HICON CIconCache::Get(const wchar_t* fileName) noexcept
{
    try {
        const std::string narrow = WideToAnsi(fileName);
        // No lock is taken here: the narrow Get takes it, and std::mutex must not be locked twice
        // by one thread.
        return narrow.empty() ? nullptr : Get(narrow.c_str());
    } catch (...) {
        return nullptr;
    }
}

void CIconCache::Clear() noexcept
{
    std::lock_guard lock(mutex_);
    // Handles given out earlier are invalid from here on, so no window may still use them.
    for (CIconCacheEntry& entry : entries_)
        DestroyIcon(entry.icon);
    entries_.clear();
}

size_t CIconCache::Count() const noexcept
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace kinovane::uikit
