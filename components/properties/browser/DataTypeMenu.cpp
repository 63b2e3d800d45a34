// The data-type page's context menu: owner-drawn entries with icons, the
// New submenu and the clipboard commands, enabled by the selected node.
#include "DataTypePage.h"

#include "GdiObjects.h"

#include <algorithm>
#include <string>

namespace kinovane::properties {

namespace {

constexpr UINT kNewString = 185;
constexpr UINT kNewIcon = 230;
constexpr UINT kDisabled = MF_GRAYED | MF_DISABLED;

// Loaded without LR_SHARED, so each icon belongs to the caller and has to be destroyed; it is null
// when the resource cannot be loaded.
HICON EntryIcon(UINT id)
{
    return static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
}

} // namespace

void CDataTypePage::ShowContextMenu(int x, int y) noexcept
{
    // The root node carries no object, so null means the root, and also no selection at all.
    // `other` is then what remains: a pop-up or a value.
    IUnknown* object = ObjectOf(Selected());
    ComPtr<IUnknown> probe;
    const bool root = !object;
    const bool type = object && SUCCEEDED(object->QueryInterface(__uuidof(IQdPropertyType), probe.put_void()));
    const bool dropDown = object && SUCCEEDED(object->QueryInterface(__uuidof(IQdDropDownInfo), probe.put_void()));
    const bool other = object && !type && !dropDown;
    // The lines up to the end mark form the New submenu. On a type, for example, New drop-down and
    // New pop-up are enabled while New type and New value are grey; the clipboard entries are open
    // to every node but the root.
    uikit::IconMenuEntry entries[] = {
        {uikit::kIconMenuSubmenu, kNewString, EntryIcon(kNewIcon), other ? kDisabled : 0, 0},
        {kCommandNewType, 181, EntryIcon(212), root ? 0 : kDisabled, 0},
        {kCommandNewDropDown, 182, EntryIcon(213), type ? 0 : kDisabled, 0},
        {kCommandNewPopup, 183, EntryIcon(217), type ? 0 : kDisabled, 0},
        {kCommandNewValue, 184, EntryIcon(214), dropDown ? 0 : kDisabled, 0},
        {uikit::kIconMenuEnd, 0, nullptr, 0, 0},
        {uikit::kIconMenuSeparator, 0, nullptr, 0, 0},
        {kCommandCut, 177, EntryIcon(228), root ? kDisabled : 0, 0},
        {kCommandCopy, 178, EntryIcon(227), root ? kDisabled : 0, 0},
        {kCommandPaste, 179, EntryIcon(226), root ? kDisabled : 0, 0},
        {kCommandDelete, 180, EntryIcon(229), root ? kDisabled : 0, 0},
    };
    uikit::TrackIconMenu(menu_, window_, x, y, entries, std::size(entries));
    // The icons are needed while the menu is drawn, so they go only after tracking has returned.
    for (const uikit::IconMenuEntry& entry : entries)
        if (entry.icon)
            DestroyIcon(entry.icon);
    // The menu may leave marks on the tree: repaint it shortly.
    SetTimer(window_, 1, 50, nullptr);
}

// Reached from the dialog's WM_MEASUREITEM when its wParam is 0, the mark of a menu.
void CDataTypePage::MeasureMenuItem(MEASUREITEMSTRUCT& item) noexcept
{
    uikit::MeasureIconMenuItem(menu_, ModuleInstance(), item);
}

void CDataTypePage::DrawMenuItem(const DRAWITEMSTRUCT& item) noexcept
{
    uikit::DrawIconMenuItem(menu_, ModuleInstance(), item);
}

} // namespace kinovane::properties
