/*
 * Routes the host's messages through an element tree and keeps the state that the tree shares.
 * RouteMessage offers a message to the capture holder, then to the popups from newest to oldest,
 * then to the cursor, timer and hover steps, and last to the base class. Focus, capture, hover,
 * popups and timer records are plain pointers to elements, so OnElementRemoved must run before a
 * removed element is deleted. Dirty rectangles gather until Paint has used them. Calls to the
 * screen are skipped while none is set.
 */
#include "UiTopElement.h"
#include "UiMessages.h"

#include <algorithm>
#include <memory>

namespace kinovane {

CUiTopElement::CUiTopElement()
{
    top_ = this;
    dirty_.reserve(16);
}

CUiTopElement::~CUiTopElement() = default;

IScreenObject* CUiTopElement::SetScreen(IScreenObject* screen)
{
    IScreenObject* old = screen_;
    screen_ = screen;
    return old;
}

void CUiTopElement::GetBaseFolder(char* buffer, std::size_t size)
{
    // Without a host answer there is no base folder.
    if (buffer && size)
        buffer[0] = '\0';
}

int CUiTopElement::OpenPopup(CUiElement* element, const RECT* rect, bool centre)
{
    if (!element)
        return 0;
    RECT area = rect ? *rect : element->GetRect();
    if (centre)
        area = CentreRect(area);
    // The newest popup stands at the back, which is where CloseTopPopup and RouteMessage begin.
    popups_.push_back(element);
    AddChild(element, uiStylePopup, 0);
    element->SetRect(area);
    element->Show(true, false);
    element->SetFocus(true);
    element->Invalidate();
    return 1;
}

int CUiTopElement::RemovePopup(CUiElement* element)
{
    if (popups_.empty())
        return 0;
    const RECT former = element->GetRect();
    std::erase(popups_, element);
    RemoveChild(element);
    InvalidateRect(&former);
    return 1;
}

int CUiTopElement::CloseTopPopup()
{
    if (popups_.empty())
        return 0;
    return ClosePopup(popups_.back());
}

int CUiTopElement::ClosePopup(CUiElement* element)
{
    if (popups_.empty())
        return 0;
    // Copied while the element still exists: DestroyChild deletes it, and the repaint needs its
    // old place.
    const RECT former = element->GetRect();
    std::erase(popups_, element);
    DestroyChild(element);
    InvalidateRect(&former);
    return 1;
}

void CUiTopElement::SetCaptureElement(CUiElement* element, bool flag)
{
    if (!flag)
        element = nullptr;
    // When the capture moves from A to B, A gets OnCaptureChanged(B) while it is still recorded as
    // the holder, then B gets OnCaptureChanged(B) once it is recorded itself. Giving the capture
    // to its present holder calls neither.
    CUiElement* old = capture_;
    if (old && old != element)
        old->OnCaptureChanged(element);
    capture_ = element;
    if (element) {
        if (old != element)
            element->OnCaptureChanged(element);
        if (screen_ && !screen_->HasCapture())
            screen_->SetCapture();
    } else if (screen_ && screen_->HasCapture())
        screen_->ReleaseCapture();
}

void CUiTopElement::SetFocusElement(CUiElement* element, bool flag)
{
    // Tested before `flag`, so a uiStyleNoFocus element can't clear the focus either: a call with
    // false leaves another element's focus in place.
    if (element && element->TestStyle(uiStyleNoFocus))
        return;
    if (!flag)
        element = nullptr;
    CUiElement* old = focus_;
    if (old && old != element)
        old->OnFocusChanged(element);
    focus_ = element;
    if (element) {
        // The screen takes the focus before the new element is told. Clearing the focus with null
        // leaves the screen's focus alone, unlike the capture, which is released.
        if (screen_ && !screen_->HasFocus())
            screen_->SetFocus();
        if (old != element)
            element->OnFocusChanged(element);
    }
}

bool CUiTopElement::ElementHasFocus(CUiElement* element)
{
    return element && element == focus_ && HostHasFocus();
}

RECT CUiTopElement::CentreRect(const RECT& rect)
{
    const RECT top = GetRect();
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Only the size of `rect` counts. A 100 by 50 area in a top at (0, 0, 300, 200) lands at (100,
    // 75, 200, 125); an area larger than the top gets a negative offset and sticks out on both
    // sides.
    const int left = top.left + ((top.right - top.left) - width) / 2;
    const int upper = top.top + ((top.bottom - top.top) - height) / 2;
    return {left, upper, left + width, upper + height};
}

int CUiTopElement::KillElementTimer(CUiElement* element, int id)
{
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        TimerRecord& record = timers_[i];
        if (record.used && record.element == element && record.id == id) {
            // The record is freed but not erased, because its index is the id that the screen's
            // timer runs under and erasing would shift the records after it.
            record = {false, 0, nullptr};
            return screen_ ? screen_->KillTimer(i) : 0;
        }
    }
    return 0;
}

int CUiTopElement::SetElementTimer(CUiElement* element, int id, UINT milliseconds)
{
    if (!element)
        return 0;
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        const TimerRecord& record = timers_[i];
        if (record.used && record.element == element && record.id == id) {
            if (screen_) {
                screen_->KillTimer(i);
                screen_->SetTimer(i, milliseconds, nullptr);
            }
            return id;
        }
    }
    // Freed records are reused before the list grows, so the list is never longer than the largest
    // number of records in use at one time.
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (!timers_[i].used) {
            timers_[i] = {true, id, element};
            if (screen_)
                screen_->SetTimer(i, milliseconds, nullptr);
            return id;
        }
    timers_.push_back({true, id, element});
    const bool started = screen_ && screen_->SetTimer(timers_.size() - 1, milliseconds, nullptr) != 0;
    return started ? id : 0;
}

