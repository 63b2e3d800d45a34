// The browser's automation properties, persistence and notifications.
#include "PropertyBrowser.h"

#include "BrowserListeners.h"
#include "DefaultFont.h"
#include "EditManager.h"
#include "EditRequest.h"
#include "InPlaceEditors.h"
#include "ListWindow.h"
#include "ObjectLoader.h"
#include "Picture.h"
#include "GdiObjects.h"
#include "StreamHelpers.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <new>

namespace kinovane::properties {

namespace {

// The pages the browser names: the stock font and colour pages of the
// system and the library's data-type page.
constexpr CLSID kStockFontPage = {0x7EBDAAE0, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};
constexpr CLSID kStockColorPage = {0x7EBDAAE1, 0x8120, 0x11CF, {0x89, 0x9F, 0x00, 0xAA, 0x00, 0x68, 0x8B, 0x10}};
constexpr CLSID kDataTypePage = {0x75D70588, 0xB789, 0x41F1, {0x84, 0x26, 0x73, 0x40, 0x4B, 0x18, 0x74, 0x54}};

// The standard property categories.
constexpr PROPCAT kCategoryMisc = -2;
constexpr PROPCAT kCategoryFont = -3;
constexpr PROPCAT kCategoryAppearance = -5;
constexpr PROPCAT kCategoryBehavior = -6;

// The handle belongs to the font object: callers must not delete it, nor use it once the object is
// gone. A null font, one without IFont or a failed get_hFont all end in the stock GUI font, so
// measuring and drawing still have a font to select.
HFONT HandleOf(IFontDisp* font) noexcept
{
    ComPtr<IFont> plain;
    HFONT handle = nullptr;
    if (font && SUCCEEDED(font->QueryInterface(__uuidof(IFont), plain.put_void())))
        BestEffort(plain->get_hFont(&handle));
    return handle ? handle : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The size is a CY, a 64-bit integer scaled by 10000: 8.25 points is 82500. A missing font or a
// failed call gives 0, which ranks last in MeasureItemHeight.
CY SizeOf(IFontDisp* font) noexcept
{
    ComPtr<IFont> plain;
    CY size{};
    if (font && SUCCEEDED(font->QueryInterface(__uuidof(IFont), plain.put_void())))
        BestEffort(plain->get_Size(&size));
    return size;
}

} // namespace

// The order matters: MeasureItemHeight reads the three fonts and ConnectFontSinks needs both the
// fonts and the listeners. Allocations do not throw here; listeners_, manager_ and request_ may
// stay null, so the methods that use them test them first.
CPropertyBrowser::CPropertyBrowser() noexcept
{
    SetControlClass(CLSID_QdPropertyBrowser, 0, __uuidof(IQdPropertyBrowserEvents));
    events_ = AddConnectionPoint(__uuidof(IQdPropertyBrowserEvents));
    listeners_.reset(new (std::nothrow) CBrowserListeners(this));
    manager_.Attach(new (std::nothrow) CEditManager);
    if (manager_)
        manager_->SetOwner(this);
    CEditRequest::Create(request_.put());
    CreateDefaultFont(true, fonts_.fonts[kCaptionFont].put());
    CreateDefaultFont(false, fonts_.fonts[kListFont].put());
    CreateDefaultFont(false, fonts_.fonts[kDescFont].put());
    MeasureItemHeight();
    ConnectFontSinks();
}

// The window goes first, while the listeners and the manager still exist. The manager can outlive
// the browser, because a client may hold it from get_EditManager, so its pointer back to this
// object is cleared last.
CPropertyBrowser::~CPropertyBrowser()
{
    DestroyControlWindow();
    listeners_.reset();
    if (manager_)
        manager_->SetOwner(nullptr);
}

namespace {

// The height of the text "SHX" in the font, single line; 0 without a screen.
LONG TextHeightOf(HFONT font) noexcept
{
    const CWindowDc screen(nullptr);
    if (!screen.Dc())
        return 0;
    const CSelectObject selected(screen.Dc(), font);
    RECT text{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only grows the rectangle to the text, so its height is the
    // line height.
    DrawTextW(screen.Dc(), L"SHX", 3, &text, DT_SINGLELINE | DT_CALCRECT);
    return text.bottom - text.top;
}

} // namespace

LONG CPropertyBrowser::WholeTextRowHeight() const noexcept
{
    // Every font a row draws in, with two pixels more: the value cell starts
    // a pixel below the row's top and the grid line takes the row's last, so
    // that no top, descent or underscore is cut or drawn over. A bold font
    // of the same size can be the shorter one.
    constexpr LONG kRowTextMargin = 2;
    // With text heights of 13 for the caption font and 14 for the list font the row needs 16.
    // Without a screen both are 0 and the result is just the margin.
    return std::max(TextHeightOf(CaptionFont()), TextHeightOf(ListFont())) + kRowTextMargin;
}

void CPropertyBrowser::MeasureItemHeight() noexcept
{
    // The largest of the three fonts (the first of equals) sets the height,
    // and never lower than the fonts of the rows need.
    int largest = -1;
    LONGLONG largestSize = 0;
    for (int i : {int(kCaptionFont), int(kListFont), int(kDescFont)}) {
        const LONGLONG size = SizeOf(fonts_.fonts[i].Get()).int64;
        // The first font is taken even if its size is 0, so the index is valid after the loop; the
        // strict comparison keeps the earlier of equals. Sizes 82500, 82500 and 97500 choose the
        // description font.
        if (largest < 0 || size > largestSize) {
            largest = i;
            largestSize = size;
        }
    }
    const LONG measured = TextHeightOf(HandleOf(fonts_.fonts[largest].Get()));
    // A measure below the minimum, such as the 0 of a missing screen, leaves the present height
    // alone. Otherwise the taller of the two needs wins, but the maximum has the last word, even
    // over the text.
    if (measured >= kMinItemHeight)
        settings_.itemHeight = std::min<LONG>(std::max(measured, WholeTextRowHeight()), kMaxItemHeight);
}

// The watch is on the font objects, not on the slots, so this must run again whenever the list or
// description font is replaced, as PutFont and Load do.
void CPropertyBrowser::ConnectFontSinks() noexcept
{
    if (listeners_)
        listeners_->WatchFonts(fonts_.fonts[kListFont].Get(), fonts_.fonts[kDescFont].Get());
}

HFONT CPropertyBrowser::ListFont() const noexcept
{
    return HandleOf(fonts_.fonts[kListFont].Get());
}
HFONT CPropertyBrowser::CaptionFont() const noexcept
{
    return HandleOf(fonts_.fonts[kCaptionFont].Get());
}
HFONT CPropertyBrowser::DescFont() const noexcept
{
    return HandleOf(fonts_.fonts[kDescFont].Get());
}

COLORREF CPropertyBrowser::Color(OLE_COLOR color) const noexcept
{
    COLORREF translated = 0;
    // A system colour such as 0x80000005 is looked up by OLE. A value it refuses is cut to its low
    // 24 bits: a refused 0x80123456 would give 0x123456.
    return SUCCEEDED(OleTranslateColor(color, nullptr, &translated)) ? translated : COLORREF(color & 0xFFFFFF);
}

// The result holds plain pointers into this browser and owns nothing. Build it anew for each use,
// since the loader can change, and expect a null loader or manager in it.
RowSources CPropertyBrowser::Sources() noexcept
{
    return RowSources{loader_.Get(), &types_, manager_.Get(), &settings_};
}

// ---- settings

template <class Value>
HRESULT CPropertyBrowser::PutSetting(DISPID id, Value& field, Value value, void (CPropertyBrowser::*after)()) noexcept
{
    // A null `after` is allowed, for settings such as the colours that need no step of their own.
    return PutProperty(id, field, value, [&] {
        if (after)
            (this->*after)();
    });
}

#define KINOVANE_GET(field)                                                                                            \
    if (!value)                                                                                                        \
        return E_POINTER;                                                                                              \
    *value = field;                                                                                                    \
    return S_OK;

HRESULT CPropertyBrowser::PutColor(int index, OLE_COLOR value) noexcept
{
    // The dispatch ids of the row colours run in the same order as the colour indexes, so
    // reordering one without the other would announce the wrong property.
    const HRESULT hr = PutSetting(kFirstRowColorId + index, settings_.colors[std::size_t(index)], value);
    // S_OK is tested exactly: a success code such as S_FALSE skips the refresh. Only the two
    // selected-value colours concern the edit box.
    if (hr == S_OK && (index == kSelBackColorValue || index == kSelTextColorValue)) {
        // The brush is renewed before the edit box is invalidated, so that the repaint finds the
        // new colour. A text colour needs the repaint alone.
        if (index == kSelBackColorValue)
            RecreateEditBrush();
        if (editors_)
            editors_->InvalidateEditBox();
    }
    return hr;
}

#define KINOVANE_COLOR(Name, index)                                                                                    \
    STDMETHODIMP CPropertyBrowser::get_##Name(OLE_COLOR* value) noexcept {                                             \
        KINOVANE_GET(settings_.colors[index])} STDMETHODIMP CPropertyBrowser::put_##Name(OLE_COLOR value) noexcept     \
    {                                                                                                                  \
        return PutColor(index, value);                                                                                 \
    }
KINOVANE_COLOR(BackColorLabel, kBackColorLabel)
KINOVANE_COLOR(TextColorLabel, kTextColorLabel)
KINOVANE_COLOR(BackColorValue, kBackColorValue)
KINOVANE_COLOR(TextColorValue, kTextColorValue)
KINOVANE_COLOR(BackColorHierarchy, kBackColorHierarchy)
KINOVANE_COLOR(TextColorHierarchy, kTextColorHierarchy)
KINOVANE_COLOR(SelBackColorLabel, kSelBackColorLabel)
KINOVANE_COLOR(SelTextColorLabel, kSelTextColorLabel)
KINOVANE_COLOR(SelBackColorValue, kSelBackColorValue)
KINOVANE_COLOR(SelTextColorValue, kSelTextColorValue)
KINOVANE_COLOR(SelBackColorHierarchy, kSelBackColorHierarchy)
KINOVANE_COLOR(SelTextColorHierarchy, kSelTextColorHierarchy)
#undef KINOVANE_COLOR

STDMETHODIMP CPropertyBrowser::get_BackColor(OLE_COLOR* value) noexcept {
    KINOVANE_GET(settings_.backColor)} STDMETHODIMP CPropertyBrowser::put_BackColor(OLE_COLOR value) noexcept
{
    return PutSetting(kBackColorId, settings_.backColor, value);
}

STDMETHODIMP CPropertyBrowser::get_DataLoader(IQdComObjectLoader** loader) noexcept
{
    // As usual in COM, the caller owns the reference it receives and must release it.
    if (!loader)
        return E_POINTER;
    *loader = loader_.CopyOut();
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::get_EditManager(IQdEditManager** manager) noexcept
{
    if (!manager)
        return E_POINTER;
    *manager = manager_.CopyOut();
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::get_ItemHeight(LONG* value) noexcept {
    KINOVANE_GET(settings_.itemHeight)} STDMETHODIMP CPropertyBrowser::put_ItemHeight(LONG value) noexcept
{
    // Both limits are allowed values. A height outside them is refused, not clamped, unlike the
    // height that MeasureItemHeight works out.
    if (value < kMinItemHeight || value > kMaxItemHeight)
        return E_INVALIDARG;
    return PutSetting<LONG>(20, settings_.itemHeight, value, &CPropertyBrowser::LayoutPanes);
}

STDMETHODIMP CPropertyBrowser::get_Appearance(SHORT* value) noexcept {
    KINOVANE_GET(settings_.appearance)} STDMETHODIMP CPropertyBrowser::put_Appearance(SHORT value) noexcept
{
    return PutSetting<SHORT>(21, settings_.appearance, value, &CPropertyBrowser::ApplyAppearance);
}

STDMETHODIMP CPropertyBrowser::get_LabelWidth(LONG* value) noexcept {
    KINOVANE_GET(settings_.labelWidth)} STDMETHODIMP CPropertyBrowser::put_LabelWidth(LONG value) noexcept
{
    if (!IsLabelWidth(value))
        return E_INVALIDARG;
    // The list may clamp the width before it is stored, so the getter can return something other
    // than the value put here.
    SetLabelWidth(value, true);
    return S_OK;
}

void CPropertyBrowser::SetLabelWidth(LONG width, bool redraw) noexcept
{
    // Without a list window there is nothing to clamp against and the width is taken as given. The
    // stored and the effective width are set together and leave here equal.
    const LONG clamped = list_ ? list_->ClampLabelWidth(width) : width;
    settings_.labelWidth = clamped;
    effectiveLabelWidth_ = clamped;
    if (redraw && list_)
        list_->Redraw();
}

STDMETHODIMP CPropertyBrowser::get_Categorize(VARIANT_BOOL* value) noexcept {
    KINOVANE_GET(settings_.categorize)} STDMETHODIMP CPropertyBrowser::put_Categorize(VARIANT_BOOL value) noexcept
{
    // VARIANT_BOOL is a short, hence the SHORT version of PutSetting. Changing the grouping means
    // new rows, so the list is reloaded and not merely repainted.
    return PutSetting<SHORT>(24, settings_.categorize, value, &CPropertyBrowser::RefreshList);
}

STDMETHODIMP CPropertyBrowser::get_SortProperties(SHORT* value) noexcept {
    KINOVANE_GET(settings_.sortProperties)} STDMETHODIMP CPropertyBrowser::put_SortProperties(SHORT value) noexcept
{
    if (!IsSortMode(value))
        return E_INVALIDARG;
    return PutSetting<SHORT>(27, settings_.sortProperties, value, &CPropertyBrowser::RefreshList);
}

STDMETHODIMP CPropertyBrowser::get_SortCategories(SHORT* value) noexcept {
    KINOVANE_GET(settings_.sortCategories)} STDMETHODIMP CPropertyBrowser::put_SortCategories(SHORT value) noexcept
{
    if (!IsSortMode(value))
        return E_INVALIDARG;
    return PutSetting<SHORT>(28, settings_.sortCategories, value, &CPropertyBrowser::RefreshList);
}

STDMETHODIMP CPropertyBrowser::get_ShowVariantButton(SHORT* value) noexcept {KINOVANE_GET(
    settings_.showVariantButton)} STDMETHODIMP CPropertyBrowser::put_ShowVariantButton(SHORT value) noexcept
{
    if (!IsVariantButtonMode(value))
        return E_INVALIDARG;
    return PutSetting<SHORT>(29, settings_.showVariantButton, value, &CPropertyBrowser::RefreshList);
}
#undef KINOVANE_GET

// The reload is posted, not run here, so a setter returns before the rows are rebuilt and the code
// that called it does not lose its rows in mid-call.
void CPropertyBrowser::RefreshList() noexcept
{
    PostToWindow(kReloadMessage);
}

// ---- fonts

STDMETHODIMP CPropertyBrowser::get_FontList(IFontDisp** font) noexcept
{
    if (!font)
        return E_POINTER;
    *font = fonts_.fonts[kListFont].CopyOut();
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::get_FontDesc(IFontDisp** font) noexcept
{
    if (!font)
        return E_POINTER;
    *font = fonts_.fonts[kDescFont].CopyOut();
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::putref_FontList(IFontDisp* font) noexcept
{
    return PutFont(50, kListFont, font);
}

STDMETHODIMP CPropertyBrowser::putref_FontDesc(IFontDisp* font) noexcept
{
    return PutFont(53, kDescFont, font);
}

HRESULT CPropertyBrowser::PutFont(DISPID id, int index, IFontDisp* font) noexcept
{
    ComPtr<IFontDisp>& field = fonts_.fonts[std::size_t(index)];
    // Putting the same object again is a success without edit request, notification or repaint.
    // Null is a valid new value: the slot is emptied and HandleOf falls back to the stock font.
    if (field.Get() == font)
        return S_OK;
    // The request comes before any change, so a refusal returns S_FALSE with the old font, its
    // sinks and the dirty flag untouched.
    if (!RequestPropertyEdit(id))
        return S_FALSE;
    field = ComPtr<IFontDisp>(font);
    ConnectFontSinks();
    SetDirty(true);
    if (index == kListFont) {
        // Runs before PropertyChanged, so that whoever is notified already finds the caption font
        // and the row height that follow from the new list font.
        AfterFontList();
    } else if (description_) {
        // The control only borrows the handle, which lives as long as the font object kept in the
        // slot.
        SendMessageW(description_, WM_SETFONT, WPARAM(DescFont()), TRUE);
    }
    PropertyChanged(id);
    Repaint();
    return S_OK;
}

void CPropertyBrowser::AfterFontList() noexcept
{
    IFontDisp* list = fonts_.fonts[kListFont].Get();
    ComPtr<IFont> plain, clone;
    // Emptied first, so that if the cloning below fails the captions use the stock font and not
    // one derived from the previous list font.
    fonts_.fonts[kCaptionFont] = nullptr;
    if (list && SUCCEEDED(list->QueryInterface(__uuidof(IFont), plain.put_void())) &&
        SUCCEEDED(plain->Clone(clone.put()))) {
        // Bold is set on a clone because the list font object is shared with the client that
        // supplied it; setting it there would turn the values bold too.
        BestEffort(clone->put_Bold(TRUE));
        BestEffort(clone->QueryInterface(__uuidof(IFontDisp), fonts_.fonts[kCaptionFont].put_void()));
    }
    if (editors_)
        editors_->ApplyFont();
    // lfHeight is negative when it asks for a character height, hence the absolute value below:
    // -11 gives 11 + 6 = 17, which wins over a text need of 15.
    LOGFONTW logical{};
    GetObjectW(ListFont(), sizeof logical, &logical);
    // The font's height and six pixels, unless its text needs more (a
    // font's cell can be taller than its height asks).
    const LONG height = std::max(std::abs(logical.lfHeight) + 6, WholeTextRowHeight());
    // A height out of range is dropped and the old one stays. The setter is used rather than the
    // field so that the panes are laid out again.
    if (height >= kMinItemHeight && height <= kMaxItemHeight)
        put_ItemHeight(height);
}

void CPropertyBrowser::OnFontChanged(IDispatch* font) noexcept
{
    // The sink passes an IDispatch pointer, which may differ from the stored IFontDisp pointer for
    // the same font, so the two are compared by COM identity.
    if (font && SameComObject(font, fonts_.fonts[kListFont].Get()) && editors_)
        editors_->ApplyFont();
    if (list_)
        list_->Redraw();
}

// ---- list operations

STDMETHODIMP CPropertyBrowser::RefreshPropertyList() noexcept
{
    // S_OK says only that the reload was requested; the old rows are still there on return.
    PostToWindow(kReloadMessage);
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::RefreshPropertyValues() noexcept
{
    // Values are not refreshed on their own: this rebuilds the whole list. RefreshPropertyValue
    // handles a single row.
    return RefreshPropertyList();
}

STDMETHODIMP CPropertyBrowser::RedrawList() noexcept
{
    if (list_)
        list_->Redraw();
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::RedrawProperty(IQdProperty* property) noexcept
{
    if (!property)
        return E_POINTER;
    // A property without a row is not an error. The rectangle is grown by one pixel on each side
    // to take in the row's edges.
    if (list_)
        if (const CListRow* row = rows_.FindByProperty(property))
            list_->InvalidateRow(row, 1);
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::RefreshPropertyValue(IQdProperty* property) noexcept
{
    if (!property)
        return E_POINTER;
    // Handled as if the property itself had reported a change, so clients also receive
    // OnPropertyChange.
    OnPropertyChanged(property);
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::CreateCustomDataType(BSTR name, BSTR sourceType, IQdPropertyType** type) noexcept
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    return manager_ ? manager_->AddType(name, sourceType, type) : E_FAIL;
}

STDMETHODIMP CPropertyBrowser::RefreshPropertyType(IQdPropertyType* type) noexcept
{
    if (!type)
        return E_POINTER;
    // The method is noexcept, so an allocation failure must be turned into a result here; an
    // exception that left it would end the process.
    try {
        types_.Remove(type);
        types_.Add(type);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::SelectProperty(BSTR name) noexcept
{
    CListRow* row = rows_.FindByName(name);
    if (!row || !list_)
        return S_FALSE;
    // A row inside collapsed parents is shown first.
    bool relist = false;
    // One collapsed ancestor is enough to hide the row, so the walk goes all the way up to the
    // root, which is not tested itself. The flags are set directly and the rows listed once
    // afterwards.
    for (CListRow* parent = row->parent; parent && parent->kind != RowKind::Root; parent = parent->parent)
        if (!parent->Expanded()) {
            parent->state |= kRowExpanded;
            relist = true;
        }
    if (relist) {
        // The visible list is rebuilt before the scroll range and before IndexOf below, as both
        // depend on which rows are now shown.
        rows_.Relist();
        list_->UpdateScrollRange();
    }
    list_->Select(rows_.IndexOf(row));
    return S_OK;
}

// ---- the site of the property types

STDMETHODIMP CPropertyBrowser::SetCapture(IQdProperty* property) noexcept
{
    if (!property) {
        // Forgotten before the mouse is released, so anything the release sets off already finds
        // no capturing row.
        ForgetCapture();
        if (list_)
            list_->ReleaseMouse();
        return S_OK;
    }
    // A property without a row clears the former capture and still returns S_OK; HasCapture tells
    // whether the capture was taken.
    capturing_ = rows_.FindByProperty(property);
    if (capturing_ && list_)
        list_->CaptureMouse();
    return S_OK;
}

// The site state lasts only as long as the capture, so the next type to capture starts from zero.
void CPropertyBrowser::ForgetCapture() noexcept
{
    capturing_ = nullptr;
    siteState_ = 0;
}

STDMETHODIMP CPropertyBrowser::HasCapture(IQdProperty* property) noexcept
{
    return capturing_ && capturing_->property && property && SameComObject(capturing_->property.Get(), property)
               ? S_OK
               : S_FALSE;
}

STDMETHODIMP CPropertyBrowser::SetState(LONG clearMask, LONG setMask) noexcept
{
    // Bits are cleared first and set second, so a bit in both masks ends up set. State 0110 with
    // clear 0010 and set 1001 becomes 1101. S_FALSE tells the caller that nothing changed.
    const LONG state = (siteState_ & ~clearMask) | setMask;
    const bool changed = state != siteState_;
    siteState_ = state;
    return changed ? S_OK : S_FALSE;
}

STDMETHODIMP CPropertyBrowser::GetState(LONG mask, LONG* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = siteState_ & mask;
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::SetUpdating(BOOL updating) noexcept
{
    // A counter, not a flag, so that updates can nest: each TRUE needs its own FALSE.
    // OnLoaderEndUpdate counts in the same field.
    updating_ += updating ? 1 : -1;
    return S_OK;
}

// ---- selection container, categories, pages

STDMETHODIMP CPropertyBrowser::CountObjects(DWORD flags, ULONG* count) noexcept
{
    ComPtr<ISelectionContainer> container;
    // The loader is asked on each call and nothing is cached, so a change of loader takes effect
    // at once. No loader, or one without this interface, gives E_NOTIMPL.
    if (!loader_ || FAILED(loader_->QueryInterface(__uuidof(ISelectionContainer), container.put_void())))
        return E_NOTIMPL;
    return container->CountObjects(flags, count);
}

STDMETHODIMP CPropertyBrowser::GetObjects(DWORD flags, ULONG count, IUnknown** objects) noexcept
{
    ComPtr<ISelectionContainer> container;
    if (!loader_ || FAILED(loader_->QueryInterface(__uuidof(ISelectionContainer), container.put_void())))
        return E_NOTIMPL;
    return container->GetObjects(flags, count, objects);
}

STDMETHODIMP CPropertyBrowser::SelectObjects(ULONG count, IUnknown** objects, DWORD flags) noexcept
{
    ComPtr<ISelectionContainer> container;
    if (!loader_ || FAILED(loader_->QueryInterface(__uuidof(ISelectionContainer), container.put_void())))
        return E_NOTIMPL;
    return container->SelectObjects(count, objects, flags);
}

STDMETHODIMP CPropertyBrowser::MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    switch (id) {
    case 2:
    case 24:
    case 27:
    case 28:
    case 29:
    case 55:
        *category = kCategoryBehavior;
        break;
    case 3:
    case 4:
    case 5:
        *category = kCategoryFont;
        break;
    // Id 20, the item height, falls in the second range and counts as appearance; 19 and 23 lie
    // outside both ranges and go to the miscellaneous category.
    default:
        *category = (id >= 6 && id <= 18) || (id >= 20 && id <= 22) ? kCategoryAppearance : kCategoryMisc;
        break;
    }
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::GetCategoryName(PROPCAT, LCID, BSTR* name) noexcept
{
    if (name)
        *name = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CPropertyBrowser::GetPages(CAUUID* pages) noexcept
{
    if (!pages)
        return E_POINTER;
    // The count stays 0 until the array is filled, so a failed allocation leaves an empty list. On
    // success the caller frees the array with CoTaskMemFree.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(3 * sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->pElems[0] = kStockFontPage;
    pages->pElems[1] = kStockColorPage;
    pages->pElems[2] = kDataTypePage;
    pages->cElems = 3;
    return S_OK;
}

// ---- persistence

STDMETHODIMP CPropertyBrowser::Save(IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    // The browser's own state is written first and the manager's after it. Load reads them in the
    // same order, so the two methods must change together.
    if (HRESULT hr = WriteBrowserState(stream, settings_, fonts_); FAILED(hr))
        return hr;
    if (manager_) {
        try {
            if (HRESULT hr = manager_->SaveState(stream, clearDirty); FAILED(hr))
                return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // Reached only when both parts are written, so a failed save leaves the control dirty.
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    LoadedBrowserState loaded;
    // Read into a local, so a damaged or short stream returns here with the control's settings,
    // fonts and rows unchanged.
    if (HRESULT hr = ReadBrowserState(stream, loaded); FAILED(hr))
        return hr;
    // The manager reads its part whole or keeps its types; only then does
    // the rest of the state replace the control's.
    if (manager_) {
        try {
            if (HRESULT hr = manager_->LoadState(stream); FAILED(hr))
                return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // The editors are closed while their row still exists. The selected and the capturing row are
    // pointers into rows_ and would dangle after Clear, so both are reset. The list stays empty
    // until a reload, which LoadFile posts.
    CloseEditors();
    rows_.Clear();
    selected_ = nullptr;
    capturing_ = nullptr;
    settings_ = loaded.settings;
    effectiveLabelWidth_ = settings_.labelWidth;
    // A font the stream did not give keeps the one now in its slot.
    for (int i = 0; i < kFontCount; ++i)
        if (loaded.fontGiven[std::size_t(i)])
            fonts_.fonts[std::size_t(i)] = loaded.fonts.fonts[std::size_t(i)];
    ConnectFontSinks();
    return S_OK;
}

STDMETHODIMP CPropertyBrowser::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // No upper bound is offered, so a caller needs a stream that can grow.
    size->QuadPart = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CPropertyBrowser::LoadFile(BSTR path) noexcept
{
    if (!path)
        return E_INVALIDARG;
    ComPtr<IStream> stream;
    if (HRESULT hr = LoadFileToStream(path, stream.put()); FAILED(hr))
        return hr;
    const HRESULT hr = Load(stream.Get());
    // Posted even when the load failed; the rows are then rebuilt from the state that was kept,
    // and the caller still gets the load's error.
    PostToWindow(kReloadMessage);
    return hr;
}

STDMETHODIMP CPropertyBrowser::SaveFile(BSTR path) noexcept
{
    if (!path)
        return E_INVALIDARG;
    ComPtr<IStream> stream;
    // The state goes to memory first, so that a failing Save never touches the file. TRUE frees
    // the memory with the stream.
    if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put()); FAILED(hr))
        return hr;
    // FALSE keeps the dirty flag: a copy in a file does not count as the container's own save.
    if (HRESULT hr = Save(stream.Get(), FALSE); FAILED(hr))
        return hr;
    // Save leaves the position at the end of the stream, and copying from there would find no
    // data.
    if (HRESULT hr = RewindStream(stream.Get()); FAILED(hr))
        return hr;
    return SaveStreamToFile(path, stream.Get());
}

// ---- notifications

void CPropertyBrowser::OnLoaderBeginUpdate() noexcept
{
    // A handler may release the last outside reference to the browser; this one keeps the object
    // alive until the method is done.
    ComPtr<IQdPropertyBrowser> keepAlive(this);
    RaiseEvent([&](IQdPropertyBrowserEvents* sink) { sink->OnListChanging(this); });
    CommitEdit();
}

void CPropertyBrowser::OnLoaderEndUpdate() noexcept
{
    ComPtr<IQdPropertyBrowser> keepAlive(this);
    // Counted as updating while the rows are replaced. The count is restored before OnListChanged,
    // so that handlers meet the browser in its normal state. The description is emptied because it
    // belongs to a row that is about to go.
    ++updating_;
    if (description_)
        SetWindowTextW(description_, L"");
    ReloadRows();
    --updating_;
    RaiseEvent([&](IQdPropertyBrowserEvents* sink) { sink->OnListChanged(this); });
}

void CPropertyBrowser::OnPropertyChanged(IQdProperty* property) noexcept
{
    CListRow* row = rows_.FindByProperty(property);
    if (!row)
        return;
    ComPtr<IQdPropertyBrowser> keepAlive(this);
    RowSources sources = Sources();
    rows_.Initialise(*row, sources);
    BestEffort(property->get_Flags(&row->flags));
    CBstr name;
    BestEffort(property->get_Name(name.put()));
    // The length comes from the BSTR itself, so embedded nulls survive; a null BSTR gives an empty
    // name.
    row->name = name.Get() ? std::wstring(name.Get(), SysStringLen(name.Get())) : std::wstring();
    // Emptied before the read, so that a failing get_Value leaves an empty value and not the
    // outdated one. The picture below is treated the same way.
    row->value = CVariant();
    BestEffort(property->get_Value(row->value.put()));
    row->picture = nullptr;
    BestEffort(property->get_Picture(row->picture.put()));
    // Comes after the value has been read, since the open editor takes its text from the row.
    if (row == selected_ && editors_)
        editors_->RefreshText(*row);
    if (list_) {
        // An expanded option list repaints its options with the row.
        int extra = 0;
        // Only option children are counted, not nested properties: an expanded row with three
        // options invalidates itself and the three rows below it.
        if (row->Expanded())
            for (const CListRow* child : row->children)
                extra += child->kind == RowKind::Option ? 1 : 0;
        list_->InvalidateRow(row, 0, extra);
    }
    StartDelayedRepaint();
    // Raised last, so a handler that queries the browser finds the row already up to date.
    RaiseEvent([&](IQdPropertyBrowserEvents* sink) { sink->OnPropertyChange(this, property); });
}

void CPropertyBrowser::OnCategoryChanged(IQdCategory* category) noexcept
{
    // Without categories the list has no category rows to update.
    if (!category || settings_.categorize == 0)
        return;
    LONG id = 0;
    BestEffort(category->get_CategoryID(&id));
    // Looked up by id, because the name may be the very thing that changed.
    CListRow* row = rows_.FindCategory(id);
    if (!row)
        return;
    CBstr name;
    BestEffort(category->get_Name(name.put()));
    row->name = name.Get() ? std::wstring(name.Get(), SysStringLen(name.Get())) : std::wstring();
    row->picture = nullptr;
    BestEffort(category->get_Picture(row->picture.put()));
    if (list_)
        list_->InvalidateRow(row, 0);
}

void CPropertyBrowser::OnTypeAdded(IQdPropertyType* type) noexcept
{
    try {
        types_.Add(type);
    } catch (const std::bad_alloc&) {
    }
    // The types are part of what Save writes through the manager, so adding one makes the control
    // dirty, as removing one does.
    SetDirty(true);
}

void CPropertyBrowser::OnTypeRemoved(IQdPropertyType* type) noexcept
{
    types_.Remove(type);
    SetDirty(true);
}

void CPropertyBrowser::RaiseBeforeEdit(CListRow& row, LONG button, LONG delta, bool* cancelled) noexcept
{
    *cancelled = false;
    // Without a request object nobody can be asked, and the edit goes ahead.
    if (!request_)
        return;
    RECT rect{};
    if (list_)
        rect = list_->RowRect(rows_.IndexOf(&row));
    // One request object serves every edit, so it is filled afresh each time. Without a list
    // window the rectangle is empty.
    request_->Fill(row.property.Get(), row.type.Get(), ControlUnknown(), rect, button, delta);
    ComPtr<IQdPropertyBrowser> keepAlive(this);
    RaiseEvent([&](IQdPropertyBrowserEvents* sink) { sink->OnBeforeEdit(this, request_.Get()); });
    *cancelled = request_->Cancelled();
    // Emptied once the answer has been read, so that a client that keeps the request does not hold
    // on to the property and its type.
    request_->Fill(nullptr, nullptr, ControlUnknown(), rect, button, delta);
}

STDMETHODIMP CPropertyBrowser::TranslateAccelerator(LPMSG message) noexcept
{
    // Only plain key presses are offered to the editors; S_FALSE leaves the message to the
    // container, S_OK tells it that the key was consumed.
    if (!message || message->message != WM_KEYDOWN)
        return S_FALSE;
    return editors_ && editors_->TranslateKey(UINT(message->wParam), false, message->hwnd) ? S_OK : S_FALSE;
}

} // namespace kinovane::properties
