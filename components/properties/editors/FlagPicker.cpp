/*
 * Shows the entries of a collection in an owner-drawn list box and keeps one value in step with
 * what is selected there. FillList turns each usable entry into a FlagItem whose pointer is the
 * list's item data; from then on the list holds the record until WM_DELETEITEM frees it. A user's
 * pick travels from WM_COMMAND through TakeSelection to put_Value, while a value set from outside
 * travels through put_Value to SelectValue. Changes that the list window takes only at creation go
 * through RecreateList, which builds, fills and selects anew.
 */
#include "FlagPicker.h"
#include "VersionStream.h"
#include "com/BestEffort.h"

#include "ItemPicture.h"
#include "Records.h"
#include "TypeActions.h"
#include "VariantsEqual.h"

#include <memory>
#include <string>
#include <vector>

namespace kinovane::properties {

namespace {

// What each list item holds (its item data), freed with the item.
struct FlagItem {
    // The value's bits for multiple selection; they stay 0 when the value is not an integer, so
    // such an item neither matches a mask nor adds to one.
    ULONG bits = 0;
    std::wstring text;
    CVariant value;
    ComPtr<IPictureDisp> picture;
};

FlagItem* ItemAt(HWND list, int index) noexcept
{
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, WPARAM(index), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<FlagItem*>(data);
}

} // namespace

CFlagPicker::CFlagPicker() noexcept : font_(this)
{
    SetControlClass(CLSID_QdFlagPicker, 0);
}

CFlagPicker::~CFlagPicker()
{
    // The window must go while this class's OnMessage still answers, because the records are freed
    // there. From a base destructor the virtual call would no longer reach it.
    DestroyControlWindow();
}

STDMETHODIMP CFlagPicker::get_Font(IFontDisp** font) noexcept
{
    return font_.CopyOut(font);
}

STDMETHODIMP CFlagPicker::putref_Font(IFontDisp* font) noexcept
{
    // The held font is compared by pointer; replacing it also watches it.
    IFontDisp* held = font_.Get();
    // PutProperty works on the local pointer, so font_ itself changes only in the callback.
    return PutProperty(DISPID_FONT, held, font, [&] {
        font_.Replace(font);
        ApplyFont();
    });
}

void CFlagPicker::OnPropertyChanged(CPropertyNotifySink*, IDispatch*, DISPID) noexcept
{
    ApplyFont();
}

void CFlagPicker::ApplyFont() noexcept
{
    HFONT handle = nullptr;
    LONG height = 0;
    if (!font_.Describe(handle, height))
        return;
    // Four pixels are added to the height whatever its sign: -13 and 13 both give 17.
    // put_ItemHeight can replace list_ through RecreateList, so the handle is used only after this
    // call.
    if (height != 0)
        put_ItemHeight(height < 0 ? -height + 4 : height + 4);
    if (list_) {
        SendMessageW(list_, WM_SETFONT, WPARAM(handle), TRUE);
        InvalidateRect(list_, nullptr, TRUE);
    }
}

STDMETHODIMP CFlagPicker::get_Value(VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    // The old content is released here, so the caller must pass an initialised VARIANT.
    VariantClear(value);
    return VariantCopy(value, &value_.Get());
}

STDMETHODIMP CFlagPicker::put_Value(VARIANT value) noexcept
{
    // An equal value ends here, before the owner is asked, so setting it again neither marks the
    // control dirty nor notifies.
    if (VariantsEqual(value, value_.Get()))
        return S_OK;
    if (!RequestPropertyEdit(1))
        return S_FALSE;
    if (HRESULT hr = AssignVariant(value_, value); FAILED(hr))
        return hr;
    SetDirty(true);
    // Selecting by message raises no LBN_SELCHANGE, so this does not come back through
    // TakeSelection.
    SelectValue();
    Repaint();
    PropertyChanged(1);
    return S_OK;
}

STDMETHODIMP CFlagPicker::get_Enums(IQdCollection** entries) noexcept
{
    if (!entries)
        return E_POINTER;
    *entries = enums_.CopyOut();
    return S_OK;
}

STDMETHODIMP CFlagPicker::putref_Enums(IQdCollection* entries) noexcept
{
    // There is no comparison with the held collection: passing the same one again reads its
    // entries afresh.
    if (!RequestPropertyEdit(2))
        return S_FALSE;
    enums_ = ComPtr<IQdCollection>(entries);
    SetDirty(true);
    FillList();
    PropertyChanged(2);
    Repaint();
    return S_OK;
}

STDMETHODIMP CFlagPicker::get_ItemHeight(LONG* height) noexcept
{
    if (!height)
        return E_POINTER;
    *height = itemHeight_;
    return S_OK;
}

// A list with fixed item height asks for that height when it is created, so a new height takes a
// new window.
STDMETHODIMP CFlagPicker::put_ItemHeight(LONG height) noexcept
{
    // A list box cannot show items without height.
    return PutProperty(3, itemHeight_, std::max<LONG>(height, 1), [this] { RecreateList(); });
}

STDMETHODIMP CFlagPicker::get_MultiSelect(VARIANT_BOOL* multi) noexcept
{
    if (!multi)
        return E_POINTER;
    *multi = multiSelect_;
    return S_OK;
}

STDMETHODIMP CFlagPicker::put_MultiSelect(VARIANT_BOOL multi) noexcept
{
    // LBS_MULTIPLESEL has to be given at creation, so the list is built again rather than
    // restyled.
    return PutProperty(4, multiSelect_, multi, [this] { RecreateList(); });
}

STDMETHODIMP CFlagPicker::get_ShowValue(VARIANT_BOOL* show) noexcept
{
    if (!show)
        return E_POINTER;
    *show = showValue_;
    return S_OK;
}

STDMETHODIMP CFlagPicker::put_ShowValue(VARIANT_BOOL show) noexcept
{
    // The value is part of the text stored in each record, so the records are rebuilt. Emptying
    // the list also drops its selection, which SelectValue then restores.
    return PutProperty(5, showValue_, show, [this] {
        FillList();
        SelectValue();
    });
}

void CFlagPicker::RecreateList() noexcept
{
    // Properties set before the window exists only change the fields; OnWindowCreated calls this
    // again and they take effect then.
    if (!Window())
        return;
    // Destroying the old list sends this window WM_DELETEITEM for its items, which frees their
    // records.
    if (list_)
        DestroyWindow(list_);
    HFONT handle = nullptr;
    LONG height = 0;
    font_.Describe(handle, height);
    list_ = CreateEditorList(Window(), multiSelect_ ? LBS_MULTIPLESEL : 0, handle);
    FillList();
    SelectValue();
}

void CFlagPicker::FillList() noexcept
{
    if (!list_)
        return;
    // This also frees the previous records, through WM_DELETEITEM.
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    if (!enums_)
        return;
    ComPtr<IUnknown> unknown;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(enums_->get__NewEnum(unknown.put())) || !unknown || FAILED(unknown.As(&items)))
        return;
    items->Reset();
    CVariant element;
    while (items->Next(1, element.put(), nullptr) == S_OK) {
        const VARTYPE type = V_VT(&element.Get());
        ComPtr<IQdEnum> entry;
        // V_UNKNOWN may be read for VT_DISPATCH too, as both pointers share the same place in the
        // union and IDispatch derives from IUnknown. Elements that are null or not an IQdEnum are
        // passed over and the loop goes on.
        if ((type != VT_DISPATCH && type != VT_UNKNOWN) || !V_UNKNOWN(&element.Get()) ||
            FAILED(V_UNKNOWN(&element.Get())->QueryInterface(__uuidof(IQdEnum), entry.put_void())))
            continue;
        auto item = std::unique_ptr<FlagItem>(new (std::nothrow) FlagItem());
        if (!item)
            return;
        // A getter that fails does not cost the entry its line; it is listed with whatever the
        // others gave.
        BestEffort(entry->get_Value(item->value.put()));
        BestEffort(entry->get_Picture(item->picture.put()));
        if (IsIntegerType(V_VT(&item->value.Get())))
            AsUnsigned(item->value.Get(), item->bits);
        CBstr name;
        BestEffort(entry->get_Name(name.put()));
        try {
            if (showValue_) {
                // A value of 4 named Bold reads "4 - Bold". If the value has no text form, the
                // name stands alone.
                CVariant text;
                if (SUCCEEDED(VariantChangeType(text.put(), &item->value.Get(), 0, VT_BSTR)))
                    item->text = std::wstring(TextOf(V_BSTR(&text.Get()))) + L" - ";
            }
            item->text += TextOf(name.Get());
        } catch (const std::bad_alloc&) {
            return;
        }
        // Without LBS_HASSTRINGS the list keeps the pointer itself as item data, and without
        // LBS_SORT the lines keep the collection's order. Errors are negative; the record is then
        // not released and unique_ptr deletes it.
        const LRESULT index = SendMessageW(list_, LB_ADDSTRING, 0, LPARAM(item.get()));
        if (index >= 0)
            item.release();
    }
}

