// The stream that object-stream writing writes through: the bytes of the
// records gather in memory and reach the stream underneath in large blocks.
// Writing a record straight to the stream cost some ten calls per object
// (positions asked, each field and value written, the property table sought
// back to and patched); here those are copies into one buffer.
#pragma once

#include <objidl.h>

#include "com/ComObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinovane {

// An IStream over another one, starting at that stream's position. Writes go
// to a buffer that stands for the bytes from Base() on; seeking within them
// stays in memory, anything else (a seek outside them, a read, Stat) first
// hands the buffer to the stream underneath and then goes there. Positions
// are those of the stream underneath (32-bit, as object streams keep them).
// Close hands over what is left and lets go of that stream: a caller that
// kept a reference then gets E_UNEXPECTED. One thread at a time.
class CStreamWriteBuffer final : public CComObject<IStream, Alias<ISequentialStream, IStream>> {
public:
    // A buffer over `target` at its position, with one reference for the caller.
    static HRESULT Create(IStream* target, CStreamWriteBuffer** out) noexcept;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept override;
    STDMETHODIMP SetSize(ULARGE_INTEGER size) noexcept override;
    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) noexcept override;
    STDMETHODIMP Commit(DWORD flags) noexcept override;
    STDMETHODIMP Revert() noexcept override;
    STDMETHODIMP LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD flags) noexcept override;
    STDMETHODIMP Clone(IStream** ppstm) noexcept override;

    // The position, as the stream underneath counts it.
    DWORD Position() const noexcept { return DWORD(base_ + at_); }
    // Appends at the position; E_OUTOFMEMORY leaves the buffer as it was.
    HRESULT Append(const void* data, size_t size) noexcept;
    // The buffer to append to directly (the position is then its end); End
    // TailDone takes what was appended as written.
    std::vector<uint8_t>& Tail() noexcept;
    void TailDone() noexcept { at_ = bytes_.size(); }
    // Writes `size` bytes at an earlier position and returns to where it was.
    HRESULT Patch(DWORD position, const void* data, size_t size) noexcept;
    // Hands the buffer over once it holds `threshold` bytes or more.
    HRESULT FlushFrom(size_t threshold) noexcept { return bytes_.size() >= threshold ? Flush() : S_OK; }
    // Hands everything over, leaving the stream underneath at the position.
    // A refusal of the stream underneath is kept: every later Flush and Close
    // answers it, so that no write after a lost one looks complete.
    HRESULT Flush() noexcept;
    // Flush, then lets go of the stream underneath.
    HRESULT Close() noexcept;

private:
    CStreamWriteBuffer(IStream* target, uint64_t base) noexcept : target_(target), base_(base), targetAt_(base) {}
    // After a call that moved the stream underneath: the buffer starts anew there.
    HRESULT Rebase() noexcept;

    IStream* target_;
    // Where the buffer's first byte goes in the stream underneath, and where
    // that stream stands (so that a flush seeks only when it has to).
    uint64_t base_;
    uint64_t targetAt_;
    size_t at_ = 0;
    std::vector<uint8_t> bytes_;
    HRESULT refused_ = S_OK;
};

} // namespace kinovane
