/*
 * Sends window messages to a view and compares what its recorders heard, then checks the
 * fixed-size string helpers on their own. One recorder is the view's selected editor and another
 * is advised as its mouse sink; both turn calls into short texts, so a test can compare a whole
 * sequence at once. SendMessageW returns after the message is handled, so the records are complete
 * by the next line. They grow until cleared, and a test with several steps has to clear them in
 * between. Points are given in the first pane's pixels and shifted to the window's on sending.
 */
#include "CharacterView.h"

#include "FixedStrings.h"
#include "HeldKey.h"
#include "ToolHelpers.h"
#include "ViewFixture.h"
#include "ViewTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

namespace kinovane {
namespace {

using testing::CThreadKeys;
using testing::CViewFixture;
using testing::CViewTestHost;

// Gives "(none)" for a null object, for one that is no IUserObject and for one whose name cannot
// be read. A tool taken away with a null pointer is thereby told apart from a named one.
std::wstring NameOf(IUnknown* object)
{
    ComPtr<IUserObject> user;
    wchar_t name[64] = {};
    if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))) || FAILED(user->GetName(name, 64)))
        return L"(none)";
    return name;
}

// The selected editor as the ToolBox will be: it records every call the
// panes make, with its arguments and the modifier keys a tool reads then
// (Shift 1, Ctrl 2, Alt 4), and answers SetLastPoint from a queue (S_OK when
// it runs dry).
class CRecordingEditor final : public CComObject<IVisualPlugin, IToolGesture, IToolApply> {
public:
    std::vector<std::string> calls;
    // One entry for each SetGestureTool call, so after a full drag the front is the press's tool
    // and the back is "(none)" from the release.
    std::vector<std::wstring> gestureTools;
    // One entry for each point, move, cursor and SetLastPoint call. SetGestureTool and Apply add
    // none, so the indexes do not match those of calls unless these are filtered out.
    std::vector<ULONG> keys;
    std::deque<HRESULT> lastPointAnswers;
    // What OnSetCursor hands back through its out parameter: nonzero claims the cursor.
    LONG cursorHandled = 0;

