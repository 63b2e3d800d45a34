// Writing bytes to a stream whole: the one writer every persisted record
// goes through.
#pragma once

#include <objidl.h>

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kinovane {

// Exactly `size` bytes. Writes that take fewer bytes are continued; the
// stream's error when it fails, STG_E_MEDIUMFULL when it takes nothing (as
// a full disk does), E_POINTER without a stream.
HRESULT WriteExact(IStream* stream, const void* data, std::size_t size) noexcept;

inline HRESULT WriteExact(IStream* stream, std::string_view bytes) noexcept
{
    return WriteExact(stream, bytes.data(), bytes.size());
}

inline HRESULT WriteExact(IStream* stream, const std::vector<unsigned char>& bytes) noexcept
{
    return WriteExact(stream, bytes.data(), bytes.size());
}

// One plain value in its stored layout.
template <typename T>
HRESULT WriteValue(IStream* stream, const T& value) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    return WriteExact(stream, &value, sizeof value);
}

} // namespace kinovane
