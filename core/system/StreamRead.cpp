#include "StreamRead.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kinovane {

HRESULT ReadExact(IStream* stream, void* data, std::size_t size) noexcept
{
    if (!stream)
        return E_POINTER;
    auto* next = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ULONG wanted = static_cast<ULONG>(std::min<std::size_t>(size, ULONG_MAX));
        ULONG got = 0;
        if (HRESULT hr = stream->Read(next, wanted, &got); FAILED(hr))
            return hr;
        if (got == 0 || got > wanted)
            return E_FAIL;
        next += got;
        size -= got;
    }
    return S_OK;
}

} // namespace kinovane
