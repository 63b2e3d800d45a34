// The values of the native data types: coercion of any VARIANT into the kind's
// type, reading and writing text, and the value records of object streams.
//
// Every function writes its result only on success and never reads it, so the
// caller passes it empty and finds it empty after a failure. Texts are BSTRs;
// a null text counts as the empty one except where Enum and Flags refuse it.
// A kind that is not one of DataTypeKind's gives E_INVALIDARG; conversion
// failures of the system are returned as they are.
#pragma once

#include "ByteCursor.h"
#include "DataTypeKind.h"
#include "ValueSite.h"

#include <objidl.h>

#include <cstdint>
#include <vector>

namespace kinovane {

// The value as the kind holds it. Numeric kinds clamp the result to the
// property's MinValue and MaxValue when its PropFlags ask for it.
HRESULT CoerceValue(DataTypeKind kind, const VARIANT& source, VARIANT& result, ValueSite& site) noexcept;

// Whether CoerceValue would hand back a plain copy of `value`, so that a
// caller that owns it may keep it as it is: a non-null text for the text
// kinds, a number of a numeric kind's own type when `propFlags` apply no
// limits.
bool CoercesToItself(DataTypeKind kind, const VARIANT& value, DWORD propFlags) noexcept;

// The value that a text stands for (schema attributes, defaults, editors).
HRESULT TextToValue(DataTypeKind kind, BSTR text, VARIANT& result, ValueSite& site) noexcept;

// The text of a value; a null text for kinds without a text form.
HRESULT ValueToText(DataTypeKind kind, const VARIANT& value, BSTR& text, ValueSite& site) noexcept;

// One value record at the stream's position. Unknown and Collection values
// have no record: nothing is written or read, and reading leaves result as it
// was.
HRESULT WriteValueRecord(DataTypeKind kind, IStream* stream, const VARIANT& value, ValueSite& site) noexcept;
HRESULT ReadValueRecord(DataTypeKind kind, IStream* stream, VARIANT& result, ValueSite& site) noexcept;
// The same record from bytes in memory, through a checked cursor that is
// left after it.
HRESULT ReadValueRecord(DataTypeKind kind, CByteCursor& cursor, VARIANT& result, ValueSite& site) noexcept;
// The record WriteValueRecord writes, appended to `out` (left as it was on failure).
HRESULT AppendValueRecord(DataTypeKind kind, const VARIANT& value, ValueSite& site, std::vector<uint8_t>& out) noexcept;

// The flags that a text of "|"-separated names selects from an enumeration:
// each part picks the first entry whose name begins with it, ignoring case;
// parts that pick nothing add nothing, an empty part picks the first entry.
uint32_t ParseFlagsText(const std::vector<EnumEntry>& entries, std::wstring_view text) noexcept;

} // namespace kinovane
