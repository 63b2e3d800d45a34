// Delivery of events to class and instance listeners: order, phases,
// handled and preventDefault, filter objects, registrations and the raisers.
#include "EventTestSupport.h"
#include "events/EventConnection.h"

namespace kinovane::testing {
namespace {

class EventDelivery : public EventTest {};

// A diamond: D derives from B and C, which both derive from A.
class DiamondDelivery : public EventDelivery {
protected:
    // Also called by the table tests, after TearDown, to give each case a fresh tree without the
    // listeners of the case before. The base fixture goes first, as the classes and the object are
    // made in its tree.
    void SetUp() override
    {
        EventDelivery::SetUp();
        a_ = DefineClass(L"A");
        b_ = DefineClass(L"B", {a_.Get()});
        c_ = DefineClass(L"C", {a_.Get()});
        d_ = DefineClass(L"D", {b_.Get(), c_.Get()});
        ASSERT_EQ(top_->GetClassByID(0, instance_.put()), S_OK);
        object_ = Create(folder_.Get(), L"d", d_.Get());
    }

    // Class listeners of the hierarchy, "Instance" and one on the object, all
    // in the source phase; `handler` marks the event handled.
    void ListenEverywhere(const std::wstring& handler)
    {
        const std::pair<IUserClass*, const wchar_t*> classes[] = {
            {d_.Get(), L"D"}, {b_.Get(), L"B"}, {c_.Get(), L"C"}, {a_.Get(), L"A"}, {instance_.Get(), L"I"}};
        for (auto [cls, tag] : classes)
            ListenToClass(cls, tag, eventRefresh, SOURCE_PHASE, HandledBy(tag, handler));
        Listen(object_.Get(), L"own", eventRefresh, SOURCE_PHASE, ltInstance, nullptr, HandledBy(L"own", handler));
    }

    static CTestListener::Action HandledBy(const std::wstring& tag, const std::wstring& handler)
    {
        // Both strings are copied into the lambda, since it is called after the arguments of this
        // function are gone. An empty handler equals no tag, so nobody handles the event.
        return [tag, handler](tagVornEvent& event) {
            if (tag == handler)
                event.handled = 1;
        };
    }