    STDMETHODIMP get_Name(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Version(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Key(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Desc(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_flags(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Startup(IEditCharacter*, ICharacterView*) noexcept override { return S_OK; }
    STDMETHODIMP Shutdown() noexcept override { return S_OK; }
    STDMETHODIMP SetActive(LONG) noexcept override { return S_OK; }
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        return Record("SetStartPoint", button, pane, view, x, y);
    }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        return Record("SetCurPoint", button, pane, view, x, y);
    }
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override
    {
        // Written out here because Record expects a point, which this call does not have. The keys
        // are still noted, to keep one entry per point call.
        calls.push_back("SetLastPoint(" + std::to_string(button) + "," + std::to_string(pane) + "," +
                        std::to_string(view) + ")");
        keys.push_back(KeysNow());
        if (lastPointAnswers.empty())
            return S_OK;
        const HRESULT answer = lastPointAnswers.front();
        lastPointAnswers.pop_front();
        return answer;
    }
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override
    {
        return Record("OnMouseMove", -1, pane, view, x, y);
    }
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override
    {
        *handled = cursorHandled;
        return Record("OnSetCursor", -1, pane, view, x, y);
    }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP GetIcon(HICON*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetGestureTool(IUnknown* tool, LONG set) noexcept override
    {
        calls.push_back("SetGestureTool(" + std::to_string(set) + ")");
        // The name is read at once, so the recorder needs no reference to the tool.
        gestureTools.push_back(NameOf(tool));
        return S_OK;
    }
    STDMETHODIMP Apply(LONG flags) noexcept override
    {
        calls.push_back("Apply(" + std::to_string(flags) + ")");
        return S_OK;
    }

    // The names of the calls alone, in order.
    std::vector<std::string> Names() const
    {
        // Cuts each text at its bracket, so "SetStartPoint(0,0,6,10,12)" becomes "SetStartPoint".
        // This suits tests whose coordinates depend on where the real cursor stands.
        std::vector<std::string> names;
        for (const std::string& call : calls)
            names.push_back(call.substr(0, call.find('(')));
        return names;
    }

private:
    // Builds the text from button, pane, view and point, with the point cut to whole pixels:
    // "SetStartPoint(0,0,6,10,12)" is button argument 0, pane 0, view 6, point (10, 12). A
    // negative button marks a method without that argument and is left out.
    HRESULT Record(const char* name, LONG button, SHORT pane, SHORT view, float x, float y)
    {
        std::string text = std::string(name) + "(";
        if (button >= 0)
            text += std::to_string(button) + ",";
        text += std::to_string(pane) + "," + std::to_string(view) + "," + std::to_string(int(x)) + "," +
                std::to_string(int(y)) + ")";
        calls.push_back(text);
        keys.push_back(KeysNow());
        return S_OK;
    }
    // Has to run inside the pane's call, while the message's modifiers are in force. Ctrl with Alt
    // gives 2 | 4 = 6.
    static ULONG KeysNow() { return GetModifierKeys() | (IsKeyHeld(VK_MENU) ? 4 : 0); }
};

// Keeps the sink's calls as text. Button calls carry their pixel point, while a move carries its
// button argument alone, because its point is in world units; the latest one is kept in lastWorld.
class CMouseSinkRecorder final : public CComObject<IViewMouseSink> {
public:
    std::vector<std::string> calls;
    tagVertex3d lastWorld{};
    STDMETHODIMP OnViewMouseMove(IUnknown*, LONG button, float x, float y, float z) noexcept override
    {
        calls.push_back("Move(" + std::to_string(button) + ")");
        lastWorld = tagVertex3d{x, y, z};
        return S_OK;
    }
    STDMETHODIMP OnViewButtonDown(IUnknown*, LONG button, float x, float y, float) noexcept override
    {
        calls.push_back("Down(" + std::to_string(button) + "," + std::to_string(int(x)) + "," + std::to_string(int(y)) +
                        ")");
        return S_OK;
    }
    STDMETHODIMP OnViewButtonUp(IUnknown*, LONG button, float x, float y, float) noexcept override
    {
        calls.push_back("Up(" + std::to_string(button) + "," + std::to_string(int(x)) + "," + std::to_string(int(y)) +
                        ")");
        return S_OK;
    }
};

// Method calls of the mouse configuration: the wheel's parameters.
class CMethodRecorder final : public CComObject<IKinovaneEvents> {
public:
    std::vector<std::vector<SHORT>> wheels;
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // Other events, and other methods of the configuration, are accepted with S_OK and leave
        // no record.
        if (event->type != eventMethodCall || !event->method.Name ||
            std::wstring(event->method.Name) != L"OnMouseWheel")
            return S_OK;
        std::vector<SHORT> values;
        // A parameter that is not VT_I2 is recorded as -999, so a wrong type fails the comparison
        // instead of being read as a number by chance.
        for (LONG i = 0; i < event->method.numParams; ++i)
            values.push_back(V_VT(&event->method.paramValues[i]) == VT_I2 ? V_I2(&event->method.paramValues[i])
                                                                          : SHORT(-999));
        wheels.push_back(values);
        return S_OK;
    }
};

// Pane 0 is the top-left one of the four-pane layout, one pixel in from the
// view's corner: a pane point (x, y) is the view's (x + 1, y + 1).
constexpr int kPaneOffset = 1;

class PaneMouseInput : public ::testing::Test {
protected:
    // The editor and the sink are connected after the character and the layout are set, so every
    // test starts with the panes in place. The cookie from Advise is needed to disconnect the sink
    // again.
    void SetUp() override
    {
        host_.Attach(new CViewTestHost());
        ASSERT_EQ(view()->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
        ASSERT_EQ(view()->put_Layout(3), S_OK);
        editor_.Attach(new CRecordingEditor());
        ASSERT_EQ(view()->SetSelEditor(static_cast<IVisualPlugin*>(editor_.Get())), S_OK);
        sink_.Attach(new CMouseSinkRecorder());
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(view()->QueryInterface(IID_PPV_ARGS(container.put())), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(__uuidof(IViewMouseSink), point_.put()), S_OK);
        ASSERT_EQ(point_->Advise(static_cast<IViewMouseSink*>(sink_.Get()), &cookie_), S_OK);
    }
    // Disconnects in the reverse order of SetUp, while the fixture's members still hold their
    // references.
    void TearDown() override
    {
        point_->Unadvise(cookie_);
        view()->SetSelEditor(nullptr);
        view()->SetEditCharacter(nullptr);
    }

    ICharacterView* view() { return ui_.Interface(); }
    CViewportPane& FirstPane() { return ui_.View()->Pane(0); }
    // Takes a point in the first pane and sends the window's: (10, 12) goes out as (11, 13). The
    // pane takes the offset off again, so the recorders show (10, 12).
    LRESULT Send(UINT message, WPARAM wparam, int x, int y)
    {
        return SendMessageW(ui_.Window(), message, wparam, MAKELPARAM(x + kPaneOffset, y + kPaneOffset));
    }
    // Leaves the editor's keys and its queued SetLastPoint answers alone. A test may therefore
    // queue answers, press, clear, and still have the answers used.
    void Clear()
    {
        editor_->calls.clear();
        editor_->gestureTools.clear();
        sink_->calls.clear();
    }

    // Declared first and so destroyed last: the view's fixture outlives the references declared
    // below it.
    CViewFixture ui_;
    ComPtr<CViewTestHost> host_;
    ComPtr<CRecordingEditor> editor_;
    ComPtr<CMouseSinkRecorder> sink_;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// Runs three buttons with eight sets of modifiers, 24 gestures in all, each as a press and a
// release at the same point.
TEST_F(PaneMouseInput, EveryGestureHandsTheToolItsConfigurationNames)
{
    struct Button {
        UINT down, up;
        WPARAM flag;
        const char* name;
    };
    const Button buttons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, "Left"},
                              {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, "Middle"},
                              {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, "Right"}};
    struct Modifiers {
        bool ctrl, alt, shift;
    };
    const Modifiers modifiers[] = {{false, false, false}, {true, false, false}, {false, true, false},
                                   {false, false, true},  {true, true, false},  {true, false, true},
                                   {false, true, true},   {true, true, true}};
    for (const Button& button : buttons) {
        for (const Modifiers& m : modifiers) {
            // Joins the names in the pane's own order, Ctrl, Alt, Shift, button, because the
            // result has to equal the property name the pane looks up.
            std::string gesture =
                std::string(m.ctrl ? "Ctrl+" : "") + (m.alt ? "Alt+" : "") + (m.shift ? "Shift+" : "") + button.name;
            // The tool the test configuration gives each gesture.
            std::wstring expected;
            // Most tools in the test configuration are named like their gesture with '-' for '+':
            // "Ctrl+Shift+Left" expects "Ctrl-Shift-Left". The two branches before that one are
            // the exceptions.
            if (gesture == "Right")
                expected = L"Rotate Camera";
            else if (gesture == "Alt+Middle" || gesture == "Alt+Shift+Middle")
                expected = L""; // no tool, and no such property
            else
                for (char c : gesture)
                    expected += wchar_t(c == '+' ? '-' : c);
            Clear();
            {
                // The button messages have no flag for Alt, so it must be down in the thread's key
                // state when the press is handled. The block's end lets go of it before the
                // checks.
                const CThreadKeys held = m.alt ? CThreadKeys({VK_MENU}) : CThreadKeys({});
                const WPARAM keys = button.flag | (m.ctrl ? MK_CONTROL : 0) | (m.shift ? MK_SHIFT : 0);
                Send(button.down, keys, 30, 20);
                // A button's up message comes without its own flag, so the flag is taken out while
                // Ctrl and Shift stay.
                Send(button.up, keys & ~button.flag, 30, 20);
            }
            // Holds for a gesture without a tool as well, since the release always records one
            // SetGestureTool call with "(none)".
            ASSERT_FALSE(editor_->gestureTools.empty()) << gesture;
            if (expected.empty()) {
                // With no tool found, the press goes straight to the start point, which makes it
                // the first call on record.
                EXPECT_EQ(editor_->calls.front(), "SetStartPoint(0,0,6,30,20)")
                    << gesture << ": a gesture without a tool sets none";
            } else {
                EXPECT_EQ(editor_->calls.front(), "SetGestureTool(1)") << gesture;
                EXPECT_EQ(editor_->gestureTools.front(), expected) << gesture;
            }
            EXPECT_EQ(FirstPane().dragButton, 0) << gesture;
            EXPECT_EQ(editor_->calls.back(), "SetGestureTool(0)") << gesture << ": released with the capture";
        }
    }
}

// The press, one real move, a repeated move, a foreign button and a release elsewhere make up one
// drag, and the full sequences at the editor and the sinks are compared.
TEST_F(PaneMouseInput, ADragReachesTheEditorAndTheSinksInOrderAndEndsWhereTheButtonComesUp)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 12);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 15, 12);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 15, 12);                // the same point again: ignored
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 16, 12); // another button during a drag
    Send(WM_RBUTTONUP, MK_LBUTTON, 16, 12);
    // The button comes up past the last move read: a tool that keeps the
    // last point (Zoom Area's box) would otherwise end short of the release.
    Send(WM_LBUTTONUP, 0, 20, 30);
    // The release at (20, 30) differs from the last move at (15, 12), so it first acts as a move,
    // giving the second SetCurPoint and OnMouseMove pair. SetLastPoint follows, and the loss of
    // the capture then takes the tool away.
    const std::vector<std::string> expected = {
        "SetGestureTool(1)",        "SetStartPoint(0,0,6,10,12)", "SetCurPoint(0,0,6,15,12)", "OnMouseMove(0,6,15,12)",
        "SetCurPoint(0,0,6,20,30)", "OnMouseMove(0,6,20,30)",     "SetLastPoint(0,0,6)",      "SetGestureTool(0)"};
    EXPECT_EQ(editor_->calls, expected);
    // One move comes from (15, 12) and one from the release; the repeated point adds none. The
    // button argument of a move is 0 although the left button is down.
    const std::vector<std::string> sinkCalls = {"Down(1,10,12)", "Move(0)", "Move(0)", "Up(1,20,30)"};
    EXPECT_EQ(sink_->calls, sinkCalls) << "the right button came and went during the drag unheard";
    EXPECT_EQ(FirstPane().dragButton, 0);
    EXPECT_EQ(FirstPane().startPoint.x, 10);
    EXPECT_EQ(FirstPane().currentPoint.y, 30);
}

