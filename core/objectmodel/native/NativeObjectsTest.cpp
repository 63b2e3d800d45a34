// The native objects of the user-interface and dialog roots over a started
// user-interface root whose host has a window and a stand-in 3D view: the
// timer's ticks and count, the wheel's camera moves and zooms, the schema
// tool's forwarding, the script's activation and the window value.
#include "TestHost.h"
#include "AutomationTool.h"
#include "TestTree.h"
#include "ViewStandIn.h"
#include "classes/RootKinds.h"
#include "native/FormatObjects.h"
#include "native/MouseConfigObject.h"
#include "native/TimerObject.h"
#include "native/ToolSettings.h"

#include "CategorizeProperties.h"
#include "HostWindow.h"
#include "VisualPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kinovane::testing {
namespace {

// A view that answers the wheel's reads and records its writes.
class CWheelView final : public CViewBaseOf<> {
public:
    // The wheel test overwrites this for each case. It works in opposite ways: it multiplies the
    // forward amount of the 3D pane but divides the zoom amount of an orthogonal pane, so 2
    // doubles the one and halves the other.
    float frameScale = 2.0f;
    float viewportScale = 1.0f;
    // Row-major with the translation in elements 12 to 14. The third row is (0, 0, 1), so a move
    // along the camera's own Z axis shows up in element 14 alone.
    tagMatrix matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
    // These two counters let a test tell "nothing was written" from "the same value was written
    // again".
    int matrixWrites = 0;
    int scaleWrites = 0;

    // With the default frame scale of 2 this amount makes one wheel step a scale change of 0.5 / 2
    // = 0.25.
    STDMETHODIMP get_ZoomAmount(float* value) noexcept override
    {
        *value = 0.5f;
        return S_OK;
    }
    // With the default frame scale of 2 this makes one wheel step a forward amount of 10 x 2 = 20,
    // which is 20 / 200 = a tenth of the camera's distance.
    STDMETHODIMP get_ForwardAmount(float* value) noexcept override
    {
        *value = 10.0f;
        return S_OK;
    }
    // The pane and view arguments are ignored here and in the methods below, so one matrix and one
    // scale serve every pane. A wrong pane number would go unnoticed by the tests.
    STDMETHODIMP GetFrameOfRefScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = frameScale;
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* out) noexcept override
    {
        *out = matrix;
        return S_OK;
    }
    STDMETHODIMP SetViewMatrix(SHORT, SHORT, tagMatrix* in) noexcept override
    {
        // The whole matrix is kept, so the next GetViewMatrix returns what was written and a test
        // can look at single elements of it.
        matrix = *in;
        ++matrixWrites;
        return S_OK;
    }
    STDMETHODIMP GetViewportScale(SHORT, SHORT, float* scale) noexcept override
    {
        *scale = viewportScale;
        return S_OK;
    }
    STDMETHODIMP SetViewportScale(SHORT, SHORT, float scale) noexcept override
    {
        viewportScale = scale;
        ++scaleWrites;
        return S_OK;
    }
};

// The host that the user-interface root is started on. It hands out whatever view the fixture has
// put in `view`.
class CWindowHost final : public CTestHostOf<IEditCharacter> {
public:
    ComPtr<ICharacterView> view;
    // Fails with E_FAIL and a null pointer while no view is set, which is the state TearDown
    // leaves behind.
    STDMETHODIMP GetViewer(ICharacterView** out) noexcept override
    {
        *out = view.Get();
        // The caller gets a reference of its own, as COM asks of an out parameter; without it the
        // caller's Release would take away the one `view` holds.
        if (*out)
            (*out)->AddRef();
        return *out ? S_OK : E_FAIL;
    }
};

// Every "Count" change and "Elapsed" event one object hears, in order.
class CTimerRecorder final : public CComObject<IKinovaneEvents> {
public:
    // Names are compared without regard to case. Both kinds of event must carry a name to be
    // counted; the others are accepted and dropped.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // A change that carries no new value is recorded as -1, so it stands out in a comparison
        // of the list instead of being read through a null pointer.
        if (event->type == eventProperty && event->prop.Name && lstrcmpiW(event->prop.Name, L"Count") == 0)
            counts.push_back(event->prop.newValue ? V_I4(event->prop.newValue) : -1);
        else if (event->type == eventCustom && event->custom.Name && lstrcmpiW(event->custom.Name, L"Elapsed") == 0)
            ++elapsed;
        return S_OK;
    }
    std::vector<LONG> counts;
    int elapsed = 0;
};

