/*
 * Runs the play bar: playback, stepping, scrubbing and loop editing all work on the same few
 * values, namely the current frame and time, the loop ends and the play direction. Window input
 * arrives in HandleMessage, or in BoxProc for the edit boxes, and is passed on to the method that
 * changes those values, redraws the controls and writes the result to the animation. Writes to the
 * animation are made while selfChange_ is held up, so that onEvent takes in only changes that come
 * from elsewhere. The frame and the time describe one position in two units, and each path decides
 * which of the two is derived from the other.
 */
#include "AnimationView.h"

#include "CommandToolBar.h"
#include "GdiObjects.h"
#include "LustranoUI_h.h"
#include "ViewPropertyChange.h"
#include "commands/ToolbarState.h"
#include "com/BestEffort.h"

#include <commctrl.h>
#include <olectl.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>
#include <type_traits>

namespace kinovane::views {

namespace {

constexpr int kStripHeight = 25;
constexpr int kLabelWidth = 45;
constexpr int kBoxWidth = 55;
constexpr int kBoxHeight = 19;
// Layout and Paint reserve 327 pixels on the right: three boxes of 55 plus this width, 165 + 162.
// Changing either width means changing that number in both methods.
constexpr int kToolBarWidth = 162;
// Indexed by the position of the box in edits_: frame, loop start, loop end.
constexpr UINT kBoxTipStrings[3] = {uikit::kStringCurrentFrame, uikit::kStringLoopStart, uikit::kStringLoopEnd};
// A COLORREF holds its bytes as 0x00BBGGRR, so the loop start box is blue on green and the loop
// end box is white on red.
constexpr COLORREF kLoopStartBack = 0x00FF00;
constexpr COLORREF kLoopEndBack = 0x0000FF;
constexpr COLORREF kLoopStartText = 0xFF0000;
constexpr COLORREF kLoopEndText = 0xFFFFFF;
constexpr wchar_t kUndoText[] = L"Change Animation Loop Settings";

constexpr uikit::CommandButton kButtons[] = {
    {kCommandGoToStart, 0},   {kCommandStepBackward, 0}, {kCommandPlayBackward, 0}, {kCommandPlayForward, 0},
    {kCommandStepForward, 0}, {kCommandGoToEnd, 0},      {kCommandLoop, 0}};
// OnCreate gives these buttons the check style, and RefreshChecks sets their pressed state from
// play_ and looping_.
constexpr UINT kCheckButtons[] = {kCommandPlayBackward, kCommandPlayForward, kCommandLoop};

// The commands the bar runs and the strings of their tips.
constexpr uikit::ToolTipRecord kToolTips[] = {
    {kCommandGoToStart, 133},   {kCommandStepBackward, 210}, {kCommandPlayBackward, 205},
    {kCommandPlayForward, 135}, {kCommandStepForward, 209},  {kCommandGoToEnd, 134},
    {kCommandLoop, 136},        {kCommandStop, 206},         {0, 0}};

// Holds a counter up for as long as it lives.
class CCounterHold {
public:
    // Counting instead of setting a flag lets holds nest: an inner hold that ends leaves the outer
    // one in force. The counter must outlive the hold, which keeps a reference to it.
    explicit CCounterHold(int& counter) noexcept : counter_(counter) { ++counter_; }
    ~CCounterHold() { --counter_; }
    CCounterHold(const CCounterHold&) = delete;
    CCounterHold& operator=(const CCounterHold&) = delete;

private:
    int& counter_;
};

ComPtr<IUserObject> UserObjectOf(IAnimation* animation) noexcept
{
    // Stays null without an animation or when the interface is not offered, so callers test the
    // result before using it.
    ComPtr<IUserObject> object;
    if (animation)
        BestEffort(animation->QueryInterface(__uuidof(IUserObject), object.put_void()));
    return object;
}

// Reads one of the animation's values into `kept`, which keeps what it held
// when the read fails: a rate or length of zero would stop the bar.
template <class Value>
void ReadOr(IAnimation* animation, HRESULT (STDMETHODCALLTYPE IAnimation::*get)(Value*),
            std::type_identity_t<Value>& kept) noexcept
{
    // The getter writes into a local first, so a failing call cannot disturb `kept`. Value is
    // deduced from the getter alone, as type_identity_t keeps the second argument out of the
    // deduction.
    Value read{};
    if (SUCCEEDED((animation->*get)(&read)))
        kept = read;
}

} // namespace

CAnimationView::CAnimationView()
{
    // The first point is kept because FirePropertyChanged sends its notifications through it.
    propertyPoint_ = points_.Add(this, __uuidof(IQdCollectionEvents));
    points_.Add(this, IID_IPropertyNotifySink);
    FONTDESC description{sizeof(FONTDESC)};
    description.lpstrName = const_cast<LPOLESTR>(L"MS Sans Serif");
    // cySize is a CURRENCY, which counts in units of 1/10000: 80000 / 10000 = 8.
    description.cySize.int64 = 80000; // 8 points
    description.sWeight = FW_NORMAL;
    description.sCharset = 1;
    OleCreateFontIndirect(&description, __uuidof(IFont), font_.put_void());
}

CAnimationView::~CAnimationView()
{
    // The window goes while the members are still alive and HandleMessage still belongs to this
    // class, so that OnDestroy can use both.
    if (Exists())
        DestroyWindow(Handle());
}

HRESULT CAnimationView::Create(CAnimationView** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CAnimationView();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HWND CAnimationView::CreateViewWindow(HWND parent, const RECT& rect) noexcept
{
    // WS_CLIPCHILDREN keeps Paint from drawing over the boxes and bars, which would flicker on
    // each repaint.
    return CreateWindowOfClass(L"AnimationView", 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect,
                               parent);
}

// ---- conversions ------------------------------------------------------------------------------------------------

float CAnimationView::FrameToTime(LONG frame) const noexcept
{
    // An animation without a positive rate has no time to give.
    return fps_ > 0 ? float(frame) * 1000.0f / fps_ : 0.0f;
}

LONG CAnimationView::TimeToFrames(float ms) const noexcept
{
    // Rounds to the nearest frame by adding a half before cutting off the fraction. At 20 frames
    // per second, 120 ms gives 2.4 + 0.5 = 2.9, frame 2, and 130 ms gives 2.6 + 0.5 = 3.1, frame
    // 3.
    const double frames = std::trunc(double(ms) * double(fps_) * 0.001 + 0.5);
    // Written as a negated comparison so that a NaN also ends up at frame 1, along with times
    // before the first frame.
    if (!(frames >= 1))
        return 1;
    // Converting a double beyond the range of LONG is undefined, so the value is capped before the
    // cast.
    return frames > 2147483647.0 ? LONG(2147483647) : LONG(frames);
}

float CAnimationView::FrameStep() const noexcept
{
    // The milliseconds OnTick counts for one frame, never below 1 when there are at least two
    // frames. With 100 frames at 20 per second, duration_ is 5000.5 and the step 50.005.
    if (frameCount_ < 2)
        return 0;
    return std::max(duration_ / float(frameCount_), 1.0f);
}

// ---- IAnimationView ---------------------------------------------------------------------------------------------

STDMETHODIMP CAnimationView::get_Animation(IAnimation** animation) noexcept
{
    if (!animation)
        return E_POINTER;
    *animation = animation_.CopyOut();
    return S_OK;
}

STDMETHODIMP CAnimationView::putref_Animation(IAnimation* animation) noexcept
{
    // The connection to the old animation ends before animation_ changes, so no event of the old
    // one is taken for the new one's.
    listening_.reset();
    animation_ = ComPtr<IAnimation>(animation);
    if (animation_) {
        if (const ComPtr<IUserObject> object = UserObjectOf(animation_.Get()))
            listening_ = std::make_unique<CEventConnection>(object.Get(), static_cast<IKinovaneEvents*>(this),
                                                            eventProperty, 1, nullptr, ltInstance);
        LONG frame = 0;
        // A value that cannot be read stays as the previous animation left it, or at its initial
        // value.
        ReadOr(animation_.Get(), &IAnimation::get_FPS, fps_);
        ReadOr(animation_.Get(), &IAnimation::get_NumFrames, frameCount_);
        BestEffort(animation_->get_CurrentFrame(&frame));
        ReadOr(animation_.Get(), &IAnimation::get_Looping, looping_);
        // Frames count from 1, so a reading of 0, or one that failed, becomes frame 1 here.
        put_Frame(frame);
        ReadLoopValues();
    } else {
        // animation_ is already null at this point, so these setters reset the bar alone and write
        // to no animation.
        put_Play(0);
        put_Frame(0);
        put_Looping(VARIANT_FALSE);
        loopStart_ = 0;
        loopEnd_ = frameCount_;
    }
    frameBar_.SetRangeStart(loopStart_, false);
    frameBar_.SetRangeEnd(loopEnd_, false);
    EnableControls();
    {
        const CCounterHold guard(editGuard_);
        WriteLoopBoxes();
    }
    RefreshChecks();
    // Comes last because it derives the duration and the time from the rate, length and frame
    // settled above. It also redraws the display when put_Frame returned early on an unchanged
    // frame.
    Recompute();
    return S_OK;
}

STDMETHODIMP CAnimationView::get_Play(SHORT* play) noexcept
{
    if (!play)
        return E_POINTER;
    *play = play_;
    return S_OK;
}

STDMETHODIMP CAnimationView::put_Play(SHORT play) noexcept
{
    // Positive play runs forward and negative backward: OnTick acts on 1 and -1, and 0 is stopped.
    if (play == play_)
        return S_OK;
    play_ = play;
    if (play_) {
        // Playback that begins outside the loop jumps to the loop start. Frame and time are set
        // together, since OnTick advances the time and derives the frame from it.
        if (currentFrame_ < loopStart_ || currentFrame_ > loopEnd_) {
            currentFrame_ = loopStart_;
            currentTime_ = FrameToTime(loopStart_);
        }
        // Taken afresh at each start, so the first tick does not count the time spent stopped.
        lastTick_ = clock_ ? clock_() : GetTickCount();
        if (Exists())
            SetTimer(Handle(), kPlayTimer, 5, nullptr);
    } else {
        if (Exists())
            KillTimer(Handle(), kPlayTimer);
        // The animation comes to rest on a whole frame.
        const LONG frame = currentFrame_;
        // put_Frame returns early when the frame is unchanged. It raises its argument to at least
        // 1, so a current frame of 0 can never match, and the frame is written to the animation
        // and the time recomputed from it.
        currentFrame_ = 0;
        put_Frame(frame);
    }
    RefreshChecks();
    ComPtr<IEditCharacter> host;
    if (SUCCEEDED(GetEditCharacter(host.put())) && host)
        UpdateMainToolbarState(host.Get());
    FirePropertyChanged(2, L"Play");
    return S_OK;
}

STDMETHODIMP CAnimationView::get_Frame(LONG* frame) noexcept
{
    if (!frame)
        return E_POINTER;
    *frame = currentFrame_;
    return S_OK;
}

STDMETHODIMP CAnimationView::put_Frame(LONG frame) noexcept
{
    // Raised before the comparison, so that asking for frame 0 while on frame 1 changes nothing
    // and fires nothing.
    frame = std::max<LONG>(frame, 1);
    if (frame == currentFrame_)
        return S_OK;
    currentFrame_ = frame;
    // The animation and the display are brought up to date before the notifications, so a listener
    // that reads Frame or Time back gets the new values.
    SetAnimationFrame(frame);
    RefreshDisplay(true);
    FirePropertyChanged(3, L"Frame");
    FirePropertyChanged(4, L"Time");
    return S_OK;
}

STDMETHODIMP CAnimationView::get_Time(ULONG* time) noexcept
{
    // The time is kept as a float with a fraction; callers get whole milliseconds, cut off
    // downward, and 0 for a negative time.
    if (!time)
        return E_POINTER;
    *time = currentTime_ > 0 ? ULONG(currentTime_) : 0;
    return S_OK;
}

STDMETHODIMP CAnimationView::get_Looping(VARIANT_BOOL* looping) noexcept
{
    if (!looping)
        return E_POINTER;
    *looping = looping_;
    return S_OK;
}

STDMETHODIMP CAnimationView::put_Looping(VARIANT_BOOL looping) noexcept
{
    // Any nonzero value becomes VARIANT_TRUE, and the comparison below looks only at zero or
    // nonzero, so a different spelling of true is not taken for a change.
    const VARIANT_BOOL value = looping ? VARIANT_TRUE : VARIANT_FALSE;
    if ((value != 0) == (looping_ != 0))
        return S_OK;
    looping_ = value;
    RefreshChecks();
    if (animation_) {
        const CCounterHold self(selfChange_);
        BestEffort(animation_->put_Looping(value));
    }
    FirePropertyChanged(5, L"Looping");
    return S_OK;
}

// ---- for the host -----------------------------------------------------------------------------------------------

HRESULT CAnimationView::FirePropertyChanged(DISPID dispid, LPCWSTR name) noexcept
{
    // DISPIDs 2 to 5 stand for Play, Frame, Time and Looping in the calls made here, and the name
    // passed has to match the number.
    return FireViewPropertyChanged(propertyPoint_, static_cast<IAnimationView*>(this), dispid, name);
}

HRESULT CAnimationView::SetFrameCount(LONG count) noexcept
{
    if (!animation_)
        return S_OK;
    const CCounterHold self(selfChange_);
    return animation_->put_NumFrames(count);
}

HRESULT CAnimationView::GoToFrame(LONG frame) noexcept
{
    // -1 cannot equal the frame put_Frame ends up with, so the animation is written and the
    // listeners are told even when the bar already shows that frame. Stepping back from frame 1
    // asks for 0, which put_Frame raises to 1 again.
    currentFrame_ = -1;
    return put_Frame(std::min(frameCount_, std::max<LONG>(0, frame)));
}

// ---- connection points, site, window ----------------------------------------------------------------------------

STDMETHODIMP CAnimationView::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return points_.Enum(points);
}

STDMETHODIMP CAnimationView::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return points_.Find(iid, point);
}

