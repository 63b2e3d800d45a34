/*
 * Implements two controls that hold a number within a range: a slider with a thumb on a track, and
 * a spin button made of two arrow children. Keys, wheel, mouse and `UIM_COMMAND` are turned into a
 * wanted position and passed to the control's `SetPos`, which limits it, stores it, tells the
 * parent route and fires "scroll" if it changed. The slider derives its rectangles from
 * `GetTrackRect`, so drawing and hit testing agree. A held press steps once at once and starts a
 * timer; the slider cleans up its press when it loses the capture, the spin button when its arrow
 * reports the release.
 */
#include "UiSlider.h"

#include "UiMessages.h"
#include "UiNotify.h"
#include "UiThemeElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kinovane {

namespace {

// Shared by both controls. Zero is horizontal, and the spin button's layout treats other values as
// vertical.
const UiEnumName kDirNames[] = {{"horz", 0}, {"vert", 1}};
// The numbers work as bits: "both" is 1 + 2 = 3, so `Draw` can test each side with a mask.
const UiEnumName kTicNames[] = {{"none", 0}, {"left", 1}, {"right", 2}, {"both", 3}};

// Clamps to `max` and then to `min`, so that the minimum wins.
int ClampMinWins(int value, int min, int max)
{
    // Works for reversed limits too, where `std::clamp` would be undefined: value 5 with min 10
    // and max 0 gives 0 first and then 10.
    return std::max(std::min(value, max), min);
}

} // namespace

// ---- slider

CUiSlider::CUiSlider() : dir_(kDirNames, 0), ticStyle_(kTicNames, ticBoth) {}

std::span<const UiAttributeEntry<CUiSlider>> CUiSlider::AttributeTable()
{
    using S = CUiSlider;
    // Static, because the returned span only points at the entries and has to outlive this call.
    static const UiAttributeEntry<S> table[] = {
        {"dir", [](S& s) -> CUiValue* { return &s.dir_; }, nullptr},
        {"pos", [](S& s) -> CUiValue* { return &s.pos_; }, nullptr},
        {"min", [](S& s) -> CUiValue* { return &s.min_; }, nullptr},
        {"max", [](S& s) -> CUiValue* { return &s.max_; }, nullptr},
        {"linesize", [](S& s) -> CUiValue* { return &s.lineSize_; }, nullptr},
        {"pagesize", [](S& s) -> CUiValue* { return &s.pageSize_; }, nullptr},
        {"ticstyle", [](S& s) -> CUiValue* { return &s.ticStyle_; }, nullptr},
        {"ticfreq", [](S& s) -> CUiValue* { return &s.ticFreq_; }, nullptr},
        {"thumbwidth", [](S& s) -> CUiValue* { return &s.thumbWidth_; }, nullptr},
        {"thumblength", [](S& s) -> CUiValue* { return &s.thumbLength_; }, nullptr},
    };
    return table;
}

int CUiSlider::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiSlider, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiSlider::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiSlider, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

int CUiSlider::GetValueText(char* buffer, std::size_t size)
{
    return pos_.Format(buffer, size);
}

void CUiSlider::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("Slider", buffer, size);
}

void CUiSlider::GetRange(int* min, int* max)
{
    // Callers may pass null for a limit they don't need.
    if (min)
        *min = min_.value;
    if (max)
        *max = max_.value;
}

// Stores both limits before `SetPos` runs, so the position is checked against the new pair and
// never a mix of old and new. A position of 80 under a new range of 0 to 50 becomes 50 and is
// reported like any other move. The limits aren't swapped if they are reversed; the minimum then
// wins.
void CUiSlider::SetRange(int min, int max, bool redraw)
{
    min_.value = min;
    max_.value = max;
    SetPos(pos_.value, false);
    if (redraw)
        Invalidate();
}