// Starts a user-interface root on a host with a window and a view for each test, and offers
// helpers that create objects under its Schema object, listen to them and run the message loop
// their timers depend on.
class NativeObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CWindowHost());
        // The window lacks WS_VISIBLE, so nothing appears on the screen while the tests run.
        host_->window =
            CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        view_.Attach(new CWheelView());
        host_->view = ComPtr<ICharacterView>(static_cast<ICharacterView*>(view_.Get()));
        // InitRoot is called through the concrete class, so the raw pointer is kept beside root_,
        // which holds the object from the next line on.
        auto* record = new CUserInterfaceRoot();
        root_.Attach(static_cast<IUserClassRoot*>(record));
        // The root gets its host first, then starts, and only then is asked for its objects. A
        // failed step ends SetUp at once, because the later ones build on it.
        ASSERT_EQ(record->InitRoot(static_cast<IEditCharacter*>(host_.Get()), L"UserInterface"), S_OK);
        ASSERT_EQ(root_->Startup(), S_OK);
        ASSERT_EQ(root_.As(&top_), S_OK);
        ASSERT_EQ(top_->GetObjectByPath(L"./Schema", schema_.put()), S_OK);
    }
    void TearDown() override
    {
        // The root is shut down while the window and the view of its host still exist; only then
        // are they taken away.
        root_->Shutdown();
        DestroyWindow(host_->window);
        host_->view = nullptr;
    }
    // Creates the object as a child of Schema. A failure is reported but does not stop the test,
    // so the caller may go on with an empty pointer.
    ComPtr<IUserObject> Make(const wchar_t* name, const wchar_t* className)
    {
        ComPtr<IUserObject> made;
        EXPECT_EQ(schema_->CreateChildByName(name, className, nullptr, made.put()), S_OK) << className;
        return made;
    }
    // The ASSERT in here leaves only this helper; after a failure the calling test still runs on.
    void SetLong(IUserObject* object, const wchar_t* name, LONG value)
    {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        ASSERT_EQ(object->SetValueByName(name, &v), S_OK) << name;
    }
    // Listens from this call on, so it has to come before the timer is started or the first tick
    // could be missed. The caller's pointer keeps the recorded values readable even after the
    // timer object is gone.
    ComPtr<CTimerRecorder> Record(IUserObject* object)
    {
        ComPtr<CTimerRecorder> recorder;
        recorder.Attach(new CTimerRecorder());
        DWORD cookie = 0;
        // Only property changes and custom events are asked for. The cookie is dropped, since no
        // test ends the listening by hand.
        EXPECT_EQ(object->Listen(recorder.Get(), eventProperty | eventCustom, DWORD(-1), ltInstance, nullptr, &cookie),
                  S_OK);
        return recorder;
    }
    // Dispatches the thread's messages until `done` holds; the limit only catches a hang.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // The difference of two unsigned tick counts stays right even when the counter wraps
        // around between them.
        const DWORD start = GetTickCount();
        // The condition is checked before every single message. The loop therefore stops right
        // after the message that fulfils it, and the timer tests can rely on exact counts
        // afterwards.
        while (!done()) {
            if (GetTickCount() - start > 10000)
                return false;
            MSG message;
            // A null window takes the messages of all windows of this thread as well as those
            // posted to the thread itself, so timers with and without a window are both served.
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // With an empty queue the thread sleeps until input arrives, a due timer included,
                // or 50 ms pass. Then the condition and the time limit are looked at again.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
            // Dispatching is what makes a timer tick: a WM_TIMER message reaches its timer
            // procedure or window procedure only from here.
            DispatchMessageW(&message);
        }
        return true;
    }
    // Gives null when the object is not a timer. The tests use the result unchecked, so it is
    // meant for objects made with the class "Timer".
    static CTimerObject* TimerOf(IUserObject* object) { return dynamic_cast<CTimerObject*>(object); }

    // Members are destroyed from the last to the first, so the pointers into the root go before
    // the view and the host.
    ComPtr<CWindowHost> host_;
    ComPtr<CWheelView> view_;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
    ComPtr<IUserObject> schema_;
};

// RunCount is left unset, so this also pins down its initial value: a timer that nobody configures
// ticks once and stops by itself.
TEST_F(NativeObjects, ATimerWithRunCountOneElapsesOnceAndCountsZeroOneZero)
{
    ComPtr<IUserObject> timer = Make(L"Once", L"Timer");
    SetLong(timer.Get(), L"Interval", 1);
    ComPtr<CTimerRecorder> heard = Record(timer.Get());
    // Written in lower case here, "Start" and "STOP" in the next test: method names are found
    // under any letter case.
    ASSERT_EQ(timer->InvokeMethod(L"start", nullptr, 0, nullptr, 0), S_OK);
    // Two changes are awaited, not one: the tick raises the count to 1, and the end of the run
    // sets it back to 0.
    ASSERT_TRUE(PumpUntil([&] { return heard->counts.size() >= 2; }));
    EXPECT_EQ(heard->counts, (std::vector<LONG>{1, 0}));
    EXPECT_EQ(heard->elapsed, 1);
    EXPECT_FALSE(TimerOf(timer.Get())->Running());
    VARIANT count;
    VariantInit(&count);
    ASSERT_EQ(timer->GetValueByName(L"Count", &count), S_OK);
    // The V_UI4 macro reads the value's storage without looking at its type, so this checks the
    // number but not that the property is unsigned.
    EXPECT_EQ(V_UI4(&count), 0u);
}

// RunCount 0 means no limit. The test interrupts the run with a second Start, which must neither
// reset the count nor leave two timers ticking.
TEST_F(NativeObjects, ATimerWithRunCountZeroCountsUntilStoppedAndARestartKeepsTheCount)
{
    ComPtr<IUserObject> timer = Make(L"Endless", L"Timer");
    SetLong(timer.Get(), L"Interval", 1);
    SetLong(timer.Get(), L"RunCount", 0);
    ComPtr<CTimerRecorder> heard = Record(timer.Get());
    ASSERT_EQ(timer->InvokeMethod(L"Start", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return TimerOf(timer.Get())->Count() >= 2; }));
    // Starting again replaces the running timer and goes on counting.
    ASSERT_EQ(timer->InvokeMethod(L"Start", nullptr, 0, nullptr, 0), S_OK);
    // No message has been dispatched since the count reached 2, so no tick can have come in
    // between and the exact value can be expected.
    EXPECT_EQ(TimerOf(timer.Get())->Count(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return TimerOf(timer.Get())->Count() >= 4; }));
    // Stop reports a change of the count to 0 but is no tick, hence five count changes below
    // against four "Elapsed" events.
    ASSERT_EQ(timer->InvokeMethod(L"STOP", nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(heard->counts, (std::vector<LONG>{1, 2, 3, 4, 0}));
    EXPECT_EQ(heard->elapsed, 4);
    EXPECT_FALSE(TimerOf(timer.Get())->Running());
}

// That something does not happen can only be shown over a span of time, so a second timer with the
// same interval measures it.
TEST_F(NativeObjects, ARemovedTimerNeverTicksAgain)
{
    ComPtr<IUserObject> removed = Make(L"Removed", L"Timer");
    ComPtr<IUserObject> clock = Make(L"Clock", L"Timer");
    for (IUserObject* timer : {removed.Get(), clock.Get()}) {
        SetLong(timer, L"Interval", 1);
        SetLong(timer, L"RunCount", 0);
    }
    ComPtr<CTimerRecorder> heard = Record(removed.Get());
    ASSERT_EQ(removed->InvokeMethod(L"Start", nullptr, 0, nullptr, 0), S_OK);
    // The identifier is kept as a plain number, so it can still be looked up once the object it
    // belonged to is gone.
    const UINT_PTR id = TimerOf(removed.Get())->TimerId();
    ASSERT_EQ(CTimerObject::FromTimerId(id), TimerOf(removed.Get()));
    // Removal has to stop the timer by itself: the pointer here still keeps the object alive, so
    // its destructor cannot have done it yet.
    ASSERT_EQ(removed->RemoveSelf(), S_OK);
    EXPECT_FALSE(TimerOf(removed.Get())->Running());
    // Gives up the test's own reference. The lookup that follows must then find nothing, or a late
    // timer message could reach a destroyed object.
    removed = nullptr;
    EXPECT_EQ(CTimerObject::FromTimerId(id), nullptr) << "the identifier names nothing once the object is gone";
    // The clock's ticks come at the same pace: three of them and none of the other.
    ASSERT_EQ(clock->InvokeMethod(L"Start", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return TimerOf(clock.Get())->Count() >= 3; }));
    // The recorder is held by the test, so it can be asked although the timer it listened to no
    // longer exists.
    EXPECT_TRUE(heard->counts.empty());
    EXPECT_EQ(heard->elapsed, 0);
}

