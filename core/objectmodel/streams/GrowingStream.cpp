/*
 * Keeps the bytes in a list of malloc buffers, so that dividing a position by kChunkSize finds its
 * buffer. Write has Reserve call GrowOnce until the room suffices and then copies piece by piece;
 * Read copies the same way but stops at the end of the data. The unsigned subtractions here rely
 * on position_ <= end_ <= capacity_, which Seek keeps by stopping at the end. KeepDataOnly trims
 * the room past the end, and later writes may grow the stream again.
 */
#include "streams/GrowingStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kinovane {

namespace {

// Positions of object streams are 32-bit: the stream never holds more.
constexpr size_t kMaxCapacity = 0xFFFFFFFFu;

// The result is greater than `size` even for an exact multiple: 16383 gives 16384, but 16384 gives
// 32768.
size_t RoundUpToStep(size_t size) noexcept
{
    return (size / CGrowingStream::kGrowthStep + 1) * CGrowingStream::kGrowthStep;
}

} // namespace

HRESULT CGrowingStream::Create(IStream** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CGrowingStream();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateMemoryStream(IStream** out) noexcept
{
    return CGrowingStream::Create(out);
}

void KeepMemoryStreamDataOnly(IStream* stream) noexcept
{
    // The cast is unchecked: the stream must be one that CreateMemoryStream made, or null, which
    // is ignored.
    if (stream)
        static_cast<CGrowingStream*>(stream)->KeepDataOnly();
}

void CGrowingStream::KeepDataOnly() noexcept
{
    if (end_ == capacity_)
        return;
    // Rounded up: 262145 bytes keep two buffers, an empty stream none.
    const size_t kept = (end_ + kChunkSize - 1) / kChunkSize;
    // Buffers wholly past the end go; the one left last was a full chunk.
    while (chunks_.size() > kept) {
        std::free(chunks_.back());
        chunks_.pop_back();
        lastCapacity_ = kChunkSize;
    }
    if (chunks_.empty()) {
        lastCapacity_ = capacity_ = 0;
        return;
    }
    // Between 1 and kChunkSize because `kept` was rounded up, so realloc is not asked for 0 bytes.
    const size_t lastUsed = end_ - (chunks_.size() - 1) * kChunkSize;
    // A failed shrink leaves the larger buffer in place, which is still correct.
    if (lastUsed < lastCapacity_)
        if (void* shrunk = std::realloc(chunks_.back(), lastUsed)) {
            chunks_.back() = static_cast<unsigned char*>(shrunk);
            lastCapacity_ = lastUsed;
        }
    capacity_ = (chunks_.size() - 1) * kChunkSize + lastCapacity_;
}

CGrowingStream::~CGrowingStream()
{
    for (unsigned char* chunk : chunks_)
        std::free(chunk);
}

bool CGrowingStream::GrowOnce(size_t needed) noexcept
{
    if (chunks_.empty() || lastCapacity_ == kChunkSize) {
        // A new buffer: whole steps for the first, a whole chunk after it.
        const size_t size = chunks_.empty() ? std::min(RoundUpToStep(needed), kChunkSize) : kChunkSize;
        if (size > kMaxCapacity - capacity_)
            return false;
        // Done before the malloc, so that push_back below needs no allocation and cannot throw
        // with the new buffer in hand.
        try {
            // Room for the new chunk first, growing the list geometrically.
            if (chunks_.size() == chunks_.capacity())
                chunks_.reserve(chunks_.empty() ? 4 : chunks_.size() * 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
        auto* chunk = static_cast<unsigned char*>(std::malloc(size));
        if (!chunk)
            return false;
        chunks_.push_back(chunk);
        lastCapacity_ = size;
        capacity_ += size;
        return true;
    }
    // Whole steps, always more than asked; the buffer grows by at least half
    // of what the stream holds, up to a whole chunk.
    size_t growth = RoundUpToStep(needed);
    // With 98304 bytes of capacity and 1 needed, the growth of 16384 is below the half, 49152, and
    // is raised to it.
    const size_t half = capacity_ / 2;
    if (growth < half)
        growth = (half / kGrowthStep) * kGrowthStep;
    growth = std::min(growth, kChunkSize - lastCapacity_);
    if (growth > kMaxCapacity - capacity_)
        return false;
    // A failed realloc leaves the old buffer valid, so the members change only after it succeeded.
    void* grown = std::realloc(chunks_.back(), lastCapacity_ + growth);
    if (!grown)
        return false;
    chunks_.back() = static_cast<unsigned char*>(grown);
    lastCapacity_ += growth;
    capacity_ += growth;
    return true;
}

bool CGrowingStream::Reserve(size_t needed) noexcept
{
    if (needed > kMaxCapacity - position_)
        return false;
    // One call may not be enough. With 262143 bytes left by KeepDataOnly and 4 needed, the first
    // call adds the 1 byte missing to a whole chunk and the second adds a new chunk.
    while (needed > capacity_ - position_)
        if (!GrowOnce(needed))
            return false;
    return true;
}

// The range must lie within the capacity. Four bytes at 262142 become two pieces: the last 2 bytes
// of chunk 0 and the first 2 of chunk 1. A size of 0 touches no buffer, so an empty stream is
// fine.
template <typename Copy>
void CGrowingStream::ForEachPiece(size_t position, size_t size, Copy&& copy) noexcept
{
    while (size > 0) {
        const size_t offset = position % kChunkSize;
        const size_t count = std::min(size, kChunkSize - offset);
        copy(chunks_[position / kChunkSize] + offset, count);
        position += count;
        size -= count;
    }
}

STDMETHODIMP CGrowingStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    // A short read still answers S_OK; only the count in pcbRead tells the caller that the data
    // ended.
    const size_t count = cb < end_ - position_ ? cb : end_ - position_;
    auto* out = static_cast<unsigned char*>(pv);
    ForEachPiece(position_, count, [&](const unsigned char* at, size_t size) {
        std::memcpy(out, at, size);
        out += size;
    });
    position_ += count;
    if (pcbRead)
        *pcbRead = ULONG(count);
    return S_OK;
}

STDMETHODIMP CGrowingStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    // All the room is made before the first byte is copied, so a refused write changes neither
    // data nor position.
    if (!Reserve(cb))
        return E_OUTOFMEMORY;
    const auto* in = static_cast<const unsigned char*>(pv);
    ForEachPiece(position_, cb, [&](unsigned char* at, size_t size) {
        std::memcpy(at, in, size);
        in += size;
    });
    position_ += cb;
    if (position_ > end_)
        end_ = position_;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CGrowingStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept
{
    // A negative offset has its high bits set too, so moving back takes STREAM_SEEK_SET with the
    // wanted position.
    if (uint64_t(dlibMove.QuadPart) >> 32)
        return E_NOTIMPL;
    const size_t offset = size_t(dlibMove.QuadPart);
    size_t target = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET:
        target = offset;
        break;
    case STREAM_SEEK_CUR:
        target = position_ + offset;
        break;
    // Offsets from the end are not used; any of them stops at the end.
    case STREAM_SEEK_END:
        target = end_;
        break;
    default:
        return E_INVALIDARG;
    }
    position_ = target < end_ ? target : end_;
    if (plibNewPosition)
        plibNewPosition->QuadPart = position_;
    return S_OK;
}

} // namespace kinovane
