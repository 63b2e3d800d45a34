// Recording and blocking: what creation and removal announce and when, and
// how recorded events, undo requests and removals come out at the end.
#include "EventTestSupport.h"

namespace kinovane::testing {
namespace {

// Checks what a root does with events, undo requests and removals while it records or blocks, by
// comparing one shared log with the expected order. Listeners and the undo handler both write to
// that log, so the place of an undo step among the events can be tested. The tests make changes
// between paired RecordEvents or BlockEvents calls, then look at the log, the links in the tree
// and the reference counts. The helpers here add notes on object lifetimes and filter the log down
// to such notes.
class EventRecording : public EventTest {
protected:
    // Notes every creation and removal event under the folder with whether
    // the object was still linked into the tree at that moment.
    void WatchLifetimes()
    {
        Listen(folder_.Get(), L"folder", eventConstructor | eventDestructor | eventInsert | eventRemove, 3, ltInstance,
               nullptr, [this](tagVornEvent& e) {
                   ComPtr<IUserObject> found;
                   // Being linked is not enough: the object must also be found by its ID while the
                   // listener runs, otherwise the note gets the "!unlinked" suffix and the
                   // expected text no longer matches.
                   const bool registered = top_->GetObjectByID(IdOf(e.obj), found.put()) == S_OK;
                   log_.Note(std::wstring(EventName(e.type)) + L"(" + NameOf(e.obj) + L")" +
                             (IsLinked(e.obj) && registered ? L"" : L"!unlinked"));
               });
    }

    // Everything but the listener's own "tag:kind" lines.
    std::wstring Noted() const
    {
        std::wstring joined;
        // The colon is what tells the two kinds of line apart: "folder:remove" is dropped and
        // "remove(p)" stays. A note that is to be compared through this method must therefore
        // contain no colon.
        for (const std::wstring& line : log_.lines)
            if (line.find(L':') == std::wstring::npos)
                joined += (joined.empty() ? L"" : L" ") + line;
        return joined;
    }
};

TEST_F(EventRecording, CreationAndRemovalAreAnnouncedWhileLinkedAndUnlinkedAfter)
{
    SetUndoHandler();
    WatchLifetimes();
    auto parent = Create(folder_.Get(), L"p", node_.Get());
    auto c1 = Create(parent.Get(), L"c1", node_.Get());
    Create(c1.Get(), L"g1", node_.Get());
    Create(parent.Get(), L"c2", node_.Get());
    // For each object the undo note comes first, then the constructor event, then the insert
    // event. No entry has the "!unlinked" suffix, so each event found its object linked and
    // registered.
    EXPECT_EQ(Noted(), L"create(p) ctor(p) insert(p) create(c1) ctor(c1) insert(c1) create(g1) ctor(g1) insert(g1) "
                       L"create(c2) ctor(c2) insert(c2)")
        << "the creation unit before the constructor event";

    log_.Clear();
    // Read before the removal, for the comparison with the ID of the next object at the end of the
    // test.
    const DWORD parentID = IdOf(parent.Get());
    ASSERT_EQ(folder_->RemoveChild(parent.Get()), S_OK);
    // The order is the reverse of creation: c2 goes before g1 although g1 lies deeper, and g1 goes
    // before its parent c1. Only the removed root of the subtree gets an undo note and a remove
    // event, and that event still finds it linked.
    EXPECT_EQ(Noted(), L"dtor(c2) dtor(g1) dtor(c1) dtor(p) removal(p) remove(p)")
        << "descendants deepest first, the removal unit after the object's destructor";
    EXPECT_FALSE(IsLinked(parent.Get()));
    // The ID is free again as soon as the object is removed: the new object gets it although the
    // test still holds a reference to the old one.
    EXPECT_EQ(IdOf(Create(folder_.Get(), L"next", node_.Get()).Get()), parentID);
}

TEST_F(EventRecording, NestedRecordingsDeliverOnceInOrderAtTheOutermostEnd)
{
    auto a = Create(folder_.Get(), L"a", node_.Get());
    auto b = Create(folder_.Get(), L"b", node_.Get());
    auto c = Create(folder_.Get(), L"c", node_.Get());
    Listen(b.Get(), L"b", eventRefresh);
    // Raised during the replay, after recording ended: delivered at once, before c's.
    Listen(a.Get(), L"a", eventRefresh, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent&) { b->Refresh(0); });
    Listen(c.Get(), L"c", eventRefresh);

