#include "Records.h"

#include "OleValues.h"
#include "OwnClasses.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "com/ComPtr.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kinovane::properties {
namespace {

// The other types a VARIANT can hold by value, kept as their text.
bool IsTextStoredType(VARTYPE type) noexcept
{
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_DECIMAL:
    case VT_I8:
    case VT_UI8:
        return true;
    default:
        return false;
    }
}

bool IsRecordType(VARTYPE type) noexcept
{
    return FixedVariantPayloadSize(type) != 0 || IsTextStoredType(type) || type == VT_BSTR || type == VT_DISPATCH ||
           type == VT_UNKNOWN;
}

// The payload bytes of a fixed-size type inside a VARIANT: every one of them
// starts at the union's first byte.
void* PayloadOf(VARIANT* value) noexcept
{
    return &V_UI1(value);
}
const void* PayloadOf(const VARIANT* value) noexcept
{
    return &V_UI1(value);
}

// Objects are made only of classes whose loading code the library trusts:
// a stored CLSID must not start arbitrary code of the machine.
bool IsTrustedClass(REFCLSID clsid) noexcept
{
    return clsid == CLSID_StdFont || clsid == CLSID_StdPicture || IsOwnClass(clsid);
}

HRESULT CreateTrusted(REFCLSID clsid, IPersistStream** out) noexcept
{
    if (IsOwnClass(clsid))
        return CreateOwnObject(clsid, __uuidof(IPersistStream), reinterpret_cast<void**>(out));
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IPersistStream),
                            reinterpret_cast<void**>(out));
}

// The CLSID and the object's own data. A null CLSID is a null object.
HRESULT ReadObject(IStream* stream, VARTYPE type, IUnknown** out) noexcept
{
    *out = nullptr;
    CLSID clsid{};
    if (HRESULT hr = ReadExact(stream, &clsid, sizeof clsid); FAILED(hr))
        return hr;
    if (clsid == CLSID_NULL)
        return S_OK;
    if (!IsTrustedClass(clsid))
        return E_FAIL;
    ComPtr<IPersistStream> persist;
    if (HRESULT hr = CreateTrusted(clsid, persist.put()); FAILED(hr))
        return hr;
    if (HRESULT hr = persist->Load(stream); FAILED(hr))
        return hr;
    const IID& wanted = type == VT_DISPATCH ? __uuidof(IDispatch) : __uuidof(IUnknown);
    return persist->QueryInterface(wanted, reinterpret_cast<void**>(out));
}

HRESULT WriteObject(IUnknown* object, IStream* stream) noexcept
{
    if (!object)
        return WriteClassStm(stream, CLSID_NULL);
    ComPtr<IPersistStream> persist;
    if (HRESULT hr = object->QueryInterface(__uuidof(IPersistStream), persist.put_void()); FAILED(hr))
        return hr;
    return OleSaveToStream(persist.Get(), stream);
}

// The text of a value kept as text, or the failure of the conversion.
HRESULT ValueAsText(const VARIANT* value, BSTR* text) noexcept
{
    *text = nullptr;
    if (V_VT(value) == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT*>(value), VARIANT_NOVALUEPROP, VT_BSTR);
    if (FAILED(hr))
        return hr;
    *text = V_BSTR(&converted);
    return S_OK;
}

} // namespace

HRESULT WriteVersion(IStream* stream) noexcept
{
    return WriteValue(stream, kStreamVersion);
}

HRESULT ReadVersion(IStream* stream) noexcept
{
    DWORD version = 0;
    return ReadExact(stream, &version, sizeof version);
}

HRESULT WriteStringRecord(BSTR text, IStream* stream) noexcept
{
    if (!text)
        return WriteValue(stream, std::uint32_t(0));
    const std::uint32_t length = SysStringByteLen(text) + sizeof(wchar_t);
    if (HRESULT hr = WriteValue(stream, length); FAILED(hr))
        return hr;
    return WriteExact(stream, text, length);
}

