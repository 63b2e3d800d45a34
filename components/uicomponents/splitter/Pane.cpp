/*
 * Runs one pane of the splitter: its hosted control or borrowed window, its header with buttons,
 * and its place in the splitter or in a floating window. Show, Open, Popup and the restoring of a
 * record go through ChangeState, which asks the site, changes the windows, tells the parent and
 * reports the result. Geometry follows floating_ and not the kFloating bit: with a floating
 * window, header and buttons are measured from its top left corner, otherwise in the splitter's
 * client area. Drawing positions and hit tests share ButtonRect, and mouse input on the floating
 * window is handled in FloatingMessage.
 */
#include "Pane.h"
#include "ControlEvents.h"
#include "FocusWatch.h"
#include "PaneButton.h"
#include "TabPane.h"
#include "../SharedResources.h"
#include "com/BestEffort.h"
#include "com/HeldReference.h"

#include <commctrl.h>
#include <algorithm>
#include <new>

namespace kinovane {

// Null when memory runs out; nothing is thrown.
CPane* CPane::Create(ISplitterSite* site, LONG id) noexcept
{
    auto* pane = new (std::nothrow) CPane;
    if (pane) {
        pane->site_ = site;
        pane->id_ = id;
    }
    return pane;
}

CPane::CPane() noexcept = default;

CPane::~CPane()
{
    ReleaseContents();
    SysFreeString(clsid_);
    SysFreeString(caption_);
}

void CPane::ReleaseContents() noexcept
{
    // ChangeState refuses to end floating on a locked pane, so the lock goes first.
    locked_ = false;
    ChangeState(kShown, false, false);
    ChangeState(kFloating, false, false);
    // Needed even after the state change, since the site may have refused that. It must also come
    // before DetachControl, because it uses window_ to move the content out of the floating
    // window.
    DestroyFloatingWindow();
    RemoveAllButtons();
    DisconnectControlEvents();
    DetachControl();
    // DetachControl has already cleared window_ if it belonged to a host; what is left here is a
    // window set through put_WindowHandle.
    UnwatchFocus(window_);
}

void CPane::SetParentNode(CContainerNode* parent) noexcept
{
    parent_ = parent;
    // A pane marked kRemoved that loses its parent is hidden and docked. The lock is lifted first,
    // or the floating part would be refused. No update is asked for, as there is no parent left to
    // lay out.
    if (!parent && (visibleState_ & kRemoved)) {
        locked_ = false;
        ChangeState(kShown, false, false);
        ChangeState(kFloating, false, false);
    }
}

// --------------------------------------------------------------- hosting

void CPane::DetachControl() noexcept
{
    control_ = nullptr;
    if (host_) {
        // The host lets go of its control before its reference is dropped. window_ is cleared only
        // here, inside the test for a host, so a window set from outside survives this call.
        host_->DetachControl();
        ReleaseReference(host_);
        host_ = nullptr;
        window_ = nullptr;
    }
}

STDMETHODIMP CPane::get_CLSID(BSTR* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = clsid_ ? SysAllocStringLen(clsid_, SysStringLen(clsid_)) : nullptr;
    return S_OK;
}

// Replaces the hosted control. The old sinks and control go first, then a new host creates the
// control as a child of the splitter window. The class ID is kept and S_OK returned even if there
// is no site or the creation fails; the pane is then just empty. A null value only clears.
STDMETHODIMP CPane::put_CLSID(BSTR value) noexcept
{
    DisconnectControlEvents();
    SysFreeString(clsid_);
    clsid_ = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
    DetachControl();
    if (!value || !site_)
        return S_OK;
    if (FAILED(CControlHost::CreateInstance(&host_)))
        return S_OK;
    // The 5 by 5 size is only a start; ArrangeContents gives the control its real place below.
    if (FAILED(CreateHostedControl(host_, site_->GetWindow(), static_cast<IQdPane*>(this), value, 0, 0, 5, 5,
                                   control_.put(), TRUE))) {
        DetachControl(); // the pane stays empty
        return S_OK;
    }
    window_ = host_->ControlWindow();
    // controlEvents_ outlives the control it was set for, so a replacement is connected without
    // being asked again.
    if (controlEvents_)
        ConnectControlEvents();
    ArrangeContents(Width(), Height());
    return S_OK;
}

STDMETHODIMP CPane::get_Control(IDispatch** control) noexcept
{
    if (!control)
        return E_POINTER;
    *control = control_.CopyOut();
    return S_OK;
}

STDMETHODIMP CPane::putref_Control(IDispatch* control) noexcept
{
    control_ = ComPtr<IDispatch>(control);
    return S_OK;
}

STDMETHODIMP CPane::put_WindowHandle(HWND value) noexcept
{
    // A pane has either a hosted control or a borrowed window, so the control is removed first.
    // The focus watch then moves from the earlier window to the new one.
    put_CLSID(nullptr);
    UnwatchFocus(window_);
    window_ = value;
    WatchFocus(this, window_);
    return S_OK;
}

STDMETHODIMP CPane::get_WindowHandle(HWND* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = window_;
    return S_OK;
}

void CPane::FocusArrived(HWND lost) noexcept
{
    // The second pane is the one WatchingPane finds for the window that lost the focus.
    if (site_)
        site_->FireFocusChange(this, WatchingPane(lost));
}

CPane* CPane::FocusPane() noexcept
{
    HWND focus = GetFocus();
    // The focus usually sits on a child deep inside the content, so descendants count as well as
    // the window itself. GetFocus knows only windows of the calling thread's input queue.
    if (focus && window_ && (focus == window_ || IsChild(window_, focus)))
        return this;
    return nullptr;
}

STDMETHODIMP CPane::get_ControlEvents(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = controlEvents_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CPane::put_ControlEvents(VARIANT_BOOL value) noexcept
{
    const bool on = value != VARIANT_FALSE;
    if (on == controlEvents_)
        return S_OK;
    // The wish is stored even while no control exists; put_CLSID acts on it once one has been
    // created.
    controlEvents_ = on;
    if (on)
        ConnectControlEvents();
    else
        DisconnectControlEvents();
    return S_OK;
}

void CPane::ConnectControlEvents() noexcept
{
    // Old sinks go first, or a second call would leave two sets connected and deliver each event
    // twice.
    DisconnectControlEvents();
    if (control_)
        sinks_ = ConnectEventSinks(this, control_.Get());
}

void CPane::DisconnectControlEvents() noexcept
{
    DisconnectEventSinks(sinks_);
}

// ------------------------------------------------------------ properties

#define KINOVANE_PANE_GET(Name, Type, field)                                                                           \
    STDMETHODIMP CPane::get_##Name(Type* value) noexcept                                                               \
    {                                                                                                                  \
        if (!value)                                                                                                    \
            return E_POINTER;                                                                                          \
        *value = field;                                                                                                \
        return S_OK;                                                                                                   \
    }

KINOVANE_PANE_GET(HeaderSize, LONG, headerSize_)
KINOVANE_PANE_GET(Appearance, short, appearance_)
KINOVANE_PANE_GET(HeaderAppearance, short, headerAppearance_)
KINOVANE_PANE_GET(TextColor, OLE_COLOR, textColor_)
KINOVANE_PANE_GET(BackColor, OLE_COLOR, backColor_)
KINOVANE_PANE_GET(HeaderStyle, short, headerStyle_)
KINOVANE_PANE_GET(HeaderPosition, short, headerPosition_)
KINOVANE_PANE_GET(ID, LONG, id_)

// Sizes change the layout; colours and styles only the picture.
#define KINOVANE_PANE_PUT_LAYOUT(Name, Type, field)                                                                    \
    STDMETHODIMP CPane::put_##Name(Type value) noexcept                                                                \
    {                                                                                                                  \
        if (field != value) {                                                                                          \
            field = value;                                                                                             \
            UpdateSize();                                                                                              \
            Invalidate();                                                                                              \
        }                                                                                                              \
        return S_OK;                                                                                                   \
    }
#define KINOVANE_PANE_PUT_LOOK(Name, Type, field)                                                                      \
    STDMETHODIMP CPane::put_##Name(Type value) noexcept                                                                \
    {                                                                                                                  \
        if (field != value) {                                                                                          \
            field = value;                                                                                             \
            Invalidate();                                                                                              \
        }                                                                                                              \
        return S_OK;                                                                                                   \
    }

KINOVANE_PANE_PUT_LAYOUT(HeaderSize, LONG, headerSize_)
KINOVANE_PANE_PUT_LAYOUT(Appearance, short, appearance_)
KINOVANE_PANE_PUT_LAYOUT(HeaderAppearance, short, headerAppearance_)
KINOVANE_PANE_PUT_LOOK(TextColor, OLE_COLOR, textColor_)
KINOVANE_PANE_PUT_LOOK(BackColor, OLE_COLOR, backColor_)
KINOVANE_PANE_PUT_LOOK(HeaderStyle, short, headerStyle_)
KINOVANE_PANE_PUT_LOOK(HeaderPosition, short, headerPosition_)

STDMETHODIMP CPane::get_Caption(BSTR* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = caption_ ? SysAllocStringLen(caption_, SysStringLen(caption_)) : nullptr;
    return S_OK;
}

STDMETHODIMP CPane::put_Caption(BSTR value) noexcept
{
    SysFreeString(caption_);
    caption_ = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
    // The caption appears as the floating window's title and in the docked header, so both are
    // refreshed. A null string becomes an empty title.
    if (floating_)
        SetWindowTextW(floating_, caption_ ? caption_ : L"");
    if (site_ && site_->GetWindow())
        InvalidateRect(site_->GetWindow(), nullptr, FALSE);
    return S_OK;
}

STDMETHODIMP CPane::get_Icon(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = icon_.CopyOut();
    return S_OK;
}

STDMETHODIMP CPane::putref_Icon(IPictureDisp* picture) noexcept
{
    if (icon_.Get() != picture) {
        icon_ = ComPtr<IPictureDisp>(picture);
        if (site_ && site_->GetWindow())
            InvalidateRect(site_->GetWindow(), nullptr, FALSE);
    }
    return S_OK;
}

STDMETHODIMP CPane::get_LockState(VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = locked_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CPane::put_LockState(VARIANT_BOOL value) noexcept
{
    const bool locked = value != VARIANT_FALSE;
    if (locked == locked_)
        return S_OK;
    locked_ = locked;
    // Keeps bit 4 of every lock button in step with locked_, whoever changed the lock.
    for (CPaneButton* button : buttons_) {
        if (button->Id() == kLockButton)
            button->SetState(4, locked ? 4 : 0);
    }
    return S_OK;
}

// ------------------------------------------------------- visible state

STDMETHODIMP CPane::Show(VARIANT_BOOL show, VARIANT_BOOL update) noexcept
{
    return ChangeState(kShown, show != VARIANT_FALSE, update != VARIANT_FALSE);
}

STDMETHODIMP CPane::Open(VARIANT_BOOL open, VARIANT_BOOL update) noexcept
{
    return ChangeState(kOpen, open != VARIANT_FALSE, update != VARIANT_FALSE);
}

STDMETHODIMP CPane::Popup(VARIANT_BOOL popup, VARIANT_BOOL update) noexcept
{
    return ChangeState(kFloating, popup != VARIANT_FALSE, update != VARIANT_FALSE);
}

// Sets or clears one bit of visibleState_. A change that is already in place does nothing and
// fires no events. A refusal, by the lock, by a missing site for floating or by the site's
// handler, also returns S_OK, so a caller must look at the state to learn whether the change took
// place.
HRESULT CPane::ChangeState(short bit, bool set, bool update) noexcept
{
    const short oldState = visibleState_;
    if (((oldState & bit) != 0) == set)
        return S_OK;
    if (bit == kFloating && (locked_ || !site_))
        return S_OK;
    const short newState = static_cast<short>(set ? oldState | bit : oldState & ~bit);
    if (site_ && !site_->FireBeforeVisibleStateChange(this, newState, oldState))
        return S_OK;
    // Handlers and window messages below may drop the last outside reference; this one keeps the
    // pane alive until the method returns.
    ComPtr<IUnknown> keep(static_cast<IQdPane*>(this));
    visibleState_ = newState;
    if (bit == kFloating)
        ApplyFloating(set);
    else
        ApplyShow((visibleState_ & (kShown | kOpen)) == (kShown | kOpen));
    // With update false the parent is not told and no layout runs; ApplyRecord and ReleaseContents
    // use that to change several bits without a layout after each.
    if (update && parent_) {
        parent_->OnVisibleStateChanged(this, newState, oldState);
        UpdateSize();
    }
    // ApplyFloating hides the content while it changes parents, so it has to be shown again, after
    // the layout above has given it its place.
    if (bit == kFloating && window_ && (visibleState_ & (kShown | kOpen)) == (kShown | kOpen))
        ShowWindow(window_, SW_SHOWNA);
    if (site_)
        site_->FireVisibleStateChange(this, newState, oldState);
    return S_OK;
}

void CPane::ApplyShow(bool show) noexcept
{
    if (!window_ && !floating_)
        return;
    if (show) {
        // SW_SHOWNA shows a window without activating it. Content is shown before its floating
        // frame and hidden after it, so the frame doesn't appear empty.
        if (window_)
            ShowWindow(window_, SW_SHOWNA);
        if (floating_)
            ShowWindow(floating_, SW_SHOWNA);
    } else {
        if (floating_)
            ShowWindow(floating_, SW_HIDE);
        if (window_)
            ShowWindow(window_, SW_HIDE);
    }
}

void CPane::DestroyFloatingWindow() noexcept
{
    if (HWND floating = floating_) {
        // Cleared before the window goes, so messages sent during SetParent and DestroyWindow
        // already find the pane docked.
        floating_ = nullptr;
        // DestroyWindow takes child windows with it, so the content is first moved back to the
        // splitter.
        if (window_ && GetParent(window_) == floating && site_ && site_->GetWindow())
            SetParent(window_, site_->GetWindow());
        DestroyWindow(floating);
    }
}

// Moves the content between the splitter and a new floating window. Without a splitter window
// nothing happens here, although the caller has already set the bit. Both directions begin by
// returning the content to the splitter and destroying any earlier floating window, so there is at
// most one.
void CPane::ApplyFloating(bool floating) noexcept
{
    HWND splitter = site_ ? site_->GetWindow() : nullptr;
    if (!splitter)
        return;
    if (window_) {
        SetParent(window_, splitter);
        ShowWindow(window_, SW_HIDE);
    }
    DestroyFloatingWindow();
    if (!floating)
        return;
    // An empty rectangle means the pane has no floating place yet. It then floats where its
    // content stands on the screen, with the top raised by a small caption's height to make room
    // for the title. Without content it starts as 250 by 250 at the screen's origin.
    if (IsRectEmpty(&popupRect_)) {
        if (window_) {
            GetWindowRect(window_, &popupRect_);
            popupRect_.top -= GetSystemMetrics(SM_CYSMCAPTION);
        } else {
            popupRect_ = RECT{0, 0, 250, 250};
        }
    }
    // As a popup the window is owned by the splitter, not clipped by it: it stays above the
    // splitter and is destroyed with it. It starts hidden, because WS_VISIBLE is not given.
    floating_ = CreateWindowExW(WS_EX_TOOLWINDOW, kDummyWindowClass, caption_ ? caption_ : L"",
                                WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME,
                                popupRect_.left, popupRect_.top, popupRect_.right - popupRect_.left,
                                popupRect_.bottom - popupRect_.top, splitter, nullptr,
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(splitter, GWLP_HINSTANCE)), nullptr);
    if (!floating_)
        return;
    HandFloatingWindowTo(this, floating_);
    if (window_) {
        SetParent(window_, floating_);
        RECT client{};
        GetClientRect(floating_, &client);
        PlaceHostedWindow(client);
    }
    if (visibleState_ & kShown)
        ShowWindow(floating_, SW_SHOWNORMAL);
}

STDMETHODIMP CPane::GetPopupRect(LONG* x, LONG* y, LONG* width, LONG* height) noexcept
{
    // The live window is the truth while floating; the stored rectangle serves when docked. Each
    // out pointer may be null.
    if (floating_)
        GetWindowRect(floating_, &popupRect_);
    if (x)
        *x = popupRect_.left;
    if (y)
        *y = popupRect_.top;
    if (width)
        *width = popupRect_.right - popupRect_.left;
    if (height)
        *height = popupRect_.bottom - popupRect_.top;
    return S_OK;
}

STDMETHODIMP CPane::SetPopupRect(LONG x, LONG y, LONG width, LONG height) noexcept
{
    // Kept for the next time the pane floats when it is docked now. A width or height of 0 makes
    // the rectangle empty, so ApplyFloating will choose a place itself.
    popupRect_ = RECT{x, y, x + width, y + height};
    if (floating_)
        MoveWindow(floating_, x, y, width, height, TRUE);
    return S_OK;
}

STDMETHODIMP CPane::SetFocus() noexcept
{
    // In a tab pane this pane may be behind another tab, and a hidden window is no use for the
    // focus, so its tab is activated first.
    if (parent_ && parent_->Kind() == kKindTabPane)
        static_cast<CTabPane*>(parent_)->Activate(this);
    if (IsWindow(window_))
        ::SetFocus(window_);
    return S_OK;
}

// -------------------------------------------------------------- buttons

STDMETHODIMP CPane::OnButtonClick(IQdPaneButton* button) noexcept
{
    CPaneButton* clicked = PaneButtonFrom(button);
    if (!clicked)
        return E_INVALIDARG;
    // A handler may remove the button from the pane; this reference keeps it valid for
    // RedrawButton.
    ComPtr<IQdPaneButton> keep(clicked);
    // Lock and close buttons are handled by the pane itself and raise no click event; other IDs
    // are left to the site.
    if (clicked->Id() == kLockButton)
        put_LockState(locked_ ? VARIANT_FALSE : VARIANT_TRUE);
    else if (clicked->Id() == kCloseButton)
        ChangeState(kOpen, false, true);
    else if (site_)
        site_->FireButtonClick(this, clicked);
    RedrawButton(clicked);
    return S_OK;
}

// Creates a button, dresses the lock and close buttons with shared pictures and appends it.
// buttons_ keeps the first reference and the caller, if it passed a pointer, gets another.
STDMETHODIMP CPane::AddButton(LONG id, IQdPaneButton** button) noexcept
{
    if (button)
        *button = nullptr;
    CPaneButton* made = CPaneButton::Create(this, id);
    if (!made)
        return E_FAIL;
    ComPtr<IPictureDisp> picture;
    if (id == kCloseButton) {
        GetSharedPicture(0, picture.put());
        made->SetImage(0, picture.Get());
        made->SetImage(1, picture.Get());
    } else if (id == kLockButton) {
        BestEffort(made->put_Toggle(VARIANT_TRUE));
        GetSharedPicture(1, picture.put());
        made->SetImage(0, picture.Get());
        GetSharedPicture(2, picture.put());
        made->SetImage(1, picture.Get());
        // A lock button added to a locked pane must start with bit 4 set, since put_LockState
        // touches buttons only when the lock changes.
        if (locked_)
            made->SetFields(id, 4, true);
    }
    // push_back can throw when memory runs out, and nothing may leave a noexcept method. The
    // button is then cut from its owner before its reference is given up.
    try {
        buttons_.push_back(made);
    } catch (...) {
        made->ForgetOwner();
        ReleaseReference(made);
        return E_FAIL;
    }
    if (button)
        *button = NewReference(made);
    RedrawButton(made);
    return S_OK;
}

STDMETHODIMP CPane::RemoveButton(LONG index) noexcept
{
    if (index < 0 || index >= static_cast<LONG>(buttons_.size()))
        return E_INVALIDARG;
    CPaneButton* button = buttons_[index];
    // RedrawButton finds the box by the button's place in buttons_, so it must run before the
    // erase.
    RedrawButton(button);
    buttons_.erase(buttons_.begin() + index);
    // The mouse handlers use pressed_ without a reference of their own, so it must not outlast the
    // button's place in the list.
    if (pressed_ == button)
        pressed_ = nullptr;
    // Others may still hold the button after this release, so its link back to the pane is cut
    // first.
    button->ForgetOwner();
    ReleaseReference(button);
    return S_OK;
}

STDMETHODIMP CPane::GetButton(LONG index, IQdPaneButton** button) noexcept
{
    if (!button)
        return E_POINTER;
    *button = nullptr;
    if (index < 0 || index >= static_cast<LONG>(buttons_.size()))
        return E_INVALIDARG;
    *button = NewReference(buttons_[index]);
    return S_OK;
}

STDMETHODIMP CPane::get_ButtonCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(buttons_.size());
    return S_OK;
}

STDMETHODIMP CPane::GetButtonFromPoint(LONG x, LONG y, IQdPaneButton** button) noexcept
{
    if (!button)
        return E_POINTER;
    *button = nullptr;
    *button = NewReference(ButtonAt(POINT{x, y}));
    return S_OK;
}

STDMETHODIMP CPane::RemoveAllButtons() noexcept
{
    std::vector<CPaneButton*> buttons;
    // The list is emptied before any button is released, so code reached from a release sees no
    // half-removed buttons.
    buttons.swap(buttons_);
    pressed_ = nullptr;
    for (CPaneButton* button : buttons) {
        button->ForgetOwner();
        ReleaseReference(button);
    }
    return S_OK;
}

CPaneButton* CPane::ButtonAt(POINT point) noexcept
{
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const RECT box = ButtonRect(static_cast<int>(i));
        if (PtInRect(&box, point))
            return buttons_[i];
    }
    return nullptr;
}