STDMETHODIMP CAnimationView::GetEditCharacter(IEditCharacter** host) noexcept
{
    if (!host)
        return E_POINTER;
    *host = nullptr;
    // Having no host is not an error: the caller gets S_OK with a null pointer and must test both,
    // as put_Play does.
    if (!host_)
        return S_OK;
    return host_->QueryInterface(__uuidof(IEditCharacter), reinterpret_cast<void**>(host));
}

STDMETHODIMP CAnimationView::SetEditCharacter(IUnknown* host) noexcept
{
    host_ = ComPtr<IUnknown>(host);
    return S_OK;
}

STDMETHODIMP CAnimationView::GetWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = Handle();
    return *window ? S_OK : E_FAIL;
}

// ---- following the animation ------------------------------------------------------------------------------------

STDMETHODIMP CAnimationView::onEvent(tagVornEvent* event) noexcept
{
    // Events raised by this view's own writes are dropped here: its values are already set, and
    // reading them back in the middle of a change could overwrite them.
    if (!event || event->type != eventProperty || selfChange_ || !animation_ || !event->prop.Name)
        return S_OK;
    const std::wstring name = event->prop.Name;
    auto is = [&](const wchar_t* other) { return _wcsicmp(name.c_str(), other) == 0; };
    if (is(L"FPS")) {
        ReadOr(animation_.Get(), &IAnimation::get_FPS, fps_);
        // The frame stays and the time follows the new rate: frame 30 is at 1500 ms with 20 frames
        // per second and at 1000 ms with 30.
        Recompute();
    } else if (is(L"NumFrames")) {
        ReadOr(animation_.Get(), &IAnimation::get_NumFrames, frameCount_);
        Recompute();
        if (currentFrame_ > frameCount_) {
            currentFrame_ = frameCount_;
            currentTime_ = FrameToTime(currentFrame_);
            frameBar_.SetPos(currentFrame_, false);
        }
        if (loopStart_ > frameCount_) {
            loopStart_ = frameCount_;
            frameBar_.SetRangeStart(loopStart_, false);
        }
        LONG range = -1;
        if (const ComPtr<IUserObject> object = UserObjectOf(animation_.Get()))
            object->GetValueLongByName(L"LoopRange", &range);
        // A range of -1 ties the loop end to the length: when 100 frames become 150, the end moves
        // to 150. A loop with a length of its own keeps its end.
        if (range == -1) {
            loopEnd_ = frameCount_;
            frameBar_.SetRangeEnd(loopEnd_, false);
        }
        if (frameBar_.Exists())
            InvalidateRect(frameBar_.Handle(), nullptr, FALSE);
    } else if (is(L"CurrentTime") || is(L"CurrentFrame")) {
        ULONG time = 0;
        BestEffort(animation_->get_CurrentTime(&time));
        currentTime_ = float(time);
        // Here the time leads and the frame is derived. RefreshDisplay gets false so that the
        // exact time is not replaced by that of the rounded frame.
        currentFrame_ = TimeToFrames(currentTime_);
        RefreshDisplay(false);
    } else if (is(L"Looping")) {
        ReadOr(animation_.Get(), &IAnimation::get_Looping, looping_);
        RefreshChecks();
    } else if (is(L"LoopStart") || is(L"LoopRange")) {
        ReadLoopValues();
        frameBar_.SetRangeStart(loopStart_, false);
        frameBar_.SetRangeEnd(loopEnd_, false);
        if (frameBar_.Exists())
            InvalidateRect(frameBar_.Handle(), nullptr, FALSE);
        if (!editGuard_) {
            const CCounterHold guard(editGuard_);
            WriteLoopBoxes();
        }
    }
    return S_OK;
}

