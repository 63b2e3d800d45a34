// Held snapshots: a reference on every item for as long as the snapshot
// lives, at every size, and a list that one snapshot let go of serving the
// next without mixing the items of snapshots alive at once.
#include "tree/HeldSnapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kinovane {
namespace {

struct CountedItem {
    int references = 1;
    void AddRef() noexcept { ++references; }
    void Release() noexcept { --references; }
};

using Snapshot = CHeldSnapshot<CountedItem>;

void Fill(Snapshot& snapshot, std::vector<CountedItem>& items)
{
    for (CountedItem& item : items)
        ASSERT_TRUE(snapshot.Add(&item));
}

// Every item is in its place and held once by the snapshot.
void ExpectHeld(const Snapshot& snapshot, const std::vector<CountedItem>& items, const char* what)
{
    ASSERT_EQ(snapshot.Count(), items.size()) << what;
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(snapshot[i], &items[i]) << what << ", item " << i;
        EXPECT_EQ(items[i].references, 2) << what << ", item " << i;
    }
}

void ExpectLetGo(const std::vector<CountedItem>& items, const char* what)
{
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].references, 1) << what << ", item " << i;
}

TEST(HeldSnapshot, HoldsEveryItemUntilItEnds)
{
    // Inside the list's own room, just past it, and far past it.
    for (size_t count : {size_t(0), size_t(1), size_t(16), size_t(17), size_t(100), size_t(5000)}) {
        std::vector<CountedItem> items(count);
        {
            Snapshot snapshot;
            Fill(snapshot, items);
            ExpectHeld(snapshot, items, "alive");
            EXPECT_EQ(snapshot.Last(), count ? &items.back() : nullptr);
        }
        ExpectLetGo(items, "ended");
    }
}

// Snapshots taken one inside another, as deliveries nest when a listener
// raises an event, after larger and smaller ones have ended on the thread.
TEST(HeldSnapshot, SnapshotsAliveAtOnceKeepTheirOwnItems)
{
    std::vector<CountedItem> large(1000), outerItems(100), innerItems(600), deepItems(40), larger(3000);
    {
        Snapshot first;
        Fill(first, large);
    }
    Snapshot outer;
    Fill(outer, outerItems);
    {
        auto inner = std::make_unique<Snapshot>();
        Fill(*inner, innerItems);
        {
            Snapshot deep;
            Fill(deep, deepItems);
            ExpectHeld(deep, deepItems, "deep");
            ExpectHeld(*inner, innerItems, "inner beside deep");
        }
        ExpectHeld(*inner, innerItems, "inner");
        inner.reset();
        ExpectLetGo(innerItems, "inner ended");
        Snapshot beyond;
        Fill(beyond, larger);
        ExpectHeld(beyond, larger, "larger than any list let go of");
    }
    ExpectHeld(outer, outerItems, "outer, after the others");
    outer.Clear();
    ExpectLetGo(outerItems, "outer cleared");
    ExpectLetGo(large, "first");
    ExpectLetGo(larger, "larger");
}

} // namespace
} // namespace kinovane