// Returns the previous position, not the new one. A request that ends up at the current position,
// such as 120 when already at a maximum of 100, sends no notice, fires no event and repaints
// nothing.
int CUiSlider::SetPos(int pos, bool redraw)
{
    const int old = pos_.value;
    const int p = ClampMinWins(pos, min_.value, max_.value);
    if (p == old)
        return old;
    // Stored before the notices go out, so a handler that reads the position back gets the new
    // value.
    pos_.value = p;
    UiNotifyParentRoute(parent_, UIM_NOTIFY, WPARAM(p), UiSender(this));
    FireEvent("scroll");
    if (redraw)
        Invalidate();
    return old;
}

// Takes the value as given and returns the one it replaces. Keys, wheel and `Step` read it at the
// next move.
int CUiSlider::SetLineSize(int n)
{
    return std::exchange(lineSize_.value, n);
}

int CUiSlider::SetPageSize(int n)
{
    return std::exchange(pageSize_.value, n);
}

int CUiSlider::SetTicStyle(int style, bool redraw)
{
    const int old = std::exchange(ticStyle_.value, std::int16_t(style));
    if (redraw && old != style)
        Invalidate();
    return old;
}

int CUiSlider::SetTicFreq(int n, bool redraw)
{
    const int old = std::exchange(ticFreq_.value, std::int16_t(n));
    if (redraw && old != n)
        Invalidate();
    return old;
}

void CUiSlider::GetThumbSize(int* width, int* length)
{
    if (width)
        *width = thumbWidth_.value;
    if (length)
        *length = thumbLength_.value;
}

void CUiSlider::SetThumbSize(int width, int length, bool redraw)
{
    // The floors keep the thumb at least 3 pixels along the track and 5 across it, so there is
    // always something to grab.
    thumbWidth_.value = std::int16_t(std::max(width, 3));
    thumbLength_.value = std::int16_t(std::max(length, 5));
    if (redraw)
        Invalidate();
}

// The track is inset by half the thumb's width plus one pixel, so the thumb stays inside the
// control when centred on either end. With a client width of 200 and a thumb width of 11 the inset
// is 6, the track runs from 6 to 194, and at the minimum the thumb covers 1 to 12. The track is 4
// pixels thick, centred across the control.
RECT CUiSlider::GetTrackRect()
{
    const RECT c = GetClientRect();
    const int a = thumbWidth_.value / 2 + 1;
    if (IsVertical()) {
        const int mid = (c.left + c.right) / 2;
        return {mid - 2, c.top + a, mid + 2, c.bottom - a};
    }
    const int mid = (c.top + c.bottom) / 2;
    return {c.left + a, mid - 2, c.right - a, mid + 2};
}

// Turns the position into a pixel. On a track from 6 to 194 with a range of 0 to 100, position 50
// gives 188 / 100 * 50 = 94, so the centre is at 6 + 94 = 100. Adding 0.5 before cutting off the
// fraction rounds to the nearest pixel.
POINT CUiSlider::GetThumbCenter()
{
    const RECT t = GetTrackRect();
    const bool vertical = IsVertical();
    const int start = vertical ? t.top : t.left;
    const int length = vertical ? t.bottom - t.top : t.right - t.left;
    const int range = max_.value - min_.value;
    // An empty range keeps the thumb at the start of the track.
    const int along =
        range == 0 ? start : start + int(std::trunc(double(length) / range * (pos_.value - min_.value) + 0.5));
    if (vertical)
        return {(t.left + t.right) / 2, along};
    return {along, (t.top + t.bottom) / 2};
}

int CUiSlider::ThumbAcross()
{
    // A slider narrower than its thumb's length keeps the thumb inside itself.
    const RECT c = GetClientRect();
    const int room = IsVertical() ? c.right - c.left : c.bottom - c.top;
    // The outer limit of 0 covers a client area with no room at all, so the size never turns
    // negative.
    return std::max(0, std::min<int>(thumbLength_.value, room));
}

