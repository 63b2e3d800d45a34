// The splitter's window: painting, cursors, and the mouse: sizer dragging,
// pane dragging with docking, floating and tabbing, and button presses. A
// drag runs a nested message loop until the button is released or the
// capture is lost.
#include "FocusWatch.h"
#include "LayoutStream.h"
#include "PaintHelpers.h"
#include "Pane.h"
#include "PaneArray.h"
#include "PaneButton.h"
#include "SplitterControl.h"
#include "TabPane.h"
#include "../SharedResources.h"

#include <commctrl.h>
#include <windowsx.h>
#include <algorithm>

namespace kinovane {
namespace {

// A press on a header becomes a drag only when the pointer is more than this many pixels away on
// at least one axis.
constexpr int kDragThreshold = 10;
// Distance from an edge, in pixels, within which a drop can dock; it is applied inside panes and
// also around the window.
constexpr int kDockMargin = 50;

RECT Offset(RECT rect, int dx, int dy)
{
    OffsetRect(&rect, dx, dy);
    return rect;
}

// The right and bottom edges are derived from the left and top ones, so odd sizes survive the
// halving: a width of 101 around x = 200 gives 150 to 251.
RECT CentredOn(RECT rect, POINT point)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    return RECT{point.x - width / 2, point.y - height / 2, point.x - width / 2 + width, point.y - height / 2 + height};
}

// The search starts at the parent, so an array passed in is not its own answer. A null node, or
// one with no array above it, gives null.
CPaneArray* NearestArray(CSplitterNode* node)
{
    for (CContainerNode* up = node ? node->ParentNode() : nullptr; up; up = up->ParentNode()) {
        if (up->Kind() == kKindArray)
            return static_cast<CPaneArray*>(up);
    }
    return nullptr;
}

// Inverts the pixels, so a second call with the same arguments restores them. The horizontal
// strips start and end one thickness inside the vertical ones: a corner covered twice would be
// inverted back and show as a gap.
void FillFrame(HDC dc, const RECT& rect, int thickness, HBRUSH brush)
{
    const CSelectObject selected(dc, brush);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int inner = std::max(height - 2 * thickness, 0);
    PatBlt(dc, rect.left, rect.top, thickness, height, PATINVERT);
    PatBlt(dc, rect.right - thickness, rect.top, thickness, height, PATINVERT);
    PatBlt(dc, rect.left + thickness, rect.top, std::max(width - 2 * thickness, 0), thickness, PATINVERT);
    PatBlt(dc, rect.left + thickness, rect.bottom - thickness, std::max(width - 2 * thickness, 0), thickness,
           PATINVERT);
    (void)inner;
}

} // namespace

// Position 1 is a sizer on the right edge and 2 one on the bottom edge; anything else, including 0
// for no sizer, gets the arrow.
HCURSOR CSplitterControl::CursorFor(short sizerPos) noexcept
{
    if (sizerPos == 1)
        return LoadCursorW(ModuleInstance(), MAKEINTRESOURCEW(206));
    if (sizerPos == 2)
        return LoadCursorW(ModuleInstance(), MAKEINTRESOURCEW(207));
    return LoadCursorW(nullptr, IDC_ARROW);
}

void CSplitterControl::Paint(HDC hdc, const RECT& client) noexcept
{
    RECT rest = client;
    // BF_ADJUST shrinks the rectangle to the inside of the border, and the clipping that follows
    // keeps the panes from painting over that border. The clip stays in the device context after
    // the return.
    if (appearance_ != 0)
        DrawEdge(hdc, &rest, appearance_, BF_ADJUST | BF_RECT);
    IntersectClipRect(hdc, rest.left, rest.top, rest.right, rest.bottom);
    if (!root_ || root_->Children().empty()) {
        FillRect(hdc, &rest, backgroundBrush_);
        return;
    }
    root_->DrawChild(hdc, sizerAppearance_);
}

// The rectangle is both input and output: its left and top name a point in the wanted tab pane,
// and on success it receives the tab's bounds. On failure it is left as it was.
bool CSplitterControl::TabRectAt(LONG index, RECT* rect) noexcept
{
    if (!rect || !root_)
        return false;
    short code = 0;
    CSplitterNode* node = root_->HitTestNode(POINT{rect->left, rect->top}, code);
    // The point may lie on a pane inside the tab pane, so the search climbs until it meets the tab
    // pane or runs out of parents.
    while (node && node->Kind() != kKindTabPane)
        node = node->ParentNode();
    if (!node)
        return false;
    LONG x = 0, y = 0, width = 0, height = 0;
    static_cast<CTabPane*>(node)->GetTabRect(index, &x, &y, &width, &height);
    if (width <= 0 || height <= 0)
        return false;
    *rect = RECT{x, y, x + width, y + height};
    return true;
}

