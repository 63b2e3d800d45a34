/*
 * Checks the cursor against byte arrays worked out by hand, then the writer against such bytes and
 * against the cursor. The cursor cases cover fields taken in order and the first refusal, after
 * which fault and position must stand still. The rest check the arithmetic for sizes and how read
 * faults turn into HRESULTs. No state passes between the tests.
 */
#include "ByteCursor.h"
#include "ByteWriter.h"
#include "CheckedSize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kinovane {
namespace {

TEST(ByteCursor, TakesLittleEndianFieldsInOrder)
{
    const std::uint8_t bytes[] = {0x01,                   // U8
                                  0x34, 0x12,             // U16
                                  0xFE, 0xFF,             // I16 -2
                                  0x78, 0x56, 0x34, 0x12, // U32
                                  0xFF, 0xFF, 0xFF, 0x7F, // I32
                                  0x00, 0x00, 0x80, 0x3F, // F32 1.0
                                  0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    CByteCursor cursor(bytes, sizeof bytes);
    EXPECT_EQ(cursor.U8(), 0x01);
    EXPECT_EQ(cursor.U16(), 0x1234);
    EXPECT_EQ(cursor.I16(), -2);
    EXPECT_EQ(cursor.U32(), 0x12345678u);
    EXPECT_EQ(cursor.I32(), 0x7FFFFFFF);
    EXPECT_EQ(cursor.F32(), 1.0f);
    EXPECT_EQ(cursor.U64(), 0x0102030405060708ull);
    EXPECT_TRUE(cursor.Ok());
    // The fields add up to 1 + 2 + 2 + 4 + 4 + 4 + 8 = 25 bytes, so a getter that took too few
    // would leave a remainder here.
    EXPECT_EQ(cursor.Remaining(), 0u);
    EXPECT_EQ(cursor.Position(), sizeof bytes);
}

TEST(ByteCursor, TheFirstShortTakeFailsTheReadAndKeepsWhereItWas)
{
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    CByteCursor cursor(bytes, sizeof bytes);
    EXPECT_EQ(cursor.U32(), 0x04030201u);
    EXPECT_EQ(cursor.U32(), 0u); // two bytes remain: refused, nothing taken
    EXPECT_FALSE(cursor.Ok());
    EXPECT_EQ(cursor.Error().fault, ReadFault::Truncated);
    // Take compares before it advances, so the position is still 4, just after the first number,
    // and not 6 or 8.
    EXPECT_EQ(cursor.Error().at, 4u);
    EXPECT_EQ(cursor.Remaining(), 2u);
    // Once failed, every later take fails too, even one that would fit, and
    // a later fault does not replace the first.
    EXPECT_EQ(cursor.U8(), 0u);
    EXPECT_FALSE(cursor.Check(false, ReadFault::Corrupt, "later"));
    EXPECT_EQ(cursor.Error().fault, ReadFault::Truncated);
    EXPECT_EQ(cursor.Remaining(), 2u);
}

TEST(ByteCursor, HugeLengthsAndPositionsAreRefusedWithoutWrapping)
{
    const std::uint8_t bytes[8] = {};
    // From position 1 there are 7 bytes left, and 7 < SIZE_MAX refuses; an end computed as 1 +
    // SIZE_MAX would wrap to 0 and seem to fit. A start above 8 is refused before a pointer is
    // formed from it.
    struct Case {
        const char* name;
        std::size_t at, length;
        bool fits;
    } cases[] = {
        {"all", 0, 8, true},
        {"nothing at the end", 8, 0, true},
        {"one past the end", 8, 1, false},
        {"a start beyond the end", 9, 0, false},
        {"a length that wraps the pointer", 1, SIZE_MAX, false},
        {"a start that wraps", SIZE_MAX, 1, false},
    };
    CByteCursor cursor(bytes, sizeof bytes);
    for (const Case& c : cases)
        EXPECT_EQ(cursor.Fits(c.at, c.length), c.fits) << c.name;

    std::uint8_t out = 0;
    EXPECT_FALSE(CByteCursor(bytes, sizeof bytes).Bytes(&out, SIZE_MAX));
    EXPECT_EQ(CByteCursor(bytes, sizeof bytes).Take(SIZE_MAX - 3), nullptr);
    CByteCursor seeking(bytes, sizeof bytes);
    // The end itself is a valid position with nothing left to take; one further is refused, with
    // the caller's text in place of the default.
    EXPECT_TRUE(seeking.Seek(8));
    EXPECT_FALSE(seeking.Seek(9, "a position"));
    EXPECT_EQ(seeking.Error().fault, ReadFault::Truncated);
    EXPECT_STREQ(seeking.Error().what, "a position");
}

TEST(ByteCursor, RecordsComeInTheirStoredLayout)
{
    // The fields fill 6 bytes, but the alignment of first pads the record to 8, so one Get also
    // uses up the two zeros after second and leaves the 9.
    struct Pair {
        std::uint32_t first;
        std::uint16_t second;
    };
    const std::uint8_t bytes[] = {1, 0, 0, 0, 2, 0, 0, 0, 9};
    CByteCursor cursor(bytes, sizeof bytes);
    const Pair pair = cursor.Get<Pair>();
    EXPECT_EQ(pair.first, 1u);
    EXPECT_EQ(pair.second, 2u);
    const Pair more = cursor.Get<Pair>(); // one byte left
    EXPECT_FALSE(cursor.Ok());
    EXPECT_EQ(more.first, 0u);
}

TEST(ByteWriter, WritesWhatTheCursorReads)
{
    std::vector<std::uint8_t> bytes;
    CByteWriter out(bytes);
    out.U8(0x01);
    out.U16(0x1234);
    out.I16(-2);
    out.U32(0x12345678u);
    out.I32(-5);
    // The array goes out as one 8-byte value and is read back below as two floats: 1.5 is stored
    // as 00 00 C0 3F and -2 as 00 00 00 C0.
    const float values[2] = {1.5f, -2.0f};
    out.Put(values);
    const std::vector<std::uint8_t> expected = {0x01, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFB, 0xFF,
                                                0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(bytes, expected);
    CByteCursor in(bytes.data(), bytes.size());
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.I16(), -2);
    EXPECT_EQ(in.U32(), 0x12345678u);
    EXPECT_EQ(in.I32(), -5);
    EXPECT_EQ(in.F32(), 1.5f);
    EXPECT_EQ(in.F32(), -2.0f);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(CheckedSize, RefusesProductsAndSumsThatOverflow)
{
    // SIZE_MAX is odd, so SIZE_MAX / 2 * 2 is SIZE_MAX - 1 and an extra of 1 just fits; one more
    // in the count overflows the product. With {SIZE_MAX, 1, 1} the product fits and the sum
    // overflows, which needs the second check.
    struct Case {
        std::size_t count, each, extra;
        std::optional<std::size_t> expected;
    } cases[] = {
        {0, SIZE_MAX, 0, 0},
        {3, 124, 8, 380},
        {SIZE_MAX / 2, 2, 1, SIZE_MAX},
        {SIZE_MAX / 2 + 1, 2, 0, std::nullopt},
        {SIZE_MAX, 1, 1, std::nullopt},
        {std::size_t(1) << 40, std::size_t(1) << 40, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckedMulAdd(c.count, c.each, c.extra), c.expected)
            << c.count << " x " << c.each << " + " << c.extra;
}

TEST(ReadError, EachFaultHasItsResultAtTheBoundary)
{
    // An Io fault hands on the cause recorded with it; a cause of S_OK would report the failed
    // read as a success, so STG_E_READFAULT is expected instead.
    struct Case {
        ReadFault fault;
        HRESULT cause, expected;
    } cases[] = {
        {ReadFault::None, S_OK, S_OK},
        {ReadFault::Truncated, S_OK, E_FAIL},
        {ReadFault::Corrupt, S_OK, E_FAIL},
        {ReadFault::Unsupported, S_OK, E_FAIL},
        {ReadFault::LimitExceeded, S_OK, E_FAIL},
        {ReadFault::Io, STG_E_ACCESSDENIED, STG_E_ACCESSDENIED},
        {ReadFault::Io, S_OK, STG_E_READFAULT},
        {ReadFault::Cancelled, S_OK, E_ABORT},
    };
    for (const Case& c : cases) {
        ReadError error;
        error.fault = c.fault;
        error.cause = c.cause;
        EXPECT_EQ(ReadErrorResult(error), c.expected) << ReadFaultName(c.fault);
    }
}

} // namespace
} // namespace kinovane