// The thumb's width runs along the track and its length across it, so the two swap places between
// directions.
RECT CUiSlider::GetThumbRect()
{
    const POINT centre = GetThumbCenter();
    const int across = ThumbAcross();
    const int w = IsVertical() ? across : thumbWidth_.value;
    const int h = IsVertical() ? thumbWidth_.value : across;
    const int left = centre.x - w / 2, top = centre.y - h / 2;
    // Right and bottom are built from left and top, which keeps the exact size when halving an odd
    // width drops a pixel.
    return {left, top, left + w, top + h};
}

// The track widened to the thumb's extent across it. A press here, off the thumb, pages the
// slider, and `Draw` sets the tics against its outer sides. Its two ends are the same as the
// track's.
RECT CUiSlider::GetChannelRect()
{
    RECT t = GetTrackRect();
    const int length = ThumbAcross();
    if (IsVertical()) {
        const int start = (t.left + t.right) / 2 - length / 2;
        t.left = start;
        t.right = start + length;
    } else {
        const int start = (t.top + t.bottom) / 2 - length / 2;
        t.top = start;
        t.bottom = start + length;
    }
    return t;
}

// Clears the bits in `mask`, then adds those in `value`: with state 7, `SetState(3, 0)` leaves 4.
// Returns 1 if anything changed and 0 otherwise, and repaints just the thumb, so repeated mouse
// moves over it cost no redraw.
int CUiSlider::SetState(int mask, int value)
{
    const std::int16_t next = std::int16_t(value | (state_ & ~mask));
    if (next == state_)
        return 0;
    state_ = next;
    const RECT thumb = GetThumbRect();
    InvalidateRect(&thumb);
    return 1;
}

// Codes 0 and 1 go back and forward by a line, 2 and 3 by a page. `UIM_COMMAND` carries the same
// codes, and the press handler uses them as timer ids. An unknown code asks for the current
// position again.
void CUiSlider::Step(int code)
{
    int p = pos_.value;
    switch (code) {
    case 0:
        p -= lineSize_.value;
        break;
    case 1:
        p += lineSize_.value;
        break;
    case 2:
        p -= pageSize_.value;
        break;
    case 3:
        p += pageSize_.value;
        break;
    default:
        break;
    }
    SetPos(p, true);
}

// The reverse of `GetThumbCenter`. With a track from 6 to 194 and a range of 0 to 100, x = 100 is
// 94 of 188 pixels along, so it gives 50. A point beyond either end is pulled back by the final
// clamp: x = 0 works out at -2 and becomes 0.
int CUiSlider::PosFromPoint(int x, int y)
{
    const RECT t = GetTrackRect();
    const int length = IsVertical() ? t.bottom - t.top : t.right - t.left;
    const int offset = IsVertical() ? y - t.top : x - t.left;
    // A track of no length maps every point to its start.
    const double f = length == 0 ? 0.0 : double(offset) / length;
    const int p = min_.value + int(std::trunc(f * (max_.value - min_.value) + 0.5));
    return ClampMinWins(p, min_.value, max_.value);
}

void CUiSlider::OnFocusChanged(CUiElement*)
{
    const RECT thumb = GetThumbRect();
    InvalidateRect(&thumb);
}

void CUiSlider::OnCaptureChanged(CUiElement* newCapture)
{
    CUiElement::OnCaptureChanged(newCapture);
    // Taking the capture for itself is part of a press or hover, so nothing may be reset then.
    if (newCapture == this)
        return;
    // Must come before `repeatCode_` is cleared, since that field holds the id of the running
    // timer. Resetting here ends a drag or a paging press even when another element takes the
    // capture.
    KillTimer(repeatCode_);
    SetState(3, 0);
    mode_ = idle;
    repeatCode_ = 0;
}

