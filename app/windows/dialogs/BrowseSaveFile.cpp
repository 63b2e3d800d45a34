/*
 * Shows the system's save dialog and returns the chosen path and filter number through the
 * caller's arguments.
 */
#include "dialogs/BrowseSaveFile.h"

#include <commdlg.h>

namespace kinovane {

BOOL BrowseSaveFile(HWND owner, const char* filters, const char* defaultExtension, const char* title, char* path,
                    LONG* filterIndex) noexcept
{
    if (!path || !filterIndex)
        return FALSE;
    // A negative index means no filter was chosen yet. The one found for the extension is stored
    // even if the user then cancels.
    if (*filterIndex < 0)
        *filterIndex = FilterIndexOfExtension(filters, defaultExtension);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters;
    dialog.nFilterIndex = DWORD(*filterIndex);
    // Holds the suggested name on entry and the chosen path afterwards; the caller's buffer must
    // have room for kSavePathSize characters.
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
