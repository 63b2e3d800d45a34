// The browser's own window: its children, the layout of list, splitter bar
// and description pane, the splitter drag, and the posted work.
#include "PropertyBrowser.h"

#include "BrowserListeners.h"
#include "EditManager.h"
#include "InPlaceEditors.h"
#include "ListWindow.h"
#include "OwnClasses.h"

#include <windowsx.h>

#include <algorithm>
#include <new>

namespace kinovane::properties {

// The order matters: the list comes before the editors, whose Create takes the list's handle, and
// layout comes last, when the children exist. A part that cannot be allocated stays null and the
// rest goes on, which is why later methods test each pointer.
void CPropertyBrowser::OnWindowCreated()
{
    const HWND window = Window();
    RecreateEditBrush();
    list_.reset(new (std::nothrow) CListWindow(*this));
    if (list_)
        list_->Create(window);
    editors_.reset(new (std::nothrow) CInPlaceEditors(*this));
    if (editors_ && list_)
        editors_->Create(window, list_->Handle());
    if (CreateOwnObject(CLSID_QdComObjectLoader, __uuidof(IQdComObjectLoader), loader_.put_void()) == S_OK &&
        listeners_)
        listeners_->AdviseLoader(loader_.Get());
    if (manager_ && listeners_) {
        listeners_->AdviseManager(static_cast<IQdEditManager*>(manager_.Get()));
        LONG count = 0;
        manager_->GetTypeCount(&count);
        // An empty manager gets the default types. One that already has types filled up before the
        // listener was connected, so those are replayed below through OnTypeAdded, after clearing
        // types_ to avoid entering them twice.
        if (count == 0) {
            manager_->RestoreDefaultTypes();
        } else {
            types_.Clear();
            for (LONG i = 0; i < count; ++i) {
                ComPtr<IQdPropertyType> type;
                if (SUCCEEDED(manager_->GetType(i, type.put())))
                    OnTypeAdded(type.Get());
            }
        }
    }
    // Created with no size; LayoutPanes at the end of this method gives it its place.
    description_ = CreateWindowExW(0, L"EDIT", L"",
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                                   0, 0, 0, window, nullptr, ModuleInstance(), nullptr);
    if (description_) {
        SendMessageW(description_, WM_SETFONT, WPARAM(DescFont()), FALSE);
        // EC_LEFTMARGIN makes the control read only the low word, so 3 pixels are set on the left
        // and the right margin is untouched.
        SendMessageW(description_, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(3, 0));
    }
    if (editors_)
        editors_->CreateTooltip(window);
    ApplyAppearance();
    LayoutPanes();
}

// Takes the parts down while the window still exists: editors, list and loader first, then the
// listeners, and the C++ objects last. The description pane is a child window that Windows
// destroys with its parent, so its handle is merely forgotten.
void CPropertyBrowser::OnDestroyWindow() noexcept
{
    if (editors_)
        editors_->Destroy();
    if (list_)
        list_->Destroy();
    if (loader_) {
        ComPtr<ISelectionContainer> container;
        // The loader's selection is emptied before it is unadvised and released.
        if (SUCCEEDED(loader_->QueryInterface(__uuidof(ISelectionContainer), container.put_void())))
            container->SelectObjects(0, nullptr, 2);
        if (listeners_)
            listeners_->UnadviseLoader();
        loader_ = nullptr;
    }
    if (listeners_)
        listeners_->UnadviseManager();
    if (editBrush_)
        DeleteObject(editBrush_);
    editBrush_ = nullptr;
    description_ = nullptr;
    rows_.Clear();
    // The selection must not outlast the rows it points into, which were just cleared.
    selected_ = nullptr;
    capturing_ = nullptr;
    types_.Clear();
    editors_.reset();
    list_.reset();
}

void CPropertyBrowser::RecreateEditBrush() noexcept
{
    if (editBrush_)
        DeleteObject(editBrush_);
    // A brush keeps the colour it was made with, so a changed colour needs a new one. The editors
    // get the new handle at once, as the one they were given before has just been deleted.
    editBrush_ = CreateSolidBrush(Color(settings_.colors[kSelBackColorValue]));
    if (editors_)
        editors_->SetEditBrush(editBrush_);
}

HWND CPropertyBrowser::ListWindow() const noexcept
{
    return list_ ? list_->Handle() : nullptr;
}

// Posting lets the work run after the current message has been handled. Both parameters are zero,
// so the handlers in OnMessage take what they need from the members. Without a window the request
// is dropped.
void CPropertyBrowser::PostToWindow(UINT message) noexcept
{
    if (Window())
        PostMessageW(Window(), message, 0, 0);
}

void CPropertyBrowser::ReloadRows() noexcept
{
    if (!list_)
        return;
    list_->Rebuild();
}

void CPropertyBrowser::ApplyAppearance() noexcept
{
    const HWND window = Window();
    if (!window)
        return;
    // Only the client-edge bit changes; the other extended styles are read and written back.
    LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    style = settings_.appearance ? (style | WS_EX_CLIENTEDGE) : (style & ~LONG_PTR(WS_EX_CLIENTEDGE));
    SetWindowLongPtrW(window, GWL_EXSTYLE, style);
    // SWP_FRAMECHANGED makes Windows recompute the frame; without it the new edge would not show.
    // The client area changes with the edge, hence the layout after it.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    LayoutPanes();
}

// A short browser keeps room for three rows and the bar before its
// description gets any: the rows are what a person reads and edits, and a
// docked pane's browser (the Tools pane's on a first start) was left one
// row and a part of one.
LONG CPropertyBrowser::RowsRoom() const noexcept
{
    // With an item height of 16 and a bar of 4 this is 3 * 16 + 4 = 52. The floor of 32 only
    // matters for very low rows.
    return std::max<LONG>(32, 3 * settings_.itemHeight + kSplitterHeight);
}

// Computes the bar from the client height instead of storing it. Taking a bar of 4, rows' room of
// 52 and a description of 60: a height of 200 puts the bar at 136 to 140; a height of 100 is short
// of 112, so the description shrinks to 48 and the bar starts at 48, below three rows of 16.
RECT CPropertyBrowser::SplitterRect() const noexcept
{
    RECT client{};
    if (Window())
        ::GetClientRect(Window(), &client);
    LONG pane = settings_.descriptionHeight;
    const LONG rows = RowsRoom();
    // Only the local value shrinks. The height in the settings stays, so the description grows
    // back when the browser does.
    if (client.bottom < pane + rows)
        pane = std::max<LONG>(0, client.bottom - rows);
    const LONG top = std::max<LONG>(0, client.bottom - pane - kSplitterHeight);
    return RECT{0, top, client.right, top + kSplitterHeight};
}

// The list gets everything above the bar and the description everything below it, both at full
// width. A minimized window is left alone because its client area says nothing about the panes.
void CPropertyBrowser::LayoutPanes() noexcept
{
    const HWND window = Window();
    if (!window || IsIconic(window))
        return;
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT bar = SplitterRect();
    if (list_)
        MoveWindow(list_->Handle(), 0, 0, client.right, bar.top, TRUE);
    if (description_)
        MoveWindow(description_, 0, bar.bottom, client.right, std::max<LONG>(0, client.bottom - bar.bottom), TRUE);
    // The rows may have moved away from an open drop-down, so it is closed, by a posted message
    // and not in the middle of the layout.
    PostToWindow(kHideDropDownMessage);
    InvalidateRect(window, nullptr, FALSE);
}

void CPropertyBrowser::PaintFrame(HDC dc) noexcept
{
    RECT client{};
    ::GetClientRect(Window(), &client);
    const HBRUSH frame = CreateSolidBrush(Color(settings_.frameColor));
    // The fill runs from the bar's top to the window's bottom; the bar's edges are drawn over it
    // afterwards.
    RECT area = SplitterRect();
    area.bottom = client.bottom;
    FillRect(dc, &area, frame);
    RECT bar = SplitterRect();
    DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_TOPLEFT);
    DrawEdge(dc, &bar, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
    DeleteObject(frame);
}

void CPropertyBrowser::DrawContent(HDC dc, const RECT& bounds)
{
    // With a window the children draw themselves and only the frame is painted, whatever the
    // bounds. Without one the bounds are filled with the background colour.
    if (Window()) {
        PaintFrame(dc);
        return;
    }
    const HBRUSH back = CreateSolidBrush(Color(settings_.backColor));
    FillRect(dc, &bounds, back);
    DeleteObject(back);
}

// Inverting the same strip twice restores it, so one call shows the ghost and a second call with
// the same `top` removes it. Callers must keep these in pairs.
void CPropertyBrowser::DrawSplitterGhost(int top) noexcept
{
    RECT client{};
    ::GetClientRect(Window(), &client);
    const HDC dc = GetDC(Window());
    PatBlt(dc, 0, top, client.right, kSplitterHeight, DSTINVERT);
    ReleaseDC(Window(), dc);
}

// A drag runs from button-down to button-up, and dragTop_ holds the ghost's place; a negative
// value means no drag, so moves and releases are then ignored.
void CPropertyBrowser::OnSplitterMouse(UINT message, LPARAM lParam) noexcept
{
    RECT client{};
    ::GetClientRect(Window(), &client);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_LBUTTONDOWN: {
        const RECT bar = SplitterRect();
        const POINT point{GET_X_LPARAM(lParam), y};
        if (!PtInRect(&bar, point))
            return;
        ::SetFocus(Window());
        // Redrawing is switched off for the length of the drag. Each way out, the release below
        // and WM_CAPTURECHANGED, has to switch it on again.
        SendMessageW(Window(), WM_SETREDRAW, FALSE, 0);
        ::SetCapture(Window());
        dragTop_ = bar.top;
        DrawSplitterGhost(dragTop_);
        SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
        return;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
        if (dragTop_ < 0)
            return;
        // The bar's lower edge stays below the rows' room (where the layout
        // puts it) and one row above the bottom.
        const int lowest = client.bottom - settings_.itemHeight;
        const int highest = client.top + RowsRoom();
        // Half the bar's height centres it on the pointer. At a client height of 200, rows of 16
        // and a room of 52, the lower edge stays within 52 to 184, so y = 30 gives 52. At height
        // 60 the limits would be 52 and 44; std::min makes both 44, since std::clamp needs its
        // lower limit not to exceed the upper.
        const int bottom = std::clamp(y + kSplitterHeight / 2, std::min(highest, lowest), lowest);
        // Removes the ghost at its old place, so it has to come before dragTop_ changes.
        DrawSplitterGhost(dragTop_);
        dragTop_ = bottom - kSplitterHeight;
        if (message == WM_MOUSEMOVE) {
            DrawSplitterGhost(dragTop_);
            return;
        }
        // The inverse of SplitterRect: a lower edge of 140 in a height of 200 stores 60, and the
        // layout puts the bar back at the same place.
        settings_.descriptionHeight = client.bottom - bottom;
        // Reset before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler would
        // otherwise take the finished drag for a cancelled one and draw the ghost again.
        dragTop_ = -1;
        ReleaseCapture();
        SendMessageW(Window(), WM_SETREDRAW, TRUE, 0);
        LayoutPanes();
        RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    }
    default:
        return;
    }
}

