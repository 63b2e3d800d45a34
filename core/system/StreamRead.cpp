/*
 * Reads from an IStream either an exact number of bytes or all that is left up to a limit.
 * ReadStreamBytes and ReadStreamRest describe a failure in a ReadError, with the cause and the
 * offset reached; ReadExact turns the former's result into an HRESULT.
 */
#include "StreamRead.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kinovane {

ReadError ReadStreamBytes(IStream* stream, void* data, std::size_t size, const char* what) noexcept
{
    ReadError error;
    if (!stream) {
        error.fault = ReadFault::Io;
        error.what = "no stream";
        error.cause = E_POINTER;
        return error;
    }
    auto* next = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Read takes a ULONG count, so a larger size is asked for in several parts.
        const ULONG wanted = static_cast<ULONG>(std::min<std::size_t>(size - done, ULONG_MAX));
        ULONG got = 0;
        if (HRESULT hr = stream->Read(next + done, wanted, &got); FAILED(hr)) {
            error.fault = ReadFault::Io;
            error.what = what;
            error.at = done;
            error.cause = hr;
            return error;
        }
        // A count above what was asked for is refused as well, so done cannot pass size and the
        // subtraction above cannot wrap.
        if (got == 0 || got > wanted) {
            error.fault = ReadFault::Truncated;
            error.what = what;
            error.at = done;
            return error;
        }
        done += got;
    }
    return error;
}

ReadError ReadStreamRest(IStream* stream, std::vector<unsigned char>& bytes, std::size_t limit)
{
    bytes.clear();
    ReadError error;
    if (!stream) {
        error.fault = ReadFault::Io;
        error.what = "no stream";
        error.cause = E_POINTER;
        return error;
    }
    unsigned char chunk[32768];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(chunk, sizeof(chunk), &read);
        if (FAILED(result)) {
            error.fault = ReadFault::Io;
            error.what = "the rest of the stream";
            error.at = bytes.size();
            error.cause = result;
            return error;
        }
        if (read == 0)
            return error;
        // bytes stays within limit, so the subtraction cannot wrap. With a limit of 40000, a full
        // first chunk leaves 7232; a second of 10000 is refused whole, and the first 32768 bytes
        // stay in the vector.
        if (read > sizeof(chunk) || std::size_t(limit - bytes.size()) < read) {
            error.fault = ReadFault::LimitExceeded;
            error.what = "more bytes than the reader takes";
            error.at = bytes.size();
            return error;
        }
        bytes.insert(bytes.end(), chunk, chunk + read);
        // A stream that hands out less than asked has reached its end.
        if (result == S_FALSE || read < sizeof(chunk))
            return error;
    }
}

HRESULT ReadExact(IStream* stream, void* data, std::size_t size) noexcept
{
    return ReadErrorResult(ReadStreamBytes(stream, data, size));
}

} // namespace kinovane
