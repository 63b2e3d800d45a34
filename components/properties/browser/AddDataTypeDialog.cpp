/*
 * Shows a modal list of kinds and returns the text of the one picked. The caller's stack holds a
 * DialogState whose address travels through the dialog's creation parameter to the procedure. A
 * double-click or OK ends in Choose, which stores the text there and closes with IDOK; any other
 * result yields an empty string. The list draws its own rows.
 */
#include "AddDataTypeDialog.h"

#include "Module.h"
#include "WindowRouting.h"

#include <iterator>

namespace kinovane::properties {

namespace {

constexpr UINT kDialog = 156;
constexpr int kList = 215;
constexpr UINT kKindIcon = 210;
// Room for the 16-pixel icon, drawn one pixel below the row's top.
constexpr int kItemHeight = 17;
// The kinds, by their string resources, in the list's order (CLSID and Invoke
// are not offered).
constexpr UINT kKinds[] = {154, 159, 161, 162, 155, 157, 163, 156, 164, 165, 166, 167, 168, 158, 169, 160};

struct DialogState {
    std::wstring chosen;
    HICON icon = nullptr;
};

std::wstring KindText(UINT id)
{
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself. That text need
    // not end in a zero, so the returned length must be used.
    const int length = LoadStringW(ModuleInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, std::size_t(length)) : std::wstring();
}

void Choose(HWND dialog, DialogState& state)
{
    const HWND list = GetDlgItem(dialog, kList);
    const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // Without a selection the index is LB_ERR, which is -1, and the dialog stays open. The sign is
    // tested before the cast would turn it into a huge number.
    if (index < 0 || std::size_t(index) >= std::size(kKinds))
        return;
    state.chosen = KindText(kKinds[index]);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogObject<DialogState>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG: {
        const HWND list = GetDlgItem(dialog, kList);
        for (UINT kind : kKinds)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(KindText(kind).c_str()));
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        return TRUE;
    }
    // Windows can send this before WM_INITDIALOG, when no state is attached yet, so the branch
    // does not use it.
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kItemHeight;
        return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // An item of -1 stands for an empty list, which has no row to draw.
        if (item.itemID == UINT(-1) || !state)
            return TRUE;
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        if (state->icon)
            DrawIconEx(item.hDC, item.rcItem.left + 1, item.rcItem.top + 1, state->icon, 16, 16, 0, nullptr, DI_NORMAL);
        wchar_t text[64] = {};
        SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT textRect = item.rcItem;
        // One pixel of margin, 16 of icon and one of gap.
        textRect.left += 18;
        DrawTextW(item.hDC, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (item.itemState & ODS_FOCUS)
            DrawFocusRect(item.hDC, &item.rcItem);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kList && HIWORD(wParam) == LBN_SELCHANGE) {
            EnableWindow(GetDlgItem(dialog, IDOK),
                         SendMessageW(GetDlgItem(dialog, kList), LB_GETCURSEL, 0, 0) != LB_ERR);
        } else if ((LOWORD(wParam) == kList && HIWORD(wParam) == LBN_DBLCLK) || LOWORD(wParam) == IDOK) {
            if (state)
                Choose(dialog, *state);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

std::wstring RunAddDataTypeDialog(HWND owner) noexcept
{
    DialogState state;
    state.icon = static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(kKindIcon), IMAGE_ICON, 16, 16, 0));
    // The call returns after the dialog has closed, so the state outlives its use and the icon can
    // be destroyed afterwards.
    const INT_PTR result = DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(kDialog), owner, &Procedure,
                                           reinterpret_cast<LPARAM>(&state));
    if (state.icon)
        DestroyIcon(state.icon);
    return result == IDOK ? state.chosen : std::wstring();
}

} // namespace kinovane::properties
