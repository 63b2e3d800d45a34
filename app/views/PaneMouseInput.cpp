// The panes' mouse and key input: gestures named by their buttons and
// modifiers, drags handed to the view's selected editor, the wheel handed to
// the current mouse configuration, and the '+' and '-' zoom keys.
#include "CharacterView.h"
#include "FixedStrings.h"
#include "UiMessages.h"
#include "ToolHelpers.h"
#include "ViewportPane.h"
#include "native/MouseConfigObject.h"

#include <algorithm>

namespace kinovane {

namespace {

// The buttons' codes, as the sinks receive them and as dragButton keeps them. None may be 0,
// because dragButton == 0 means that no drag is running.
constexpr int kButtonLeft = 1;
constexpr int kButtonRight = 2;
constexpr int kButtonMiddle = 16;
constexpr WPARAM kKeyEnter = 13;
constexpr WPARAM kKeyPlus = 187;
constexpr WPARAM kKeyMinus = 189;
// The mesh flags Enter hands to the editor's apply.
constexpr LONG kApplyFlags = 7;
constexpr float kMinimumZoom = 0.1f;
constexpr float kMaximumZoom = 10000.0f;
// A tool that keeps asking for points while the capture is lost would hold
// the interface thread forever; after this many rounds the drag ends anyway.
constexpr int kMaximumCaptureLossRounds = 64;

} // namespace

void CCharacterView::FireMouseMove(float x, float y, float z) noexcept
{
    IUnknown* self = static_cast<ICharacterView*>(this);
    FireEach<IViewMouseSink>(mousePoint_, [&](IViewMouseSink* sink) { sink->OnViewMouseMove(self, 0, x, y, z); });
}

void CCharacterView::FireButtonDown(LONG button, LONG x, LONG y) noexcept
{
    IUnknown* self = static_cast<ICharacterView*>(this);
    FireEach<IViewMouseSink>(
        mousePoint_, [&](IViewMouseSink* sink) { sink->OnViewButtonDown(self, button, float(x), float(y), 0.0f); });
}

void CCharacterView::FireButtonUp(LONG button, LONG x, LONG y) noexcept
{
    IUnknown* self = static_cast<ICharacterView*>(this);
    FireEach<IViewMouseSink>(
        mousePoint_, [&](IViewMouseSink* sink) { sink->OnViewButtonUp(self, button, float(x), float(y), 0.0f); });
}

// Lends the view preference without adding a reference. The slot lies one past the enum's value.
// Callers test the result for null before they use it.
IUserObject* CCharacterView::ViewPreference() const noexcept
{
    return preferences_[std::size_t(PreferenceObject::View) + 1].Get();
}

LRESULT CViewportPane::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    // Used by the move and button cases alone: the wheel's lparam holds screen coordinates and a
    // key's holds no position at all.
    const POINT point = UiPointOf(lparam);
    switch (message) {
    case WM_SETCURSOR:
        // When the editor sets no cursor, handled stays false and the message goes on to the
        // default cursor handling.
        handled = OnSetCursor();
        return handled ? TRUE : FALSE;
    case WM_KEYDOWN:
        OnKeyDown(wparam);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(wparam, point.x, point.y);
        break;
    case WM_LBUTTONDOWN:
        OnButtonDown(kButtonLeft, L"Left", wparam, point.x, point.y);
        break;
    case WM_RBUTTONDOWN:
        OnButtonDown(kButtonRight, L"Right", wparam, point.x, point.y);
        break;
    case WM_MBUTTONDOWN:
        OnButtonDown(kButtonMiddle, L"Middle", wparam, point.x, point.y);
        break;
    case WM_LBUTTONUP:
        OnButtonUp(kButtonLeft, wparam, point.x, point.y);
        break;
    case WM_RBUTTONUP:
        OnButtonUp(kButtonRight, wparam, point.x, point.y);
        break;
    case WM_MBUTTONUP:
        OnButtonUp(kButtonMiddle, wparam, point.x, point.y);
        break;
    case WM_MOUSEWHEEL:
        OnMouseWheel(wparam);
        break;
    default:
        return CUiElement::OnMessage(message, wparam, lparam, handled);
    }
    // Every case that breaks out counts as handled, even an unused key or a button ignored during
    // a drag.
    handled = true;
    return 0;
}

