/*
 * Draws, steps and edits properties whose values come from a list of named entries. CEnumType
 * treats the value as one choice: it finds the matching entry, draws its text and picture, and
 * moves to another entry on a key, double click or increment. CFlagsType treats the value as a set
 * of bits and draws the names of the entries that share a bit with it. Both read their lists
 * through CountOf and EntryAt, which turn failures into zero or null.
 */
#include "ItemPicture.h"
#include "KindTypes.h"
#include "StreamWrite.h"
#include "TypeActions.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <string>

namespace kinovane::properties {

namespace {

// A Flags text holds at most this many characters.
constexpr std::size_t kFlagsTextLimit = 1023;

// A null list and a failed count both give 0, so callers treat them as an empty list.
LONG CountOf(IQdCollection* entries) noexcept
{
    LONG count = 0;
    if (entries)
        BestEffort(entries->get_Count(&count));
    return count;
}

// The enumeration value at an index, or null.
ComPtr<IQdEnum> EntryAt(IQdCollection* entries, LONG index) noexcept
{
    ComPtr<IQdEnum> entry;
    CVariant item;
    // An item may arrive as VT_DISPATCH or VT_UNKNOWN. IDispatch derives from IUnknown and the two
    // share storage in the variant, so V_UNKNOWN reads either. An object without IQdEnum leaves
    // the result null.
    if (entries && SUCCEEDED(entries->Item(index, item.put())) &&
        (V_VT(&item.Get()) == VT_DISPATCH || V_VT(&item.Get()) == VT_UNKNOWN) && V_UNKNOWN(&item.Get()))
        V_UNKNOWN(&item.Get())->QueryInterface(__uuidof(IQdEnum), entry.put_void());
    return entry;
}

void DrawText(HDC dc, const wchar_t* text, const RECT& cell, LONG left) noexcept
{
    // The device context belongs to the caller, so its background mode is put back after the text
    // is drawn.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawCellText(dc, text, cell, left);
    SetBkMode(dc, oldMode);
}

} // namespace

// ----- Enum -----

CEnumType::CEnumType() noexcept : CPropertyType<IQdPropertyTypeEnum>(kEnumClass)
{
    const VARIANT showValue = ShortValue(-1);
    AddEditor(this, L"Enum", kFlagPickerClsid, L"Value", L"Value", L"ShowValue", &showValue);
}

STDMETHODIMP CEnumType::get_Display(SHORT* display) noexcept
{
    if (!display)
        return E_POINTER;
    *display = display_;
    return S_OK;
}

STDMETHODIMP CEnumType::put_Display(SHORT display) noexcept
{
    if (display == display_)
        return S_OK;
    // Stored before the browser is told, because GetPropertyHeight reads it while the rows are
    // rebuilt. Values other than 0 and 1 are kept too but leave the editor's GUI type as it was.
    display_ = display;
    if (display == 0)
        core_.PutGuiType(kGuiDropDown);
    else if (display == 1)
        core_.PutGuiType(0);
    core_.Changed(1);
    // Row heights change with the display: the rows are built again.
    if (IQdPropertyBrowser* browser = core_.Browser())
        browser->RefreshPropertyList();
    return S_OK;
}

HRESULT CEnumType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    SHORT display = 0;
    if (HRESULT hr = ReadShorts(stream, &display, 1); FAILED(hr))
        return hr;
    // The value read is only captured here; display_ changes when the caller runs apply. The
    // function holds this object's raw pointer, so it must run while the object is alive.
    apply = [this, display] { display_ = display; };
    return S_OK;
}

HRESULT CEnumType::SaveExtra(IStream* stream)
{
    return WriteValue(stream, display_);
}

STDMETHODIMP CEnumType::GetEnumsForProperty(IQdProperty* property, IQdCollection** entries) noexcept
{
    if (!entries)
        return E_POINTER;
    *entries = EntriesOf(property).Detach();
    return S_OK;
}

