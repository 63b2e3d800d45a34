// The stream encodings that every persisted object of the library uses: the
// version word at the start of an object's data, the string record (a BSTR)
// and the value record (a VARIANT). Saved browser states, edit managers and
// property types depend on these layouts byte for byte.
//
// Records come from files nobody checked. A read either succeeds whole or
// leaves its destination as it was and answers an error: E_FAIL for input
// that ends early or holds what the layout does not allow, the stream's own
// error when the stream fails.
#pragma once

#include <objidl.h>
#include <oaidl.h>

namespace kinovane::properties {

// Every object writes 100 first and does not examine the word when loading.
inline constexpr DWORD kStreamVersion = 100;
HRESULT WriteVersion(IStream* stream) noexcept;
HRESULT ReadVersion(IStream* stream) noexcept;

// UI4 byte length (0 for a null string, else the UTF-16 bytes plus the two
// of the terminator), then the bytes. A length that is odd, below 2 while
// not 0, or whose last code unit is no terminator is refused.
HRESULT WriteStringRecord(BSTR text, IStream* stream) noexcept;
// *out receives a new string (null for length 0); untouched on failure.
HRESULT ReadStringRecord(BSTR* out, IStream* stream) noexcept;

// UI2 VARTYPE, then the payload: the fixed-size types as their bytes,
// strings as a string record, objects as their CLSID and own stream (a null
// object as a null CLSID), other plain types as their text. Values with
// VT_BYREF, VT_ARRAY or VT_VECTOR, and types a VARIANT cannot hold, are
// refused before anything is written; so is an object that cannot persist.
HRESULT WriteValueRecord(const VARIANT* value, IStream* stream) noexcept;
// On success *out is cleared and receives the value; on failure it is left
// as it was. Objects are restored only for the classes the library trusts
// (stock fonts and pictures and the library's own classes).
HRESULT ReadValueRecord(VARIANT* out, IStream* stream) noexcept;

} // namespace kinovane::properties