LRESULT CSplitterControl::WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // A button press runs a nested message loop in here, and code called from it may drop the last
    // outside reference. This one keeps the members valid until the handler returns.
    ComPtr<IQdSplitter> keep(static_cast<IQdSplitter*>(this));
    // The macros keep the sign, which matters during capture: a pointer left of or above the
    // window has negative coordinates. For other messages the value is meaningless and is not
    // used.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_CREATE:
        feedbackBrush_ = CreateCheckerBrush(RGB(255, 255, 255), RGB(0, 0, 0));
        return 0;
    case WM_DESTROY: {
        // The order matters: focus watching ends while the panes and their windows can still be
        // reached through the tree, then the drag record gives up its node reference, and only
        // then is the tree released.
        for (CPane* pane : CollectPanes(root_))
            UnwatchFocus(pane->Window());
        ResetTracking();
        if (root_) {
            root_->Cleanup();
            root_->ReleaseNode();
            root_ = nullptr;
        }
        return 0;
    }
    case WM_SIZE:
        Relayout();
        return 0;
    // Follows the tab control's own message, with the index in wParam and the rectangle in lParam,
    // but the caller must first set left and top to a point in the tab pane it means.
    case TCM_GETITEMRECT:
        return TabRectAt(static_cast<LONG>(wParam), reinterpret_cast<RECT*>(lParam)) ? TRUE : FALSE;
    case WM_ERASEBKGND:
        return 0;
    case WM_SYSCOLORCHANGE:
        StepBackColor();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        Paint(hdc, client);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(window, &client);
        // The context belongs to the sender, and Paint narrows its clip region; saving and
        // restoring undoes that.
        const int saved = SaveDC(reinterpret_cast<HDC>(wParam));
        Paint(reinterpret_cast<HDC>(wParam), client);
        RestoreDC(reinterpret_cast<HDC>(wParam), saved);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            short sizerPos = 0;
            // During a drag the cursor follows what was grabbed, not what happens to lie under the
            // pointer.
            if (tracking_.active) {
                sizerPos = tracking_.code & kHitSizer ? tracking_.sizerPos : 0;
            } else if (root_) {
                // This message carries a hit code instead of a position in lParam, so the pointer
                // has to be asked for and converted to client coordinates.
                POINT at{};
                GetCursorPos(&at);
                ScreenToClient(window, &at);
                short code = 0;
                CSplitterNode* hit = root_->HitTestNode(at, code);
                if (hit && (code & kHitSizer))
                    sizerPos = hit->SizerPos();
            }
            SetCursor(CursorFor(sizerPos));
            // Returning TRUE stops further processing, which would otherwise replace the cursor
            // just set.
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        OnButtonDown(point);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(point);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(point, wParam);
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(point);
        return 0;
    // Windows sends this from within ReleaseCapture too, so a call to that function has already
    // run OnCaptureLost when it returns. lParam is the window gaining the capture; if that is this
    // window, the drag goes on.
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window)
            OnCaptureLost();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ------------------------------------------------------------- tracking

void CSplitterControl::ResetTracking() noexcept
{
    // Gives back the reference taken in BeginTracking. Clearing the record also clears the active
    // flag, which is what ends RunTrackingLoop.
    if (tracking_.child)
        tracking_.child->ReleaseNode();
    tracking_ = Tracking{};
}

// When something can be dragged or pressed, this returns only after the whole drag, because
// BeginTracking runs the nested loop.
void CSplitterControl::OnButtonDown(POINT point) noexcept
{
    ResetTracking();
    if (!root_)
        return;
    short code = 0;
    CSplitterNode* hit = root_->HitTestNode(point, code);
    ComPtr<IQdPaneButton> button;
    // A tab is activated on the press, and the pane behind it then replaces the tab pane as the
    // thing that may be dragged. Beside the tabs the pane is null and nothing is tracked.
    if (hit && (code & kHitTab) && hit->Kind() == kKindTabPane) {
        CPane* pane = nullptr;
        static_cast<CTabPane*>(hit)->TabAt(point, &pane);
        if (pane)
            static_cast<CTabPane*>(hit)->Activate(pane);
        hit = pane;
    } else if (hit && (code & kHitButton) && hit->Kind() == kKindPane) {
        static_cast<CPane*>(hit)->GetButtonFromPoint(point.x, point.y, button.put());
        if (button)
            button->SetState(1, 1);
    } else if (hit && (code & kHitHeader) && hit->Kind() == kKindPane && static_cast<CPane*>(hit)->Locked()) {
        // A locked pane cannot be dragged by its header.
        hit = nullptr;
    }
    if (hit && (code & (kHitSizer | kHitHeader | kHitButton)))
        BeginTracking(hit, button.Get(), code, point.x, point.y);
}

