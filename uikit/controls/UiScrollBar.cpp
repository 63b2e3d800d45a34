/*
 * Builds a themed scroll bar from five child parts, then a markup control and a two-bar scroll
 * view around it. A press on a part reaches the bar as WM_COMMAND, and the bar answers by routing
 * WM_HSCROLL or WM_VSCROLL to its parent, which is expected to move the bar through Scroll,
 * ScrollBy or SetPos. SetPos does the clamping, and a changed position leads to a relayout and
 * then to the parent's OnScroll. A drag works differently: the thumb reports to the bar, which
 * writes the raw position itself before it sends the message. Both owners hold their bars as
 * children and detach them before the base class tears down.
 */
#include "UiScrollBar.h"
#include "UiMessages.h"

#include "UiTopElement.h"

#include <algorithm>
#include <cmath>

namespace kinovane {

namespace {

// Shortest thumb in pixels. A track shorter than this gets no thumb at all.
constexpr int kMinThumb = 7;

// Picks the state number for a theme part; the first match wins, so a disabled part never looks
// pressed or hot. The caller passes `pressed` because the arrows and pages take it from the button
// state, while the thumb takes it from tracking_.
int PartState(CUiButtonBase& part, bool pressed)
{
    if (part.LooksDisabled())
        return 3;
    if (pressed)
        return 2;
    if (part.TestState(uiButtonHot))
        return 1;
    return 0;
}

} // namespace

void CUiScrollArrow::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollArrow", buffer, size);
}

void CUiScrollArrow::Draw(IScreenObject* screen, const RECT& rect)
{
    DrawThemePart(screen, uiThemeScrollBar, part, PartState(*this, TestState(uiButtonPressed) != 0), rect);
}

void CUiScrollPage::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollPage", buffer, size);
}

void CUiScrollPage::Draw(IScreenObject* screen, const RECT& rect)
{
    DrawThemePart(screen, uiThemeScrollBar, part, PartState(*this, TestState(uiButtonPressed) != 0), rect);
}

void CUiScrollBox::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollBox", buffer, size);
}

void CUiScrollBox::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeScrollBar);
    // Without a scroll bar theme the thumb draws nothing.
    if (!theme)
        return;
    theme->DrawPart(screen, part, PartState(*this, tracking_), &rect);
    // Drawn second so that the grip lies on top of the thumb body, and in state 0 whatever state
    // the body is in.
    theme->DrawPart(screen, gripper, 0, &rect);
}

LRESULT CUiScrollBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    // Read before the base class runs, since that call may change tracking_; the move and release
    // tests below need the value from before the message.
    const bool wasTracking = tracking_;
    CUiButtonBase::OnMessage(message, wparam, lparam, handled);
    // Replaces whatever the base class reported. Presses and moves during a drag stay handled, a
    // release counts only if it ends a drag, and other messages leave as not handled.
    handled = true;
    bool ignored = false;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        // The point in lparam is still relative to the thumb; the bar maps it to its own
        // coordinates.
        if (parent_)
            parent_->OnMessage(UIM_THUMBDOWN, 0, lparam, ignored);
    } else if (message == WM_MOUSEMOVE && wasTracking) {
        if (parent_)
            parent_->OnMessage(UIM_THUMBMOVE, 0, lparam, ignored);
    } else
        handled = message == WM_LBUTTONUP && wasTracking;
    return 0;
}

void CUiScrollBox::OnCaptureChanged(CUiElement* newCapture)
{
    // The end of a drag is reported from the loss of capture, not from the button release, so a
    // drag cut short by another element taking the capture ends the same way. The test comes
    // before the base call, which may clear tracking_.
    if (newCapture != this && tracking_ && parent_) {
        bool ignored = false;
        parent_->OnMessage(UIM_THUMBUP, 0, 0, ignored);
    }
    CUiButtonBase::OnCaptureChanged(newCapture);
}

CUiScrollBar::CUiScrollBar()
{
    // Sets the part numbers for a horizontal bar; with the member default of 0 the second arrow
    // would be drawn like the first.
    SetVertical(0);
}

