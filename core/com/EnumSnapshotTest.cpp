// Snapshot enumerators: cursor rules, argument checks, clones, and that the
// items keep their references for as long as the enumerator lives.
#include <gtest/gtest.h>

#include "HitTestEnumerators.h"
#include "com/ComPtr.h"
#include "com/EnumSnapshot.h"

#include <numeric>
#include <vector>

namespace kinovane {
namespace {

// An item that counts its references and never deletes itself.
struct Counted final : IUnknown {
    explicit Counted(int tag) : tag(tag) {}
    STDMETHODIMP QueryInterface(REFIID, void**) noexcept override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() noexcept override { return --refs; }
    int tag;
    // The 1 stands for the test's own reference, so an item held by one enumerator reads 2 and a
    // released one reads 1 again.
    ULONG refs = 1;
};

using CEnumUnknowns = CEnumSnapshot<IEnumUnknown, IUnknown*>;

class EnumSnapshot : public ::testing::Test {
protected:
    // The array is gone when SetUp returns. The enumerator has copied the pointers and added a
    // reference to each, so only the items themselves must live on.
    void SetUp() override
    {
        IUnknown* items[] = {&a_, &b_, &c_};
        ASSERT_EQ(CEnumUnknowns::Create(items, 3, nullptr, e_.put()), S_OK);
    }
    // Tags of the next n items, or what Next answered.
    std::string Take(IEnumUnknown* from, ULONG n, HRESULT* result = nullptr)
    {
        // n may be at most 8, the size of this array.
        IUnknown* got[8] = {};
        ULONG fetched = 99;
        HRESULT hr = from->Next(n, got, &fetched);
        if (result)
            *result = hr;
        std::string tags;
        for (ULONG i = 0; i < fetched; ++i) {
            tags += char('0' + static_cast<Counted*>(got[i])->tag);
            // Next added a reference for the receiver; giving it back here keeps the counts the
            // tests compare down to those of the enumerators.
            got[i]->Release();
        }
        return tags;
    }
    Counted a_{1}, b_{2}, c_{3};
    // Declared after the items, so it is destroyed before them and its releases reach living
    // objects.
    ComPtr<IEnumUnknown> e_;
};

TEST_F(EnumSnapshot, ItemsAreHeldUntilTheEnumeratorGoes)
{
    EXPECT_EQ(a_.refs, 2u);
    e_.Reset();
    EXPECT_EQ(a_.refs, 1u);
    EXPECT_EQ(c_.refs, 1u);
}

TEST_F(EnumSnapshot, NextSkipAndReset)
{
    HRESULT hr;
    EXPECT_EQ(Take(e_.Get(), 2, &hr), "12");
    EXPECT_EQ(hr, S_OK);
    // One item is left for a request of two: it is still delivered, and S_FALSE marks the answer
    // as short.
    EXPECT_EQ(Take(e_.Get(), 2, &hr), "3");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(e_->Reset(), S_OK);
    EXPECT_EQ(e_->Skip(2), S_OK);
    EXPECT_EQ(Take(e_.Get(), 1), "3");
    EXPECT_EQ(e_->Reset(), S_OK);
    // Skipping past the end moves the cursor to the end instead of leaving it at the start, so the
    // next Take finds nothing.
    EXPECT_EQ(e_->Skip(5), S_FALSE);
    EXPECT_EQ(Take(e_.Get(), 1, &hr), "");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(a_.refs, 2u) << "handed-out references were returned";
}

TEST_F(EnumSnapshot, NextChecksItsPointers)
{
    IUnknown* one = nullptr;
    EXPECT_EQ(e_->Next(1, &one, nullptr), S_OK) << "a single item needs no count";
    one->Release();
    IUnknown* two[2] = {};
    // Without a count the caller could not tell how many of two items arrived, so the call is
    // refused before the cursor moves.
    EXPECT_EQ(e_->Next(2, two, nullptr), E_POINTER);
    EXPECT_EQ(e_->Next(1, nullptr, nullptr), E_POINTER);
}

TEST_F(EnumSnapshot, CloneContinuesIndependently)
{
    EXPECT_EQ(Take(e_.Get(), 1), "1");
    ComPtr<IEnumUnknown> clone;
    ASSERT_EQ(e_->Clone(clone.put()), S_OK);
    // One reference is the item's own, one the enumerator's and one the clone's. The clone copies
    // the whole list, including the item its cursor has already passed, so a Reset on it could go
    // back to the first.
    EXPECT_EQ(a_.refs, 3u) << "the clone holds its own references";
    EXPECT_EQ(Take(clone.Get(), 1), "2");
    EXPECT_EQ(Take(clone.Get(), 1), "3");
    // The clone has read to the end, yet the original still stands at its second item: each has
    // its own cursor.
    EXPECT_EQ(Take(e_.Get(), 1), "2");
    EXPECT_EQ(e_->Clone(nullptr), E_POINTER);
}

TEST(EnumSnapshotCreate, EmptyAndBadArguments)
{
    ComPtr<IEnumUnknown> empty;
    // A null array is allowed with a count of 0, as no item is read from it.
    ASSERT_EQ(CEnumUnknowns::Create(nullptr, 0, nullptr, empty.put()), S_OK);
    IUnknown* item = nullptr;
    ULONG fetched = 9;
    EXPECT_EQ(empty->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(CEnumUnknowns::Create(nullptr, 0, nullptr, nullptr), E_POINTER);
}

TEST(EnumSnapshotStrings, StringsAreCopiedForTheCaller)
{
    wchar_t first[] = L"alpha";
    LPOLESTR items[] = {first};
    ComPtr<IEnumString> strings;
    ASSERT_EQ((CEnumSnapshot<IEnumString, LPOLESTR>::Create(items, 1, nullptr, strings.put())), S_OK);
    // Changes the source after the snapshot was taken; the enumerator must still answer with the
    // old text.
    first[0] = L'X';
    LPOLESTR got = nullptr;
    ASSERT_EQ(strings->Next(1, &got, nullptr), S_OK);
    EXPECT_STREQ(got, L"alpha");
    // Next allocated this copy for the caller. The enumerator keeps its own string and frees that
    // one itself.
    CoTaskMemFree(got);
}

// Plain values go out in blocks: whatever the piece sizes, every index comes
// once and in order, the last piece short with S_FALSE, and a clone goes on
// from its original's place.
TEST(EnumSnapshotValues, PiecesOfAnySizeGiveEveryValueOnceInOrder)
{
    std::vector<LONG> items(1000);
    std::iota(items.begin(), items.end(), 0);
    using CEnumIndices = CEnumSnapshot<IEnumIndex, LONG>;
    // The sizes cover the different endings for 1000 values: 7 leaves a last piece of 6 and 256
    // one of 232, 1024 is short on the first call, while 1 and 1000 divide evenly and need one
    // more call that fetches 0 with S_FALSE.
    for (const ULONG piece : {1u, 7u, 256u, 1000u, 1024u}) {
        ComPtr<IEnumIndex> indices;
        ASSERT_EQ(CEnumIndices::Create(items.data(), items.size(), nullptr, indices.put()), S_OK);
        items[0] = -1; // the snapshot keeps its own copy
        std::vector<LONG> got, buffer(piece);
        HRESULT hr = S_OK;
        ULONG fetched = 0;
        do {
            hr = indices->Next(piece, buffer.data(), &fetched);
            // Appended before the result is tested, so the values of a short last piece are kept
            // too.
            got.insert(got.end(), buffer.begin(), buffer.begin() + fetched);
        } while (hr == S_OK);
        // Puts the first value back, both for the comparison below and as the source of the next
        // round.
        items[0] = 0;
        EXPECT_EQ(hr, S_FALSE) << piece;
        EXPECT_EQ(got, items) << piece;
    }
    ComPtr<IEnumIndex> indices, clone;
    ASSERT_EQ(CEnumIndices::Create(items.data(), items.size(), nullptr, indices.put()), S_OK);
    // Skip answers S_OK as 998 is less than the 1000 values left; the clone then starts at 998 and
    // has two to give.
    ASSERT_EQ(indices->Skip(998), S_OK);
    ASSERT_EQ(indices->Clone(clone.put()), S_OK);
    LONG rest[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(clone->Next(4, rest, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(rest[0], 998);
    EXPECT_EQ(rest[1], 999);
}

// A list handed over whole gives its values as a copied one does, a clone
// goes on from its original's place, and a missing out pointer is refused.
TEST(EnumSnapshotValues, AnAdoptedListGivesItsValuesInOrder)
{
    using CEnumIndices = CEnumSnapshot<IEnumIndex, LONG>;
    std::vector<LONG> items(1000);
    std::iota(items.begin(), items.end(), 0);
    // Copied before the move below, since the list itself is given away to the enumerator.
    const std::vector<LONG> expected = items;
    ComPtr<IEnumIndex> indices, clone;
    ASSERT_EQ(CEnumIndices::Adopt(std::move(items), nullptr, indices.put()), S_OK);
    std::vector<LONG> got(600);
    ULONG fetched = 0;
    ASSERT_EQ(indices->Next(600, got.data(), &fetched), S_OK);
    ASSERT_EQ(indices->Clone(clone.put()), S_OK);
    // Makes room for the rest and keeps the first 600 values. The next call asks for 500 but only
    // 400 remain, so it fills 600 to 999 and stays within the buffer.
    got.resize(1000);
    EXPECT_EQ(indices->Next(500, got.data() + 600, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 400u);
    EXPECT_EQ(got, expected);
    LONG next = -1;
    // The clone was made with the cursor at 600 and is not affected by the original having reached
    // its end.
    EXPECT_EQ(clone->Next(1, &next, nullptr), S_OK);
    EXPECT_EQ(next, 600);

    EXPECT_EQ(CEnumIndices::Adopt(std::vector<LONG>{1, 2}, nullptr, nullptr), E_POINTER);
    ComPtr<IEnumIndex> empty;
    ASSERT_EQ(CEnumIndices::Adopt({}, nullptr, empty.put()), S_OK);
    EXPECT_EQ(empty->Next(1, &next, nullptr), S_FALSE);
}

} // namespace
} // namespace kinovane
