/*
 * Runs a pop-up list whose contents live in the items_ vector, while the list box rows carry just
 * a number that leads back to an item. Creating the pop-up builds the fallback font, the list box
 * and the description tip; the list box is subclassed so that its mouse and key messages pass
 * through ListMessage first. Clicks, drags, typed text and scroll timers end in SetCurSel, which
 * refuses unselectable items and updates the tip. Enter or a double-click sends the current row to
 * the owner. The match flag decides whether the selected row is highlighted and whether Enter is
 * accepted at once.
 */
#include "ListPopup.h"

#include "AnsiText.h"
#include "IconCache.h"
#include "com/BestEffort.h"

#include <commctrl.h>

#include <algorithm>

namespace kinovane::uikit {

namespace {
constexpr wchar_t kPopupClass[] = L"KinovaneListPopup";
// The pop-up's own border frames the list: a second one on the list box would
// take two more pixels from the rows the pop-up measured for, and a scroll bar
// would then cover the ends of the longer names.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT;
// Together with ListProcedure this id names the subclass, so removal must pass the same pair as
// installation.
constexpr UINT_PTR kListSubclass = 0x4C50;
constexpr int kDescriptionColumns = 64;
} // namespace

CListPopup::~CListPopup()
{
    // The subclass holds a bare pointer to this object. A message reaching the list box after this
    // point would otherwise call ListMessage on a destroyed object.
    if (list_ && IsWindow(list_))
        RemoveWindowSubclass(list_, &CListPopup::ListProcedure, kListSubclass);
}

bool CListPopup::Create(HWND owner, const RECT& rect, DWORD style) noexcept
{
    // Set first because WM_CREATE is handled inside the creation call. If the list box cannot be
    // made, that handler returns -1 and this method answers false.
    owner_ = owner;
    return CreateWindowOfClass(kPopupClass, 0, style, rect, owner) != nullptr;
}

bool CListPopup::CreateList() noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    // A fixed owner-drawn list box asks for its row height with WM_MEASUREITEM while it is being
    // created, before list_ is assigned. MeasureText therefore works on the pop-up's window, not
    // on list_.
    list_ = CreateWindowExW(0, L"LISTBOX", L"", kListStyle, 0, 0, client.right, client.bottom, Handle(),
                            reinterpret_cast<HMENU>(INT_PTR(kListPopupListId)), CodeModule(), nullptr);
    if (!list_)
        return false;
    SetWindowSubclass(list_, &CListPopup::ListProcedure, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
    return true;
}

// Gives the font set by SetFont, or the pop-up's own when there is none or it yields no handle.
// The result stays owned by its source and must not be deleted by the caller.
HFONT CListPopup::ListFont() const noexcept
{
    HFONT font = nullptr;
    if (font_)
        BestEffort(font_->get_hFont(&font));
    return font ? font : ownFont_.Get();
}

void CListPopup::SetOptions(bool fixed, bool input, bool complete, bool images) noexcept
{
    fixed_ = fixed;
    input_ = input;
    complete_ = complete;
    if (images_ != images)
        itemHeight_ = 0; // rows with icons may need more height
    images_ = images;
    // Affects only later calls of AddItem; items already present are not reordered.
    sorted_ = !fixed;
    if (list_)
        SendMessageW(list_, LB_SETITEMHEIGHT, 0, MeasureText());
    if (Exists())
        EnableWindow(Handle(), input ? TRUE : FALSE);
}

void CListPopup::AddItem(const wchar_t* text, const wchar_t* description, const wchar_t* iconFile, bool selectable)
{
    CListPopupItem item;
    item.text = WideToAnsi(text);
    item.description = WideToAnsi(description);
    const std::string icon = WideToAnsi(iconFile).substr(0, 255);
    item.icon = CIconCache::Instance().Get(icon.c_str());
    item.selectable = selectable;
    auto at = items_.end();
    // Finds the first item that sorts after the new one, so items with equal text keep the order
    // they were added in. Adding delta, Alpha, charlie, bravo gives Alpha, bravo, charlie, delta.
    if (sorted_)
        at = std::find_if(items_.begin(), items_.end(),
                          [&](const CListPopupItem& other) { return CompareNoCase(other.text, item.text) > 0; });
    items_.insert(at, std::move(item));
    // The list box has no LBS_HASSTRINGS, so it stores this number as the row's data. Rows are
    // numbered 1, 2, 3 and so on, and row i leads to items_[i]; an item inserted in the middle
    // needs no row moved or renumbered.
    if (list_)
        SendMessageW(list_, LB_ADDSTRING, 0, LPARAM(items_.size()));
}

void CListPopup::ResetContent() noexcept
{
    if (list_)
        SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    items_.clear();
}

int CListPopup::GetCurSel() const noexcept
{
    return list_ ? int(SendMessageW(list_, LB_GETCURSEL, 0, 0)) : -1;
}

void CListPopup::SetCurSel(int row)
{
    if (row < 0 || row >= GetCount()) {
        if (list_)
            SendMessageW(list_, LB_SETCURSEL, WPARAM(-1), 0);
        return;
    }
    // A row can index items_ directly, because row i carries the number i + 1.
    const CListPopupItem& item = items_[size_t(row)];
    if (!item.selectable)
        return;
    if (list_)
        SendMessageW(list_, LB_SETCURSEL, WPARAM(row), 0);
    if (!tip_.Exists())
        return;
    if (item.description.empty()) {
        tip_.Hide();
        return;
    }
    const std::wstring wrapped = AnsiToWide(WrapText(item.description, kDescriptionColumns));
    // The tip is filled before it is placed at the pop-up's upper right corner, then repainted in
    // case it was already showing another description.
    tip_.Init(wrapped.c_str(), 0, 0, 0, 0, HELP_USE_DEFAULTS);
    RECT own{};
    GetWindowRect(Handle(), &own);
    tip_.Show(own.right, own.top, 0, 0);
    InvalidateRect(tip_.Handle(), nullptr, TRUE);
}

// Compares only as many characters as were typed and stops at the first item not below them. With
// apple, banana, cheese, cherry, "bz" stops at cheese (row 2) without a match and selects row 1;
// "aaa" stops at row 0 and yields -1, which clears the selection; "zzz" never stops and keeps the
// last row, 3.
void CListPopup::SelectByText(const wchar_t* typed)
{
    if (fixed_ && !complete_)
        return;
    const std::string text = WideToAnsi(typed);
    match_ = false;
    int row = 0;
    if (!text.empty()) {
        row = GetCount() - 1;
        for (int i = 0; i < GetCount(); ++i) {
            const std::string& candidate = items_[size_t(i)].text;
            const int order = CompareNoCase(std::string_view(candidate).substr(0, text.size()), text);
            if (order >= 0) {
                match_ = order == 0;
                row = match_ ? i : i - 1;
                break;
            }
        }
    }
    SetCurSel(row);
}

void CListPopup::SetMatch(bool match) noexcept
{
    match_ = match;
    if (list_)
        InvalidateRect(list_, nullptr, TRUE);
}

int CListPopup::ItemOfRow(int row) const noexcept
{
    if (!list_)
        return -1;
    // Row data starts at 1, so neither LB_ERR nor a data value of 0 can pass for the first item.
    const LRESULT data = SendMessageW(list_, LB_GETITEMDATA, WPARAM(row), 0);
    if (data == LB_ERR)
        return -1;
    const LRESULT index = data - 1;
    return (index >= 0 && index < LRESULT(items_.size())) ? int(index) : -1;
}

HRESULT CListPopup::GetItemText(int row, BSTR* text) const noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    const int index = ItemOfRow(row);
    if (index < 0)
        return E_FAIL;
    wchar_t buffer[64] = {};
    const std::string& narrow = items_[size_t(index)].text;
    // The text is cut to 63 bytes so that the terminator fits in the buffer. The caller frees the
    // string that is returned.
    AnsiToWide(std::string_view(narrow).substr(0, 63), buffer, std::size(buffer));
    *text = SysAllocString(buffer);
    return *text ? S_OK : E_OUTOFMEMORY;
}

