/*
 * Checks that a CSinkAdvise keeps its sink advised for exactly its own lifetime and gives back
 * every reference, using COM objects built on the stack. NotifySource is container and connection
 * point in one; its map holds a sink reference from Advise until Unadvise releases it. Both counts
 * start at 0, not at 1, so 0 after the holder is gone means that each AddRef was matched. The
 * tests therefore put the holder in an inner scope and look at the map, the calls and the counts
 * after it.
 */
#include "SinkAdvise.h"
#include <gtest/gtest.h>
#include <map>

namespace {

// A source with one connection point, for IPropertyNotifySink. Objects live on
// the test's stack and never delete themselves; their counts show leaks.
class NotifySource final : public IConnectionPointContainer, public IConnectionPoint {
public:
    explicit NotifySource(bool offersContainer = true) : offersContainer_(offersContainer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override
    {
        *object = nullptr;
        // Both bases bring an IUnknown of their own, so one of them must be chosen; Unknown()
        // chooses the same one, which keeps the object's identity the same on either way.
        if (iid == IID_IUnknown)
            *object = static_cast<IConnectionPoint*>(this);
        else if (iid == IID_IConnectionPointContainer && offersContainer_)
            *object = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references; }
    // The count is unsigned, so one Release too many wraps to 4294967295 and fails the comparison
    // with 0 just as a leak does.
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --references; }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override
    {
        *points = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override
    {
        *point = nullptr;
        // Only the lookup looks at withdrawn; Advise and Unadvise go on working for whoever
        // already holds the point.
        if (iid != IID_IPropertyNotifySink || withdrawn)
            return CONNECT_E_NOCONNECTION;
        *point = this;
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) noexcept override
    {
        *iid = IID_IPropertyNotifySink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override
    {
        *container = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) noexcept override
    {
        *cookie = 0;
        // QueryInterface adds the reference that the map then owns, so no further AddRef is
        // needed.
        IPropertyNotifySink* notifySink = nullptr;
        if (sink == nullptr ||
            FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&notifySink))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = nextCookie_++;
        sinks[*cookie] = notifySink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) noexcept override
    {
        // Counted before the lookup, so a call with an unknown or already used cookie shows up
        // too.
        ++unadviseCalls;
        auto found = sinks.find(cookie);
        if (found == sinks.end())
            return CONNECT_E_NOCONNECTION;
        // Gives back the reference taken in Advise, while the entry that holds the pointer still
        // exists.
        found->second->Release();
        sinks.erase(found);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) noexcept override
    {
        *connections = nullptr;
        return E_NOTIMPL;
    }

    IUnknown* Unknown() { return static_cast<IConnectionPoint*>(this); }

    ULONG references = 0;
    std::map<DWORD, IPropertyNotifySink*> sinks;
    int unadviseCalls = 0;
    bool withdrawn = false; // FindConnectionPoint refuses from now on

private:
    bool offersContainer_;
    // Starts above 0 because CSinkAdvise takes a cookie of 0 to mean that nothing is advised.
    DWORD nextCookie_ = 41;
};

class NotifySink final : public IPropertyNotifySink {
public:
    // With false the sink still answers for IUnknown, so it reaches Advise and is turned down only
    // there.
    explicit NotifySink(bool answersSinkInterface = true) : answersSinkInterface_(answersSinkInterface) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && !(iid == IID_IPropertyNotifySink && answersSinkInterface_))
            return E_NOINTERFACE;
        *object = static_cast<IPropertyNotifySink*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --references; }
    HRESULT STDMETHODCALLTYPE OnChanged(DISPID) noexcept override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) noexcept override { return S_OK; }

    ULONG references = 0;

private:
    bool answersSinkInterface_;
};

} // namespace

TEST(SinkAdvise, AdvisesForItsLifetime)
{
    NotifySource source;
    NotifySink sink;
    {
        CSinkAdvise advise(source.Unknown(), &sink, IID_IPropertyNotifySink);
        EXPECT_TRUE(advise.IsAdvised());
        // Asserted first because operator[] below would add an empty entry for a cookie that is
        // not in the map.
        ASSERT_EQ(source.sinks.count(advise.Cookie()), 1u);
        EXPECT_EQ(source.sinks[advise.Cookie()], static_cast<IPropertyNotifySink*>(&sink));
        // A lower bound, since the holder keeps both the source and its point, which are one
        // object here.
        EXPECT_GE(source.references, 1u); // held while advised
    }
    EXPECT_TRUE(source.sinks.empty());
    EXPECT_EQ(source.unadviseCalls, 1);
    EXPECT_EQ(source.references, 0u);
    EXPECT_EQ(sink.references, 0u);
}

TEST(SinkAdvise, UnadvisesThroughThePointEvenWhenTheSourceNoLongerOffersIt)
{
    NotifySource source;
    NotifySink sink;
    {
        CSinkAdvise advise(source.Unknown(), &sink, IID_IPropertyNotifySink);
        ASSERT_TRUE(advise.IsAdvised());
        // Set after the advise has succeeded: a holder that looked the point up again on
        // destruction would be refused, and the sink would stay in the map.
        source.withdrawn = true;
    }
    EXPECT_TRUE(source.sinks.empty());
    EXPECT_EQ(source.references, 0u);
    EXPECT_EQ(sink.references, 0u);
}

TEST(SinkAdvise, FailureLeavesNothingAdvised)
{
    struct Case {
        bool sourceOffersContainer;
        bool passSource;
        bool sinkAnswers;
        bool passSink;
        const IID* iid;
        const char* why;
    };
    // Each row breaks one link of the advise and leaves the others whole, so a row that fails
    // points to the check concerned.
    const Case cases[] = {
        {false, true, true, true, &IID_IPropertyNotifySink, "source has no connection points"},
        {true, true, true, true, &IID_IDispatch, "source has no point for the interface"},
        {true, true, false, true, &IID_IPropertyNotifySink, "sink lacks the interface"},
        {true, false, true, true, &IID_IPropertyNotifySink, "no source"},
        {true, true, true, false, &IID_IPropertyNotifySink, "no sink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NotifySource source(c.sourceOffersContainer);
        NotifySink sink(c.sinkAnswers);
        {
            CSinkAdvise advise(c.passSource ? source.Unknown() : nullptr, c.passSink ? &sink : nullptr, *c.iid);
            EXPECT_FALSE(advise.IsAdvised());
            EXPECT_EQ(advise.Cookie(), 0u);
        }
        EXPECT_TRUE(source.sinks.empty());
        // The destructor must not call Unadvise when no cookie was given out.
        EXPECT_EQ(source.unadviseCalls, 0);
        EXPECT_EQ(source.references, 0u);
        EXPECT_EQ(sink.references, 0u);
    }
}