void CViewportPane::OnButtonDown(int button, const wchar_t* name, WPARAM keys, int x, int y)
{
    // One drag at a time: a second button's press neither reaches the sinks nor replaces the
    // running gesture.
    if (dragButton != 0)
        return;
    // The tools read the modifiers the press came with, as its gesture name
    // does: Alt once here, Shift and Ctrl from the message.
    const bool alt = GetKeyState(VK_MENU) < 0;
    // Lives until the method returns, so the SetGestureTool and SetStartPoint calls below run with
    // this message's modifiers.
    const CMessageKeys messageKeys(keys, alt ? 1 : 0);
    view_.FireButtonDown(button, x, y);
    wchar_t gesture[kFixedWideSize] = {};
    // The text is a property name in the mouse configuration, so the order Ctrl, Alt, Shift,
    // button is fixed: Shift and Ctrl held with the right button give "Ctrl+Shift+Right" whichever
    // was pressed first.
    if (keys & MK_CONTROL)
        AppendWide(gesture, L"Ctrl+", -1);
    if (alt)
        AppendWide(gesture, L"Alt+", -1);
    if (keys & MK_SHIFT)
        AppendWide(gesture, L"Shift+", -1);
    AppendWide(gesture, name, -1);
    SetFocus(true);
    SetCapture(true);
    startPoint = currentPoint = POINT{x, y};
    dragButton = button;
    snappedStart = snappedCurrent = Snapped(x, y);
    // The tool is set before the start point, so the editor receives the drag's first point with
    // the gesture's tool in place.
    ApplyMouseConfig(gesture);
    if (IVisualPlugin* editor = view_.SelectedEditor()) {
        editor->SetStartPoint(0, pane_, direction, float(x), float(y));
        view_.ScheduleRedraw(this);
    }
}

// Follows the view preference to its MouseConfig object and from there to the property named like
// the gesture. If a step finds nothing, the editor's tool is left as it is. OnCaptureChanged takes
// the tool away again.
void CViewportPane::ApplyMouseConfig(const wchar_t* gesture)
{
    IUserObject* preference = view_.ViewPreference();
    if (!preference)
        return;
    ComPtr<IUserObject> config;
    if (FAILED(preference->GetValueObjectRefByName(L"MouseConfig", config.put())) || !config)
        return;
    ComPtr<IUserObject> tool;
    if (FAILED(config->GetValueObjectRefByName(gesture, tool.put())) || !tool)
        return;
    ComPtr<IToolGesture> gestures;
    if (IVisualPlugin* editor = view_.SelectedEditor();
        editor && SUCCEEDED(editor->QueryInterface(IID_PPV_ARGS(gestures.put()))) && gestures)
        gestures->SetGestureTool(tool.Get(), 1);
}

void CViewportPane::OnMouseMove(WPARAM keys, int x, int y)
{
    // Windows also sends moves when the pointer has not moved. Dropping them lets OnButtonUp call
    // this method unconditionally: a release at the last point adds no move.
    if (x == currentPoint.x && y == currentPoint.y)
        return;
    const CMessageKeys messageKeys(keys, -1);
    // Both points are worked out before the editor runs, so a tool that changes the camera does
    // not alter what the sinks are told for this move.
    const tagVertex3d world = WorldPoint(float(x), float(y));
    const POINT snapped = Snapped(x, y);
    if (IVisualPlugin* editor = view_.SelectedEditor()) {
        if (dragButton != 0) {
            editor->SetCurPoint(0, pane_, direction, float(x), float(y));
            view_.ScheduleRedraw(this);
        }
        editor->OnMouseMove(pane_, direction, float(x), float(y));
    }
    view_.FireMouseMove(world.x, world.y, world.z);
    currentPoint = POINT{x, y};
    snappedCurrent = snapped;
}

