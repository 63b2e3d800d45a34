#include "DataTypeValues.h"
#include "ValueOps.h"
#include "ValueRecords.h"

#include "com/ComObject.h"

namespace kinovane {

using datatypes::OpsFor;
using datatypes::RecordKind;

namespace {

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
        const datatypes::ValueOps& ops = OpsFor(kind);
        return ops.coerce(ops, source, result, site);
    });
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

HRESULT WriteValueRecord(DataTypeKind kind, IStream* stream, const VARIANT& value, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind) || !stream)
        return E_INVALIDARG;
    return ComBoundary([&] {
        switch (OpsFor(kind).record) {
        case RecordKind::Variant:
            return datatypes::WriteVariantRecord(stream, value);
        case RecordKind::Text:
            return datatypes::WriteTextRecord(stream, value, site.Conventions().codePage);
        case RecordKind::ObjectRef:
            return datatypes::WriteObjectRefRecord(stream, value, site);
        case RecordKind::None:
            break;
        }
        return S_OK;
    });
}

HRESULT ReadValueRecord(DataTypeKind kind, IStream* stream, VARIANT& result, ValueSite& site) noexcept
{
    if (!IsKnownKind(kind) || !stream)
        return E_INVALIDARG;
    return ComBoundary([&] {
        switch (OpsFor(kind).record) {
        case RecordKind::Variant:
            return datatypes::ReadVariantRecord(stream, result);
        case RecordKind::Text:
            return datatypes::ReadTextRecord(stream, result, site.Conventions().codePage);
        case RecordKind::ObjectRef:
            return datatypes::ReadObjectRefRecord(stream, result, site);
        case RecordKind::None:
            break;
        }
        return S_OK;
    });
}

} // namespace kinovane
