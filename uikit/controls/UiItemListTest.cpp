/*
 * Checks the list's index limits and its ownership rules with items that write their letter into a
 * shared string when they are deleted. The cases fill the fixture's list from a string, one item
 * per letter, change it, then compare the resulting order or the record of deletions. The items
 * point into the fixture's record, so they must be deleted while that string still exists.
 */
#include "UiItemList.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane {
namespace {

// Writes its name into a shared record when deleted.
struct NamedItem {
    NamedItem(char n, std::string* gone) : name(n), deleted(gone) {}
    ~NamedItem() { *deleted += name; }
    char name;
    std::string* deleted;
};

class UiItemListTest : public ::testing::Test {
protected:
    void Fill(const char* names)
    {
        for (const char* n = names; *n; ++n)
            list_.Append(new NamedItem(*n, &deleted_));
    }
    std::string Order() const
    {
        std::string order;
        for (NamedItem* item : list_)
            order += item->name;
        return order;
    }
    // The list deletes nothing when it goes, so items left by a case are deleted here, before the
    // members are destroyed.
    ~UiItemListTest() override { list_.Clear(); }

    std::string deleted_;
    CUiItemList<NamedItem> list_;
};

TEST_F(UiItemListTest, AnIndexOutOfRangeFindsNothingAndChangesNothing)
{
    Fill("abc");
    for (int index : {-1, 3, 100}) {
        EXPECT_EQ(list_.At(index), nullptr) << index;
        EXPECT_FALSE(list_.Remove(index)) << index;
        EXPECT_EQ(list_.Take(index), nullptr) << index;
        // The target 0 is a valid index, so the refusal can only come from the source index.
        EXPECT_FALSE(list_.MoveBefore(index, 0)) << index;
    }
    EXPECT_EQ(Order(), "abc");
    EXPECT_EQ(deleted_, "");
    EXPECT_EQ(list_.IndexOf(nullptr), -1);
}

TEST_F(UiItemListTest, InsertsAtAnIndexOrAppendsOutsideTheRange)
{
    Fill("ac");
    list_.Insert(new NamedItem('b', &deleted_), 1);
    list_.Insert(new NamedItem('z', &deleted_), -1);
    list_.Insert(new NamedItem('y', &deleted_), 99);
    list_.Insert(new NamedItem('0', &deleted_), 0);
    EXPECT_EQ(Order(), "0abczy");
    EXPECT_EQ(list_.IndexOf(list_.At(3)), 3);
}

TEST_F(UiItemListTest, MovesBeforeTheItemNowAtTheTargetOrToTheEnd)
{
    struct Case {
        int from, before;
        const char* order;
    } cases[] = {
        {0, 2, "bacd"}, // before c, counted before the move
        {3, 0, "dabc"},
        {1, 9, "acdb"}, // no item there: to the end
        {2, 2, "abcd"}, // before itself: stays
    };
    for (const Case& c : cases) {
        list_.Clear();
        Fill("abcd");
        EXPECT_TRUE(list_.MoveBefore(c.from, c.before));
        EXPECT_EQ(Order(), c.order) << c.from << " before " << c.before;
    }
}

TEST_F(UiItemListTest, RemoveAndClearDeleteTakeDoesNot)
{
    Fill("abcd");
    EXPECT_TRUE(list_.Remove(1));
    EXPECT_EQ(deleted_, "b");
    NamedItem* taken = list_.Take(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(deleted_, "b");
    EXPECT_EQ(Order(), "cd");
    delete taken;
    list_.Clear();
    EXPECT_TRUE(list_.Empty());
    // Remove deleted b, the test deleted a, and Clear deleted c and d in list order.
    EXPECT_EQ(deleted_, "bacd");
}

} // namespace
} // namespace kinovane
