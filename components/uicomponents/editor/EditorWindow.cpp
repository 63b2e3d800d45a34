// The editor's window: in-place activation, the window procedure that hands
// input to the toolkit elements first, layout and the toolkit scroll bars,
// the geometry of lines and positions, and the caret.
#include "Editor.h"

#include "EditView.h"
#include "TextSelection.h"
#include "Module.h"
#include "ControlVerbs.h"
#include "QuickActivation.h"
#include "TextMeasure.h"
#include "TextConversion.h"
#include "Window.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane {

using editor::TextPos;

namespace {

constexpr wchar_t kWindowClass[] = L"KinovaneQdEdit";
// OnTimerMessage takes this id for itself only while autoScroll_ is nonzero; otherwise the timer
// message goes on to the element tree, as every other id does.
constexpr UINT_PTR kAutoScrollTimer = 0xFFFF;
// Posted to the editor's own window when view work waits (FlushView).
constexpr UINT kFlushViewMessage = WM_APP + 1;

// Messages that the element tree sees before the editor: the mouse, the
// keys and the toolkit's private range.
bool GoesToToolkitFirst(UINT message) noexcept
{
    // WM_MOUSELEAVE lies outside this mouse range, which is why OnMouseLeaveMessage routes it to
    // the toolkit itself.
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSEWHEEL) || (message >= WM_KEYFIRST && message <= 0x108) ||
           (message >= 0x1400 && message <= 0x14C0);
}

// Registers the class on the first call and returns the kept atom afterwards, so a later call's
// procedure is ignored. A failed registration leaves the atom 0 and the next call tries again.
ATOM RegisterEditorClass(WNDPROC procedure) noexcept
{
    static ATOM atom = 0;
    if (atom)
        return atom;
    WNDCLASSEXW cls = {sizeof cls};
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = procedure;
    // CreateEditorWindow picks the instance by the same expression. The two must agree, because a
    // window class is looked up by name and module together.
    cls.hInstance = ModuleInstance() ? ModuleInstance() : GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    cls.lpszClassName = kWindowClass;
    atom = RegisterClassExW(&cls);
    return atom;
}

} // namespace

// ---- In-place activation

STDMETHODIMP CEditor::SetClientSite(IOleClientSite* site) noexcept
{
    clientSite_ = ComPtr<IOleClientSite>(site);
    return S_OK;
}

STDMETHODIMP CEditor::GetClientSite(IOleClientSite** site) noexcept
{
    if (!site)
        return E_POINTER;
    *site = clientSite_.CopyOut();
    return S_OK;
}

// The save option is ignored: closing just takes the window down. clientSite_ stays set, so a
// later DoVerb can activate again without a new site.
STDMETHODIMP CEditor::Close(DWORD) noexcept
{
    InPlaceDeactivate();
    return S_OK;
}

// The four showing verbs share one path: keep an existing window, otherwise let the in-place site
// supply parent and rectangle, then create the window. The site argument is used for this call
// alone and is not stored; clientSite_ stands in when it is null.
STDMETHODIMP CEditor::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) noexcept
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
        if (window_) {
            if (verb == OLEIVERB_UIACTIVATE)
                ActivateInPlace();
            return S_OK;
        }
        // A site that answers for in-place activation decides the window and
        // its place; without one the caller's window and rectangle serve.
        RECT position = rect ? *rect : RECT{0, 0, 200, 100};
        ComPtr<IOleInPlaceSite> inPlace;
        IOleClientSite* from = site ? site : clientSite_.Get();
        if (from && SUCCEEDED(from->QueryInterface(IID_IOleInPlaceSite, inPlace.put_void()))) {
            // Compared with S_OK and not tested with SUCCEEDED, because a site refuses with
            // S_FALSE, which is a success code.
            if (inPlace->CanInPlaceActivate() != S_OK)
                return E_FAIL;
            inPlace->OnInPlaceActivate();
            HWND siteWindow = nullptr;
            // The caller's parent stays in force when the site cannot name its window.
            if (SUCCEEDED(inPlace->GetWindow(&siteWindow)))
                parent = siteWindow;
            ComPtr<IOleInPlaceFrame> frame;
            ComPtr<IOleInPlaceUIWindow> document;
            RECT clip;
            OLEINPLACEFRAMEINFO info = {sizeof info};
            // GetWindowContext also overwrites position, so the site's rectangle wins over the
            // caller's. The clip rectangle and frame information are not used further.
            if (SUCCEEDED(inPlace->GetWindowContext(frame.put(), document.put(), &position, &clip, &info)) &&
                verb == OLEIVERB_UIACTIVATE) {
                // Setting uiActive_ here makes a later ActivateInPlace return at once, so the site
                // is not told of the same activation twice.
                inPlace->OnUIActivate();
                uiActive_ = true;
            }
        }
        if (!parent)
            return E_INVALIDARG;
        return CreateEditorWindow(parent, position);
    }
    // Hiding keeps the window and its state. Without a window there is nothing to hide, and the
    // verb still succeeds.
    case OLEIVERB_HIDE:
        if (window_)
            ShowWindow(window_, SW_HIDE);
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}