void CListPopup::MeasureSize(int maxWidth, int maxHeight, int* width, int* height)
{
    int widest = 0;
    if (const CWindowDc windowDc(Handle()); HDC dc = windowDc.Dc()) {
        CSelectObject font(dc, ListFont());
        for (const CListPopupItem& item : items_) {
            RECT r{};
            DrawTextA(dc, item.text.c_str(), int(item.text.size()), &r, DT_CALCRECT);
            // The additions cover the left offset OnDrawItem gives the text, 19 pixels beside an
            // icon or 3 without, plus 5 or 6 more.
            widest = std::max(widest, int(r.right - r.left) + (images_ ? 24 : 9));
            if (widest > maxWidth) {
                widest = maxWidth;
                break;
            }
        }
    }
    // The 2 pixels are the pop-up's upper and lower border. Three rows of 18 need 56; with a limit
    // of 20 the height becomes 20 and the width grows by the scroll bar and 3 pixels.
    int tall = MeasureText() * GetCount() + 2;
    if (tall > maxHeight) {
        tall = maxHeight;
        widest += GetSystemMetrics(SM_CXVSCROLL) + 3;
    }
    if (width)
        *width = widest;
    if (height)
        *height = tall;
}

int CListPopup::MeasureText() noexcept
{
    // 0 means not measured yet. Whatever changes the font or the icon option must reset it, or the
    // rows keep their old height. A 13-pixel font without an IFont gives 17, raised to 18 when
    // icons show.
    if (itemHeight_ != 0)
        return itemHeight_;
    TEXTMETRICW metrics{};
    if (font_ && SUCCEEDED(font_->QueryTextMetrics(&metrics))) {
        itemHeight_ = metrics.tmHeight + 2;
    } else if (const CWindowDc windowDc(Handle()); HDC dc = windowDc.Dc()) {
        // The height of the font the rows are drawn with: a measure of a
        // vertically centred sample answers less than a line on some systems.
        CSelectObject font(dc, ListFont());
        GetTextMetricsW(dc, &metrics);
        itemHeight_ = int(metrics.tmHeight) + 4;
    }
    // A row with an icon holds the whole 16-pixel icon.
    if (images_)
        itemHeight_ = std::max(itemHeight_, 18);
    return itemHeight_;
}