void CViewportPane::OnButtonUp(int button, WPARAM keys, int x, int y)
{
    // Also drops a release without a drag, since dragButton is then 0 and no button has that code.
    if (button != dragButton)
        return;
    const CMessageKeys messageKeys(keys, -1);
    // The drag ends where the button comes up: the last move taken may lie
    // short of it when the pointer went on faster than the moves were read.
    OnMouseMove(keys, x, y);
    bool goesOn = false;
    if (IVisualPlugin* editor = view_.SelectedEditor()) {
        // A tool may lose the capture inside SetLastPoint. The flag keeps OnCaptureChanged from
        // calling SetLastPoint again while the first call is still running.
        inLastPoint_ = true;
        // S_FALSE asks for another point: drag and capture stay, and the next release of the same
        // button delivers it. Any other answer, a failure included, ends the drag.
        goesOn = editor->SetLastPoint(0, pane_, direction) == S_FALSE;
        inLastPoint_ = false;
    }
    if (!goesOn) {
        // The drag is over before the capture goes, so losing it repeats no point.
        dragButton = 0;
        if (HasCapture())
            SetCapture(false);
    }
    view_.Redraw(1);
    // The sinks hear of the release even when the tool keeps the drag going.
    view_.FireButtonUp(button, x, y);
}

void CViewportPane::OnCaptureChanged(CUiElement* newCapture)
{
    CUiElement::OnCaptureChanged(newCapture);
    // Taking the capture for this pane is no loss. Without this return, a drag's own SetCapture
    // would clear the tool and the point mode.
    if (newCapture == this)
        return;
    if (IVisualPlugin* editor = view_.SelectedEditor()) {
        if (!inLastPoint_ && dragButton != 0) {
            const POINT cursor = CursorInPane();
            // Answers a tool that still wants points by giving it start and current points at the
            // cursor, until SetLastPoint returns something other than S_FALSE. A drag ended by
            // OnButtonUp skips this, as dragButton is already 0.
            for (int round = 0; round < kMaximumCaptureLossRounds; ++round) {
                if (editor->SetLastPoint(0, pane_, direction) != S_FALSE)
                    break;
                editor->SetStartPoint(0, pane_, direction, float(cursor.x), float(cursor.y));
                editor->SetCurPoint(0, pane_, direction, float(cursor.x), float(cursor.y));
            }
        }
        // Runs on every loss of the capture, after a normal release too, so a gesture's tool does
        // not outlast its drag.
        ComPtr<IToolGesture> gestures;
        if (SUCCEEDED(editor->QueryInterface(IID_PPV_ARGS(gestures.put()))) && gestures)
            gestures->SetGestureTool(nullptr, 0);
        view_.Redraw(1);
    }
    dragButton = 0;
    pointMode = pointNone;
}

void CViewportPane::OnFocusChanged(CUiElement*)
{
    view_.FirePropertyChanged(0, L"FocusChanged");
    view_.ScheduleRedraw(&view_.Root());
}

bool CViewportPane::OnSetCursor()
{
    IVisualPlugin* editor = view_.SelectedEditor();
    if (!editor)
        return false;
    // WM_SETCURSOR brings a hit-test code instead of a point, so the position is read from the
    // cursor itself.
    const POINT cursor = CursorInPane();
    LONG handled = 0;
    editor->OnSetCursor(pane_, direction, float(cursor.x), float(cursor.y), &handled);
    return handled != 0;
}

