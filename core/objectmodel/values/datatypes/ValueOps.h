// The operations of one native implementation, shared by every kind that it
// serves. Internal to the data types; callers use DataTypeValues.h.
#pragma once

#include "DataTypeKind.h"
#include "ValueSite.h"

namespace kinovane::datatypes {

enum class RecordKind { Variant, Text, ObjectRef, None };

struct ValueOps {
    VARTYPE type;
    RecordKind record;
    HRESULT (*coerce)(const ValueOps& ops, const VARIANT& source, VARIANT& result, ValueSite& site);
    HRESULT (*fromText)(const ValueOps& ops, BSTR text, VARIANT& result, ValueSite& site);
    HRESULT (*toText)(const ValueOps& ops, const VARIANT& value, BSTR& text, ValueSite& site);
};

const ValueOps& OpsFor(DataTypeKind kind) noexcept;

// The implementations, one table entry each (numeric ones per VARIANT type).
const ValueOps& TextOps() noexcept;
const ValueOps& BoolOps() noexcept;
const ValueOps& NumericOps(VARTYPE type) noexcept;
const ValueOps& ColorOps() noexcept;
const ValueOps& EnumOps() noexcept;
const ValueOps& FlagsOps() noexcept;
const ValueOps& InvokeOps() noexcept;
const ValueOps& ObjectRefOps() noexcept;
const ValueOps& UnknownOps() noexcept;
const ValueOps& CollectionOps() noexcept;

} // namespace kinovane::datatypes

namespace kinovane::datatypes {

// The coercion that most kinds share: a text is read as text, anything else is
// converted by the system to the kind's VARIANT type in the user's locale.
HRESULT CoerceByCommonRule(const ValueOps& ops, const VARIANT& source, VARIANT& result, ValueSite& site);

} // namespace kinovane::datatypes
