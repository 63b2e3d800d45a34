/*
 * Checks cursor positions, transfer counts and capacities of both streams on buffers small enough
 * to follow by hand. The fixed stream works over a local array of ten bytes, so its limits show in
 * the returned counts. The growing stream starts empty, and its capacity is followed as writes and
 * reservations enlarge it.
 */
#include "MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(MemoryStream, SeekClampsToTheBufferAndSaysSo)
{
    // Each case starts at `start` and makes one seek. From 5, an offset of -6 aims at -1, so the
    // cursor stops at 0 and the result is 1; position 10, the end itself, is still a valid target.
    struct Case {
        long offset;
        int whence;
        std::uint32_t start;
        int result;
        std::uint32_t position;
    } cases[] = {
        {4, 2, 0, 0, 6},                    // backwards from the end
        {11, 0, 0, 1, 10},                  // beyond the end: clamped
        {-3, 0, 5, 1, 0},                   // before the start: clamped
        {3, 1, 5, 0, 8},                    // from the cursor
        {-6, 1, 5, 1, 0},  {2, 3, 5, 1, 5}, // unknown whence: no move
        {0, 2, 0, 0, 10},
    };
    char buffer[10] = {};
    for (const Case& c : cases) {
        CMemoryStream stream;
        stream.Attach(buffer, sizeof buffer);
        stream.Seek(long(c.start), 0);
        EXPECT_EQ(stream.Seek(c.offset, c.whence), c.result) << c.offset << " whence " << c.whence;
        EXPECT_EQ(stream.Tell(), c.position) << c.offset << " whence " << c.whence;
    }
}

TEST(MemoryStream, ReadsAndWritesOnlyUpToTheEnd)
{
    // Nine letters and the closing zero fill the ten bytes, so the three read from position 7 are
    // h, i and the zero that ends `out` as a string.
    char buffer[10] = "abcdefghi";
    CMemoryStream stream;
    stream.Attach(buffer, sizeof buffer);
    stream.Seek(7, 0);
    char out[100] = {};
    EXPECT_EQ(stream.Read(out, 100), 3u);
    EXPECT_STREQ(out, "hi");
    EXPECT_EQ(stream.Tell(), 10u);
    EXPECT_EQ(stream.Read(out, 1), 0u);

    stream.Seek(8, 0);
    EXPECT_EQ(stream.Write("XYZ", 3), 2u) << "a fixed stream never writes beyond its end";
    // Y replaced the closing zero, so the bytes are compared by length and not as a string.
    EXPECT_EQ(std::memcmp(buffer, "abcdefghXY", 10), 0);
    EXPECT_EQ(stream.GetCapacity(), 10u);
}

TEST(GrowMemoryStream, GrowsByHalfItsCapacityOrWhatIsAskedFor)
{
    CGrowMemoryStream stream;
    EXPECT_EQ(stream.GetCapacity(), 0u);
    std::vector<std::uint32_t> capacities;
    for (char c = 'a'; c <= 'm'; ++c) {
        ASSERT_EQ(stream.Write(&c, 1), 1u);
        // Notes a capacity only when it changes. Each step adds the larger of one byte and half
        // the capacity: 4 + 2 = 6, 6 + 3 = 9, 9 + 4 = 13.
        if (capacities.empty() || capacities.back() != stream.GetCapacity())
            capacities.push_back(stream.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 3, 4, 6, 9, 13}));
    EXPECT_EQ(stream.Tell(), 13u) << "the written length is the cursor, not the capacity";
    EXPECT_EQ(std::memcmp(stream.GetBuffer(), "abcdefghijklm", 13), 0);

    // The buffer is exactly full at 13, and 100 exceeds half of that, so the capacity becomes 13 +
    // 100.
    const std::vector<char> block(100, 'z');
    EXPECT_EQ(stream.Write(block.data(), 100), 100u);
    EXPECT_EQ(stream.GetCapacity(), 113u) << "a write larger than half the capacity grows by itself";
    EXPECT_EQ(std::memcmp(stream.GetBuffer(), "abcdefghijklm", 13), 0) << "growing keeps what was written";
}

TEST(GrowMemoryStream, ReserveKeepsTheCursorAndNeverShrinks)
{
    CGrowMemoryStream stream;
    stream.Write("abc", 3);
    // Puts the cursor away from both ends, so that losing or resetting it during the growth would
    // show.
    stream.Seek(1, 0);
    EXPECT_TRUE(stream.Reserve(64));
    EXPECT_EQ(stream.GetCapacity(), 64u);
    EXPECT_EQ(stream.Tell(), 1u);
    EXPECT_TRUE(stream.Reserve(8));
    EXPECT_EQ(stream.GetCapacity(), 64u);
    // Counts back from the 64 reserved bytes, not from the three written: 64 - 4 = 60.
    EXPECT_EQ(stream.Seek(4, 2), 0) << "the end is the capacity";
    EXPECT_EQ(stream.Tell(), 60u);
}

} // namespace
