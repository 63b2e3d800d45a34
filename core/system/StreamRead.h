// Reading a stream to the last byte asked for: persisted records are read
// whole or not at all, and their fields are then taken through the checked
// byte cursor.
#pragma once

#include "ByteCursor.h"
#include "ReadError.h"

#include <objidl.h>

#include <cstddef>
#include <type_traits>
#include <vector>

namespace kinovane {

// Exactly `size` bytes into `data`. Reads that return fewer bytes are
// continued; Truncated when the stream ends first, Io with the stream's own
// error (E_POINTER without a stream). `what` names the record for the error;
// its `at` is the number of bytes that arrived before the fault.
ReadError ReadStreamBytes(IStream* stream, void* data, std::size_t size,
                          const char* what = CByteCursor::kEndsEarly) noexcept;

// The same at a COM boundary: S_OK, the stream's error, E_FAIL when the
// stream ends first, E_POINTER without a stream.
HRESULT ReadExact(IStream* stream, void* data, std::size_t size) noexcept;

// Everything from the stream's position to its end, at most `limit` bytes:
// LimitExceeded when there are more (`bytes` then holds what was read), Io
// with the stream's error. Throws std::bad_alloc.
ReadError ReadStreamRest(IStream* stream, std::vector<unsigned char>& bytes, std::size_t limit);

// One plain value (or array of them) in its stored layout, taken whole
// through the cursor; left as it was when the stream fails.
template <typename T>
ReadError ReadStreamValue(IStream* stream, T& value, const char* what = CByteCursor::kEndsEarly) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    ReadError error = ReadStreamBytes(stream, bytes, sizeof bytes, what);
    if (!error.Failed()) {
        CByteCursor cursor(bytes, sizeof bytes);
        cursor.Bytes(&value, sizeof value);
    }
    return error;
}

} // namespace kinovane
