/*
 * Checks the memory stream through its IStream methods, and its capacity through a cast to the
 * class. The small cases fix the growth arithmetic, the clamping of seeks and the rule that
 * overwriting does not move the end. The last test repeats reading, overwriting and trimming with
 * data just below, at and beyond the border of the first chunk.
 */
#include <gtest/gtest.h>

#include "streams/GrowingStream.h"
#include "StreamHelpers.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kinovane {
namespace {

ComPtr<IStream> NewStream()
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    return stream;
}

size_t CapacityOf(IStream* stream)
{
    return static_cast<CGrowingStream*>(stream)->Capacity();
}

// When the seek fails, `position` receives 0, the initial value of `now`, and not the stream's
// unchanged position.
HRESULT SeekTo(IStream* stream, LONGLONG offset, DWORD origin, ULONGLONG* position = nullptr)
{
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER now{};
    HRESULT hr = stream->Seek(move, origin, &now);
    if (position)
        *position = now.QuadPart;
    return hr;
}

TEST(GrowingStreamTest, GrowsInWholeStepsBeyondEachWrite)
{
    // The sizes come from rounding to more than was asked. In the last case 1 byte makes 16384;
    // the 40000 bytes do not fit in the 16383 left, and 40000 / 16384 + 1 = 3 steps add 49152. In
    // {16383, 1} the second write just fills the buffer, so nothing grows.
    struct Case {
        std::vector<ULONG> writes;
        size_t capacity;
    } cases[] = {
        {{1}, 16384}, {{16384}, 32768}, {{16383, 1}, 16384}, {{16384, 1}, 32768}, {{1, 40000}, 16384 + 49152},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> stream = NewStream();
        EXPECT_EQ(CapacityOf(stream.Get()), 0u);
        for (ULONG size : c.writes) {
            std::vector<char> bytes(size, 'x');
            ULONG written = 0;
            EXPECT_EQ(stream->Write(bytes.data(), size, &written), S_OK);
            EXPECT_EQ(written, size);
        }
        EXPECT_EQ(CapacityOf(stream.Get()), c.capacity) << c.writes.size() << " writes, first " << c.writes[0];
    }
}

TEST(GrowingStreamTest, ReadsBackWhatWasWrittenAndStopsAtTheEnd)
{
    ComPtr<IStream> stream = NewStream();
    // More than one growth step, so that the copy across a reallocation is checked.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += std::to_string(i) + ",";
    ASSERT_EQ(stream->Write(text.data(), ULONG(text.size()), nullptr), S_OK);
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    // Ten bytes longer than the text, so the read has to stop at the data's end and report the
    // smaller count.
    std::string back(text.size() + 10, '\0');
    ULONG read = 0;
    EXPECT_EQ(stream->Read(back.data(), ULONG(back.size()), &read), S_OK);
    EXPECT_EQ(read, text.size());
    back.resize(read);
    EXPECT_EQ(back, text);
    EXPECT_EQ(stream->Read(back.data(), 4, &read), S_OK) << "a read at the end is no error";
    EXPECT_EQ(read, 0u);
}

TEST(GrowingStreamTest, SeeksWithinTheDataOnly)
{
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(stream->Write("0123456789", 10, nullptr), S_OK);
    struct Case {
        const char* what;
        LONGLONG offset;
        DWORD origin;
        HRESULT result;
        ULONGLONG position; // after the call, from the start position 4
    } cases[] = {
        {"set", 3, STREAM_SEEK_SET, S_OK, 3},
        {"current", 2, STREAM_SEEK_CUR, S_OK, 6},
        {"end", 0, STREAM_SEEK_END, S_OK, 10},
        {"past the end stops there", 50, STREAM_SEEK_SET, S_OK, 10},
        {"negative", -4, STREAM_SEEK_CUR, E_NOTIMPL, 4},
        {"beyond 32 bits", 0x100000000LL, STREAM_SEEK_SET, E_NOTIMPL, 4},
        {"unknown origin", 1, 7, E_INVALIDARG, 4},
    };
    for (const Case& c : cases) {
        // Each case starts again from 4, so the refused seeks must be found still at 4.
        ASSERT_EQ(SeekTo(stream.Get(), 4, STREAM_SEEK_SET), S_OK);
        EXPECT_EQ(SeekTo(stream.Get(), c.offset, c.origin), c.result) << c.what;
        EXPECT_EQ(GetStreamPos(stream.Get()), c.position) << c.what;
    }
    ULONGLONG size = 0;
    // The seek to 50 must not have extended the data.
    EXPECT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
    EXPECT_EQ(size, 10u);
}