// The tools read the modifiers each mouse message came with, though the
// thread's key state says otherwise (Wine may put a key that another
// process holds up again before the click is handled): Shift and Ctrl from
// the message, Alt as the press found it, or the key state on a move or a
// release.
TEST_F(PaneMouseInput, ToolsReadTheModifiersTheMessageBrought)
{
    // The thread's state claims Shift and Alt while the press message brings Ctrl. A tool that saw
    // Shift would have read the wrong source.
    const CThreadKeys held({VK_SHIFT, VK_MENU});
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 10, 12);
    // Lets go of Alt as well, so from here on the modifiers can come from the messages alone.
    SetKeyboardState(std::vector<BYTE>(256, 0).data()); // every key up before the moves are handled
    Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 15, 12);
    Send(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, 20, 30);
    const std::vector<std::string> expected = {"SetStartPoint(0,0,6,10,12)", "SetCurPoint(0,0,6,15,12)",
                                               "OnMouseMove(0,6,15,12)",     "SetCurPoint(0,0,6,20,30)",
                                               "OnMouseMove(0,6,20,30)",     "SetLastPoint(0,0,6)"};
    std::vector<std::string> points;
    // SetGestureTool records no keys. Without it, the remaining calls pair one to one with the
    // entries of keys.
    std::copy_if(editor_->calls.begin(), editor_->calls.end(), std::back_inserter(points),
                 [](const std::string& call) { return call.rfind("SetGestureTool", 0) != 0; });
    ASSERT_EQ(points, expected);
    // The press gives Ctrl and Alt, 6, without the thread's Shift. The move's two calls see Shift,
    // 1. The release's three calls, its own move included, see Ctrl and Shift, 3.
    EXPECT_EQ(editor_->keys, (std::vector<ULONG>{2 | 4, 1, 1, 3, 3, 3}));
    EXPECT_EQ(GetModifierKeys(), 0u) << "outside a message the keyboard answers";
}

