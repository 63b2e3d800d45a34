// The text a list view shows in a cell, as the user reads it.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace kinovane::testing {

inline std::wstring ListViewCell(HWND list, int row, int column)
{
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

} // namespace kinovane::testing
