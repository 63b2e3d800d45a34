/*
 * Exercises the COM bases from outside, as a plug-in and its host would use them. Handlers made by
 * CComImpl are connected to a recording host, whose log of registrations, stops and live entries
 * is compared with what the handler reports. Lifetimes are followed through reference counts and a
 * deletion counter that the test owns. The tests release each handler or object down to zero by
 * hand, while the smart pointer test leaves that to scope.
 */
#include "Com_Impl.h"

#include "ListeningHost.h"

#include <gtest/gtest.h>

using kinovane::ComPtr;
using kinovane::testing::CListeningHost;

namespace {

// A non-null filler for out parameters: a refused query passes only if it overwrites this with
// null. It is never dereferenced.
void* const kMarker = reinterpret_cast<void*>(0x5A5A5A5A);

// A handler as a format plug-in declares it: importer events of its own class.
class CImportHandler : public CListenerImpl {
public:
    // These six answers are what Connect passes to Listen, and the registration test compares them
    // one by one with what the host recorded.
    eEventSourceType GetSource() override { return esUserInterface; }
    DWORD GetEvents() override { return eventMethodCall; }
    DWORD GetFilter() override { return lfSource; }
    eListenerType GetType() override { return ltInstance; }
    LPCWSTR GetSourcePath() override { return L"./Schema/Importers/Import_fbx"; }
    LPCWSTR GetFilterPath() override { return L"class:Importer/Import"; }

    // Counts through a pointer to the test's own integer, which can still be read once the object
    // is gone. That integer must outlive the handler; with a null pointer nothing is counted.
    ~CImportHandler() override
    {
        if (deleted)
            ++*deleted;
    }
    DWORD Cookie() const { return m_cookie; }
    ICharacterView* Viewer() const { return m_spViewer; }
    LONG Count() const { return m_refCount; }
    int* deleted = nullptr;
};

using Handler = CComImpl<CImportHandler>;

// An object with two interface parts, the identity being the first row.
class CTwoParts : public CComBaseImpl, public ISequentialStream, public IKinovaneEvents {
public:
    // Row order matters here: ISequentialStream comes first, so its address is the one that stands
    // for the whole object in IUnknown queries.
    INTERFACE_MAP(CTwoParts)
    INTERFACE_ENTRY(ISequentialStream)
    INTERFACE_ENTRY(IKinovaneEvents)
    END_INTERFACE_MAP()

    STDMETHODIMP Read(void*, ULONG, ULONG* read) noexcept override
    {
        *read = 7;
        return S_OK;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // A mark the caller can look for: finding it set shows that the queried pointer really led
        // to this method.
        event->handled = 1;
        return S_OK;
    }
    LONG Count() const { return m_refCount; }
};

// Returns a handler holding one reference that the caller must release. CreateInstance leaves the
// count at 0, and without the AddRef here the first query and release would go 0, 1, 0 and delete
// the object under the test.
Handler* NewHandler(int* deleted = nullptr)
{
    Handler* handler = nullptr;
    EXPECT_EQ(Handler::CreateInstance(&handler), S_OK);
    handler->deleted = deleted;
    handler->AddRef();
    return handler;
}

TEST(KitComObject, CreateInstanceStartsAtZeroAndLastReleaseDeletes)
{
    int deleted = 0;
    Handler* handler = nullptr;
    ASSERT_EQ(Handler::CreateInstance(&handler), S_OK);
    ASSERT_NE(handler, nullptr);
    handler->deleted = &deleted;
    EXPECT_EQ(handler->Count(), 0);
    EXPECT_EQ(handler->Cookie(), 0u);
    EXPECT_EQ(handler->Viewer(), nullptr);
    EXPECT_EQ(handler->AddRef(), 1u);
    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->Release(), 1u);
    EXPECT_EQ(deleted, 0);
    // The count has gone 0, 1, 2, 1 and now 0, which deletes the handler. From here on only the
    // test's own counter may be read.
    EXPECT_EQ(handler->Release(), 0u);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Handler::CreateInstance(nullptr), E_POINTER);
}

