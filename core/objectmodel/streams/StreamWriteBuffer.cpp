/*
 * Gathers writes in memory and passes them to another stream in blocks while keeping that stream's
 * positions. The first byte of bytes_ belongs at base_, the current position is base_ + at_, and
 * at_ stays within bytes_. targetAt_ follows where the stream underneath stands, so that Flush can
 * skip needless seeks. Calls the buffer cannot answer flush first and are then forwarded, and
 * those that move the stream underneath restart the buffer at the new place. Close has to come
 * before the last release, since destroying the buffer writes nothing out.
 */
#include "streams/StreamWriteBuffer.h"

#include "StreamWrite.h"

#include <cstring>
#include <new>

namespace kinovane {

namespace {

// The position of a stream as a whole number; false when it cannot tell.
bool PositionOf(IStream* stream, uint64_t& at) noexcept
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position)))
        return false;
    at = position.QuadPart;
    return true;
}

HRESULT SeekTo(IStream* stream, uint64_t at) noexcept
{
    LARGE_INTEGER target;
    target.QuadPart = LONGLONG(at);
    return stream->Seek(target, STREAM_SEEK_SET, nullptr);
}

} // namespace

// The buffer keeps target as a plain pointer without a reference of its own, so the stream must
// outlive it or the call to Close.
HRESULT CStreamWriteBuffer::Create(IStream* target, CStreamWriteBuffer** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!target)
        return E_INVALIDARG;
    uint64_t at = 0;
    if (!PositionOf(target, at))
        return E_FAIL;
    auto* made = new (std::nothrow) CStreamWriteBuffer(target, at);
    if (!made)
        return E_OUTOFMEMORY;
    *out = made;
    return S_OK;
}

