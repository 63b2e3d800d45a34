/*
 * Routes each value function to the operations of its kind. The kind is checked before OpsFor is
 * asked for its entry, and the work then runs inside ComBoundary. Conversions call a function
 * pointer of the ValueOps entry, while records are chosen by a switch on the entry's record
 * member. Writing to a stream builds the whole record in memory first; reading from a stream or
 * from memory shares one template, whose two callers check the kind for it.
 */
#include "DataTypeValues.h"
#include "ValueOps.h"
#include "ValueRecords.h"

#include "com/ComObject.h"
#include "StreamWrite.h"

namespace kinovane {

using datatypes::OpsFor;
using datatypes::RecordKind;

namespace {

// The number is read as a class id and has to map back to a kind, so a number merely cast to
// DataTypeKind is refused here.
bool IsKnownKind(DataTypeKind kind) noexcept
{
    return DataTypeKindFromClassId(static_cast<DWORD>(kind)).has_value();
}

} // namespace

HRESULT CoerceValue(DataTypeKind kind, const VARIANT& source, VARIANT& result, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind))
        return E_INVALIDARG;
    return ComBoundary([&] {
        // The entry is handed to its own function, so that one function can serve several kinds:
        // Enum and Flags share CoerceByCommonRule and differ in the entry's type.
        const datatypes::ValueOps& ops = OpsFor(kind);
        return ops.coerce(ops, source, result, site);
    });
}

bool CoercesToItself(DataTypeKind kind, const VARIANT& value, DWORD propFlags) noexcept
{
    if (!IsKnownKind(kind))
        return false;
    const datatypes::ValueOps& ops = OpsFor(kind);
    if (&ops == &datatypes::TextOps())
        return value.vt == VT_BSTR && value.bstrVal; // a null text becomes an empty one
    // Entries are compared by address, not by type. Enum has VT_I4 as its type too, but an entry
    // of its own, so an Enum value ends at the false below.
    if (&ops == &datatypes::NumericOps(ops.type))
        return value.vt == ops.type && !(propFlags & (kPropFlagUseMin | kPropFlagUseMax));
    return false;
}

HRESULT TextToValue(DataTypeKind kind, BSTR text, VARIANT& result, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind))
        return E_INVALIDARG;
    return ComBoundary([&] {
        const datatypes::ValueOps& ops = OpsFor(kind);
        return ops.fromText(ops, text, result, site);
    });
}

HRESULT ValueToText(DataTypeKind kind, const VARIANT& value, BSTR& text, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind))
        return E_INVALIDARG;
    return ComBoundary([&] {
        const datatypes::ValueOps& ops = OpsFor(kind);
        return ops.toText(ops, value, text, site);
    });
}

HRESULT AppendValueRecord(DataTypeKind kind, const VARIANT& value, ValueSite& site, std::vector<uint8_t>& out) noexcept
{
    if (!IsKnownKind(kind))
        return E_INVALIDARG;
    return ComBoundary([&] {
        switch (OpsFor(kind).record) {
        case RecordKind::Variant:
            return datatypes::AppendVariantRecord(out, value);
        case RecordKind::Text:
            return datatypes::AppendTextRecord(out, value, site.Conventions().codePage);
        case RecordKind::ObjectRef:
            return datatypes::AppendObjectRefRecord(out, value, site);
        case RecordKind::None:
            break;
        }
        return S_OK;
    });
}

HRESULT WriteValueRecord(DataTypeKind kind, IStream* stream, const VARIANT& value, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind) || !stream)
        return E_INVALIDARG;
    return ComBoundary([&] {
        std::vector<uint8_t> bytes;
        // The record is complete before the stream is touched, so a failed append writes nothing.
        // Success with no bytes is a kind without a record, and that S_OK is returned as it is.
        if (HRESULT hr = AppendValueRecord(kind, value, site, bytes); FAILED(hr) || bytes.empty())
            return hr;
        return WriteExact(stream, bytes.data(), bytes.size());
    });
}

namespace {

// The one dispatch over the kinds' records, for a stream or bytes in memory.
template <typename Source>
HRESULT ReadValueRecordFrom(DataTypeKind kind, Source& source, VARIANT& result, ValueSite& site) noexcept
{
    return ComBoundary([&] {
        switch (OpsFor(kind).record) {
        case RecordKind::Variant:
            return datatypes::ReadVariantRecord(source, result);
        case RecordKind::Text:
            return datatypes::ReadTextRecord(source, result, site.Conventions().codePage);
        case RecordKind::ObjectRef:
            return datatypes::ReadObjectRefRecord(source, result, site);
        case RecordKind::None:
            break;
        }
        return S_OK;
    });
}

} // namespace

HRESULT ReadValueRecord(DataTypeKind kind, IStream* stream, VARIANT& result, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind) || !stream)
        return E_INVALIDARG;
    return ReadValueRecordFrom(kind, stream, result, site);
}

HRESULT ReadValueRecord(DataTypeKind kind, CByteCursor& cursor, VARIANT& result, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind))
        return E_INVALIDARG;
    return ReadValueRecordFrom(kind, cursor, result, site);
}

} // namespace kinovane