void CAnimationView::ReadLoopValues() noexcept
{
    LONG start = 0;
    LONG range = -1;
    if (const ComPtr<IUserObject> object = UserObjectOf(animation_.Get())) {
        object->GetValueLongByName(L"LoopStart", &start);
        if (FAILED(object->GetValueLongByName(L"LoopRange", &range)))
            range = -1;
    }
    loopStart_ = start;
    // The animation stores the loop as a start and a length, the view as two ends: start 5 with
    // range 10 ends at 15. A range of -1, also assumed when the read fails, reaches to the last
    // frame.
    loopEnd_ = range == -1 ? frameCount_ : start + range;
}

// ---- display ----------------------------------------------------------------------------------------------------

void CAnimationView::Recompute() noexcept
{
    // The length in milliseconds plus a half: 100 frames at 20 per second give 5000.5. A rate that
    // is not positive gives 0, which also avoids the division by zero.
    duration_ = fps_ > 0 ? float(frameCount_) * 1000.0f / fps_ + 0.5f : 0.0f;
    frameBar_.SetMin(1, false);
    frameBar_.SetMax(frameCount_, true);
    if (frameBar_.Exists())
        InvalidateRect(frameBar_.Handle(), nullptr, FALSE);
    RefreshDisplay(true);
}

void CAnimationView::RefreshDisplay(bool recomputeTime) noexcept
{
    // While CommitFrameBox is at work the box already holds its final number and is left alone.
    if (!frameTyping_)
        SetBoxNumber(edits_[0], currentFrame_);
    frameBar_.SetPos(currentFrame_, true);
    // Callers pass true when the frame was set and the time has to follow. They pass false when
    // the time was set: 130 ms at 20 frames per second shows frame 3, and recomputing would move
    // the time to 150.
    if (recomputeTime)
        currentTime_ = FrameToTime(currentFrame_);
}

