/*
 * Writes a buffer to a stream by offering what is left again and again until all of it has been
 * taken.
 */
#include "StreamWrite.h"

#include <algorithm>

namespace kinovane {

HRESULT WriteExact(IStream* stream, const void* data, std::size_t size) noexcept
{
    if (!stream)
        return E_POINTER;
    const auto* next = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Chunks well inside what one Write call counts.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size - done, std::size_t(1) << 30));
        ULONG written = 0;
        if (HRESULT hr = stream->Write(next + done, chunk, &written); FAILED(hr))
            return hr;
        // Taking nothing would keep this loop running for ever, and a count above `chunk` could
        // carry `done` past `size`.
        if (written == 0 || written > chunk)
            return STG_E_MEDIUMFULL;
        done += written;
    }
    return S_OK;
}

} // namespace kinovane
