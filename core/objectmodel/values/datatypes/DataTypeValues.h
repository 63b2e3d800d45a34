// The values of the native data types: coercion of any VARIANT into the kind's
// type, reading and writing text, and the value records of object streams.
//
// Every function writes its result only on success and never reads it, so the
// caller passes it empty and finds it empty after a failure. Texts are BSTRs;
// a null text counts as the empty one except where Enum and Flags refuse it.
// A kind that is not one of DataTypeKind's gives E_INVALIDARG; conversion
// failures of the system are returned as they are.
#pragma once

#include "DataTypeKind.h"
#include "ValueSite.h"

#include <objidl.h>

namespace kinovane {

// The value as the kind holds it. Numeric kinds clamp the result to the
// property's MinValue and MaxValue when its PropFlags ask for it.
HRESULT CoerceValue(DataTypeKind kind, const VARIANT& source, VARIANT& result, ValueSite& site) noexcept;

// The value that a text stands for (schema attributes, defaults, editors).
HRESULT TextToValue(DataTypeKind kind, BSTR text, VARIANT& result, ValueSite& site) noexcept;

// The text of a value; a null text for kinds without a text form.
HRESULT ValueToText(DataTypeKind kind, const VARIANT& value, BSTR& text, ValueSite& site) noexcept;

// One value record at the stream's position. Unknown and Collection values
// have no record: nothing is written or read, and reading leaves result as it
// was.
HRESULT WriteValueRecord(DataTypeKind kind, IStream* stream, const VARIANT& value, ValueSite& site) noexcept;
HRESULT ReadValueRecord(DataTypeKind kind, IStream* stream, VARIANT& result, ValueSite& site) noexcept;

// The flags that a text of "|"-separated names selects from an enumeration:
// each part picks the first entry whose name begins with it, ignoring case;
// parts that pick nothing add nothing, an empty part picks the first entry.
uint32_t ParseFlagsText(const std::vector<EnumEntry>& entries, std::wstring_view text) noexcept;

} // namespace kinovane