void CAnimationView::RefreshChecks() noexcept
{
    if (!toolBar_)
        return;
    const struct {
        UINT command;
        bool checked;
    } states[] = {
        {kCommandPlayBackward, play_ == -1}, {kCommandPlayForward, play_ == 1}, {kCommandLoop, looping_ != 0}};
    // All three are set each time, so starting one direction also releases the button of the
    // other.
    for (const auto& state : states) {
        SendMessageW(toolBar_, TB_CHECKBUTTON, state.command, MAKELPARAM(state.checked ? TRUE : FALSE, 0));
        SendMessageW(toolBar_, TB_ENABLEBUTTON, state.command, MAKELPARAM(TRUE, 0));
    }
}

void CAnimationView::EnableControls() noexcept
{
    const BOOL enable = animation_ ? TRUE : FALSE;
    for (HWND child : {toolBar_, edits_[0], edits_[1], edits_[2], frameBar_.Handle()})
        if (child)
            EnableWindow(child, enable);
}

void CAnimationView::WriteLoopBoxes() noexcept
{
    SetBoxNumber(edits_[1], loopStart_);
    SetBoxNumber(edits_[2], loopEnd_);
}

void CAnimationView::SetBoxNumber(HWND box, LONG value) noexcept
{
    if (box)
        SetWindowTextW(box, std::to_wstring(value).c_str());
}

