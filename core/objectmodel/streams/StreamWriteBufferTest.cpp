/*
 * Checks the write buffer against real memory streams and against a stub that refuses a write. The
 * main test runs the same steps directly on one stream and through a buffer on another, then
 * compares bytes and positions. The others cover patches, reads between writes, use after Close
 * and the remembered refusal. Targets are inspected after Close, when the buffered bytes have
 * reached them.
 */
#include <gtest/gtest.h>

#include "streams/GrowingStream.h"
#include "streams/StreamWriteBuffer.h"
#include "StreamTestSupport.h"
#include "StreamHelpers.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane {
namespace {

// The stream is left standing after the head, so a buffer made over it starts at a base equal to
// the head's length.
ComPtr<IStream> NewStream(const std::string& head)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    EXPECT_EQ(stream->Write(head.data(), ULONG(head.size()), nullptr), S_OK);
    return stream;
}

ComPtr<CStreamWriteBuffer> BufferOver(IStream* target)
{
    ComPtr<CStreamWriteBuffer> buffer;
    EXPECT_EQ(CStreamWriteBuffer::Create(target, buffer.put()), S_OK);
    return buffer;
}

std::string Contents(IStream* stream)
{
    ULONGLONG size = 0;
    EXPECT_EQ(GetStreamSize(stream, &size), S_OK);
    // The position is saved and put back so that a test can still check where the stream stood
    // after looking at its contents.
    const DWORD at = GetStreamPos(stream);
    std::string bytes(size_t(size), '\0');
    RewindStream(stream);
    ULONG read = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    SeekStream(stream, at);
    return bytes;
}

// One step of a writer: text to write, or a seek (origin and move).
struct Step {
    // An empty text marks the step as a seek, so a step cannot write zero bytes.
    std::string text;
    DWORD origin = STREAM_SEEK_CUR;
    LONGLONG move = 0;
};