TEST_F(PaneMouseInput, APlainMoveReachesOnlyOnMouseMoveAndTheSinks)
{
    Send(WM_MOUSEMOVE, 0, 40, 25);
    // There is no SetCurPoint, because that call needs a drag and no button went down.
    EXPECT_EQ(editor_->calls, std::vector<std::string>{"OnMouseMove(0,6,40,25)"});
    EXPECT_EQ(sink_->calls, std::vector<std::string>{"Move(0)"});
}

TEST_F(PaneMouseInput, AMoveReportsTheWorldPointOnTheViewPlane)
{
    ASSERT_EQ(view()->SetViewDir(0, viewFront), S_OK);
    Send(WM_MOUSEMOVE, 0, 40, 25);
    // Both sides use pane pixels: Send adds the pane's offset and the pane removes it, so the
    // view's own ScreenToWorld has to give the same world point for (40, 25).
    tagVertex2d screen{40, 25};
    tagVertex3d world{};
    ASSERT_EQ(view()->ScreenToWorld(0, &screen, 1, &world), S_OK);
    EXPECT_FLOAT_EQ(sink_->lastWorld.x, world.x);
    EXPECT_FLOAT_EQ(sink_->lastWorld.y, world.y);
    EXPECT_FLOAT_EQ(sink_->lastWorld.z, world.z);
}

