/*
 * Maps a read fault to an HRESULT, where several faults share E_FAIL, and to a word that keeps
 * them apart.
 */
#include "ReadError.h"

namespace kinovane {

HRESULT ReadErrorResult(const ReadError& error) noexcept
{
    switch (error.fault) {
    case ReadFault::None:
        return S_OK;
    case ReadFault::Io:
        // A cause left at S_OK must not be returned, or the caller would take a failed read for
        // success.
        return FAILED(error.cause) ? error.cause : STG_E_READFAULT;
    case ReadFault::Cancelled:
        return E_ABORT;
    default:
        return E_FAIL;
    }
}

const char* ReadFaultName(ReadFault fault) noexcept
{
    switch (fault) {
    case ReadFault::None:
        return "none";
    case ReadFault::Truncated:
        return "truncated";
    case ReadFault::Corrupt:
        return "corrupt";
    case ReadFault::Unsupported:
        return "unsupported";
    case ReadFault::LimitExceeded:
        return "limit exceeded";
    case ReadFault::Io:
        return "read error";
    case ReadFault::Cancelled:
        return "cancelled";
    }
    return "unknown";
}

} // namespace kinovane