TEST(GrowingStreamTest, OverwritingInsideKeepsTheEnd)
{
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(stream->Write("abcdef", 6, nullptr), S_OK);
    ASSERT_EQ(SeekTo(stream.Get(), 1, STREAM_SEEK_SET), S_OK);
    // The position goes from 1 to 3, short of the end at 6, so "def" stays readable.
    ASSERT_EQ(stream->Write("XY", 2, nullptr), S_OK);
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    char back[8] = {};
    ULONG read = 0;
    stream->Read(back, sizeof back, &read);
    EXPECT_EQ(std::string(back, read), "aXYdef");
}

// Past the first buffer the stream adds whole chunks: data across their
// borders reads back, overwrites and seeks work across them, and keeping the
// data only gives back the room past the end.
TEST(GrowingStreamTest, DataAcrossChunkBordersReadsBackAndKeepsOnlyWhatItHolds)
{
    constexpr size_t kChunk = CGrowingStream::kChunkSize;
    // The sizes are 262143, 262144, 262145 and 798777. At 262144 the data fills the first buffer
    // exactly and there is nothing to trim; at 262145 the second buffer is cut to 1 byte, and at
    // 798777 the fourth to 12345.
    for (size_t total : {kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 12345}) {
        ComPtr<IStream> stream = NewStream();
        std::string text(total, '\0');
        // 23 does not divide the chunk size, so equal offsets in neighbouring chunks hold
        // different letters and a mixed-up chunk would show.
        for (size_t i = 0; i < total; ++i)
            text[i] = char('a' + i % 23);
        // Written in odd pieces, so that writes straddle the borders.
        for (size_t at = 0; at < total;) {
            const size_t piece = std::min<size_t>(7777, total - at);
            ASSERT_EQ(stream->Write(text.data() + at, ULONG(piece), nullptr), S_OK);
            at += piece;
        }
        EXPECT_GE(CapacityOf(stream.Get()), total);
        // An overwrite across the first border.
        if (total > kChunk + 2) {
            // Only the largest size gets here. The four bytes fall two on each side of the border,
            // and the position is left in the middle of the data, which must not matter to the
            // trimming that follows.
            ASSERT_EQ(SeekTo(stream.Get(), LONGLONG(kChunk - 2), STREAM_SEEK_SET), S_OK);
            ASSERT_EQ(stream->Write("WXYZ", 4, nullptr), S_OK);
            text.replace(kChunk - 2, 4, "WXYZ");
        }
        static_cast<CGrowingStream*>(stream.Get())->KeepDataOnly();
        EXPECT_EQ(CapacityOf(stream.Get()), total) << total;
        ASSERT_EQ(RewindStream(stream.Get()), S_OK);
        std::string back(total + 5, '\0');
        ULONG read = 0;
        EXPECT_EQ(stream->Read(back.data(), ULONG(back.size()), &read), S_OK);
        ASSERT_EQ(read, total);
        back.resize(read);
        // Compared as a bool, so that a failure prints the size and not two very long strings.
        EXPECT_TRUE(back == text) << total;
        // The stream still takes writes after it kept its data only.
        ASSERT_EQ(stream->Write("tail", 4, nullptr), S_OK);
        ULONGLONG size = 0;
        EXPECT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
        // The read above left the position at the end, so the 4 bytes are appended.
        EXPECT_EQ(size, total + 4);
    }
}

} // namespace
} // namespace kinovane