// Sends one wheel step per case through the built-in method and reads the result from the view.
// The cases cover the share of the distance, its upper limit, the origin, the sign and the
// orthogonal zoom.
TEST_F(NativeObjects, TheWheelMovesThe3DCameraAndZoomsOtherPanesWithTheSignOfReverseWheel)
{
    ComPtr<IUserObject> folder = Make(L"Preferences", L"PreferenceFolder");
    ComPtr<IUserObject> navigation;
    ASSERT_EQ(folder->CreateChildByName(L"Navigation", L"NavigationPreferences", nullptr, navigation.put()), S_OK);
    ComPtr<IUserObject> config = Make(L"Mouse", L"MouseConfig");
    struct Case {
        bool reverse;
        SHORT view;
        float frameScale;
        tagVertex3d camera;  // where the camera stands
        float expectedZ;     // the camera's translation along its Z axis
        float expectedScale; // the orthogonal pane's new scale
    };
    // The camera at (30, 0, -40) is 50 from the origin. An amount of 1 x 2 x 10 = 20 gives the
    // share 20 / 200 = 0.1 and a step of 5. With frame scale 20 the amount is 200 and the share 1,
    // cut to 0.5, so the step is 25. At a distance of 0.5 the share 0.1 gives 0.05.
    const Case cases[] = {
        // 3D, 50 units from the origin: delta 1 x frame scale 2 x forward 10,
        // a tenth of the distance, negated when reversed.
        {true, kPerspectiveView, 2.0f, {30, 0, -40}, -40.0f - 5.0f, 1.0f},
        {false, kPerspectiveView, 2.0f, {30, 0, -40}, -40.0f + 5.0f, 1.0f},
        // Never more than half the distance a notch, so the camera cannot
        // pass the character.
        {false, kPerspectiveView, 20.0f, {30, 0, -40}, -40.0f + 25.0f, 1.0f},
        // Close to the origin a notch is small.
        {false, kPerspectiveView, 2.0f, {0.3f, 0, -0.4f}, -0.4f + 0.05f, 1.0f},
        // At the origin the amount is a distance of its own.
        {true, kPerspectiveView, 2.0f, {0, 0, 0}, -20.0f, 1.0f},
        // Orthogonal: delta 1 x zoom 0.5 / frame scale 2 added to the scale 1.
        {true, 0, 2.0f, {5, 6, 7}, 7.0f, 0.75f},
        {false, 3, 2.0f, {5, 6, 7}, 7.0f, 1.25f},
        // A frame scale of 0 gives no zoom step at all.
        {false, 0, 0.0f, {5, 6, 7}, 7.0f, 1.0f},
    };
    for (const Case& c : cases) {
        VARIANT reverse;
        V_VT(&reverse) = VT_BOOL;
        V_BOOL(&reverse) = c.reverse ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(navigation->SetValueByName(L"ReverseWheel", &reverse), S_OK);
        // View and preference are shared by all cases, so everything a former case may have
        // changed is set again before the call.
        view_->frameScale = c.frameScale;
        view_->viewportScale = 1.0f;
        view_->matrix.m[12] = c.camera.x;
        view_->matrix.m[13] = c.camera.y;
        view_->matrix.m[14] = c.camera.z;
        // The three 16-bit values are the pane, the view direction and the wheel step, in this
        // order.
        VARIANT params[3];
        V_VT(&params[0]) = V_VT(&params[1]) = V_VT(&params[2]) = VT_I2;
        V_I2(&params[0]) = 1;
        V_I2(&params[1]) = c.view;
        V_I2(&params[2]) = 1;
        ASSERT_EQ(config->InvokeMethod(L"OnMouseWheel", params, 3, nullptr, 0), S_OK);
        // The step depends on a distance found with a square root, so the result is compared with
        // a tolerance instead of exactly.
        EXPECT_NEAR(view_->matrix.m[14], c.expectedZ, 1e-4)
            << c.reverse << " view " << c.view << " scale " << c.frameScale;
        EXPECT_FLOAT_EQ(view_->viewportScale, c.expectedScale) << c.reverse << " view " << c.view;
        // The cases stand away from the Z axis on purpose: a move towards the origin instead of
        // along the camera's axis would change x as well.
        EXPECT_FLOAT_EQ(view_->matrix.m[12], c.camera.x) << "only along the Z axis";
    }
    // Another count of parameters changes nothing.
    const int writes = view_->matrixWrites + view_->scaleWrites;
    // The wheel step is missing. The call still succeeds, yet neither the matrix nor the scale may
    // be written, which the sum of both counters shows.
    VARIANT two[2];
    V_VT(&two[0]) = V_VT(&two[1]) = VT_I2;
    V_I2(&two[0]) = 0;
    V_I2(&two[1]) = kPerspectiveView;
    EXPECT_EQ(config->InvokeMethod(L"OnMouseWheel", two, 2, nullptr, 0), S_OK);
    EXPECT_EQ(view_->matrixWrites + view_->scaleWrites, writes);
}