TEST_F(PaneMouseInput, AToolAskingForAnotherPointKeepsTheDrag)
{
    // One S_FALSE is queued. The second release finds the queue empty, gets S_OK and so ends the
    // drag.
    editor_->lastPointAnswers = {S_FALSE};
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    Send(WM_LBUTTONUP, 0, 10, 10);
    EXPECT_EQ(FirstPane().dragButton, 1) << "S_FALSE keeps the drag";
    EXPECT_TRUE(FirstPane().HasCapture());
    Clear();
    // The ignored press leaves the current point at (10, 10), so the move to (60, 50) that follows
    // counts as a new one.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 50, 50);
    EXPECT_TRUE(editor_->calls.empty()) << "a press during the drag is ignored";
    Send(WM_MOUSEMOVE, MK_LBUTTON, 60, 50);
    Send(WM_LBUTTONUP, 0, 60, 50);
    // The release lies on the last move's point and adds no move of its own, hence a single
    // SetCurPoint before SetLastPoint.
    const std::vector<std::string> expected = {"SetCurPoint(0,0,6,60,50)", "OnMouseMove(0,6,60,50)",
                                               "SetLastPoint(0,0,6)", "SetGestureTool(0)"};
    EXPECT_EQ(editor_->calls, expected);
    EXPECT_EQ(FirstPane().dragButton, 0);
    EXPECT_FALSE(FirstPane().HasCapture());
}

TEST_F(PaneMouseInput, LosingTheCaptureEndsTheToolsPointsAtTheCursor)
{
    // Two requests for more points and then an end: three SetLastPoint calls with two pairs of
    // SetStartPoint and SetCurPoint between them.
    editor_->lastPointAnswers = {S_FALSE, S_FALSE, S_OK};
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    // Set to something other than pointNone, so that the reset on losing the capture can be seen.
    FirstPane().pointMode = pointRect;
    Clear();
    // An lparam of 0 names no window as the new owner of the capture, so the pane treats the
    // message as a loss.
    SendMessageW(ui_.Window(), WM_CAPTURECHANGED, 0, 0);
    const std::vector<std::string> expected = {"SetLastPoint",  "SetStartPoint", "SetCurPoint",  "SetLastPoint",
                                               "SetStartPoint", "SetCurPoint",   "SetLastPoint", "SetGestureTool"};
    EXPECT_EQ(editor_->Names(), expected);
    EXPECT_EQ(editor_->gestureTools.back(), L"(none)");
    EXPECT_EQ(editor_->calls.back(), "SetGestureTool(0)");
    EXPECT_EQ(FirstPane().dragButton, 0);
    EXPECT_EQ(FirstPane().pointMode, pointNone);
}