int CUiScrollBar::SetVertical(int vertical)
{
    const int old = vertical_;
    vertical_ = std::int16_t(vertical);
    const bool v = vertical != 0;
    // Theme parts come in pairs, the even number horizontal and the next one vertical: arrows 0/1
    // and 2/3, thumb 4/5, pages 6/7, gripper 8/9.
    firstArrow_.part = v ? 1 : 0;
    secondArrow_.part = v ? 3 : 2;
    firstPage_.part = secondPage_.part = v ? 7 : 6;
    thumb_.part = v ? 5 : 4;
    thumb_.gripper = v ? 9 : 8;
    return old;
}

int CUiScrollBar::SetPos(int p, bool redraw)
{
    const int old = pos_;
    p = std::max(p, min_);
    if (p > max_ - page_)
        p = max_ - page_;
    // The lower bound is applied last so that it wins when the page is larger than the range. With
    // min 0, max 5 and page 10, a request for 3 is first cut to -5 and then raised to 0.
    if (p < min_)
        p = min_;
    pos_ = p;
    // The parent is told even when `redraw` is false, and only after pos_ and the parts are up to
    // date.
    if (pos_ != old) {
        Relayout();
        if (parent_)
            parent_->OnScroll(vertical_, pos_, old);
        if (redraw)
            Invalidate();
    }
    // Read again rather than answering p, so a move made by the parent inside OnScroll is
    // included.
    return pos_;
}

int CUiScrollBar::SetRange(int a, int b, int unit, int extent, bool redraw)
{
    const int oldPos = pos_;
    // Has to be read before the range changes, as IsVisible depends on min_, max_ and page_.
    const bool wasVisible = IsVisible();
    unit_ = std::max(unit, 1);
    min_ = std::min(a, b);
    max_ = std::max(a, b);
    // Uses the corrected unit_, so it cannot divide by zero. An extent of 10 with a unit of 3
    // gives a page of 3.
    page_ = std::max(extent / unit_, 1);
    SetPos(pos_, false);
    // SetPos lays out only when the position moves, but a new range or page changes the thumb even
    // if the position stays.
    if (pos_ == oldPos)
        Relayout();
    if (parent_ && IsVisible() != wasVisible) {
        parent_->Relayout();
        Invalidate();
    } else if (redraw)
        Invalidate();
    return pos_;
}

int CUiScrollBar::Scroll(WPARAM argument)
{
    int value = pos_;
    switch (LOWORD(argument)) {
    case SB_LINEUP:
        value = pos_ - GetLineStep();
        break;
    case SB_LINEDOWN:
        value = pos_ + GetLineStep();
        break;
    case SB_PAGEUP:
        value = pos_ - page_;
        break;
    case SB_PAGEDOWN:
        value = pos_ + page_;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // A drag stored its value unclamped; moving pos off it first makes
        // the change path (relayout, notification, redraw) run.
        value = pos_;
        pos_ = value + 1;
        break;
    // SB_ENDSCROLL ends up here; the current position goes back through SetPos, which does nothing
    // if it is already in range.
    default:
        break;
    }
    return SetPos(value, true);
}

int CUiScrollBar::GetArrowSize()
{
    return GetSystemMetrics(vertical_ ? SM_CYVSCROLL : SM_CXHSCROLL);
}

int CUiScrollBar::GetWheelStep()
{
    UINT lines = 0;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    return GetLineStep() * int(lines);
}

// Page divided by range: 0 to 100 with a page of 10 gives 0.1. An empty range answers 0 instead of
// dividing by zero.
double CUiScrollBar::ThumbRatio() const
{
    const int range = max_ - min_;
    if (range <= 0)
        return 0;
    return std::clamp(double(page_) / range, 0.0, 1.0);
}

void CUiScrollBar::DestroyChildren()
{
    // The parts are members of the bar, so they are detached before the base class deals with the
    // remaining children.
    CUiElement* parts[] = {&firstArrow_, &firstPage_, &thumb_, &secondPage_, &secondArrow_};
    for (CUiElement* part : parts)
        RemoveChild(part);
    CUiElement::DestroyChildren();
}

void CUiScrollBar::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollBar", buffer, size);
}

void CUiScrollBar::Create()
{
    // Each part's id is the SB_ code it stands for. OnMessage sends that id on as the scroll code
    // and also uses it as the repeat timer's id, so the ids cannot be renumbered freely.
    AddChild(&firstArrow_, 0, SB_LINEUP);
    AddChild(&firstPage_, 0, SB_PAGEUP);
    AddChild(&thumb_, 0, SB_THUMBPOSITION);
    AddChild(&secondPage_, 0, SB_PAGEDOWN);
    AddChild(&secondArrow_, 0, SB_LINEDOWN);
    CUiElement::Create();
}

