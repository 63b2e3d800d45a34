// Fields that the binary format readers and writers share beyond the
// numbers of the checked cursor and the byte writer: fixed text fields,
// runs of floats, floats that must be finite, and counts checked against
// the bytes left before anything is allocated for them.
#pragma once

#include "ByteCursor.h"
#include "ByteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace kinovane::kit {

class CRecordFields {
public:
    explicit CRecordFields(CByteCursor& in) noexcept : in_(in) {}

    // A text field of `field` bytes: its characters up to the first zero,
    // at most `longest` of them; empty once the cursor failed.
    std::string Text(std::size_t field, std::size_t longest)
    {
        const std::uint8_t* at = in_.Take(field);
        if (!at)
            return {};
        const auto* chars = reinterpret_cast<const char*>(at);
        return std::string(chars, std::find(chars, chars + std::min(field, longest), '\0'));
    }
    void Floats(float* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = in_.F32();
    }
    // Numbers the character would refuse, or that would spread through
    // every pose (a NaN or an infinity): the file is refused instead,
    // before anything is made.
    void FiniteFloats(float* out, int count, const char* what) noexcept
    {
        Floats(out, count);
        for (int i = 0; i < count && in_.Ok(); ++i)
            in_.Check(std::isfinite(out[i]), ReadFault::Corrupt, what);
    }
    // `count` when that many records of at least `recordBytes` fit in the
    // bytes left; 0 once refused.
    std::size_t Fits(std::size_t count, std::size_t recordBytes, const char* what) noexcept
    {
        if (!in_.Ok() || !in_.Check(count <= in_.Remaining() / recordBytes, ReadFault::LimitExceeded, what))
            return 0;
        return count;
    }
    // A signed 32-bit count read from the file, checked as Fits does.
    std::size_t Count32(std::size_t recordBytes, const char* what) noexcept
    {
        const std::int32_t count = in_.I32();
        if (!in_.Ok() || !in_.Check(count >= 0, ReadFault::Corrupt, what))
            return 0;
        return Fits(std::size_t(count), recordBytes, what);
    }

private:
    CByteCursor& in_;
};

// The writing side: a text in a field of `field` bytes, at most field - 1
// characters and zero-padded, and a run of floats.
inline void PutText(CByteWriter& out, const std::string& text, std::size_t field)
{
    const std::size_t length = std::min(text.size(), field - 1);
    out.Bytes(text.data(), length);
    for (std::size_t i = length; i < field; ++i)
        out.U8(0);
}

inline void PutFloats(CByteWriter& out, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        out.Put(values[i]);
}

} // namespace kinovane::kit
