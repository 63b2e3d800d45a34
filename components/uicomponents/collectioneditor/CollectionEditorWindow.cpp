// The collection editor's child windows: the tool bar and the owner-drawn list.
#include "CollectionEditor.h"
#include "GdiObjects.h"
#include "TextConversion.h"
#include "com/HeldReference.h"

#include <commctrl.h>

#include <string>

namespace kinovane {

namespace {

// The height asked for. LayoutChildren reads back the client height the tool bar really took and
// places the list by that.
constexpr int kToolBarHeight = 21;
constexpr int kButtonsBitmap = 127;
// String resources of this module, handed to the tip by number; the tip loads the text itself.
constexpr UINT kNewTipString = 128;
constexpr UINT kDeleteTipString = 129;
// Holds the 16 pixel icon with one pixel on either side: 1 + 16 + 1.
constexpr int kIconStrip = 18;
// The dispatch ID of a "Name" property by convention.
constexpr DISPID kDispidName = -800;

// A property of an item read through IDispatch; VT_EMPTY when it has none.
void ReadProperty(IDispatch* item, DISPID id, VARIANT& value) noexcept
{
    // Set to empty first, so the caller may call VariantClear whatever happens here. An earlier
    // value is overwritten without being freed, so callers must clear a variant before they read
    // into it again.
    VariantInit(&value);
    if (!item || id == DISPID_UNKNOWN)
        return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(item->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)))
        VariantInit(&value);
}

// Gives DISPID_UNKNOWN for a null item or an unknown name. ReadProperty takes that as "no such
// property", so the two can be nested without a check between them.
DISPID IdOf(IDispatch* item, const wchar_t* name) noexcept
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    if (!item || FAILED(item->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        return DISPID_UNKNOWN;
    return id;
}

// The icon an item shows: its "Image", else its "Icon"; a picture answers
// with its handle, a number is taken as a handle.
HICON ItemIcon(IDispatch* item) noexcept
{
    VARIANT value;
    ReadProperty(item, IdOf(item, L"Image"), value);
    // Only a missing "Image" or a null object leads on to "Icon". An "Image" that is a number 0,
    // or a picture of another type than an icon, ends as a null handle, and the row shows the
    // default icon.
    if (V_VT(&value) == VT_EMPTY ||
        ((V_VT(&value) == VT_DISPATCH || V_VT(&value) == VT_UNKNOWN) && !V_UNKNOWN(&value))) {
        // Must come before the second read, since ReadProperty initializes the variant without
        // freeing what it held.
        VariantClear(&value);
        ReadProperty(item, IdOf(item, L"Icon"), value);
    }
    HICON icon = nullptr;
    switch (V_VT(&value)) {
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (V_UNKNOWN(&value)) {
            ComPtr<IPicture> picture;
            short type = PICTYPE_NONE;
            OLE_HANDLE handle = 0;
            if (SUCCEEDED(V_UNKNOWN(&value)->QueryInterface(IID_IPicture, picture.put_void())) &&
                SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_ICON && SUCCEEDED(picture->get_Handle(&handle)))
                icon = reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle));
        }
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        icon = reinterpret_cast<HICON>(static_cast<UINT_PTR>(V_UI4(&value)));
        break;
    case VT_I8:
    case VT_UI8:
        icon = reinterpret_cast<HICON>(static_cast<UINT_PTR>(V_UI8(&value)));
        break;
    default:
        break;
    }
    VariantClear(&value);
    return icon;
}

} // namespace

