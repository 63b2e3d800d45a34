/*
 * Lists colours with a swatch and a name each, and keeps the selected colour in step with the
 * list. The list box stores the names itself, and the item data of each line holds the colour
 * value from the table. A pick runs from WM_COMMAND through TakeSelection to put_Selection, which
 * stores the colour, selects its line and fires the event; a colour set from outside enters at
 * put_Selection too. Lists 1 and 2 share one table and differ in how a line's value is reported,
 * so SelectColor and TakeSelection must apply the same exchange.
 */
#include "SystemColors.h"

#include "ColorTables.h"
#include "OleValues.h"
#include "ItemPicture.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"

namespace kinovane::properties {

namespace {

// The numbers are the values colorList_ takes and the ones the drawing and selection code tests
// for.
constexpr PropertyChoice kColorLists[] = {{L"System Colors", 0}, {L"RGB Named Colors", 1}, {L"BGR Named Colors", 2}};

bool ShowsNamedColors(SHORT list) noexcept
{
    return list == 1 || list == 2;
}

} // namespace

CSystemColors::CSystemColors() noexcept : font_(this)
{
    SetControlClass(CLSID_QdSystemColors, 0);
    colorEvents_ = ConnectionPoints().Add(this, __uuidof(IQdSystemColorsEvents));
}

CSystemColors::~CSystemColors()
{
    // Done here so that WM_DESTROY still reaches this class's OnMessage, which a call from a base
    // destructor would not.
    DestroyControlWindow();
}

STDMETHODIMP CSystemColors::QueryInterface(REFIID iid, void** out) noexcept
{
    // keys_ is a member, not an object of its own, so the reference counted here is one on the
    // whole control.
    if (out && iid == IID_IOleInPlaceObjectWindowless) {
        *out = static_cast<IOleInPlaceObjectWindowless*>(&keys_);
        AddRef();
        return S_OK;
    }
    return CDualDispatch::QueryInterface(iid, out);
}

STDMETHODIMP CSystemColors::CKeyReceiver::OnWindowMessage(UINT message, WPARAM, LPARAM, LRESULT* result) noexcept
{
    // S_FALSE tells the caller the message was not handled; S_OK below claims the key.
    if (message != WM_KEYDOWN && message != WM_KEYUP)
        return S_FALSE;
    if (result)
        *result = 0;
    return S_OK;
}

STDMETHODIMP CSystemColors::CKeyReceiver::GetDropTarget(IDropTarget** target) noexcept
{
    if (target)
        *target = nullptr;
    return E_NOTIMPL;
}

PropertyChoices CSystemColors::ChoicesFor(DISPID id) noexcept
{
    // 2 is the ColorList property, the same id put_ColorList passes on.
    return id == 2 ? PropertyChoices(kColorLists) : PropertyChoices();
}

STDMETHODIMP CSystemColors::get_Font(IFontDisp** font) noexcept
{
    return font_.CopyOut(font);
}

STDMETHODIMP CSystemColors::putref_Font(IFontDisp* font) noexcept
{
    // The held font is compared by pointer; replacing it also watches it.
    IFontDisp* held = font_.Get();
    // PutProperty works on the local pointer, so font_ itself changes only in the callback.
    return PutProperty(DISPID_FONT, held, font, [&] {
        font_.Replace(font);
        ApplyFont();
    });
}

void CSystemColors::OnPropertyChanged(CPropertyNotifySink*, IDispatch*, DISPID) noexcept
{
    ApplyFont();
}

void CSystemColors::ApplyFont() noexcept
{
    HFONT handle = nullptr;
    LONG height = 0;
    if (!font_.Describe(handle, height))
        return;
    // A height of -13 or 13 gives 17. It has to be stored before RecreateList, because the new
    // list asks for it during its creation.
    if (height != 0)
        itemHeight_ = (height < 0 ? -height : height) + 4;
    RecreateList();
}

STDMETHODIMP CSystemColors::get_Selection(OLE_COLOR* color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = selection_;
    return S_OK;
}

STDMETHODIMP CSystemColors::put_Selection(OLE_COLOR color) noexcept
{
    // The current colour set again ends here, without an edit request or an event.
    if (color == selection_)
        return S_OK;
    if (!RequestPropertyEdit(1))
        return S_FALSE;
    SetDirty(true);
    // The field is set before the event goes out, so a handler that reads the selection gets the
    // new colour.
    selection_ = color;
    SelectColor(color);
    FireEach<IQdSystemColorsEvents>(colorEvents_,
                                    [&](IQdSystemColorsEvents* sink) { sink->SelectionChanged(this, color); });
    PropertyChanged(1);
    Repaint();
    return S_OK;
}

STDMETHODIMP CSystemColors::get_ColorList(SHORT* list) noexcept
{
    if (!list)
        return E_POINTER;
    *list = colorList_;
    return S_OK;
}

STDMETHODIMP CSystemColors::put_ColorList(SHORT list) noexcept
{
    // The names and values in the list come from the chosen table, so a change of list means a new
    // fill.
    return PutProperty(2, colorList_, list, [this] { FillList(); });
}

void CSystemColors::RecreateList() noexcept
{
    if (!Window())
        return;
    if (list_)
        DestroyWindow(list_);
    HFONT handle = nullptr;
    LONG height = 0;
    font_.Describe(handle, height);
    // With LBS_HASSTRINGS the list copies the names, which leaves the item data free for the
    // colour value.
    list_ = CreateEditorList(Window(), LBS_HASSTRINGS, handle);
    FillList();
}

void CSystemColors::FillList() noexcept
{
    if (!list_)
        return;
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    const auto table = ShowsNamedColors(colorList_) ? NamedColorTable() : SystemColorTable();
    for (const ColorEntry& entry : table) {
        // A name that cannot be loaded stays empty, and the line is added all the same with its
        // colour.
        wchar_t name[256] = L"";
        LoadStringW(ModuleInstance(), entry.nameId, name, 256);
        const LRESULT index = SendMessageW(list_, LB_ADDSTRING, 0, LPARAM(name));
        if (index >= 0)
            SendMessageW(list_, LB_SETITEMDATA, WPARAM(index), LPARAM(entry.value));
    }
}

void CSystemColors::SelectColor(OLE_COLOR color) noexcept
{
    // Without a list only the field holds the selection.
    if (!list_)
        return;
    // The BGR list reports its lines with red and blue exchanged, system
    // colour values included.
    const uint32_t wanted = colorList_ == 2 ? SwapRedBlue(color) : color;
    // In the BGR list a colour of 0x0000FF is looked up as 0xFF0000. The cast cuts the result to
    // 32 bits, as an LRESULT is wider in 64-bit builds, and the first equal line is selected.
    const int count = int(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (uint32_t(SendMessageW(list_, LB_GETITEMDATA, WPARAM(i), 0)) == wanted) {
            SendMessageW(list_, LB_SETCURSEL, WPARAM(i), 0);
            return;
        }
}

void CSystemColors::TakeSelection() noexcept
{
    const LRESULT current = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    // A negative result means that no line is selected, and the selection stays as it is.
    if (current < 0)
        return;
    const auto data = uint32_t(SendMessageW(list_, LB_GETITEMDATA, WPARAM(current), 0));
    // This undoes the exchange made in SelectColor, so the line picked is the one put_Selection
    // finds again.
    put_Selection(colorList_ == 2 ? SwapRedBlue(data) : data);
}

void CSystemColors::DrawLine(const DRAWITEMSTRUCT& item) noexcept
{
    // An empty list with the focus sends -1; there is no line to draw then.
    if (item.itemID == UINT(-1))
        return;
    const LineColors colors = LineColorsFor(item.itemState, list_, true);
    RECT rect = item.rcItem;
    FillRect(item.hDC, &rect, GetSysColorBrush(colors.back));
    const COLORREF oldText = SetTextColor(item.hDC, GetSysColor(colors.text));
    const COLORREF oldBack = SetBkColor(item.hDC, GetSysColor(colors.back));
    const RECT swatch = CheckSquare(rect);
    const auto data = uint32_t(item.itemData);
    RECT fill = swatch;
    if (colorList_ == 0) {
        // A system colour value has the top bit set over the index, and GDI wants the index alone:
        // 0x80000005 becomes 5, COLOR_WINDOW.
        FillRect(item.hDC, &fill, GetSysColorBrush(int(data & 0x7FFFFFFFu)));
    } else if (ShowsNamedColors(colorList_)) {
        // A COLORREF has red in its lowest byte, so 0xFF0000 in the table becomes 0x0000FF and is
        // drawn red. The mask clears the top byte. Both named lists draw alike; the BGR exchange
        // concerns only the reported value.
        const HBRUSH brush = CreateSolidBrush(SwapRedBlue(data) & 0x00FFFFFFu);
        FillRect(item.hDC, &fill, brush);
        // The brush was created for this line alone and would leak with each drawing if it were
        // not deleted.
        DeleteObject(brush);
    }
    // A RECT excludes its right and bottom edges, hence the -1. The fifth point repeats the first
    // to close the outline.
    const POINT outline[] = {{swatch.left, swatch.top},
                             {swatch.right - 1, swatch.top},
                             {swatch.right - 1, swatch.bottom - 1},
                             {swatch.left, swatch.bottom - 1},
                             {swatch.left, swatch.top}};
    Polyline(item.hDC, outline, 5);
    wchar_t text[256] = L"";
    // LB_GETTEXT takes no buffer size; 256 characters suffice because FillList loads the names
    // through a buffer of the same length.
    SendMessageW(list_, LB_GETTEXT, item.itemID, LPARAM(text));
    DrawCellText(item.hDC, text, rect, swatch.right + 3);
    // The device context belongs to the list, so its colours are put back.
    SetTextColor(item.hDC, oldText);
    SetBkColor(item.hDC, oldBack);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &rect);
}

void CSystemColors::OnWindowCreated()
{
    ApplyFont();
    // ApplyFont normally creates the list, but it returns early when the font has no GDI font, and
    // the list is then made here.
    if (!list_)
        RecreateList();
}

LRESULT CSystemColors::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        if (list_) {
            // No records hang on the items here. Clearing the handle is what makes later setters
            // pass over the list, which is destroyed along with this window.
            SendMessageW(list_, LB_RESETCONTENT, 0, 0);
            list_ = nullptr;
        }
        break;
    case WM_SIZE:
        if (list_)
            MoveWindow(list_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    // DrawContent paints the background, and keys sent to the control's own window end here
    // instead of reaching the base class.
    case WM_ERASEBKGND:
    case WM_KEYDOWN:
    case WM_KEYUP:
        return 0;
    case WM_MEASUREITEM:
        // Asked for during the creation of the list. The lower bound matters after Load, which
        // takes the height from the stream as it is.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = UINT(std::max<LONG>(itemHeight_, 1));
        return TRUE;
    case WM_DRAWITEM:
        DrawLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (list_ && HWND(lParam) == list_ && HIWORD(wParam) == LBN_SELCHANGE) {
            TakeSelection();
            return 0;
        }
        break;
    default:
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

void CSystemColors::DrawContent(HDC dc, const RECT& bounds)
{
    FillRect(dc, &bounds, GetSysColorBrush(COLOR_WINDOW));
}

STDMETHODIMP CSystemColors::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    // Everything is read into locals first, so a stream that fails halfway leaves the control
    // unchanged.
    SHORT list = 0;
    LONG height = 0;
    CVariant font;
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &list, sizeof list); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &height, sizeof height); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadValueRecord(font.put(), stream); FAILED(hr))
        return hr;
    colorList_ = list;
    itemHeight_ = height;
    ComPtr<IFontDisp> loaded;
    // A record without a font object leaves the present font in place. Replace is called directly,
    // so loading asks for no edit permission and announces no change.
    if ((V_VT(&font.Get()) == VT_DISPATCH || V_VT(&font.Get()) == VT_UNKNOWN) && V_UNKNOWN(&font.Get()) &&
        SUCCEEDED(V_UNKNOWN(&font.Get())->QueryInterface(__uuidof(IFontDisp), loaded.put_void())))
        font_.Replace(loaded.Get());
    // The loaded height is used as stored and is not derived from the font again.
    RecreateList();
    return S_OK;
}

STDMETHODIMP CSystemColors::Save(IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    // Order and widths must match Load, which reads a SHORT, a LONG and then the font record.
    if (HRESULT hr = WriteValue(stream, colorList_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, itemHeight_); FAILED(hr))
        return hr;
    // The VARIANT only borrows the pointer held by font_, so it must not be cleared: that would
    // release a reference it does not own.
    VARIANT font;
    V_VT(&font) = VT_DISPATCH;
    V_DISPATCH(&font) = font_.Get();
    if (HRESULT hr = WriteValueRecord(&font, stream); FAILED(hr))
        return hr;
    // The dirty mark goes only after every part has been written.
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

STDMETHODIMP CSystemColors::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // An upper bound rather than the exact size: 1034 bytes, with 1024 of them allowed for the
    // font record.
    size->QuadPart = 4 + 2 + 4 + 1024;
    return S_OK;
}

} // namespace kinovane::properties