bool CUiScrollBar::IsVisible()
{
    // A new bar compares 0 < 0 and so stays hidden until SetRange gives it a range larger than its
    // page.
    return CUiElement::IsVisible() && page_ < max_ - min_;
}

// `start` and `length` run along the bar from its left or top edge; across the bar the part fills
// the whole client area.
void CUiScrollBar::PlaceAlongAxis(CUiElement& part, int start, int length)
{
    const RECT client = GetClientRect();
    if (vertical_)
        part.SetRect({client.left, client.top + start, client.right, client.top + start + length});
    else
        part.SetRect({client.left + start, client.top, client.left + start + length, client.bottom});
}

// Divides the bar's length among the five parts. For a length of 200, arrows of 17, range 0 to
// 100, page 10 and position 45, the track is 166, the thumb 17 and its offset 75, which leaves 74
// for the second page: 17 + 75 + 17 + 74 + 17 = 200.
void CUiScrollBar::Relayout()
{
    const int range = max_ - min_;
    // An empty range would divide by zero below, so the parts keep their old places.
    if (range != 0 && GetLineStep() != 0) {
        const RECT client = GetClientRect();
        const int length = vertical_ ? client.bottom - client.top : client.right - client.left;
        // A bar shorter than its two arrows shares its length between them,
        // and a track too short for the smallest thumb shows none: the arrows
        // stay whole and nothing covers them.
        const int a = std::max(0, std::min(GetArrowSize(), length / 2));
        const double posRatio = double(pos_ - min_) / range;
        const int track = length - 2 * a;
        const int thumb = track < kMinThumb ? 0 : std::max(int(track * ThumbRatio() + 0.5), kMinThumb);
        int thumbPos = int(track * posRatio + 0.5);
        // Rounding, or a thumb raised to the minimum, can push it past the end. With track 166,
        // range 1000, page 10 and position 990, the offset is 164 and the thumb 7, so the offset
        // drops to 159.
        if (thumbPos + thumb > track)
            thumbPos = track - thumb;
        const int rest = track - thumbPos - thumb;
        PlaceAlongAxis(firstArrow_, 0, a);
        PlaceAlongAxis(firstPage_, a, thumbPos);
        PlaceAlongAxis(thumb_, a + thumbPos, thumb);
        PlaceAlongAxis(secondPage_, a + thumbPos + thumb, rest);
        PlaceAlongAxis(secondArrow_, a + thumbPos + thumb + rest, a);
    }
    CUiElement::Relayout();
}

// Routes the scroll message to the parent with this bar in lparam. The pointer is converted to
// IUiScroll first, so a receiver must cast it back to IUiScroll and not to CUiElement.
void CUiScrollBar::SendScroll(WPARAM code)
{
    if (!parent_)
        return;
    bool handled = false;
    parent_->RouteMessage(vertical_ ? WM_VSCROLL : WM_HSCROLL, code,
                          reinterpret_cast<LPARAM>(static_cast<IUiScroll*>(this)), handled);
}

