// The writing side of the byte cursor: fields appended little-endian to a
// record being built in memory, which then goes to its stream in one write.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kinovane {

// Appends to a byte vector it does not own; throws std::bad_alloc.
class CByteWriter {
public:
    explicit CByteWriter(std::vector<std::uint8_t>& bytes) noexcept : bytes_(bytes) {}

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value) { Number(value); }
    void I16(std::int16_t value) { Number(std::uint16_t(value)); }
    void U32(std::uint32_t value) { Number(value); }
    void I32(std::int32_t value) { Number(std::uint32_t(value)); }
    void Bytes(const void* data, std::size_t size)
    {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), from, from + size);
    }
    // A plain value or record in its stored layout (the program runs
    // little-endian, as every stored layout is).
    template <typename T>
    void Put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        static_assert(std::endian::native == std::endian::little);
        Bytes(&value, sizeof value);
    }

private:
    template <typename T>
    void Number(T value)
    {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes_.push_back(std::uint8_t(value >> (8 * i)));
    }

    std::vector<std::uint8_t>& bytes_;
};

} // namespace kinovane