void CListPopup::SetFont(IFont* font)
{
    // The height and the font must be in place before CreateList, because the new list box asks
    // for its row height during creation and is not asked again.
    itemHeight_ = 0;
    font_ = ComPtr<IFont>(font);
    tip_.SetFont(font);
    if (list_) {
        RemoveWindowSubclass(list_, &CListPopup::ListProcedure, kListSubclass);
        DestroyWindow(list_);
        list_ = nullptr;
        CreateList();
    }
    if (list_)
        SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont()), TRUE);
}

void CListPopup::Show(int showCommand) noexcept
{
    if (showCommand == SW_HIDE)
        tip_.Hide();
    if (Exists())
        ShowWindow(Handle(), showCommand);
}

// Sent rather than posted, so the owner has dealt with the choice before this returns. Callers
// pass GetCurSel(), which is -1 without a selection, so the owner has to expect that value.
void CListPopup::Notify(int row) noexcept
{
    if (owner_)
        SendMessageW(owner_, kListPopupChosen, 0, LPARAM(row));
}

void CListPopup::OnDrawItem(const DRAWITEMSTRUCT& draw) noexcept
{
    // An item id of -1 is the request to draw focus in an empty list; there is no row to paint.
    if (draw.itemID == UINT(-1))
        return;
    const bool highlighted = (draw.itemState & ODS_SELECTED) && HasMatch();
    const COLORREF text = GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const int back = highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    FillRect(draw.hDC, &draw.rcItem, GetSysColorBrush(back));
    const LRESULT index = LRESULT(draw.itemData) - 1;
    if (index >= 0 && index < LRESULT(items_.size())) {
        const CListPopupItem& item = items_[size_t(index)];
        RECT textRect = draw.rcItem;
        if (images_) {
            if (item.icon) {
                // Centres the 16-pixel icon: a row from 18 to 36 has its middle at 27, so the icon
                // covers 19 to 35.
                const int middle = (draw.rcItem.top + draw.rcItem.bottom) / 2;
                DrawIconEx(draw.hDC, draw.rcItem.left, middle - 8, item.icon, 16, 16, 0, nullptr, DI_NORMAL);
            }
            textRect.left += 19;
        } else {
            textRect.left += 3;
        }
        const COLORREF oldText = SetTextColor(draw.hDC, text);
        const int oldMode = SetBkMode(draw.hDC, TRANSPARENT);
        DrawTextA(draw.hDC, item.text.c_str(), int(item.text.size()), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SetBkMode(draw.hDC, oldMode);
        SetTextColor(draw.hDC, oldText);
    }
    // A selected row without a match gets only this frame. The drawing inverts pixels, which works
    // here because the row has just been filled anew.
    if (draw.itemState & (ODS_SELECTED | ODS_FOCUS))
        DrawFocusRect(draw.hDC, &draw.rcItem);
}

void CListPopup::OnTimer(UINT_PTR timer)
{
    // The limits keep the selection on the first or last row while the timer goes on firing.
    // Without a selection, -1, either direction leads to row 0.
    const int current = GetCurSel();
    if (timer == kListPopupScrollDown)
        SetCurSel(std::min(current + 1, GetCount() - 1));
    else if (timer == kListPopupScrollUp)
        SetCurSel(std::max(current - 1, 0));
}

LRESULT CListPopup::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const CWindowDc dc(Handle());
        const int pixels = dc ? GetDeviceCaps(dc.Dc(), LOGPIXELSY) : 96;
        // The negative height asks for a character height of 9 points: at 96 pixels per inch, 9 *
        // 96 / 72 = 12 pixels.
        ownFont_.Reset(CreateFontW(-MulDiv(9, pixels, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                                   L"MS Sans Serif"));
        if (!CreateList())
            return -1;
        SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(ListFont()), FALSE);
        tip_.Create(Handle(), RECT{0, 0, 10, 10});
        return 0;
    }
    case WM_DESTROY:
        if (tip_.Exists())
            DestroyWindow(tip_.Handle());
        break;
    case WM_SIZE:
        if (list_)
            MoveWindow(list_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_MOUSEACTIVATE:
        // Lets a click work without activating the pop-up, so the keyboard stays with the window
        // being typed in.
        return MA_NOACTIVATE;
    case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = UINT(MeasureText());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kListPopupListId && HIWORD(wParam) == LBN_DBLCLK)
            Notify(GetCurSel());
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    }
    return Default(message, wParam, lParam);
}