int CUiTopElement::AddDirtyRect(const RECT& rect)
{
    dirty_.push_back(rect);
    return int(dirty_.size() - 1);
}

void CUiTopElement::OnElementRemoved(CUiElement* element)
{
    // The pointers are cleared directly, not through SetFocusElement or SetCaptureElement, so a
    // leaving element gets no change notification.
    if (focus_ == element)
        focus_ = nullptr;
    if (capture_ == element)
        capture_ = nullptr;
    if (hover_ == element)
        hover_ = nullptr;
    std::erase(popups_, element);
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i].used && timers_[i].element == element) {
            if (screen_)
                screen_->KillTimer(i);
            timers_[i] = {false, 0, nullptr};
        }
}

POINT CUiTopElement::OffsetOf(CUiElement* element)
{
    POINT offset{0, 0};
    // A null element stands for the top. An element at (10, 10) in a parent at (100, 100), under a
    // top at (0, 0), gives (110, 110).
    for (CUiElement* e = element ? element : this; e; e = e->GetParent()) {
        const RECT rect = e->GetRect();
        offset.x += rect.left;
        offset.y += rect.top;
    }
    return offset;
}

void CUiTopElement::MapPoints(CUiElement* from, CUiElement* to, POINT* points, int count)
{
    if (!from)
        from = this;
    if (!to)
        to = this;
    if (from == to || !points)
        return;
    const POINT a = OffsetOf(from), b = OffsetOf(to);
    // Adds the difference of the two origins. From a top at (0, 0) to an element whose origin is
    // (110, 110), the point (5, 7) becomes (-105, -103).
    for (int i = 0; i < count; ++i) {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
}

bool CUiTopElement::IsOutsideDirtyRegion(CUiElement* element)
{
    // The whole element, not its client area: a scroll view whose bars take
    // all of its client area still has an edge and bars to paint.
    POINT corners[2] = {{0, 0}, {element->GetWidth(), element->GetHeight()}};
    MapPoints(element, nullptr, corners, 2);
    const RECT inTop{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // One overlap is enough to keep the element in the painting; with an empty list every element
    // counts as outside.
    for (const RECT& dirty : dirty_)
        if (UiRectsMeet(inTop, dirty))
            return false;
    return true;
}

CUiElement* CUiTopElement::HitTest(int x, int y)
{
    if (!UiPointInRect(GetRect(), x, y))
        return nullptr;
    return CUiElement::HitTest(x, y);
}

LRESULT CUiTopElement::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_CAPTURECHANGED) {
        SetCaptureElement(nullptr, false);
        handled = true;
        return 0;
    }
    if (IsUiMouseMessage(message)) {
        const DWORD offset = GetMouseOffset();
        // Each half is subtracted as a 16-bit word, so a borrow in x can't reach y, and a negative
        // result survives being read as a short: 5 less 20 is 0xFFF1, that is -15.
        lparam = MAKELPARAM(WORD(LOWORD(lparam) - LOWORD(offset)), WORD(HIWORD(lparam) - HIWORD(offset)));
    }
    // The holder gets cursor and mouse messages whether or not the pointer is over it. Other
    // messages, such as keys and timers, go on to the popups as if there were no capture.
    if (capture_) {
        if (message == WM_SETCURSOR)
            return capture_->OnMessage(message, wparam, lparam, handled);
        if (IsUiMouseMessage(message)) {
            POINT point = UiPointOf(lparam);
            MapPoints(nullptr, capture_, &point, 1);
            return capture_->OnMessage(message, wparam, UiPackPoint(point.x, point.y), handled);
        }
    }
    // Iterates over a copy because a handler may open or close popups. The search in popups_ skips
    // one closed meanwhile before its pointer is used.
    const std::vector<CUiElement*> popups = popups_;
    for (std::size_t i = popups.size(); i-- > 0;) {
        CUiElement* popup = popups[i];
        if (std::find(popups_.begin(), popups_.end(), popup) == popups_.end())
            continue;
        if (!popup->IsVisible() || !popup->IsEnabled())
            continue;
        LPARAM relative = lparam;
        if (IsUiMouseMessage(message)) {
            const POINT point = UiPointOf(lparam);
            const RECT rect = popup->GetRect();
            relative = UiPackPoint(point.x - rect.left, point.y - rect.top);
        }
        const LRESULT result = popup->RouteMessage(message, wparam, relative, handled);
        // A popup that leaves the message unhandled lets it go on to the older popups and then to
        // the tree.
        if (handled)
            return result;
    }
    if (message == WM_SETCURSOR) {
        // WM_SETCURSOR carries no position, so the host is asked for the pointer.
        const POINT cursor = GetCursorPoint();
        CUiElement* hit = HitTest(cursor.x, cursor.y);
        return hit ? hit->OnMessage(message, wparam, lparam, handled) : 1;
    }
    if (message == WM_TIMER && wparam < timers_.size()) {
        // `wparam` is the record's index. The record is copied because OnTimer may set or kill
        // timers, which can move the list or free this entry.
        const TimerRecord record = timers_[wparam];
        if (record.used && record.element) {
            record.element->OnTimer(record.id);
            handled = true;
            return 0;
        }
    }
    if (message == WM_MOUSEMOVE) {
        if (!tracking_) {
            tracking_ = true;
            OnHostMouseEnter();
        }
        const POINT point = UiPointOf(lparam);
        CUiElement* hit = HitTest(point.x, point.y);
        if (hit != hover_) {
            CUiElement* old = hover_;
            // Changed before the old element is told. If its OnMouseLeave removes `hit` from the
            // tree, OnElementRemoved sets hover_ to null, and the check below then skips the call
            // on an element that may be gone.
            hover_ = hit;
            if (old)
                old->OnMouseLeave();
            if (hit && hover_ == hit)
                hit->OnMouseEnter();
        }
    } else if (message == WM_MOUSELEAVE) {
        if (hover_)
            hover_->OnMouseLeave();
        else
            OnHostMouseLeave();
        hover_ = nullptr;
        tracking_ = false;
    }
    return CUiElement::RouteMessage(message, wparam, lparam, handled);
}