// Hears the schema methods a schema tool turns its calls into.
class CToolListener final : public CComObject<IKinovaneEvents> {
public:
    // Turns each method call into one line of its name and its parameters, separated by blanks, so
    // a whole sequence can be compared at once. It also answers two of the methods through their
    // return values.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (event->type != eventMethodCall)
            return S_OK;
        tagVornMethodCall& call = event->method;
        std::wstring line = call.Name;
        for (LONG i = 0; i < call.numParams; ++i) {
            VARIANT text;
            VariantInit(&text);
            // Converts into a separate VARIANT, so the parameters of the call itself stay as they
            // are for other listeners. A value that has no text form leaves it empty and is
            // written as "?".
            VariantChangeType(&text, &call.paramValues[i], 0, VT_BSTR);
            line += L" ";
            line += V_BSTR(&text) ? V_BSTR(&text) : L"?";
            VariantClear(&text);
        }
        calls.push_back(line);
        // The answer travels as a number in the return value; the tool is expected to hand it back
        // as the HRESULT of its SetLastPoint. The slot is written only if the caller supplied
        // exactly one.
        if (lstrcmpiW(call.Name, L"SetLastPoint") == 0 && call.numRetVals == 1) {
            V_VT(&call.returnValues[0]) = VT_I4;
            V_I4(&call.returnValues[0]) = S_FALSE;
        }
        // Unless the test switches answerCursor on, the return value stays untouched, which is how
        // the "no answer" case is made.
        if (lstrcmpiW(call.Name, L"OnSetCursor") == 0 && call.numRetVals == 1 && answerCursor) {
            V_VT(&call.returnValues[0]) = VT_BOOL;
            V_BOOL(&call.returnValues[0]) = VARIANT_TRUE;
        }
        return S_OK;
    }
    std::vector<std::wstring> calls;
    bool answerCursor = false;
};

// The calls go in through IVisualPlugin2 and must come out as method events of the schema object,
// with the same names, order and arguments.
TEST_F(NativeObjects, ASchemaToolTurnsEveryCallIntoAMethodOfItsOwn)
{
    ComPtr<IUserObject> object = Make(L"Knife", L"Tool");
    ComPtr<IVisualPlugin2> tool;
    ASSERT_EQ(object->QueryInterface(__uuidof(IVisualPlugin2), tool.put_void()), S_OK);
    ComPtr<CToolListener> listener;
    listener.Attach(new CToolListener());
    DWORD cookie = 0;
    ASSERT_EQ(object->Listen(listener.Get(), eventMethodCall, DWORD(-1), ltInstance, nullptr, &cookie), S_OK);

    EXPECT_EQ(tool->Startup(host_.Get(), view_.Get()), S_OK);
    EXPECT_EQ(tool->SetStartPoint(0, 2, 6, 1.5f, 2.5f), S_OK);
    EXPECT_EQ(tool->SetLastPoint(0, 2, 6), S_FALSE) << "the listener asks for another point";
    // Starts at a value that is neither 0 nor -1, so that an untouched flag can be told from one
    // set to false or true.
    LONG handled = 7;
    EXPECT_EQ(tool->OnSetCursor(1, 0, 3.0f, 4.0f, &handled), S_OK);
    EXPECT_EQ(handled, 7) << "no answer leaves the flag";
    listener->answerCursor = true;
    EXPECT_EQ(tool->OnSetCursor(1, 0, 3.0f, 4.0f, &handled), S_OK);
    // VARIANT_TRUE is -1, and it arrives in the LONG with that value, not as 1.
    EXPECT_EQ(handled, -1);
    EXPECT_EQ(tool->Render2d(3, 1), S_OK);
    EXPECT_EQ(tool->Shutdown(), S_OK);
    BSTR name = nullptr;
    tool->get_Name(&name);
    // The name comes from the schema object itself; asking for it adds no line to the recorded
    // calls below.
    EXPECT_STREQ(name, L"Knife");
    SysFreeString(name);
    EXPECT_EQ(listener->calls, (std::vector<std::wstring>{L"Startup", L"SetStartPoint 0 2 6 1.5 2.5",
                                                          L"SetLastPoint 0 2 6", L"OnSetCursor 1 0 3 4",
                                                          L"OnSetCursor 1 0 3 4", L"Render2d 3 1", L"Shutdown"}));
}

// Two separate checks: an "Activate" event leads to the script's Run method, and the window value
// of a dialog object accepts one window only.
TEST_F(NativeObjects, AScriptRunsWhenActivatedAndAWindowValueIsSetOnce)
{
    ComPtr<IUserObject> script = Make(L"Hello", L"UIScript");
    ComPtr<CToolListener> listener;
    listener.Attach(new CToolListener());
    DWORD cookie = 0;
    ASSERT_EQ(script->Listen(listener.Get(), eventMethodCall, DWORD(-1), ltInstance, nullptr, &cookie), S_OK);
    EXPECT_EQ(script->FireCustomEventByName(L"Activate", nullptr, 0), S_OK);
    // The listener asked for method calls only, so the "Activate" event itself does not appear in
    // the list.
    EXPECT_EQ(listener->calls, std::vector<std::wstring>{L"Run"});

    CDialogRoot* record = new CDialogRoot();
    ComPtr<IUserClassRoot> dialogs;
    dialogs.Attach(static_cast<IUserClassRoot*>(record));
    // Unlike the user-interface root of the fixture, the dialog root is set up without a host.
    ASSERT_EQ(record->InitRoot(nullptr, L"Dialogs"), S_OK);
    ASSERT_EQ(dialogs->Startup(), S_OK);
    ComPtr<IUserObject> dialogTop;
    ASSERT_EQ(dialogs.As(&dialogTop), S_OK);
    ComPtr<IUserObject> window;
    ASSERT_EQ(dialogTop->CreateChildByName(L"Main", L"Dialog", nullptr, window.put()), S_OK);
    ComPtr<IHostWindow> value;
    ASSERT_EQ(window->QueryInterface(__uuidof(IHostWindow), value.put_void()), S_OK);
    // Any handle that is not null will do here: it shows that GetWindow overwrites the variable
    // with null instead of leaving it alone.
    HWND stored = GetDesktopWindow();
    EXPECT_EQ(value->GetWindow(&stored), S_OK);
    EXPECT_EQ(stored, nullptr) << "no window at first";
    // The two numbers are only stored and compared in this test; the refused second one must not
    // replace the first.
    const HWND first = reinterpret_cast<HWND>(42);
    EXPECT_EQ(value->SetWindow(first), S_OK);
    EXPECT_EQ(value->SetWindow(reinterpret_cast<HWND>(43)), E_FAIL) << "a window is stored once";
    EXPECT_EQ(value->GetWindow(&stored), S_OK);
    EXPECT_EQ(stored, first);
    // This root belongs to the test alone and TearDown knows nothing of it, so it is shut down
    // here.
    dialogs->Shutdown();
}