HRESULT ReadStringRecord(BSTR* out, IStream* stream) noexcept
{
    if (!out)
        return E_POINTER;
    std::uint32_t length = 0;
    if (HRESULT hr = ReadExact(stream, &length, sizeof length); FAILED(hr))
        return hr;
    if (length == 0) {
        *out = nullptr;
        return S_OK;
    }
    if (length < sizeof(wchar_t) || length % sizeof(wchar_t) != 0)
        return E_FAIL;
    // Read in pieces, so that a length far beyond the stream's end costs no
    // more memory than the bytes that are really there.
    try {
        std::vector<std::uint8_t> bytes;
        constexpr std::uint32_t kPiece = 65536;
        for (std::uint32_t done = 0; done < length;) {
            const std::uint32_t piece = std::min(kPiece, length - done);
            bytes.resize(done + piece);
            if (HRESULT hr = ReadExact(stream, bytes.data() + done, piece); FAILED(hr))
                return hr;
            done += piece;
        }
        if (bytes[length - 2] != 0 || bytes[length - 1] != 0)
            return E_FAIL;
        BSTR text = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.data()), length - sizeof(wchar_t));
        if (!text)
            return E_OUTOFMEMORY;
        *out = text;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WriteValueRecord(const VARIANT* value, IStream* stream) noexcept
{
    if (!value)
        return E_POINTER;
    const VARTYPE type = V_VT(value);
    if (!IsRecordType(type))
        return DISP_E_BADVARTYPE;
    // Everything that can fail without the stream is done before the first
    // byte goes out, so that a refused value leaves no half record behind.
    ComPtr<IUnknown> object;
    if (type == VT_DISPATCH || type == VT_UNKNOWN) {
        IUnknown* held = type == VT_DISPATCH ? V_DISPATCH(value) : V_UNKNOWN(value);
        if (held) {
            ComPtr<IPersistStream> persist;
            if (HRESULT hr = held->QueryInterface(__uuidof(IPersistStream), persist.put_void()); FAILED(hr))
                return hr;
        }
        object = ComPtr<IUnknown>(held);
    }
    BSTR text = nullptr;
    if (IsTextStoredType(type)) {
        if (HRESULT hr = ValueAsText(value, &text); FAILED(hr))
            return hr;
    }
    HRESULT hr = WriteValue(stream, type);
    if (SUCCEEDED(hr)) {
        if (const std::size_t size = FixedVariantPayloadSize(type))
            hr = WriteExact(stream, PayloadOf(value), size);
        else if (type == VT_BSTR)
            hr = WriteStringRecord(V_BSTR(value), stream);
        else if (type == VT_DISPATCH || type == VT_UNKNOWN)
            hr = WriteObject(object.Get(), stream);
        else
            hr = WriteStringRecord(text, stream);
    }
    SysFreeString(text);
    return hr;
}

HRESULT ReadValueRecord(VARIANT* out, IStream* stream) noexcept
{
    if (!out)
        return E_POINTER;
    VARTYPE type = VT_EMPTY;
    if (HRESULT hr = ReadExact(stream, &type, sizeof type); FAILED(hr))
        return hr;
    if (!IsRecordType(type))
        return E_FAIL;
    VARIANT value;
    VariantInit(&value);
    if (const std::size_t size = FixedVariantPayloadSize(type)) {
        if (HRESULT hr = ReadExact(stream, PayloadOf(&value), size); FAILED(hr))
            return hr;
        V_VT(&value) = type;
    } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
        IUnknown* object = nullptr;
        if (HRESULT hr = ReadObject(stream, type, &object); FAILED(hr))
            return hr;
        V_VT(&value) = type;
        V_UNKNOWN(&value) = object;
    } else {
        BSTR text = nullptr;
        if (HRESULT hr = ReadStringRecord(&text, stream); FAILED(hr))
            return hr;
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = text;
        if (type == VT_EMPTY) {
            // An empty value is kept as an empty text, which no conversion
            // turns back into "nothing".
            VariantClear(&value);
        } else if (type != VT_BSTR) {
            // The text goes back to its own type; a text that does not
            // convert leaves nothing of a half-made value.
            VARIANT converted;
            VariantInit(&converted);
            const HRESULT hr = VariantChangeType(&converted, &value, VARIANT_NOVALUEPROP, type);
            VariantClear(&value);
            if (FAILED(hr))
                return E_FAIL;
            value = converted;
        }
    }
    VariantClear(out);
    *out = value;
    return S_OK;
}

} // namespace kinovane::properties