ComPtr<IQdCollection> CEnumType::EntriesOf(IQdProperty* property) noexcept
{
    // A property without values of its own (an empty list) takes the type's.
    ComPtr<IQdCollection> entries;
    if (property && SUCCEEDED(property->get_Enums(entries.put())) && entries && CountOf(entries.Get()) > 0)
        return entries;
    return ComPtr<IQdCollection>(core_.Enums());
}

// Returns the index of the entry that holds the value, or -1 when there is none. A null value
// means the property's current one, which is how the stepping code calls it.
LONG CEnumType::MatchIndex(IQdCollection* entries, IQdProperty* property, const VARIANT* value) noexcept
{
    LONG index = -1;
    if (!entries)
        return index;
    // Declared outside the branch because value may point into it until the search is done.
    CVariant read;
    if (!value) {
        read = ValueOf(property);
        value = &read.Get();
    }
    CBstr name = Text(L"Value");
    // The index is reset on failure, as the search may have written to it. Callers test only for a
    // negative index.
    if (FAILED(entries->FindByValue(name.Get(), const_cast<VARIANT*>(value), &index)))
        index = -1;
    return index;
}

void CEnumType::Choose(IQdCollection* entries, IQdProperty* property, LONG index) noexcept
{
    ComPtr<IQdEnum> entry = EntryAt(entries, index);
    if (!entry)
        return;
    CVariant value;
    if (SUCCEEDED(entry->get_Value(value.put())))
        PutValue(property, value.Get());
}

STDMETHODIMP CEnumType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    // Only display 0 is drawn here; the other modes report success without touching the cell.
    if (display_ != 0)
        return S_OK;
    const HDC dc = reinterpret_cast<HDC>(handle);
    ComPtr<IQdCollection> entries = EntriesOf(property);
    const LONG index = MatchIndex(entries.Get(), property, value);
    ComPtr<IQdEnum> entry = index >= 0 ? EntryAt(entries.Get(), index) : nullptr;
    CBstr text;
    LONG left = rect->left;
    if (entry) {
        // The variant borrows the entry's pointer without adding a reference, so it must not be
        // cleared. The entry holder keeps the object alive during the call.
        VARIANT object;
        V_VT(&object) = VT_DISPATCH;
        V_DISPATCH(&object) = entry.Get();
        GetTextValue(property, &object, text.put());
        ComPtr<IPictureDisp> picture;
        if (SUCCEEDED(entry->get_Picture(picture.put())) && picture) {
            RECT square{};
            DrawItemPicture(dc, picture.Get(), *rect, &square);
            // Text moves right only when the picture took up some width. A square that ends at 18
            // puts the text at 21; an empty one leaves it at the cell's edge.
            if (square.right > square.left)
                left = square.right + 3;
        }
    }
    if (!text.Get() || !SysStringLen(text.Get()))
        text = Text(L"(undefined value)");
    DrawText(dc, text.Get(), *rect, left);
    return S_OK;
}

STDMETHODIMP CEnumType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR lParam,
                                        IQdProperty* property, LONG, RECT* rect) noexcept
{
    // Steps to the next entry and wraps at the end. With three entries, index 0 goes to 1 and
    // index 2 goes back to 0; a value that matches no entry also goes to 0.
    auto next = [&]() -> HRESULT {
        ComPtr<IQdCollection> entries = EntriesOf(property);
        const LONG count = CountOf(entries.Get());
        if (count > 0) {
            const LONG index = MatchIndex(entries.Get(), property, nullptr);
            Choose(entries.Get(), property, index + 1 >= count || index < 0 ? 0 : index + 1);
        }
        return S_OK;
    };
    if (message == WM_KEYDOWN && wParam == VK_SPACE)
        return next();
    if (message == WM_KEYDOWN && wParam == VK_F4)
        return EditValue(hwnd, property, 0, 0, rect);
    if (message == WM_LBUTTONDBLCLK) {
        const POINT point = PointOf(lParam);
        // In display 0 a double click steps wherever it lands. In the other modes it steps only
        // outside the given rectangle, or when there is none; inside, S_FALSE reports it as not
        // handled.
        if (display_ == 0 || !rect || !PtInRect(rect, point))
            return next();
        return S_FALSE;
    }
    return S_FALSE;
}