LRESULT CUiSlider::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    const POINT point = UiPointOf(lparam);
    switch (message) {
    case WM_KEYDOWN:
        // The page, Home and End keys move the slider and then go on to the base class with
        // `handled` untouched. The arrow keys stop here.
        switch (wparam) {
        case VK_PRIOR:
            SetPos(pos_.value - pageSize_.value, true);
            break;
        case VK_NEXT:
            SetPos(pos_.value + pageSize_.value, true);
            break;
        case VK_END:
            SetPos(max_.value, true);
            break;
        case VK_HOME:
            SetPos(min_.value, true);
            break;
        case VK_LEFT:
        case VK_UP:
            SetPos(pos_.value - lineSize_.value, true);
            handled = true;
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            SetPos(pos_.value + lineSize_.value, true);
            handled = true;
            return 0;
        default:
            break;
        }
        break;
    case WM_MOUSEMOVE:
        // During a drag the pointer isn't tested against the thumb, so the thumb keeps following
        // when the pointer strays sideways. The thumb's centre goes to the pointer; the spot where
        // it was grabbed isn't kept.
        if (mode_ == dragging) {
            SetPos(PosFromPoint(point.x, point.y), true);
            handled = true;
            return 0;
        }
        {
            const RECT thumb = GetThumbRect();
            if (UiPointInRect(thumb, point.x, point.y)) {
                // Holding the capture while hovering lets the slider see the move that leaves the
                // thumb, where the capture is given up again.
                SetCapture(true);
                SetState(1, 1);
                handled = true;
                return 0;
            }
            SetCapture(false);
        }
        break;
    case WM_LBUTTONDOWN:
    // Windows sends a double-click message in place of the second press, so without this case
    // every other fast click would be lost.
    case WM_LBUTTONDBLCLK: {
        SetFocus(true);
        const RECT thumb = GetThumbRect();
        // Tested before the channel because the channel also covers the thumb's place; in the
        // other order a press on the thumb would page instead of drag.
        if (UiPointInRect(thumb, point.x, point.y)) {
            SetCapture(true);
            SetState(3, 3);
            mode_ = dragging;
            handled = true;
            return 0;
        }
        const RECT channel = GetChannelRect();
        if (UiPointInRect(channel, point.x, point.y)) {
            // Pages toward the click: at position 30, a click that maps to 70 gives code 3 and
            // moves forward, while one that maps to 10 gives code 2.
            const int code = PosFromPoint(point.x, point.y) >= pos_.value ? 3 : 2;
            SetCapture(true);
            Step(code);
            repeatCode_ = code;
            // The step code doubles as the timer id, and `repeatCode_` keeps it so that
            // `OnCaptureChanged` can stop the right timer.
            SetTimer(code, UINT(GetRepeatDelay()));
            mode_ = paging;
            handled = true;
            return 0;
        }
        break;
    }
    case WM_LBUTTONUP:
        // Only gives up the capture; the timer, mode and state bits are reset in
        // `OnCaptureChanged`. Without the capture the release goes to the base class.
        if (HasCapture()) {
            SetCapture(false);
            handled = true;
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        // Only the sign of the delta counts, so a fast turn reported as 240 still moves one line.
        // Turning up lowers the position.
        SetPos(UiWheelDelta(wparam) > 0 ? pos_.value - lineSize_.value : pos_.value + lineSize_.value, true);
        break;
    case UIM_COMMAND:
        Step(int(wparam));
        handled = true;
        return 0;
    default:
        break;
    }
    return CUiElement::OnMessage(message, wparam, lparam, handled);
}

