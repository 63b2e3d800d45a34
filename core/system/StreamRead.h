// Reading a stream to the last byte asked for: persisted records are read
// whole or not at all.
#pragma once

#include <objidl.h>

#include <cstddef>

namespace kinovane {

// Exactly `size` bytes, else the stream's error, E_FAIL when the stream ends
// first, E_POINTER without a stream. Reads that return fewer bytes are
// continued.
HRESULT ReadExact(IStream* stream, void* data, std::size_t size) noexcept;

} // namespace kinovane
