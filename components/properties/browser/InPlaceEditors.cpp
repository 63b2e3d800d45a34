/*
 * Places small editing windows over the selected row of a property list and turns what they report
 * into new property values. Place shows the editors that the row type's GUI flags ask for. Typed
 * text is written by Commit, spins step the value through OnSpin, and a control on the drop-down's
 * tabs reports through a notify sink to OnPropertyChanged. The edit box, buttons and spins send
 * keys through TranslateKey and focus changes through OnFocusChange. Create has to run before
 * Place can show anything, and Destroy undoes both create methods. Apart from the toggle in
 * OpenEditor, closing the drop-down is requested here by a message posted to the browser window.
 */
#include "InPlaceEditors.h"

#include "ControlHost.h"
#include "GdiObjects.h"
#include "Prompters.h"
#include "PropertyBrowser.h"
#include "PushButtonPainter.h"
#include "VariantsEqual.h"
#include "com/BestEffort.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <new>

namespace kinovane::properties {

namespace {

constexpr wchar_t kTabClass[] = L"local@properties.dll/{44AF0662-74C8-11D5-A1ED-0020781851AC}";
// Width and height in pixels of the pop-up and its tab host at creation, and the size OpenDropDown
// asks for each time.
constexpr int kDropDownStart = 200;

// A null BSTR reads as empty text. The length comes from the BSTR itself, so a zero character
// inside the text does not cut it short.
std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One character more than the text, for the terminator that GetWindowTextW writes. "abc" gives
    // a buffer of 4, 3 characters copied, and a string cut back to 3.
    std::wstring text(std::size_t(std::max(length, 0)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

LONG GuiTypeOf(IQdPropertyType* type)
{
    // A null type reports no flags, so the callers' tests for a button, spin or edit box fail for
    // it.
    LONG gui = 0;
    if (type)
        BestEffort(type->get_GUIType(&gui));
    return gui;
}

// The DISPID of a member of the control; -1 when the name is empty or unknown.
DISPID DispidOf(IDispatch* control, BSTR name)
{
    if (!control || !name || SysStringLen(name) == 0)
        return -1;
    DISPID id = -1;
    LPOLESTR names[1] = {name};
    if (FAILED(control->GetIDsOfNames(IID_NULL, names, 1, 0x800, &id)))
        return -1;
    return id;
}

// Sets a property of the control; an object, an array or a reference is
// first offered by reference, as properties that hold objects take them.
void PutById(IDispatch* control, DISPID id, const VARIANT& value)
{
    // A bitwise copy, because DISPPARAMS wants a non-const argument. It shares the contents of
    // value and owns nothing, so it must not be cleared.
    VARIANT argument = value;
    // Automation requires the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    const VARTYPE type = V_VT(&value);
    // VT_ARRAY and VT_BYREF are bits added to an element type, so they are masked, not compared:
    // VT_ARRAY | VT_BSTR (0x2008) matches, plain VT_BSTR (8) does not.
    const bool byReference = type == VT_DISPATCH || type == VT_UNKNOWN || (type & (VT_ARRAY | VT_BYREF)) != 0;
    if (byReference &&
        SUCCEEDED(control->Invoke(id, IID_NULL, 0x800, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr, nullptr)))
        return;
    // Reached by plain values and by those whose put by reference was refused. The result is
    // dropped, so a refused value leaves no trace for the caller.
    control->Invoke(id, IID_NULL, 0x800, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// A name the control does not know is skipped silently, so one unknown setting does not stop the
// others.
void PutByName(IDispatch* control, BSTR name, const VARIANT& value)
{
    const DISPID id = DispidOf(control, name);
    if (id != -1)
        PutById(control, id, value);
}

} // namespace

// Only the reference is kept, so the browser has to outlive this object. The windows come later,
// from Create and CreateTooltip.
CInPlaceEditors::CInPlaceEditors(CPropertyBrowser& browser) noexcept : browser_(browser) {}

CInPlaceEditors::~CInPlaceEditors()
{
    Destroy();
}

void CInPlaceEditors::Create(HWND control, HWND list) noexcept
{
    list_ = list;
    const HINSTANCE instance = ModuleInstance();
    for (int i = 0; i < 3; ++i) {
        // The control ID is the index plus one. Button and OnListMessage rely on that: ID 2 is
        // buttons_[1]. The buttons start hidden and without size until Place positions them.
        buttons_[i] = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | BS_OWNERDRAW, 0, 0, 0, 0, list,
                                      HMENU(INT_PTR(i + 1)), instance, nullptr);
        if (buttons_[i])
            SetWindowSubclass(buttons_[i], &EditorProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    // The first spin is vertical and the second horizontal. OnSpin tells them apart by window
    // handle, so this order must stay.
    spins_[0] = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD, 0, 0, 0, 0, list, nullptr, instance, nullptr);
    spins_[1] =
        CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | UDS_HORZ, 0, 0, 0, 0, list, nullptr, instance, nullptr);
    for (HWND spin : spins_)
        if (spin)
            SetWindowSubclass(spin, &EditorProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    // A pop-up owned by the list, not a child of it, so it can reach beyond the list's edges.
    // IsChild on the browser window does not find it, which is why OwnsWindow exists.
    dropDown_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                kDropDownStart, kDropDownStart, list, nullptr, instance, nullptr);
    if (dropDown_) {
        // Subclassed before the tab host exists, so DropDownProcedure has to cope with a null
        // tabHost_.
        SetWindowSubclass(dropDown_, &DropDownProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
        CControlHost* host = nullptr;
        if (SUCCEEDED(CControlHost::CreateInstance(&host))) {
            tabHost_.Attach(host);
            ComPtr<IDispatch> dispatch;
            // If the host or its control cannot be made, tab_ stays null and OpenEditor and
            // OpenDropDown open nothing. The other editors still work.
            if (SUCCEEDED(CreateHostedControl(host, dropDown_, nullptr, kTabClass, 0, 0, kDropDownStart, kDropDownStart,
                                              dispatch.put(), TRUE)) &&
                dispatch)
                BestEffort(dispatch->QueryInterface(__uuidof(IQdTab), tab_.put_void()));
        }
    }
    (void)control;
}

void CInPlaceEditors::CreateTooltip(HWND control) noexcept
{
    // The size given here does not matter, since ShowTooltip sets position and size each time.
    tooltip_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 45,
                               57, control, nullptr, ModuleInstance(), nullptr);
    if (tooltip_)
        SetWindowSubclass(tooltip_, &TooltipProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
}

// Sinks go first so that emptying the tabs is not reported as a change. The tab is emptied and
// released before its host lets go of the control, and the windows go last.
void CInPlaceEditors::Destroy() noexcept
{
    ReleaseSinks();
    if (tab_)
        tab_->RemoveAll();
    tab_ = nullptr;
    if (tabHost_) {
        tabHost_->DetachControl();
        tabHost_ = nullptr;
    }
    // Child and owned windows may already have gone with the list, hence the IsWindow test. Each
    // handle is then cleared, so the destructor can run this again after an earlier call.
    for (HWND* window :
         {&dropDown_, &tooltip_, &edit_, &buttons_[0], &buttons_[1], &buttons_[2], &spins_[0], &spins_[1]}) {
        if (*window && IsWindow(*window))
            DestroyWindow(*window);
        *window = nullptr;
    }
    savedValue_ = CVariant();
}

HWND CInPlaceEditors::Button(int id) const noexcept
{
    return id >= 1 && id <= 3 ? buttons_[id - 1] : nullptr;
}

// Covers the pop-up and the windows inside it. OnFocusLeft uses this so that focus moving into a
// drop-down control does not end the edit.
bool CInPlaceEditors::OwnsWindow(HWND window) const noexcept
{
    return window && dropDown_ && (window == dropDown_ || IsChild(dropDown_, window));
}

bool CInPlaceEditors::EditBoxShown() const noexcept
{
    // IsWindowVisible also needs the parent windows to be visible, so a box inside a hidden
    // browser counts as not shown and Commit leaves it alone.
    return edit_ && IsWindowVisible(edit_);
}

void CInPlaceEditors::FocusEditBox() noexcept
{
    if (edit_)
        SetFocus(edit_);
}

void CInPlaceEditors::InvalidateEditBox() noexcept
{
    if (edit_)
        InvalidateRect(edit_, nullptr, TRUE);
}

void CInPlaceEditors::ApplyFont() noexcept
{
    if (edit_)
        SendMessageW(edit_, WM_SETFONT, WPARAM(browser_.ListFont()), TRUE);
}

// Two colours meet here: the one set in the device context lies behind the characters, while the
// returned brush fills the rest of the box. The brush is only borrowed; this class does not delete
// it.
LRESULT CInPlaceEditors::ColorEditBox(HDC dc) noexcept
{
    const BrowserSettings& settings = browser_.Settings();
    const CListRow* row = browser_.SelectedRow();
    SetBkColor(dc, browser_.Color(settings.colors[kSelBackColorValue]));
    SetTextColor(dc,
                 browser_.Color(row && row->ReadOnly() ? settings.readOnlyColor : settings.colors[kSelTextColorValue]));
    return reinterpret_cast<LRESULT>(editBrush_ ? editBrush_ : GetSysColorBrush(COLOR_WINDOW));
}

// A box built for the other read-only state is replaced by a new window. Text, subclass, margins
// and font go with the old one, so the last three are set again here and the text by Place.
void CInPlaceEditors::EnsureEditBox(bool readOnly) noexcept
{
    if (edit_ && editReadOnly_ == readOnly)
        return;
    if (edit_)
        DestroyWindow(edit_);
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0), 0, 0, 0, 0,
                            list_, nullptr, ModuleInstance(), nullptr);
    editReadOnly_ = readOnly;
    if (!edit_)
        return;
    SetWindowSubclass(edit_, &EditProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN, 0);
    ApplyFont();
}

void CInPlaceEditors::HideAll() noexcept
{
    for (HWND window : {buttons_[0], buttons_[1], buttons_[2], spins_[0], spins_[1], edit_})
        if (window)
            ShowWindow(window, SW_HIDE);
    // Posted, so the drop-down closes after the current message has been handled, not in the
    // middle of it.
    if (browser_.Window())
        PostMessageW(browser_.Window(), kHideDropDownMessage, 0, 0);
    // The box is already hidden here, so Commit, which asks for a shown box, cannot write this
    // empty text to the property.
    if (edit_)
        SetWindowTextW(edit_, L"");
}

// Has to follow the same tests as Place, since the count stands for the squares Place takes from
// the cell. A row with a variant button whose type asks for a drop-down and a vertical spin gives
// 3; the edit box is not counted.
int CInPlaceEditors::ButtonCount(const CListRow& row) const noexcept
{
    if (row.ReadOnly() || !row.type)
        return 0;
    const LONG gui = GuiTypeOf(row.type.Get());
    int count = row.variantButton ? 1 : 0;
    for (LONG bit : {kGuiPopup, kGuiDropDown, kGuiSpin, kGuiHorizontalSpin})
        count += (gui & bit) ? 1 : 0;
    return count;
}

void CInPlaceEditors::Place(CListRow& row) noexcept
{
    const int index = browser_.Rows().IndexOf(&row);
    if (index < 0 || !row.type || !list_)
        return;
    const RECT rect = browser_.ListRowRect(index);
    const LONG gui = GuiTypeOf(row.type.Get());
    const LONG side = browser_.Settings().itemHeight - 1;
    LONG right = rect.right;
    auto place = [&](HWND window) {
        if (!window)
            return;
        // Each window shown takes one square off the right end. With itemHeight 17 and a right
        // edge of 200, side is 16: the first window starts at 184, the second at 168, and the edit
        // box ends at 168.
        right -= side;
        SetWindowPos(window, HWND_TOP, right, rect.top + 1, side, rect.bottom - rect.top - 1,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
    };
    // The order of these calls is the order on screen from right to left: variant, pop-up,
    // drop-down, then the spins.
    if (!row.ReadOnly()) {
        if (row.variantButton)
            place(buttons_[2]);
        if (gui & kGuiPopup)
            place(buttons_[1]);
        if (gui & kGuiDropDown)
            place(buttons_[0]);
        if (gui & kGuiSpin)
            place(spins_[0]);
        if (gui & kGuiHorizontalSpin)
            place(spins_[1]);
    }
    // Outside the read-only test on purpose of layout: a read-only row still gets a box, created
    // with ES_READONLY, whose text can be selected and copied.
    if (gui & kGuiEditBox) {
        EnsureEditBox(row.ReadOnly());
        if (!edit_)
            return;
        RECT cell{browser_.ListDividerX() + 1, rect.top + 1, right, rect.bottom};
        // The type may adjust the cell before the box is placed, so the box has to be sized from
        // cell after this call.
        row.type->GetEditRect(&cell);
        CBstr text;
        row.type->GetTextValue(row.property.Get(), &row.value.Get(), text.put());
        SetWindowTextW(edit_, text.Get() && SysStringLen(text.Get()) ? text.Get() : L"");
        // With the undo emptied, Escape or Ctrl+Z cannot bring back the text of the row shown
        // before.
        SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
        SetWindowPos(edit_, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
        // Focus is taken only when the browser already has it, so a selection made by the program
        // does not pull the user out of another window.
        if (browser_.HasFocusWithin())
            SetFocus(edit_);
        SendMessageW(edit_, EM_SETSEL, 0, -1);
    }
}

void CInPlaceEditors::RefreshText(CListRow& row) noexcept
{
    if (!row.type || !(GuiTypeOf(row.type.Get()) & kGuiEditBox) || !edit_)
        return;
    CBstr text;
    row.type->GetTextValue(row.property.Get(), &row.value.Get(), text.put());
    const std::wstring fresh = TextOf(text.Get());
    // Equal text is left alone, because setting it again would lose the caret, the selection and
    // the undo.
    if (fresh != WindowText(edit_)) {
        SetWindowTextW(edit_, fresh.c_str());
        SendMessageW(edit_, EM_SETSEL, 0, -1);
    }
}

void CInPlaceEditors::Commit(CListRow* row) noexcept
{
    if (browser_.Updating() || !row || !row->property || !row->type || !EditBoxShown())
        return;
    const std::wstring text = WindowText(edit_);
    CBstr typed(SysAllocStringLen(text.data(), UINT(text.size())));
    CVariant value;
    // The type turns the text into a value. If it refuses, the property keeps its value and the
    // box keeps the typed text with its undo.
    if (FAILED(row->type->SetTextValue(row->property.Get(), typed.Get(), value.put())))
        return;
    if (!VariantsEqual(value.Get(), row->value.Get())) {
        // Holds the property through put_Value, whose handlers may change the row. The row is not
        // touched after this.
        ComPtr<IQdProperty> property = row->property;
        // While this is set, a nested Commit returns at once, for example one caused by a focus
        // change during put_Value.
        browser_.SetUpdating(TRUE);
        BestEffort(property->put_Value(value.Get()));
        browser_.SetUpdating(FALSE);
    }
    // The box now shows the value: its own undo would bring back text that
    // is no longer typed, so Ctrl+Z goes to the program's undo instead.
    MarkBoxCommitted();
}

void CInPlaceEditors::MarkBoxCommitted() noexcept
{
    if (!edit_)
        return;
    SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(edit_, EM_SETMODIFY, FALSE, 0);
}

void CInPlaceEditors::ForgetUndoneTyping() noexcept
{
    CListRow* row = browser_.SelectedRow();
    if (!row || !row->type || !EditBoxShown())
        return;
    CBstr text;
    row->type->GetTextValue(row->property.Get(), &row->value.Get(), text.put());
    // Text that still differs from the value keeps its undo and its modified state.
    if (TextOf(text.Get()) == WindowText(edit_))
        MarkBoxCommitted();
}

void CInPlaceEditors::Escape(CListRow* row) noexcept
{
    if (DropDownOpen()) {
        // An empty saved value counts as nothing saved, so Escape then only closes the drop-down.
        if (row && row->property && V_VT(&savedValue_.Get()) != VT_EMPTY) {
            ComPtr<IQdProperty> property = row->property;
            // A copy of its own, because HideDropDown clears savedValue_ and could run while
            // put_Value is still working.
            CVariant saved;
            VariantCopy(saved.put(), &savedValue_.Get());
            BestEffort(property->put_Value(saved.Get()));
        }
        PostMessageW(browser_.Window(), kHideDropDownMessage, 0, 0);
        return;
    }
    if (EditBoxShown()) {
        // The undo of an edit control can itself be undone, so a second Escape would bring the
        // typed text back. ForgetUndoneTyping empties the undo once the box shows the row's value
        // again.
        SendMessageW(edit_, EM_UNDO, 0, 0);
        ForgetUndoneTyping();
    }
}

bool CInPlaceEditors::DropDownOpen() const noexcept
{
    return dropDown_ && IsWindowVisible(dropDown_);
}

void CInPlaceEditors::OpenEditor(int button) noexcept
{
    // Makes the buttons and keys toggles: when the drop-down is open, any of them closes it and
    // opens nothing.
    if (HideDropDown())
        return;
    CListRow* row = browser_.SelectedRow();
    if (!row || !row->type || !tab_)
        return;
    const LONG gui = GuiTypeOf(row->type.Get());
    RECT rect = browser_.ListRowRect(browser_.Rows().IndexOf(row));
    // Keeps the type alive through the event and EditValue, since row->type can be replaced
    // meanwhile, as OnPropertyChanged does.
    ComPtr<IQdPropertyType> type = row->type;
    bool cancelled = false;
    switch (button) {
    case kDropDownButton:
        if (!(gui & kGuiDropDown))
            return;
        browser_.RaiseBeforeEdit(*row, 0, 0, &cancelled);
        // The event can cancel first. Then the type may do the whole edit itself and answer S_OK;
        // any other answer, S_FALSE included, goes on to the built-in drop-down.
        if (cancelled || type->EditValue(LONG_PTR(browser_.Window()), row->property.Get(), 0, 0, &rect) == S_OK)
            return;
        OpenDropDown(*row, type.Get());
        return;
    case kVariantButton:
        // Offers the descriptions of the browser's Variant type instead of the row's own. A type
        // picked there arrives in OnPropertyChanged and replaces the row's type.
        if (row->variantButton && browser_.Types().Variant())
            OpenDropDown(*row, browser_.Types().Variant());
        return;
    case kPopupButton: {
        if (!(gui & kGuiPopup))
            return;
        browser_.RaiseBeforeEdit(*row, 1, 0, &cancelled);
        if (cancelled || type->EditValue(LONG_PTR(browser_.Window()), row->property.Get(), 1, 0, &rect) == S_OK)
            return;
        LONG count = 0;
        type->GetPopupCount(&count);
        std::vector<CLSID> pages;
        // Each pop-up description names one property page by its CLSID. One that is missing or
        // does not parse is skipped, and the rest keep their order.
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdPopupInfo> popup;
            CBstr clsid;
            CLSID page{};
            if (SUCCEEDED(type->GetPopup(i, popup.put())) && popup && SUCCEEDED(popup->get_CLSID(clsid.put())) &&
                clsid.Get() && SUCCEEDED(CLSIDFromString(clsid.Get(), &page)))
                pages.push_back(page);
        }
        ComPtr<IUnknown> source;
        if (pages.empty() || FAILED(row->property->get_SourceObject(source.put())) || !source)
            return;
        LONG id = 0;
        BestEffort(row->property->get_ID(&id));
        // The parameters only point to this array and to pages, so both must live until
        // PromptPropertyFrame returns.
        IUnknown* objects[1] = {source.Get()};
        OCPFIPARAMS params{sizeof(params)};
        params.hWndOwner = browser_.Window();
        params.cObjects = 1;
        params.lplpUnk = objects;
        params.cPages = ULONG(pages.size());
        params.lpPages = pages.data();
        params.lcid = 0x400;
        params.dispidInitialProperty = id;
        PromptPropertyFrame(&params);
        return;
    }
    default:
        return;
    }
}

// Lines the pop-up up with the row's right edge, just below it, then moves it into the monitor's
// work area. Without monitor information the first place is used as it is.
RECT CInPlaceEditors::DropDownPlace(const RECT& row, SIZE size) noexcept
{
    RECT place{row.right - size.cx, row.bottom, row.right, row.bottom + size.cy};
    MONITORINFO info{sizeof(info)};
    if (!GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &info))
        return place;
    const RECT& work = info.rcWork;
    if (place.left < work.left)
        OffsetRect(&place, work.left - place.left, 0);
    else if (place.right > work.right)
        OffsetRect(&place, work.right - place.right, 0);
    if (place.top < work.top)
        OffsetRect(&place, 0, work.top - place.top);
    // Too low means moving above the row. For a row from 980 to 1000, a height of 200 and a work
    // area ending at 1040, the bottom of 1200 moves by 980 - 1200 = -220, giving 780 to 980.
    if (place.bottom > work.bottom)
        OffsetRect(&place, 0, row.top - place.bottom);
    return place;
}

// Adds tabs and sinks to those already there, so the drop-down has to be emptied first; OpenEditor
// does that through HideDropDown.
void CInPlaceEditors::OpenDropDown(CListRow& row, IQdPropertyType* type) noexcept
{
    if (!tab_ || !dropDown_)
        return;
    savedValue_ = CVariant();
    // The value at opening serves twice: each control starts from it, and Escape writes it back.
    VariantCopy(savedValue_.put(), &row.value.Get());
    ComPtr<IQdCollection> options;
    if (row.property)
        BestEffort(row.property->get_Enums(options.put()));
    LONG optionCount = 0;
    // The property's own list of choices wins. The type's list is used when the property has none
    // or an empty one, and so the count is read again below.
    if (!options || FAILED(options->get_Count(&optionCount)) || optionCount == 0) {
        options = nullptr;
        BestEffort(type->get_Enums(options.put()));
    }
    if (options)
        BestEffort(options->get_Count(&optionCount));
    SIZE size{kDropDownStart, kDropDownStart};
    LONG count = 0;
    type->GetDropDownCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdDropDownInfo> info;
        if (FAILED(type->GetDropDown(i, info.put())) || !info)
            continue;
        CBstr name, clsid, eventName, hideEvent;
        BestEffort(info->get_Name(name.put()));
        BestEffort(info->get_CLSID(clsid.put()));
        BestEffort(info->get_EventName(eventName.put()));
        BestEffort(info->get_HideEvent(hideEvent.put()));
        ComPtr<IDispatch> control;
        tab_->AddTab(name.Get(), clsid.Get(), control.put());
        // A description whose control could not be created is passed over, and the remaining tabs
        // are still built.
        if (!control)
            continue;
        LONG values = 0;
        info->GetValueCount(&values);
        for (LONG v = 0; v < values; ++v) {
            ComPtr<IQdControlValue> value;
            CBstr valueName;
            CVariant valueData;
            if (SUCCEEDED(info->GetValue(v, value.put())) && value && SUCCEEDED(value->get_Name(valueName.put())) &&
                SUCCEEDED(value->get_Value(valueData.put())))
                PutByName(control.Get(), valueName.Get(), valueData.Get());
        }
        if (options && optionCount > 0) {
            // Borrows the pointer held by options without adding a reference, so this VARIANT must
            // not be cleared. It is valid as long as options is.
            VARIANT collection;
            V_VT(&collection) = VT_DISPATCH;
            V_DISPATCH(&collection) = options.Get();
            CBstr enumsName(SysAllocString(L"Enums"));
            PutByName(control.Get(), enumsName.Get(), collection);
        }
        const DISPID eventId = DispidOf(control.Get(), eventName.Get());
        const DISPID hideId = DispidOf(control.Get(), hideEvent.Get());
        // A picture goes to the preview by reference: that is the only way
        // its Picture takes one.
        if (eventId != -1)
            PutById(control.Get(), eventId, savedValue_.Get());
        // Connected after the starting value was put, so that put does not come back to
        // OnPropertyChanged as a choice by the user.
        ComPtr<CPropertyNotifySink> sink;
        sink.Attach(CPropertyNotifySink::Create(this, eventId));
        if (sink) {
            // The hide property's DISPID travels with the sink, since each tab's control can have
            // a different one. -1 means that the control has none.
            sink->SetExtra(hideId);
            sinks_.push_back(sink);
            sink->Connect(control.Get());
        }
    }
    RECT rowRect = browser_.ListRowRect(browser_.Rows().IndexOf(&row));
    // Two points, the rectangle's corners, go from list to screen coordinates, which DropDownPlace
    // and a pop-up window need.
    MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&rowRect), 2);
    const RECT place = DropDownPlace(rowRect, size);
    SetWindowPos(dropDown_, HWND_TOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CInPlaceEditors::ReleaseSinks() noexcept
{
    std::vector<ComPtr<CPropertyNotifySink>> sinks;
    // Swapped out first, so a call that comes back in while a sink disconnects finds sinks_
    // already empty and does not release the same sinks twice.
    sinks.swap(sinks_);
    for (const auto& sink : sinks) {
        sink->DetachOwner();
        sink->Disconnect();
    }
}

bool CInPlaceEditors::HideDropDown() noexcept
{
    ReleaseSinks();
    // Read before the window is hidden, as the answer would be false afterwards. OpenEditor needs
    // it to tell closing from opening.
    const bool shown = DropDownOpen();
    if (dropDown_)
        ShowWindow(dropDown_, SW_HIDE);
    if (tab_)
        tab_->RemoveAll();
    savedValue_ = CVariant();
    return shown;
}

void CInPlaceEditors::OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept
{
    CListRow* row = browser_.SelectedRow();
    if (!object || !row || !row->property || !row->type)
        return;
    CVariant value;
    DISPPARAMS none{};
    // The notification carries only the DISPID, so the new value is read back from the control
    // that sent it.
    if (FAILED(object->Invoke(id, IID_NULL, 0x800, DISPATCH_PROPERTYGET, &none, value.put(), nullptr, nullptr)))
        return;
    const DISPID hideId = sink ? sink->Extra() : -1;
    const VARTYPE vt = V_VT(&value.Get());
    ComPtr<IQdPropertyType> chosen;
    // On a variant row, an object that is itself a property type means the user chose a type, not
    // a value. The row's type changes, the property is not written, and a reselect is posted.
    if (row->variantButton && (vt == VT_DISPATCH || vt == VT_UNKNOWN) && V_UNKNOWN(&value.Get()) &&
        SUCCEEDED(V_UNKNOWN(&value.Get())->QueryInterface(__uuidof(IQdPropertyType), chosen.put_void())) && chosen) {
        row->type = chosen;
        PostMessageW(browser_.Window(), kReselectMessage, 0, 0);
    } else {
        CVariant formatted;
        // The type first shapes the control's value for this property; if it fails, the property
        // keeps its value.
        if (SUCCEEDED(row->type->GetFormattedValue(row->property.Get(), &value.Get(), formatted.put()))) {
            ComPtr<IQdProperty> property = row->property;
            BestEffort(property->put_Value(formatted.Get()));
        }
    }
    // A change of the hide property also closes the drop-down. This is posted because the control
    // is still inside its notification and closing removes its tab.
    if (hideId != -1 && id == hideId)
        PostMessageW(browser_.Window(), kHideDropDownMessage, 0, 0);
}

void CInPlaceEditors::OnSpin(HWND spin, int delta) noexcept
{
    CListRow* row = browser_.SelectedRow();
    if (!row || !row->property || !row->type)
        return;
    // The spins keep the default range of an up-down control, which runs from 100 down to 0, so
    // the up arrow sends delta -1. Negated, it becomes a step of +1.
    const LONG increment = -delta;
    // Continues the numbering of OpenEditor, where 0 is the drop-down and 1 the pop-up. The event
    // and EditValue get the same number.
    const LONG button = spin == spins_[0] ? 2 : 3;
    bool cancelled = false;
    browser_.RaiseBeforeEdit(*row, button, increment, &cancelled);
    if (cancelled)
        return;
    RECT rect = browser_.ListRowRect(browser_.Rows().IndexOf(row));
    ComPtr<IQdPropertyType> type = row->type;
    ComPtr<IQdProperty> property = row->property;
    // The type may handle the step itself and answer S_OK; otherwise IncrementValue changes the
    // property.
    if (type->EditValue(LONG_PTR(browser_.Window()), property.Get(), button, increment, &rect) != S_OK)
        type->IncrementValue(property.Get(), increment);
}

void CInPlaceEditors::DrawButton(const DRAWITEMSTRUCT& item) noexcept
{
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const UINT state = pushed ? (kButtonPushed | kButtonFlat) : 0;
    // The variant button gets no glyph; it is marked by the yellow ellipse drawn below.
    const int glyph = item.CtlID == kDropDownButton ? kGlyphDropDown : item.CtlID == kPopupButton ? kGlyphEllipsis : 0;
    PaintPushButton(item.hDC, item.rcItem, glyph, state);
    if (item.CtlID == kVariantButton) {
        const LONG width = item.rcItem.right - item.rcItem.left;
        const LONG height = item.rcItem.bottom - item.rcItem.top;
        // Declared before useBrush, so it is destroyed after it and the brush outlives its
        // selection into the device context.
        const CGdiObject<HBRUSH> yellow(CreateSolidBrush(RGB(255, 255, 0)));
        const CSelectObject useBrush(item.hDC, yellow.Get());
        Ellipse(item.hDC, item.rcItem.left + width / 4, item.rcItem.top + height / 4, item.rcItem.right - width / 4,
                item.rcItem.bottom - height / 4);
    }
}

// True means the message was used and result is set; on false the result is left untouched for the
// caller's own handling.
bool CInPlaceEditors::OnListMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept
{
    switch (message) {
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || item->CtlType != ODT_BUTTON)
            return false;
        DrawButton(*item);
        *result = TRUE;
        return true;
    }
    case WM_COMMAND:
        // Notification code 0 is BN_CLICKED, and a nonzero lParam shows that a control sent it,
        // not a menu.
        if (HIWORD(wParam) == 0 && lParam && LOWORD(wParam) >= 1 && LOWORD(wParam) <= 3) {
            OpenEditor(LOWORD(wParam));
            *result = 0;
            return true;
        }
        return false;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Only the NMHDR part may be read until the code is known, since other notifications need
        // not carry an NMUPDOWN.
        if (!header || header->hdr.code != UDN_DELTAPOS)
            return false;
        OnSpin(header->hdr.hwndFrom, header->iDelta);
        *result = 0;
        return true;
    }
    // A read-only edit box asks for its colours with WM_CTLCOLORSTATIC, an editable one with
    // WM_CTLCOLOREDIT, so both are answered, but only for this box.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (HWND(lParam) != edit_)
            return false;
        *result = ColorEditBox(HDC(wParam));
        return true;
    default:
        return false;
    }
}