// Windows sends the double-click message in place of the second button-down. Anywhere but on a tab
// or a pane header it is therefore handled as a plain press, so quick clicks on a pane button all
// count.
void CSplitterControl::OnDoubleClick(POINT point) noexcept
{
    if (!root_)
        return;
    short code = 0;
    CSplitterNode* hit = root_->HitTestNode(point, code);
    CPane* pane = nullptr;
    if (hit && (code & kHitTab) && hit->Kind() == kKindTabPane)
        static_cast<CTabPane*>(hit)->TabAt(point, &pane);
    else if (hit && (code & kHitHeader) && hit->Kind() == kKindPane)
        pane = static_cast<CPane*>(hit);
    if (!pane) {
        OnButtonDown(point);
        return;
    }
    // Switching between docked and floating moves the pane in the tree, so it is kept alive until
    // Show has run.
    ComPtr<IQdPane> keep(static_cast<IQdPane*>(pane));
    const bool floating = (pane->VisibleStateWord() & kFloating) != 0;
    pane->Popup(floating ? VARIANT_FALSE : VARIANT_TRUE, VARIANT_TRUE);
    pane->Show(VARIANT_TRUE, VARIANT_TRUE);
}

void CSplitterControl::BeginTracking(CSplitterNode* child, IQdPaneButton* button, short code, long x, long y) noexcept
{
    if (!child || !Window())
        return;
    // Frees a node still held by an earlier record, which the assignments below would otherwise
    // overwrite without releasing.
    ResetTracking();
    child->AddNodeRef();
    tracking_.child = child;
    tracking_.button = ComPtr<IQdPaneButton>(button);
    tracking_.code = code;
    tracking_.childRect = child->Rect();
    // The range is for the child's edge, while the pointer may have grabbed the sizer a little off
    // it. With the edge at 350 and the press at 346 the shift is -4, so a range of 200 to 500
    // becomes 196 to 496 for the pointer.
    if (code & kHitSizer) {
        tracking_.sizerPos = child->SizerPos();
        child->GetSizeRange(&tracking_.rangeMin, &tracking_.rangeMax);
        const RECT& rect = tracking_.childRect;
        const LONG shift = tracking_.sizerPos == 1 ? x - rect.right : y - rect.bottom;
        tracking_.rangeMin += shift;
        tracking_.rangeMax += shift;
    }
    tracking_.start = tracking_.current = POINT{x, y};
    tracking_.active = true;
    // The record is complete before the capture is taken, since the mouse and capture handlers
    // read it from here on.
    SetCapture(Window());
    // The first bar must be drawn now: each mouse move starts by drawing at the last position to
    // erase it, and without this one it would leave a bar behind instead.
    if (code & kHitSizer)
        DrawSizerBar(tracking_.start);
    SetCursor(CursorFor(code & kHitSizer ? tracking_.sizerPos : 0));
    // Does not return until the drag has ended; by then OnButtonUp or OnCaptureLost has normally
    // cleared the record.
    RunTrackingLoop();
}

void CSplitterControl::RunTrackingLoop() noexcept
{
    // Every message is dispatched as the outer loop would; the loop ends
    // when the tracking does. A quit message is put back for the outer loop.
    MSG message;
    // The flag is cleared by handlers that DispatchMessageW calls, so it is checked again after
    // each message.
    while (tracking_.active) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            ReleaseCapture();
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got == -1)
            break;
        // The key is swallowed here and not dispatched, so the window with the focus does not also
        // act on it.
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            ReleaseCapture(); // cancels through WM_CAPTURECHANGED
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Covers leaving the loop after a GetMessageW error, when the drag is still active; releasing
    // the capture then cancels it. After a quit or Escape this normally finds nothing to do.
    if (tracking_.active && GetCapture() == Window())
        ReleaseCapture();
}