    // The depth runs 1, 2, 1, 0 through the four calls below. Only the step to 0 takes the
    // recorder from the root and replays it, with a's refresh first and c's second.
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    EXPECT_EQ(a->Refresh(0), S_OK);
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    EXPECT_EQ(c->Refresh(0), S_OK);
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    EXPECT_EQ(log_.Tags(), L"") << "nothing at the inner end";
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    // The replay starts with the depth already at 0, so the refresh that a's listener raises on b
    // finds no active recorder and does not go behind c's entry.
    EXPECT_EQ(log_.Tags(), L"a b c");
    // With the depth at 0 the call returns before it leaves the tree lock, so an unmatched end
    // cannot release a lock level that belongs to somebody else.
    EXPECT_EQ(root_->RecordEvents(FALSE), S_FALSE) << "an end without a start changes nothing";
}

TEST_F(EventRecording, RecordedPropertyChangeComesBeforeALaterRemoval)
{
    SetUndoHandler();
    auto target = Create(folder_.Get(), L"target", node_.Get());
    auto width = CreateProperty(L"width");
    WatchLifetimes();
    Listen(folder_.Get(), L"folder", eventProperty, BUBBLE_PHASE, ltInstance, nullptr, [&](tagVornEvent& e) {
        log_.Note(L"prop(" + NameOf(e.obj) + L"=" + std::to_wstring(V_I4(e.prop.newValue)) + L")" +
                  (IsLinked(e.obj) ? L"" : L"!unlinked"));
    });
    // Drops the notes from creating the target and the property, so that the log holds only what
    // the recording produces.
    log_.Clear();

    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = 5;
    ASSERT_EQ(target->FirePropertyChange(width.property.Get(), &value, nullptr, TRUE), S_OK);
    V_I4(&value) = 6; // the caller's value changes: the recorded copy does not
    ASSERT_EQ(folder_->RemoveChild(target.Get()), S_OK);
    // The detach step is itself an entry in the queue, so RemoveChild can return S_OK while the
    // object is still linked.
    EXPECT_TRUE(IsLinked(target.Get())) << "the removal waits for its turn";
    EXPECT_EQ(Noted(), L"");
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    // The value is 5, not 6, which shows the copy. The missing "!unlinked" suffix shows that the
    // detach step ran after the remove event.
    EXPECT_EQ(Noted(), L"property(target.width) prop(target=5) dtor(target) removal(target) remove(target)");
    EXPECT_FALSE(IsLinked(target.Get()));
}

TEST_F(EventRecording, EndingARecordingWhileBlockedStillDetachesRemovedObjects)
{
    struct Case {
        const char* what;
        bool blockFirst;
        bool handlerHonoursPrevention;
        const wchar_t* undo;
        // A removal that records its step writes its subtree before it
        // begins: writing is told at once, blocked or not.
        const wchar_t* heard;
    };
    // In the first row, the block gives prevent(1), the end of the recording lifts it with
    // prevent(0) and restores it with prevent(1), and the end of the block gives the last
    // prevent(0). In the other rows, the queued removal unit is replayed inside the lifted
    // stretch, hence its place between prevent(0) and the second prevent(1).
    const Case cases[] = {
        // Nothing was requested before the block: there is nothing to record.
        {"block, then record", true, true, L"prevent(1) prevent(0) prevent(1) prevent(0)", L""},
        // The removal was requested before the block: its unit is kept.
        {"record, then block", false, true, L"prevent(1) prevent(0) removal(victim) prevent(1) prevent(0)",
         L"own:serialize folder:serialize"},
        {"record, then block, handler ignores prevention", false, false,
         L"prevent(1) prevent(0) removal(victim) prevent(1) prevent(0)", L"own:serialize folder:serialize"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh tree and log. Tearing down first keeps the calls paired with the
        // SetUp and TearDown that the test framework makes around the whole test.
        TearDown();
        SetUp();
        auto handler = SetUndoHandler();
        handler->honoursPrevention = c.handlerHonoursPrevention;
        auto victim = Create(folder_.Get(), L"victim", node_.Get());
        auto watcher = Create(folder_.Get(), L"watcher", node_.Get());
        auto own = MakeListener(L"own");
        // The test keeps the victim alive through its own pointer. If the count returns to this
        // value, the registration was ended by the detach and not by the destruction of the
        // victim.
        const ULONG ownReferences = RefCount(own.Get());
        DWORD ownCookie = 0, filteredCookie = 0;
        ASSERT_EQ(victim->Listen(own.Get(), DWORD(eventAll), 3, ltInstance, nullptr, &ownCookie), S_OK);
        // This registration sits on the watcher, which stays in the tree, and names the victim
        // only as its filter object. It must end with the victim all the same.
        filteredCookie = Listen(watcher.Get(), L"filtered", DWORD(eventAll), 3, ltInstance, victim.Get());
        Listen(folder_.Get(), L"folder");
        log_.Clear();

        if (c.blockFirst)
            root_->BlockEvents(TRUE);
        root_->RecordEvents(TRUE);
        ASSERT_EQ(folder_->RemoveChild(victim.Get()), S_OK);
        if (!c.blockFirst)
            root_->BlockEvents(TRUE);
        // The recording ends while the block is still on, so the replay leaves out the listener
        // notifications but still runs the undo requests and the detach step.
        root_->RecordEvents(FALSE);
        root_->BlockEvents(FALSE);

        // The listeners' notes and the handler's, in order: no other event is delivered.
        EXPECT_EQ(log_.Lines(), std::wstring(c.heard) + (*c.heard ? L" " : L"") + c.undo) << c.what;
        EXPECT_FALSE(IsLinked(victim.Get())) << c.what;
        EXPECT_EQ(RefCount(own.Get()), ownReferences) << c.what << ": registrations on it are released";
        // E_FAIL means that the cookie is no longer found in the watcher's own list.
        EXPECT_EQ(watcher->StopListening(filteredCookie), E_FAIL) << c.what << ": registrations naming it end";
        ComPtr<IUserObject> child;
        EXPECT_EQ(folder_->GetChildByName(L"victim", child.put()), E_FAIL) << c.what;
    }
}

TEST_F(EventRecording, RecordedCustomEventKeepsCopiesOfItsParameters)
{
    auto sender = Create(folder_.Get(), L"sender", native_.Get());
    auto event = Create(folder_.Get(), L"Ping", native_.Get());
    std::wstring seen;
    Listen(sender.Get(), L"sender", eventCustom, SOURCE_PHASE, ltInstance, nullptr, [&](tagVornEvent& e) {
        for (LONG i = 0; i < e.custom.numParams; ++i) {
            VARIANT text;
            VariantInit(&text);
            VariantChangeType(&text, &e.custom.paramValues[i], 0, VT_BSTR);
            // A null BSTR stands for an empty string, but a std::wstring must not be built from a
            // null pointer.
            seen += std::wstring(V_BSTR(&text) ? V_BSTR(&text) : L"") + L";";
            VariantClear(&text);
        }
        seen += L"|";
    });

    VARIANT params[3];
    for (int i = 0; i < 3; ++i) {
        V_VT(&params[i]) = VT_BSTR;
        V_BSTR(&params[i]) = SysAllocString(std::to_wstring(10 + i).c_str());
    }
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    EXPECT_EQ(rootRecord_->FireCustomEvent(Record(sender.Get()), Record(event.Get()), L"Ping", params, 3), S_OK);
    // Frees the caller's strings before the replay, so the listener can read 10, 11 and 12 later
    // only if the queued entry has its own copies.
    for (VARIANT& p : params)
        VariantClear(&p);
    EXPECT_EQ(sender->FireCustomEvent(event.Get(), nullptr, 0), S_OK);
    EXPECT_EQ(log_.Lines(), L"") << "queued: neither delivered nor taken as unanswered";
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    // The first event adds "10;11;12;" and a bar. The second has no parameters, so the loop does
    // not run and only its bar is added.
    EXPECT_EQ(seen, L"10;11;12;||");
    EXPECT_EQ(log_.Lines(), L"sender:custom sender:custom") << "no built-in reaction for a queued event";
}

TEST_F(EventRecording, RecorderHoldsWhatItQueuedUntilTheEnd)
{
    auto target = Create(folder_.Get(), L"target", node_.Get());
    const ULONG before = RefCount(target.Get());
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    for (int i = 0; i < 200; ++i) // more than one block of refresh entries
        target->Refresh(i);
    EXPECT_GT(RefCount(target.Get()), before);
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    // The ending call destroys the recorder after the replay and before it returns, so the
    // references its entries held are gone by now.
    EXPECT_EQ(RefCount(target.Get()), before);
}

TEST_F(EventRecording, BlockedRaisersRefuseAndDeliverNothing)
{
    auto child = Create(folder_.Get(), L"child", node_.Get());
    Listen(folder_.Get(), L"folder");
    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(root_.As(&raiser), S_OK);
    ASSERT_EQ(root_->BlockEvents(TRUE), S_OK);
    // E_FAIL is what BlockedOrQueued answers while the block count is above 0, and it checks this
    // before it asks for a recorder.
    EXPECT_EQ(child->Refresh(0), E_FAIL);
    EXPECT_EQ(raiser->FireSelChange(child.Get(), 1), E_FAIL);
    EXPECT_EQ(child->FirePropertyChangeByName(L"name", nullptr, nullptr, FALSE), E_FAIL);
    EXPECT_EQ(child->PreventUpdates(6, TRUE), E_FAIL);
    auto made = Create(folder_.Get(), L"made", node_.Get());
    EXPECT_TRUE(IsLinked(made.Get())) << "changes still happen, unannounced";
    ASSERT_EQ(root_->BlockEvents(FALSE), S_OK);
    EXPECT_EQ(root_->BlockEvents(FALSE), S_FALSE) << "an end without a start changes nothing";
    EXPECT_EQ(log_.Tags(), L"");
    // The same call that was refused above now succeeds, and the log holds this one event alone:
    // nothing from the blocked stretch is delivered late.
    EXPECT_EQ(raiser->FireSelChange(child.Get(), 1), S_OK);
    EXPECT_EQ(log_.Events(), L"sel(child)^");
}

} // namespace
} // namespace kinovane::testing