// The Handle of the importer and exporter objects: read under any letter
// case, stored only from an unsigned value; any other kind of value is the
// object model's to handle and leaves the stored Handle as it was.
TEST_F(NativeObjects, AFormatObjectStoresItsHandleOnlyFromAnUnsignedValue)
{
    ComPtr<IUserObject> folder;
    ASSERT_EQ(top_->GetObjectByPath(L"./Schema/Importers", folder.put()), S_OK);
    ComPtr<IUserObject> importer;
    ASSERT_EQ(folder->CreateChildByName(L"Import_tst", L"Importer", nullptr, importer.put()), S_OK);
    // The attribute is set and read through the object's interface of names, but Handle() exists
    // only on the class. The pointer is borrowed and lives as long as `importer`.
    auto* object = dynamic_cast<CFormatObject*>(importer.Get());
    ASSERT_NE(object, nullptr);
    struct Case {
        const wchar_t* name;
        VARTYPE type;
        UINT value;
        // What Handle() must return after the case, which for a refused value is the number an
        // earlier case stored.
        UINT stored;
    };
    // The order matters: the last two cases expect the 6 from the second. VT_UI4 is refused too,
    // although it is also an unsigned 32-bit number; just VT_UINT is stored.
    const Case cases[] = {
        {L"Handle", VT_UINT, 5, 5},
        {L"hAnDlE", VT_UINT, 6, 6},
        {L"Handle", VT_I4, 9, 6},
        {L"Handle", VT_UI4, 10, 6},
    };
    for (const Case& c : cases) {
        VARIANT value;
        V_VT(&value) = c.type;
        // All the types used here share the same storage in the VARIANT, so one macro fills each
        // of them and only the type tag differs.
        V_UINT(&value) = c.value;
        // The result is not checked, because for the refused types it is the object model that
        // answers; what counts is the stored number.
        object->SetSystemAttribute(c.name, nullptr, &value);
        EXPECT_EQ(object->Handle(), c.stored) << c.name << " type " << c.type;
    }
    for (const wchar_t* name : {L"Handle", L"HANDLE", L"handle"}) {
        VARIANT read;
        VariantInit(&read);
        ASSERT_EQ(object->GetSystemAttribute(name, nullptr, &read), S_OK) << name;
        EXPECT_EQ(V_VT(&read), VT_UINT) << name;
        EXPECT_EQ(V_UINT(&read), 6u) << name;
    }
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// Settings as a property browser would read them, from a table the test
// fills, while the object lives; the reader before it comes back afterwards.
class CToolSettingsTable {
public:
    // One setting of the table. `value` is a function, called anew at every reading, so each
    // reader gets a fresh VARIANT to own.
    struct Row {
        const wchar_t* name;
        const wchar_t* typeName;
        std::function<void(VARIANT&)> value;
    };
    explicit CToolSettingsTable(std::vector<Row> rows) : rows_(std::move(rows))
    {
        // The installed reader keeps a pointer to this object, and the one it replaces is saved.
        // It does not look at which tool is asked, so every wrapped tool gets the same rows while
        // the table lives.
        before_ = SetToolSettingsReader([this](IUnknown*, std::vector<ToolSetting>& settings) {
            for (const Row& row : rows_) {
                ToolSetting setting{row.name, row.typeName, {}};
                // Fills the VARIANT inside the setting directly, so the setting owns the text and
                // no copy is made.
                row.value(*setting.value.put());
                settings.push_back(std::move(setting));
            }
            return S_OK;
        });
    }
    // Putting the former reader back also removes the one that points to this object, which must
    // not be called once the object is gone.
    ~CToolSettingsTable() { SetToolSettingsReader(std::move(before_)); }
    // A copy would restore the reader a second time, and the installed one would still refer to
    // the first object.
    CToolSettingsTable(const CToolSettingsTable&) = delete;
    CToolSettingsTable& operator=(const CToolSettingsTable&) = delete;

private:
    std::vector<Row> rows_;
    ToolSettingsReader before_;
};

// Keeps only the pointer: the string must outlive the table, and a later change to it shows at the
// next reading.
std::function<void(VARIANT&)> TextValue(const std::wstring* text)
{
    return [text](VARIANT& value) {
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocString(text->c_str());
    };
}

// Follows one wrapper through its life: without a tool, with one, saved to schema XML, and its
// setting restored on the tool of another wrapper.
TEST_F(NativeObjects, AToolWrapperForwardsToItsToolAndSavesItsSettings)
{
    ComPtr<CAutomationTool> tool;
    tool.Attach(new CAutomationTool());
    ComPtr<IUserObject> wrapper = Make(L"Wrapped", L"ToolWrapper");
    ComPtr<IVisualPlugin2> plugin;
    ASSERT_EQ(wrapper->QueryInterface(__uuidof(IVisualPlugin2), plugin.put_void()), S_OK);
    EXPECT_EQ(plugin->Startup(host_.Get(), view_.Get()), E_FAIL) << "no tool yet";

    VARIANT target;
    V_VT(&target) = VT_UNKNOWN;
    // The pointer is lent without an extra reference, and `target` is never cleared, since
    // clearing it would release one that it does not own.
    V_UNKNOWN(&target) = static_cast<IVisualPlugin*>(tool.Get());
    ASSERT_EQ(wrapper->SetValueByName(L"Target", &target), S_OK);

    // The calls of the views and the schema methods reach the tool; Render2d needs IVisualPlugin2.
    EXPECT_EQ(plugin->Startup(host_.Get(), view_.Get()), S_OK);
    // The wrapper offers IVisualPlugin2 while this tool has only IVisualPlugin, so the call fails
    // and must leave no trace in the tool's list below.
    EXPECT_EQ(plugin->Render2d(0, 6), E_FAIL);
    // The arguments of SetStartPoint with the types of the interface method: a LONG, two SHORT
    // values and two floats.
    VARIANT point[5];
    V_VT(&point[0]) = VT_I4;
    V_I4(&point[0]) = 0;
    V_VT(&point[1]) = V_VT(&point[2]) = VT_I2;
    V_I2(&point[1]) = 3;
    V_I2(&point[2]) = 6;
    V_VT(&point[3]) = V_VT(&point[4]) = VT_R4;
    V_R4(&point[3]) = 12.0f;
    V_R4(&point[4]) = 8.0f;
    ASSERT_EQ(wrapper->InvokeMethod(L"SetStartPoint", point, 5, nullptr, 0), S_OK);
    // The tool notes only the first SHORT and the first float of the point. Both ways in, the
    // interface call and the schema method, end at the same tool.
    EXPECT_EQ(tool->calls, (std::vector<std::wstring>{L"Startup", L"SetStartPoint 3 12"}));
    BSTR name = nullptr;
    plugin->get_Name(&name);
    EXPECT_STREQ(name, L"Wrapped");
    SysFreeString(name);

    // "Desc" is the wrapper's own (taken from the tool once); other names are the tool's.
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(wrapper->GetValueByName(L"Desc", &value), S_OK);
    EXPECT_STREQ(V_BSTR(&value), L"tool desc");
    VariantClear(&value);
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"mine");
    ASSERT_EQ(wrapper->SetValueByName(L"Desc", &text), S_OK);
    // Setting the description changed the wrapper's copy only; the tool still has its own.
    EXPECT_EQ(tool->desc, L"tool desc");
    VariantClear(&text);
    // VariantClear has freed the string and emptied the type, so the type must be set again before
    // the VARIANT is reused.
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"<fast> & \"quick\"");
    ASSERT_EQ(wrapper->SetValueByName(L"Speed", &text), S_OK);
    VariantClear(&text);
    EXPECT_EQ(tool->speed, L"<fast> & \"quick\"");

    // A method the tool has gets its arguments in schema order.
    VARIANT pair[2];
    V_VT(&pair[0]) = V_VT(&pair[1]) = VT_I4;
    V_I4(&pair[0]) = 1;
    V_I4(&pair[1]) = 2;
    ASSERT_EQ(wrapper->InvokeMethod(L"Twice", pair, 2, nullptr, 0), S_OK);
    // IDispatch takes its arguments last to first, so the wrapper has to turn them round; without
    // that the tool would have noted 2, 1.
    EXPECT_EQ(tool->twice, (std::vector<LONG>{1, 2}));

    // The tool's settings are written with the wrapper, escaped, and put back on a new tool.
    CToolSettingsTable browser(
        {{L"Speed", L"Text", TextValue(&tool->speed)}, {L"Desc", L"Text", TextValue(&tool->desc)}});
    // The table must be in place before the XML is written, because the tool's settings come from
    // the installed reader.
    BSTR xml = nullptr;
    ASSERT_EQ(root_->GetSchemaXML(&xml), S_OK);
    const std::wstring saved = xml ? xml : L"";
    SysFreeString(xml);
    EXPECT_NE(saved.find(L"Speed=\"&lt;fast&gt; &amp; &quot;quick&quot;\""), std::wstring::npos);
    // The table does offer a "Desc" row, so its absence shows that the wrapper leaves the tool's
    // description out on purpose.
    EXPECT_EQ(saved.find(L"Desc=\"tool desc\""), std::wstring::npos) << "the tool's Desc is never written";

    ComPtr<IUserObject> fresh = Make(L"Other", L"ToolWrapper");
    ComPtr<CAutomationTool> second;
    second.Attach(new CAutomationTool());
    // The VARIANT still has the type VT_UNKNOWN from above, so exchanging the pointer is enough.
    V_UNKNOWN(&target) = static_cast<IVisualPlugin*>(second.Get());
    ASSERT_EQ(fresh->SetValueByName(L"Target", &target), S_OK);
    const size_t at = saved.find(L"Speed=");
    // Cuts out the attribute up to and including its closing quote. Quotes inside the value are
    // written as &quot;, so the first quote followed by a blank is the end of the attribute.
    const std::wstring attribute = saved.substr(at, saved.find(L"\" ", at) + 1 - at);
    // The name "Other" is that of the wrapper made above, so the merge reaches the existing object
    // and its new tool instead of the first wrapper.
    const std::wstring again = L"<schema><ToolWrapper name=\"Other\" " + attribute + L"/></schema>";
    ASSERT_EQ(root_->MergeSchemaXML(again.c_str()), S_OK);
    EXPECT_EQ(second->speed, L"<fast> & \"quick\"");
    ASSERT_EQ(wrapper->RemoveSelf(), S_OK);
    ASSERT_EQ(fresh->RemoveSelf(), S_OK);
}

