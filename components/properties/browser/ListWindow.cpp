/*
 * Runs the list's window: it routes messages, keeps the scroll range and selection, and paints the
 * rows through an off-screen bitmap. A message goes first to the list's own handling or the
 * editors, then to the toolkit that draws the scroll bars, then to the default procedure.
 * Painting, hit testing and scrolling share one geometry, built from the content rectangle, the
 * first shown row and the item height. The toolkit parts are usable only while live_ is set, from
 * WM_CREATE until teardown, so code that touches them checks it. Rebuilding frees the rows, so
 * selection and capture are dropped before it.
 */
#include "ListWindow.h"

#include "InPlaceEditors.h"
#include "PropertyBrowser.h"
#include "PushButtonPainter.h"
#include "UiMessages.h"
#include "VariantsEqual.h"
#include "Window.h"

#include <windowsx.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kinovane::properties {

namespace {

constexpr wchar_t kListClass[] = L"KinovanePropertyList";

// Saves the device context's state and restores it at the end of the scope, taking back clipping,
// colours and selected objects together.
class CDcState {
public:
    explicit CDcState(HDC dc) noexcept : dc_(dc), saved_(SaveDC(dc)) {}
    ~CDcState() { RestoreDC(dc_, saved_); }
    CDcState(const CDcState&) = delete;
    CDcState& operator=(const CDcState&) = delete;

private:
    HDC dc_;
    int saved_;
};

void Fill(HDC dc, const RECT& rect, COLORREF color)
{
    // An opaque text call with no text fills the rectangle in the background colour and needs no
    // brush. The context keeps that background colour afterwards.
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// The solid pens and brushes of one paint by colour: the rows share a few
// colours, so each is made once a paint instead of once a row.
class CPaintTools {
public:
    CPaintTools() = default;
    CPaintTools(const CPaintTools&) = delete;
    CPaintTools& operator=(const CPaintTools&) = delete;

    HPEN Pen(COLORREF color) { return Find(color).pen.Get(); }
    HBRUSH Brush(COLORREF color)
    {
        Tools& tools = Find(color);
        // The brush is made on first request, since some colours, such as the grid's, are used
        // only for a pen.
        if (!tools.brush)
            tools.brush.Reset(CreateSolidBrush(color));
        return tools.brush.Get();
    }

private:
    struct Tools {
        COLORREF color;
        CGdiObject<HPEN> pen;
        CGdiObject<HBRUSH> brush;
    };
    // The reference may go stale when a later colour makes the vector grow, so callers take the
    // handle from it at once. The tools own the handles, which must not be selected in a context
    // when the tools are destroyed.
    Tools& Find(COLORREF color)
    {
        for (Tools& tools : made_)
            if (tools.color == color)
                return tools;
        made_.push_back(Tools{color, CGdiObject<HPEN>(CreatePen(PS_SOLID, 1, color)), CGdiObject<HBRUSH>()});
        return made_.back();
    }
    std::vector<Tools> made_;
};

void Line(HDC dc, int x1, int y1, int x2, int y2, HPEN pen)
{
    const CSelectObject use(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    // LineTo leaves out the end point, so a line from 0 to 10 covers pixels 0 to 9.
    LineTo(dc, x2, y2);
}

bool IsEnumType(IQdPropertyType* type)
{
    ComPtr<IQdPropertyTypeEnum> enumType;
    return type && SUCCEEDED(type->QueryInterface(__uuidof(IQdPropertyTypeEnum), enumType.put_void())) && enumType;
}

bool IsPercentType(IQdPropertyType* type)
{
    ComPtr<IQdPropertyTypePercent> percent;
    return type && SUCCEEDED(type->QueryInterface(__uuidof(IQdPropertyTypePercent), percent.put_void())) && percent;
}

} // namespace

void CPropertyListElement::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("PropertyList", buffer, size);
}

void CPropertyListElement::Draw(IScreenObject* screen, const RECT&)
{
    // Rows are drawn with plain GDI calls, so a screen of another kind, or one without a device
    // context, gets nothing.
    auto* gdi = dynamic_cast<CGdiScreen*>(screen);
    if (gdi && gdi->GetDeviceContext())
        owner_.PaintRows(gdi->GetDeviceContext());
}

void CPropertyListElement::OnScroll(int orientation, int, int)
{
    if (orientation == 0)
        return;
    // Scrolling moves the selected row away from under its editors, so they are closed here.
    // OnScrollEnd then announces the same row again at its new place.
    owner_.Browser().CloseEditors();
    owner_.Redraw();
}

void CPropertyListElement::OnScrollEnd()
{
    CPropertyBrowser& browser = owner_.Browser();
    browser.OnRowSelected(browser.SelectedRow(), false);
}

LRESULT CPropertyListTop::PostMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    const HWND window = owner_.Handle();
    // The result is 1 only if the message was really queued; without a window it is 0.
    return window && ::PostMessageW(window, message, wparam, lparam) ? 1 : 0;
}