HRESULT CStreamWriteBuffer::Append(const void* data, size_t size) noexcept
{
    if (!target_)
        return E_UNEXPECTED;
    try {
        if (at_ == bytes_.size()) {
            const auto* from = static_cast<const uint8_t*>(data);
            bytes_.insert(bytes_.end(), from, from + size);
        } else {
            // Overwrites from at_ and grows by what sticks out: with 6 bytes, at_ 5 and size 3,
            // the buffer becomes 8 bytes long. Comparing with the room left, not adding first,
            // keeps the test free of overflow.
            if (size > bytes_.size() - at_)
                bytes_.resize(at_ + size);
            std::memcpy(bytes_.data() + at_, data, size);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Moved after the copy has succeeded, so running out of memory leaves the position alone.
    at_ += size;
    return S_OK;
}

std::vector<uint8_t>& CStreamWriteBuffer::Tail() noexcept
{
    // Appending goes at the end of the buffer: a position moved back within
    // it is taken over by the stream underneath first.
    if (at_ != bytes_.size())
        Flush();
    return bytes_;
}

HRESULT CStreamWriteBuffer::Patch(DWORD position, const void* data, size_t size) noexcept
{
    if (!target_)
        return E_UNEXPECTED;
    // The position is compared with base_ first so that the unsigned differences cannot wrap. With
    // base_ 5 and 4 bytes held, one byte at position 6 lands at index 1, while two bytes at
    // position 8 reach past the end and take the way through the stream.
    if (position >= base_ && position - base_ <= bytes_.size() && size <= bytes_.size() - (position - base_)) {
        std::memcpy(bytes_.data() + (position - base_), data, size);
        return S_OK;
    }
    // Bytes handed over already are patched in the stream underneath.
    const uint64_t back = base_ + at_;
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    if (HRESULT hr = SeekTo(target_, position); FAILED(hr))
        return hr;
    // Noted after each step, so that if the seek back fails, the next Flush sees that targetAt_
    // differs from base_ and seeks before it writes.
    targetAt_ = position;
    if (HRESULT hr = WriteExact(target_, data, size); FAILED(hr))
        return hr;
    targetAt_ += size;
    if (HRESULT hr = SeekTo(target_, back); FAILED(hr))
        return hr;
    targetAt_ = base_ = back;
    return S_OK;
}

HRESULT CStreamWriteBuffer::Flush() noexcept
{
    if (!target_)
        return E_UNEXPECTED;
    // With nothing to hand over this answers S_OK, or the refusal kept from an earlier write.
    if (bytes_.empty() || FAILED(refused_))
        return refused_;
    HRESULT hr = S_OK;
    if (targetAt_ != base_)
        hr = SeekTo(target_, base_);
    if (SUCCEEDED(hr))
        hr = WriteExact(target_, bytes_.data(), bytes_.size());
    // What the stream refused is dropped all the same: the write has failed,
    // and whoever wrote it learns so from this call and every later one.
    const uint64_t at = base_ + at_;
    targetAt_ = base_ + bytes_.size();
    bytes_.clear();
    at_ = 0;
    base_ = at;
    // Needed when the position was moved back within the buffer. With base_ 5, 6 bytes and at_ 2,
    // the write leaves the stream at 11 and this takes it back to 7.
    if (SUCCEEDED(hr) && targetAt_ != at) {
        hr = SeekTo(target_, at);
        targetAt_ = at;
    }
    if (FAILED(hr))
        refused_ = hr;
    return hr;
}

HRESULT CStreamWriteBuffer::Close() noexcept
{
    const HRESULT hr = target_ ? Flush() : S_OK;
    target_ = nullptr;
    return hr;
}

// The buffer must be empty, because bytes still held would move along with base_. The callers
// flush first and return early when that fails.
HRESULT CStreamWriteBuffer::Rebase() noexcept
{
    uint64_t at = 0;
    if (!PositionOf(target_, at))
        return E_FAIL;
    base_ = targetAt_ = at;
    return S_OK;
}

// Success means that the bytes are in the buffer. A refusal by the stream underneath shows up
// later, from Flush, Close or a call that flushes.
STDMETHODIMP CStreamWriteBuffer::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    if (HRESULT hr = Append(pv, cb); FAILED(hr))
        return hr;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CStreamWriteBuffer::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept
{
    if (!target_)
        return E_UNEXPECTED;
    const uint64_t here = base_ + at_;
    uint64_t wanted = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET:
        wanted = uint64_t(dlibMove.QuadPart);
        break;
    case STREAM_SEEK_CUR:
        // Unsigned wrap-around makes moves backwards work: from 11, a move of -4 gives 7. A result
        // before zero becomes a huge number, fails the range test below and is left to the stream
        // underneath.
        wanted = here + uint64_t(dlibMove.QuadPart);
        break;
    default:
        wanted = ~uint64_t(0); // measured from the end: the stream underneath answers
        break;
    }
    // The end of the buffer counts as inside: with base_ 5 and 6 bytes, positions 5 to 11 stay in
    // memory.
    if (wanted >= base_ && wanted - base_ <= bytes_.size()) {
        at_ = size_t(wanted - base_);
        if (plibNewPosition)
            plibNewPosition->QuadPart = wanted;
        return S_OK;
    }
    // The stream has to hold the buffered bytes and stand at the current position before it seeks,
    // or moves measured from its end or from here would come out wrong.
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    ULARGE_INTEGER reached{};
    const HRESULT hr = target_->Seek(dlibMove, dwOrigin, &reached);
    if (FAILED(hr)) {
        // Asks where the stream really stands, not assuming that a failed seek left it in place.
        Rebase();
        return hr;
    }
    base_ = targetAt_ = reached.QuadPart;
    if (plibNewPosition)
        *plibNewPosition = reached;
    return hr;
}

STDMETHODIMP CStreamWriteBuffer::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    const HRESULT hr = target_->Read(pv, cb, pcbRead);
    // Done even after a failed read, which may have moved the stream part of the way.
    Rebase();
    return hr;
}

STDMETHODIMP CStreamWriteBuffer::SetSize(ULARGE_INTEGER size) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    // No Rebase is needed, as IStream::SetSize leaves the seek position alone.
    return target_->SetSize(size);
}

STDMETHODIMP CStreamWriteBuffer::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                        ULARGE_INTEGER* pcbWritten) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    // Copying starts at the stream's own position, which the flush has brought level with the
    // buffer's, and moves it on.
    const HRESULT hr = target_->CopyTo(pstm, cb, pcbRead, pcbWritten);
    Rebase();
    return hr;
}

STDMETHODIMP CStreamWriteBuffer::Commit(DWORD flags) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    return target_->Commit(flags);
}

STDMETHODIMP CStreamWriteBuffer::Revert() noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    return target_->Revert();
}

STDMETHODIMP CStreamWriteBuffer::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    return target_->LockRegion(offset, cb, type);
}

STDMETHODIMP CStreamWriteBuffer::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    return target_->UnlockRegion(offset, cb, type);
}

STDMETHODIMP CStreamWriteBuffer::Stat(STATSTG* pstatstg, DWORD flags) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    // The flush makes the reported size include what was still buffered.
    return target_->Stat(pstatstg, flags);
}

STDMETHODIMP CStreamWriteBuffer::Clone(IStream** ppstm) noexcept
{
    if (HRESULT hr = Flush(); FAILED(hr))
        return hr;
    // The clone belongs to the stream underneath, so bytes written here later reach it after the
    // next flush.
    return target_->Clone(ppstm);
}

} // namespace kinovane
