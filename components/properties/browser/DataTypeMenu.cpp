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

std::wstring EntryText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ModuleInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, std::size_t(length)) : std::wstring();
}

HICON EntryIcon(UINT id)
{
    return static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
}

} // namespace

void CDataTypePage::ShowContextMenu(int x, int y) noexcept
{
    IUnknown* object = ObjectOf(Selected());
    ComPtr<IUnknown> probe;
    const bool root = !object;
    const bool type = object && SUCCEEDED(object->QueryInterface(__uuidof(IQdPropertyType), probe.put_void()));
    const bool dropDown = object && SUCCEEDED(object->QueryInterface(__uuidof(IQdDropDownInfo), probe.put_void()));
    const bool other = object && !type && !dropDown;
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
    for (const uikit::IconMenuEntry& entry : entries)
        if (entry.icon)
            DestroyIcon(entry.icon);
    // The menu may leave marks on the tree: repaint it shortly.
    SetTimer(window_, 1, 50, nullptr);
}

void CDataTypePage::MeasureMenuItem(MEASUREITEMSTRUCT& item) noexcept
{
    if (item.CtlType != ODT_MENU || item.itemData == 0 || item.itemData > menu_.count)
        return;
    const uikit::IconMenuEntry& entry = menu_.entries[item.itemData - 1];
    const CWindowDc dc(window_);
    const CSelectObject font(dc.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring text = EntryText(entry.stringId);
    SIZE size{};
    GetTextExtentPoint32W(dc.Dc(), text.c_str(), int(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.Dc(), &metrics);
    item.itemHeight = UINT(std::max<LONG>(19, metrics.tmHeight + 4));
    item.itemWidth = UINT(size.cx + 28);
}

void CDataTypePage::DrawMenuItem(const DRAWITEMSTRUCT& item) noexcept
{
    if (item.CtlType != ODT_MENU || item.itemData == 0 || item.itemData > menu_.count)
        return;
    const uikit::IconMenuEntry& entry = menu_.entries[item.itemData - 1];
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const RECT& r = item.rcItem;
    if (entry.icon)
        DrawIconEx(item.hDC, r.left + 1, r.top + (r.bottom - r.top - 16) / 2, entry.icon, 16, 16, 0, nullptr,
                   DI_NORMAL);
    const std::wstring text = EntryText(entry.stringId);
    const CSelectObject font(item.hDC, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(item.hDC, TRANSPARENT);
    RECT textRect{r.left + 23, r.top, r.right, r.bottom};
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (disabled) {
        // Etched: the highlight one pixel down and right, the shadow over it.
        RECT etched = textRect;
        OffsetRect(&etched, 1, 1);
        SetTextColor(item.hDC, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(item.hDC, text.c_str(), int(text.size()), &etched, format);
        SetTextColor(item.hDC, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    }
    DrawTextW(item.hDC, text.c_str(), int(text.size()), &textRect, format);
}

} // namespace kinovane::properties
