// The menu manager draws its owner-drawn items: an icon column, the caption,
// the accelerator text at the right, the highlight of the selected item and
// the embossed look of disabled items.
#include "MenuManager.h"

#include "CommandObjects.h"
#include "GdiObjects.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/ProgramServices.h"

#include <algorithm>

namespace kinovane::shell {

namespace {

// The icon of the program's icon table that a checked MenuCheck shows.
constexpr int kCheckIcon = 58;

// DT_CALCRECT makes DrawTextW draw nothing and only size the box, using the font that is selected
// in `dc`, so a caller selects the font first.
SIZE TextSize(HDC dc, const std::wstring& text) noexcept
{
    RECT box{};
    DrawTextW(dc, text.c_str(), int(text.size()), &box, DT_SINGLELINE | DT_CALCRECT);
    return {box.right - box.left, box.bottom - box.top};
}

// The tests run in order and the first match decides. A null answer means the item has no icon,
// and OnDrawItem then leaves the icon column blank.
HICON ItemIcon(IUserObject* object, bool checked) noexcept
{
    if (DerivesFromId(object, kClassClass)) { // a class of the "Create" entries
        HICON icon = nullptr;
        object->GetIcon(&icon);
        return icon;
    }
    if (DerivesFrom(object, L"MenuCheck") && checked)
        return GetIcon(kCheckIcon);
    // A menu item has no icon of its own here: the file name comes from its script, while a Menu
    // names the file itself.
    if (DerivesFrom(object, L"MenuItem"))
        return LoadIconFromCache(TextOf(ScriptOf(object).Get(), L"IconFile").c_str());
    if (DerivesFrom(object, L"Menu"))
        return LoadIconFromCache(TextOf(object, L"IconFile").c_str());
    return nullptr;
}

} // namespace

bool CMenuManager::OnMeasureItem(MEASUREITEMSTRUCT* measure) noexcept
{
    if (!measure || measure->CtlType != ODT_MENU)
        return false;
    auto* object = reinterpret_cast<IUserObject*>(measure->itemData);
    if (!object)
        return false;
    const CWindowDc screen(nullptr);
    const HDC dc = screen.Dc();
    const CSelectObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The floor of 19 leaves room for the 16-pixel icon. A font 13 high gives 17 and so 19; one 20
    // high gives 24.
    measure->itemHeight = UINT(std::max<LONG>(19, metrics.tmHeight + 4));
    UINT width = UINT(TextSize(dc, GetItemCaption(object)).cx);
    // Pop-up items also reserve the icon column and the key text. A caption 60 wide with a key 40
    // wide gives 60 + 40 + 23 + 28 = 151, without a key 60 + 8 + 28 = 96, and on the bar just 60.
    if (!IsOnMenuBar(object)) {
        const std::wstring accelerator = GetAcceleratorText(object);
        width += accelerator.empty() ? 8 : UINT(TextSize(dc, accelerator).cx) + 23;
        width += 28;
    }
    measure->itemWidth = width;
    return true;
}

bool CMenuManager::OnDrawItem(const DRAWITEMSTRUCT* draw) noexcept
{
    if (!draw || draw->CtlType != ODT_MENU)
        return false;
    auto* object = reinterpret_cast<IUserObject*>(draw->itemData);
    if (!object)
        return false;
    HDC dc = draw->hDC;
    const RECT& box = draw->rcItem;
    const bool onBar = IsOnMenuBar(object);
    const bool selected = (draw->itemState & ODS_SELECTED) || (onBar && (draw->itemState & ODS_HOTLIGHT));
    const bool disabled = (draw->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    // A separator is finished here, before the texts: GetItemCaption falls back to the object's
    // name, which would otherwise be drawn across the line.
    if (DerivesFrom(object, L"Separator")) {
        FillRect(dc, &box, GetSysColorBrush(COLOR_MENU));
        RECT line{box.left + 2, (box.top + box.bottom) / 2 - 1, box.right - 2, (box.top + box.bottom) / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return true;
    }
    COLORREF text = GetSysColor(COLOR_MENUTEXT);
    if (selected) {
        FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else {
        FillRect(dc, &box, GetSysColorBrush(onBar ? COLOR_BTNFACE : COLOR_MENU));
    }
    if (!onBar) {
        if (HICON icon = ItemIcon(object, (draw->itemState & ODS_CHECKED) != 0))
            DrawIconEx(dc, box.left + 1, (box.top + box.bottom - 16) / 2, icon, 16, 16, 0, nullptr, DI_NORMAL);
    }
    const std::wstring caption = GetItemCaption(object);
    const std::wstring accelerator = onBar ? std::wstring() : GetAcceleratorText(object);
    const CSelectObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = GetTextColor(dc);
    const auto drawTexts = [&](int dx, int dy, COLORREF color) {
        SetTextColor(dc, color);
        // The icon ends 17 pixels from the left edge, so a caption at 23 clears it; the bar has no
        // icon column and starts at 5.
        RECT captionBox{box.left + (onBar ? 5 : 23) + dx, box.top + dy, box.right + dx, box.bottom + dy};
        DrawTextW(dc, caption.c_str(), int(caption.size()), &captionBox, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (!accelerator.empty()) {
            // The key text ends 18 pixels before the right edge. DT_NOPREFIX keeps an "&" in it
            // visible instead of underlining the next character.
            RECT keyBox{box.left + dx, box.top + dy, box.right - 18 + dx, box.bottom + dy};
            DrawTextW(dc, accelerator.c_str(), int(accelerator.size()), &keyBox,
                      DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
    };
    if (disabled && selected) {
        // Embossed on the highlight, the light half reads as enabled text.
        drawTexts(0, 0, GetSysColor(COLOR_GRAYTEXT));
    } else if (disabled) {
        // The light copy goes first, one pixel down and right, and the shadow copy over it. The
        // transparent background mode keeps the second copy from wiping out the first.
        drawTexts(1, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        drawTexts(0, 0, GetSysColor(COLOR_BTNSHADOW));
    } else {
        drawTexts(0, 0, text);
    }
    // The device context belongs to the sender of the message, so its text colour and background
    // mode are put back as they were found.
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    return true;
}

} // namespace kinovane::shell