// What a script sees of a wrapper through IDispatch: its own name always,
// and once it wraps a tool, the tool's members as well.
TEST_F(NativeObjects, AToolWrapperShowsScriptsItsNameAndItsToolsMembers)
{
    ComPtr<IUserObject> wrapper = Make(L"Scripted", L"ToolWrapper");
    ComPtr<IDispatch> dispatch;
    // Fetched while there is no tool and used again after one is set: the same interface must then
    // show the new members.
    ASSERT_EQ(wrapper->QueryInterface(IID_PPV_ARGS(dispatch.put())), S_OK);
    // Looks a name up and reads it as a property. The three marks in angle brackets keep apart an
    // unknown name, a failed read and a value that is not text.
    auto read = [&](const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, 1024, &id)))
            return std::wstring(L"<unknown>");
        DISPPARAMS none{};
        VARIANT out;
        VariantInit(&out);
        if (FAILED(dispatch->Invoke(id, IID_NULL, 1024, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr)))
            return std::wstring(L"<failed>");
        std::wstring text = V_VT(&out) == VT_BSTR && V_BSTR(&out) ? V_BSTR(&out) : L"<not text>";
        VariantClear(&out);
        return text;
    };
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(read(L"Name"), L"Scripted");
    EXPECT_EQ(read(L"Speed"), L"<unknown>");

    ComPtr<CAutomationTool> tool;
    tool.Attach(new CAutomationTool());
    VARIANT target;
    // Given as VT_DISPATCH here and as VT_UNKNOWN in the other tests; the wrapper takes a tool in
    // either form.
    V_VT(&target) = VT_DISPATCH;
    V_DISPATCH(&target) = static_cast<IDispatch*>(tool.Get());
    ASSERT_EQ(wrapper->SetValueByName(L"Target", &target), S_OK);
    // The same name was unknown a moment ago; the text is the speed a new CAutomationTool starts
    // with.
    EXPECT_EQ(read(L"Speed"), L"slow");
    EXPECT_EQ(read(L"Name"), L"Scripted") << "the tool has no Name: the wrapper's own answers";
    ASSERT_EQ(wrapper->RemoveSelf(), S_OK);
}