void CPane::RedrawButton(CPaneButton* button) noexcept
{
    if (floating_) {
        // Buttons of a floating pane lie in the window's frame, outside its client area, so the
        // frame is redrawn as a whole. RDW_FRAME takes effect only together with RDW_INVALIDATE.
        RedrawWindow(floating_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return;
    }
    if (!site_ || !site_->GetWindow())
        return;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] == button) {
            const RECT box = ButtonRect(static_cast<int>(i));
            InvalidateRect(site_->GetWindow(), &box, FALSE);
        }
    }
}

// ------------------------------------------------------------- geometry

RECT CPane::HeaderRect() noexcept
{
    if (floating_) {
        RECT window{};
        GetWindowRect(floating_, &window);
        // Measured from the window's own corner, not the screen: the header is the caption strip
        // below the sizing border, one small caption high.
        const int top = GetSystemMetrics(SM_CYFRAME) - 1;
        return RECT{0, top, window.right - window.left - GetSystemMetrics(SM_CXFRAME),
                    top + GetSystemMetrics(SM_CYSMCAPTION)};
    }
    // Style 0 means no header, and ClientArea then reserves no room for one.
    if (headerStyle_ == 0)
        return RECT{};
    RECT frame = ContentRect();
    const int edge = EdgeWidth(appearance_);
    InflateRect(&frame, -edge, -edge);
    // Position 1 is left, 2 bottom, 3 right and others top. With content (0, 0, 200, 100), an edge
    // of 2 and a header size of 18, a top header is (2, 2, 198, 20), and ClientArea returns (2,
    // 20, 198, 98).
    switch (headerPosition_) {
    case 1:
        frame.right = frame.left + headerSize_;
        break;
    case 2:
        frame.top = frame.bottom - headerSize_;
        break;
    case 3:
        frame.left = frame.right - headerSize_;
        break;
    default:
        frame.bottom = frame.top + headerSize_;
        break;
    }
    return frame;
}