LRESULT CUiScrollBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const int code = HIWORD(wparam);
        // The first step is sent at once; the delay timer then decides when repeating starts.
        if (code == uiButtonPressedCode) {
            SendScroll(WPARAM(id));
            repeatCode_ = id;
            SetTimer(kUiScrollDelayTimer, UINT(GetRepeatDelay()));
        } else if (code == uiButtonReleasedCode) {
            KillTimer(kUiScrollDelayTimer);
            // The release may come during the delay or during the repeats, so both timers are
            // stopped.
            KillTimer(repeatCode_);
            if (parent_)
                parent_->OnScrollEnd();
        }
        handled = true;
        return 0;
    }
    case UIM_THUMBDOWN: {
        POINT point = UiPointOf(lparam);
        // Bar coordinates are needed because the thumb moves during the drag, and a point relative
        // to it would shift along with it.
        MapPoints(&thumb_, this, &point, 1);
        dragStartPos_ = pos_;
        dragStartX_ = point.x;
        dragStartY_ = point.y;
        handled = true;
        return 0;
    }
    case UIM_THUMBMOVE: {
        POINT point = UiPointOf(lparam);
        MapPoints(&thumb_, this, &point, 1);
        const int delta = vertical_ ? point.y - dragStartY_ : point.x - dragStartX_;
        const RECT client = GetClientRect();
        int track = (vertical_ ? client.bottom - client.top : client.right - client.left) - 2 * GetArrowSize();
        if (int(ThumbRatio() * track + 0.5) < kMinThumb)
            track += kMinThumb;
        // Range units per pixel of track; 0 when there is no track, so the drag then leaves the
        // position where it started.
        const double scale = track > 0 ? double(max_ - min_) / track : 0;
        // Counted from the start of the drag, not from the last move, so rounding does not add up.
        // The result is not clamped here and may lie outside the range until Scroll handles the
        // message.
        pos_ = dragStartPos_ + int(delta * scale);
        // The high word holds just the low 16 bits of the position; Scroll ignores it and reads
        // the full value from pos_.
        SendScroll(MAKELONG(SB_THUMBPOSITION, WORD(pos_ & 0xFFFF)));
        handled = true;
        return 0;
    }
    case UIM_THUMBUP:
        // A drag ends with a message, on which CUiListBase calls OnScrollEnd; the release of an
        // arrow or page calls the parent's OnScrollEnd directly.
        SendScroll(SB_ENDSCROLL);
        handled = true;
        return 0;
    default:
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
}

void CUiScrollBar::OnTimer(int id)
{
    // Repeating has two stages: the delay timer fires once after 200 ms and starts a 50 ms timer
    // whose id is the scroll code. Those codes run from 0 to 3, well clear of the delay timer's
    // id.
    if (id == kUiScrollDelayTimer) {
        KillTimer(kUiScrollDelayTimer);
        SetTimer(repeatCode_, UINT(GetRepeatInterval()));
    } else if (id >= SB_LINEUP && id <= SB_PAGEDOWN)
        SendScroll(WPARAM(id));
}

// These values go to SetVertical unchanged, so "horz" must stay 0.
const UiEnumName kScrollDirNames[] = {{"horz", 0}, {"vert", 1}};

CUiScrollBarCtrl::CUiScrollBarCtrl() : dir_(kScrollDirNames, 0) {}

void CUiScrollBarCtrl::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("ScrollBarCtrl", buffer, size);
}

std::span<const UiAttributeEntry<CUiScrollBarCtrl>> CUiScrollBarCtrl::AttributeTable()
{
    using C = CUiScrollBarCtrl;
    // Static because the returned span points into it. The setters read the control's field and
    // ignore their text argument, so the field must be parsed before they run.
    static const UiAttributeEntry<C> table[] = {
        {"dir", [](C& c) -> CUiValue* { return &c.dir_; }, [](C& c, const char*) { c.bar_.SetVertical(c.dir_.value); }},
        {"pos", [](C& c) -> CUiValue* { return &c.pos_; },
         [](C& c, const char*) { c.bar_.SetPos(c.pos_.value, true); }},
        {"min", [](C& c) -> CUiValue* { return &c.min_; }, [](C& c, const char*) { c.ApplyRange(true); }},
        {"max", [](C& c) -> CUiValue* { return &c.max_; }, [](C& c, const char*) { c.ApplyRange(true); }},
        {"linescroll", [](C& c) -> CUiValue* { return &c.lineScroll_; }, [](C& c, const char*) { c.ApplyRange(true); }},
        {"pagescroll", [](C& c) -> CUiValue* { return &c.pageScroll_; }, [](C& c, const char*) { c.ApplyRange(true); }},
    };
    return table;
}

// Hands the control's fields to the bar; the defaults give a range of 0 to 100 and a page of 10 /
// 1 = 10. The answer is dropped, as OnScroll updates pos_ if clamping moves the bar.
void CUiScrollBarCtrl::ApplyRange(bool redraw)
{
    bar_.SetRange(min_.value, max_.value, lineScroll_.value, pageScroll_.value, redraw);
}

int CUiScrollBarCtrl::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiScrollBarCtrl, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiScrollBarCtrl::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiScrollBarCtrl, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