LRESULT CALLBACK CListPopup::ListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self)
{
    // No exception may cross a Windows callback. SetCurSel builds strings and can throw; the
    // message then gets the default handling.
    try {
        return reinterpret_cast<CListPopup*>(self)->ListMessage(message, wParam, lParam);
    } catch (...) {
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

LRESULT CListPopup::ListMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The list box moves its selection on clicks and drags by itself; an item
    // that is not selectable must not keep it.
    const bool mouse = message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP;
    const int before = mouse ? GetCurSel() : -1;
    auto passOn = [&] {
        const LRESULT result = DefSubclassProc(list_, message, wParam, lParam);
        if (!mouse)
            return result;
        // If a sits on row 0 and an unselectable b on row 1 is clicked, SetCurSel changes nothing
        // but the list box itself moves to 1; this puts it back to 0.
        const int after = GetCurSel();
        if (after != before && after >= 0 && after < GetCount() && !items_[size_t(after)].selectable)
            SendMessageW(list_, LB_SETCURSEL, WPARAM(before), 0);
        return result;
    };
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            if (HasMatch())
                Notify(GetCurSel());
            else
                SetMatch(true);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN: {
        // A click is a deliberate choice, so the row is highlighted and a following Enter is
        // accepted at once.
        match_ = true;
        SetCapture(list_);
        const LRESULT hit = SendMessageW(list_, LB_ITEMFROMPOINT, 0, lParam);
        if (hit != -1) {
            // Outside the rows the high word says so: that row is outside the items.
            SetCurSel(HIWORD(hit) ? GetCount() : int(LOWORD(hit)));
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() == list_) {
            RECT client{};
            GetClientRect(list_, &client);
            const int y = PointOf(lParam).y;
            if (y < client.top) {
                KillTimer(Handle(), kListPopupScrollDown);
                // The farther out the pointer, the shorter the interval: 1 pixel gives 1000 ms,
                // 100 pixels give 10 ms. The comparisons are strict, so the divisor is at least 1.
                // Setting a running timer again replaces its interval, and killing the opposite
                // one leaves a single direction.
                SetTimer(Handle(), kListPopupScrollUp, UINT(1000 / (client.top - y)), nullptr);
            } else if (y > client.bottom) {
                KillTimer(Handle(), kListPopupScrollUp);
                SetTimer(Handle(), kListPopupScrollDown, UINT(1000 / (y - client.bottom)), nullptr);
            } else {
                KillTimer(Handle(), kListPopupScrollDown);
                KillTimer(Handle(), kListPopupScrollUp);
                const LRESULT hit = SendMessageW(list_, LB_ITEMFROMPOINT, 0, lParam);
                // Moves within the current row are skipped, which avoids rebuilding the tip for
                // each of them.
                if (hit != -1 && !HIWORD(hit) && int(LOWORD(hit)) != GetCurSel())
                    SetCurSel(int(LOWORD(hit)));
            }
        }
        break;
    case WM_LBUTTONUP:
        // Releasing the capture brings WM_CAPTURECHANGED, which stops the scroll timers; losing
        // the capture to another window takes the same path.
        if (GetCapture() == list_)
            ReleaseCapture();
        break;
    case WM_CAPTURECHANGED:
        KillTimer(Handle(), kListPopupScrollDown);
        KillTimer(Handle(), kListPopupScrollUp);
        break;
    }
    return passOn();
}

} // namespace kinovane::uikit
