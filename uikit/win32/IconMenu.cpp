/*
 * Builds a pop-up menu from a flat entry table, tracks it and reports the choice to the owner.
 * Each owner-drawn item carries its entry's index + 1, which MeasureIconMenuItem and
 * DrawIconMenuItem turn back into the entry through the IconMenuState. That state is filled just
 * for the time of tracking, so outside it both functions leave items alone. The tracking call
 * itself can be replaced through SetMenuTracker.
 */
#include "IconMenu.h"

#include "GdiObjects.h"
#include "Replaceable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kinovane::uikit {

namespace {

int SystemTracker(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

std::wstring EntryText(HINSTANCE texts, UINT id)
{
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself. That text need
    // not end in a null, so the returned length is needed to copy it.
    const int length = LoadStringW(texts, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, std::size_t(length)) : std::wstring();
}

const IconMenuEntry* EntryOf(const IconMenuState& state, ULONG_PTR data) noexcept
{
    // Item data 0 means no entry; with a count of 3, the values 1 to 3 give entries 0 to 2.
    return data == 0 || data > state.count || !state.entries ? nullptr : &state.entries[data - 1];
}

CReplaceable<MenuTracker>& Tracker()
{
    static CReplaceable<MenuTracker> tracker;
    return tracker;
}

} // namespace

void SetMenuTracker(MenuTracker tracker) noexcept
{
    Tracker().Replace(tracker);
}

int TrackIconMenu(IconMenuState& state, HWND owner, int x, int y, const IconMenuEntry* entries,
                  std::size_t count) noexcept
{
    HMENU root = CreatePopupMenu();
    if (!root)
        return 0;
    // The open submenus, innermost last.
    std::vector<HMENU> open{root};
    for (std::size_t i = 0; i < count; ++i) {
        const IconMenuEntry& entry = entries[i];
        HMENU into = open.back();
        if (entry.command == kIconMenuSeparator) {
            AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
        } else if (entry.command == kIconMenuSubmenu) {
            HMENU sub = CreatePopupMenu();
            // The menu is still shown, with the entries added so far.
            if (!sub)
                break;
            // Once attached, the submenu belongs to its parent menu and is destroyed with it.
            AppendMenuW(into, MF_OWNERDRAW | MF_POPUP | entry.state, reinterpret_cast<UINT_PTR>(sub),
                        reinterpret_cast<LPCWSTR>(i + 1));
            open.push_back(sub);
        } else if (entry.command == kIconMenuEnd) {
            // The root is never popped, so a surplus end marker does no harm and open.back() stays
            // valid.
            if (open.size() > 1)
                open.pop_back();
        } else {
            // The ID is cut to 16 bits: command 0x10305 becomes item 0x305.
            AppendMenuW(into, MF_OWNERDRAW | entry.state, UINT(entry.command) & 0xFFFF,
                        reinterpret_cast<LPCWSTR>(i + 1));
        }
    }
    // The state must be set before tracking, because the owner is asked to measure and draw the
    // items while the tracker runs.
    state.entries = entries;
    state.count = count;
    // A null tracker selects the system's.
    const MenuTracker tracker = Tracker().Current();
    // TPM_RETURNCMD makes the choice the return value and TPM_NONOTIFY keeps the menu from
    // notifying the owner, so the command is sent only below.
    const int chosen = (tracker ? tracker : &SystemTracker)(root, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                            std::max(x, 0), std::max(y, 0), owner);
    state.entries = nullptr;
    state.count = 0;
    if (chosen != 0) {
        // Compares the same low 16 bits that were used as the item ID; the first match wins. The
        // markers are left out because they are negative: -3 would otherwise match 0xFFFD.
        const auto found = std::find_if(entries, entries + count, [&](const IconMenuEntry& entry) {
            return entry.command >= 0 && (UINT(entry.command) & 0xFFFF) == UINT(chosen);
        });
        if (found != entries + count && found->postValue != 0)
            PostMessageW(owner, kIconMenuPosted, WPARAM(found->command), found->postValue);
        else
            SendMessageW(owner, WM_COMMAND, WPARAM(chosen & 0xFFFF), reinterpret_cast<LPARAM>(root));
    }
    // Comes after the send, so the handle in WM_COMMAND is valid while the owner handles it. The
    // submenus go with the root.
    DestroyMenu(root);
    return chosen;
}

void MeasureIconMenuItem(const IconMenuState& state, HINSTANCE texts, MEASUREITEMSTRUCT& item) noexcept
{
    const IconMenuEntry* entry = item.CtlType == ODT_MENU ? EntryOf(state, item.itemData) : nullptr;
    if (!entry)
        return;
    try {
        const CWindowDc dc(nullptr);
        const CSelectObject font(dc.Dc(), GetStockObject(DEFAULT_GUI_FONT));
        const std::wstring text = EntryText(texts, entry->stringId);
        SIZE size{};
        GetTextExtentPoint32W(dc.Dc(), text.c_str(), int(text.size()), &size);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc.Dc(), &metrics);
        // A font 13 pixels high gives 17, raised to 19; one 16 high gives 20.
        item.itemHeight = UINT(std::max<LONG>(19, metrics.tmHeight + 4));
        // 28 covers the 23 pixels before the text in DrawIconMenuItem and 5 after it.
        item.itemWidth = UINT(size.cx + 28);
    } catch (...) {
    }
}

void DrawIconMenuItem(const IconMenuState& state, HINSTANCE texts, const DRAWITEMSTRUCT& item) noexcept
{
    const IconMenuEntry* entry = item.CtlType == ODT_MENU ? EntryOf(state, item.itemData) : nullptr;
    if (!entry)
        return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const RECT& r = item.rcItem;
    // Centres the 16-pixel icon: in a row 19 high it starts 1 pixel below the top.
    if (entry->icon)
        DrawIconEx(item.hDC, r.left + 1, r.top + (r.bottom - r.top - 16) / 2, entry->icon, 16, 16, 0, nullptr,
                   DI_NORMAL);
    try {
        const std::wstring text = EntryText(texts, entry->stringId);
        const CSelectObject font(item.hDC, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(item.hDC, TRANSPARENT);
        RECT textRect{r.left + 23, r.top, r.right, r.bottom};
        // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        if (disabled) {
            // Etched: the highlight one pixel down and right, the shadow over it.
            RECT etched = textRect;
            OffsetRect(&etched, 1, 1);
            SetTextColor(item.hDC, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawTextW(item.hDC, text.c_str(), int(text.size()), &etched, format);
            // This colour is for the shared DrawTextW below, which draws the shadow pass over the
            // highlight.
            SetTextColor(item.hDC, GetSysColor(COLOR_BTNSHADOW));
        } else {
            SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        }
        DrawTextW(item.hDC, text.c_str(), int(text.size()), &textRect, format);
    } catch (...) {
    }
}

} // namespace kinovane::uikit