// With no editor selected nothing can ask for another point, so the first release ends the drag.
// The capture, the pane's points and the sinks must work as usual.
TEST_F(PaneMouseInput, WithoutAnEditorTheDragStillMovesThePointsAndTheSinks)
{
    view()->SetSelEditor(nullptr);
    Send(WM_MBUTTONDOWN, MK_MBUTTON, 5, 6);
    EXPECT_TRUE(FirstPane().HasCapture());
    EXPECT_EQ(FirstPane().dragButton, 16);
    Send(WM_MOUSEMOVE, MK_MBUTTON, 7, 8);
    Send(WM_MBUTTONUP, 0, 9, 9);
    EXPECT_FALSE(FirstPane().HasCapture());
    EXPECT_EQ(FirstPane().dragButton, 0);
    EXPECT_EQ(FirstPane().currentPoint.x, 9);
    // The recorder still exists but is no longer selected, so a call here would mean that the pane
    // kept using the old editor.
    EXPECT_TRUE(editor_->calls.empty());
    // The release past the last move is a move of its own before the button comes up.
    const std::vector<std::string> sinkCalls = {"Down(16,5,6)", "Move(0)", "Move(0)", "Up(16,9,9)"};
    EXPECT_EQ(sink_->calls, sinkCalls);
}

TEST_F(PaneMouseInput, TheWheelHandsItsNotchesToTheConfiguration)
{
    ComPtr<IUserObject> config;
    // The listener sits on the configuration object itself, so it hears OnMouseWheel as a method
    // call with the parameters the pane passed.
    ASSERT_EQ(host_->uiTop->GetObjectByPath(L"./Schema/MouseConfigurations/Default", config.put()), S_OK);
    ComPtr<CMethodRecorder> recorder;
    recorder.Attach(new CMethodRecorder());
    DWORD listenCookie = 0;
    ASSERT_EQ(config->Listen(recorder.Get(), eventMethodCall, 1, ltInstance, nullptr, &listenCookie), S_OK);
    ASSERT_EQ(view()->SetViewDir(0, viewLeft), S_OK);
    ASSERT_EQ(view()->SetFocusPane(0), S_OK);
    struct Case {
        SHORT delta;
        SHORT notches;
    };
    // The delta is divided by -120: -240 gives 2, 120 gives -1 and -120 gives 1.
    const Case cases[] = {{-240, 2}, {120, -1}, {-120, 1}};
    for (const Case& c : cases) {
        recorder->wheels.clear();
        SendMessageW(ui_.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(c.delta)), MAKELPARAM(100, 100));
        ASSERT_EQ(recorder->wheels.size(), 1u) << c.delta;
        EXPECT_EQ(recorder->wheels[0], (std::vector<SHORT>{0, viewLeft, c.notches})) << c.delta;
    }
    // Without a configuration the wheel does nothing.
    VARIANT none;
    VariantInit(&none);
    V_VT(&none) = VT_UNKNOWN;
    V_UNKNOWN(&none) = nullptr;
    // A null object takes the configuration's place. The pane finds nothing to invoke and returns,
    // so the recorder, still listening to the old object, stays empty.
    host_->Preference(L"View")->SetValueByName(L"MouseConfig", &none);
    recorder->wheels.clear();
    SendMessageW(ui_.Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), MAKELPARAM(100, 100));
    EXPECT_TRUE(recorder->wheels.empty());
    config->StopListening(listenCookie);
}

