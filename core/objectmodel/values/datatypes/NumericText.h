// The text forms of the numeric data types: reading as the C library does, so
// that no locale changes them, and writing with printf's "%G" or in decimal.
#pragma once

#include <oleauto.h>
#include <cstdint>
#include <string>
#include <string_view>

namespace kinovane::datatypes {

// Leading white space, an optional sign and decimal digits accumulated modulo
// 2^32 with no overflow check; reading stops at the first other character and
// no digits give 0. Integer types keep the low bits that fit them.
uint32_t ReadDecimalModulo(std::string_view text) noexcept;

// The value of an ANSI text as a numeric type reads it: floating types as
// atof does, integer types by ReadDecimalModulo. Never fails.
void ParseNumericText(VARTYPE type, const std::string& text, VARIANT& result) noexcept;

// The text of a value already held in the numeric type: "%G" for the floating
// types, the 32 bits of VT_UI4 and VT_UINT as a signed number.
std::string FormatNumericText(const VARIANT& value);

// Whether a is below b, both of the same numeric type: signed, unsigned or
// floating as the type is.
bool NumericLess(const VARIANT& a, const VARIANT& b) noexcept;

} // namespace kinovane::datatypes
