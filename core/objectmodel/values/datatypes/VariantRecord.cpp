// The variant record of Bool, the numeric kinds, Color, Enum, Flags and Invoke.
#include "StreamBytes.h"
#include "ValueRecords.h"
#include "OleValues.h"
#include "VariantHelpers.h"

#include <cstdint>
#include <cstring>

namespace kinovane::datatypes {

namespace {

constexpr size_t kTextPayload = 0;
constexpr size_t kRefused = SIZE_MAX;

// The byte size of a plain number type, kTextPayload for the types written as
// text, kRefused for everything else (objects, arrays, references).
size_t PayloadSizeOf(VARTYPE type) noexcept
{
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
    if (characters > UINT32_MAX / sizeof(wchar_t))
        return E_FAIL;
    record.AddU32(static_cast<uint32_t>(characters * sizeof(wchar_t)));
    record.AddBytes(text->bstrVal, characters * sizeof(wchar_t));
    return S_OK;
}

HRESULT ReadText(IStream* stream, VARTYPE type, VARIANT& result)
{
    uint32_t count = 0;
    HRESULT hr = ReadU32(stream, count);
    if (FAILED(hr))
        return hr;
    CVariant text;
    text.Get().vt = VT_BSTR;
    if (count != 0) {
        // Whole UTF-16 characters ending with the terminator.
        if (count % sizeof(wchar_t) != 0 || count < sizeof(wchar_t))
            return ReadErrorResult({ReadFault::Corrupt, "text value size"});
        std::string bytes;
        hr = ReadBlock(stream, count, bytes);
        if (FAILED(hr))
            return hr;
        const size_t characters = count / sizeof(wchar_t) - 1;
        if (bytes[count - 1] != 0 || bytes[count - 2] != 0)
            return ReadErrorResult({ReadFault::Corrupt, "text value without terminator"});
        text.Get().bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(characters));
        if (!text.Get().bstrVal)
            return E_OUTOFMEMORY;
        std::memcpy(text.Get().bstrVal, bytes.data(), characters * sizeof(wchar_t));
    }
    if (type == VT_BSTR) {
        text.MoveTo(result);
        return S_OK;
    }
    return ChangeType(text.Get(), type, kFixedTextLocale, result);
}

} // namespace

HRESULT WriteVariantRecord(IStream* stream, const VARIANT& value)
{
    const size_t size = PayloadSizeOf(value.vt);
    if (size == kRefused)
        return E_FAIL;
    RecordBytes record;
    record.AddU16(value.vt);
    if (size == kTextPayload) {
        HRESULT hr = AddText(record, value);
        if (FAILED(hr))
            return hr;
    } else {
        record.AddBytes(PlainBytesOf(value), size);
    }
    return record.WriteTo(stream);
}

HRESULT ReadVariantRecord(IStream* stream, VARIANT& result)
{
    uint16_t type = 0;
    HRESULT hr = ReadU16(stream, type);
    if (FAILED(hr))
        return hr;
    const size_t size = PayloadSizeOf(type);
    if (size == kRefused)
        return ReadErrorResult({ReadFault::Unsupported, "value record type"});
    if (size == kTextPayload)
        return ReadText(stream, type, result);
    VARIANT plain;
    VariantInit(&plain);
    hr = ReadExact(stream, PlainBytesOf(plain), size);
    if (FAILED(hr))
        return hr;
    plain.vt = type;
    result = plain;
    return S_OK;
}

} // namespace kinovane::datatypes