// Each case sets its own starting scale, so no case depends on the one before it.
TEST_F(PaneMouseInput, PlusAndMinusZoomAnOrthographicPaneWithinItsLimits)
{
    ASSERT_EQ(view()->SetViewDir(0, viewTop), S_OK);
    ASSERT_EQ(view()->SetFocusPane(0), S_OK);
    float frame = 0;
    ASSERT_EQ(view()->GetFrameOfRefScale(0, viewTop, &frame), S_OK);
    ASSERT_GT(frame, 0.0f);
    // The pane divides the zoom amount by the frame scale, so the expected step is worked out from
    // the view's own value instead of a fixed number.
    const float step = 0.5f / frame; // the test preferences' ZoomAmount
    struct Case {
        float before;
        WPARAM key;
        float after;
    };
    // The third and fourth cases start half a step inside a limit. A whole step would pass it by
    // half a step, so the scale must stop at 0.1 and at 10000 exactly. The letter in the last case
    // must change nothing.
    const Case cases[] = {{3.0f, 187, 3.0f + step},
                          {3.0f, 189, 3.0f - step},
                          {0.1f + step / 2, 189, 0.1f},
                          {10000.0f - step / 2, 187, 10000.0f},
                          {3.0f, 'A', 3.0f}};
    for (const Case& c : cases) {
        ASSERT_EQ(view()->SetViewportScale(0, viewTop, c.before), S_OK);
        // Cleared after the starting scale is set, so the one move expected below comes from the
        // key press.
        sink_->calls.clear();
        SendMessageW(ui_.Window(), WM_KEYDOWN, c.key, 0);
        float scale = 0;
        view()->GetViewportScale(0, viewTop, &scale);
        EXPECT_FLOAT_EQ(scale, c.after) << c.before << " key " << c.key;
        if (c.key != 'A') {
            EXPECT_EQ(sink_->calls, std::vector<std::string>{"Move(0)"}) << "the point under the cursor moved";
        }
    }
}

TEST_F(PaneMouseInput, PlusAndMinusMoveThePerspectiveCameraAlongItsAxis)
{
    ASSERT_EQ(view()->SetFocusPane(0), S_OK);
    float frame = 0;
    ASSERT_EQ(view()->GetFrameOfRefScale(0, view3D, &frame), S_OK);
    tagMatrix before{};
    ASSERT_EQ(view()->GetViewMatrix(0, view3D, &before), S_OK);
    // The test preferences' ForwardAmount 40, read as a share of the
    // camera's distance from the origin (200 would be all of it).
    const float share = std::min(40.0f * frame / 200.0f, 0.5f);
    // Taken once for both keys, which is enough because the moves leave these elements unchanged,
    // as the loop at the end checks.
    CVec3 axis = CVec3(before.m[8], before.m[9], before.m[10]).Normalized();
    for (const auto& [key, sign] : {std::pair<WPARAM, float>{187, 1.0f}, std::pair<WPARAM, float>{189, -1.0f}}) {
        tagMatrix start{};
        view()->GetViewMatrix(0, view3D, &start);
        // Measured anew for each key: the step is a share of the current distance from the origin,
        // so '-' after '+' need not lead back to the starting point.
        const float distance = share * std::sqrt(CVec3(start.m[12], start.m[13], start.m[14]).LengthSquared());
        ASSERT_GT(distance, 0.0f);
        SendMessageW(ui_.Window(), WM_KEYDOWN, key, 0);
        tagMatrix after{};
        view()->GetViewMatrix(0, view3D, &after);
        EXPECT_NEAR(after.m[12], start.m[12] + sign * distance * axis.x, 1e-3) << key;
        EXPECT_NEAR(after.m[13], start.m[13] + sign * distance * axis.y, 1e-3) << key;
        EXPECT_NEAR(after.m[14], start.m[14] + sign * distance * axis.z, 1e-3) << key;
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(after.m[i], start.m[i]) << "the rotation stays, " << key;
    }
}

TEST_F(PaneMouseInput, EnterAppliesTheSelectedEditor)
{
    ASSERT_EQ(view()->SetFocusPane(0), S_OK);
    SendMessageW(ui_.Window(), WM_KEYDOWN, VK_RETURN, 0);
    // The flags arrive as 7, and nothing else is called: Enter neither sets a point nor touches
    // the gesture's tool.
    EXPECT_EQ(editor_->calls, std::vector<std::string>{"Apply(7)"});
}