// Drawing is by inversion, so a second call with the same point removes the bar. That holds only
// while the recorded rectangle, start point and sizer position stay unchanged during the drag.
void CSplitterControl::DrawSizerBar(POINT point) noexcept
{
    const RECT& child = tracking_.childRect;
    RECT bar{};
    if (tracking_.sizerPos == 1) {
        // The bar covers the last sizerWidth_ pixels of the child, moved by the pointer's travel.
        // With the edge at 350, a width of 7 and a move from 346 to 366, it spans 363 to 370.
        const int x = child.right + (point.x - tracking_.start.x) - sizerWidth_;
        bar = RECT{x, child.top, x + sizerWidth_, child.bottom};
    } else {
        const int y = child.bottom + (point.y - tracking_.start.y) - sizerWidth_;
        bar = RECT{child.left, y, child.right, y + sizerWidth_};
    }
    // The bar is drawn on the screen so that it can lie over child windows, hence the conversion
    // of both corners from client coordinates.
    MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&bar), 2);
    const CWindowDc screen(nullptr);
    const CSelectObject selected(screen.Dc(), feedbackBrush_);
    PatBlt(screen.Dc(), bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, PATINVERT);
}

// Also inverts, so showing and erasing are the same call with the same target. A target of
// kDropNone draws nothing and needs no erasing.
void CSplitterControl::DrawFeedback(const DropTarget& target) noexcept
{
    if (target.kind == kDropNone)
        return;
    const CWindowDc screenDc(nullptr);
    HDC screen = screenDc.Dc();
    const RECT& r = target.feedback;
    if (target.kind == kDropDock) {
        FillFrame(screen, r, 1, nullptr);
    } else if (target.kind == kDropFloat) {
        FillFrame(screen, r, 6, feedbackBrush_);
    } else {
        const CSelectObject selected(screen, feedbackBrush_);
        const int width = r.right - r.left;
        // Outlines a page with a tab hanging below it, in strips that touch but do not overlap.
        // For 300 x 200, w is 55 and h is 175: the tab's sides start at 12 and 71, its bottom runs
        // from 16 to 71, and the last strip fills 75 to 300.
        const int w = std::min(width - 20, 55);
        const int h = std::max(static_cast<int>(r.bottom - r.top) - 25, 0);
        PatBlt(screen, r.left, r.top, 4, h, PATINVERT);
        PatBlt(screen, r.right - 4, r.top, 4, h, PATINVERT);
        PatBlt(screen, r.left + 4, r.top, std::max(width - 8, 0), 4, PATINVERT);
        PatBlt(screen, r.left, r.bottom - 25, 12, 4, PATINVERT);
        PatBlt(screen, r.left + 12, r.bottom - 25, 4, 25, PATINVERT);
        PatBlt(screen, r.left + 16, r.bottom - 4, w, 4, PATINVERT);
        PatBlt(screen, r.left + w + 16, r.bottom - 25, 4, 25, PATINVERT);
        PatBlt(screen, r.left + w + 20, r.bottom - 25, std::max(width - w - 20, 0), 4, PATINVERT);
    }
}

void CSplitterControl::OnMouseMove(POINT point, WPARAM keys) noexcept
{
    if (!tracking_.active) {
        if (!root_)
            return;
        short code = 0;
        CSplitterNode* hit = root_->HitTestNode(point, code);
        if (hit && (code & kHitSizer))
            SetCursor(CursorFor(hit->SizerPos()));
        return;
    }
    if (tracking_.code & kHitSizer) {
        // Erases the bar at the old position before current is overwritten; the two calls must
        // stay paired.
        DrawSizerBar(tracking_.current);
        POINT limited = point;
        // Only the axis the sizer moves along is limited, as DrawSizerBar and OnButtonUp ignore
        // the other one. The limited point is stored, so the final size respects the range as
        // well.
        if (tracking_.sizerPos == 1)
            limited.x = std::min(std::max(point.x, tracking_.rangeMin), tracking_.rangeMax);
        else
            limited.y = std::min(std::max(point.y, tracking_.rangeMin), tracking_.rangeMax);
        tracking_.current = limited;
        DrawSizerBar(limited);
    } else if (tracking_.code & kHitHeader) {
        // A move of 10 on both axes is still a click, while 11 on one of them starts the drag.
        // Once started, it stays a drag even if the pointer comes back.
        if (!tracking_.dragStarted) {
            if (std::abs(point.x - tracking_.start.x) <= kDragThreshold &&
                std::abs(point.y - tracking_.start.y) <= kDragThreshold)
                return;
            tracking_.dragStarted = true;
        }
        tracking_.current = point;
        const bool control = (keys & MK_CONTROL) || GetAsyncKeyState(VK_CONTROL) < 0;
        // The new target is worked out before the old frame is erased, so the erase and the redraw
        // follow each other directly. The target is then stored, because the next erase needs
        // exactly the same rectangle.
        DropTarget target = ComputeDropTarget(point, control);
        DrawFeedback(tracking_.target);
        DrawFeedback(target);
        tracking_.target = target;
    } else if (tracking_.code & kHitButton) {
        if (tracking_.child->Kind() == kKindPane && tracking_.button) {
            ComPtr<IQdPaneButton> under;
            static_cast<CPane*>(tracking_.child)->GetButtonFromPoint(point.x, point.y, under.put());
            // The button looks pressed only while the pointer is over it, and the look comes back
            // when the pointer returns before the release.
            tracking_.button->SetState(1, under == tracking_.button ? 1 : 0);
        }
        tracking_.current = point;
    }
}