    ComPtr<IUserClass> a_, b_, c_, d_, instance_;
    ComPtr<IUserObject> object_;
};

// The walk is depth first: D, its first base B with A above it, then C with A once more, and
// "Instance" at the end. When A handles the event, its first visit already stops the walk, which
// gives D B A own. When "Instance" handles it no class is left to skip, so the string is the same
// as without a handler.
TEST_F(DiamondDelivery, ClassListenersFollowTheHierarchyThenTheObjectsOwn)
{
    struct Case {
        const wchar_t* handler;
        const wchar_t* heard;
    };
    const Case cases[] = {
        {L"", L"D B A C A I own"}, // a base reached twice is asked twice; "Instance" once, last
        {L"B", L"D B own"},        // handled ends the class walk, not the object's own listeners
        {L"A", L"D B A own"},      {L"I", L"D B A C A I own"}, {L"own", L"D B A C A I own"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        log_.Clear();
        ListenEverywhere(c.handler);
        ASSERT_EQ(object_->Refresh(0), S_OK);
        EXPECT_EQ(log_.Tags(), c.heard) << L"handled by " << c.handler;
    }
}

// Handled takes effect between classes, not between the listeners of one class. When D1 handles
// the event, D2 still hears it, B and A are skipped, and the object's own listener is asked as
// usual. When B handles it, only A drops out.
TEST_F(DiamondDelivery, EveryListenerOfTheClassThatHandledHearsTheEvent)
{
    struct Case {
        const wchar_t* handler;
        const wchar_t* heard;
    };
    // D1 and D2 listen on the same class; handled stops at the next class only.
    const Case cases[] = {
        {L"D1", L"D1 D2 own"},
        {L"D2", L"D1 D2 own"},
        {L"B", L"D1 D2 B own"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        log_.Clear();
        for (const wchar_t* tag : {L"D1", L"D2"})
            ListenToClass(d_.Get(), tag, eventRefresh, SOURCE_PHASE, HandledBy(tag, c.handler));
        ListenToClass(b_.Get(), L"B", eventRefresh, SOURCE_PHASE, HandledBy(L"B", c.handler));
        ListenToClass(a_.Get(), L"A", eventRefresh, SOURCE_PHASE);
        Listen(object_.Get(), L"own", eventRefresh, SOURCE_PHASE);
        ASSERT_EQ(object_->Refresh(0), S_OK);
        EXPECT_EQ(log_.Tags(), c.heard) << L"handled by " << c.handler;
    }
}

// D handles the event at the object itself. Were the mark carried along, the folder's class
// listener would be skipped; instead Node is heard before the folder's own listener, and heard[1],
// the record Node got, shows handled back at 0.
TEST_F(DiamondDelivery, HandledStartsAgainAtEveryObject)
{
    ListenToClass(d_.Get(), L"D", eventRefresh, SOURCE_PHASE, [](tagVornEvent& e) { e.handled = 1; });
    Listen(folder_.Get(), L"folder", eventRefresh, BUBBLE_PHASE);
    ListenToClass(node_.Get(), L"Node", eventRefresh, BUBBLE_PHASE);
    ASSERT_EQ(object_->Refresh(0), S_OK);
    EXPECT_EQ(log_.Tags(), L"D Node folder");
    EXPECT_EQ(log_.heard[1].handled, 0);
}

// Each case raises one refresh on the folder and one on its child, so the folder's listener meets
// the first as its own event and the second as one bubbling up, marked ^ in the log. A phase mask
// of 0 still registers, as StopListening succeeds, but hears neither.
TEST_F(EventDelivery, PhaseMaskSelectsOwnEventsAndThoseBubblingUp)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    struct Case {
        DWORD mask;
        const wchar_t* heard;
    };
    const Case cases[] = {
        {SOURCE_PHASE, L"refresh(folder)"},
        {BUBBLE_PHASE, L"refresh(child)^"},
        {SOURCE_PHASE | BUBBLE_PHASE, L"refresh(folder) refresh(child)^"},
        {0, L""},
    };
    for (const Case& c : cases) {
        log_.Clear();
        const DWORD cookie = Listen(folder_.Get(), L"folder", eventRefresh, c.mask);
        folder_->Refresh(0);
        child->Refresh(0);
        EXPECT_EQ(log_.Events(), c.heard) << "mask " << c.mask;
        ASSERT_EQ(folder_->StopListening(cookie), S_OK);
    }
}

// For a refresh, the folder and the root ask only their own classes, and Bone is not among them. A
// property change is filtered, so Bone is asked at both places, giving two entries. The child's
// own source phase adds none because the mask holds only BUBBLE_PHASE.
TEST_F(EventDelivery, AncestorsAskTheSourceClassOnlyForFilteredEvents)
{
    auto bone = DefineClass(L"Bone");
    auto child = Create(folder_.Get(), L"child", bone.Get());
    auto length = CreateProperty(L"length");
    ListenToClass(bone.Get(), L"Bone", eventRefresh | eventProperty, BUBBLE_PHASE);

    child->Refresh(0);
    EXPECT_EQ(log_.Events(), L"") << "the folder and the root ask their own classes";
    ASSERT_EQ(child->FirePropertyChange(length.property.Get(), nullptr, nullptr, FALSE), S_OK);
    EXPECT_EQ(log_.Events(), L"prop(child)^ prop(child)^") << "the source's class at the folder and the root";
}

// Registrations are heard in the order they were made, whichever of them
// ended before: the first, one in the middle or the last.
TEST_F(EventDelivery, ListenersHearInTheOrderTheyRegisteredWhicheverStopped)
{
    auto object = Create(folder_.Get(), L"o", node_.Get());
    const auto listen = [&](const wchar_t* tag) { return Listen(object.Get(), tag, eventRefresh, SOURCE_PHASE); };
    const auto heard = [&] {
        log_.heard.clear();
        EXPECT_EQ(object->Refresh(0), S_OK);
        return log_.Tags();
    };
    const DWORD a = listen(L"a"), b = listen(L"b"), c = listen(L"c");
    EXPECT_EQ(heard(), L"a b c");
    ASSERT_EQ(object->StopListening(c), S_OK);
    const DWORD d = listen(L"d");
    EXPECT_EQ(heard(), L"a b d") << "after the last stopped";
    ASSERT_EQ(object->StopListening(b), S_OK);
    // A new registration goes to the end and does not fill the place of one that stopped: e is
    // heard after d, not where b was.
    listen(L"e");
    EXPECT_EQ(heard(), L"a d e") << "after one in the middle stopped";
    ASSERT_EQ(object->StopListening(a), S_OK);
    ASSERT_EQ(object->StopListening(d), S_OK);
    listen(L"f");
    EXPECT_EQ(heard(), L"e f") << "after the first stopped";
}

// The filter is width, so the change of width passes and the change of height is dropped. The
// insert passes too, as a filter object bears only on filtered events; it comes from inner, a
// child of the target, hence the ^.
TEST_F(EventDelivery, FilterObjectSelectsFilteredEventsOnly)
{
    auto width = CreateProperty(L"width");
    auto height = CreateProperty(L"height");
    auto target = Create(folder_.Get(), L"target", node_.Get());
    Listen(target.Get(), L"width", eventProperty | eventInsert, SOURCE_PHASE | BUBBLE_PHASE, ltInstance,
           width.object.Get(), [](tagVornEvent& e) {
               if (e.type == eventProperty) {
                   EXPECT_STREQ(e.prop.Name, L"width");
               }
           });

    VARIANT newValue;
    V_VT(&newValue) = VT_I4;
    V_I4(&newValue) = 7;
    ASSERT_EQ(target->FirePropertyChange(width.property.Get(), &newValue, nullptr, FALSE), S_OK);
    ASSERT_EQ(target->FirePropertyChange(height.property.Get(), &newValue, nullptr, FALSE), S_OK);
    Create(target.Get(), L"inner", node_.Get());
    EXPECT_EQ(log_.Events(), L"prop(target) insert(inner)^");

    // Two different refusals: a null property is an invalid argument, while a property that was
    // taken out of the tree gives E_FAIL.
    EXPECT_EQ(target->FirePropertyChange(nullptr, nullptr, nullptr, FALSE), E_INVALIDARG);
    ASSERT_EQ(folder_->RemoveChild(height.object.Get()), S_OK);
    EXPECT_EQ(target->FirePropertyChange(height.property.Get(), nullptr, nullptr, FALSE), E_FAIL)
        << "a property that left the tree";
}

TEST_F(EventDelivery, ListenRefusals)
{
    auto listener = MakeListener(L"x");
    const DWORD all = DWORD(eventAll);
    DWORD cookie = 7;
    struct Case {
        const char* what;
        IUserObject* on;
        IKinovaneEvents* listener;
        DWORD events;
        eListenerType type;
        IUserObject* filter;
        HRESULT expected;
    };
    ComPtr<IUserObject> nodeClass = ClassObject(node_.Get());
    auto child = Create(folder_.Get(), L"child", node_.Get());
    auto gone = Create(folder_.Get(), L"gone", node_.Get());
    // The reference in gone keeps the object alive, so its case tests membership in the tree and
    // not a dangling pointer.
    ASSERT_EQ(folder_->RemoveChild(gone.Get()), S_OK);
    const Case cases[] = {
        {"null listener", folder_.Get(), nullptr, all, ltInstance, nullptr, E_INVALIDARG},
        {"empty mask", folder_.Get(), listener.Get(), 0, ltInstance, nullptr, E_INVALIDARG},
        {"class listener on an object", folder_.Get(), listener.Get(), all, ltClass, nullptr, E_INVALIDARG},
        {"removed filter object", folder_.Get(), listener.Get(), all, ltInstance, gone.Get(), E_INVALIDARG},
        {"class listener on a class", nodeClass.Get(), listener.Get(), all, ltClass, nullptr, S_OK},
        {"filter object of this root", folder_.Get(), listener.Get(), all, ltInstance, child.Get(), S_OK},
    };
    for (const Case& c : cases) {
        // Preset to a value other than 0: a refusal must set the cookie to 0, and one that left it
        // alone would show up as 7.
        cookie = 7;
        EXPECT_EQ(c.on->Listen(c.listener, c.events, 3, c.type, c.filter, &cookie), c.expected) << c.what;
        EXPECT_EQ(cookie != 0, SUCCEEDED(c.expected)) << c.what;
    }
}

// The child fails to stop the folder's registration and leaves it intact, so the folder can still
// stop it once; the second try finds nothing. Only b is left for the refresh.
TEST_F(EventDelivery, CookiesBelongToTheObjectTheyWereObtainedOn)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    const DWORD first = Listen(folder_.Get(), L"a");
    const DWORD second = Listen(folder_.Get(), L"b");
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(child->StopListening(first), E_FAIL);
    EXPECT_EQ(folder_->StopListening(first), S_OK);
    EXPECT_EQ(folder_->StopListening(first), E_FAIL);
    folder_->Refresh(0);
    EXPECT_EQ(log_.Tags(), L"b");
}

// The source's listeners are collected before the first is called. First stops late and removes
// victim, and the folder hears that removal at once, inside the delivery of the refresh. Late is
// then called in spite of being stopped, and the refresh still bubbles to the folder although
// victim has left it.
TEST_F(EventDelivery, ListenerMayUnlistenAndRemoveDuringDelivery)
{
    auto victim = Create(folder_.Get(), L"victim", node_.Get());
    auto listener = MakeListener(L"late");
    DWORD lateCookie = 0;
    const ULONG listenerReferences = RefCount(listener.Get());
    Listen(victim.Get(), L"first", eventRefresh, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent&) {
        // Already collected for this delivery: still called this time.
        EXPECT_EQ(victim->StopListening(lateCookie), S_OK);
        EXPECT_EQ(folder_->RemoveChild(victim.Get()), S_OK);
    });
    // Must come after first is registered: late has to be still waiting when first stops it. The
    // lambda holds lateCookie by reference and so sees the value stored here.
    ASSERT_EQ(victim->Listen(listener.Get(), eventRefresh, SOURCE_PHASE, ltInstance, nullptr, &lateCookie), S_OK);
    Listen(folder_.Get(), L"folder", eventRefresh | eventRemove, BUBBLE_PHASE);

