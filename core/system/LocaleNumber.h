// Showing numbers in the user's own format: decimal and thousands separators,
// digit grouping, leading zero and the place of the minus sign.
#pragma once
#include <windows.h>

// Rewrites the plain number text ("-1234.5") held in text, a buffer of size
// bytes, in the user's number format with the given count of fractional
// digits ("-1,234.50"). False, with the text as it was, when the text is no
// number, the result does not fit or memory runs out. Without `grouped` the
// digits stay ungrouped ("-1234.50" in the user's separators and forms).
bool FormatLocaleNumber(char* text, int size, int fractionalDigits, bool grouped = true) noexcept;

// The same through a copy of the text; the result written back is cut to the
// buffer and always terminated.
bool FormatLocaleNumberCopy(char* text, int size, int fractionalDigits, bool grouped = true) noexcept;

// FormatLocaleNumber with the number format of a given locale.
bool FormatNumberInLocale(LCID locale, char* text, int size, int fractionalDigits, bool grouped = true) noexcept;
