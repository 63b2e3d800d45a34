// The text record of the Text kinds and the object-reference record of
// ObjectRef: each holds a fixed VARIANT type and refuses any other.
#include "TextConversion.h"
#include "StreamBytes.h"
#include "ValueRecords.h"
#include "VariantHelpers.h"
#include "com/ComPtr.h"

namespace kinovane::datatypes {

namespace {

constexpr uint32_t kNoObject = 0xFFFFFFFF;

HRESULT ReadRecordType(CByteCursor& cursor, VARTYPE expected)
{
    const uint16_t type = cursor.U16();
    if (!cursor.Ok())
        return ReadErrorResult(cursor.Error());
    return type == expected ? S_OK : ReadErrorResult({ReadFault::Corrupt, "value record of another type"});
}

// The bytes of a record of a fixed type: a record of another type is
// gathered without payload, for the parser to refuse.
HRESULT GatherTypedRecord(IStream* stream, VARTYPE expected, RecordPayload payload, std::string& bytes)
{
    return GatherRecord(stream, bytes, [&](uint16_t type) { return type == expected ? payload : RecordPayload{}; });
}

} // namespace

HRESULT AppendTextRecord(std::vector<uint8_t>& out, const VARIANT& value, UINT codePage)
{
    if (value.vt != VT_BSTR)
        return E_FAIL;
    RecordBytes record(out);
    record.AddU16(VT_BSTR);
    const size_t countAt = out.size();
    record.AddU32(0);
    if (HRESULT hr = AppendToCodePage(TextOf(value.bstrVal), codePage, record.Buffer()); FAILED(hr))
        return hr;
    const size_t count = out.size() - countAt - sizeof(uint32_t);
    if (count > UINT32_MAX)
        return E_FAIL;
    record.PutU32At(countAt, static_cast<uint32_t>(count));
    record.Keep();
    return S_OK;
}

HRESULT WriteTextRecord(IStream* stream, const VARIANT& value, UINT codePage)
{
    return WriteBuiltRecord(stream,
                            [&](std::vector<uint8_t>& bytes) { return AppendTextRecord(bytes, value, codePage); });
}

HRESULT ReadTextRecord(CByteCursor& cursor, VARIANT& result, UINT codePage)
{
    HRESULT hr = ReadRecordType(cursor, VT_BSTR);
    if (FAILED(hr))
        return hr;
    const uint32_t count = cursor.U32();
    const uint8_t* bytes = cursor.Take(count);
    if (!bytes)
        return ReadErrorResult(cursor.Error());
    BSTR text = nullptr;
    hr = FromCodePage(std::string_view(reinterpret_cast<const char*>(bytes), count), codePage, text);
    if (FAILED(hr))
        return hr;
    VariantInit(&result);
    result.vt = VT_BSTR;
    result.bstrVal = text;
    return S_OK;
}

HRESULT ReadTextRecord(IStream* stream, VARIANT& result, UINT codePage)
{
    std::string bytes;
    if (HRESULT hr = GatherTypedRecord(stream, VT_BSTR, {0, true}, bytes); FAILED(hr))
        return hr;
    CByteCursor cursor(bytes.data(), bytes.size());
    return ReadTextRecord(cursor, result, codePage);
}

// A reference that names no object (never set, its target removed, or a
// path that resolved to nothing and is kept as text) is written as the null
// reference: every value an object holds can be saved.
HRESULT AppendObjectRefRecord(std::vector<uint8_t>& out, const VARIANT& value, ValueSite& site)
{
    if (value.vt != VT_DISPATCH && value.vt != VT_EMPTY && value.vt != VT_BSTR)
        return E_FAIL;
    DWORD id = kNoObject;
    if (value.vt != VT_DISPATCH || !value.pdispVal || FAILED(site.IdOf(value.pdispVal, &id)))
        id = kNoObject;
    RecordBytes record(out);
    record.AddU16(VT_DISPATCH);
    record.AddU32(id);
    record.Keep();
    return S_OK;
}

HRESULT WriteObjectRefRecord(IStream* stream, const VARIANT& value, ValueSite& site)
{
    return WriteBuiltRecord(stream,
                            [&](std::vector<uint8_t>& bytes) { return AppendObjectRefRecord(bytes, value, site); });
}

// An ID that names no object of the tree (any more) reads as the null
// reference, as a reference to a removed object does.
HRESULT ReadObjectRefRecord(CByteCursor& cursor, VARIANT& result, ValueSite& site)
{
    HRESULT hr = ReadRecordType(cursor, VT_DISPATCH);
    if (FAILED(hr))
        return hr;
    const uint32_t id = cursor.U32();
    if (!cursor.Ok())
        return ReadErrorResult(cursor.Error());
    ComPtr<IUnknown> found;
    if (id == kNoObject || FAILED(site.ObjectByStreamId(id, found.put())) ||
        FAILED(SetDispatchResult(found.Get(), result)))
        SetDispatchResult(nullptr, result);
    return S_OK;
}

HRESULT ReadObjectRefRecord(IStream* stream, VARIANT& result, ValueSite& site)
{
    std::string bytes;
    if (HRESULT hr = GatherTypedRecord(stream, VT_DISPATCH, {sizeof(uint32_t)}, bytes); FAILED(hr))
        return hr;
    CByteCursor cursor(bytes.data(), bytes.size());
    return ReadObjectRefRecord(cursor, result, site);
}

} // namespace kinovane::datatypes
