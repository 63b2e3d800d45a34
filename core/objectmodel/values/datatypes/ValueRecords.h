// The three value records of object streams. Each reads into a local value
// and hands it out only when the whole record was read and checked (from a
// stream, or from bytes in memory through a checked cursor, which is left
// after the record); each is
// written whole or not at all, to a stream or appended to a byte buffer.
#pragma once

#include "ByteCursor.h"
#include "ValueSite.h"

#include <objidl.h>

#include <cstdint>
#include <vector>

namespace kinovane::datatypes {

// UI2 VARIANT type, then the value: 1, 2, 4 or 8 bytes for the plain number
// types, else a UI4 byte count and UTF-16 text with its terminator. Objects
// are refused both ways: no data type with this record holds one, and reading
// one would let a stream pick a class to instantiate.
HRESULT WriteVariantRecord(IStream* stream, const VARIANT& value);
HRESULT AppendVariantRecord(std::vector<uint8_t>& out, const VARIANT& value);
HRESULT ReadVariantRecord(IStream* stream, VARIANT& result);
HRESULT ReadVariantRecord(CByteCursor& cursor, VARIANT& result);

// UI2 type 8, UI4 byte count, the text in the code page without terminator.
HRESULT WriteTextRecord(IStream* stream, const VARIANT& value, UINT codePage);
HRESULT AppendTextRecord(std::vector<uint8_t>& out, const VARIANT& value, UINT codePage);
HRESULT ReadTextRecord(IStream* stream, VARIANT& result, UINT codePage);
HRESULT ReadTextRecord(CByteCursor& cursor, VARIANT& result, UINT codePage);

// UI2 type 9, UI4 object ID (0xFFFFFFFF for none).
HRESULT WriteObjectRefRecord(IStream* stream, const VARIANT& value, ValueSite& site);
HRESULT AppendObjectRefRecord(std::vector<uint8_t>& out, const VARIANT& value, ValueSite& site);
HRESULT ReadObjectRefRecord(IStream* stream, VARIANT& result, ValueSite& site);
HRESULT ReadObjectRefRecord(CByteCursor& cursor, VARIANT& result, ValueSite& site);

} // namespace kinovane::datatypes