void CViewportPane::OnMouseWheel(WPARAM wparam)
{
    // The inner cast keeps the sign and the negative divisor turns it round: a delta of 120 gives
    // -1, -240 gives 2. The division drops fractions, so a delta of 60 gives 0 and the method is
    // still invoked.
    const SHORT notches = SHORT(SHORT(HIWORD(wparam)) / -WHEEL_DELTA);
    IUserObject* preference = view_.ViewPreference();
    if (!preference)
        return;
    ComPtr<IUserObject> config;
    if (FAILED(preference->GetValueObjectRefByName(L"MouseConfig", config.put())) || !config)
        return;
    VARIANT params[3];
    const SHORT values[3] = {pane_, direction, notches};
    for (int i = 0; i < 3; ++i) {
        VariantInit(&params[i]);
        V_VT(&params[i]) = VT_I2;
        V_I2(&params[i]) = values[i];
    }
    config->InvokeMethod(L"OnMouseWheel", params, 3, nullptr, 0);
}

void CViewportPane::OnKeyDown(WPARAM key)
{
    if (key == kKeyEnter) {
        ComPtr<IToolApply> apply;
        if (IVisualPlugin* editor = view_.SelectedEditor();
            editor && SUCCEEDED(editor->QueryInterface(IID_PPV_ARGS(apply.put()))) && apply)
            apply->Apply(kApplyFlags);
        return;
    }
    if (key != kKeyPlus && key != kKeyMinus)
        return;
    const float sign = key == kKeyPlus ? 1.0f : -1.0f;
    const ViewSettings& settings = view_.Settings();
    const float frameScale = camera_.FrameOfRefScale(direction);
    // The orthographic step shrinks as the frame scale grows: with a zoom amount of 0.5 and a
    // frame scale of 2, '+' takes a scale of 3 to 3.25. The perspective branch moves the camera
    // instead, and there the frame scale multiplies the amount.
    if (IsOrthographic(direction)) {
        // A frame scale of 0 gives no step at all.
        if (frameScale != 0.0f)
            SetZoom(camera_.Scale(direction) + sign * settings.zoomAmount / frameScale);
    } else {
        tagMatrix matrix = camera_.ViewMatrix(direction);
        MoveAlongZ(matrix.m, sign * PerspectiveForwardStep(matrix.m, settings.forwardAmount * frameScale));
        camera_.SetViewMatrix(direction, matrix, settings.coordSystem);
    }
    view_.FireOnViewChanged(pane_, direction);
    view_.ScheduleRedraw(this);
}

void CViewportPane::SetZoom(float scale)
{
    camera_.SetScale(direction, std::clamp(scale, kMinimumZoom, kMaximumZoom));
    // With a new orthographic scale a resting cursor lies over another world point, so the sinks
    // get a move without a mouse message. The scale must be stored first, because WorldPoint reads
    // the camera.
    if (IsOrthographic(direction)) {
        const POINT cursor = CursorInPane();
        const tagVertex3d world = WorldPoint(float(cursor.x), float(cursor.y));
        view_.FireMouseMove(world.x, world.y, world.z);
    }
    view_.ScheduleRedraw(this);
}

POINT CViewportPane::CursorInPane()
{
    POINT cursor = view_.Root().GetCursorPoint();
    MapPoints(nullptr, this, &cursor, 1);
    return cursor;
}

tagVertex3d CViewportPane::WorldPoint(float x, float y)
{
    return camera_.ScreenToPlane(direction, x, y, Placement());
}

// Goes from the pane to the world, snaps the chosen axes there and comes back to pixels. The
// conversion to LONG cuts fractions off, so 14.9 becomes 14. With snapping off the point returns
// unchanged.
POINT CViewportPane::Snapped(int x, int y)
{
    const ViewSettings& settings = view_.Settings();
    if (!settings.snapToGrid)
        return POINT{x, y};
    tagVertex3d world = WorldPoint(float(x), float(y));
    const ULONG flags =
        (settings.snapXToGrid ? GRID_X : 0) | (settings.snapYToGrid ? GRID_Y : 0) | (settings.snapZToGrid ? GRID_Z : 0);
    view_.SnapVertexToGridEx(&world.x, &world.y, &world.z, flags);
    const POINTFLOAT screen = camera_.PlaneToScreen(direction, world, Placement());
    return POINT{LONG(screen.x), LONG(screen.y)};
}

} // namespace kinovane