// The box's number; -1 when its text is not a number (an empty box reads 0).
LONG CAnimationView::BoxNumber(HWND box) const noexcept
{
    wchar_t text[32] = {};
    if (box)
        GetWindowTextW(box, text, 32);
    LONG value = 0;
    for (const wchar_t* at = text; *at; ++at) {
        if (!std::iswdigit(*at))
            return -1;
        // Stops growing past 100000000, so further digits are dropped. The largest result is
        // 100000000 * 10 + 9 = 1000000009, which still fits a LONG.
        value = value > 100000000 ? value : value * 10 + (*at - L'0');
    }
    return value;
}

void CAnimationView::SetAnimationFrame(LONG frame) noexcept
{
    if (!animation_)
        return;
    // The hold keeps the animation's own event for this write from coming back through onEvent.
    const CCounterHold self(selfChange_);
    BestEffort(animation_->put_CurrentFrame(frame));
}

void CAnimationView::WriteLoop(LONG start, LONG range) noexcept
{
    const ComPtr<IUserObject> object = UserObjectOf(animation_.Get());
    if (!object)
        return;
    // Start and range are written one after the other. Without the hold, an event after the first
    // write could make ReadLoopValues pair the new start with the old range.
    const CCounterHold self(selfChange_);
    // The group makes the two writes one undo step, and nothing between here and EndUndoGroup
    // returns early, so it is closed on every path.
    object->BeginUndoGroup(kUndoText);
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = start;
    object->SetValueByName(L"LoopStart", &value);
    V_I4(&value) = range;
    object->SetValueByName(L"LoopRange", &value);
    object->EndUndoGroup(TRUE);
}

// ---- user actions -----------------------------------------------------------------------------------------------

void CAnimationView::OnTick() noexcept
{
    const DWORD now = clock_ ? clock_() : GetTickCount();
    const DWORD elapsed = now >= lastTick_ ? now - lastTick_ : 0xFFFFFFFFu - lastTick_ + now;
    // Playback adds the time that really passed, so late or merged timer messages skip frames but
    // do not slow it down.
    lastTick_ = now;
    const float step = FrameStep();
    if (play_ == 1) {
        currentTime_ += float(elapsed);
        // What ran past the end is carried into the next round. With a loop from 10 to 20 and a
        // step of 50 ms, a time of 1010 becomes 1010 - 1000 + 500 = 510.
        if (currentTime_ >= step * float(loopEnd_)) {
            if (loopStart_ < loopEnd_)
                currentTime_ = currentTime_ - step * float(loopEnd_) + step * float(loopStart_);
            else
                currentTime_ = FrameToTime(loopStart_);
            if (!looping_) {
                put_Play(0);
                // Set after put_Play, which recomputes currentTime_ from the frame it stops on.
                // The code below then shows the loop start and writes it to the animation.
                currentTime_ = step * float(loopStart_);
            }
        }
    } else if (play_ == -1) {
        currentTime_ -= float(elapsed);
        if (currentTime_ <= step * float(loopStart_)) {
            if (loopStart_ < loopEnd_)
                currentTime_ = step * float(loopEnd_) - (step * float(loopStart_) - currentTime_);
            else
                currentTime_ = FrameToTime(loopEnd_);
            if (!looping_) {
                put_Play(0);
                currentTime_ = step * float(loopStart_);
            }
        }
    }
    currentFrame_ = TimeToFrames(currentTime_);
    RefreshDisplay(false);
    if (animation_) {
        // currentTime_ keeps its fraction while the animation gets whole milliseconds. Without the
        // hold, the event could bring the shortened value back and lose the fraction at each tick.
        const CCounterHold self(selfChange_);
        BestEffort(animation_->put_CurrentTime(currentTime_ > 0 ? ULONG(currentTime_) : 0));
        FirePropertyChanged(3, L"Frame");
        FirePropertyChanged(4, L"Time");
    }
}