TEST_F(PaneMouseInput, TheCursorIsTheEditorsWhenItHandlesIt)
{
    POINT origin{0, 0};
    ClientToScreen(ui_.Window(), &origin);
    // The pane reads the real cursor for this message, so it has to be moved over the first pane:
    // (21, 11) in the window is (20, 10) there.
    SetCursorPos(origin.x + 21, origin.y + 11);
    for (LONG handled : {0, 1}) {
        editor_->calls.clear();
        editor_->cursorHandled = handled;
        const LRESULT result =
            SendMessageW(ui_.Window(), WM_SETCURSOR, WPARAM(ui_.Window()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        ASSERT_EQ(editor_->calls.size(), 1u);
        // Compares the name and its bracket, twelve characters, and leaves the coordinates open.
        EXPECT_EQ(editor_->calls[0].substr(0, 12), "OnSetCursor(") << "asked with the pane's point";
        // The message's result follows the editor's answer: nonzero when it claimed the cursor, 0
        // when the default handling shall go on.
        EXPECT_EQ(result != 0, handled != 0);
    }
}

// ---- fixed text buffers ---------------------------------------------------------------------------

TEST(FixedStrings, AppendsStopAtTheBufferEnd)
{
    // The number of characters already in the buffer, the text with its length, and the count the
    // append should report. A length of -1 takes the whole text.
    struct Case {
        std::size_t filled;
        const char* text;
        int length;
        int appended;
    };
    // The limit is 255 characters: after 254 just one of "xyz" fits, after 255 none. A null text
    // appends nothing.
    const Case cases[] = {
        {254, "xyz", -1, 1}, {255, "xyz", -1, 0},  {0, "abc", 2, 2},
        {10, "abc", -1, 3},  {10, nullptr, -1, 0}, {0, "ab", 5, 2}, // a length past the text stops at its end
    };
    for (const Case& c : cases) {
        char buffer[kFixedTextSize];
        std::memset(buffer, 'a', c.filled);
        buffer[c.filled] = 0;
        // Fills the space behind the terminator with '#'. If an append forgot to write a new
        // terminator, strlen would run on into these and the length check would fail.
        std::memset(buffer + c.filled + 1, '#', kFixedTextSize - c.filled - 1);
        EXPECT_EQ(StrAppend256(buffer, c.text, c.length), c.appended) << c.filled;
        EXPECT_EQ(std::strlen(buffer), c.filled + std::size_t(c.appended)) << c.filled;
    }
    char joined[kFixedTextSize];
    std::string longText(300, 'q');
    // The destination is the middle argument. The 5 characters of "head-" and 300 more are cut at
    // 255, which leaves room for 250 of the long text.
    StrConcat256("head-", joined, longText.c_str());
    EXPECT_EQ(std::strlen(joined), 255u);
    EXPECT_EQ(std::string(joined, 6), "head-q");
}

TEST(FixedStrings, WideAppendsKeepSixtyThreeCharacters)
{
    wchar_t buffer[kFixedWideSize] = L"Ctrl+";
    EXPECT_EQ(AppendWide(buffer, L"Alt+", -1), 4);
    EXPECT_EQ(AppendWide(buffer, nullptr, -1), 0);
    EXPECT_EQ(std::wstring(buffer), L"Ctrl+Alt+");
    std::wstring longText(100, L'w');
    // "Ctrl+Alt+" already takes 9 of the 63 characters, so 54 of the 100 fit and that count is
    // returned.
    EXPECT_EQ(AppendWide(buffer, longText.c_str(), -1), 63 - 9);
    EXPECT_EQ(std::wcslen(buffer), 63u);
    // On a full buffer the result is the length, 63, and not the 0 that StrAppend256 gives, so a
    // caller cannot read it as the number of characters added.
    EXPECT_EQ(AppendWide(buffer, L"more", -1), 63) << "a full buffer answers its length";
}

} // namespace
} // namespace kinovane
