/*
 * Builds records in a byte buffer owned by the caller and reads numbers and blocks from a stream.
 * Numbers are appended through AddBytes, whereas PutU32At changes bytes already present and never
 * grows the buffer.
 */
#include "StreamBytes.h"

#include <algorithm>

namespace kinovane::datatypes {

void RecordBytes::AddU16(uint16_t value)
{
    // Shifting fixes the order whatever the machine's own: 0x1234 becomes 34 12.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    AddBytes(bytes, sizeof bytes);
}

void RecordBytes::AddU32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    AddBytes(bytes, sizeof bytes);
}

void RecordBytes::AddBytes(const void* data, size_t size)
{
    const uint8_t* first = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), first, first + size);
}

void RecordBytes::PutU32At(size_t at, uint32_t value) noexcept
{
    for (size_t i = 0; i < 4; ++i)
        out_[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

HRESULT ReadU16(IStream* stream, uint16_t& value) noexcept
{
    return ReadErrorResult(ReadStreamValue(stream, value));
}

HRESULT ReadU32(IStream* stream, uint32_t& value) noexcept
{
    return ReadErrorResult(ReadStreamValue(stream, value));
}

HRESULT ReadBlock(IStream* stream, uint32_t count, std::string& bytes)
{
    constexpr size_t kChunk = 64 * 1024;
    bytes.clear();
    while (bytes.size() < count) {
        const size_t start = bytes.size();
        // A count of 100000 is read as 65536 and then 34464 bytes; a count of 0 skips the loop and
        // succeeds.
        const size_t chunk = std::min<size_t>(kChunk, count - start);
        bytes.resize(start + chunk);
        HRESULT hr = ReadExact(stream, bytes.data() + start, chunk);
        if (FAILED(hr)) {
            // A failed read leaves no partial block behind.
            bytes.clear();
            return hr;
        }
    }
    return S_OK;
}

} // namespace kinovane::datatypes