ULONGLONG Apply(IStream* stream, const std::vector<Step>& steps)
{
    ULARGE_INTEGER at{};
    for (const Step& step : steps) {
        if (!step.text.empty()) {
            EXPECT_EQ(stream->Write(step.text.data(), ULONG(step.text.size()), nullptr), S_OK);
            continue;
        }
        LARGE_INTEGER move;
        move.QuadPart = step.move;
        EXPECT_EQ(stream->Seek(move, step.origin, &at), S_OK);
    }
    // A last move of zero asks for the final position, also when the steps ended with a write.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

// Whatever a writer does through the buffer, the stream underneath ends up as
// if it had done it there directly: the same bytes, the same position, and
// the same position reported after every seek.
TEST(StreamWriteBufferTest, TheStreamEndsUpAsIfWrittenDirectly)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The head takes positions 0 to 4. Seeking to 7 is index 2 of the buffer and gives
    // "head-abXYef". Seeking to 2 lies before the buffer, so it is flushed and the result is
    // "heXY-abcdefz". Starting at 3, the ten digits end at 13, and Q replaces the 9 at position
    // 12, giving "hea012345678Q".
    const Case cases[] = {
        {"appends", {{"abc"}, {"defg"}}},
        {"overwrite within the buffer", {{"abcdef"}, {"", STREAM_SEEK_SET, 7}, {"XY"}}},
        {"back into the bytes before the buffer",
         {{"abcdef"}, {"", STREAM_SEEK_SET, 2}, {"XY"}, {"", STREAM_SEEK_END, 0}, {"z"}}},
        {"a position read, then more", {{"ab"}, {"", STREAM_SEEK_CUR, 0}, {"cd"}}},
        {"across the end of the head", {{"", STREAM_SEEK_SET, 3}, {"0123456789"}, {"", STREAM_SEEK_SET, 12}, {"Q"}}},
        {"a seek before the start stays in the stream",
         {{"abc"}, {"", STREAM_SEEK_SET, 0}, {"H"}, {"", STREAM_SEEK_CUR, 2}, {"!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStream> direct = NewStream("head-");
        ComPtr<IStream> target = NewStream("head-");
        const ULONGLONG directAt = Apply(direct.Get(), c.steps);
        ComPtr<CStreamWriteBuffer> buffer = BufferOver(target.Get());
        EXPECT_EQ(Apply(buffer.Get(), c.steps), directAt);
        EXPECT_EQ(buffer->Close(), S_OK);
        EXPECT_EQ(Contents(target.Get()), Contents(direct.Get()));
        // Close must also leave the stream itself at the writer's position, not merely with the
        // right bytes.
        EXPECT_EQ(GetStreamPos(target.Get()), DWORD(directAt));
    }
}

TEST(StreamWriteBufferTest, PatchesReachBytesInTheBufferAndBytesHandedOver)
{
    ComPtr<IStream> target = NewStream("h");
    ComPtr<CStreamWriteBuffer> buffer = BufferOver(target.Get());
    // Positions count from the start of the stream underneath, so the one-byte head makes the
    // first one 1.
    ASSERT_EQ(buffer->Position(), 1u);
    ASSERT_EQ(buffer->Append("abcd", 4), S_OK);
    ASSERT_EQ(buffer->FlushFrom(4), S_OK); // "abcd" handed over
    ASSERT_EQ(buffer->Append("efgh", 4), S_OK);
    // The bytes at 2 and 3 were handed over already, as the buffer now starts at 5. The patch
    // flushes "efgh", writes into the stream and returns to 9.
    EXPECT_EQ(buffer->Patch(2, "XY", 2), S_OK);
    EXPECT_EQ(buffer->Patch(6, "Z", 1), S_OK);
    // One byte of head and two appends of four give 9; the patches leave it unchanged.
    EXPECT_EQ(buffer->Position(), 9u);
    ASSERT_EQ(buffer->Append("i", 1), S_OK);
    EXPECT_EQ(buffer->Close(), S_OK);
    EXPECT_EQ(Contents(target.Get()), "haXYdeZghi");
    EXPECT_EQ(GetStreamPos(target.Get()), 10u);
}

TEST(StreamWriteBufferTest, ReadsAndStatSeeWhatWasWrittenAndAClosedBufferRefuses)
{
    ComPtr<IStream> target = NewStream("");
    ComPtr<CStreamWriteBuffer> buffer = BufferOver(target.Get());
    ASSERT_EQ(buffer->Write("abcdef", 6, nullptr), S_OK);
    STATSTG stat{};
    if (SUCCEEDED(buffer->Stat(&stat, STATFLAG_NONAME))) {
        EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    }
    // Stat has flushed the buffer, which now starts at 6, so this seek goes to the stream
    // underneath.
    ASSERT_EQ(SeekStream(buffer.Get(), 2), S_OK);
    char read[3] = {};
    ULONG count = 0;
    EXPECT_EQ(buffer->Read(read, 3, &count), S_OK);
    EXPECT_EQ(std::string(read, count), "cde");
    // The read ended at position 5, and the write has to land there, over the "f". This fails if
    // the buffer does not take up the stream's position after reading.
    ASSERT_EQ(buffer->Write("!", 1, nullptr), S_OK);
    EXPECT_EQ(buffer->Close(), S_OK);
    EXPECT_EQ(Contents(target.Get()), "abcde!");
    EXPECT_EQ(buffer->Write("x", 1, nullptr), E_UNEXPECTED);
    // Seek on a closed buffer fails, which the position helper reports as all bits set.
    EXPECT_EQ(GetStreamPos(buffer.Get()), 0xFFFFFFFFu);
    EXPECT_EQ(Contents(target.Get()), "abcde!");
}

// A stream that refuses its first write and takes every later one.
class FullOnceStream final : public testing::CStubStream {
public:
    // Accepting everything after the first write matters: an error seen later can then come only
    // from the buffer's own memory of the refusal.
    STDMETHODIMP Write(const void*, ULONG cb, ULONG* written) noexcept override
    {
        const bool refused = !refusedOnce_;
        refusedOnce_ = true;
        if (written)
            *written = refused ? 0 : cb;
        return refused ? STG_E_MEDIUMFULL : S_OK;
    }
    // Creating a buffer asks for the position, so this has to succeed and give a number.
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* at) noexcept override
    {
        if (at)
            at->QuadPart = 0;
        return S_OK;
    }

private:
    bool refusedOnce_ = false;
};

// The stream's refusal reaches whoever hands the bytes over.
TEST(StreamWriteBufferTest, TheStreamsRefusalIsReported)
{
    ComPtr<FullOnceStream> full;
    // Attach takes over the reference that the new object starts with, without adding another.
    full.Attach(new FullOnceStream);
    ComPtr<CStreamWriteBuffer> buffer = BufferOver(full.Get());
    // Succeeds because the bytes have gone no further than the buffer.
    EXPECT_EQ(buffer->Write("abc", 3, nullptr), S_OK);
    EXPECT_EQ(buffer->Flush(), STG_E_MEDIUMFULL);
    // Later bytes do not make the write look complete.
    EXPECT_EQ(buffer->Write("d", 1, nullptr), S_OK);
    // The stream would take the "d" by now, yet the bytes lost before it must still make Close
    // fail.
    EXPECT_EQ(buffer->Close(), STG_E_MEDIUMFULL);
}

} // namespace
} // namespace kinovane