bool CPropertyListTop::HostHasFocus()
{
    return owner_.Handle() && GetFocus() == owner_.Handle();
}

POINT CPropertyListTop::GetCursorPoint()
{
    POINT point{0, 0};
    GetCursorPos(&point);
    if (owner_.Handle())
        ScreenToClient(owner_.Handle(), &point);
    return point;
}

CListWindow::CListWindow(CPropertyBrowser& browser) : browser_(browser), top_(*this), element_(*this)
{
    top_.SetScreen(&screen_);
    screen_.SetThemeElement(uiThemeScrollBar, painter_.Face());
}

CListWindow::~CListWindow()
{
    Destroy();
}

HWND CListWindow::Create(HWND parent) noexcept
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW wc{sizeof(wc)};
        // Without this style Windows sends no WM_LBUTTONDBLCLK, which OnMouse and RowSees rely on.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &WindowRouting<CListWindow>::Procedure;
        wc.hInstance = ModuleInstance();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kListClass;
        RegisterClassExW(&wc);
    });
    // The window starts with no size, and its scroll range and label width follow in OnSize. The
    // object goes along as the creation parameter for the message routing.
    window_ = CreateWindowExW(0, kListClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                              parent, nullptr, ModuleInstance(), this);
    return window_;
}

// The window is detached before it is destroyed, so its last messages no longer reach this object.
// The toolkit parts are therefore taken down here and not by the WM_DESTROY case. Calling this
// twice does no harm, as the flag and the handle are both cleared.
void CListWindow::Destroy() noexcept
{
    if (live_) {
        live_ = false;
        // The element is a member of this object, so it leaves the parent before the parent
        // destroys its remaining children.
        top_.RemoveChild(&element_);
        element_.Destroy();
        top_.DestroyChildren();
        screen_.Destroy();
    }
    if (window_ && IsWindow(window_)) {
        WindowRouting<CListWindow>::Detach(window_);
        DestroyWindow(window_);
    }
    window_ = nullptr;
}

void CListWindow::AttachWindow(HWND window) noexcept
{
    // WM_CREATE arrives before CreateWindowExW has returned, and its handler already needs this
    // handle.
    window_ = window;
}