    ASSERT_EQ(victim->Refresh(0), S_OK);
    EXPECT_EQ(log_.Tags(), L"first folder late folder") << log_.Events();
    EXPECT_EQ(log_.Events(), L"refresh(victim) remove(victim)^ refresh(victim) refresh(victim)^");
    EXPECT_FALSE(IsLinked(victim.Get()));
    EXPECT_EQ(RefCount(listener.Get()), listenerReferences) << "the stopped registration let go of its listener";
    log_.Clear();
    EXPECT_EQ(victim->Refresh(0), E_FAIL) << "a removed object raises nothing";
    EXPECT_EQ(log_.Tags(), L"");
}

// The raisers answer S_OK when a listener prevented the default and E_FAIL when none did. Unlike
// handled, preventDefault is kept from object to object: the child sets it in the source phase,
// and the record the folder gets, heard[1], already has it at 1.
TEST_F(EventDelivery, PreventDefaultSurvivesTheBubblePhase)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(root_.As(&raiser), S_OK);
    EXPECT_EQ(raiser->FireDblClick(child.Get(), 1), E_FAIL) << "nobody prevented it";

    Listen(child.Get(), L"child", eventDblClick | eventDropEffect, SOURCE_PHASE, ltInstance, nullptr,
           [](tagVornEvent& e) {
               e.preventDefault = 1;
               if (e.type == eventDropEffect)
                   e.dropEffect.effect = 2;
           });
    Listen(folder_.Get(), L"folder", eventDblClick, BUBBLE_PHASE);
    EXPECT_EQ(raiser->FireDblClick(child.Get(), 1), S_OK);
    ASSERT_EQ(log_.heard.size(), 2u);
    EXPECT_EQ(log_.heard[1].preventDefault, 1);