bool CInPlaceEditors::TranslateKey(UINT key, bool inEditBox, HWND typedInto) noexcept
{
    // The open drop-down's tab host sees the key first: its window answers
    // 0 for a key it used.
    if (DropDownOpen() && tabHost_ && tabHost_->ControlWindow() &&
        SendMessageW(tabHost_->ControlWindow(), WM_KEYDOWN, key, 0) == 0)
        return true;
    if (browser_.OnEditingKey(key))
        return true;
    // Left and Right move the caret of a shown edit box and are left to its
    // own dispatch. Home and End typed into the box move its caret too; the
    // list keeps them for its first and last row when they are typed there.
    const bool sideways = key == VK_LEFT || key == VK_RIGHT;
    const bool typedInBox = EditBoxShown() && (inEditBox || (typedInto && typedInto == edit_));
    // Home typed into the box skips the list and is left to the box. Home typed in the list while
    // the box is shown is offered to OnListKey first.
    const bool caretKey = (sideways && EditBoxShown()) || ((key == VK_HOME || key == VK_END) && typedInBox);
    if (!caretKey && browser_.OnListKey(key))
        return true;
    // A key typed elsewhere is handed on to the box. That runs EditProcedure, which calls back
    // here with inEditBox set, and the flag stops the key from being sent again.
    if (!inEditBox && !sideways && EditBoxShown())
        return SendMessageW(edit_, WM_KEYDOWN, key, 0) == 0;
    return false;
}

