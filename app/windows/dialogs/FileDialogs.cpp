/*
 * Asks the user for a file to open or save through the Windows common dialogs, or through a runner
 * set in their place. BrowseOpenFile and BrowseSaveFile prepare the path and the filter index,
 * build the record with DialogRecord and pass it to Finish, which runs it and hands back the
 * chosen filter. The caller's path buffer is both the suggested name and the result, and must hold
 * kSavePathSize bytes.
 */
#include "dialogs/FileDialogs.h"

#include "Replaceable.h"

#include <algorithm>
#include <cstring>

namespace kinovane {

namespace {

CReplaceable<FileDialogRunner>& Runner()
{
    static CReplaceable<FileDialogRunner> runner;
    return runner;
}

BOOL RunDialog(OPENFILENAMEA& dialog, bool save) noexcept
{
    // Held in a local, so the runner being called stays alive even if another one is set
    // meanwhile.
    const FileDialogRunner runner = Runner().Current();
    if (!runner)
        return save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    try {
        return runner(dialog, save);
    } catch (...) {
        // The function is noexcept, so an exception from the runner would end the program; it
        // counts as a cancelled dialog instead.
        return FALSE;
    }
}

// Filters are pairs of label and pattern, closed by an empty string: "Text\0*.txt\0All\0*.*\0"
// gives 2. A null list gives 0, and a label without a pattern ends the count.
LONG FilterCount(const char* filters) noexcept
{
    LONG count = 0;
    for (const char* part = filters; part && *part;) {
        const char* pattern = part + std::strlen(part) + 1;
        if (!*pattern)
            break;
        ++count;
        part = pattern + std::strlen(pattern) + 1;
    }
    return count;
}

// The short dialog record (without the places bar) at its natural size.
OPENFILENAMEA DialogRecord(HWND owner, const char* filters, const char* title, char* path, LONG* filterIndex)
{
    OPENFILENAMEA dialog{};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpstrFilter = filters;
    // A negative index would turn into a huge DWORD, so it becomes 0.
    dialog.nFilterIndex = filterIndex ? DWORD(std::max<LONG>(*filterIndex, 0)) : 0;
    dialog.lpstrFile = path;
    dialog.nMaxFile = DWORD(kSavePathSize);
    dialog.lpstrTitle = title;
    return dialog;
}

BOOL Finish(OPENFILENAMEA& dialog, bool save, char* path, LONG* filterIndex) noexcept
{
    if (!RunDialog(dialog, save))
        return FALSE;
    // Terminated once more, since the buffer has just been rewritten.
    path[kSavePathSize - 1] = '\0';
    if (filterIndex)
        *filterIndex = LONG(dialog.nFilterIndex);
    return TRUE;
}

} // namespace

FileDialogRunner SetFileDialogRunner(FileDialogRunner runner)
{
    return Runner().Replace(std::move(runner));
}

BOOL BrowseOpenFile(HWND owner, const char* filters, const char* title, char* path, LONG* filterIndex) noexcept
{
    if (!path)
        return FALSE;
    // Must come before strlen below, which would run past a buffer without a terminator.
    path[kSavePathSize - 1] = '\0';
    std::replace(path, path + std::strlen(path), '/', '\\');
    // Filter indexes start at 1, so the count is also the index of the last filter: a negative
    // index asks for that one.
    if (filterIndex && *filterIndex < 0)
        *filterIndex = FilterCount(filters);
    OPENFILENAMEA dialog = DialogRecord(owner, filters, title, path, filterIndex);
    dialog.Flags = OFN_EXPLORER;
    return Finish(dialog, false, path, filterIndex);
}

BOOL BrowseSaveFile(HWND owner, const char* filters, const char* defaultExtension, const char* title, char* path,
                    LONG* filterIndex) noexcept
{
    if (!path)
        return FALSE;
    path[kSavePathSize - 1] = '\0';
    // Here a negative index asks for the filter that fits the default extension.
    if (filterIndex && *filterIndex < 0)
        *filterIndex = FilterIndexOfExtension(filters, defaultExtension);
    OPENFILENAMEA dialog = DialogRecord(owner, filters, title, path, filterIndex);
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
    return Finish(dialog, true, path, filterIndex);
}

} // namespace kinovane