LRESULT CUiTopElement::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (IsUiKeyMessage(message) && wparam == VK_ESCAPE) {
        if (CloseTopPopup()) {
            handled = true;
            return 0;
        }
        return 1;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiTopElement::Paint(IScreenObject* screen, const RECT& rect)
{
    if (dirty_.empty())
        return;
    // Elements can ask IsOutsideDirtyRegion while they paint, so the rectangles are cleared only
    // afterwards.
    CUiElement::Paint(screen, rect);
    dirty_.clear();
}

void CUiTopElement::StopAllTimers()
{
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i].used) {
            if (screen_)
                screen_->KillTimer(i);
            timers_[i] = {false, 0, nullptr};
        }
}

void CUiTopElement::DestroyChildren()
{
    // The pointers are dropped before the children are deleted, so none outlives its element, and
    // nobody is told of a focus or capture change.
    focus_ = nullptr;
    capture_ = nullptr;
    hover_ = nullptr;
    StopAllTimers();
    popups_.clear();
    CUiElement::DestroyChildren();
}

void CUiTopElement::OpenDialogFile(const char* path)
{
    // Lives only for this call. A file that yields no child, or more than one, opens nothing.
    auto holder = std::make_unique<CUiElement>();
    holder->AttachTo(this);
    holder->Create();
    holder->LoadAndRedraw(path);
    if (holder->GetChildCount() == 1)
        OpenPopup(holder->GetChild(0), nullptr, true);
    holder->Destroy();
}

} // namespace kinovane