void CAnimationView::OnScrub() noexcept
{
    // The bar already stands at the new position, so it is only read here, and the frame box, the
    // time and the animation follow it.
    currentFrame_ = frameBar_.Pos();
    if (!frameTyping_)
        SetBoxNumber(edits_[0], currentFrame_);
    currentTime_ = FrameToTime(currentFrame_);
    if (animation_) {
        SetAnimationFrame(currentFrame_);
        FirePropertyChanged(3, L"Frame");
        FirePropertyChanged(4, L"Time");
    }
}

void CAnimationView::OnRangeDragged() noexcept
{
    const LONG start = frameBar_.RangeStart();
    const LONG end = frameBar_.RangeEnd();
    // A loop that ends on the last frame follows the animation's length.
    const LONG range = end < frameCount_ ? end - start : -1;
    // The view's own ends are set before WriteLoop, because its hold makes onEvent ignore the
    // change and nothing else would update them.
    loopStart_ = start;
    loopEnd_ = end;
    if (!editGuard_) {
        const CCounterHold guard(editGuard_);
        WriteLoopBoxes();
    }
    WriteLoop(start, range);
}

void CAnimationView::CommitLoopBox(bool start) noexcept
{
    const LONG typed = BoxNumber(start ? edits_[1] : edits_[2]);
    if (typed < 0) {
        // Not a number: the loop stays as it was.
        const CCounterHold guard(editGuard_);
        WriteLoopBoxes();
        return;
    }
    // Held between 1 and the frame count. The lower limit is applied last, so an animation without
    // frames still gives 1.
    const LONG value = std::max<LONG>(std::min(typed, frameCount_), 1);
    LONG first = start ? value : loopStart_;
    LONG last = start ? loopEnd_ : value;
    // Ends typed in the wrong order trade places: with a loop from 10 to 50, typing 60 as the
    // start gives a loop from 50 to 60 and a range of 10.
    if (last < first)
        std::swap(first, last);
    const LONG range = last - first;
    loopStart_ = first;
    loopEnd_ = first + range;
    // During a hold the new ends are taken, but neither the boxes nor the animation are written.
    if (editGuard_)
        return;
    const CCounterHold guard(editGuard_);
    WriteLoopBoxes();
    frameBar_.SetRangeStart(loopStart_, false);
    frameBar_.SetRangeEnd(loopEnd_, false);
    WriteLoop(loopStart_, range);
    if (frameBar_.Exists())
        InvalidateRect(frameBar_.Handle(), nullptr, FALSE);
}

void CAnimationView::CommitFrameBox() noexcept
{
    const LONG typed = BoxNumber(edits_[0]);
    if (typed < 0) {
        SetBoxNumber(edits_[0], currentFrame_);
        return;
    }
    const LONG frame = std::max<LONG>(std::min(typed, frameCount_), 1);
    // Written here because put_Frame does nothing when the frame is unchanged: with 100 frames and
    // the bar on 100, a typed 500 still has to turn into 100 in the box.
    SetBoxNumber(edits_[0], frame);
    frameTyping_ = true;
    put_Frame(frame);
    frameTyping_ = false;
}

void CAnimationView::OnCommand(UINT command, UINT code, HWND control) noexcept
{
    // The boxes have no control ID of their own, so they are told apart by window handle. Losing
    // the focus commits a box; its other notifications, such as those for changed text, end here.
    for (std::size_t i = 0; i < edits_.size(); ++i)
        if (control && control == edits_[i]) {
            if (code == EN_KILLFOCUS) {
                if (i == 0)
                    CommitFrameBox();
                else
                    CommitLoopBox(i == 1);
            }
            return;
        }
    // Only commands listed in the tip table go further.
    if (!uikit::FindToolTip(kToolTips, command))
        return;
    switch (command) {
    case kCommandGoToStart:
        GoToFrame(loopStart_);
        break;
    case kCommandStepBackward:
        GoToFrame(currentFrame_ - 1);
        break;
    case kCommandPlayBackward:
        // Pressing the button of the running direction stops playback, and pressing the other one
        // turns it round without a stop between.
        put_Play(play_ == -1 ? 0 : -1);
        break;
    case kCommandPlayForward:
        put_Play(play_ == 1 ? 0 : 1);
        break;
    case kCommandStepForward:
        GoToFrame(currentFrame_ + 1);
        break;
    case kCommandGoToEnd:
        GoToFrame(loopEnd_);
        break;
    case kCommandLoop:
        put_Looping(looping_ ? VARIANT_FALSE : VARIANT_TRUE);
        break;
    default:
        break;
    }
}