bool CPropertyBrowser::HasFocusWithin() const noexcept
{
    const HWND focus = GetFocus();
    if (!focus || !Window())
        return false;
    if (focus == Window() || IsChild(Window(), focus))
        return true;
    // The editors are asked as well, since a window of theirs may lie outside this window's
    // children.
    return editors_ && editors_->OwnsWindow(focus);
}

// Requests that come while a timer is running are merged into it. The flag is cleared when
// WM_TIMER arrives, and the wait is shorter, 20 ms against 100, while the focus is inside the
// browser.
void CPropertyBrowser::StartDelayedRepaint() noexcept
{
    if (delayedRepaint_ || !Window())
        return;
    delayedRepaint_ = true;
    SetTimer(Window(), kDelayedRepaintTimer, HasFocusWithin() ? 20 : 100, nullptr);
}

LRESULT CPropertyBrowser::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A handler may release the last outside reference; this one keeps the object alive until the
    // message is done.
    ComPtr<IQdPropertyBrowser> keepAlive(this);
    switch (message) {
    case WM_DESTROY:
        OnDestroyWindow();
        break;
    case WM_SIZE:
        PostToWindow(kHideDropDownMessage);
        if (wParam != SIZE_MINIMIZED)
            LayoutPanes();
        return 0;
    case WM_SETFOCUS:
        // The frame does not keep the focus: it goes to the edit box when one is shown, else to
        // the list.
        if (editors_ && editors_->EditBoxShown())
            editors_->FocusEditBox();
        else if (list_)
            list_->Focus();
        if (list_ && selected_)
            list_->InvalidateRow(selected_, 0);
        return 0;
    case WM_KILLFOCUS:
        // For this message wParam is the window that receives the focus, which lets the editors
        // judge where it went.
        if (editors_)
            editors_->OnFocusLeft(HWND(wParam));
        return 0;
    case WM_PAINT: {
        // A device context in wParam means the caller wants the frame painted into it, so
        // BeginPaint is skipped.
        if (wParam) {
            PaintFrame(HDC(wParam));
            return 0;
        }
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(Window(), &paint);
        PaintFrame(dc);
        EndPaint(Window(), &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background as erased, because painting fills the frame area itself and an
        // erase before it would flicker.
        return 1;
    case WM_CONTEXTMENU:
        return 0;
    case WM_SYSCOLORCHANGE:
        RecreateEditBrush();
        if (editors_)
            editors_->InvalidateEditBox();
        return 0;
    case WM_SETCURSOR: {
        POINT point{};
        GetCursorPos(&point);
        ScreenToClient(Window(), &point);
        const RECT bar = SplitterRect();
        // wParam is the window under the pointer. Over a child the message goes to the default
        // handling, so the child's own cursor stays.
        if (HWND(wParam) == Window()) {
            SetCursor(LoadCursorW(nullptr, PtInRect(&bar, point) ? IDC_SIZENS : IDC_ARROW));
            return TRUE;
        }
        break;
    }
    case WM_KEYDOWN:
        if (OnEditingKey(UINT(wParam)))
            return 0;
        break;
    case WM_TIMER:
        if (wParam == kDelayedRepaintTimer) {
            // A Windows timer repeats until killed, and one repaint is wanted. The flag is cleared
            // before the redraw, so a request made during it can start a new timer.
            KillTimer(Window(), kDelayedRepaintTimer);
            delayedRepaint_ = false;
            if (list_)
                list_->Redraw();
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        OnSplitterMouse(message, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        ForgetCapture();
        // Still set only when the capture was lost in mid-drag. The ghost is removed and the
        // description keeps its old height.
        if (dragTop_ >= 0) {
            DrawSplitterGhost(dragTop_);
            dragTop_ = -1;
            SendMessageW(Window(), WM_SETREDRAW, TRUE, 0);
            RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, so the description
        // arrives here too and is passed on to the default handling.
        if (HWND(lParam) == description_)
            break;
        if (editors_)
            return editors_->ColorEditBox(HDC(wParam));
        break;
    case kReloadMessage:
        ReloadRows();
        return 0;
    case kHideDropDownMessage:
        if (editors_)
            editors_->HideDropDown();
        return 0;
    case kReselectMessage:
        if (list_) {
            // The row is saved first because deselecting may change selected_; the second call
            // then selects the same row anew.
            CListRow* row = selected_;
            OnRowSelected(nullptr, false);
            OnRowSelected(row, false);
        }
        return 0;
    default:
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

} // namespace kinovane::properties