void CUiSlider::Draw(IScreenObject* screen, const RECT& rect)
{
    IUiThemeFace* theme = screen->GetThemeElement(uiThemeSlider);
    if (!theme)
        return;
    theme->DrawPart(screen, 0, 0, &rect);
    // The order sets the priority: disabled, pressed, focused, then hovered. A focused thumb
    // therefore doesn't change when the pointer is over it.
    int thumbState = 0;
    if ((state_ & 4) || LooksDisabled())
        thumbState = 3;
    else if (state_ & 2)
        thumbState = 2;
    else if (HasFocus())
        thumbState = 4;
    else if (state_ & 1)
        thumbState = 1;
    const RECT track = GetTrackRect();
    const RECT channel = GetChannelRect();
    const bool vertical = IsVertical();
    const int length = vertical ? track.bottom - track.top : track.right - track.left;
    // The count of units, made positive so that reversed limits still give a usable spacing. An
    // empty range gives a spacing of 0, which avoids dividing by zero.
    const int n = std::abs(max_.value - min_.value);
    const double spacing = n > 0 ? double(length) / n : 0.0;
    const int style = ticStyle_.value;
    int thumbPart;
    if (vertical) {
        theme->DrawPart(screen, 10, 0, &track);
        // The thumb's part follows the side that has tics; "none" and "both" share one part.
        thumbPart = style == ticLeft ? 3 : style == ticRight ? 5 : 2;
    } else {
        theme->DrawPart(screen, 9, 0, &track);
        thumbPart = style == ticLeft ? 4 : style == ticRight ? 6 : 1;
    }
    if (style != ticNone) {
        const int start = vertical ? channel.top : channel.left;
        const int end = vertical ? channel.bottom : channel.right;
        // Draws one tic per enabled side at pixel `at` along the track, each 5 pixels long, 4 wide
        // and just outside the channel, so the thumb doesn't cover it.
        auto drawTic = [&](int at) {
            for (int side : {ticLeft, ticRight}) {
                if (!(style & side))
                    continue;
                RECT tic;
                if (vertical)
                    tic = side == ticLeft ? RECT{channel.left - 5, at - 2, channel.left, at + 2}
                                          : RECT{channel.right, at - 2, channel.right + 5, at + 2};
                else
                    tic = side == ticLeft ? RECT{at - 2, channel.top - 5, at + 2, channel.top}
                                          : RECT{at - 2, channel.bottom, at + 2, channel.bottom + 5};
                theme->DrawPart(screen, vertical ? 8 : 7, 0, &tic);
            }
        };
        // Tics for each unit need at least 2 whole pixels of spacing. On a track of 188 pixels, 10
        // units give 18.8, so 11 tics land at 0, 19, 38 and so on up to 188. With 100 units the
        // spacing is 1.88 and only the two ends are marked.
        if (ticFreq_.value != 0 && int(spacing) > 1)
            for (int i = 0; i <= n; ++i)
                drawTic(start + int(std::trunc(i * spacing + 0.5)));
        else {
            drawTic(start);
            drawTic(end);
        }
    }
    // Drawn after the track and the tics so that it lies on top of them.
    const RECT thumb = GetThumbRect();
    theme->DrawPart(screen, thumbPart, thumbState, &thumb);
    // The frame goes around the whole control, and only in the focused state, so it is absent
    // while the thumb is pressed.
    if (thumbState == 4)
        DrawFocusFrame(screen, rect, screen->GetTextColor());
}

// ---- spin button

void CUiSpinButtonArrow::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("SpinButtonArrow", buffer, size);
}

void CUiSpinButtonArrow::Draw(IScreenObject* screen, const RECT& rect)
{
    // A disabled arrow looks disabled even if its pressed or hot bit is still set, and pressed
    // wins over hot.
    int state = 0;
    if (LooksDisabled())
        state = 3;
    else if (TestState(uiButtonPressed))
        state = 2;
    else if (TestState(uiButtonHot))
        state = 1;
    DrawThemePart(screen, uiThemeSpinButton, part_, state, rect);
}

CUiSpinButton::CUiSpinButton() : dir_(kDirNames, 0)
{
    // These parts match what `SetDir` picks for direction 0, so the arrows are right even if no
    // direction is ever set.
    first_.SetArrowPart(0);
    second_.SetArrowPart(2);
}

std::span<const UiAttributeEntry<CUiSpinButton>> CUiSpinButton::AttributeTable()
{
    using S = CUiSpinButton;
    // The "dir" entry also has a function that passes the stored value through `SetDir`, since the
    // arrow parts and the layout depend on it. The other entries have no such step.
    static const UiAttributeEntry<S> table[] = {
        {"dir", [](S& s) -> CUiValue* { return &s.dir_; }, [](S& s, const char*) { s.SetDir(s.dir_.value); }},
        {"smallchange", [](S& s) -> CUiValue* { return &s.smallChange_; }, nullptr},
        {"largechange", [](S& s) -> CUiValue* { return &s.largeChange_; }, nullptr},
        {"pos", [](S& s) -> CUiValue* { return &s.pos_; }, nullptr},
        {"min", [](S& s) -> CUiValue* { return &s.min_; }, nullptr},
        {"max", [](S& s) -> CUiValue* { return &s.max_; }, nullptr},
        {"wrap", [](S& s) -> CUiValue* { return &s.wrap_; }, nullptr},
    };
    return table;
}

