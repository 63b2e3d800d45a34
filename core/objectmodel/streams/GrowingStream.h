// The growable in-memory stream on which copies, merges, undo units and schema
// texts write their object streams.
#pragma once

#include <objidl.h>

#include "com/ComObject.h"

#include <cstddef>
#include <vector>

namespace kinovane {

// An IStream over memory that grows in whole 16 KB steps and never shrinks.
// The first 256 KB are one buffer that grows in place; beyond that the stream
// adds buffers of 256 KB, so that writing a large tree never copies what was
// written (nor touches fresh memory twice for it). Reading at the end gives 0
// bytes; seeking stops at the ends of the data. Positions are 32-bit like the
// positions of object streams: offsets with high bits, and growth past 4 GB,
// are refused. One thread at a time.
class CGrowingStream final : public CComObject<IStream, Alias<ISequentialStream, IStream>> {
public:
    static constexpr size_t kGrowthStep = 16384;
    static constexpr size_t kChunkSize = 16 * kGrowthStep;

    // A new empty stream with one reference for the caller.
    static HRESULT Create(IStream** out) noexcept;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept override;
    STDMETHODIMP SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Revert() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) noexcept override { return E_NOTIMPL; }

    size_t Capacity() const noexcept { return capacity_; }
    // Gives back the room beyond the data, for a stream that is only read
    // from now on (an undo unit keeps many of them).
    void KeepDataOnly() noexcept;

private:
    CGrowingStream() = default;
    ~CGrowingStream() override;
    // Makes room for `needed` bytes beyond the position; false leaves the
    // data as it was (room already added stays).
    bool Reserve(size_t needed) noexcept;
    // Grows the last buffer towards a whole chunk, or adds a chunk.
    bool GrowOnce(size_t needed) noexcept;
    // Calls copy(at, count) for each piece of the memory in [position, position + size).
    template <typename Copy>
    void ForEachPiece(size_t position, size_t size, Copy&& copy) noexcept;

    // Every buffer but the last holds kChunkSize bytes.
    std::vector<unsigned char*> chunks_;
    size_t lastCapacity_ = 0;
    size_t position_ = 0;
    size_t end_ = 0;
    size_t capacity_ = 0;
};

// The memory stream of copies, merges and undo units, with one reference for the caller.
HRESULT CreateMemoryStream(IStream** out) noexcept;
// KeepDataOnly of a stream that CreateMemoryStream made.
void KeepMemoryStreamDataOnly(IStream* stream) noexcept;

} // namespace kinovane
