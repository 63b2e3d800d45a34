/*
 * Shows the Windows save dialog and finds which of its filters fits a file extension. Filters are
 * pairs of null-terminated strings, a label and then its patterns, ended by an empty string, and
 * they are counted from 1.
 */
#include "commands/BrowseSaveFile.h"

#include <commdlg.h>

#include <cstring>
#include <string>

namespace kinovane {

LONG FilterIndexOfExtension(const char* filters, const char* extension) noexcept
{
    if (!filters || !extension)
        return 0;
    std::string wanted = "*.";
    wanted += extension;
    LONG index = 1;
    for (const char* part = filters; *part;) {
        const char* pattern = part + std::strlen(part) + 1;
        if (!*pattern)
            break;
        // A pattern may list several, separated by ';'.
        for (const char* p = pattern; *p;) {
            const char* end = std::strchr(p, ';');
            const size_t length = end ? size_t(end - p) : std::strlen(p);
            // Comparing lengths first keeps "*.jp" from matching "*.jpg"; case is ignored. In the
            // filters "Text", "*.txt", "Images", "*.bmp;*.png", the extension PNG gives 2.
            if (length == wanted.size() && _strnicmp(p, wanted.c_str(), length) == 0)
                return index;
            p += length + (end ? 1 : 0);
        }
        part = pattern + std::strlen(pattern) + 1;
        ++index;
    }
    return 0;
}

BOOL BrowseSaveFile(HWND owner, const char* filters, const char* defaultExtension, const char* title, char* path,
                    LONG* filterIndex) noexcept
{
    if (!path || !filterIndex)
        return FALSE;
    // A negative index asks for the filter of the default extension.
    if (*filterIndex < 0)
        *filterIndex = FilterIndexOfExtension(filters, defaultExtension);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters;
    dialog.nFilterIndex = DWORD(*filterIndex);
    // Must hold kSavePathSize characters and start as a valid string, since the dialog shows it as
    // the initial name.
    dialog.lpstrFile = path;
    dialog.nMaxFile = DWORD(kSavePathSize);
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameA(&dialog))
        return FALSE;
    *filterIndex = LONG(dialog.nFilterIndex);
    return TRUE;
}

} // namespace kinovane
