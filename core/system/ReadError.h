// Why a reader refused its input. Every reader of bytes carries this one
// record inside and turns it into its own result code (an HRESULT, a file
// format's code) only where it answers its caller, so the reason is known
// up to that point and can be logged.
#pragma once

#include <windows.h>

#include <cstddef>

namespace kinovane {

enum class ReadFault {
    None,
    Truncated,     // the input ends before what it announces
    Corrupt,       // a value the format does not allow
    Unsupported,   // a version or kind this reader does not take
    LimitExceeded, // a count or size beyond what the reader accepts
    Io,            // the stream itself failed
    Cancelled,     // the caller stopped the read
};

struct ReadError {
    ReadFault fault = ReadFault::None;
    // A short description: a static text such as "mesh face count".
    const char* what = "";
    // Where in the input the fault was found (bytes from the start).
    std::size_t at = 0;
    // The stream's own result for ReadFault::Io.
    HRESULT cause = S_OK;

    bool Failed() const noexcept { return fault != ReadFault::None; }
};

// The HRESULT a COM boundary answers: S_OK for none, the stream's error for
// I/O (STG_E_READFAULT when it gave none), E_ABORT when cancelled and E_FAIL
// for input that is truncated, corrupt, unsupported or beyond a limit.
HRESULT ReadErrorResult(const ReadError& error) noexcept;

// A word for the fault, for logs: "truncated", "corrupt", ...
const char* ReadFaultName(ReadFault fault) noexcept;

} // namespace kinovane
