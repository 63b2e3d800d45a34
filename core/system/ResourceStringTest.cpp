/*
 * Checks LoadResString against a string in the test program's own resources: the count it returns,
 * the cut to the buffer and the cases where it copies nothing.
 */
#include "ResourceString.h"
#include <gtest/gtest.h>

namespace {
constexpr UINT kTestTextId = 4101; // "Kinovane test text" in the test program's resources
constexpr UINT kMissingId = 4102;
} // namespace

TEST(LoadResString, CopiesTheStringCutToTheBuffer)
{
    struct Case {
        UINT id;
        // Includes the terminator: 18 characters need 19, and 5 leaves room for "Kino".
        int size;
        int expectedCount;
        const char* expectedText;
    };
    const Case cases[] = {
        {kTestTextId, 64, 18, "Kinovane test text"},
        {kTestTextId, 19, 18, "Kinovane test text"}, // exactly enough room
        {kTestTextId, 5, 4, "Kino"},
        {kMissingId, 64, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[64];
        // Filled so that the text can match only if the call wrote the terminator itself, even for
        // the missing string.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadResString(c.id, buffer, c.size), c.expectedCount);
        EXPECT_STREQ(buffer, c.expectedText);
    }
}

TEST(LoadResString, WithoutRoomNothingIsCopied)
{
    char buffer[4] = "abc";
    EXPECT_EQ(LoadResString(kTestTextId, buffer, 0), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(LoadResString(kTestTextId, nullptr, 64), 0);
}