// A case that returns ends the message. One that breaks goes on to the toolkit if it is a timer,
// capture or mouse message, and then to the default procedure.
LRESULT CListWindow::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        screen_.Attach(window_, nullptr);
        top_.AddChild(&element_, 0, 0);
        top_.Create();
        // Must be set before OnSize, which lays nothing out while the toolkit parts are not live.
        live_ = true;
        OnSize();
        return 0;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_PAINT:
        OnPaint(HDC(wParam));
        return 0;
    // Erasing is reported as done because OnPaint covers the whole client area from its bitmap; a
    // separate erase would flicker.
    case WM_ERASEBKGND:
    case WM_SYSCOLORCHANGE:
        return 1;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT:
        // The visible rows, for whoever reads the window's state.
        return uikit::AnswerTextQuery(message, wParam, lParam, RowsText());
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (browser_.Editors())
            browser_.Editors()->OnFocusChange(message, HWND(wParam), window_);
        return 0;
    case WM_KEYDOWN:
        // With editors present they get each key first; without them the list's own navigation
        // handles it directly.
        if (browser_.Editors() ? browser_.Editors()->TranslateKey(UINT(wParam)) : HandleKey(UINT(wParam)))
            return 0;
        break;
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL: {
        bool handled = false;
        const LRESULT result = element_.RouteMessage(message, wParam, lParam, handled);
        if (handled)
            return result;
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        if (OnMouse(message, wParam, lParam))
            return 0;
        break;
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (browser_.Editors())
            browser_.Editors()->HideTooltip();
        break;
    case WM_CAPTURECHANGED:
        if (dragging_) {
            // Losing the capture ends the drag without placing the editors.
            dragging_ = false;
            dragRow_ = nullptr;
        }
        // Runs for any loss of capture, with or without a divider drag, so no row goes on seeing
        // mouse messages first.
        browser_.ForgetCapture();
        break;
    case WM_SETCURSOR:
        // Only the list's own area is handled, so child windows such as editors keep their own
        // cursors.
        if (HWND(wParam) == window_) {
            POINT point{};
            GetCursorPos(&point);
            ScreenToClient(window_, &point);
            const RECT content = ContentRect();
            const bool divider =
                dragging_ || (std::abs(point.x - DividerX()) <= kDividerGrab && PtInRect(&content, point));
            SetCursor(LoadCursorW(nullptr, divider ? IDC_SIZEWE : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (browser_.Editors()) {
            LRESULT result = 0;
            if (browser_.Editors()->OnListMessage(message, wParam, lParam, &result))
                return result;
        }
        break;
    case WM_DESTROY:
        // Reached when the window goes without Destroy being called first, for example along with
        // its parent. Clearing the flag keeps a later Destroy from repeating the teardown.
        if (live_) {
            live_ = false;
            top_.RemoveChild(&element_);
            element_.Destroy();
            top_.DestroyChildren();
            screen_.Destroy();
        }
        break;
    default:
        if (message >= 0x1400 && message <= 0x14C0 && live_) {
            bool handled = false;
            const LRESULT result = top_.RouteMessage(message, wParam, lParam, handled);
            if (handled)
                return result;
        }
        break;
    }
    // The toolkit's own work: the scroll bars' clicks, drags and timers.
    if (live_ && (message == WM_TIMER || message == WM_CAPTURECHANGED ||
                  (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))) {
        bool handled = false;
        const LRESULT result = top_.RouteMessage(message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// The order matters: the element's rectangle decides the content area, which the scroll range and
// the label width are then computed from.
void CListWindow::OnSize() noexcept
{
    buffer_.Reset();
    if (!live_)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    top_.SetRect(client);
    element_.SetRect(top_.GetClientRect());
    UpdateScrollRange();
    // The effective width follows the requested one within the new bounds.
    browser_.SetEffectiveLabelWidth(ClampLabelWidth(browser_.Settings().labelWidth));
    Redraw();
    // The selected row is announced again because its rectangle may have changed with the size.
    if (browser_.SelectedRow())
        browser_.OnRowSelected(browser_.SelectedRow(), false);
}

void CListWindow::OnPaint(HDC given) noexcept
{
    RECT client{};
    GetClientRect(window_, &client);
    PAINTSTRUCT paint{};
    // A caller's device context is used as it is. BeginPaint and EndPaint are paired only when
    // none was given.
    const HDC target = given ? given : BeginPaint(window_, &paint);
    if (client.right > 0 && client.bottom > 0) {
        // The bitmap is kept between paints and made again only when it is missing or the client
        // size differs.
        if (!buffer_ || bufferSize_.cx != client.right || bufferSize_.cy != client.bottom) {
            buffer_.Reset(CreateCompatibleBitmap(target, client.right, client.bottom));
            bufferSize_ = {client.right, client.bottom};
        }
        const HDC memory = CreateCompatibleDC(target);
        if (memory && buffer_) {
            // This scope ends before the memory context is deleted, so the bitmap is deselected
            // first and can be used for the next paint.
            const CSelectObject selected(memory, buffer_.Get());
            if (live_) {
                // The whole client is marked dirty since the whole bitmap is copied below, and any
                // part left undrawn would show old content.
                top_.AddDirtyRect(client);
                screen_.Attach(window_, memory);
                top_.Paint(&screen_, top_.GetRect());
                // The screen lets go of the memory context here, because that context is deleted
                // at the end of this paint.
                screen_.Attach(window_, nullptr);
            } else {
                PaintRows(memory);
            }
            BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        }
        if (memory)
            DeleteDC(memory);
    }
    if (!given)
        EndPaint(window_, &paint);
}

void CListWindow::Redraw() noexcept
{
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

// Writes one line for each visible row, with two spaces per level and a star before the selected
// one. A selected row \"Width\" one level down gives two spaces, \"*Width\" and a line break.
std::wstring CListWindow::RowsText() const
{
    std::wstring text;
    const CRowTree& rows = browser_.Rows();
    for (const CListRow* row : rows.Visible()) {
        text.append(std::size_t(CRowTree::Depth(row)) * 2, L' ');
        if (row->Selected() && row == browser_.SelectedRow())
            text += L'*';
        text += row->name;
        text += L'\n';
    }
    return text;
}

// Gives the area the rows are drawn in, in client coordinates. Before the toolkit parts live it is
// the whole client area, and without a window an empty rectangle.
RECT CListWindow::ContentRect() noexcept
{
    if (!live_) {
        RECT client{};
        if (window_)
            GetClientRect(window_, &client);
        return client;
    }
    return element_.GetClientRectEx(true);
}

// The scroll position counts rows and not pixels, so it serves directly as the index of the top
// row.
int CListWindow::FirstShown() noexcept
{
    return live_ ? element_.VertBar().GetPos() : 0;
}

int CListWindow::PageSize() noexcept
{
    const RECT content = ContentRect();
    // Only whole rows count: a content height of 205 with rows of 20 gives 10. The minimum of 1
    // keeps Page Up and Page Down moving in a very low window.
    return std::max(1, int((content.bottom - content.top) / browser_.Settings().itemHeight));
}

void CListWindow::UpdateScrollRange() noexcept
{
    if (!live_)
        return;
    const RECT content = element_.GetClientRectEx(false);
    // The horizontal bar gets an empty range, as rows are cut to the width and never scroll
    // sideways.
    element_.HorzBar().SetRange(0, 0, 1, 1, false);
    element_.VertBar().SetRange(0, browser_.Rows().VisibleCount(), browser_.Settings().itemHeight,
                                std::max<LONG>(1, content.bottom - content.top), true);
}

RECT CListWindow::RowRect(int index) noexcept
{
    const RECT content = ContentRect();
    const LONG height = browser_.Settings().itemHeight;
    // With row 5 at the top and a height of 20, row 7 starts 40 pixels below the content's top. A
    // row scrolled off above gets a top before the content, so callers must clip or compare.
    const LONG top = content.top + LONG(index - FirstShown()) * height;
    const CListRow* row = browser_.Rows().VisibleAt(index);
    const LONG left = content.left + (row ? CRowTree::Depth(row) * kIndent : 0);
    return RECT{left, top, content.right, top + height};
}

int CListWindow::HitTest(POINT point) noexcept
{
    const RECT content = ContentRect();
    if (!PtInRect(&content, point))
        return -1;
    // The reverse of RowRect: 45 pixels down, with rows of 20 and row 5 at the top, is 5 + 2 = 7.
    // The space below the last row gives -1.
    const int index = FirstShown() + int(point.y - content.top) / browser_.Settings().itemHeight;
    return index < browser_.Rows().VisibleCount() ? index : -1;
}

int CListWindow::DividerX() noexcept
{
    // Uses the effective width, already clamped to the window, and not the requested one in the
    // settings.
    return ContentRect().left + browser_.EffectiveLabelWidth();
}

LONG CListWindow::ClampLabelWidth(LONG width) noexcept
{
    const RECT content = ContentRect();
    width = std::max(width, kMinLabelWidth);
    // The upper bound comes last: a narrow list may go below the minimum.
    return std::min<LONG>(width, content.right - content.left - 5);
}

int CListWindow::SelectedIndex() const noexcept
{
    return browser_.Rows().IndexOf(browser_.SelectedRow());
}

// Scrolls only as far as needed. With rows 5 to 14 on show, going to 15 makes 6 the first row, and
// going to 3 makes 3 the first. A negative index does nothing.
void CListWindow::EnsureVisible(int index) noexcept
{
    if (!live_ || index < 0)
        return;
    const int first = FirstShown();
    const int page = PageSize();
    if (index < first)
        element_.VertBar().SetPos(index, true);
    else if (index >= first + page)
        element_.VertBar().SetPos(index - page + 1, true);
}

// Moves the selected flag from the old row to the new one, and an index of -1 just clears it.
// Scrolling comes before the browser is told, so that it sees the row at its final place.
void CListWindow::Select(int index) noexcept
{
    CRowTree& rows = browser_.Rows();
    CListRow* row = rows.VisibleAt(index);
    if (CListRow* old = browser_.SelectedRow())
        old->state &= ~kRowSelected;
    if (row)
        row->state |= kRowSelected;
    EnsureVisible(index);
    browser_.OnRowSelected(row, true);
    Redraw();
}

// Carries scroll position and selection over to a new tree. The selection travels by name, since
// the old row objects are gone after Build. New rows start expanded, so earlier collapsing is not
// kept.
void CListWindow::Rebuild() noexcept
{
    CRowTree& rows = browser_.Rows();
    const int position = FirstShown();
    const CListRow* selected = browser_.SelectedRow();
    const std::wstring name = selected ? selected->name : std::wstring();
    const bool hadSelection = selected != nullptr;
    // Both must be dropped while the old rows still exist, as Build frees them and Select would
    // otherwise write to a freed row.
    browser_.OnRowSelected(nullptr, false);
    browser_.ForgetCapture();
    try {
        rows.Build(browser_.Sources());
    } catch (const std::bad_alloc&) {
        // If memory runs out, the partly built tree is replaced by an empty one, and the exception
        // stays inside this noexcept method.
        rows.Clear();
    }
    UpdateScrollRange();
    if (live_)
        element_.VertBar().SetPos(position, false);
    int index = -1;
    if (hadSelection)
        for (int i = 0; i < rows.VisibleCount(); ++i)
            if (rows.VisibleAt(i)->name == name) {
                // The first visible row of that name wins, so with duplicate names the selection
                // can move to an earlier row.
                index = i;
                break;
            }
    const CListRow* first = rows.VisibleAt(0);
    const bool placeholder = rows.VisibleCount() == 1 && first && !first->property && first->kind == RowKind::Property;
    if (index < 0 && !placeholder)
        index = rows.VisibleCount() > 0 ? 0 : -1;
    if (index >= 0)
        Select(index);
    Redraw();
}

void CListWindow::InvalidateRow(const CListRow* row, int grow, int extraRows) noexcept
{
    const int index = browser_.Rows().IndexOf(row);
    if (index < 0 || !window_)
        return;
    RECT rect = RowRect(index);
    // The rectangle starts at the content's edge and not at the row's indent, so the whole strip
    // is repainted. Extra rows extend it downwards only, while the growth applies to all four
    // sides.
    rect.left = ContentRect().left;
    rect.bottom += LONG(extraRows) * browser_.Settings().itemHeight;
    InflateRect(&rect, grow, grow);
    InvalidateRect(window_, &rect, FALSE);
}

void CListWindow::CaptureMouse() noexcept
{
    if (window_) {
        ::SetFocus(window_);
        ::SetCapture(window_);
    }
}

void CListWindow::ReleaseMouse() noexcept
{
    // The capture is released only if this window holds it, so another window's capture is left
    // alone.
    if (window_ && GetCapture() == window_)
        ReleaseCapture();
}

void CListWindow::Focus() noexcept
{
    if (window_)
        ::SetFocus(window_);
}

// ---- drawing

RECT CListWindow::ValueCell(const RECT& rowRect) noexcept
{
    // One pixel is left free at the left for the divider, at the top and at the right. The bottom
    // still includes the grid line, which DrawRow takes off for itself.
    return RECT{DividerX() + 1, rowRect.top + 1, rowRect.right - 1, rowRect.bottom};
}

// What the rows of one paint share: asking the system where the focus is
// costs more than drawing a row, and it cannot change during the paint.
struct CListWindow::RowPaint {
    HDC dc;
    bool focused;
    int divider;
    CPaintTools tools;
};

void CListWindow::PaintRows(HDC dc) noexcept
{
    // The tools outlive the state guard, which deselects them.
    RowPaint paint{dc, browser_.HasFocusWithin(), DividerX(), {}};
    const CDcState state(dc);
    const BrowserSettings& settings = browser_.Settings();
    const RECT content = ContentRect();
    // The full background goes down first, so the space below the last row is covered as well.
    Fill(dc, content, browser_.Color(settings.backColor));
    IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
    SetBkMode(dc, TRANSPARENT);
    // Most rows draw in the list font: it is selected once for the paint, as
    // a font selected anew costs more under Wine than drawing the row's text.
    const CSelectObject listFont(dc, browser_.ListFont());
    CRowTree& rows = browser_.Rows();
    for (int i = FirstShown(); i < rows.VisibleCount(); ++i) {
        const RECT rect = RowRect(i);
        // Rows run downwards, so the first one past the content ends the loop, and the cost
        // depends on the rows on show and not on the length of the list.
        if (rect.top >= content.bottom)
            break;
        CListRow& row = *rows.VisibleAt(i);
        if (row.kind == RowKind::Option)
            DrawOption(paint, row, rect);
        else
            DrawRow(paint, row, rect);
    }
}

void CListWindow::DrawRow(RowPaint& paint, CListRow& row, const RECT& rect) noexcept
{
    const HDC dc = paint.dc;
    const BrowserSettings& settings = browser_.Settings();
    RowSources sources = browser_.Sources();
    // The value is read the first time a row is drawn. This may also replace the row's type, so it
    // comes before any use of the type below.
    browser_.Rows().Initialise(row, sources);
    const bool children = row.HasChildren();
    if (children) {
        const int top = rect.top + (rect.bottom - rect.top - kExpandBox) / 2;
        PaintExpandButton(dc, RECT{rect.left + 2, top, rect.left + 2 + kExpandBox, top + kExpandBox}, row.Expanded());
    }
    LONG contentLeft = rect.left + kIndent;
    const int divider = paint.divider;
    if (row.picture) {
        ComPtr<IPicture> picture;
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        if (SUCCEEDED(row.picture->QueryInterface(__uuidof(IPicture), picture.put_void())) &&
            SUCCEEDED(picture->get_Width(&width)) && SUCCEEDED(picture->get_Height(&height))) {
            // The picture is drawn as a square no larger than 16 pixels, centred in the row's
            // height: in a row of 20 it starts 2 pixels down.
            const int side = std::min<int>(rect.bottom - rect.top, 16);
            // Picture coordinates run upwards, so the source starts at the full height and uses a
            // negative height to come out upright.
            picture->Render(dc, contentLeft, rect.top + (rect.bottom - rect.top - side) / 2, side, side, 0, height,
                            width, -height, nullptr);
            contentLeft += side + 2;
        }
    }
    const bool selected = row.Selected();
    COLORREF back, text;
    if (selected && paint.focused) {
        back = browser_.Color(settings.colors[children ? kSelBackColorHierarchy : kSelBackColorLabel]);
        text = browser_.Color(settings.colors[children ? kSelTextColorHierarchy : kSelTextColorLabel]);
    } else if (selected) {
        back = GetSysColor(COLOR_BTNFACE);
        text = GetSysColor(COLOR_BTNTEXT);
    } else {
        back = browser_.Color(settings.colors[children ? kBackColorHierarchy : kBackColorLabel]);
        text = browser_.Color(settings.colors[children ? kTextColorHierarchy : kTextColorLabel]);
    }
    // Read-only wins over the selection and focus colours, but only for the text.
    if (row.ReadOnly())
        text = browser_.Color(settings.readOnlyColor);
    // A parent's label takes the full width. For a collapsed enumeration the value cell is painted
    // over its right part afterwards.
    RECT label{contentLeft, rect.top, children ? rect.right : divider, rect.bottom};
    Fill(dc, label, back);
    {
        // A plain row passes no font and so keeps the list font that PaintRows selected.
        const CSelectObject font(dc, children ? browser_.CaptionFont() : nullptr);
        SetTextColor(dc, text);
        RECT textRect = label;
        textRect.left += 3;
        DrawTextW(dc, row.name.c_str(), int(row.name.size()), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // A collapsed enumeration shows its value in the cell because its option rows, which would
    // mark it, are hidden.
    const bool collapsedEnum =
        children && !row.Expanded() && row.kind == RowKind::Property && IsEnumType(row.type.Get());
    if (row.type && (!children || collapsedEnum)) {
        // The value is drawn above the grid line at the row's foot: text
        // centred in a cell that took the line's row in would lose its last
        // row (an underscore, a descent) to it.
        RECT cell = ValueCell(rect);
        cell.bottom = std::max(cell.top, cell.bottom - 1);
        // Room for the row's buttons is taken off at the right: two buttons in rows of 20 take 40
        // pixels.
        if (IsPercentType(row.type.Get()) && browser_.Editors())
            cell.right -= browser_.Editors()->ButtonCount(row) * settings.itemHeight;
        Fill(dc, cell, browser_.Color(settings.colors[selected ? kSelBackColorValue : kBackColorValue]));
        COLORREF valueText = browser_.Color(settings.colors[selected ? kSelTextColorValue : kTextColorValue]);
        if (row.ReadOnly())
            valueText = browser_.Color(settings.readOnlyColor);
        // The type draws with this context itself, so its changes to clipping and colours are
        // undone when the block ends.
        const CDcState cellState(dc);
        IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
        const CSelectObject usePen(dc, paint.tools.Pen(valueText));
        const CSelectObject useBrush(dc, paint.tools.Brush(valueText));
        SetTextColor(dc, valueText);
        IQdPropertyType* drawer = row.type.Get();
        // The shared drop-down type does the drawing if there is one, but still with this row's
        // property and value.
        if (collapsedEnum && browser_.Types().DropDownEnums())
            drawer = browser_.Types().DropDownEnums();
        drawer->Draw(LONG_PTR(dc), row.property.Get(), &row.value.Get(), settings.itemHeight, &cell);
    }
    // The grid lines come last, so the label and cell fills cannot cover them.
    const HPEN grid = paint.tools.Pen(GetSysColor(COLOR_BTNFACE));
    Line(dc, rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, grid);
    // The vertical line is left out where a parent's label runs across the divider.
    if (!children || collapsedEnum)
        Line(dc, divider, rect.top, divider, rect.bottom, grid);
}

void CListWindow::DrawOption(RowPaint& paint, CListRow& row, const RECT& rect) noexcept
{
    const HDC dc = paint.dc;
    const BrowserSettings& settings = browser_.Settings();
    const LONG left = rect.left + kIndent;
    Line(dc, left, rect.top, left, rect.bottom, paint.tools.Pen(GetSysColor(COLOR_BTNFACE)));
    const COLORREF text = browser_.Color(row.ReadOnly() ? settings.readOnlyColor : settings.colors[kTextColorValue]);
    // The circle leaves space above and below and has an odd diameter, so it has a centre pixel: a
    // row of 20 gives 16, then 15.
    int side = int(rect.bottom - rect.top) - 4;
    if (side % 2 == 0)
        --side;
    const RECT circle{left + 1, rect.top + 2, left + 1 + side, rect.top + 2 + side};
    {
        const CSelectObject usePen(dc, paint.tools.Pen(text));
        const CSelectObject useBrush(dc, GetSysColorBrush(COLOR_WINDOW));
        Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
        const CListRow* owner = row.parent;
        // The mark follows the values and not a stored choice, so options with equal values are
        // all marked when the parent's value matches.
        if (owner && VariantsEqual(row.value.Get(), owner->value.Get())) {
            const CSelectObject useMark(dc, paint.tools.Brush(text));
            // The mark sits 2 pixels inside the circle on each side, so a diameter of 15 leaves
            // 11.
            Ellipse(dc, circle.left + 2, circle.top + 2, circle.right - 2, circle.bottom - 2);
        }
    }
    RECT name{circle.right + 3, rect.top, rect.right, rect.bottom};
    const CSelectObject font(dc, browser_.ListFont());
    SetTextColor(dc, text);
    DrawTextW(dc, row.name.c_str(), int(row.name.size()), &name, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (row.Selected()) {
        RECT measured = name;
        // This call only measures. The focus frame takes the text's width from it, while top and
        // bottom are set back to the full row.
        DrawTextW(dc, row.name.c_str(), int(row.name.size()), &measured,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CALCRECT);
        measured.top = rect.top;
        measured.bottom = rect.bottom;
        DrawFocusRect(dc, &measured);
    }
}

} // namespace kinovane::properties