// Works out a target from the control's own position and steps and leaves the clamping to the bar,
// so the cases need no bounds checks. Wheel messages go by the sign of the delta alone: a negative
// one moves forward by one wheel step.
LRESULT CUiScrollBarCtrl::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    int value = pos_.value;
    bool taken = true;
    if (message == WM_KEYDOWN) {
        switch (wparam) {
        case VK_PRIOR:
            value -= pageScroll_.value;
            break;
        case VK_NEXT:
            value += pageScroll_.value;
            break;
        case VK_END:
            // The bar stops a page short of this: with the defaults, End asks for 100 and ends at
            // 90.
            value = max_.value;
            break;
        case VK_HOME:
            value = min_.value;
            break;
        case VK_LEFT:
        case VK_UP:
            value -= lineScroll_.value;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            value += lineScroll_.value;
            break;
        default:
            taken = false;
            break;
        }
    } else if (message == WM_HSCROLL || message == WM_VSCROLL) {
        switch (LOWORD(wparam)) {
        case SB_LINEUP:
            value -= lineScroll_.value;
            break;
        case SB_LINEDOWN:
            value += lineScroll_.value;
            break;
        case SB_PAGEUP:
            value -= pageScroll_.value;
            break;
        case SB_PAGEDOWN:
            value += pageScroll_.value;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            value = short(HIWORD(wparam));
            break;
        default:
            break;
        }
    } else if (message == WM_MOUSEWHEEL)
        value += short(HIWORD(wparam)) < 0 ? bar_.GetWheelStep() : -bar_.GetWheelStep();
    else
        taken = false;
    if (!taken)
        return CUiElement::RouteMessage(message, wparam, lparam, handled);
    // OnScroll has already stored the position if the bar moved. This also covers a bar that
    // stayed put while pos_ lay beyond max - page.
    pos_.value = bar_.SetPos(value, true);
    handled = true;
    return 0;
}

void CUiScrollBarCtrl::OnScroll(int, int newPos, int oldPos)
{
    // Stored first so that the parent and the "scroll" event find the new position in GetPos.
    pos_.value = newPos;
    if (parent_)
        parent_->OnScroll(dir_.value, newPos, oldPos);
    FireEvent("scroll");
}

void CUiScrollBarCtrl::Create()
{
    AddChild(&bar_, 0, 0);
    // The bar starts with the control's default range rather than an empty
    // one, so that a control given no range in markup still scrolls 0 to 100.
    ApplyRange(false);
    CUiElement::Create();
}

void CUiScrollBarCtrl::Destroy()
{
    // The bar is a member, so it is detached and destroyed here before the base class goes through
    // its own teardown.
    RemoveChild(&bar_);
    bar_.Destroy();
    CUiElement::Destroy();
}

void CUiScrollBarCtrl::Layout()
{
    bar_.SetRect(GetClientRect());
}

int CUiScrollBarCtrl::SetDir(int dir, bool redraw)
{
    const int old = dir_.value;
    dir_.value = std::int16_t(dir);
    bar_.SetVertical(dir);
    if (redraw && old != dir)
        bar_.Invalidate();
    return old;
}

int CUiScrollBarCtrl::SetPos(int pos, bool redraw)
{
    const int old = pos_.value;
    int value = std::min(pos, max_.value);
    value = std::max(value, min_.value);
    pos_.value = value;
    // If this moves the bar, OnScroll overwrites pos_ with the bar's position. With the defaults,
    // a request for 95 ends at 90 when the bar moves there, but pos_ stays 95 if the bar was
    // already at 90.
    bar_.SetPos(value, redraw);
    return old;
}

void CUiScrollBarCtrl::GetRange(int* min, int* max)
{
    if (min)
        *min = min_.value;
    if (max)
        *max = max_.value;
}

void CUiScrollBarCtrl::SetRange(int min, int max, bool redraw)
{
    min_.value = min;
    max_.value = max;
    // The bar may clamp the position to the new range, so its answer replaces the stored one.
    pos_.value = bar_.SetRange(min, max, lineScroll_.value, pageScroll_.value, redraw);
}

int CUiScrollBarCtrl::SetPageScroll(int n)
{
    const int old = pageScroll_.value;
    // Page keys and page scroll messages read this field and change at once; the bar's page, and
    // with it the thumb length, waits until the range is applied again.
    pageScroll_.value = n;
    return old;
}

int CUiScrollBarCtrl::SetLineScroll(int n)
{
    const int old = lineScroll_.value;
    lineScroll_.value = n;
    return old;
}

void CUiScrollCorner::Draw(IScreenObject* screen, const RECT& rect)
{
    screen->FillRect(&rect, GetSysColor(COLOR_BTNFACE));
}