TEST(KitComObject, ListenerAnswersItsEventsPartAsIdentity)
{
    Handler* handler = NewHandler();
    IKinovaneEvents* part = static_cast<IKinovaneEvents*>(handler);
    // The listener's map has a single row, so its events part is also its identity.
    EXPECT_EQ(static_cast<void*>(handler->GetUnknown()), static_cast<void*>(part));

    struct Row {
        const IID* iid;
        HRESULT result;
        void* expected;
    };
    const Row rows[] = {
        {&IID_IUnknown, S_OK, part},
        {&__uuidof(IKinovaneEvents), S_OK, part},
        {&IID_IDispatch, E_NOINTERFACE, nullptr},
        {&__uuidof(IEditCharacter), E_NOINTERFACE, nullptr},
    };
    for (const Row& row : rows) {
        // The count is 1 before each row. A granted query makes it 2 and the release below
        // restores 1; a refused one must leave it at 1. That is why the final Release can expect
        // 0.
        const LONG before = handler->Count();
        void* out = kMarker;
        // Asked through the interface part, as a host asks.
        EXPECT_EQ(part->QueryInterface(*row.iid, &out), row.result);
        EXPECT_EQ(out, row.expected);
        EXPECT_EQ(handler->Count(), before + (row.result == S_OK ? 1 : 0));
        if (out)
            static_cast<IUnknown*>(out)->Release();
    }
    // A null out pointer is rejected before the map is searched, so no reference is added.
    EXPECT_EQ(part->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(KitComObject, EveryPartReachesTheOneObject)
{
    CComImpl<CTwoParts>* object = nullptr;
    ASSERT_EQ(CComImpl<CTwoParts>::CreateInstance(&object), S_OK);
    object->AddRef();
    auto* events = static_cast<IKinovaneEvents*>(object);
    auto* stream = static_cast<ISequentialStream*>(object);
    // The two parts must lie at different addresses, or the comparisons below could not tell a
    // right answer from a wrong one.
    ASSERT_NE(static_cast<void*>(events), static_cast<void*>(stream));

    void* unknown = kMarker;
    ASSERT_EQ(events->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(stream)) << "the first row is the identity";
    void* other = kMarker;
    ASSERT_EQ(events->QueryInterface(__uuidof(ISequentialStream), &other), S_OK);
    EXPECT_EQ(other, static_cast<void*>(stream));
    ULONG read = 0;
    // The cast from void* is valid only because the query returned the address of this very
    // interface part. Reading 7 confirms that the call landed in Read.
    EXPECT_EQ(static_cast<ISequentialStream*>(other)->Read(nullptr, 0, &read), S_OK);
    EXPECT_EQ(read, 7u);
    void* back = kMarker;
    ASSERT_EQ(stream->QueryInterface(__uuidof(IKinovaneEvents), &back), S_OK);
    EXPECT_EQ(back, static_cast<void*>(events));
    tagVornEvent event{};
    EXPECT_EQ(static_cast<IKinovaneEvents*>(back)->onEvent(&event), S_OK);
    EXPECT_EQ(event.handled, 1);
    // One reference from the AddRef above and one from each of the three granted queries.
    EXPECT_EQ(object->Count(), 4);

    // Releasing through any part counts on the one object.
    EXPECT_EQ(static_cast<IUnknown*>(back)->Release(), 3u);
    EXPECT_EQ(static_cast<IUnknown*>(other)->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
    EXPECT_EQ(events->Release(), 0u);
}

TEST(KitListener, ConnectRegistersWithTheHostAndFetchesTheView)
{
    ComPtr<CListeningHost> host;
    host.Attach(new CListeningHost());
    Handler* handler = NewHandler();

    EXPECT_EQ(handler->Connect(host.Get()), S_OK);
    ASSERT_EQ(host->calls.size(), 1u);
    const auto& call = host->calls[0];
    EXPECT_EQ(call.source, esUserInterface);
    EXPECT_EQ(call.listener, static_cast<IKinovaneEvents*>(handler));
    EXPECT_EQ(call.events, ULONG(eventMethodCall));
    // The value of lfSource, as the handler's GetFilter returns it.
    EXPECT_EQ(call.filter, 1u);
    EXPECT_EQ(call.type, ltInstance);
    EXPECT_EQ(call.sourcePath, L"./Schema/Importers/Import_fbx");
    EXPECT_EQ(call.filterPath, L"class:Importer/Import");
    EXPECT_EQ(handler->Cookie(), call.cookie);
    // Zero has to stay free to mean "not connected", because Connect tests the cookie to decide
    // whether an old registration must be stopped.
    EXPECT_NE(handler->Cookie(), 0u);
    EXPECT_EQ(handler->Viewer(), static_cast<ICharacterView*>(host->view.Get()));

    // The base handler hears nothing itself.
    tagVornEvent event{};
    event.type = eventMethodCall;
    // CImportHandler does not override onEvent, so the answer is that of CListenerImpl, handed
    // back through the host.
    EXPECT_EQ(host->Deliver(call.cookie, event), E_NOTIMPL);

    EXPECT_EQ(handler->Disconnect(), S_OK);
    EXPECT_EQ(host->stopped, std::vector<ULONG>{call.cookie});
    EXPECT_EQ(handler->Cookie(), 0u);
    EXPECT_EQ(host->LiveRegistrations(), 0u);
    // Reaching 0 also shows that the host gave up its reference when the registration was stopped.
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(KitListener, RefusedRegistrationLeavesTheListenerDisconnected)
{
    ComPtr<CListeningHost> host;
    host.Attach(new CListeningHost());
    // Makes the host refuse, so Connect takes its failure branch: it drops the host pointer and
    // returns before it stores a cookie or asks for the view.
    host->listenResult = E_ACCESSDENIED;
    Handler* handler = NewHandler();
    EXPECT_EQ(handler->Connect(host.Get()), E_ACCESSDENIED);
    EXPECT_EQ(handler->Cookie(), 0u);
    EXPECT_EQ(handler->Viewer(), nullptr);
    // Only the test's own reference is left; the refused registration kept none.
    EXPECT_EQ(handler->Count(), 1);
    EXPECT_EQ(handler->Disconnect(), S_FALSE) << "no host was kept to tell";
    EXPECT_TRUE(host->stopped.empty());
    // A null host is turned away before any member changes.
    EXPECT_EQ(handler->Connect(nullptr), E_POINTER);
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(KitListener, DisconnectPassesTheCookieAndAlwaysClearsIt)
{
    ComPtr<CListeningHost> host;
    host.Attach(new CListeningHost());
    Handler* handler = NewHandler();
    EXPECT_EQ(handler->Disconnect(), S_FALSE) << "never connected: no host to tell";
    EXPECT_TRUE(host->stopped.empty());

    ASSERT_EQ(handler->Connect(host.Get()), S_OK);
    // Copied now, since Disconnect sets the member to 0 and the value is needed for the comparison
    // below.
    const ULONG cookie = handler->Cookie();
    EXPECT_EQ(handler->Disconnect(), S_OK);
    // Again: the host is told cookie 0 and answers for itself.
    EXPECT_EQ(handler->Disconnect(), E_INVALIDARG);
    EXPECT_EQ(handler->Cookie(), 0u);
    // Disconnect keeps its host pointer, so the second call still reaches the host, with the
    // cleared cookie. Hence two entries, the second being 0.
    EXPECT_EQ(host->stopped, (std::vector<ULONG>{cookie, 0}));
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(KitListener, ConnectingAgainStopsTheOldRegistration)
{
    ComPtr<CListeningHost> host;
    host.Attach(new CListeningHost());
    Handler* handler = NewHandler();
    ASSERT_EQ(handler->Connect(host.Get()), S_OK);
    const ULONG first = handler->Cookie();
    // The non-zero cookie makes Connect stop the first registration before it makes the next. The
    // host's reference goes and comes back meanwhile, and the test's own reference keeps the
    // handler alive in between.
    ASSERT_EQ(handler->Connect(host.Get()), S_OK);
    EXPECT_EQ(host->stopped, std::vector<ULONG>{first});
    EXPECT_EQ(host->LiveRegistrations(), 1u);
    EXPECT_NE(handler->Cookie(), first);
    EXPECT_EQ(handler->Disconnect(), S_OK);
    EXPECT_EQ(handler->Release(), 0u);
}

TEST(KitListener, HostKeepsAConnectedListenerAliveAndDeletionReleasesHostAndViewOnce)
{
    ComPtr<CListeningHost> host;
    host.Attach(new CListeningHost());
    // Release returns the count that is left, so this pair reads the host's count without changing
    // it.
    host->AddRef();
    const ULONG hostBaseline = host->Release();
    const ULONG viewBaseline = host->view->References();

    int deleted = 0;
    Handler* handler = NewHandler(&deleted);
    ASSERT_EQ(handler->Connect(host.Get()), S_OK);
    // The extra reference is the one held by the handler's view pointer.
    EXPECT_EQ(host->view->References(), viewBaseline + 1);
    EXPECT_EQ(handler->Release(), 1u) << "the host's reference";
    EXPECT_EQ(deleted, 0);
    // The host lets go of the last reference inside this call, so the handler is deleted before
    // Disconnect returns. It must not be used after this line.
    EXPECT_EQ(handler->Disconnect(), S_OK);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(host->view->References(), viewBaseline);
    // The same count reading as above: a match means that the deleted handler released its host
    // exactly once.
    host->AddRef();
    EXPECT_EQ(host->Release(), hostBaseline);
}

TEST(KitSmartPtr, AssignmentsTakeTheNewReferenceAndReleaseTheOld)
{
    ComPtr<CListeningHost> host;
    host.Attach(new CListeningHost());
    auto* view = host->view.Get();
    const ULONG base = view->References();
    {
        // The inner scope ends before the last check, so the destructors must bring the count back
        // to its starting value.
        CSmartPtr<ICharacterView> a;
        EXPECT_TRUE(!a);
        a = view;
        EXPECT_EQ(view->References(), base + 1);
        // The new reference is taken before the old one is released, so the count passes through
        // base + 2 and settles at base + 1.
        a = view; // the same pointer again keeps one reference
        EXPECT_EQ(view->References(), base + 1);
        CSmartPtr<ICharacterView> b(a);
        EXPECT_EQ(view->References(), base + 2);
        b = static_cast<ICharacterView*>(nullptr);
        // Only b let go; a still holds the view.
        EXPECT_EQ(view->References(), base + 1);

        // By query: the object's refusal leaves it empty and the old one released.
        CSmartPtr<IKinovaneEvents> events;
        EXPECT_EQ(events.Assign(view, __uuidof(IKinovaneEvents)), E_NOINTERFACE);
        EXPECT_TRUE(!events);
        CSmartPtr<IUnknown> unknown;
        EXPECT_EQ(unknown.Assign(view, IID_IUnknown), S_OK);
        // One reference is held by a and one by unknown; b and events are empty.
        EXPECT_EQ(view->References(), base + 2);
        // Assign empties the pointer before it looks at the object, so even this failure releases
        // the view.
        EXPECT_EQ(unknown.Assign(nullptr, IID_IUnknown), E_POINTER);
        EXPECT_TRUE(!unknown);
        EXPECT_EQ(view->References(), base + 1);

        // As an out parameter twice: the first result is released, not leaked.
        EXPECT_EQ(host->GetViewer(&b), S_OK);
        // Taking the address of b releases its view first, so the count drops to base + 1 and the
        // call raises it to base + 2 again. A leak would show as base + 3.
        EXPECT_EQ(host->GetViewer(&b), S_OK);
        EXPECT_EQ(view->References(), base + 2);
    }
    EXPECT_EQ(view->References(), base);
}

} // namespace