void CInPlaceEditors::OnFocusChange(UINT message, HWND other, HWND) noexcept
{
    // The selected row is redrawn when focus arrives and when it leaves; only a loss can end the
    // edit.
    if (CListRow* row = browser_.SelectedRow())
        browser_.InvalidateListRow(row);
    if (message == WM_KILLFOCUS)
        OnFocusLeft(other);
}

void CInPlaceEditors::OnFocusLeft(HWND to) noexcept
{
    // Focus that stays in the browser, its children or the pop-up has not left. A null window, as
    // when another program takes over, counts as leaving and commits.
    if (to && (to == browser_.Window() || IsChild(browser_.Window(), to) || OwnsWindow(to)))
        return;
    browser_.CommitEdit();
    if (browser_.Window())
        PostMessageW(browser_.Window(), kHideDropDownMessage, 0, 0);
}

LRESULT CALLBACK CInPlaceEditors::EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR data)
{
    auto* self = reinterpret_cast<CInPlaceEditors*>(data);
    switch (message) {
    case WM_KEYDOWN:
        if (self->TranslateKey(UINT(wParam), true))
            return 0;
        break;
    case WM_CHAR:
        // Enter and Escape were handled as keys: no beep.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;
        // Ctrl+Z types the box's own undo.
        if (wParam == 0x1A) {
            // The box has to carry out its undo first, because ForgetUndoneTyping compares the
            // text that results from it.
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            self->ForgetUndoneTyping();
            return result;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        self->OnFocusChange(message, HWND(wParam), window);
        break;
    case WM_GETDLGCODE:
        // Asks a dialog for all keys, so that Enter, Escape, Tab and the arrows reach WM_KEYDOWN
        // here instead of moving the dialog's focus.
        return DLGC_WANTALLKEYS | DefSubclassProc(window, message, wParam, lParam);
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK CInPlaceEditors::EditorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                  DWORD_PTR data)
{
    auto* self = reinterpret_cast<CInPlaceEditors*>(data);
    switch (message) {
    // Reports the background as erased, so the button or spin is not filled before it paints,
    // which would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        self->OnFocusChange(message, HWND(wParam), window);
        break;
    case WM_KEYDOWN:
        // Called without inEditBox, so a key pressed on a button or spin can still be passed on to
        // a shown edit box.
        if (self->TranslateKey(UINT(wParam)))
            return 0;
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK CInPlaceEditors::DropDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                    DWORD_PTR data)
{
    auto* self = reinterpret_cast<CInPlaceEditors*>(data);
    switch (message) {
    case WM_SIZE:
        // The tab host fills the pop-up.
        if (self->tabHost_) {
            const RECT client{0, 0, LOWORD(lParam), HIWORD(lParam)};
            self->tabHost_->OnPosRectChange(&client);
        }
        break;
    // The pop-up can be destroyed along with its owner before Destroy runs, so the sinks are
    // released here as well; a second release finds none.
    case WM_DESTROY:
        self->ReleaseSinks();
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void CInPlaceEditors::ShowTooltip(const RECT& onScreen, const std::wstring& text) noexcept
{
    if (!tooltip_)
        return;
    // Longer labels are cut to 1023 characters. The text is kept here because painting happens
    // later, in TooltipProcedure.
    tooltipText_ = text.substr(0, 1023);
    SetWindowPos(tooltip_, HWND_TOPMOST, onScreen.left, onScreen.top, onScreen.right - onScreen.left,
                 onScreen.bottom - onScreen.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // New text in a window of unchanged size and place would not be repainted by SetWindowPos
    // alone.
    InvalidateRect(tooltip_, nullptr, TRUE);
}

void CInPlaceEditors::HideTooltip() noexcept
{
    if (tooltip_ && IsWindowVisible(tooltip_))
        ShowWindow(tooltip_, SW_HIDE);
}

LRESULT CALLBACK CInPlaceEditors::TooltipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                   DWORD_PTR data)
{
    auto* self = reinterpret_cast<CInPlaceEditors*>(data);
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // A caller may pass its own device context in wParam. BeginPaint is then skipped, and
        // EndPaint below has to be skipped under the same condition.
        const HDC dc = wParam ? HDC(wParam) : BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
        const CSelectObject font(dc, self->browser_.ListFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        InflateRect(&client, -3, -3);
        // DT_NOPREFIX shows an ampersand in a label as it is instead of underlining the next
        // character.
        DrawTextW(dc, self->tooltipText_.c_str(), int(self->tooltipText_.size()), &client,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (!wParam)
            EndPaint(window, &paint);
        return 0;
    }
    // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace kinovane::properties