// The one place where a drag is undone on screen and its record cleared. It applies no result, so
// a lost capture or Escape cancels; OnButtonUp passes through here as well and applies its result
// afterwards.
void CSplitterControl::OnCaptureLost() noexcept
{
    if (!tracking_.active)
        return;
    // The erasing has to come before ResetTracking, because the drawing reads the recorded start,
    // rectangle and target.
    if (tracking_.code & kHitSizer)
        DrawSizerBar(tracking_.current);
    else if ((tracking_.code & kHitHeader) && tracking_.dragStarted)
        DrawFeedback(tracking_.target);
    else if ((tracking_.code & kHitButton) && tracking_.button)
        tracking_.button->SetState(1, 0);
    ResetTracking();
    if (Window())
        InvalidateRect(Window(), nullptr, FALSE);
}

void CSplitterControl::OnButtonUp(POINT point) noexcept
{
    if (!tracking_.active)
        return;
    // Releasing the capture erases the feedback and resets the record first.
    CSplitterNode* child = tracking_.child;
    // The record's own reference is released during ReleaseCapture below, so a second one keeps
    // the node alive until the end of this method.
    child->AddNodeRef();
    const short code = tracking_.code;
    const RECT rect = tracking_.childRect;
    const POINT start = tracking_.start;
    const POINT current = tracking_.current;
    const short sizerPos = tracking_.sizerPos;
    const bool started = tracking_.dragStarted;
    const DropTarget target = tracking_.target;
    ComPtr<IQdPaneButton> button = tracking_.button;
    ReleaseCapture();
    if (tracking_.active)
        OnCaptureLost(); // the capture had already gone elsewhere

    // Uses the stored, limited position rather than the point of the release. A child 230 wide,
    // dragged from 346 to 366, asks for 250; the other dimension is passed unchanged.
    if (code & kHitSizer) {
        LONG width = rect.right - rect.left;
        LONG height = rect.bottom - rect.top;
        if (sizerPos == 1)
            width += current.x - start.x;
        else
            height += current.y - start.y;
        child->RequestResize(width, height);
    } else if (code & kHitHeader) {
        // A header press that never passed the threshold drops nothing.
        if (started && child->Kind() == kKindPane)
            Drop(child, target);
        if (Window())
            InvalidateRect(Window(), nullptr, FALSE);
    } else if ((code & kHitButton) && button && child->Kind() == kKindPane) {
        ComPtr<IQdPaneButton> under;
        auto* pane = static_cast<CPane*>(child);
        pane->GetButtonFromPoint(point.x, point.y, under.put());
        // As with ordinary buttons, the click counts only if the release is over the button that
        // was pressed.
        if (under == button) {
            CPaneButton* own = PaneButtonFrom(button.Get());
            // For a toggle, one call covers bits 1 and 4: the pressed bit is cleared and bit 4
            // flipped, so a state with 4 set goes to 0 and one without it to 4. This comes before
            // OnButtonClick, so the click is handled with the new state in place.
            if (own && own->IsToggle())
                button->SetState(5, (own->State() & 4) ? 0 : 4);
            else
                button->SetState(1, 0);
            pane->OnButtonClick(button.Get());
        }
    }
    child->ReleaseNode();
}

// ------------------------------------------------------ docking target