int CUiSpinButton::SetAttribute(const char* name, const char* text)
{
    return SetOwnThenBase<CUiSpinButton, CUiElement>(*this, AttributeTable(), name, text);
}

int CUiSpinButton::GetAttribute(const char* name, char* buffer, std::size_t size)
{
    return GetOwnThenBase<CUiSpinButton, CUiElement>(*this, AttributeTable(), name, buffer, size);
}

void CUiSpinButton::GetTypeName(char* buffer, std::size_t size)
{
    UiCopyText("SpinButton", buffer, size);
}

// The arrows are members of this object, not separate allocations, so they are taken off the child
// list before the base class deals with the rest. The search covers the case where they aren't on
// the list, as when `Create` has not run.
void CUiSpinButton::DestroyChildren()
{
    for (CUiElement* arrow : {static_cast<CUiElement*>(&first_), static_cast<CUiElement*>(&second_)})
        if (std::find(children_.begin(), children_.end(), arrow) != children_.end())
            RemoveChild(arrow);
    CUiElement::DestroyChildren();
}

void CUiSpinButton::Create()
{
    AddChild(&first_, 0, 0);
    AddChild(&second_, 0, 1);
    CUiElement::Create();
}

int CUiSpinButton::SetDir(int dir)
{
    const int old = dir_.value;
    dir_.value = std::int16_t(dir);
    // The first arrow uses part 3 when vertical and 0 when horizontal, the second 1 and 2. The
    // halves are then cut along the new direction.
    first_.SetArrowPart(dir ? 3 : 0);
    second_.SetArrowPart(dir ? 1 : 2);
    Relayout();
    return old;
}

// Splits the client area at its midpoint, and the two arrows share that edge, so no gap is left.
// An odd pixel goes to the second arrow: a width of 21 is cut into 10 and 11.
void CUiSpinButton::Relayout()
{
    const RECT c = GetClientRect();
    if (dir_.value) {
        const int mid = (c.top + c.bottom) / 2;
        first_.SetRect({c.left, c.top, c.right, mid});
        second_.SetRect({c.left, mid, c.right, c.bottom});
    } else {
        const int mid = (c.left + c.right) / 2;
        first_.SetRect({c.left, c.top, mid, c.bottom});
        second_.SetRect({mid, c.top, c.right, c.bottom});
    }
    Layout();
}

int CUiSpinButton::SetSmallChange(int n)
{
    return std::exchange(smallChange_.value, n);
}

int CUiSpinButton::SetLargeChange(int n)
{
    return std::exchange(largeChange_.value, n);
}

// Returns the previous position. With `notify` false the change is silent.
int CUiSpinButton::SetPos(int pos, bool notify)
{
    const int old = pos_.value;
    // Wrapping lands exactly on the opposite limit and carries nothing over. In a range of 0 to
    // 10, going from 9 to 12 gives 0 with wrap on and 10 with it off.
    if (wrap_.value)
        pos_.value = pos < min_.value ? max_.value : pos > max_.value ? min_.value : pos;
    else
        pos_.value = ClampMinWins(pos, min_.value, max_.value);
    if (pos_.value == old || !notify)
        return old;
    UiNotifyParentRoute(parent_, UIM_NOTIFY, WPARAM(pos_.value), UiSender(this));
    FireEvent("scroll");
    return old;
}

int CUiSpinButton::SetMin(int n)
{
    const int old = std::exchange(min_.value, n);
    // Passes the current position through the new limit and reports any change. With wrap on, a
    // position that falls below the new minimum jumps to the maximum.
    SetPos(pos_.value, true);
    return old;
}