void CAnimationView::ShowBoxTip(int box) noexcept
{
    // Mouse moves within one box arrive in a stream; the remembered index keeps the tip from being
    // shown anew for each. HandleMessage sets it back to -1 when the mouse reaches the bar's own
    // surface.
    if (tipState_ == box || !tip_.Exists())
        return;
    wchar_t text[64] = {};
    LoadStringW(GetModuleHandleW(nullptr), kBoxTipStrings[box], text, 64);
    SIZE size{};
    {
        const CWindowDc screen(nullptr);
        const CSelectObject font(screen.Dc(), GetStockObject(DEFAULT_GUI_FONT));
        GetTextExtentPoint32W(screen.Dc(), text, int(wcslen(text)), &size);
    }
    RECT rect{};
    GetWindowRect(edits_[std::size_t(box)], &rect);
    tip_.Init(text, 0, 0, 0, 0, HELP_USE_DEFAULTS);
    // Centred above the box: for a box from 100 to 155 and a text 60 wide, the left edge is 127 -
    // 34 = 93.
    tip_.Show((rect.left + rect.right) / 2 - (size.cx + 8) / 2, rect.top - size.cy - 8, 1500, HELP_TIMER_CLOSE);
    tipState_ = box;
}

LRESULT CAnimationView::OnToolTipText(NMHDR* header) noexcept
{
    uikit::AnswerToolTip(kToolTips, header);
    return 0;
}

// ---- the window -------------------------------------------------------------------------------------------------

LRESULT CALLBACK CAnimationView::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self)
{
    auto* view = reinterpret_cast<CAnimationView*>(self);
    // Enter commits the box without taking the focus away. The character is not passed on, since a
    // single-line edit control answers it with a beep.
    if (message == WM_CHAR && wParam == VK_RETURN) {
        if (id == 0)
            view->CommitFrameBox();
        else
            view->CommitLoopBox(id == 1);
        return 0;
    }
    if (message == WM_MOUSEMOVE)
        view->ShowBoxTip(int(id));
    // A subclass has to be removed before its window is gone, and this is the last message the box
    // receives.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(box, &CAnimationView::BoxProc, id);
    return DefSubclassProc(box, message, wParam, lParam);
}

void CAnimationView::OnCreate() noexcept
{
    HWND window = Handle();
    HINSTANCE program = GetModuleHandleW(nullptr);
    // The handle belongs to the IFont object and must not be deleted here. If it stays null, the
    // boxes use the system font.
    HFONT font = nullptr;
    if (font_)
        BestEffort(font_->get_hFont(&font));
    uikit::CreateCommandToolBar(toolBar_, window, program, kButtons, std::size(kButtons), kPlayBarBitmap,
                                CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE);
    if (toolBar_) {
        for (UINT command : kCheckButtons) {
            // Without TBIF_BYINDEX the message takes the command ID, so the order of the buttons
            // does not matter.
            TBBUTTONINFOW info{sizeof(info), TBIF_STYLE};
            info.fsStyle = BTNS_CHECK;
            SendMessageW(toolBar_, TB_SETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
        }
    }
    const wchar_t* texts[3] = {L"1", L"0", L"0"};
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        edits_[i] =
            CreateWindowExW(0, L"EDIT", texts[i], WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, 0, 0,
                            kBoxWidth, kBoxHeight, window, nullptr, program, nullptr);
        if (edits_[i]) {
            SendMessageW(edits_[i], WM_SETFONT, WPARAM(font), FALSE);
            // The index in edits_ becomes the subclass ID, by which BoxProc knows the box. The raw
            // pointer to the view stays valid because the destructor destroys the window, and the
            // boxes with it.
            SetWindowSubclass(edits_[i], &CAnimationView::BoxProc, i, reinterpret_cast<DWORD_PTR>(this));
        }
    }
    frameBar_.Create(window, RECT{0, 0, 100, kStripHeight});
    frameBar_.SetNotifyWindow(window);
    if (font_)
        frameBar_.Tip().SetFont(font_.Get());
    tip_.Create(window, RECT{0, 0, 10, 10});
    if (font_)
        tip_.SetFont(font_.Get());
    startBrush_ = CreateSolidBrush(kLoopStartBack);
    endBrush_ = CreateSolidBrush(kLoopEndBack);
    // Both need the children made above, and until an animation is set the controls stay disabled.
    EnableControls();
    RefreshChecks();
    Layout();
}

