/*
 * Builds the Windows records for open, save and folder dialogs and shows each through a
 * replaceable runner, falling back to the system dialog when no runner is set. The ANSI functions
 * fill a record, pass it to the shared runner and then write the chosen path and filter index back
 * to the caller. The wide file dialog and the folder browser each have a runner of their own. An
 * exception thrown by a runner is turned into the same answer as a cancel, because the callers are
 * noexcept and it would otherwise end the process.
 */
#include "FileDialogs.h"

#include "Replaceable.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

namespace kinovane {

namespace {

// The static is local to the function so that it is constructed on first use, which lets a runner
// be set even while other files initialise their statics.
CReplaceable<FileDialogRunner>& Runner()
{
    static CReplaceable<FileDialogRunner> runner;
    return runner;
}

CReplaceable<FolderDialogRunner>& FolderRunner()
{
    static CReplaceable<FolderDialogRunner> runner;
    return runner;
}

// The new dialog style needs COM initialised as a single-threaded apartment on the calling thread.
// `folder` is written only when a path was found.
bool RunFolderBrowser(HWND owner, const wchar_t* title, std::wstring& folder)
{
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title;
    browse.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (!chosen)
        return false;
    wchar_t path[MAX_PATH] = {};
    const bool found = SHGetPathFromIDListW(chosen, path) != FALSE;
    // The shell allocates the ID list and the caller must free it. Freeing it before the string
    // assignment means that a throwing allocation cannot leak it.
    CoTaskMemFree(chosen);
    if (found)
        folder = path;
    return found;
}

CReplaceable<WideFileDialogRunner>& WideRunner()
{
    static CReplaceable<WideFileDialogRunner> runner;
    return runner;
}

// The two overloads let RunWith pick the ANSI or wide system call from the record's type alone.
BOOL CommonDialog(OPENFILENAMEA& dialog, bool save)
{
    return save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
}

BOOL CommonDialog(OPENFILENAMEW& dialog, bool save)
{
    return save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
}

// The replaced runner when there is one, else the common dialog; a runner
// that throws answers as a cancel.
template <typename Record, typename Function>
BOOL RunWith(const CReplaceable<Function>& seam, Record& dialog, bool save) noexcept
{
    try {
        // The runner is copied into a local, so replacing it while the dialog is open does not
        // destroy the function being run.
        const Function runner = seam.Current();
        return runner ? runner(dialog, save) : CommonDialog(dialog, save);
    } catch (...) {
        return FALSE;
    }
}

// Walks the list pair by pair: "A\0*.a\0B\0*.b\0\0" gives 2, and a null or empty list gives 0. As
// filter indexes are 1-based, the count is also the index of the last filter.
LONG FilterCount(const char* filters) noexcept
{
    LONG count = 0;
    for (const char* part = filters; part && *part;) {
        const char* pattern = part + std::strlen(part) + 1;
        // In "A\0\0" the empty pattern is already the end of the list, and stepping over it would
        // read past the end.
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
    // A negative index is clamped because -1 cast to DWORD would become 4294967295.
    dialog.nFilterIndex = filterIndex ? DWORD(std::max<LONG>(*filterIndex, 0)) : 0;
    dialog.lpstrFile = path;
    dialog.nMaxFile = DWORD(kSavePathSize);
    dialog.lpstrTitle = title;
    return dialog;
}

BOOL Finish(OPENFILENAMEA& dialog, bool save, char* path, LONG* filterIndex) noexcept
{
    if (!RunFileDialog(dialog, save))
        return FALSE;
    // The last character is forced to null so that the caller gets a terminated string whatever
    // the runner wrote.
    path[kSavePathSize - 1] = '\0';
    if (filterIndex)
        *filterIndex = LONG(dialog.nFilterIndex);
    return TRUE;
}

// The chosen files of a multiple-selection answer: one full path and a
// second null, or the folder followed by each name, each ended by a null.
std::vector<std::string> ChosenPaths(const char* buffer, size_t size)
{
    std::vector<std::string> parts;
    // "C:\a\0x.tga\0y.tga\0\0" splits into three parts and yields C:\a\x.tga and C:\a\y.tga. A
    // single part is already a full path and is returned as it is.
    for (size_t at = 0; at < size && buffer[at];) {
        const size_t length = strnlen(buffer + at, size - at);
        parts.emplace_back(buffer + at, length);
        at += length + 1;
    }
    if (parts.size() < 2)
        return parts;
    std::string folder = parts.front();
    // The folder of a drive root, such as C:\, already ends in a separator. Calling back() is
    // valid because the loop stores no empty part.
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    std::vector<std::string> paths;
    for (size_t i = 1; i < parts.size(); ++i)
        paths.push_back(folder + parts[i]);
    return paths;
}

} // namespace

FileDialogRunner SetFileDialogRunner(FileDialogRunner runner)
{
    return Runner().Replace(std::move(runner));
}

BOOL RunFileDialog(OPENFILENAMEA& dialog, bool save) noexcept
{
    return RunWith(Runner(), dialog, save);
}

BOOL BrowseOpenFile(HWND owner, const char* filters, const char* title, char* path, LONG* filterIndex) noexcept
{
    if (!path)
        return FALSE;
    // Terminating first keeps the strlen below inside the buffer. The slash conversion and the
    // filter default are written to the caller's variables before the dialog opens, so they remain
    // after a cancel.
    path[kSavePathSize - 1] = '\0';
    std::replace(path, path + std::strlen(path), '/', '\\');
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
    if (filterIndex && *filterIndex < 0)
        *filterIndex = FilterIndexOfExtension(filters, defaultExtension);
    OPENFILENAMEA dialog = DialogRecord(owner, filters, title, path, filterIndex);
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
    return Finish(dialog, true, path, filterIndex);
}

BOOL BrowseOpenFiles(HWND owner, const char* filters, const char* title, size_t bufferSize, LONG* filterIndex,
                     std::vector<std::string>& paths) noexcept
{
    try {
        // At least two characters are needed because the double null written after the dialog
        // indexes size() - 2.
        std::vector<char> buffer(std::max<size_t>(bufferSize, 2), '\0');
        if (filterIndex && *filterIndex < 0)
            *filterIndex = FilterCount(filters);
        OPENFILENAMEA dialog = DialogRecord(owner, filters, title, buffer.data(), filterIndex);
        // DialogRecord assumes a buffer of kSavePathSize, so the real size has to be set after it.
        dialog.nMaxFile = DWORD(buffer.size());
        dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
        if (!RunFileDialog(dialog, false))
            return FALSE;
        buffer[buffer.size() - 2] = buffer[buffer.size() - 1] = '\0';
        if (filterIndex)
            *filterIndex = LONG(dialog.nFilterIndex);
        paths = ChosenPaths(buffer.data(), buffer.size());
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

WideFileDialogRunner SetWideFileDialogRunner(WideFileDialogRunner runner)
{
    return WideRunner().Replace(std::move(runner));
}

bool BrowseFile(HWND owner, bool save, const wchar_t* filters, const wchar_t* defaultExtension, const wchar_t* title,
                std::wstring& path) noexcept
{
    constexpr size_t kBufferSize = 1024;
    wchar_t buffer[kBufferSize] = {};
    // At most 1023 characters are copied, which leaves at least one of the zeros as terminator.
    if (path.size() < kBufferSize)
        std::copy(path.begin(), path.end(), buffer);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = DWORD(kBufferSize);
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    if (!RunWith(WideRunner(), dialog, save))
        return false;
    buffer[kBufferSize - 1] = L'\0';
    try {
        path = buffer;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string CommonDialogFilters(std::string list)
{
    std::replace(list.begin(), list.end(), '|', '\0');
    // "A|*.a|" becomes "A\0*.a\0" plus this null. Without the trailing '|', this null ends the
    // pattern and the string's own terminator ends the list.
    list.push_back('\0');
    return list;
}

FolderDialogRunner SetFolderDialogRunner(FolderDialogRunner runner)
{
    return FolderRunner().Replace(std::move(runner));
}

bool BrowseForFolder(HWND owner, const wchar_t* title, std::wstring& folder) noexcept
{
    const FolderDialogRunner runner = FolderRunner().Current();
    try {
        return runner ? runner(owner, title, folder) : RunFolderBrowser(owner, title, folder);
    } catch (...) {
        return false;
    }
}

} // namespace kinovane