void CCollectionEditor::OnWindowCreated()
{
    HWND window = Window();
    // Both children start with no size; LayoutChildren at the end of this method places them.
    toolBar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | 0x0B40, 0, 0, 0, 0, window, nullptr,
                               ModuleInstance(), nullptr);
    list_ = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | 0x0151, 0, 0, 0, 0,
                            window, nullptr, ModuleInstance(), nullptr);
    if (toolBar_) {
        // The tool bar has to know the structure size before buttons are added, so this message
        // comes first.
        SendMessageW(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        TBADDBITMAP bitmap{ModuleInstance(), kButtonsBitmap};
        SendMessageW(toolBar_, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&bitmap));
        TBBUTTON buttons[2] = {};
        for (int i = 0; i < 2; ++i) {
            // The index serves as both image number and command, so the order of the images must
            // match kCollectionNew = 0 and kCollectionDelete = 1.
            buttons[i].iBitmap = i;
            buttons[i].idCommand = i;
            buttons[i].fsState = TBSTATE_ENABLED;
            buttons[i].fsStyle = BTNS_BUTTON;
        }
        SendMessageW(toolBar_, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
    }
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // A changed frame style takes effect only with SWP_FRAMECHANGED. The edge makes the client
    // area smaller, so the layout must come after this call.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    UpdateButtons();
    LayoutChildren();
}

void CCollectionEditor::LayoutChildren() noexcept
{
    RECT client{};
    GetClientRect(Window(), &client);
    int toolBarBottom = 0;
    if (toolBar_) {
        MoveWindow(toolBar_, 0, 0, client.right, kToolBarHeight, TRUE);
        RECT bar{};
        GetClientRect(toolBar_, &bar);
        toolBarBottom = bar.bottom;
    }
    // In a window lower than the tool bar the difference would be negative; the list then gets
    // height 0.
    if (list_)
        MoveWindow(list_, 0, toolBarBottom, client.right, std::max<LONG>(0, client.bottom - toolBarBottom), TRUE);
}

void CCollectionEditor::DrawRow(const DRAWITEMSTRUCT& draw) noexcept
{
    // A list box without items asks for drawing with item -1 to show its focus; there is no row
    // data to read then.
    if (draw.itemID == UINT(-1))
        return;
    auto* item = reinterpret_cast<IDispatch*>(draw.itemData);
    RECT row = draw.rcItem;
    HDC dc = draw.hDC;
    // New can append a row without an object. It is painted as plain background, with no number,
    // icon or selection colour.
    if (!item) {
        FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
        return;
    }
    VARIANT name;
    ReadProperty(item, kDispidName, name);
    HICON icon = ItemIcon(item);
    if (!icon)
        icon = defaultIcon_;
    if (icon) {
        RECT strip{row.left, row.top, row.left + kIconStrip, row.bottom};
        FillRect(dc, &strip, GetSysColorBrush(COLOR_WINDOW));
        // Centres the 16 pixel icon: in a row from 0 to 20 it starts at 10 - 8 = 2, leaving 2
        // pixels above and below.
        DrawIconEx(dc, row.left + 1, (row.top + row.bottom) / 2 - 8, icon, 16, 16, 0, nullptr, DI_NORMAL);
    }
    RECT textRect{row.left + kIconStrip, row.top, row.right, row.bottom};
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    const bool focused = (draw.itemState & ODS_FOCUS) != 0 || GetFocus() == list_;
    int back = COLOR_WINDOW;
    int text = COLOR_WINDOWTEXT;
    // Three looks: highlight for a selected row while the list has the focus, button face for one
    // without it, and the window colour for the rest.
    if (selected && focused) {
        back = COLOR_HIGHLIGHT;
        text = COLOR_HIGHLIGHTTEXT;
    } else if (selected) {
        back = COLOR_BTNFACE;
    }
    // Numbers come straight from the row index and start at 0, so the first row of the list reads
    // "0. Breakpoint". An item without a text name shows its number alone.
    std::string line = std::to_string(draw.itemID) + ". ";
    if (V_VT(&name) == VT_BSTR)
        line += BstrToAnsi(V_BSTR(&name));
    VariantClear(&name);
    {
        const CSelectObject font(dc, CurrentFont());
        const COLORREF oldText = SetTextColor(dc, GetSysColor(text));
        const COLORREF oldBack = SetBkColor(dc, GetSysColor(back));
        const DWORD extent = GetTabbedTextExtentA(dc, line.c_str(), int(line.size()), 0, nullptr);
        const int y = textRect.top + (textRect.bottom - textRect.top - int(HIWORD(extent))) / 2;
        // ETO_OPAQUE fills the whole text rectangle with the background colour, so no separate
        // fill is needed. The text starts 2 pixels in, at 20 from the left edge of the row.
        ExtTextOutA(dc, textRect.left + 2, y, ETO_OPAQUE | ETO_CLIPPED, &textRect, line.c_str(), UINT(line.size()),
                    nullptr);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
    }
    // Drawn last and over the full row, icon included. DrawFocusRect inverts pixels, so it needs a
    // freshly painted row beneath it.
    if (draw.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &row);
}

