// The ID table: paging, allocation from the cursor and the free list.
#include <gtest/gtest.h>

#include "tree/IdTable.h"

namespace kinovane {
namespace {

// Makes a distinct pointer, non-null for n above 0. The table stores it and tests it for null but
// never follows it, so no real object is needed.
CUserObject* Fake(uintptr_t n)
{
    return reinterpret_cast<CUserObject*>(n * 16);
}

TEST(IdTable, LookupsBeyondThePagesCreateNothing)
{
    CIdTable table;
    EXPECT_EQ(table.Set(300, Fake(1)), S_OK);
    EXPECT_EQ(table.PageCount(), 1u);
    CUserObject* entry = Fake(7);
    EXPECT_EQ(table.Get(1000000, &entry), E_FAIL);
    EXPECT_EQ(table.PageCount(), 1u);
    EXPECT_EQ(table.Lookup(1000000), nullptr);
    EXPECT_EQ(table.Set(1000000, Fake(2)), S_OK);
    EXPECT_EQ(table.PageCount(), 245u) << "pages up to 244 are created";
    // ID 4096 is entry 0 of page 1, which exists now because storing 1000000 (page 244, which
    // starts at 999424) also made the pages before it. The null has to replace the Fake(7) still
    // in entry, since the failed Get wrote nothing.
    EXPECT_EQ(table.Get(4096, &entry), S_OK);
    EXPECT_EQ(entry, nullptr);
}

TEST(IdTable, AllocationStartsAt256AndTakesFreedIDsLastFirst)
{
    CIdTable table;
    EXPECT_EQ(table.AllocateID(), 256u);
    EXPECT_EQ(table.AllocateID(), 256u) << "not reserved until registered";
    for (uint32_t id = 256; id < 303; ++id)
        table.Register(id, Fake(id));
    EXPECT_EQ(table.AllocateID(), 303u);
    table.Unregister(300);
    table.Unregister(301);
    EXPECT_EQ(table.AllocateID(), 301u);
    table.Register(301, Fake(1));
    EXPECT_EQ(table.AllocateID(), 300u);
    // 47 objects were registered (256 to 302), two were removed and one came back; handing out 300
    // again does not count until it is registered.
    EXPECT_EQ(table.ObjectCount(), 46);
}

TEST(IdTable, FreedIDTakenAgainMeanwhileIsSkipped)
{
    CIdTable table;
    for (uint32_t id = 256; id < 260; ++id)
        table.Register(id, Fake(id));
    table.Unregister(257);
    table.Unregister(258);
    // A stream restores 257 under its saved ID: it is no longer free.
    table.Register(257, Fake(9));
    EXPECT_EQ(table.AllocateID(), 258u);
    table.Register(258, Fake(10));
    // 257 stayed on the list when it was restored, because 258 was last then. Now it is popped,
    // found occupied and dropped, and the scan passes 256 to 259.
    EXPECT_EQ(table.AllocateID(), 260u);
}

TEST(IdTable, ReturningObjectComesOffTheFreeList)
{
    CIdTable table;
    table.Register(256, Fake(1));
    table.Unregister(256);
    EXPECT_TRUE(table.Register(256, Fake(1)));
    EXPECT_FALSE(table.Register(257, Fake(2)));
}

TEST(IdTable, ScanCrossesPageBoundaries)
{
    CIdTable table;
    for (uint32_t id = 256; id < 4096; ++id)
        table.Register(id, Fake(id));
    EXPECT_EQ(table.AllocateID(), 4096u);
    // The scan itself created the second page when it ran off the end of the first; nothing is
    // stored there yet.
    EXPECT_EQ(table.PageCount(), 2u);
}

} // namespace
} // namespace kinovane