    // The start value of 99 shows that the 2 is written by the call.
    DWORD effect = 99;
    EXPECT_EQ(raiser->FireDropEffect(child.Get(), folder_.Get(), MK_LBUTTON, &effect), S_OK);
    EXPECT_EQ(effect, 2u);
    EXPECT_EQ(raiser->FireDropEffect(child.Get(), folder_.Get(), 0, nullptr), E_POINTER);
}

TEST_F(EventDelivery, CallerBuiltEventsAreCheckedAndDelivered)
{
    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(root_.As(&raiser), S_OK);
    Listen(folder_.Get(), L"folder", eventBeginEdit);
    tagVornEvent event{};
    event.size = sizeof(tagVornEvent);
    event.type = eventBeginEdit;
    event.preventDefault = 1; // left over by the caller: not an answer
    EXPECT_EQ(raiser->FireEvent(folder_.Get(), &event), E_FAIL);
    EXPECT_EQ(log_.Events(), L"beginEdit(folder)");

    // A wrong size and a null record are both refused before any listener is called, which is why
    // the count of heard events stays at 1.
    event.size = 68; // a record of another layout
    EXPECT_EQ(raiser->FireEvent(folder_.Get(), &event), E_INVALIDARG);
    EXPECT_EQ(raiser->FireEvent(folder_.Get(), nullptr), E_POINTER);
    EXPECT_EQ(log_.heard.size(), 1u);
}