// Compares what the wrapper writes with and without a settings reader. Name, description and
// values contain XML special characters, so each place that has to escape them is covered.
TEST_F(NativeObjects, AToolWrapperWritesOnlyPersistentSettingsAndOffersTheHeadOfItsClass)
{
    ComPtr<CAutomationTool> tool;
    tool.Attach(new CAutomationTool());
    tool->desc = L"Cuts <a> & \"b\"";
    ComPtr<IUserObject> wrapper = Make(L"Cut \"1\" & <x>", L"ToolWrapper");
    VARIANT target;
    V_VT(&target) = VT_UNKNOWN;
    V_UNKNOWN(&target) = static_cast<IVisualPlugin*>(tool.Get());
    ASSERT_EQ(wrapper->SetValueByName(L"Target", &target), S_OK);
    // Passes the text gathered so far to CreateSchema and returns what comes back, which is the
    // same text with the head of the class added if there is one.
    auto createSchema = [&](const wchar_t* given) {
        VARIANT xml;
        V_VT(&xml) = VT_BSTR;
        V_BSTR(&xml) = SysAllocString(given);
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(wrapper->InvokeMethod(L"CreateSchema", &xml, 1, &result, 1), S_OK);
        std::wstring text = V_VT(&result) == VT_BSTR && V_BSTR(&result) ? V_BSTR(&result) : L"<none>";
        VariantClear(&xml);
        VariantClear(&result);
        return text;
    };
    // Returns the start tag of the first ToolWrapper element without its closing bracket, or
    // nothing when there is none. Searching for the next '>' works because that character is
    // escaped inside the attributes.
    auto saved = [&] {
        BSTR xml = nullptr;
        EXPECT_EQ(root_->GetSchemaXML(&xml), S_OK);
        std::wstring text = xml ? xml : L"";
        SysFreeString(xml);
        const size_t at = text.find(L"<ToolWrapper ");
        return at == std::wstring::npos ? std::wstring() : text.substr(at, text.find(L'>', at) - at);
    };

    // Without the property browser the tool has no class head and no settings.
    const std::wstring before = saved();
    EXPECT_EQ(createSchema(L"<schema>"), L"<schema>");
    EXPECT_EQ(before.find(L"Speed"), std::wstring::npos);

    // Both strings are declared before the table, which keeps pointers to them, so they are
    // destroyed after it.
    const std::wstring speed = L"fast & <sure>";
    const std::wstring secret = L"hidden";
    // Two of the six rows, "Speed" and "Level", may reach the XML. The others each fail for a
    // reason of their own.
    CToolSettingsTable browser({
        {L"Speed", L"Text", TextValue(&speed)},
        {L"Secret", L"Static", TextValue(&secret)}, // a NoPersist data type
        {L"Target", L"Text", TextValue(&secret)},   // the wrapper's own
        {L"Odd Name", L"Text", TextValue(&secret)}, // no attribute name
        {L"Object", L"ObjectRef",
         [](VARIANT& value) { // no text
             V_VT(&value) = VT_UNKNOWN;
             V_UNKNOWN(&value) = nullptr;
         }},
        {L"Level", L"NoSuchType",
         [](VARIANT& value) {
             V_VT(&value) = VT_I4;
             V_I4(&value) = 7;
         }},
    });
    // The class element is left open, since CreateSchema supplies just its head for a caller who
    // goes on writing.
    EXPECT_EQ(
        createSchema(L"<schema>"),
        L"<schema><class name=\"Cut &quot;1&quot; &amp; &lt;x&gt;\" desc=\"Cuts &lt;a&gt; &amp; &quot;b&quot;\" >\n");
    const std::wstring written = saved();
    EXPECT_NE(written.find(L" Speed=\"fast &amp; &lt;sure&gt;\" "), std::wstring::npos) << written;
    // An unknown data type does not keep a setting out, and the number is written as text.
    EXPECT_NE(written.find(L" Level=\"7\" "), std::wstring::npos) << written;
    // A plain search for the names is enough, because none of them occurs in the name or the
    // values that are written.
    for (const wchar_t* left : {L"Secret", L"Target", L"Odd", L"Object"})
        EXPECT_EQ(written.find(left), std::wstring::npos) << left << " in " << written;
    ASSERT_EQ(wrapper->RemoveSelf(), S_OK);
}

} // namespace
} // namespace kinovane::testing