// The editor travels as the creation parameter, and window_ is not assigned here. WM_CREATE runs
// inside CreateWindowExW and OnCreateWindow already uses window_, so the routing must have set it
// before this call returns.
HRESULT CEditor::CreateEditorWindow(HWND parent, const RECT& rect) noexcept
{
    if (!RegisterEditorClass(&WindowRouting<CEditor>::Procedure))
        return HRESULT_FROM_WIN32(GetLastError());
    HWND made =
        CreateWindowExW(WS_EX_LEFT, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                        ModuleInstance() ? ModuleInstance() : GetModuleHandleW(nullptr), this);
    return made ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// Tells the site of UI activation once: uiActive_ is set before the call out, so a site that calls
// back into the editor finds it done already. Without a window nothing happens.
void CEditor::ActivateInPlace() noexcept
{
    if (uiActive_ || !window_)
        return;
    uiActive_ = true;
    ComPtr<IOleInPlaceSite> inPlace;
    if (clientSite_ && SUCCEEDED(clientSite_.As(&inPlace)))
        inPlace->OnUIActivate();
}

STDMETHODIMP CEditor::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

// DestroyWindow runs WM_DESTROY before it returns, so OnDestroyWindow has finished by the time the
// site is told. The site hears the end of UI activation before the end of in-place activation, and
// uiActive_ is cleared last because it decides whether the first of these is sent.
STDMETHODIMP CEditor::InPlaceDeactivate() noexcept
{
    if (window_)
        DestroyWindow(window_);
    ComPtr<IOleInPlaceSite> inPlace;
    if (clientSite_ && SUCCEEDED(clientSite_.As(&inPlace))) {
        if (uiActive_)
            inPlace->OnUIDeactivate(FALSE);
        inPlace->OnInPlaceDeactivate();
    }
    uiActive_ = false;
    return S_OK;
}

// The clip rectangle is ignored. Without a window the rectangle is not remembered: DoVerb gets its
// position afresh from its caller or the site.
STDMETHODIMP CEditor::SetObjectRects(LPCRECT position, LPCRECT) noexcept
{
    if (!position)
        return E_POINTER;
    if (window_)
        MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

STDMETHODIMP CEditor::EnumVerbs(IEnumOLEVERB** verbs) noexcept
{
    return EnumControlVerbs(Self(), verbs);
}

// The editor is its own drop target. The reference added here belongs to the caller, who must
// release it.
STDMETHODIMP CEditor::GetDropTarget(IDropTarget** target) noexcept
{
    if (!target)
        return E_POINTER;
    *target = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
}

// The size is just kept for GetExtent; the window is not resized, which is the work of
// SetObjectRects.
STDMETHODIMP CEditor::SetExtent(DWORD aspect, SIZEL* size) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP CEditor::GetExtent(DWORD aspect, SIZEL* size) noexcept
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP CEditor::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) noexcept
{
    return GetExtent(aspect, size);
}

STDMETHODIMP CEditor::GetMiscStatus(DWORD, DWORD* status) noexcept
{
    if (!status)
        return E_POINTER;
    // A window of its own always: the control never activates windowless.
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
              OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}

STDMETHODIMP CEditor::GetControlInfo(CONTROLINFO* info) noexcept
{
    if (!info)
        return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP CEditor::GetViewStatus(DWORD* status) noexcept
{
    if (!status)
        return E_POINTER;
    *status = VIEWSTATUS_OPAQUE;
    return S_OK;
}

STDMETHODIMP CEditor::QueryHitPoint(DWORD, LPCRECT bounds, POINT point, LONG, DWORD* hit) noexcept
{
    if (!bounds || !hit)
        return E_POINTER;
    *hit = PtInRect(bounds, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP CEditor::QuickActivate(QACONTAINER* container, QACONTROL* control) noexcept
{
    return QuickActivateControl(container, control, this, this, events_, propertyNotify_, VIEWSTATUS_OPAQUE);
}

STDMETHODIMP CEditor::SetContentExtent(LPSIZEL size) noexcept
{
    return SetExtent(DVASPECT_CONTENT, size);
}
STDMETHODIMP CEditor::GetContentExtent(LPSIZEL size) noexcept
{
    return GetExtent(DVASPECT_CONTENT, size);
}

// ---- The window procedure

LRESULT CEditor::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The editor stays alive while one of its messages runs.
    ComPtr<IQdEdit> hold(Self());
    // Declared after hold, so it is destroyed first: the flush in its destructor still runs on a
    // living editor, even if the message dropped the last outside reference.
    const CInputScope scope(*this);
    return OnMessage(message, wParam, lParam);
}

CEditor::CInputScope::CInputScope(CEditor& editor) noexcept : editor_(editor)
{
    // What automation left waiting comes first: a paint must see its areas.
    editor_.FlushView();
    // Counted and not a flag, because messages nest: one sent while another runs opens a second
    // scope, and the outer one must still count as running when the inner ends.
    ++editor_.inputDepth_;
}

CEditor::CInputScope::~CInputScope()
{
    --editor_.inputDepth_;
    editor_.FlushView();
}

// Asks for one later FlushView for all the view work gathered until then. flushPosted keeps a run
// of edits down to a single posted message, and it stays set until that message arrives, even if
// another message has flushed the work earlier.
void CEditor::ScheduleFlush() noexcept
{
    // A message or drop call running flushes as it ends.
    if (!window_ || inputDepth_ > 0 || pending_.flushPosted)
        return;
    // When the message cannot be posted, for example because the queue is full, the work is done
    // at once so that it is not lost.
    pending_.flushPosted = PostMessageW(window_, kFlushViewMessage, 0, 0) != FALSE;
    if (!pending_.flushPosted)
        FlushView();
}

// Hands the gathered areas to the window and then places the caret. Calling it with nothing
// pending does nothing, so each input scope can call it at both ends. Without a window everything
// waiting is dropped, flushPosted included, so that a later window can post again.
void CEditor::FlushView() noexcept
{
    if (!window_) {
        pending_ = PendingView{};
        return;
    }
    if (pending_.invalidAll)
        InvalidateRect(window_, nullptr, FALSE);
    else if (!IsRectEmpty(&pending_.invalid))
        InvalidateRect(window_, &pending_.invalid, FALSE);
    // Cleared after the areas are handed over, so the next request starts a new union and does not
    // repaint the old area again.
    pending_.invalid = {};
    pending_.invalidAll = false;
    if (pending_.caret)
        ApplyCaret();
}

// The toolkit's result is returned only when it says it handled the message; otherwise the switch
// below still sees it. Handlers that change the view need not flush, since the scope in
// RouteMessage does so when this returns.
LRESULT CEditor::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Two stages: the element tree answers its messages first, then the
    // editor's own handlers, one per kind of message.
    const bool live = ui_ && ui_->Live();
    if (live && GoesToToolkitFirst(message)) {
        bool handled = false;
        const LRESULT result = ui_->top.RouteMessage(message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    // The halves are read as signed: with the mouse captured, a point left of or above the window
    // is negative. A low word of 0xFFF6 must become -10, not 65526.
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_CREATE:
        OnCreateWindow();
        return 0;
    case WM_DESTROY:
        OnDestroyWindow();
        return 0;
    case WM_SIZE:
        ResizeView();
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        OnPaintMessage(message, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, which avoids flicker; the painting itself therefore has
        // to cover the whole client area.
        return 1;
    case WM_SETFOCUS:
        if (live)
            ui_->view.SetFocus(true);
        OnFocus(true);
        return 0;
    case WM_KILLFOCUS:
        OnFocus(false);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
        return RouteToToolkit(message, wParam, lParam);
    case WM_TIMER:
        OnTimerMessage(wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        // Outside the client area, such as over the window's edge, the system chooses the cursor.
        // TRUE stops further processing, which could replace the cursor just set.
        if (LOWORD(lParam) == HTCLIENT) {
            UpdateCursor();
            return TRUE;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CANCELMODE:
        // A cancelled mode ends each kind of drag: selecting text, selecting by the bar, and a
        // drag that is armed but not begun.
        selecting_ = barSelecting_ = dragArmed_ = false;
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        RouteToToolkit(message, wParam, lParam);
        // Capture that passes to the editor's own window is no loss, so a running selection goes
        // on; any other new owner ends it.
        if (reinterpret_cast<HWND>(lParam) != window_)
            selecting_ = barSelecting_ = dragArmed_ = false;
        return 0;
    case WM_SYSCOLORCHANGE:
        RebuildBrushes();
        return 0;
    case WM_CONTEXTMENU:
        // The system sends a position of -1 when the menu was asked for by keyboard, where there
        // is no mouse point to report.
        OnContextMenuMessage(point, lParam == -1);
        return 0;
    case WM_KEYDOWN:
        if (OnKeyDown(wParam))
            return 0;
        return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CHAR:
        OnChar(wParam);
        return 0;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT:
        // The whole text with its line ends, as an edit box gives its contents.
        return uikit::AnswerTextQuery(message, wParam, lParam, AnsiToWide(lines_.AllText()));
    case WM_GETDLGCODE:
        // Asks a dialog to leave Tab, Enter, the arrows and the other keys to the editor instead
        // of using them to move between controls.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEMOVE:
        // Only without the element tree: with it the text view hands these on.
        if (!live)
            OnMouse(message, wParam, point);
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeaveMessage(wParam, lParam);
        return 0;
    case kFlushViewMessage:
        // The flush itself runs as this message ends.
        pending_.flushPosted = false;
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// Sends the message to the top element whether or not it will be handled, and returns its result.
// Without a live element tree the answer is 0.
LRESULT CEditor::RouteToToolkit(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!ui_ || !ui_->Live())
        return 0;
    bool handled = false;
    return ui_->top.RouteMessage(message, wParam, lParam, handled);
}

// The elements must exist before their border style is set, and the frame must be final before
// ResizeView measures the client area, so that call comes last.
void CEditor::OnCreateWindow()
{
    if (ui_)
        ui_->Create(window_);
    // OLE holds a reference to the target until RevokeDragDrop, which OnDestroyWindow calls. The
    // thread must have been set up with OleInitialize for the registration to succeed.
    RegisterDragDrop(window_, static_cast<IDropTarget*>(this));
    if (lines_.Count() == 0)
        lines_.Reset();
    if (ui_)
        ui_->top.ModifyStyle(kBorderStyle, Flag(kBorder) ? kBorderStyle : 0);
    viewRectKnown_ = false;
    SetWindowLongPtrW(window_, GWL_EXSTYLE, GetWindowLongPtrW(window_, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // A changed style does not alter the frame by itself: SWP_FRAMECHANGED makes the system work
    // out the client area again with the new edge.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ResizeView();
}

// Runs while the window handle is still valid, which stopping the timer and revoking the drop
// target both need. The text is left alone, so a window made later shows it again.
void CEditor::OnDestroyWindow()
{
    StopAutoScroll();
    RevokeDragDrop(window_);
    if (ui_)
        ui_->Destroy();
    // A later window starts from the bars' empty state and nothing waiting.
    std::fill(&scrollState_[0][0], &scrollState_[0][0] + 6, -1);
    pending_ = PendingView{};
    viewRectKnown_ = false;
    if (backBuffer_) {
        DeleteObject(backBuffer_);
        backBuffer_ = nullptr;
    }
}

void CEditor::OnPaintMessage(UINT message, HDC given)
{
    // A context supplied by the sender is painted into directly. BeginPaint would clip to the
    // update region and mark it as painted, although the output went elsewhere.
    if (message == WM_PRINTCLIENT || given) {
        PaintWindow(given);
        return;
    }
    PAINTSTRUCT paint;
    // BeginPaint validates the update region; without it the system would send WM_PAINT again
    // without end.
    HDC dc = BeginPaint(window_, &paint);
    PaintWindow(dc);
    EndPaint(window_, &paint);
}

void CEditor::OnTimerMessage(WPARAM id, LPARAM lParam)
{
    // autoScroll_ holds the direction: 1 is up, 2 down, 3 left and 4 right. So 3 gives a
    // horizontal scroll with SB_LINEUP, which has the same value as SB_LINELEFT.
    if (id == kAutoScrollTimer && autoScroll_)
        ScrollView(autoScroll_ <= 2, autoScroll_ == 1 || autoScroll_ == 3 ? SB_LINEUP : SB_LINEDOWN);
    else
        RouteToToolkit(WM_TIMER, id, lParam);
}

void CEditor::OnContextMenuMessage(POINT point, bool fromKeyboard)
{
    POINT at = point;
    // A keyboard request carries no position, so the client area's top-left corner is reported,
    // turned into screen coordinates like those a mouse request already has.
    if (fromKeyboard) {
        at = {0, 0};
        ClientToScreen(window_, &at);
    }
    Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->ContextMenu(self, at.x, at.y); });
}

// Ends the hover: the timer is stopped so that no report comes after the mouse has gone, and a
// report already made is closed with position -1, -1. A hover that was not reported ends silently.
void CEditor::OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam)
{
    RouteToToolkit(WM_MOUSELEAVE, wParam, lParam);
    trackingLeave_ = false;
    KillHoverTimer();
    if (hoverReported_) {
        // Cleared before the event is fired, so a handler that causes another leave message does
        // not get the end reported twice.
        hoverReported_ = false;
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->Hover(self, -1, -1, 1); });
    }
}

void CEditor::PaintWindow(HDC dc) noexcept
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window_, &client);
    if (ui_ && ui_->Live())
        ui_->PaintInto(window_, dc, client);
    else
        Paint(dc, ViewRect());
}

// ---- Geometry

RECT CEditor::ViewRect() const noexcept
{
    // The text view's client rectangle without its visible bars; the top
    // element lies at the window's client origin. Every edit asks for it
    // several times and each answer costs calls to the system (the bars'
    // sizes): it is kept until the window, the border or a bar changes.
    if (viewRectKnown_)
        return viewRect_;
    RECT view = {0, 0, 0, 0};
    if (ui_ && ui_->Live())
        view = ui_->view.GetClientRectInTop();
    else if (window_)
        GetClientRect(window_, &view);
    viewRect_ = view;
    // Kept only once there is a window; an answer given before that would otherwise outlive the
    // window's creation.
    viewRectKnown_ = window_ != nullptr;
    return view;
}

// Without the bar the rectangle is empty, so a hit test against it fails for every point. A view
// narrower than the bar cuts the bar to its own width.
RECT CEditor::SelectionBarRect() const noexcept
{
    RECT view = ViewRect();
    if (!Flag(kSelectionBar))
        return {view.left, view.top, view.left, view.top};
    view.right = std::min<LONG>(view.right, view.left + selectionBarWidth_);
    return view;
}

// The margins can be larger than a small view, which leaves right before left or bottom above top.
// Code that takes a width or height from this must expect a negative one, as VisibleLineCount
// does.
RECT CEditor::TextArea() const noexcept
{
    RECT area = ViewRect();
    area.left += leftMargin_ + (Flag(kSelectionBar) ? selectionBarWidth_ : 0);
    area.top += topMargin_;
    area.right -= rightMargin_;
    area.bottom -= bottomMargin_;
    return area;
}

// At least 1, even before a font has been measured, because scrolling and hit testing divide by
// it; CharWidth keeps the same rule.
int CEditor::LineHeight() const noexcept
{
    return std::max<int>(1, metrics_.tmHeight);
}
int CEditor::CharWidth() const noexcept
{
    return std::max<int>(1, metrics_.tmAveCharWidth);
}

// In pixels. A tab size of 4 with characters 7 pixels wide gives 28; a size of 0 or less counts as
// 1 and gives 7.
int CEditor::TabWidth() const noexcept
{
    return std::max(1, CharWidth() * static_cast<int>(std::max<LONG>(tabSize_, 1)));
}

int CEditor::TabbedExtent(HDC dc, const char* text, int count) const noexcept
{
    return count <= 0 ? 0 : editor::TabbedWidth(dc, text, count, TabWidth());
}

HDC CEditor::MeasureDC() const noexcept
{
    // One memory context with the font, kept: measuring needs no window.
    if (!measureDc_) {
        measureDc_ = CreateCompatibleDC(nullptr);
        measureFont_ = nullptr;
    }
    // The font is compared at every call, so a changed one is picked up by the next measurement
    // without anyone having to announce it.
    const HFONT font = CurrentFont();
    if (measureDc_ && font != measureFont_) {
        // A null font selects nothing: the one before stays.
        if (font)
            measureFontSelected_.emplace(measureDc_, font);
        measureFont_ = font;
    }
    return measureDc_;
}

int CEditor::LineTop(int line) const noexcept
{
    const RECT area = TextArea();
    if (Flag(kMultiLine))
        return area.top + LineHeight() * (line - firstLine_);
    switch (vertAlignment_) {
    case 1:
        return area.bottom - LineHeight();
    case 2:
        return (area.top + area.bottom) / 2 - LineHeight() / 2;
    default:
        return area.top;
    }
}

int CEditor::LineLeft(int line) const noexcept
{
    const RECT area = TextArea();
    int left = area.left;
    if (horzAlignment_ != 0 && line >= 0 && line < lines_.Count()) {
        const editor::CEditLine& l = lines_.Line(line);
        const int width = Flag(kPassword) ? 0 : TabbedExtent(MeasureDC(), l.Text(), l.Length(false));
        left = horzAlignment_ == 1 ? area.right - width : (area.left + area.right) / 2 - width / 2;
    }
    return left - firstColumn_ * CharWidth();
}

// Turns a window point into the nearest position between characters, using the same widths as
// PointFromPos so that a click and the caret agree. Points outside the text are drawn to the
// nearest line and column. lines_ must hold at least one line, or the clamp has no valid range.
TextPos CEditor::PosFromPoint(POINT point) const noexcept
{
    const RECT area = TextArea();
    int line = Flag(kMultiLine) ? (point.y - area.top) / LineHeight() + firstLine_ : 0;
    if (point.y < area.top && Flag(kMultiLine))
        line = firstLine_ - 1 - (area.top - point.y - 1) / LineHeight();
    line = std::clamp(line, 0, lines_.Count() - 1);
    const editor::CEditLine& l = lines_.Line(line);
    const int visible = l.Length(false);
    const int x = point.x - LineLeft(line);
    HDC dc = MeasureDC();
    if (Flag(kPassword)) {
        const int width = std::max(1, PasswordCharWidth(dc));
        // All marks are equally wide, so a division finds the column and the remainder rounds it.
        // With marks 8 wide, x = 13 gives 1 and a remainder of 5, past the middle, so column 2.
        int column = x / width + ((x % width) * 2 > width ? 1 : 0);
        return {line, std::clamp(column, 0, visible)};
    }
    if (x <= 0)
        return {line, 0};
    // Every prefix measured in one pass; the first that passes x decides.
    try {
        editor::TabbedPrefixWidths(dc, l.Text(), visible, TabWidth(), prefixWidths_);
    } catch (const std::bad_alloc&) {
        // The method is noexcept, so an escaping exception would end the program. Short of memory,
        // the end of the line serves as the answer.
        return {line, visible};
    }
    const auto after = std::upper_bound(prefixWidths_.begin(), prefixWidths_.end(), x);
    if (after == prefixWidths_.end())
        return {line, visible};
    // Entry k is the width of the first k + 1 characters, so the point lies on character k. With
    // widths 8, 16 and 24, x = 13 finds 16: k is 1, the character starts at 8, and 5 of its 8
    // pixels are passed, so the result is column 2; x = 11 gives column 1.
    const int k = static_cast<int>(after - prefixWidths_.begin());
    const int before = k > 0 ? prefixWidths_[static_cast<size_t>(k - 1)] : 0;
    return {line, (x - before) * 2 >= (*after - before) ? k + 1 : k};
}

// Gives the top-left corner of the position, which may lie outside the view. The position is
// clamped first, and a column past the visible text stands at its end, so the line-end characters
// have no width.
POINT CEditor::PointFromPos(TextPos pos) const noexcept
{
    pos = lines_.ClampPos(pos);
    const editor::CEditLine& l = lines_.Line(pos.line);
    const int count = std::min(pos.column, l.Length(false));
    HDC dc = MeasureDC();
    int x = 0;
    if (Flag(kPassword)) {
        // The same character the paint shows and the clicks measure.
        x = PasswordCharWidth(dc) * count;
    } else {
        x = TabbedExtent(dc, l.Text(), count);
    }
    return {LineLeft(pos.line) + x, LineTop(pos.line)};
}

char CEditor::PasswordMark() const
{
    const std::string mark = BstrToAnsi(passwordChar_.Get());
    return mark.empty() ? '*' : mark[0];
}

int CEditor::PasswordCharWidth(HDC dc) const
{
    const char mark = PasswordMark();
    SIZE size = {};
    GetTextExtentPoint32A(dc, &mark, 1, &size);
    return size.cx;
}

// Counts whole lines only: an area 100 high with lines of 16 gives 6. An area turned inside out by
// its margins gives 0.
int CEditor::VisibleLineCount() const noexcept
{
    const RECT area = TextArea();
    return std::max(0, static_cast<int>(area.bottom - area.top) / LineHeight());
}

// ---- Scrolling

void CEditor::ResizeView() noexcept
{
    // The buffer was made for the old size, so it is dropped here rather than reused.
    if (backBuffer_) {
        DeleteObject(backBuffer_);
        backBuffer_ = nullptr;
    }
    if (ui_ && ui_->Live() && window_) {
        RECT client = {0, 0, 0, 0};
        GetClientRect(window_, &client);
        // The elements take the new size before the kept view rectangle is dropped and Layout
        // runs, because ViewRect asks the text view for its rectangle.
        ui_->Resize(client);
    }
    viewRectKnown_ = false;
    Layout();
}

void CEditor::Layout() noexcept
{
    if (ui_ && ui_->Live()) {
        const bool border = Flag(kBorder);
        // Touched only when it differs from the flag, as a changed border alters the top element's
        // client area and the text view must then be fitted into it again.
        if ((ui_->top.TestStyle(kBorderStyle) != 0) != border) {
            ui_->top.ModifyStyle(kBorderStyle, border ? kBorderStyle : 0);
            ui_->view.SetRect(ui_->top.GetClientRect());
        }
    }
    viewRectKnown_ = false;
    UpdateScrollBars();
    InvalidateAll();
}

void CEditor::UpdateScrollBars() noexcept
{
    if (!window_ || !ui_ || !ui_->Live())
        return;
    // A bar that appears or goes takes the text area's size with it, which
    // changes the pages: settle in a few rounds.
    for (int round = 0; round < 3; ++round) {
        const RECT area = TextArea();
        // For each bar: the whole range in lines or columns, the size of one unit in pixels, and
        // the page in pixels. A range of 0 stands for a direction that is switched off; a
        // single-line editor has no vertical range.
        const int ranges[2][3] = {{(scrollBars_ & 2) && Flag(kMultiLine) ? lines_.Count() : 0, LineHeight(),
                                   std::max(0, static_cast<int>(area.bottom - area.top))},
                                  {(scrollBars_ & 1) ? static_cast<int>(maxLineLen_) : 0, CharWidth(),
                                   std::max(0, static_cast<int>(area.right - area.left))}};
        // The bars are told only of a change: typing must not relayout them each key.
        bool changed = false;
        for (int bar = 0; bar < 2; ++bar) {
            // OnDestroyWindow fills the kept state with -1, which no computed unit size can equal,
            // so the first round for a new window tells both bars.
            if (memcmp(ranges[bar], scrollState_[bar], sizeof ranges[bar]) == 0)
                continue;
            memcpy(scrollState_[bar], ranges[bar], sizeof ranges[bar]);
            CUiScrollBar& target = bar == 0 ? ui_->view.VertBar() : ui_->view.HorzBar();
            target.SetRange(0, ranges[bar][0], ranges[bar][1], ranges[bar][2], true);
            viewRectKnown_ = false; // the bar may have appeared or gone
            changed = true;
        }
        // A round without changes means that the area and the bars agree. The limit of three ends
        // the loop even if a bar keeps appearing and going.
        if (!changed)
            break;
    }
}

// With live elements the bars own the limits, and firstLine_ and firstColumn_ change through
// OnBarScrolled. Without them this method clamps, stores and reports by itself, but repaints
// nothing.
void CEditor::ScrollTo(int vertical, int horizontal, bool redraw) noexcept
{
    if (ui_ && ui_->Live()) {
        // The bars keep the positions within their ranges and report every
        // change back through OnBarScrolled.
        ui_->view.VertBar().SetPos(vertical, redraw);
        ui_->view.HorzBar().SetPos(horizontal, redraw);
        return;
    }
    vertical = std::clamp(vertical, 0, std::max(0, lines_.Count() - 1));
    horizontal = std::clamp(horizontal, 0, std::max<int>(0, maxLineLen_));
    const bool verticalChanged = vertical != firstLine_;
    const bool horizontalChanged = horizontal != firstColumn_;
    // Both fields are stored before either event is fired, so a handler that reads the position
    // sees the finished state.
    firstLine_ = vertical;
    firstColumn_ = horizontal;
    if (verticalChanged)
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->VScroll(self, firstLine_); });
    if (horizontalChanged)
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->HScroll(self, firstColumn_); });
}

