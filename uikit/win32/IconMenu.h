// An owner-drawn pop-up menu of icon entries, tracked at a point and torn
// down again before the call returns. The owner measures and draws the items
// (WM_MEASUREITEM, WM_DRAWITEM with the entry's index + 1 as item data).
#pragma once

#include <windows.h>

#include <cstddef>

namespace kinovane::uikit {

// Commands with a meaning of their own in an entry table.
inline constexpr int kIconMenuSeparator = -3;
inline constexpr int kIconMenuSubmenu = -1; // the entries up to kIconMenuEnd open from this one
inline constexpr int kIconMenuEnd = -2;
// A chosen entry with a post value goes to the owner as this posted message.
inline constexpr UINT kIconMenuPosted = WM_USER + 13;

struct IconMenuEntry {
    int command;
    UINT stringId;
    HICON icon;
    UINT state; // menu flags: 3 is grayed and disabled
    LPARAM postValue;
};

// What the owner keeps of the last menu: the entries while it is tracked.
struct IconMenuState {
    const IconMenuEntry* entries = nullptr;
    std::size_t count = 0;
};

// How a menu is tracked: the system's TrackPopupMenu by default; tests put
// a stand-in here that picks an entry without a modal loop.
using MenuTracker = int (*)(HMENU menu, UINT flags, int x, int y, HWND owner);
void SetMenuTracker(MenuTracker tracker) noexcept;

// Builds the menu from the entries and tracks it at (max(x, 0), max(y, 0)).
// A chosen entry's command goes to the owner as WM_COMMAND (the command's low
// 16 bits, the menu handle), or as kIconMenuPosted (command, post value) when
// its post value is not 0. Answers the chosen command, 0 for none.
int TrackIconMenu(IconMenuState& state, HWND owner, int x, int y, const IconMenuEntry* entries,
                  std::size_t count) noexcept;

// The owner's answers for the items of the menu being tracked, with the
// entries' texts from the string table of `texts`: an item is max(19, the
// height of DEFAULT_GUI_FONT + 4) high and its text's width + 28 wide; it
// is drawn on the menu colours (the highlight when selected), its icon 16 x
// 16 one pixel from the left, the text from 23 pixels, grayed items etched.
// Items of no entry are left alone.
void MeasureIconMenuItem(const IconMenuState& state, HINSTANCE texts, MEASUREITEMSTRUCT& item) noexcept;
void DrawIconMenuItem(const IconMenuState& state, HINSTANCE texts, const DRAWITEMSTRUCT& item) noexcept;

} // namespace kinovane::uikit