bool CSplitterControl::RootSearch(CSplitterNode* node, POINT point, bool horizontal, CPaneArray*& found,
                                  int& index) noexcept
{
    // Searches depth first and tests an array before its children, so near a shared edge the
    // outermost matching array wins. Anything that is not an array, null included, ends that
    // branch, so arrays inside tab panes are not reached.
    if (!node || node->Kind() != kKindArray)
        return false;
    auto* array = static_cast<CPaneArray*>(node);
    const RECT& r = array->Rect();
    // Direction 1 is a row, whose ends are its left and right edges; only arrays running along the
    // wanted axis can take a pane at their ends.
    if (array->Direction() == (horizontal ? 1 : 0) && array->AllowDocking()) {
        const int startEdge = horizontal ? r.left : r.top;
        const int endEdge = horizontal ? r.right : r.bottom;
        const int along = horizontal ? point.x : point.y;
        const int across = horizontal ? point.y : point.x;
        const int acrossLow = horizontal ? r.top : r.left;
        const int acrossHigh = horizontal ? r.bottom : r.right;
        const int toStart = std::abs(along - startEdge);
        const int toEnd = std::abs(endEdge - along);
        // Distances are absolute, so a point up to 49 pixels outside an end counts too, but across
        // the array it must lie within the bounds. For a row from 0 to 600 and x = 570, the end is
        // 30 away and the index becomes -1; a tie also goes to the end.
        if ((toStart < kDockMargin || toEnd < kDockMargin) && across >= acrossLow && across < acrossHigh) {
            found = array;
            index = toStart < toEnd ? 0 : -1;
            return true;
        }
    }
    for (CSplitterNode* child : array->Children()) {
        if (child->IsContainer() && RootSearch(child, point, horizontal, found, index))
            return true;
    }
    return false;
}

CSplitterControl::DropTarget CSplitterControl::ComputeDropTarget(POINT point, bool control) noexcept
{
    // Three stages: what lies under the point, the tab panes' refusal of
    // docking, and the rectangle the feedback shows.
    DropTarget target;
    CSplitterNode* hit = nullptr;
    // False means the pointer is on the dragged pane's own header; the target is kDropNone and
    // needs no rectangle.
    if (!TargetUnderPoint(point, control, target, hit))
        return target;
    RefuseTabDocking(target);
    target.feedback = FeedbackRect(target, point, hit);
    return target;
}

bool CSplitterControl::TargetUnderPoint(POINT point, bool control, DropTarget& target, CSplitterNode*& hit) noexcept
{
    // The branches below depend on their order. Holding Control floats the pane whatever lies
    // underneath and leaves hit null; otherwise the second condition does the hit test and assigns
    // hit, which the later branches rely on.
    CSplitterNode* dragged = tracking_.child;
    short code = 0;
    if (control) {
        target.kind = kDropFloat;
    } else if (root_ && (hit = root_->HitTestNode(point, code)) != nullptr && (code & kHitTab) &&
               hit->Kind() == kKindTabPane) {
        TargetOnTab(static_cast<CTabPane*>(hit), point, target);
    } else if (hit && (code & kHitHeader)) {
        if (hit == dragged) {
            target.kind = kDropNone;
            return false;
        }
        // The container here is the pane whose header was hit, not yet a tab pane; Drop wraps it
        // if needed.
        target.kind = kDropTab;
        target.container = hit;
    } else if (hit) {
        TargetNearEdge(hit, point, target);
    } else {
        TargetOutside(point, target);
    }
    return true;
}

void CSplitterControl::TargetOnTab(CTabPane* tabPane, POINT point, DropTarget& target) noexcept
{
    CPane* under = nullptr;
    const int at = tabPane->TabAt(point, &under);
    target.container = tabPane;
    // Dropping a tab onto itself changes nothing, so no feedback is shown.
    if (under == tracking_.child) {
        target.kind = kDropNone;
        return;
    }
    target.kind = kDropTab;
    target.index = at;
    LONG x = 0, width = 0;
    tabPane->GetTabRect(at, &x, nullptr, &width, nullptr);
    // The half of the tab under the pointer decides the side. For a tab at 100 that is 60 wide, x
    // = 130 still inserts before it and 131 after it; after the last tab, before is null.
    if (point.x > x + width / 2) {
        target.index = at + 1;
        target.before = at + 1 < static_cast<int>(tabPane->Children().size()) ? tabPane->Children()[at + 1] : nullptr;
    } else {
        target.before = under;
    }
}