// Takes over a bar's new position, then repaints, moves the caret and tells the host. An unchanged
// position returns early, so setting a bar to where it already stands causes no event.
void CEditor::OnBarScrolled(bool vertical, int position) noexcept
{
    int& field = vertical ? firstLine_ : firstColumn_;
    if (field == position)
        return;
    field = position;
    // SyncBarPositions reads the final positions itself; the steps in between must not repaint or
    // reach the host.
    if (syncingBars_)
        return;
    InvalidateAll();
    // A scroll argument of 0 keeps PlaceCaret from scrolling the view back to the caret, which
    // would undo the user's scrolling and call this method again.
    if (selection_)
        PlaceCaret(selection_->Block() ? selection_->Anchor() : selection_->Caret(), nullptr, 0);
    if (vertical)
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->VScroll(self, firstLine_); });
    else
        Fire([&](IQdEditEvents* sink, IQdEdit* self) { sink->HScroll(self, firstColumn_); });
}

void CEditor::SyncBarPositions() noexcept
{
    if (!ui_ || !ui_->Live())
        return;
    syncingBars_ = true;
    // Copied first, because each SetPos may report back through OnBarScrolled and overwrite the
    // fields.
    const int vertical = firstLine_, horizontal = firstColumn_;
    ui_->view.VertBar().SetPos(vertical, true);
    ui_->view.HorzBar().SetPos(horizontal, true);
    // Read back because a bar may have limited the value: if firstLine_ was 90 and the bar ends at
    // 80, the view must continue from 80.
    firstLine_ = ui_->view.VertBar().GetPos();
    firstColumn_ = ui_->view.HorzBar().GetPos();
    syncingBars_ = false;
}