void CAnimationView::OnDestroy() noexcept
{
    if (tip_.Exists())
        DestroyWindow(tip_.Handle());
    // Listening ends before the animation is released, so no event arrives during the teardown.
    listening_.reset();
    animation_ = nullptr;
    if (startBrush_)
        DeleteObject(startBrush_);
    if (endBrush_)
        DeleteObject(endBrush_);
    // Null handles send WM_CTLCOLOREDIT to the default handling, so a deleted brush is not given
    // out.
    startBrush_ = endBrush_ = nullptr;
    KillTimer(Handle(), kPlayTimer);
}

void CAnimationView::Layout() noexcept
{
    RECT client{};
    GetClientRect(Handle(), &client);
    // In a bar 800 wide this is 473: the frame bar runs from 45 to 473, the boxes start at 473,
    // 528 and 583, and the tool bar fills the last 162 pixels from 638. In a narrow window the
    // widths stop at 0 instead of turning negative.
    const int barRight = (client.right - client.left) - 327;
    if (frameBar_.Exists())
        MoveWindow(frameBar_.Handle(), client.left + kLabelWidth, client.top,
                   std::max<int>(0, barRight - int(client.left + kLabelWidth)), kStripHeight, TRUE);
    int x = barRight;
    for (HWND box : edits_) {
        if (box)
            MoveWindow(box, x, client.top + 2, kBoxWidth, kBoxHeight, TRUE);
        x += kBoxWidth;
    }
    if (toolBar_)
        MoveWindow(toolBar_, x, client.top, std::max(0, int(client.right) - x), kStripHeight, TRUE);
}

void CAnimationView::Paint(WPARAM given) noexcept
{
    const CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(Handle(), &client);
    RECT label{client.left, client.top, client.left + kLabelWidth, client.bottom};
    uikit::FillSysColor(dc, label, COLOR_BTNFACE);
    HFONT font = nullptr;
    if (font_)
        BestEffort(font_->get_hFont(&font));
    {
        const CSelectObject labelFont(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, L"Frame ", -1, &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    // The children cover most of the strip, so only the gaps are filled: the area below the tool
    // bar here, then the 2 pixels above the boxes and the 4 below them, 25 - 2 - 19.
    uikit::FillSysColor(dc, RECT{client.right - kToolBarWidth, client.top + kStripHeight, client.right, client.bottom},
                        COLOR_BTNFACE);
    const int boxesLeft = (client.right - client.left) - 327;
    const int boxesRight = boxesLeft + 3 * kBoxWidth;
    uikit::FillSysColor(dc, RECT{boxesLeft, client.top, boxesRight, client.top + 2}, COLOR_BTNFACE);
    uikit::FillSysColor(dc, RECT{boxesLeft, client.top + 2 + kBoxHeight, boxesRight, client.top + kStripHeight},
                        COLOR_BTNFACE);
}

LRESULT CAnimationView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased; Paint fills what the children leave open, which avoids
        // a flash between the two.
        return 1;
    case WM_PAINT:
        Paint(wParam);
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->code == TTN_GETDISPINFOW)
            return OnToolTipText(header);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kPlayTimer)
            OnTick();
        return 0;
    case uikit::kRangeSliderPosChanged:
        // The slider sends its own window handle in wParam, which is checked before the message is
        // acted on.
        if (reinterpret_cast<HWND>(wParam) == frameBar_.Handle())
            OnScrub();
        return 0;
    case uikit::kRangeSliderRangeChanged:
        if (reinterpret_cast<HWND>(wParam) == frameBar_.Handle())
            OnRangeDragged();
        return 0;
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const HWND box = reinterpret_cast<HWND>(lParam);
        // The returned brush fills the box and SetBkColor the cells behind the text, so both need
        // the same colour. A disabled edit control sends WM_CTLCOLORSTATIC instead, so these
        // colours show only while an animation is set.
        if (box == edits_[1] && startBrush_) {
            SetTextColor(dc, kLoopStartText);
            SetBkColor(dc, kLoopStartBack);
            return reinterpret_cast<LRESULT>(startBrush_);
        }
        if (box == edits_[2] && endBrush_) {
            SetTextColor(dc, kLoopEndText);
            SetBkColor(dc, kLoopEndBack);
            return reinterpret_cast<LRESULT>(endBrush_);
        }
        break;
    }
    case WM_SETFOCUS:
        // The bar itself takes no keys, so the focus goes on to the frame box.
        if (edits_[0])
            SetFocus(edits_[0]);
        return 0;
    case WM_MOUSEMOVE:
        tip_.Hide();
        tipState_ = -1;
        return 0;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

} // namespace kinovane::views