void CSplitterControl::TargetNearEdge(CSplitterNode* hit, POINT point, DropTarget& target) noexcept
{
    RECT r = hit->Rect();
    RECT inner = r;
    // Deeper than the margin on all sides means floating. A pane 100 or less in either dimension
    // has no such middle, since the shrunken rectangle is empty, and so always goes on to the edge
    // tests.
    InflateRect(&inner, -kDockMargin, -kDockMargin);
    if (PtInRect(&inner, point)) {
        target.kind = kDropFloat;
        return;
    }
    const int horizontalDistance = std::min(std::abs(point.x - r.left), std::abs(r.right - point.x));
    const int verticalDistance = std::min(std::abs(point.y - r.top), std::abs(r.bottom - point.y));
    // The nearer pair of edges picks the axis: left or right asks for a row, top or bottom for a
    // column. Equal distances count as vertical.
    const bool horizontal = horizontalDistance < verticalDistance;
    CPaneArray* array = nullptr;
    // inArray trails one step behind up, so when a matching array is found it is that array's
    // direct child, which IndexOf needs; hit itself may be nested several levels deeper.
    CSplitterNode* inArray = hit;
    for (CContainerNode* up = hit->ParentNode(); up; inArray = up, up = up->ParentNode()) {
        if (up->Kind() == kKindArray && up->Direction() == (horizontal ? 1 : 0)) {
            array = static_cast<CPaneArray*>(up);
            break;
        }
    }
    // The climb stops at the first array with the right direction. If that one refuses docking, or
    // none exists, an array whose own end lies near the point is tried instead.
    if (array && array->AllowDocking()) {
        target.kind = kDropDock;
        target.container = array;
        const bool nearEnd = horizontal ? std::abs(r.right - point.x) < std::abs(point.x - r.left)
                                        : std::abs(r.bottom - point.y) < std::abs(point.y - r.top);
        // Near the far edge the pane goes after the child: beside the right edge of the child at
        // index 1 it gets index 2, beside the left edge index 1.
        target.index = array->IndexOf(inArray) + (nearEnd ? 1 : 0);
        return;
    }
    CPaneArray* found = nullptr;
    int index = -1;
    if (RootSearch(root_, point, horizontal, found, index)) {
        target.kind = kDropDock;
        target.container = found;
        target.index = index;
    } else {
        target.kind = kDropFloat;
    }
}

void CSplitterControl::TargetOutside(POINT point, DropTarget& target) noexcept
{
    RECT client{};
    GetClientRect(Window(), &client);
    RECT grown = client;
    InflateRect(&grown, kDockMargin, kDockMargin);
    // Floating is the default, replaced only when an array takes the pane. With a 600 x 400 window
    // and the pointer at (-20, 200), the left edge is 20 away, so a root row that allows docking
    // gets index 0.
    target.kind = kDropFloat;
    if (!PtInRect(&grown, point))
        return;
    const int horizontalDistance = std::min(std::abs(point.x - client.left), std::abs(client.right - point.x));
    const int verticalDistance = std::min(std::abs(point.y - client.top), std::abs(client.bottom - point.y));
    CPaneArray* found = nullptr;
    int index = -1;
    if (RootSearch(root_, point, horizontalDistance < verticalDistance, found, index)) {
        target.kind = kDropDock;
        target.container = found;
        target.index = index;
    }
}

void CSplitterControl::RefuseTabDocking(DropTarget& target) noexcept
{
    if (target.kind == kDropTab) {
        // A pane that already sits in a tab pane is judged by that tab pane, since the drop would
        // add to it.
        CSplitterNode* tabs = target.container;
        if (tabs && tabs->Kind() == kKindPane && tabs->ParentNode() && tabs->ParentNode()->Kind() == kKindTabPane)
            tabs = tabs->ParentNode();
        if (tabs && tabs->Kind() == kKindTabPane && !static_cast<CTabPane*>(tabs)->SavedTail().allowDocking) {
            // A refused drop floats instead of being dropped altogether. The container is cleared
            // so that later steps cannot dock into the tab pane that refused.
            target.kind = kDropFloat;
            target.container = nullptr;
            target.index = -1;
        }
    }
    if (target.kind != kDropDock && target.kind != kDropTab)
        target.index = target.kind == kDropFloat ? -1 : target.index;
}