void CEditor::ScrollView(bool vertical, WORD code) noexcept
{
    if (!ui_ || !ui_->Live())
        return;
    bool handled = false;
    // Acts like a click on the bar: the bar moves by its own rules, and the new position comes
    // back through OnBarScrolled.
    ui_->view.RouteMessage(vertical ? WM_VSCROLL : WM_HSCROLL, code, 0, handled);
}

bool CEditor::CaptureMouse() noexcept
{
    if (ui_ && ui_->Live())
        ui_->view.SetCapture(true);
    else
        SetCapture(window_);
    // Asks the system who has the capture instead of assuming success, so a caller can give up a
    // drag that would not receive its mouse messages.
    return window_ && GetCapture() == window_;
}

void CEditor::ReleaseMouse() noexcept
{
    if (ui_ && ui_->Live() && ui_->view.HasCapture())
        ui_->view.SetCapture(false);
    else if (window_ && GetCapture() == window_)
        ReleaseCapture();
}

void CEditor::StartHoverTimer() noexcept
{
    if (ui_ && ui_->Live())
        ui_->top.SetElementTimer(&ui_->top, editor::kHoverTimerId, 350);
}

void CEditor::KillHoverTimer() noexcept
{
    if (ui_ && ui_->Live())
        ui_->top.KillElementTimer(&ui_->top, editor::kHoverTimerId);
}

