/*
 * Reads and writes the DWORD that opens persisted data; any value up to 768 is accepted, while 769
 * gives E_FAIL.
 */
#include "StreamVersion.h"

#include "StreamHelpers.h"

namespace kinovane {

HRESULT ReadStreamVersion(IStream* stream) noexcept
{
    DWORD version = 0;
    if (HRESULT hr = ReadExact(stream, &version, sizeof(version)); FAILED(hr))
        return hr;
    return version > kControlStreamVersion ? E_FAIL : S_OK;
}

HRESULT WriteStreamVersion(IStream* stream) noexcept
{
    const DWORD version = kControlStreamVersion;
    return WriteExact(stream, &version, sizeof(version));
}

} // namespace kinovane