RECT CPane::ClientArea() noexcept
{
    RECT area{};
    if (floating_) {
        GetClientRect(floating_, &area);
    } else {
        area = ContentRect();
        const int edge = EdgeWidth(appearance_);
        InflateRect(&area, -edge, -edge);
        if (headerStyle_ != 0) {
            switch (headerPosition_) {
            case 1:
                area.left += headerSize_;
                break;
            case 2:
                area.bottom -= headerSize_;
                break;
            case 3:
                area.right -= headerSize_;
                break;
            default:
                area.top += headerSize_;
                break;
            }
        }
    }
    // A header larger than the pane would turn the area inside out; it is kept at least 1 by 1
    // pixel.
    area.right = std::max(area.right, area.left + 1);
    area.bottom = std::max(area.bottom, area.top + 1);
    return area;
}

// Boxes are 13 by 13 pixels at steps of 15, so they don't overlap. They are counted from the right
// end of a horizontal header, from the top of a left one and from the bottom of a right one. In a
// top header of (2, 2, 198, 20), button 0 is (182, 5, 195, 18) and button 1 (167, 5, 180, 18).
RECT CPane::ButtonRect(int index) noexcept
{
    const RECT header = HeaderRect();
    // The floating caption lies on top whatever position the docked header has.
    const short position = floating_ ? 0 : headerPosition_;
    const int step = 15 * index;
    if (position == 1) {
        const int cx = (header.left + header.right) / 2;
        return RECT{cx - 6, header.top + 3 + step, cx + 7, header.top + 16 + step};
    }
    if (position == 3) {
        const int cx = (header.left + header.right) / 2;
        return RECT{cx - 6, header.bottom - 16 - step, cx + 7, header.bottom - 3 - step};
    }
    const int cy = (header.top + header.bottom) / 2;
    return RECT{header.right - 16 - step, cy - 6, header.right - 3 - step, cy + 7};
}