// ---- Caret and invalidation

bool CEditor::HasFocus() const noexcept
{
    return focus_;
}

// Scrolls at once, if asked, so that pos comes into view, and leaves the caret itself to the next
// flush. Several calls before that flush show one caret, at the last position given.
void CEditor::PlaceCaret(TextPos pos, HBITMAP bitmap, DWORD scroll) noexcept
{
    if (!window_)
        return;
    // Scrolling takes both the caller's request and the editor's own flags; vertical scrolling
    // also needs a multi-line editor.
    const bool vertical = (scroll & kScrollVertical) && Flag(kAutoVScroll) && Flag(kMultiLine);
    const bool horizontal = (scroll & kScrollHorizontal) && Flag(kAutoHScroll);
    if (vertical || horizontal) {
        const RECT area = TextArea();
        // The caret's x decides only a horizontal scroll: it is measured for that alone.
        const int x = horizontal ? PointFromPos(pos).x : static_cast<int>(area.left);
        const int y = LineTop(lines_.ClampPos(pos).line);
        const RECT caret = {x, y, x + static_cast<LONG>(std::max<LONG>(caretSize_, 1)), y + LineHeight()};
        const bool inside = caret.left >= area.left && caret.right <= area.right && caret.top >= area.top &&
                            caret.bottom <= area.bottom;
        // A view no higher than a line or no wider than the caret can never hold it whole; without
        // this test every call would scroll again.
        if (!inside && area.bottom - area.top > LineHeight() && area.right - area.left > caretSize_) {
            int toLine = firstLine_, toColumn = firstColumn_;
            if (vertical) {
                if (caret.bottom > area.bottom) {
                    int lines = std::max(0, static_cast<int>(caret.top - area.bottom)) / LineHeight() + 1;
                    if (caret.bottom - lines * LineHeight() > area.bottom)
                        ++lines;
                    toLine += lines;
                } else if (caret.top < area.top) {
                    toLine = lines_.ClampPos(pos).line;
                }
            }
            if (horizontal) {
                // Moves a fifth of the view further than needed, so that typing at the edge does
                // not scroll at each character. A view of 50 columns has a step of 10; a caret 20
                // pixels over, with characters 8 wide, moves it by 12.
                const int step = std::max(1, static_cast<int>(area.right - area.left) / CharWidth() / 5);
                if (caret.right > area.right)
                    toColumn += step + (caret.right - area.right) / CharWidth();
                else if (caret.left < area.left)
                    toColumn -= step + (area.left - caret.left) / CharWidth();
            }
            // A moved view repaints the whole window (OnBarScrolled), the
            // bars with it: they need no repaint of their own.
            ScrollTo(toLine, toColumn, false);
        }
    }
    // The caret is placed by the view's position when it is shown, and shows
    // as the focus was at this request (a drop caret shows without it).
    pending_.caret = true;
    // Written after ScrollTo, because OnBarScrolled calls PlaceCaret for the selection's own
    // position; the later write makes the requested position win.
    pending_.caretPos = pos;
    pending_.caretBitmap = bitmap;
    pending_.caretVisible = focus_;
    ScheduleFlush();
}

