// Events that no listener can hear are skipped whole; these tests show that
// every kind still reaches listeners as soon as one registers, stops when the
// last one goes, and keeps its place in a recording.
#include "EventTestSupport.h"

namespace kinovane::testing {
namespace {

class ListenerCensus : public EventTest {};

TEST_F(ListenerCensus, EventsReachListenersOnlyWhileOneIsRegistered)
{
    struct Case {
        const wchar_t* label;
        DWORD events;
        eListenerType type;
        const wchar_t* heard;
    } cases[] = {
        {L"instance, creation kinds", eventConstructor | eventInsert | eventDestructor | eventRemove, ltInstance,
         L"ctor(a)^ insert(a)^ dtor(a)^ remove(a)^"},
        {L"instance, removal only", eventRemove, ltInstance, L"remove(a)^"},
        // The folder is a Node too: the class listener hears the bubble there.
        {L"class listener", eventConstructor | eventRemove, ltClass, L"ctor(a) ctor(a)^ remove(a) remove(a)^"},
        {L"other kinds only", eventRefresh, ltInstance, L""},
    };
    for (const Case& c : cases) {
        log_.Clear();
        // Nothing listens yet: creation and removal change the tree all the same.
        auto before = Create(folder_.Get(), L"before", node_.Get());
        ASSERT_EQ(folder_->RemoveChild(before.Get()), S_OK);
        EXPECT_EQ(log_.Events(), L"") << c.label;
        EXPECT_FALSE(IsLinked(before.Get()));

        IUserObject* on = c.type == ltClass ? ClassObject(node_.Get()).Get() : folder_.Get();
        ComPtr<IUserObject> holder(on);
        const DWORD first = Listen(on, L"first", c.events, 3, c.type);
        const DWORD second = Listen(on, L"second", c.events, 3, c.type);
        ASSERT_EQ(on->StopListening(first), S_OK);
        auto a = Create(folder_.Get(), L"a", node_.Get());
        ASSERT_EQ(folder_->RemoveChild(a.Get()), S_OK);
        EXPECT_EQ(log_.Events(), c.heard) << c.label;
        EXPECT_EQ(log_.Tags().find(L"first"), std::wstring::npos) << c.label;

        // The last one gone, nothing is heard again.
        ASSERT_EQ(on->StopListening(second), S_OK);
        log_.Clear();
        auto after = Create(folder_.Get(), L"after", node_.Get());
        ASSERT_EQ(folder_->RemoveChild(after.Get()), S_OK);
        EXPECT_EQ(log_.Events(), L"") << c.label;
    }
}

TEST_F(ListenerCensus, ListenersOfARemovedObjectNoLongerCount)
{
    auto watched = Create(folder_.Get(), L"watched", node_.Get());
    Listen(watched.Get(), L"gone", eventConstructor);
    Listen(folder_.Get(), L"folder", eventRemove);
    ASSERT_EQ(folder_->RemoveChild(watched.Get()), S_OK);
    log_.Clear();
    Create(folder_.Get(), L"later", node_.Get());
    EXPECT_EQ(log_.Events(), L"");
    EXPECT_EQ(rootRecord_->MayHear(eventConstructor), false);
    EXPECT_EQ(rootRecord_->MayHear(eventRemove | eventConstructor), true);
}

TEST_F(ListenerCensus, RecordedEventsKeepTheirOrderAmongUnheardKinds)
{
    auto a = Create(folder_.Get(), L"a", node_.Get());
    auto b = Create(folder_.Get(), L"b", node_.Get());
    Listen(folder_.Get(), L"folder", eventRemove | eventMove | eventRefresh);
    ASSERT_EQ(root_->RecordEvents(TRUE), S_OK);
    Create(folder_.Get(), L"c", node_.Get());
    ASSERT_EQ(a->Refresh(0), S_OK);
    ASSERT_EQ(folder_->MoveChild(b.Get(), a.Get()), S_OK);
    ASSERT_EQ(folder_->RemoveChild(a.Get()), S_OK);
    EXPECT_EQ(log_.Events(), L"") << "nothing before the recording ends";
    ASSERT_EQ(root_->RecordEvents(FALSE), S_OK);
    EXPECT_EQ(log_.Events(), L"refresh(a)^ move(b)^ remove(a)^");
    EXPECT_FALSE(IsLinked(a.Get()));
}

} // namespace
} // namespace kinovane::testing
