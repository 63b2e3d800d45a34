// Little-endian bytes of value records on an IStream.
#pragma once

#include "StreamRead.h"
#include "StreamWrite.h"

#include <objidl.h>
#include <cstdint>
#include <string>
#include <vector>

namespace kinovane::datatypes {

// A record gathered in memory and written in one call, so that a record that
// cannot be built (a value without text form, no memory) writes nothing.
class RecordBytes {
public:
    void AddU16(uint16_t value);
    void AddU32(uint32_t value);
    // Throws std::bad_alloc.
    void AddBytes(const void* data, size_t size);
    // The stream's error, or STG_E_MEDIUMFULL when it takes nothing.
    HRESULT WriteTo(IStream* stream) const noexcept;

private:
    // Most records (numbers, short texts, references) fit here: a record is
    // written per value of every object saved, and gathering it in a growing
    // vector cost several allocations each.
    static constexpr size_t kInline = 64;
    uint8_t inline_[kInline];
    size_t size_ = 0;
    // The whole record once it outgrows the inline bytes.
    std::vector<uint8_t> large_;
};

using kinovane::ReadExact;
HRESULT ReadU16(IStream* stream, uint16_t& value) noexcept;
HRESULT ReadU32(IStream* stream, uint32_t& value) noexcept;

// count bytes into bytes. Memory grows only as bytes arrive, so a corrupt
// count costs no more than the stream holds. Throws std::bad_alloc.
HRESULT ReadBlock(IStream* stream, uint32_t count, std::string& bytes);

} // namespace kinovane::datatypes