// Measures the position at flush time, so any scrolling since the request is taken into account.
// The caret is cut to the text area and hidden when nothing of it remains there or the editor had
// no focus at the request.
void CEditor::ApplyCaret() noexcept
{
    pending_.caret = false;
    const RECT area = TextArea();
    const POINT at = PointFromPos(pending_.caretPos);
    const RECT caret = {at.x, at.y, at.x + static_cast<LONG>(std::max<LONG>(caretSize_, 1)), at.y + LineHeight()};
    RECT clipped;
    if (!IntersectRect(&clipped, &caret, &area) || !pending_.caretVisible) {
        // Windows counts calls to HideCaret, and each needs its own ShowCaret. caretShown_ keeps a
        // second hide from being counted.
        if (caretShown_)
            HideCaret(window_);
        caretShown_ = false;
        return;
    }
    // Creating a caret replaces the one before, and the new one starts hidden, so it is moved into
    // place before it is shown.
    CreateCaret(window_, pending_.caretBitmap, clipped.right - clipped.left, clipped.bottom - clipped.top);
    SetCaretPos(clipped.left, clipped.top);
    ShowCaret(window_);
    caretShown_ = true;
}

void CEditor::HideCaretNow(bool destroy) noexcept
{
    // Drops a placement that is still waiting, which would otherwise bring the caret back at the
    // next flush.
    pending_.caret = false;
    if (destroy)
        DestroyCaret();
    else if (window_ && caretShown_)
        HideCaret(window_);
    caretShown_ = false;
}

