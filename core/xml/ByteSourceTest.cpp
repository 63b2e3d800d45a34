/*
 * These tests pin down how the two byte sources move, read and write at their edges. The
 * fixed-buffer source is run through a table of seeks and then asked for more bytes than are left,
 * where it transfers only what fits. The growing sink is checked for its capacity steps, for
 * content that survives reallocation, and for refusing a write whole when it cannot grow.
 */
#include "GrowingByteSink.h"
#include "MemoryByteSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
struct SeekCase {
    const char* what;
    std::ptrdiff_t offset;
    int origin;
    int expectedResult;
    // Also checked when the seek reports 1, since a clamped seek still moves while an unknown
    // origin leaves the position alone.
    std::size_t expectedPosition;
};

// Every case starts at position 4 of a 10-byte buffer.
const SeekCase kSeekCases[] = {
    {"from start", 7, seekFromStart, 0, 7},
    {"to the very end", 10, seekFromStart, 0, 10},
    {"before start clamps", -1, seekFromStart, 1, 0},
    {"past end clamps", 11, seekFromStart, 1, 10},
    {"forward from current", 3, seekFromCurrent, 0, 7},
    {"backward from current", -4, seekFromCurrent, 0, 0},
    {"backward past start clamps", -5, seekFromCurrent, 1, 0},
    {"back from end", 3, seekBackFromEnd, 0, 7},
    {"back from end to start", 10, seekBackFromEnd, 0, 0},
    {"back from end past start clamps", 11, seekBackFromEnd, 1, 0},
    {"negative back from end clamps at end", -1, seekBackFromEnd, 1, 10},
    {"unknown origin does not move", 1, 3, 1, 4},
    {"negative origin does not move", 1, -1, 1, 4},
};

TEST(MemoryByteSource, SeekMovesOrClampsAsTheOriginSays)
{
    char buffer[10] = {};
    for (const SeekCase& c : kSeekCases) {
        CMemoryByteSource source(buffer, sizeof buffer);
        // Position 4 is neither end of the buffer, so a seek that wrongly stayed put or clamped
        // shows up in Tell.
        ASSERT_EQ(source.Seek(4, seekFromStart), 0);
        EXPECT_EQ(source.Seek(c.offset, c.origin), c.expectedResult) << c.what;
        EXPECT_EQ(source.Tell(), c.expectedPosition) << c.what;
    }
}

TEST(MemoryByteSource, ReadAndWriteStopAtTheEnd)
{
    char buffer[] = "abcdef";
    CMemoryByteSource source(buffer, 6);
    EXPECT_EQ(source.Size(), 6u);

    char got[8] = {};
    ASSERT_EQ(source.Seek(4, seekFromStart), 0);
    EXPECT_EQ(source.Read(got, 8), 2u);
    EXPECT_EQ(std::string(got, 2), "ef");
    EXPECT_EQ(source.Read(got, 1), 0u);

    // Two back from the end of 6 is position 4, so only "XY" of the three bytes fits.
    ASSERT_EQ(source.Seek(2, seekBackFromEnd), 0);
    EXPECT_EQ(source.Write("XYZ", 3), 2u);
    EXPECT_EQ(std::string(buffer, 6), "abcdXY");
    EXPECT_EQ(source.Tell(), 6u);
}

TEST(MemoryByteSource, ConstantBufferIsNeverWritten)
{
    const char buffer[] = "abc";
    // The const overload leaves the source without a writable pointer, so Write returns 0 before
    // it looks at the room left.
    CMemoryByteSource source(static_cast<const void*>(buffer), 3);
    EXPECT_EQ(source.Write("X", 1), 0u);
    EXPECT_EQ(std::string(buffer), "abc");
    EXPECT_EQ(source.Tell(), 0u);
}

TEST(GrowingByteSink, GrowsByTheLargerOfTheRequestAndHalfTheCapacity)
{
    CGrowingByteSink sink;
    ASSERT_TRUE(sink.Grow(100));
    EXPECT_EQ(sink.Capacity(), 100u);

    const std::string block(400, 'x');
    EXPECT_EQ(sink.Write(block.data(), 100), 100u);
    EXPECT_EQ(sink.Capacity(), 100u) << "an exact fit does not grow";
    // The buffer is full at 100, so the step is max(10, 50) and the capacity becomes 150.
    EXPECT_EQ(sink.Write(block.data(), 10), 10u);
    EXPECT_EQ(sink.Capacity(), 150u) << "half the capacity is more than the request";
    // Position 110 leaves room for 40, so the step is max(200, 75) and the capacity goes from 150
    // to 350.
    EXPECT_EQ(sink.Write(block.data(), 200), 200u);
    EXPECT_EQ(sink.Capacity(), 350u) << "the request is more than half the capacity";
    EXPECT_EQ(sink.Size(), 310u);

    EXPECT_TRUE(sink.Grow(200));
    EXPECT_EQ(sink.Capacity(), 350u) << "growing to less than the capacity does nothing";
}

TEST(GrowingByteSink, KeepsWhatWasWrittenAcrossGrowthAndOverwrites)
{
    CGrowingByteSink sink;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string chunk = std::to_string(i) + ",";
        ASSERT_EQ(sink.Write(chunk.data(), chunk.size()), chunk.size());
        expected += chunk;
    }
    ASSERT_EQ(sink.Seek(0, seekFromStart), 0);
    ASSERT_EQ(sink.Write("##", 2), 2u);
    expected.replace(0, 2, "##");

    EXPECT_EQ(sink.Size(), expected.size()) << "an overwrite does not lengthen";
    ASSERT_EQ(sink.Seek(0, seekFromStart), 0);
    // Five bytes more than are held, so that the read has to stop at the length.
    std::string back(expected.size() + 5, '\0');
    EXPECT_EQ(sink.Read(back.data(), back.size()), expected.size());
    back.resize(expected.size());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(sink.Seek(1, seekFromCurrent), 1) << "positions stop at the bytes held";
}

TEST(GrowingByteSink, WriteThatCannotGrowFailsAndKeepsTheContent)
{
    CGrowingByteSink sink;
    ASSERT_EQ(sink.Write("abc", 3), 3u);
    // Growth is refused before the bytes are touched, so the short buffer is safe.
    EXPECT_EQ(sink.Write("z", SIZE_MAX - 1), 0u);
    // Unlike the request before, this sum does not overflow size_t, so the refusal comes from
    // realloc inside Grow.
    EXPECT_EQ(sink.Write("z", SIZE_MAX / 2), 0u);
    EXPECT_EQ(sink.Size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.Data()), 3), "abc");
}
} // namespace
