#include "IconMenu.h"

#include "Replaceable.h"

#include <algorithm>
#include <vector>

namespace kinovane::uikit {

namespace {

int SystemTracker(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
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
            if (!sub)
                break;
            AppendMenuW(into, MF_OWNERDRAW | MF_POPUP | entry.state, reinterpret_cast<UINT_PTR>(sub),
                        reinterpret_cast<LPCWSTR>(i + 1));
            open.push_back(sub);
        } else if (entry.command == kIconMenuEnd) {
            if (open.size() > 1)
                open.pop_back();
        } else {
            AppendMenuW(into, MF_OWNERDRAW | entry.state, UINT(entry.command) & 0xFFFF,
                        reinterpret_cast<LPCWSTR>(i + 1));
        }
    }
    state.entries = entries;
    state.count = count;
    const MenuTracker tracker = Tracker().Current();
    const int chosen = (tracker ? tracker : &SystemTracker)(root, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                            std::max(x, 0), std::max(y, 0), owner);
    state.entries = nullptr;
    state.count = 0;
    if (chosen != 0) {
        const auto found = std::find_if(entries, entries + count, [&](const IconMenuEntry& entry) {
            return entry.command >= 0 && (UINT(entry.command) & 0xFFFF) == UINT(chosen);
        });
        if (found != entries + count && found->postValue != 0)
            PostMessageW(owner, kIconMenuPosted, WPARAM(found->command), found->postValue);
        else
            SendMessageW(owner, WM_COMMAND, WPARAM(chosen & 0xFFFF), reinterpret_cast<LPARAM>(root));
    }
    DestroyMenu(root);
    return chosen;
}

} // namespace kinovane::uikit
