// Reading an open file from its position to its end: the one loop behind
// every "load the whole file" of the program. The size the file announces
// only reserves room up front; reading goes on until the system reports the
// end, so what arrives is what the file holds, never a part of it.
#pragma once

#include "FileSave.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <new>

namespace kinovane {

// Hands each chunk of `file`, in order, to `take(const unsigned char* bytes,
// DWORD count)`, which answers an HRESULT. Stops at the first failure: the
// read's own error, or take's. Exceptions of `take` pass through.
template <typename Take>
HRESULT ReadFileChunks(HANDLE file, Take&& take)
{
    std::array<unsigned char, 32768> chunk;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk.data(), DWORD(chunk.size()), &got, nullptr))
            return LastErrorResult();
        if (got == 0)
            return S_OK;
        if (HRESULT hr = take(chunk.data(), got); FAILED(hr))
            return hr;
    }
}

// The rest of `file` into `bytes` (a std::string or a vector of bytes, whose
// content it replaces; empty after a failure). E_OUTOFMEMORY when the file
// holds more than `limit` bytes or memory runs out; the read's error
// otherwise.
template <typename Bytes>
HRESULT ReadWholeFile(HANDLE file, Bytes& bytes, std::size_t limit = std::numeric_limits<std::size_t>::max()) noexcept
{
    bytes.clear();
    try {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
            if (ULONGLONG(size.QuadPart) > limit)
                return E_OUTOFMEMORY;
            bytes.reserve(std::size_t(size.QuadPart));
            // The announced bytes straight into their place, without a copy
            // through the chunk; the loop below then reads on to the end.
            bytes.resize(std::size_t(size.QuadPart));
            std::size_t got = 0;
            while (got < bytes.size()) {
                DWORD part = 0;
                const DWORD want = DWORD(std::min<std::size_t>(bytes.size() - got, std::size_t(1) << 30));
                if (!ReadFile(file, reinterpret_cast<unsigned char*>(bytes.data()) + got, want, &part, nullptr)) {
                    bytes.clear();
                    return LastErrorResult();
                }
                if (part == 0)
                    break;
                got += part;
            }
            bytes.resize(got);
        }
        const HRESULT hr = ReadFileChunks(file, [&](const unsigned char* chunk, DWORD count) -> HRESULT {
            if (limit - bytes.size() < count)
                return E_OUTOFMEMORY;
            bytes.insert(bytes.end(), chunk, chunk + count);
            return S_OK;
        });
        if (FAILED(hr))
            bytes.clear();
        return hr;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return E_OUTOFMEMORY;
    }
}

} // namespace kinovane