// Gathers the area from the top of first to the bottom of last. A negative last means down to the
// end of the view, for edits that shift the lines below. A single-line editor takes its whole
// view.
void CEditor::InvalidateLines(int first, int last) noexcept
{
    if (!window_)
        return;
    RECT view = ViewRect();
    if (Flag(kMultiLine)) {
        view.top = std::max<LONG>(view.top, LineTop(first));
        if (last >= 0)
            view.bottom = std::min<LONG>(view.bottom, LineTop(last) + LineHeight());
    }
    // Lines wholly above or below the view leave an empty strip, and no flush is needed for them.
    if (view.bottom <= view.top)
        return;
    // Taken in window coordinates now: a later scroll does not move it.
    UnionRect(&pending_.invalid, &pending_.invalid, &view);
    ScheduleFlush();
}

void CEditor::InvalidateAll() noexcept
{
    if (!window_)
        return;
    pending_.invalidAll = true;
    ScheduleFlush();
}

void CEditor::OnFocus(bool gained) noexcept
{
    // Set before PlaceCaret, which records focus_ to decide whether the caret shows.
    focus_ = gained;
    if (!selection_)
        return;
    TextPos start, end;
    selection_->OrderedRange(&start, &end);
    if (gained) {
        PlaceCaret(selection_->Caret(), nullptr, 0);
    } else {
        StopAutoScroll();
        // The system has one caret for each message queue, so it is destroyed here to free it for
        // the window that takes the focus.
        HideCaretNow(true);
        CloseTypingGroup();
    }
    // The selection has one colour with the focus and another without it, so its lines are
    // repainted either way.
    InvalidateLines(start.line, end.line);
}