STDMETHODIMP CEnumType::IncrementValue(IQdProperty* property, LONG increments) noexcept
{
    ComPtr<IQdCollection> entries = EntriesOf(property);
    const LONG count = CountOf(entries.Get());
    if (count <= 0)
        return S_OK;
    const LONG index = MatchIndex(entries.Get(), property, nullptr);
    LONG chosen = 0;
    if (index >= 0) {
        // The sum is taken in 64 bits so a large increment cannot overflow. Passing either end
        // lands on the opposite end, however far the step went: with five entries, index 1 plus 10
        // gives 0, and index 1 minus 3 gives 4.
        const long long stepped = static_cast<long long>(index) + increments;
        chosen = stepped < 0 ? count - 1 : stepped >= count ? 0 : LONG(stepped);
    }
    Choose(entries.Get(), property, chosen);
    return S_OK;
}

STDMETHODIMP CEnumType::GetPropertyHeight(IQdProperty* property, LONG lineHeight, LONG* height) noexcept
{
    if (!height)
        return E_POINTER;
    *height = lineHeight;
    // One line for each entry, and at least one: four entries at a line height of 16 make 64, and
    // an empty list still gets 16.
    if (display_ == 1) {
        const LONG count = CountOf(EntriesOf(property).Get());
        *height = std::max<LONG>(count, 1) * lineHeight;
    }
    return S_OK;
}

// ----- Flags -----

CFlagsType::CFlagsType() noexcept : CPropertyType<IQdPropertyTypeFlags>(kFlagsClass)
{
    const VARIANT multiSelect = ShortValue(-1);
    AddEditor(this, L"Flags", kFlagPickerClsid, L"Value", nullptr, L"MultiSelect", &multiSelect);
}

STDMETHODIMP CFlagsType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    ULONG bits = 0;
    AsUnsigned(*value, bits);
    std::wstring text;
    ComPtr<IQdCollection> entries;
    // Names come from the property's own list alone; there is no fall back to the type's list as
    // in CEnumType::EntriesOf.
    if (property && SUCCEEDED(property->get_Enums(entries.put())) && entries) {
        const LONG count = CountOf(entries.Get());
        for (LONG i = 0; i < count && text.size() < kFlagsTextLimit; ++i) {
            ComPtr<IQdEnum> entry = EntryAt(entries.Get(), i);
            CVariant flag;
            if (!entry || FAILED(entry->get_Value(flag.put())) || !IsIntegerType(V_VT(&flag.Get())))
                continue;
            ULONG flagBits = 0;
            // One shared bit is enough. A value of 6 with entries 1, 2 and 4 lists the names of 2
            // and 4, while an entry of 3 would also be listed for a value of 1. An entry of 0
            // never appears.
            if (!AsUnsigned(flag.Get(), flagBits) || (flagBits & bits) == 0)
                continue;
            CBstr name;
            BestEffort(entry->get_Name(name.put()));
            try {
                if (!text.empty())
                    text += L" + ";
                text += TextOf(name.Get());
            } catch (const std::bad_alloc&) {
                // Out of memory ends the list early, and the text gathered so far is still drawn.
                break;
            }
        }
    }
    // The loop checks the length before adding a name, so the last one can run past the limit and
    // is cut here.
    if (text.size() > kFlagsTextLimit)
        text.resize(kFlagsTextLimit);
    DrawText(reinterpret_cast<HDC>(handle), text.empty() ? L"(none)" : text.c_str(), *rect, rect->left);
    return S_OK;
}

} // namespace kinovane::properties
