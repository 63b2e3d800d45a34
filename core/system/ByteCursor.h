// The one checked cursor over bytes that every reader of files, streams and
// clipboard data takes its fields from.
//
// Every take is checked against what remains (written as
// size_t(end - cur) < n, which cannot overflow). The first refusal is kept as
// the cursor's error and ends the read: from then on every take fails, the
// getters answer zero and the position stays where the fault was found, so a
// reader may take a run of fields and look at Ok() once.
#pragma once

#include "ReadError.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kinovane {

class CByteCursor {
public:
    CByteCursor(const void* data, std::size_t size) noexcept
        : begin_(static_cast<const std::uint8_t*>(data)), cur_(begin_), end_(begin_ + size)
    {
    }

    std::size_t Size() const noexcept { return std::size_t(end_ - begin_); }
    std::size_t Position() const noexcept { return std::size_t(cur_ - begin_); }
    std::size_t Remaining() const noexcept { return std::size_t(end_ - cur_); }
    // Whether `length` bytes lie in the input from position `at`.
    bool Fits(std::size_t at, std::size_t length) const noexcept
    {
        return at <= Size() && !(std::size_t(end_ - (begin_ + at)) < length);
    }
    // The bytes at the position, for a take the caller has checked.
    const std::uint8_t* Here() const noexcept { return cur_; }

    bool Ok() const noexcept { return !error_.Failed(); }
    const ReadError& Error() const noexcept { return error_; }
    // Keeps the first refusal, with the position it was found at; false.
    bool Fail(ReadFault fault, const char* what) noexcept;
    // Fails unless `condition` holds; the condition's value.
    bool Check(bool condition, ReadFault fault, const char* what) noexcept { return condition || Fail(fault, what); }

    // Moves to position `at` of the input; truncated beyond its end.
    bool Seek(std::size_t at, const char* what = kEndsEarly) noexcept;
    bool Skip(std::size_t n, const char* what = kEndsEarly) noexcept { return Take(n, what) != nullptr; }
    // The next n bytes copied out.
    bool Bytes(void* out, std::size_t n, const char* what = kEndsEarly) noexcept
    {
        const std::uint8_t* from = Take(n, what);
        if (from && n)
            std::memcpy(out, from, n);
        return from != nullptr;
    }
    // The next n bytes in place; null (and the cursor failed) when fewer remain.
    const std::uint8_t* Take(std::size_t n, const char* what = kEndsEarly) noexcept
    {
        if (!Ok())
            return nullptr;
        if (std::size_t(end_ - cur_) < n) {
            Fail(ReadFault::Truncated, what);
            return nullptr;
        }
        const std::uint8_t* from = cur_;
        cur_ += n;
        return from;
    }

    // Little-endian numbers; zero once the cursor has failed.
    std::uint8_t U8() noexcept { return Number<std::uint8_t>(); }
    std::uint16_t U16() noexcept { return Number<std::uint16_t>(); }
    std::int16_t I16() noexcept { return std::int16_t(Number<std::uint16_t>()); }
    std::uint32_t U32() noexcept { return Number<std::uint32_t>(); }
    std::int32_t I32() noexcept { return std::int32_t(Number<std::uint32_t>()); }
    std::uint64_t U64() noexcept { return Number<std::uint64_t>(); }
    float F32() noexcept { return std::bit_cast<float>(U32()); }
    double F64() noexcept { return std::bit_cast<double>(U64()); }

    // A plain record in its stored layout (the program runs little-endian,
    // as every stored layout is); value-initialised once the cursor failed.
    template <typename T>
    T Get() noexcept
    {
        static_assert(std::is_trivially_copyable_v<T>);
        static_assert(std::endian::native == std::endian::little);
        T value{};
        Bytes(&value, sizeof value);
        return value;
    }

    static constexpr const char* kEndsEarly = "the data ends early";

private:
    template <typename T>
    T Number() noexcept
    {
        const std::uint8_t* at = Take(sizeof(T));
        T value = 0;
        if (!at)
            return value;
        // One load where the machine is little-endian (the compiler does not
        // always merge the byte loop into one): a file reader takes millions.
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&value, at, sizeof(T));
        else
            for (std::size_t i = 0; i < sizeof(T); ++i)
                value = T(value | T(T(at[i]) << (8 * i)));
        return value;
    }

    const std::uint8_t* begin_;
    const std::uint8_t* cur_;
    const std::uint8_t* end_;
    ReadError error_;
};

} // namespace kinovane