void CFlagPicker::SelectValue() noexcept
{
    if (!list_)
        return;
    const int count = int(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    // One shared bit is enough to select an item: with the value 6, items 2, 4 and a combined 3
    // are selected, but 1 is not. An item of 0 has no bit to share and is never picked here.
    if (multiSelect_ && IsIntegerType(V_VT(&value_.Get()))) {
        ULONG bits = 0;
        AsUnsigned(value_.Get(), bits);
        for (int i = 0; i < count; ++i) {
            const FlagItem* item = ItemAt(list_, i);
            if (item && (item->bits & bits) && SendMessageW(list_, LB_GETSEL, WPARAM(i), 0) <= 0)
                SendMessageW(list_, LB_SETSEL, TRUE, LPARAM(i));
        }
        return;
    }
    // Otherwise the whole value is compared, and the first equal item wins even if a later one is
    // equal too.
    for (int i = 0; i < count; ++i) {
        const FlagItem* item = ItemAt(list_, i);
        if (item && VariantsEqual(item->value.Get(), value_.Get())) {
            if (multiSelect_)
                SendMessageW(list_, LB_SETSEL, TRUE, LPARAM(i));
            else
                SendMessageW(list_, LB_SETCURSEL, WPARAM(i), 0);
            return;
        }
    }
}

void CFlagPicker::TakeSelection() noexcept
{
    if (!multiSelect_) {
        const LRESULT current = SendMessageW(list_, LB_GETCURSEL, 0, 0);
        const FlagItem* item = current >= 0 ? ItemAt(list_, int(current)) : nullptr;
        if (item) {
            // A copy is passed because put_Value notifies others, who may have the list refilled
            // and the record deleted while the value is still in use.
            CVariant value;
            VariantCopy(value.put(), const_cast<VARIANT*>(&item->value.Get()));
            put_Value(value.Get());
        }
        return;
    }
    // The count sizes the buffer for LB_GETSELITEMS, and the loop below runs over the number
    // actually returned.
    const LRESULT selected = SendMessageW(list_, LB_GETSELCOUNT, 0, 0);
    ULONG bits = 0;
    if (selected > 0) {
        std::vector<int> indices;
        try {
            indices.resize(std::size_t(selected));
        } catch (const std::bad_alloc&) {
            return;
        }
        const LRESULT got = SendMessageW(list_, LB_GETSELITEMS, WPARAM(selected), LPARAM(indices.data()));
        for (LRESULT i = 0; i < got; ++i)
            if (const FlagItem* item = ItemAt(list_, indices[std::size_t(i)]))
                bits |= item->bits;
    }
    // Items 1 and 4 give 5, and no selection gives 0. The cast keeps the bit pattern, so a set bit
    // 31 makes the value negative.
    put_Value(LongValue(LONG(bits)));
}

void CFlagPicker::DrawItem(const DRAWITEMSTRUCT& item) noexcept
{
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT rect = item.rcItem;
    FillRect(item.hDC, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An itemID of -1 means the list is empty but has the focus; there is no record then, and only
    // the background and the focus frame are drawn.
    const auto* record = item.itemID != UINT(-1) ? reinterpret_cast<const FlagItem*>(item.itemData) : nullptr;
    if (record) {
        const COLORREF oldText = SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const COLORREF oldBack = SetBkColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        LONG left = rect.left + 2;
        if (record->picture) {
            // If the square stays empty, the text keeps its margin of 2 pixels instead of moving
            // right of the picture.
            RECT square{};
            DrawItemPicture(item.hDC, record->picture.Get(), rect, &square);
            if (square.right > square.left)
                left = square.right + 2;
        }
        DrawCellText(item.hDC, record->text.c_str(), rect, left);
        // The device context belongs to the list, so its colours are put back as they were.
        SetTextColor(item.hDC, oldText);
        SetBkColor(item.hDC, oldBack);
    }
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &rect);
}

void CFlagPicker::OnWindowCreated()
{
    RecreateList();
}

LRESULT CFlagPicker::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        if (list_) {
            // A parent gets WM_DESTROY before its children are destroyed, so the list can still be
            // emptied and its records freed. With the handle cleared, later calls find no list and
            // return.
            SendMessageW(list_, LB_RESETCONTENT, 0, 0);
            list_ = nullptr;
        }
        break;
    case WM_SIZE:
        if (list_)
            MoveWindow(list_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_ERASEBKGND:
        // The background is painted by DrawContent, not erased beforehand.
        return 0;
    case WM_MEASUREITEM:
        // This arrives while CreateEditorList is still running and list_ is not yet the new
        // window, so it relies on itemHeight_ alone.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = UINT(std::max<LONG>(itemHeight_, 1));
        return TRUE;
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        // The counterpart of the release in FillList: each record the list accepted is deleted
        // here.
        delete reinterpret_cast<FlagItem*>(reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->itemData);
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

void CFlagPicker::DrawContent(HDC dc, const RECT& bounds)
{
    FillRect(dc, &bounds, GetSysColorBrush(COLOR_WINDOW));
}

STDMETHODIMP CFlagPicker::Load(IStream* stream) noexcept
{
    return LoadVersionOnly(stream);
}

STDMETHODIMP CFlagPicker::Save(IStream* stream, BOOL clearDirty) noexcept
{
    // Value, entries, font and display settings are not written, so they do not survive a save and
    // load.
    return SaveVersionOnly(*this, stream, clearDirty);
}

STDMETHODIMP CFlagPicker::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    return VersionOnlySize(size);
}

} // namespace kinovane::properties