namespace kinovane::testing {
namespace {

// A tool with an apply and its own property browsing; it writes down the
// calls it gets.
class CBrowsedTool final : public CComObject<IVisualPlugin, IToolApply, ICategorizeProperties, IPerPropertyBrowsing> {
public:
    // The members up to GetIcon are there because IVisualPlugin demands them; this test does not
    // look at their results.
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
    STDMETHODIMP SetStartPoint(LONG, SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP GetIcon(HICON*) noexcept override { return E_NOTIMPL; }

    STDMETHODIMP Apply(LONG flags) noexcept override
    {
        calls.push_back(L"apply " + std::to_wstring(flags));
        return S_OK;
    }
    // Tells one property from the rest, so a wrapper that passed on a wrong identifier would give
    // a different category.
    STDMETHODIMP MapPropertyToCategory(DISPID id, PROPCAT* category) noexcept override
    {
        *category = id == 100 ? 31900 : 31006;
        return S_OK;
    }
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        *name = SysAllocString(category == 31900 ? L"Constraints" : L"Extrusion Tool");
        return S_OK;
    }
    STDMETHODIMP GetDisplayString(DISPID id, BSTR* text) noexcept override
    {
        *text = SysAllocString(std::to_wstring(id).c_str());
        return S_OK;
    }
    // Fills the page and fails at the same time, so a test can see that both the output and the
    // error code are passed through.
    STDMETHODIMP MapPropertyToPage(DISPID, CLSID* page) noexcept override
    {
        *page = CLSID{};
        return E_INVALIDARG;
    }
    STDMETHODIMP GetPredefinedStrings(DISPID id, CALPOLESTR*, CADWORD*) noexcept override
    {
        calls.push_back(L"strings " + std::to_wstring(id));
        return E_INVALIDARG;
    }
    // Mixes both arguments into the result: 3 and 4 give 34, while exchanged ones would give 43.
    STDMETHODIMP GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) noexcept override
    {
        V_VT(value) = VT_I4;
        V_I4(value) = LONG(id * 10 + cookie);
        return S_OK;
    }
    // Only Apply and GetPredefinedStrings write here; the other methods are checked by what they
    // return.
    std::vector<std::wstring> calls;
};

// The same wrapper is asked in three states: without a tool, with one that lacks the interfaces
// and with one that has them. What QueryInterface grants depends on the tool at that moment.
TEST_F(NativeObjects, AToolWrapperPassesOnTheApplyAndPropertyBrowsingOnlyOfAToolThatHasThem)
{
    ComPtr<IUserObject> wrapper = Make(L"Browsed", L"ToolWrapper");
    ComPtr<IToolApply> apply;
    EXPECT_EQ(wrapper->QueryInterface(IID_PPV_ARGS(apply.put())), E_NOINTERFACE) << "no tool yet";

    // A tool without them: the wrapper does not claim them either.
    ComPtr<CAutomationTool> plain;
    plain.Attach(new CAutomationTool());
    VARIANT target;
    V_VT(&target) = VT_UNKNOWN;
    V_UNKNOWN(&target) = static_cast<IVisualPlugin*>(plain.Get());
    ASSERT_EQ(wrapper->SetValueByName(L"Target", &target), S_OK);
    for (const IID& iid : {__uuidof(IToolApply), __uuidof(ICategorizeProperties), __uuidof(IPerPropertyBrowsing)}) {
        ComPtr<IUnknown> part;
        EXPECT_EQ(wrapper->QueryInterface(iid, reinterpret_cast<void**>(part.put())), E_NOINTERFACE);
    }

    ComPtr<CBrowsedTool> tool;
    tool.Attach(new CBrowsedTool());
    // Replaces the first tool by setting Target again, with no step in between to take the old one
    // off.
    V_UNKNOWN(&target) = static_cast<IVisualPlugin*>(tool.Get());
    ASSERT_EQ(wrapper->SetValueByName(L"Target", &target), S_OK);

    ASSERT_EQ(wrapper->QueryInterface(IID_PPV_ARGS(apply.put())), S_OK);
    EXPECT_EQ(apply->Apply(7), S_OK);

    ComPtr<ICategorizeProperties> categories;
    ASSERT_EQ(wrapper->QueryInterface(__uuidof(ICategorizeProperties), reinterpret_cast<void**>(categories.put())),
              S_OK);
    PROPCAT category = 0;
    EXPECT_EQ(categories->MapPropertyToCategory(100, &category), S_OK);
    EXPECT_EQ(category, 31900);
    BSTR name = nullptr;
    EXPECT_EQ(categories->GetCategoryName(category, 0, &name), S_OK);
    EXPECT_STREQ(name, L"Constraints");
    SysFreeString(name);

    ComPtr<IPerPropertyBrowsing> browsing;
    ASSERT_EQ(wrapper->QueryInterface(IID_PPV_ARGS(browsing.put())), S_OK);
    BSTR shown = nullptr;
    EXPECT_EQ(browsing->GetDisplayString(50, &shown), S_OK);
    EXPECT_STREQ(shown, L"50");
    SysFreeString(shown);
    // Starts as something other than zero, so the comparison below proves that the page was
    // written although the call fails.
    CLSID page{1};
    EXPECT_EQ(browsing->MapPropertyToPage(50, &page), E_INVALIDARG);
    EXPECT_EQ(page, CLSID{});
    CALPOLESTR strings{};
    CADWORD cookies{};
    EXPECT_EQ(browsing->GetPredefinedStrings(3, &strings, &cookies), E_INVALIDARG);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(browsing->GetPredefinedValue(3, 4, &value), S_OK);
    EXPECT_EQ(V_I4(&value), 34);
    EXPECT_EQ(tool->calls, (std::vector<std::wstring>{L"apply 7", L"strings 3"}));

    // The same wrapper left without its tool answers no more.
    V_UNKNOWN(&target) = nullptr;
    // A null pointer is a valid Target: it takes the tool off the wrapper.
    ASSERT_EQ(wrapper->SetValueByName(L"Target", &target), S_OK);
    // An interface handed out earlier stays usable after the tool has gone. Its calls then fail
    // with E_FAIL instead of reaching the old tool.
    EXPECT_EQ(apply->Apply(7), E_FAIL);
    EXPECT_EQ(tool->calls, (std::vector<std::wstring>{L"apply 7", L"strings 3"})) << "nothing more reached it";
}

} // namespace
} // namespace kinovane::testing