// A message that is dealt with here returns directly; one that leaves the switch by break still
// gets the base class's handling, which the two destroy messages rely on.
LRESULT CCollectionEditor::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        LayoutChildren();
        return 0;
    case WM_COMMAND:
        // The test of lParam matters while list_ is still null: a menu command also carries a null
        // handle and would otherwise match.
        if (lParam && HWND(lParam) == list_) {
            if (HIWORD(wParam) == LBN_SELCHANGE)
                ReportSelection();
            return 0;
        }
        if (lParam && HWND(lParam) == toolBar_) {
            if (LOWORD(wParam) == kCollectionNew)
                OnNew();
            else if (LOWORD(wParam) == kCollectionDelete)
                OnDelete();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->hwndFrom == toolBar_ && toolBar_ && header->code == NM_CUSTOMDRAW) {
            // A flat tool bar leaves its background to its parent, and this
            // window erases nothing: the strip takes the button face first.
            auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
            if (draw->dwDrawStage == CDDS_PREPAINT) {
                RECT strip{};
                GetClientRect(toolBar_, &strip);
                FillRect(draw->hdc, &strip, GetSysColorBrush(COLOR_BTNFACE));
            }
            // The default answer lets the tool bar go on and draw its buttons over the strip just
            // filled.
            return CDRF_DODEFAULT;
        }
        // The tip window is the sender here, not the tool bar, so the request is recognized by its
        // code and by the command in idFrom.
        if (header && header->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            const UINT_PTR id = info->hdr.idFrom;
            if (id == kCollectionNew || id == kCollectionDelete) {
                info->hinst = ModuleInstance();
                info->lpszText = MAKEINTRESOURCEW(id == kCollectionNew ? kNewTipString : kDeleteTipString);
            }
            return 0;
        }
        break;
    }
    case WM_DRAWITEM:
        DrawRow(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        TEXTMETRICW metrics{};
        if (const CWindowDc windowDc(Window()); HDC dc = windowDc.Dc()) {
            const CSelectObject font(dc, GetStockObject(SYSTEM_FONT));
            GetTextMetricsW(dc, &metrics);
        }
        // Two pixels above and two below the text: a font 16 high gives rows of 20. The width for
        // a ten-letter name at an average of 7 is 10 * 7 + 23 = 93.
        measure->itemHeight = UINT(metrics.tmHeight + 4);
        measure->itemWidth = 200;
        auto* item = reinterpret_cast<IDispatch*>(measure->itemData);
        if (item) {
            VARIANT name;
            ReadProperty(item, kDispidName, name);
            if (V_VT(&name) == VT_BSTR)
                measure->itemWidth = UINT(SysStringLen(V_BSTR(&name)) * metrics.tmAveCharWidth + 23);
            VariantClear(&name);
        }
        return TRUE;
    }
    case WM_DELETEITEM: {
        // Each row held its object.
        auto* deleted = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        // Gives back the reference the row held, however the row was removed. Rows without an
        // object have nothing to release.
        if (deleted && deleted->hwndItem == list_ && deleted->itemData)
            ReleaseReference(reinterpret_cast<IDispatch*>(deleted->itemData));
        return TRUE;
    }
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the list still exists and
        // can release its rows through WM_DELETEITEM.
        putref_Collection(nullptr);
        break;
    case WM_NCDESTROY:
        // The children are gone by now. Clearing list_ any earlier would make WM_DELETEITEM miss
        // its comparison and keep the rows' references.
        toolBar_ = nullptr;
        list_ = nullptr;
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

} // namespace kinovane