// The old parent's chain goes first, then whatever the new parent's chain adds. From left to right
// these are left, folder, Root and right, folder, Root; folder and Root were already told, so only
// right follows. Within one parent both chains are equal and the second adds nothing.
TEST_F(EventDelivery, MovesBubbleAlongBothParentChainsOnce)
{
    auto left = Create(folder_.Get(), L"left", node_.Get());
    auto right = Create(folder_.Get(), L"right", node_.Get());
    auto moved = Create(left.Get(), L"moved", node_.Get());
    auto sibling = Create(right.Get(), L"sibling", node_.Get());
    for (IUserObject* watcher : {top_.Get(), folder_.Get(), left.Get(), right.Get()})
        Listen(watcher, NameOf(watcher), eventMove, BUBBLE_PHASE);
    std::wstring places;
    Listen(moved.Get(), L"moved", eventMove, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent& e) {
        // Null becomes a dash: after a move to the end there is no next sibling, which gives
        // right>right.- below.
        auto name = [](IUserObject* o) { return o ? NameOf(o) : std::wstring(L"-"); };
        places = name(e.move.oldParent) + L">" + name(e.move.newParent) + L"." + name(e.move.newNext);
    });

    ASSERT_EQ(right->MoveChild(moved.Get(), sibling.Get()), S_OK);
    EXPECT_EQ(log_.Tags(), L"moved left folder Root right");
    EXPECT_EQ(places, L"left>right.sibling");
    log_.Clear();
    ASSERT_EQ(right->MoveChild(moved.Get(), nullptr), S_OK);
    EXPECT_EQ(log_.Tags(), L"moved right folder Root") << "a move within one parent";
    EXPECT_EQ(places, L"right>right.-");
}

// The class listener answers 42 and prevents the default for gets and sets, whatever the property.
// The instance listener is narrowed twice, to gets and to width, so it joins in only for the first
// of the three cases.
TEST_F(EventDelivery, ValueRequestsAndMethodCallsAreFilteredAndPreventable)
{
    auto bone = DefineClass(L"Bone");
    auto importer = DefineClass(L"Importer");
    auto child = Create(folder_.Get(), L"child", bone.Get());
    auto width = CreateProperty(L"width").object;
    auto height = CreateProperty(L"height").object;
    auto method = Create(folder_.Get(), L"Import", node_.Get());
    ListenToClass(bone.Get(), L"Bone", eventGetValue | eventSetValue, SOURCE_PHASE, [](tagVornEvent& e) {
        VARIANT* value = e.type == eventGetValue ? e.get.value : e.set.value;
        V_VT(value) = VT_I4;
        V_I4(value) = 42;
        e.preventDefault = 1;
    });
    Listen(child.Get(), L"width only", eventGetValue, SOURCE_PHASE, ltInstance, width.Get());
    // Assigns the answer on each call: 0 at the object, 1 at the folder and the root. The last
    // call decides, so prevented comes out true.
    ListenToClass(importer.Get(), L"Importer", eventMethodCall, SOURCE_PHASE | BUBBLE_PHASE,
                  [](tagVornEvent& e) { e.preventDefault = e.phase == BUBBLE_PHASE; });

    struct Case {
        const char* what;
        tagVornEventType type;
        IUserObject* property;
        const wchar_t* heard;
    };
    const Case cases[] = {
        {"get width", eventGetValue, width.Get(), L"Bone width only"},
        {"get height", eventGetValue, height.Get(), L"Bone"},
        {"set width", eventSetValue, width.Get(), L"Bone"},
    };
    for (const Case& c : cases) {
        log_.Clear();
        VARIANT value;
        VariantInit(&value);
        bool prevented = false;
        auto raise = c.type == eventGetValue ? &CUserClassRoot::FireGetValue : &CUserClassRoot::FireSetValue;
        EXPECT_EQ((rootRecord_->*raise)(Record(child.Get()), Record(c.property), L"w", &value, &prevented), S_OK);
        EXPECT_TRUE(prevented) << c.what;
        EXPECT_EQ(V_I4(&value), 42) << c.what;
        EXPECT_EQ(log_.Tags(), c.heard) << c.what;
    }

    log_.Clear();
    bool prevented = true;
    // Importer is not the child's class; it is passed in as the class to ask. Its listener is
    // therefore called three times, at the child, the folder and the root.
    ASSERT_EQ(rootRecord_->FireMethodCall(Record(child.Get()), Record(importer.Get()), Record(method.Get()), L"Import",
                                          nullptr, 0, nullptr, 0, &prevented),
              S_OK);
    EXPECT_EQ(log_.Events(), L"call(child) call(child)^ call(child)^")
        << "the given class is asked at the object and at each ancestor";
    EXPECT_TRUE(prevented);
    // The flag is still true from the call before, so the final check shows that a refused call,
    // here one without a method, also clears it.
    EXPECT_EQ(rootRecord_->FireMethodCall(Record(child.Get()), Record(importer.Get()), nullptr, L"Import", nullptr, 0,
                                          nullptr, 0, &prevented),
              E_FAIL);
    EXPECT_FALSE(prevented);
}