int CUiSpinButton::SetMax(int n)
{
    const int old = std::exchange(max_.value, n);
    SetPos(pos_.value, true);
    return old;
}

// Applies the limits one after the other, so the position is adjusted, and possibly reported, in
// between. Going from 0 to 10 to a range of 20 to 30 without wrap, position 5 becomes 20 as soon
// as the minimum is set, and the later calls change nothing.
void CUiSpinButton::SetRange(int min, int max)
{
    SetMin(min);
    SetMax(max);
    SetPos(pos_.value, true);
}

bool CUiSpinButton::SetWrap(bool wrap)
{
    return std::exchange(wrap_.value, wrap);
}

int CUiSpinButton::SetRepeatInterval(int milliseconds)
{
    // A timer that is already running keeps its old interval; the new one is used at the next
    // `SetTimer`.
    return std::exchange(repeatInterval_, milliseconds);
}

// Codes 0 and 1 move by the small change, 2 and 3 by the large one. Arrow presses, repeat timers
// and `UIM_COMMAND` all pass their code here.
void CUiSpinButton::Step(int code)
{
    int p = pos_.value;
    switch (code) {
    case 0:
        p -= smallChange_.value;
        break;
    case 1:
        p += smallChange_.value;
        break;
    case 2:
        p -= largeChange_.value;
        break;
    case 3:
        p += largeChange_.value;
        break;
    default:
        break;
    }
    SetPos(p, true);
}

// The delay timer fires once and doesn't step: it replaces itself with a timer whose id is the
// step code. Each later tick can then pass its id straight to `Step`, so `kDelayTimer` must stay
// different from the step codes.
void CUiSpinButton::OnTimer(int id)
{
    if (id == kDelayTimer) {
        KillTimer(kDelayTimer);
        SetTimer(repeatCode_, UINT(repeatInterval_));
        return;
    }
    Step(id);
}

LRESULT CUiSpinButton::OnMessage(UINT message, WPARAM wparam, LPARAM, bool& handled)
{
    switch (message) {
    case WM_KEYDOWN:
        // Only the arrow keys set `handled`; the page, Home and End keys move the position and
        // leave the flag as it was. No message in this method is passed on to the base class.
        switch (wparam) {
        case VK_PRIOR:
            SetPos(pos_.value - largeChange_.value, true);
            break;
        case VK_NEXT:
            SetPos(pos_.value + largeChange_.value, true);
            break;
        case VK_END:
            SetPos(max_.value, true);
            break;
        case VK_HOME:
            SetPos(min_.value, true);
            break;
        case VK_LEFT:
        case VK_UP:
            SetPos(pos_.value - smallChange_.value, true);
            handled = true;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            SetPos(pos_.value + smallChange_.value, true);
            handled = true;
            break;
        default:
            break;
        }
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        if (HIWORD(wparam) == uiButtonPressedCode) {
            // Steps at once and then waits. The delay lasts one repeat interval and the first
            // repeat comes one interval later, so with 50 ms the steps fall at 0, 100, 150 and so
            // on.
            Step(id);
            repeatCode_ = id;
            SetTimer(kDelayTimer, UINT(repeatInterval_));
        } else if (HIWORD(wparam) == uiButtonReleasedCode) {
            // The release may come during the delay or during the repeats, so both timers are
            // stopped.
            KillTimer(kDelayTimer);
            KillTimer(repeatCode_);
        }
        handled = true;
        return 0;
    }
    case WM_MOUSEWHEEL:
        // One small change per message, whatever the size of the delta; turning up lowers the
        // position.
        SetPos(UiWheelDelta(wparam) > 0 ? pos_.value - smallChange_.value : pos_.value + smallChange_.value, true);
        return 0;
    case UIM_COMMAND:
        Step(int(wparam));
        handled = true;
        return 0;
    default:
        return 0;
    }
}

} // namespace kinovane
