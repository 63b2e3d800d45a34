#include "streams/GrowingStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kinovane {

namespace {

// Positions of object streams are 32-bit: the stream never holds more.
constexpr size_t kMaxCapacity = 0xFFFFFFFFu;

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
    if (stream)
        static_cast<CGrowingStream*>(stream)->KeepDataOnly();
}

void CGrowingStream::KeepDataOnly() noexcept
{
    if (end_ == capacity_)
        return;
    if (end_ == 0) {
        std::free(begin_);
        begin_ = nullptr;
        capacity_ = 0;
        return;
    }
    // A failed shrink leaves the larger buffer in place, which is still correct.
    if (void* shrunk = std::realloc(begin_, end_)) {
        begin_ = static_cast<unsigned char*>(shrunk);
        capacity_ = end_;
    }
}

CGrowingStream::~CGrowingStream()
{
    std::free(begin_);
}

bool CGrowingStream::Reserve(size_t needed) noexcept
{
    if (needed <= capacity_ - position_)
        return true;
    // Whole steps, always more than asked; a large buffer grows by at least
    // half of itself, so that writing a big tree in small records does not
    // copy the buffer again for every 16 KB.
    size_t growth = RoundUpToStep(needed);
    const size_t half = capacity_ / 2;
    if (growth < half)
        growth = (half / kGrowthStep) * kGrowthStep;
    if (growth > kMaxCapacity - capacity_) {
        if (needed > kMaxCapacity - position_)
            return false;
        growth = kMaxCapacity - capacity_;
    }
    void* grown = std::realloc(begin_, capacity_ + growth);
    if (!grown)
        return false;
    begin_ = static_cast<unsigned char*>(grown);
    capacity_ += growth;
    return true;
}

STDMETHODIMP CGrowingStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    const size_t count = cb < end_ - position_ ? cb : end_ - position_;
    if (count)
        std::memcpy(pv, begin_ + position_, count);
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
    if (!Reserve(cb))
        return E_OUTOFMEMORY;
    if (cb)
        std::memcpy(begin_ + position_, pv, cb);
    position_ += cb;
    if (position_ > end_)
        end_ = position_;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CGrowingStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept
{
    if (uint64_t(dlibMove.QuadPart) >> 32)
        return E_NOTIMPL;
    const size_t offset = size_t(dlibMove.QuadPart);
    size_t target = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = position_ + offset; break;
    // Offsets from the end are not used; any of them stops at the end.
    case STREAM_SEEK_END: target = end_; break;
    default: return E_INVALIDARG;
    }
    position_ = target < end_ ? target : end_;
    if (plibNewPosition)
        plibNewPosition->QuadPart = position_;
    return S_OK;
}

void* CGrowingStream::FindInterface(REFIID iid) noexcept
{
    if (iid == __uuidof(ISequentialStream))
        return static_cast<IStream*>(this);
    return CComObject::FindInterface(iid);
}

} // namespace kinovane