// A method call is answered by the listeners registered for that method:
// the first of them to fail makes the call fail, while listeners of every
// method, or of another one, only look on. All of them are asked.
TEST_F(EventDelivery, MethodCallsFailWithTheFirstFailureOfTheMethodsOwnListeners)
{
    auto importer = DefineClass(L"Importer");
    const ComPtr<IUserObject> cls = ClassObject(importer.Get());
    ComPtr<IUserObject> import, settings;
    ASSERT_EQ(cls->CreateChildByID(L"Import", kClassMethod, nullptr, import.put()), S_OK);
    ASSERT_EQ(cls->CreateChildByID(L"GetSettings", kClassMethod, nullptr, settings.put()), S_OK);
    auto object = Create(folder_.Get(), L"object", importer.Get());

    struct Listener {
        const wchar_t* tag;
        IUserObject* filter; // null: every method of the class
        HRESULT answer;
    };
    struct Case {
        const char* what;
        std::vector<Listener> listeners;
        HRESULT result;
        const wchar_t* heard;
    };
    // With two failures E_ACCESSDENIED comes first and E_FAIL does not replace it, yet second is
    // heard. After a success the later E_FAIL is still returned, so S_OK decides nothing. A
    // listener without a filter is heard but its failure is ignored; one filtered to GetSettings
    // is not even called.
    const Case cases[] = {
        {"no listener", {}, S_OK, L""},
        {"its listener succeeds", {{L"own", import.Get(), S_OK}}, S_OK, L"own"},
        {"its listener fails", {{L"own", import.Get(), E_INVALIDARG}}, E_INVALIDARG, L"own"},
        {"the first failure wins",
         {{L"first", import.Get(), E_ACCESSDENIED}, {L"second", import.Get(), E_FAIL}},
         E_ACCESSDENIED,
         L"first second"},
        {"a failure after a success",
         {{L"first", import.Get(), S_OK}, {L"second", import.Get(), E_FAIL}},
         E_FAIL,
         L"first second"},
        {"a listener of every method fails",
         {{L"all", nullptr, E_FAIL}, {L"own", import.Get(), S_OK}},
         S_OK,
         L"all own"},
        {"a listener of another method fails", {{L"other", settings.Get(), E_FAIL}}, S_OK, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.Clear();
        std::vector<DWORD> cookies;
        for (const Listener& l : c.listeners) {
            auto listener = MakeListener(l.tag);
            listener->answer = l.answer;
            DWORD cookie = 0;
            ASSERT_EQ(cls->Listen(listener.Get(), eventMethodCall, SOURCE_PHASE, ltClass, l.filter, &cookie), S_OK);
            cookies.push_back(cookie);
        }
        EXPECT_EQ(object->InvokeMethod(L"Import", nullptr, 0, nullptr, 0), c.result);
        EXPECT_EQ(log_.Tags(), c.heard);
        // The class lasts through the whole table, so registrations of one case would otherwise be
        // heard in the next.
        for (DWORD cookie : cookies)
            ASSERT_EQ(cls->StopListening(cookie), S_OK);
    }
}

// The text "12" and the number 3.0 both arrive as VT_I4, and the label between the two parameters
// uses up no value. Since no listener prevents the event, the sender's default handling runs after
// it.
TEST_F(EventDelivery, CustomEventsConvertTheirParameters)
{
    // The ID 4 is what RaiseCustomEvent compares the class of each child with; under another ID
    // these members would take no values.
    auto parameter = DefineNativeClass(L"Parameter", &CTestProperty::Make, 4);
    auto sender = Create(folder_.Get(), L"sender", native_.Get());
    auto event = Create(folder_.Get(), L"Ping", native_.Get());
    Create(event.Get(), L"first", parameter.Get());
    Create(event.Get(), L"label", node_.Get()); // not a parameter
    Create(event.Get(), L"second", parameter.Get());
    std::vector<VARTYPE> seen;
    Listen(sender.Get(), L"sender", eventCustom, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent& e) {
        EXPECT_STREQ(e.custom.Name, L"Ping");
        EXPECT_EQ(e.custom.eventObj, event.Get());
        for (LONG i = 0; i < e.custom.numParams; ++i)
            seen.push_back(V_VT(&e.custom.paramValues[i]));
    });

    VARIANT params[3];
    V_VT(&params[0]) = VT_BSTR;
    V_BSTR(&params[0]) = SysAllocString(L"12");
    V_VT(&params[1]) = VT_R8;
    V_R8(&params[1]) = 3.0;
    V_VT(&params[2]) = VT_I2;
    V_I2(&params[2]) = 5;
    ASSERT_EQ(sender->FireCustomEvent(event.Get(), params, 3), S_OK);
    EXPECT_EQ(seen, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_EMPTY})) << "beyond the parameters values stay empty";
    EXPECT_EQ(log_.Lines(), L"sender:custom default(sender.Ping@Ping)");

    log_.Clear();
    // The old string is freed before its pointer is overwritten. The new one cannot be converted
    // to a number, so the call ends before any listener or the default handling is reached.
    SysFreeString(V_BSTR(&params[0]));
    V_BSTR(&params[0]) = SysAllocString(L"twelve");
    EXPECT_EQ(sender->FireCustomEvent(event.Get(), params, 3), E_INVALIDARG);
    EXPECT_EQ(log_.Lines(), L"") << "a parameter that cannot be converted raises nothing";
    VariantClear(&params[0]);

    EXPECT_EQ(sender->FireCustomEvent(nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(sender->FireCustomEvent(event.Get(), nullptr, 2), E_INVALIDARG);
    EXPECT_EQ(sender->FireCustomEventByName(L"NoSuchEvent", nullptr, 0), E_FAIL);
}

// The folder prevents the default, so the log shows whether the event got there. With propagate
// TRUE it does, and the default handling is left out; with FALSE the event stops at the sender and
// the default runs. Both return S_OK, since the result only says that the event was raised. While
// blocked, not even the default runs.
TEST_F(EventDelivery, CustomEventsBubbleWhenTheyPropagate)
{
    auto sender = Create(folder_.Get(), L"sender", native_.Get());
    auto event = Create(folder_.Get(), L"Ping", native_.Get());
    Listen(sender.Get(), L"sender", eventCustom);
    Listen(folder_.Get(), L"folder", eventCustom, BUBBLE_PHASE, ltInstance, nullptr,
           [](tagVornEvent& e) { e.preventDefault = 1; });
    auto* eventRecord = static_cast<CTestNativeObject*>(Record(event.Get()));

    struct Case {
        BOOL propagate;
        bool blocked;
        HRESULT result;
        const wchar_t* lines;
    };
    const Case cases[] = {
        {TRUE, false, S_OK, L"sender:custom folder:custom"},
        {FALSE, false, S_OK, L"sender:custom default(sender.Ping@Ping)"},
        {TRUE, true, E_FAIL, L""},
    };
    for (const Case& c : cases) {
        log_.Clear();
        eventRecord->propagate = c.propagate;
        if (c.blocked)
            root_->BlockEvents(TRUE);
        EXPECT_EQ(sender->FireCustomEvent(event.Get(), nullptr, 0), c.result);
        if (c.blocked)
            root_->BlockEvents(FALSE);
        EXPECT_EQ(log_.Lines(), c.lines) << "propagate " << c.propagate << " blocked " << c.blocked;
    }
}

// Each drawn object gives render, its draw, its children and then post, so the post entries come
// in reverse: leaf, shown, scene. The stopper prevents only the drawing of shown itself; leaf and
// the post event of shown still come. Hidden is left out with its own events and everything below
// it. The folder listens for the bubble phase and is not in the log, so these events do not
// bubble.
TEST_F(EventDelivery, RenderWalkSkipsStopRenderSubtreesAndPreventedDrawing)
{
    auto scene = Create(folder_.Get(), L"scene", native_.Get());
    auto shown = Create(scene.Get(), L"shown", native_.Get());
    auto leaf = Create(shown.Get(), L"leaf", native_.Get());
    auto hidden = Create(scene.Get(), L"hidden", native_.Get());
    auto below = Create(hidden.Get(), L"below", native_.Get());
    for (IUserObject* o : {scene.Get(), shown.Get(), leaf.Get(), hidden.Get(), below.Get()}) {
        // All five get the render flag, so hidden and below are missing only because of the stop
        // flag set later.
        o->SetFlags(kFlagRender, kFlagRender);
        Listen(o, NameOf(o), eventRender | eventPostRender, SOURCE_PHASE, ltInstance, nullptr, [](tagVornEvent& e) {
            EXPECT_EQ(e.canPreventDefault, 1);
            EXPECT_EQ(e.Render.pane, 2);
        });
    }
    hidden->SetFlags(kFlagStopRender, kFlagStopRender);
    Listen(shown.Get(), L"stopper", eventRender, SOURCE_PHASE, ltInstance, nullptr,
           [](tagVornEvent& e) { e.preventDefault = 1; });
    Listen(folder_.Get(), L"folder", eventRender | eventPostRender, BUBBLE_PHASE);

    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(root_.As(&raiser), S_OK);
    ASSERT_EQ(raiser->FireRender(nullptr, nullptr, 2, 0), S_OK);
    EXPECT_EQ(log_.Lines(),
              L"scene:render draw(scene) shown:render stopper:render leaf:render draw(leaf) leaf:post shown:post "
              L"scene:post");
}

// Notice 7 reaches both sinks; after first is unadvised, 8 reaches second alone; 9 comes while
// events are blocked and is refused.
TEST_F(EventDelivery, ConnectionPointsTellAdvisedSinks)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(child.As(&container), S_OK);
    ComPtr<IConnectionPoint> point, again;
    EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.put()), S_OK);
    // The root's table keeps the point after the first request, so the second one finds it instead
    // of making another.
    EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, again.put()), S_OK);
    EXPECT_EQ(point.Get(), again.Get());
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, again.put()), E_FAIL);
    EXPECT_EQ(again, nullptr);

    ComPtr<CTestSink> first, second;
    first.Attach(new CTestSink(log_, L"first"));
    second.Attach(new CTestSink(log_, L"second"));
    DWORD firstCookie = 0, secondCookie = 0, refused = 0;
    ASSERT_EQ(point->Advise(first.Get(), &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &secondCookie), S_OK);
    EXPECT_EQ(firstCookie, 1u);
    EXPECT_EQ(secondCookie, 2u);
    EXPECT_EQ(point->Advise(MakeListener(L"not a sink").Get(), &refused), E_NOINTERFACE);
    EXPECT_EQ(point->Advise(nullptr, &refused), E_POINTER);

    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(root_.As(&raiser), S_OK);
    ASSERT_EQ(raiser->NotifyPropertyChanged(child.Get(), 7), S_OK);
    ASSERT_EQ(point->Unadvise(firstCookie), S_OK);
    EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION) << "a cookie names its sink once";
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(raiser->NotifyPropertyChanged(child.Get(), 8), S_OK);
    root_->BlockEvents(TRUE);
    EXPECT_EQ(raiser->NotifyPropertyChanged(child.Get(), 9), E_FAIL);
    root_->BlockEvents(FALSE);
    EXPECT_EQ(log_.Lines(), L"first(7) second(7) second(8)");

    // Each point fetched carries a reference for the caller, released here so that counting leaves
    // the points as they were.
    auto pointCount = [&] {
        ComPtr<IEnumConnectionPoints> points;
        EXPECT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
        IConnectionPoint* items[4] = {};
        ULONG fetched = 0;
        points->Next(4, items, &fetched);
        for (ULONG i = 0; i < fetched; ++i)
            items[i]->Release();
        return fetched;
    };
    EXPECT_EQ(pointCount(), 1u);
    // The last sink goes, and Unadvise takes the point out of the table. The test's own reference
    // keeps the object itself alive, although the root no longer lists it.
    ASSERT_EQ(point->Unadvise(secondCookie), S_OK);
    EXPECT_EQ(pointCount(), 0u) << "a point without sinks is dropped";
}

// The inner block ends both connections. The accepted one stops listening, so the second refresh
// is not heard; the refused one has cookie 0 and stops nothing. The listener's count returns to
// its earlier value, so neither keeps a reference.
TEST_F(EventDelivery, EventConnectionStopsListeningWhenDestroyed)
{
    auto listener = MakeListener(L"connected");
    const ULONG before = RefCount(listener.Get());
    {
        CEventConnection connection(folder_.Get(), listener.Get(), eventRefresh, SOURCE_PHASE, nullptr, ltInstance);
        EXPECT_EQ(connection.Result(), S_OK);
        EXPECT_NE(connection.Cookie(), 0u);
        folder_->Refresh(0);
        CEventConnection refused(folder_.Get(), listener.Get(), eventRefresh, SOURCE_PHASE, nullptr, ltClass);
        EXPECT_EQ(refused.Result(), E_INVALIDARG);
        EXPECT_EQ(refused.Cookie(), 0u);
    }
    folder_->Refresh(0);
    EXPECT_EQ(log_.Tags(), L"connected");
    EXPECT_EQ(RefCount(listener.Get()), before);
}

} // namespace
} // namespace kinovane::testing
