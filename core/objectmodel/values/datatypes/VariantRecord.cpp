// The variant record of Bool, the numeric kinds, Color, Enum, Flags and Invoke.
#include "StreamBytes.h"
#include "ValueRecords.h"
#include "OleValues.h"
#include "VariantHelpers.h"

#include <cstdint>
#include <cstring>

namespace kinovane::datatypes {

namespace {

// Zero is free as a mark because a plain number takes at least one byte, and no payload size comes
// near SIZE_MAX.
constexpr size_t kTextPayload = 0;
constexpr size_t kRefused = SIZE_MAX;

// The byte size of a plain number type, kTextPayload for the types written as
// text, kRefused for everything else (objects, arrays, references).
size_t PayloadSizeOf(VARTYPE type) noexcept
{
    // A nonzero size settles the type. The 64-bit integers listed below travel as text although
    // they would fit in 8 bytes.
    if (const size_t size = FixedVariantPayloadSize(type))
        return size;
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_BSTR:
    case VT_DECIMAL:
    case VT_I8:
    case VT_UI8:
        return kTextPayload;
    default:
        return kRefused;
    }
}

// The union member that holds every plain number type, at the VARIANT's own
// offset (bVal, iVal, lVal, dblVal ... all begin there).
const void* PlainBytesOf(const VARIANT& value) noexcept
{
    return &value.llVal;
}
void* PlainBytesOf(VARIANT& value) noexcept
{
    return &value.llVal;
}

// Adds the byte count and the UTF-16 text, converting other types in the fixed locale first. A
// null text has count 0 and an empty one count 2 for its terminator, so the two stay distinct.
HRESULT AddText(RecordBytes& record, const VARIANT& value)
{
    CVariant converted;
    const VARIANT* text = &value;
    if (value.vt != VT_BSTR) {
        HRESULT hr = ChangeType(value, VT_BSTR, kFixedTextLocale, converted.Get());
        if (FAILED(hr))
            return hr;
        text = &converted.Get();
    }
    if (!text->bstrVal) {
        record.AddU32(0);
        return S_OK;
    }
    const UINT characters = SysStringLen(text->bstrVal) + 1; // with the terminator
    // Keeps the byte count within its 32-bit field; "A" gives 2 characters and a count of 4.
    if (characters > UINT32_MAX / sizeof(wchar_t))
        return E_FAIL;
    record.AddU32(static_cast<uint32_t>(characters * sizeof(wchar_t)));
    record.AddBytes(text->bstrVal, characters * sizeof(wchar_t));
    return S_OK;
}

// Reads what AddText wrote and converts it back to the recorded type. A count of 0 skips the block
// and leaves a null BSTR.
HRESULT ReadText(CByteCursor& cursor, VARTYPE type, VARIANT& result)
{
    const uint32_t count = cursor.U32();
    if (!cursor.Ok())
        return ReadErrorResult(cursor.Error());
    CVariant text;
    text.Get().vt = VT_BSTR;
    if (count != 0) {
        // Whole UTF-16 characters ending with the terminator.
        if (count % sizeof(wchar_t) != 0 || count < sizeof(wchar_t))
            return ReadErrorResult({ReadFault::Corrupt, "text value size"});
        // The bytes must be present before memory is allocated, so a huge count in a short record
        // costs nothing.
        const uint8_t* bytes = cursor.Take(count);
        if (!bytes)
            return ReadErrorResult(cursor.Error());
        const size_t characters = count / sizeof(wchar_t) - 1;
        if (bytes[count - 1] != 0 || bytes[count - 2] != 0)
            return ReadErrorResult({ReadFault::Corrupt, "text value without terminator"});
        // Allocates room for the characters and sets the terminator itself, so the copy below
        // leaves out the one in the record: a count of 4 copies 2 bytes.
        text.Get().bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(characters));
        if (!text.Get().bstrVal)
            return E_OUTOFMEMORY;
        std::memcpy(text.Get().bstrVal, bytes, characters * sizeof(wchar_t));
    }
    if (type == VT_BSTR) {
        text.MoveTo(result);
        return S_OK;
    }
    // Text that does not fit the type, such as "A" for VT_I8, fails here with the system's error.
    return ChangeType(text.Get(), type, kFixedTextLocale, result);
}

} // namespace

HRESULT AppendVariantRecord(std::vector<uint8_t>& out, const VARIANT& value)
{
    const size_t size = PayloadSizeOf(value.vt);
    if (size == kRefused)
        return E_FAIL;
    RecordBytes record(out);
    record.AddU16(value.vt);
    if (size == kTextPayload) {
        HRESULT hr = AddText(record, value);
        if (FAILED(hr))
            return hr;
    } else {
        record.AddBytes(PlainBytesOf(value), size);
    }
    // Reached only with a complete payload; a failed conversion returns earlier, so a record with
    // just its type is not kept.
    record.Keep();
    return S_OK;
}

HRESULT WriteVariantRecord(IStream* stream, const VARIANT& value)
{
    return WriteBuiltRecord(stream, [&](std::vector<uint8_t>& bytes) { return AppendVariantRecord(bytes, value); });
}

HRESULT ReadVariantRecord(CByteCursor& cursor, VARIANT& result)
{
    const uint16_t type = cursor.U16();
    if (!cursor.Ok())
        return ReadErrorResult(cursor.Error());
    const size_t size = PayloadSizeOf(type);
    // Refuses by type alone, before any payload byte is taken or interpreted.
    if (size == kRefused)
        return ReadErrorResult({ReadFault::Unsupported, "value record type"});
    if (size == kTextPayload)
        return ReadText(cursor, type, result);
    const uint8_t* bytes = cursor.Take(size);
    if (!bytes)
        return ReadErrorResult(cursor.Error());
    // Filled in a local, with the type set after the bytes. Plain numbers own no memory, so
    // copying the structure hands over the whole value.
    VARIANT plain;
    VariantInit(&plain);
    std::memcpy(PlainBytesOf(plain), bytes, size);
    plain.vt = type;
    result = plain;
    return S_OK;
}

// Collects one record's bytes from the stream and decodes them with the cursor version, so both
// sources share the same checks. The callback tells from the type how much follows: a fixed size,
// a counted text, or nothing for a refused type.
HRESULT ReadVariantRecord(IStream* stream, VARIANT& result)
{
    std::string bytes;
    const HRESULT hr = GatherRecord(stream, bytes, [](uint16_t type) {
        const size_t size = PayloadSizeOf(type);
        return size == kRefused ? RecordPayload{} : size == kTextPayload ? RecordPayload{0, true} : RecordPayload{size};
    });
    if (FAILED(hr))
        return hr;
    CByteCursor cursor(bytes.data(), bytes.size());
    return ReadVariantRecord(cursor, result);
}

} // namespace kinovane::datatypes