RECT CSplitterControl::FeedbackRect(const DropTarget& target, POINT point, CSplitterNode* hit) noexcept
{
    // In screen coordinates.
    CSplitterNode* dragged = tracking_.child;
    // The work is done in client coordinates, like the recorded start and the node rectangles, and
    // converted once at the end.
    const int dx = point.x - tracking_.start.x;
    const int dy = point.y - tracking_.start.y;
    RECT feedback = dragged->Rect();
    if (target.kind == kDropFloat) {
        if (dragged->Kind() == kKindPane) {
            // The last floating rectangle is preferred if it is not empty. It is in screen
            // coordinates and has to be brought to client ones before the shift is added.
            RECT popup = static_cast<CPane*>(dragged)->PopupRect();
            if (popup.right > popup.left && popup.bottom > popup.top) {
                MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&popup), 2);
                feedback = popup;
            }
        }
        feedback = Offset(feedback, dx, dy);
        // A remembered floating position can be far from the pointer, and then the frame is
        // centred on it instead.
        if (!PtInRect(&feedback, point))
            feedback = CentredOn(feedback, point);
    } else if (target.kind == kDropTab) {
        feedback = hit ? hit->Rect() : feedback;
    } else if (target.kind == kDropDock) {
        auto* array = static_cast<CPaneArray*>(target.container);
        feedback = Offset(feedback, dx, dy);
        // Width and height are swapped when the pane is to lie the other way: 120 x 309 shows as
        // 309 x 120. For an array with automatic hosting the test is reversed.
        const bool differs = dragged->Direction() != array->Direction();
        if (array->AutoArrayHosting() ? !differs : differs) {
            const int width = feedback.right - feedback.left;
            const int height = feedback.bottom - feedback.top;
            feedback.right = feedback.left + height;
            feedback.bottom = feedback.top + width;
        }
        if (!PtInRect(&feedback, point))
            feedback = CentredOn(feedback, point);
    }
    MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&feedback), 2);
    return feedback;
}

// The cast needs a pane, which OnButtonUp checks before calling. The feedback has been erased and
// the record cleared by then, so everything comes from the arguments.
void CSplitterControl::Drop(CSplitterNode* dragged, const DropTarget& target) noexcept
{
    auto* pane = static_cast<CPane*>(dragged);
    // Taking the pane out of its old container may drop the tree's reference before the new place
    // holds one.
    ComPtr<IQdPane> keep(static_cast<IQdPane*>(pane));
    switch (target.kind) {
    case kDropFloat: {
        RECT place = target.feedback;
        MONITORINFO monitor{};
        // Moves the window down if its top would be above the work area, where its upper edge
        // could be out of reach. The other sides are left as dropped.
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor) &&
            place.top < monitor.rcWork.top)
            OffsetRect(&place, 0, monitor.rcWork.top - place.top);
        // The rectangle is set before Popup so that the pane floats where the feedback was.
        pane->SetPopupRect(place.left, place.top, place.right - place.left, place.bottom - place.top);
        pane->Popup(VARIANT_TRUE, VARIANT_TRUE);
        pane->Show(VARIANT_TRUE, VARIANT_TRUE);
        break;
    }
    case kDropDock: {
        auto* array = static_cast<CPaneArray*>(target.container);
        // The size is read before InsertNode, which may change the pane's parent; with automatic
        // hosting the extent of the array around the pane counts instead of its own.
        LONG size = pane->Extent();
        if (array->AutoArrayHosting()) {
            if (CPaneArray* host = NearestArray(pane))
                size = host->Extent();
        }
        // The pane gets its new place first and then stops floating. The move may leave its old
        // container empty, so empty parents are removed last.
        array->InsertNode(target.index, size, pane);
        pane->Popup(VARIANT_FALSE, VARIANT_TRUE);
        if (root_)
            root_->RemoveEmptyParents();
        break;
    }
    case kDropTab: {
        CTabPane* tabPane = nullptr;
        ComPtr<IQdTabPane> made;
        if (target.container->Kind() == kKindTabPane) {
            tabPane = static_cast<CTabPane*>(target.container);
        } else if (CPaneArray* array = NearestArray(target.container)) {
            // Wrapping hands back a tab pane with a reference, which Attach takes over without
            // adding another; it is released at the end of this case.
            if (SUCCEEDED(array->WrapInTabPane(static_cast<CPane*>(target.container), &tabPane)) && tabPane)
                made.Attach(static_cast<IQdTabPane*>(tabPane));
        }
        // With no array above the target, or when wrapping fails, the pane stays where it was.
        if (!tabPane)
            break;
        // Null when the drop was on a header or after the last tab. Anything that is not a pane is
        // treated the same way.
        CPane* before =
            target.before && target.before->Kind() == kKindPane ? static_cast<CPane*>(target.before) : nullptr;
        tabPane->InsertPane(before, true, pane);
        pane->Popup(VARIANT_FALSE, VARIANT_TRUE);
        if (root_)
            root_->RemoveEmptyParents();
        break;
    }
    default:
        break;
    }
}

} // namespace kinovane
