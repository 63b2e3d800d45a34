// The hook every font dialog of the program uses: the colour list and its
// label of the effects group are hidden, since a font's colour is set
// elsewhere.
#pragma once

#include <windows.h>

namespace kinovane {

// At WM_INITDIALOG hides the dialog's controls 1091 and 1139 when they
// exist; 0 for every message, so the dialog does its default processing.
UINT_PTR CALLBACK FontDialogHideColorHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

} // namespace kinovane