// The bars are allocated so that either class can be used. The view owns them from here until its
// destructor, through Create and DestroyChildren.
CUiListBase::CUiListBase(bool hiddenBars)
    : horz_(hiddenBars ? new CUiHiddenScrollBar : new CUiScrollBar),
      vert_(hiddenBars ? new CUiHiddenScrollBar : new CUiScrollBar)
{
    horz_->SetVertical(0);
    vert_->SetVertical(1);
}

CUiListBase::~CUiListBase()
{
    delete horz_;
    delete vert_;
}

void CUiListBase::DestroyChildren()
{
    // The parts are attached only in Create, so the search skips them for a view that was never
    // created or has already been through here. They are detached and destroyed as elements, but
    // the bar objects live on until the destructor.
    for (CUiElement* part :
         {static_cast<CUiElement*>(&corner_), static_cast<CUiElement*>(horz_), static_cast<CUiElement*>(vert_)})
        if (std::find(children_.begin(), children_.end(), part) != children_.end()) {
            RemoveChild(part);
            part->Destroy();
        }
    CUiElement::DestroyChildren();
}

RECT CUiListBase::TakeOffBars(RECT rect)
{
    // A shown horizontal bar costs height and a shown vertical one width; a bar that answers 0
    // from ReservesSpace lies over the content instead.
    if (horz_->IsVisible() && horz_->ReservesSpace())
        rect.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (vert_->IsVisible() && vert_->ReservesSpace())
        rect.right -= GetSystemMetrics(SM_CXVSCROLL);
    return rect;
}

RECT CUiListBase::GetClientRectEx(bool withoutBars)
{
    // Names the base class because this class's GetClientRect calls back into this method and
    // would recurse without end.
    const RECT client = CUiElement::GetClientRect();
    return withoutBars ? TakeOffBars(client) : client;
}

RECT CUiListBase::GetClientRectInParent()
{
    return TakeOffBars(CUiElement::GetClientRectInParent());
}

RECT CUiListBase::GetClientRectInTop()
{
    return TakeOffBars(CUiElement::GetClientRectInTop());
}

LRESULT CUiListBase::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        (message == WM_HSCROLL ? horz_ : vert_)->Scroll(wparam);
        handled = true;
        if (LOWORD(wparam) == SB_ENDSCROLL)
            OnScrollEnd();
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        CUiScrollBar* bar = vert_->IsVisible() ? vert_ : horz_;
        const int step = bar->GetWheelStep();
        bar->ScrollBy(short(HIWORD(wparam)) >= 0 ? -step : step, true);
        OnScrollEnd();
        handled = true;
        return 0;
    }
    return CUiElement::RouteMessage(message, wparam, lparam, handled);
}

void CUiListBase::Relayout()
{
    // Without an area there is nothing to place, and the base class layout is skipped too.
    if (GetWidth() < 1 || GetHeight() < 1)
        return;
    // The full area is needed here, since the reduced one already leaves out the strips where the
    // bars go.
    const RECT c = GetClientRectEx(false);
    const int h = GetSystemMetrics(SM_CYHSCROLL), v = GetSystemMetrics(SM_CXVSCROLL);
    const bool horz = horz_->IsVisible(), vert = vert_->IsVisible();
    // Each bar stops short of the other when both show, which leaves the corner free. In a 200 by
    // 100 area with 17 pixel bars, the horizontal one spans x 0 to 183, the vertical one y 0 to
    // 83, and the corner takes the last 17 by 17.
    if (horz)
        horz_->SetRect({c.left, c.bottom - h, vert ? c.right - v : c.right, c.bottom});
    if (vert)
        vert_->SetRect({c.right - v, c.top, c.right, horz ? c.bottom - h : c.bottom});
    corner_.SetRect({c.right - v, c.bottom - h, c.right, c.bottom});
    corner_.Show(horz && vert, false);
    CUiElement::Relayout();
}

void CUiListBase::Create()
{
    AddChild(&corner_, 0, 0);
    AddChild(horz_, 0, 0);
    AddChild(vert_, 0, 0);
    corner_.ModifyStyleTree(0, uiStyleNoFocus);
    horz_->ModifyStyleTree(0, uiStyleNoFocus);
    vert_->ModifyStyleTree(0, uiStyleNoFocus);
    CUiElement::Create();
}

} // namespace kinovane