short CPane::HitCode(POINT point) noexcept
{
    if (CSplitterNode::HitCode(point) == kHitSizer)
        return kHitSizer;
    // Buttons lie within the header, so they must be tested before it; the sizer goes before both.
    if (ButtonAt(point))
        return kHitButton;
    const RECT header = HeaderRect();
    return PtInRect(&header, point) ? kHitHeader : 0;
}

void CPane::PlaceHostedWindow(const RECT& area) noexcept
{
    // A hosted control is moved through its host; a borrowed window is moved directly, after a
    // check that it still exists.
    if (host_ && host_->Control())
        host_->OnPosRectChange(&area);
    else if (IsWindow(window_))
        MoveWindow(window_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

void CPane::ArrangeContents(int, int) noexcept
{
    // A floating pane's content is sized by WM_SIZE of its own window, so a layout of the splitter
    // must leave it alone.
    if (creatingLayout_ == 1 || floating_)
        return;
    PlaceHostedWindow(ClientArea());
}

// ----------------------------------------------------------- the record

CPane::Record CPane::SavedRecord() const noexcept
{
    Record record;
    record.caption = caption_;
    record.popupRect = popupRect_;
    // Takes the live rectangle without storing it in the pane, as this method is const.
    if (floating_)
        GetWindowRect(floating_, &record.popupRect);
    record.appearance = appearance_;
    record.headerAppearance = headerAppearance_;
    record.headerStyle = headerStyle_;
    record.headerPosition = headerPosition_;
    record.headerSize = headerSize_;
    record.textColor = textColor_;
    record.backColor = backColor_;
    record.locked = locked_;
    // kRemoved describes the present tree only and is left out of the record.
    record.visibleState = static_cast<short>(visibleState_ & ~kRemoved);
    record.controlEvents = controlEvents_;
    return record;
}

// Takes over a record and the references in buttons. All state bits are cleared first, so that
// setting them again counts as a change and does its work on the windows. The site still gets its
// events and can refuse a step; the parent is not told, so the layout is left to the caller.
void CPane::ApplyRecord(const Record& record, std::vector<CPaneButton*>&& buttons) noexcept
{
    locked_ = false;
    put_ControlEvents(VARIANT_FALSE);
    ChangeState(kFloating, false, false);
    ChangeState(kOpen, false, false);
    ChangeState(kShown, false, false);
    put_Caption(record.caption);
    // Caption and rectangle must be in place before floating is set below, since ApplyFloating
    // creates the window from them.
    popupRect_ = record.popupRect;
    appearance_ = record.appearance;
    headerAppearance_ = record.headerAppearance;
    headerStyle_ = record.headerStyle;
    headerPosition_ = record.headerPosition;
    headerSize_ = record.headerSize;
    textColor_ = record.textColor;
    backColor_ = record.backColor;
    // Releases the old buttons; the assignment alone would drop their pointers without giving up
    // the references.
    RemoveAllButtons();
    buttons_ = std::move(buttons);
    put_ControlEvents(record.controlEvents ? VARIANT_TRUE : VARIANT_FALSE);
    // Floating comes first, so the later bits show or hide the window it created.
    ChangeState(kFloating, (record.visibleState & kFloating) != 0, false);
    ChangeState(kOpen, (record.visibleState & kOpen) != 0, false);
    ChangeState(kShown, (record.visibleState & kShown) != 0, false);
    // Last, because a locked pane would have refused to float. The lock buttons already carry
    // their own state from the record.
    locked_ = record.locked;
}

// ------------------------------------------------------- floating window

void CPane::PressButton(HWND window, CPaneButton* button) noexcept
{
    // Capture makes the button release arrive here even outside the window. pressed_ is set after
    // it, so a capture change caused by this call can't end the new press.
    SetCapture(window);
    pressed_ = button;
    button->SetState(1, 1);
}

LRESULT CPane::FloatingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Docking or a click handler may release the pane while the message is still being handled.
    ComPtr<IQdPane> keep(static_cast<IQdPane*>(this));
    // Button rectangles are relative to the floating window's rectangle.
    auto windowPoint = [&](bool screen) {
        // The casts to short keep the sign: on a monitor left of the main one, 0xFFF6 means -10.
        // Client messages carry client coordinates and the others screen coordinates; a screen
        // point (480, 210) over a window at (300, 200) becomes (180, 10).
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!screen)
            ClientToScreen(window, &point);
        RECT frame{};
        GetWindowRect(window, &frame);
        return POINT{point.x - frame.left, point.y - frame.top};
    };
    switch (message) {
    case WM_SIZE: {
        RECT client{};
        GetClientRect(window, &client);
        PlaceHostedWindow(client);
        GetWindowRect(window, &popupRect_);
        return 0;
    }
    case WM_WINDOWPOSCHANGED:
        GetWindowRect(window, &popupRect_);
        // Passed on, because the default handling of this message is what sends WM_SIZE.
        break;
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN: {
        CPaneButton* button = ButtonAt(windowPoint(message == WM_NCLBUTTONDOWN));
        if (button) {
            PressButton(window, button);
            return 0;
        }
        // Dragging the caption of an unlocked pane starts the splitter's own tracking in place of
        // the system's move loop. The point is converted from screen to splitter coordinates
        // first.
        if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION && !locked_ && site_ && site_->GetWindow()) {
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ScreenToClient(site_->GetWindow(), &point);
            site_->BeginTracking(this, nullptr, kHitHeader, point.x, point.y);
            return 0;
        }
        break;
    }
    case WM_NCLBUTTONDBLCLK: {
        CPaneButton* button = ButtonAt(windowPoint(true));
        // The second of two quick clicks arrives as a double click; without this a button would
        // miss it, and the pane would dock.
        if (button) {
            PressButton(window, button);
            return 0;
        }
        // Remembers the place for the next time, since docking destroys the window. After
        // ChangeState the handle may be gone, so the message is not passed on.
        GetWindowRect(window, &popupRect_);
        ChangeState(kFloating, false, true);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        if (pressed_) {
            // Bit 1 follows the pointer: it goes out when the pointer leaves the pressed button
            // and comes back on return.
            const bool over = ButtonAt(windowPoint(message == WM_NCMOUSEMOVE)) == pressed_;
            pressed_->SetState(1, over ? 1 : 0);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        if (CPaneButton* button = pressed_) {
            ComPtr<IQdPaneButton> hold(button);
            // Must be settled before ReleaseCapture, which sends WM_CAPTURECHANGED back into this
            // method at once and so clears pressed_ and bit 1. That is also why the button is
            // copied and held above.
            const bool over = ButtonAt(windowPoint(message == WM_NCLBUTTONUP)) == button;
            ReleaseCapture();
            if (over) {
                if (button->IsToggle())
                    button->SetState(5, (button->State() & 4) ? 0 : 4);
                else
                    button->SetState(1, 0);
                OnButtonClick(button);
            }
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Ends a press however the capture was lost, by a normal release or by another window
        // taking it; no click follows from here.
        if (pressed_) {
            pressed_->SetState(1, 0);
            pressed_ = nullptr;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace kinovane
