/*
 * Hides the two controls by their dlgs.h ids as the dialog starts, skipping whichever does not
 * exist.
 */
#include "FontDialogHook.h"

#include <dlgs.h>

namespace kinovane {

UINT_PTR CALLBACK FontDialogHideColorHook(HWND dialog, UINT message, WPARAM, LPARAM) noexcept
{
    if (message == WM_INITDIALOG) {
        for (int id : {stc4, cmb4})
            if (HWND control = GetDlgItem(dialog, id))
                ShowWindow(control, SW_HIDE);
    }
    return 0;
}

} // namespace kinovane
