// Little-endian bytes of value records on an IStream.
#pragma once

#include "StreamRead.h"
#include "StreamWrite.h"

#include <objidl.h>
#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::datatypes {

// A record appended to a byte buffer. Its bytes stay only once Keep is
// called: a record that cannot be built (a value without text form, no
// memory) takes back what it added and leaves the buffer as it was.
class RecordBytes {
public:
    explicit RecordBytes(std::vector<uint8_t>& out) noexcept : out_(out), start_(out.size()) {}
    ~RecordBytes()
    {
        if (!kept_)
            out_.resize(start_);
    }
    RecordBytes(const RecordBytes&) = delete;
    RecordBytes& operator=(const RecordBytes&) = delete;

    // Each throws std::bad_alloc.
    void AddU16(uint16_t value);
    void AddU32(uint32_t value);
    void AddBytes(const void* data, size_t size);
    // The buffer, for bytes appended by others (a text in a code page).
    std::vector<uint8_t>& Buffer() noexcept { return out_; }
    // Overwrites four bytes appended earlier (a count written before what it counts).
    void PutU32At(size_t at, uint32_t value) noexcept;
    void Keep() noexcept { kept_ = true; }

private:
    std::vector<uint8_t>& out_;
    size_t start_;
    bool kept_ = false;
};

// Builds a record with `build(RecordBytes&)` and writes it in one call: the
// build's error, the stream's, or STG_E_MEDIUMFULL when it takes nothing.
template <typename Build>
HRESULT WriteBuiltRecord(IStream* stream, Build&& build)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(64);
    if (HRESULT hr = build(bytes); FAILED(hr))
        return hr;
    return WriteExact(stream, bytes.data(), bytes.size());
}

using kinovane::ReadExact;
HRESULT ReadU16(IStream* stream, uint16_t& value) noexcept;
HRESULT ReadU32(IStream* stream, uint32_t& value) noexcept;

// count bytes into bytes. Memory grows only as bytes arrive, so a corrupt
// count costs no more than the stream holds. Throws std::bad_alloc.
HRESULT ReadBlock(IStream* stream, uint32_t count, std::string& bytes);

// What follows a record's UI2 type: `fixed` bytes, then (when `counted`) a
// UI4 count and as many bytes.
struct RecordPayload {
    size_t fixed = 0;
    bool counted = false;
};

// The bytes of one record at the stream's position, for a parser over
// memory: its UI2 type, then the payload that `payload(type)` tells. A type
// the reader refuses is given no payload, and the parser refuses it. Memory
// grows only as bytes arrive. Throws std::bad_alloc.
template <typename Payload>
HRESULT GatherRecord(IStream* stream, std::string& bytes, Payload&& payload)
{
    uint16_t type = 0;
    if (HRESULT hr = ReadU16(stream, type); FAILED(hr))
        return hr;
    bytes.assign(reinterpret_cast<const char*>(&type), sizeof type);
    const RecordPayload shape = payload(type);
    std::string more;
    if (shape.fixed) {
        if (HRESULT hr = ReadBlock(stream, uint32_t(shape.fixed), more); FAILED(hr))
            return hr;
        bytes += more;
    }
    if (shape.counted) {
        uint32_t count = 0;
        if (HRESULT hr = ReadU32(stream, count); FAILED(hr))
            return hr;
        bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
        if (HRESULT hr = ReadBlock(stream, count, more); FAILED(hr))
            return hr;
        bytes += more;
    }
    return S_OK;
}

} // namespace kinovane::datatypes
