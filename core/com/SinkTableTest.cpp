// The sink table behind every connection point: cookies, references held and
// given back, and enumerations that outlive changes to the table.
#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "com/SinkTable.h"

namespace kinovane {
namespace {

// Lives on the stack and starts with the test's own reference. It can refuse every query because
// the table takes a sink's pointer as already queried and only counts on it.
struct CountedSink final : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void**) noexcept override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() noexcept override { return --refs; }
    ULONG refs = 1;
};

TEST(SinkTable, CookiesNameOneSinkEachAndFreedOnesAreTakenAgain)
{
    CSinkTable table;
    // Declared after the table, the sinks are destroyed before it, so the table has to be emptied
    // before the test ends.
    CountedSink a, b, c;
    DWORD ca = 0, cb = 0, cc = 0;
    ASSERT_EQ(table.Add(&a, &ca), S_OK);
    ASSERT_EQ(table.Add(&b, &cb), S_OK);
    EXPECT_EQ(ca, 1u);
    EXPECT_EQ(cb, 2u);
    EXPECT_EQ(a.refs, 2u) << "the table holds a reference";

    // The table's reference moves into the result without counting: a.refs stays 2 until removed
    // is cleared below.
    ComPtr<IUnknown> removed = table.Remove(ca);
    EXPECT_EQ(removed.Get(), &a);
    EXPECT_FALSE(table.Remove(ca)) << "a cookie names its sink once";
    EXPECT_FALSE(table.Remove(0));
    EXPECT_FALSE(table.Remove(77));
    removed = nullptr;
    EXPECT_EQ(a.refs, 1u);

    // Slot 0 is free while b still fills slot 1, so the search stops at slot 0 and gives cookie 1.
    ASSERT_EQ(table.Add(&c, &cc), S_OK);
    EXPECT_EQ(cc, 1u) << "the lowest free cookie";
    EXPECT_EQ(table.Add(nullptr, &cc), E_POINTER);
    // Add clears the cookie before it refuses a null sink, so the earlier 1 does not linger.
    EXPECT_EQ(cc, 0u);
    EXPECT_EQ(table.Add(&a, nullptr), E_POINTER);
    table.Remove(1);
    // With both slots empty, the table drops them from the end and holds nothing.
    table.Remove(cb);
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(b.refs, 1u);
    EXPECT_EQ(c.refs, 1u);
}

TEST(SinkTable, EnumerationAndSnapshotKeepTheirSinksAfterRemoval)
{
    CSinkTable table;
    CountedSink a, b;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(table.Add(&a, &ca), S_OK);
    ASSERT_EQ(table.Add(&b, &cb), S_OK);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(table.Enum(nullptr, connections.put()), S_OK);
    std::vector<ComPtr<IUnknown>> sinks;
    ASSERT_EQ(table.Snapshot(sinks), S_OK);
    ASSERT_EQ(sinks.size(), 2u);
    // From here on only the enumerator and the snapshot keep the sinks beyond the test's own
    // references.
    table.Remove(ca);
    table.Remove(cb);

    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    // Asking for three when two exist gives both, with S_FALSE for the shortfall.
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].pUnk, &a);
    EXPECT_EQ(data[0].dwCookie, ca);
    EXPECT_EQ(data[1].pUnk, &b);
    EXPECT_EQ(data[1].dwCookie, cb);
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();
    // The test's own reference makes the third; the one handed out by Next was released just
    // above.
    EXPECT_EQ(a.refs, 3u) << "the enumerator's copy and the snapshot";
    connections = nullptr;
    sinks.clear();
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 1u);
    EXPECT_EQ(table.Enum(nullptr, nullptr), E_POINTER);
}

} // namespace
} // namespace kinovane
