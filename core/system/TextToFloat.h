// Reading of numbers the user typed: in the user's own number format first
// (decimal and thousands separators), else as plain C text such as "1.5".
#pragma once
#include <windows.h>

// The text in the user's locale, falling back to the C form; 0 for a null
// text or one that starts with no number at all. Thousands separators count
// only where the locale puts them, so "1.5" is 1.5 also where the point groups
// thousands, while "1.234,5" there is 1234.5.
float TextToFloat(const char* text) noexcept;

// The same with the number format of a given locale.
float TextToFloatInLocale(const char* text, LCID locale) noexcept;

// The C form alone, whatever the machine's locale: leading white space is
// skipped and the longest number at the start is read ("3.5kg" gives 3.5);
// 0 when there is none or it lies beyond the range of a double.
double ParseCNumberPrefix(const char* text) noexcept;
