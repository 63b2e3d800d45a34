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

HRESULT ReadRecordType(IStream* stream, VARTYPE expected)
{
    uint16_t type = 0;
    HRESULT hr = ReadU16(stream, type);
    if (FAILED(hr))
        return hr;
    return type == expected ? S_OK : ReadErrorResult({ReadFault::Corrupt, "value record of another type"});
}

} // namespace

HRESULT WriteTextRecord(IStream* stream, const VARIANT& value, UINT codePage)
{
    if (value.vt != VT_BSTR)
        return E_FAIL;
    std::string bytes;
    HRESULT hr = ToCodePage(TextOf(value.bstrVal), codePage, bytes);
    if (FAILED(hr))
        return hr;
    if (bytes.size() > UINT32_MAX)
        return E_FAIL;
    RecordBytes record;
    record.AddU16(VT_BSTR);
    record.AddU32(static_cast<uint32_t>(bytes.size()));
    record.AddBytes(bytes.data(), bytes.size());
    return record.WriteTo(stream);
}

HRESULT ReadTextRecord(IStream* stream, VARIANT& result, UINT codePage)
{
    HRESULT hr = ReadRecordType(stream, VT_BSTR);
    uint32_t count = 0;
    if (SUCCEEDED(hr))
        hr = ReadU32(stream, count);
    // Short texts, the usual ones, need no buffer of their own.
    char local[256];
    std::string bytes;
    std::string_view read;
    if (SUCCEEDED(hr) && count <= sizeof local) {
        hr = ReadExact(stream, local, count);
        read = std::string_view(local, count);
    } else if (SUCCEEDED(hr)) {
        hr = ReadBlock(stream, count, bytes);
        read = bytes;
    }
    BSTR text = nullptr;
    if (SUCCEEDED(hr))
        hr = FromCodePage(read, codePage, text);
    if (FAILED(hr))
        return hr;
    VariantInit(&result);
    result.vt = VT_BSTR;
    result.bstrVal = text;
    return S_OK;
}

// A reference that names no object (never set, its target removed, or a
// path that resolved to nothing and is kept as text) is written as the null
// reference: every value an object holds can be saved.
HRESULT WriteObjectRefRecord(IStream* stream, const VARIANT& value, ValueSite& site)
{
    if (value.vt != VT_DISPATCH && value.vt != VT_EMPTY && value.vt != VT_BSTR)
        return E_FAIL;
    DWORD id = kNoObject;
    if (value.vt != VT_DISPATCH || !value.pdispVal || FAILED(site.IdOf(value.pdispVal, &id)))
        id = kNoObject;
    RecordBytes record;
    record.AddU16(VT_DISPATCH);
    record.AddU32(id);
    return record.WriteTo(stream);
}

// An ID that names no object of the tree (any more) reads as the null
// reference, as a reference to a removed object does.
HRESULT ReadObjectRefRecord(IStream* stream, VARIANT& result, ValueSite& site)
{
    HRESULT hr = ReadRecordType(stream, VT_DISPATCH);
    uint32_t id = kNoObject;
    if (SUCCEEDED(hr))
        hr = ReadU32(stream, id);
    if (FAILED(hr))
        return hr;
    ComPtr<IUnknown> found;
    if (id == kNoObject || FAILED(site.ObjectByStreamId(id, found.put())) ||
        FAILED(SetDispatchResult(found.Get(), result)))
        SetDispatchResult(nullptr, result);
    return S_OK;
}

} // namespace kinovane::datatypes
