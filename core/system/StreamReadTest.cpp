/*
 * Checks that exact reads and writes carry on over short transfers, report the right error and
 * leave the bytes after the requested range alone. The tests drive them with a stream held in
 * memory that limits each transfer and can begin to fail at a set byte count. Tables of cases give
 * the limit, the failure point and the expected result. The stream moves one position forward on
 * reads and writes alike and cannot seek back, so each table-driven call gets a new stream.
 */
#include "StreamRead.h"
#include "StreamWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A stream over bytes that hands out at most `chunk` bytes a read, and
// answers `failure` once `failAt` bytes were read. Lives on the test's stack.
class ChunkyStream final : public IStream {
public:
    // With the defaults the stream never fails, since no position reaches SIZE_MAX.
    ChunkyStream(std::vector<BYTE> bytes, ULONG chunk, size_t failAt = SIZE_MAX, HRESULT failure = S_OK)
        : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt), failure_(failure)
    {
    }
    // Offers no interface, not even IUnknown, and clears `out` as COM requires on refusal.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and Release deletes nothing, because the object belongs to the test's
    // stack frame.
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* read) noexcept override
    {
        *read = 0;
        // The limit is checked only between reads: with `failAt` 8 and `chunk` 3 the position goes
        // 3, 6, 9, and the fourth read is the first to fail.
        if (position_ >= failAt_)
            return failure_;
        // The position never passes the end of the bytes, so the subtraction cannot wrap; at the
        // end it gives 0.
        const ULONG n = ULONG(std::min<size_t>({size, chunk_, bytes_.size() - position_}));
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        *read = n;
        // S_FALSE marks a short read in the middle too: 10 bytes asked with `chunk` 3 bring three
        // bytes and S_FALSE. A reader has to go by the count.
        return n < size ? S_FALSE : S_OK;
    }
    // Takes at most `chunk` bytes a write (none when it is 0), and fails
    // with `failure` once `failAt` bytes were written.
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) noexcept override
    {
        *written = 0;
        if (position_ >= failAt_)
            return failure_;
        // With `chunk` 0 the call succeeds and takes no bytes, which a writing loop must not retry
        // for ever.
        const ULONG n = ULONG(std::min<size_t>(size, chunk_));
        const auto* from = static_cast<const BYTE*>(data);
        bytes_.insert(bytes_.end(), from, from + n);
        position_ += n;
        *written = n;
        return S_OK;
    }
    const std::vector<BYTE>& Bytes() const { return bytes_; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) noexcept override { return E_NOTIMPL; }

private:
    std::vector<BYTE> bytes_;
    size_t chunk_;
    size_t position_ = 0;
    size_t failAt_;
    HRESULT failure_;
};

TEST(StreamRead, ReadsEveryByteOrTellsWhyNot)
{
    const std::vector<BYTE> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Asking for 11 bytes in fours brings 4, 4 and 2, then none, hence Truncated. With `failAt` 8
    // it brings 4 and 4, then the stream's own error.
    struct Case {
        const char* name;
        size_t asked;
        ULONG chunk;
        size_t failAt;
        HRESULT failure, expected;
        kinovane::ReadFault fault;
    } cases[] = {
        {"all at once", 10, 10, SIZE_MAX, S_OK, S_OK, kinovane::ReadFault::None},
        {"in pieces of three", 10, 3, SIZE_MAX, S_OK, S_OK, kinovane::ReadFault::None},
        {"fewer than there are", 4, 1, SIZE_MAX, S_OK, S_OK, kinovane::ReadFault::None},
        {"nothing", 0, 1, SIZE_MAX, S_OK, S_OK, kinovane::ReadFault::None},
        {"the stream ends first", 11, 4, SIZE_MAX, S_OK, E_FAIL, kinovane::ReadFault::Truncated},
        {"the stream fails part-way", 10, 4, 8, STG_E_READFAULT, STG_E_READFAULT, kinovane::ReadFault::Io},
    };
    for (const Case& c : cases) {
        ChunkyStream stream(ten, c.chunk, c.failAt, c.failure);
        // The extra byte of 0xEE reveals a write past the end, and gives the zero-byte case a real
        // buffer.
        std::vector<BYTE> out(c.asked + 1, 0xEE);
        EXPECT_EQ(kinovane::ReadExact(&stream, out.data(), c.asked), c.expected) << c.name;
        ChunkyStream again(ten, c.chunk, c.failAt, c.failure);
        EXPECT_EQ(kinovane::ReadStreamBytes(&again, out.data(), c.asked).fault, c.fault) << c.name;
        if (c.expected == S_OK) {
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.asked, ten.begin())) << c.name;
            EXPECT_EQ(out[c.asked], 0xEE) << c.name; // not a byte more
        }
    }
    BYTE byte = 0;
    EXPECT_EQ(kinovane::ReadExact(nullptr, &byte, 1), E_POINTER);
}

TEST(StreamRead, ValuesComeWholeThroughTheCursor)
{
    // One byte a read makes the value arrive in four pieces. Read low byte first, 78 56 34 12 is
    // 0x12345678, and 0xAA stays behind.
    ChunkyStream stream({0x78, 0x56, 0x34, 0x12, 0xAA}, 1);
    uint32_t value = 0;
    EXPECT_FALSE(kinovane::ReadStreamValue(&stream, value).Failed());
    EXPECT_EQ(value, 0x12345678u);
    value = 7;
    // Only one of the four bytes needed is left. They gather in a local array that is copied to
    // the value after a full read, so the 7 survives.
    EXPECT_EQ(kinovane::ReadStreamValue(&stream, value).fault, kinovane::ReadFault::Truncated);
    EXPECT_EQ(value, 7u); // left as it was
}

TEST(StreamWrite, WritesEveryByteOrTellsWhyNot)
{
    const std::vector<BYTE> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // With `chunk` 4 and `failAt` 8 two writes succeed and the third gets the stream's error. With
    // `chunk` 0 the stream answers S_OK, so the expected error comes from WriteExact itself.
    struct Case {
        const char* name;
        ULONG chunk;
        size_t failAt;
        HRESULT failure, expected;
    } cases[] = {
        {"all at once", 10, SIZE_MAX, S_OK, S_OK},
        {"in pieces of three", 3, SIZE_MAX, S_OK, S_OK},
        {"a stream that takes nothing", 0, SIZE_MAX, S_OK, STG_E_MEDIUMFULL},
        {"a stream that fails part-way", 4, 8, STG_E_MEDIUMFULL, STG_E_MEDIUMFULL},
    };
    for (const Case& c : cases) {
        ChunkyStream stream({}, c.chunk, c.failAt, c.failure);
        EXPECT_EQ(kinovane::WriteExact(&stream, ten.data(), ten.size()), c.expected) << c.name;
        if (c.expected == S_OK)
            EXPECT_EQ(stream.Bytes(), ten) << c.name;
    }
    EXPECT_EQ(kinovane::WriteExact(nullptr, ten.data(), 1), E_POINTER);
}

} // namespace