// ---- Brushes and cursors

void CEditor::RebuildBrushes() noexcept
{
    // The brushes are addressed by this order. System colours are resolved to fixed values when a
    // brush is made, so WM_SYSCOLORCHANGE has to rebuild them.
    const OLE_COLOR colours[4] = {backColor_, backColorSel_, backColorSelInactive_, selectionBarColor_};
    for (int i = 0; i < 4; ++i) {
        if (brushes_[i])
            DeleteObject(brushes_[i]);
        brushes_[i] = CreateSolidBrush(ResolveColour(colours[i]));
    }
}

// Fills three slots: 0 for the text, 1 for the selection bar and 2 for the selected text. The
// value 99 takes the picture in mouseImage_; 0 to 12 index the table of system cursors, and other
// values give the arrow.
void CEditor::RebuildCursors() noexcept
{
    static const LPCWSTR kSystem[] = {IDC_ARROW,  IDC_APPSTARTING, IDC_HELP,     IDC_CROSS,  IDC_IBEAM,
                                      IDC_NO,     IDC_SIZEALL,     IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE,
                                      IDC_SIZEWE, IDC_UPARROW,     IDC_WAIT};
    for (int i = 0; i < 3; ++i) {
        // Only cursors made here are destroyed. Those from LoadCursorW are shared by the system
        // and must be left alone.
        if (customCursor_[i] && cursors_[i])
            DestroyCursor(cursors_[i]);
        customCursor_[i] = false;
        cursors_[i] = nullptr;
        const short value = mousePointer_[i];
        if (value == 99) {
            ComPtr<IPicture> picture;
            if (!mouseImage_[i] || FAILED(mouseImage_[i].As(&picture)))
                continue;
            SHORT type = PICTYPE_NONE;
            BestEffort(picture->get_Type(&type));
            OLE_HANDLE handle = 0;
            BestEffort(picture->get_Handle(&handle));
            if (type == PICTYPE_ICON) {
                // Copied because the picture owns its handle: the slot needs a cursor that
                // outlives the picture and that DestroyCursor may free.
                cursors_[i] = CopyIcon(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)));
            } else {
                // Drawn at cursor size; the top-left pixel's colour becomes transparent.
                const int w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
                const CWindowDc screen(nullptr);
                const CGdiObject<HBITMAP> colour(CreateCompatibleBitmap(screen.Dc(), w, h));
                const CGdiObject<HBITMAP> mask(CreateBitmap(w, h, 1, 1, nullptr));
                {
                    const CMemoryDc colourDC(screen.Dc());
                    const CSelectObject selectedColour(colourDC.Dc(), colour.Get());
                    OLE_XSIZE_HIMETRIC hw = 0;
                    OLE_YSIZE_HIMETRIC hh = 0;
                    BestEffort(picture->get_Width(&hw));
                    BestEffort(picture->get_Height(&hh));
                    // A picture's vertical axis runs upwards in HIMETRIC units, so the source
                    // starts at the full height and takes a negative height; otherwise the image
                    // would come out upside down.
                    picture->Render(colourDC.Dc(), 0, 0, w, h, 0, hh, hw, -hh, nullptr);
                    const COLORREF key = GetPixel(colourDC.Dc(), 0, 0);
                    const CMemoryDc maskDC(screen.Dc());
                    const CSelectObject selectedMask(maskDC.Dc(), mask.Get());
                    // White in the mask keeps the screen and black lets the image through.
                    // Transparent pixels must also be black in the image, because the image is
                    // combined with the screen by XOR and any other colour would tint it.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const bool transparent = GetPixel(colourDC.Dc(), x, y) == key;
                            SetPixel(maskDC.Dc(), x, y, transparent ? RGB(255, 255, 255) : RGB(0, 0, 0));
                            if (transparent)
                                SetPixel(colourDC.Dc(), x, y, RGB(0, 0, 0));
                        }
                }
                // The block above has ended, so both bitmaps are out of their contexts, as this
                // call needs. FALSE asks for a cursor, with its hot spot at the top left. The
                // system copies the bitmaps, so the originals can be freed on leaving this branch.
                ICONINFO info = {FALSE, 0, 0, mask.Get(), colour.Get()};
                cursors_[i] = CreateIconIndirect(&info);
            }
            customCursor_[i] = cursors_[i] != nullptr;
            continue;
        }
        const LPCWSTR name = value >= 0 && value <= 12 ? kSystem[value] : IDC_ARROW;
        cursors_[i] = LoadCursorW(nullptr, name);
    }
}

// Tests the selection bar before the text. Points in neither, such as the margins and the scroll
// bars, keep the arrow.
void CEditor::UpdateCursor() noexcept
{
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(window_, &point);
    const RECT area = TextArea();
    const RECT bar = SelectionBarRect();
    HCURSOR cursor = LoadCursorW(nullptr, IDC_ARROW);
    if (PtInRect(&bar, point))
        cursor = cursors_[1];
    else if (PtInRect(&area, point))
        cursor = PointInSelectionAt(point) ? cursors_[2] : cursors_[0];
    SetCursor(cursor);
}

} // namespace kinovane
