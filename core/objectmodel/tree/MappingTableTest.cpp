// The mapping table that a merge hands back.
#include "TestTree.h"

#include "tree/MappingTable.h"

namespace kinovane::testing {
namespace {

TEST_F(TreeTest, MappingTableMapsSourceIDsToObjects)
{
    auto cls = DefineClass(L"Thing");
    auto first = Create(top_.Get(), L"first", cls.Get());
    auto second = Create(top_.Get(), L"second", cls.Get());
    ComPtr<IMappingTable> table;
    ASSERT_EQ(CMappingTable::Create(table.put()), S_OK);

    DWORD id = 0;
    // The ByID methods treat the number as a plain key, so 5000 needs no object behind it.
    EXPECT_EQ(table->GetMappedID(5000, &id), E_FAIL);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    ComPtr<IUserObject> got;
    // Neither 0 nor 1, so the check below shows that a failed lookup writes the flag.
    LONG created = 7;
    EXPECT_EQ(table->GetMappedObjectByID(5000, got.put(), &created), E_FAIL);
    EXPECT_EQ(created, 0);

    const ULONG firstRefs = RefCount(first.Get());
    ASSERT_EQ(table->SetMappedObjectByID(5000, first.Get(), 1), S_OK);
    EXPECT_EQ(RefCount(first.Get()), firstRefs + 1);
    ASSERT_EQ(table->GetMappedObjectByID(5000, got.put(), &created), S_OK);
    EXPECT_EQ(got.Get(), first.Get());
    EXPECT_EQ(created, 1);
    // Drops the reference the lookup gave out, so that the later count of the first object shows
    // the table's share alone.
    got.Reset();
    EXPECT_EQ(table->GetMappedID(5000, &id), S_OK);
    EXPECT_EQ(id, IdOf(first.Get()));

    ASSERT_EQ(table->SetMappedObjectByID(5000, second.Get(), 0), S_OK);
    EXPECT_EQ(RefCount(first.Get()), firstRefs) << "the replaced object is released";

    // The key is now the first object's own ID, which gives the second object its second entry.
    ASSERT_EQ(table->SetMappedObject(first.Get(), second.Get(), 1), S_OK);
    ASSERT_EQ(table->GetMappedObject(first.Get(), got.put(), &created), S_OK);
    EXPECT_EQ(got.Get(), second.Get());
    EXPECT_EQ(table->SetMappedObject(nullptr, second.Get(), 1), E_INVALIDARG);
    EXPECT_EQ(table->GetMappedObject(nullptr, got.put(), &created), E_INVALIDARG);

    // Read after the last lookup, so anything the test itself holds is in both counts and the
    // difference is the table's.
    const ULONG secondRefs = RefCount(second.Get());
    table.Reset();
    EXPECT_EQ(RefCount(second.Get()), secondRefs - 2) << "the table releases both of its entries";
}

} // namespace
} // namespace kinovane::testing
