// Texts between wide strings and the bytes of a code page: the ANSI code page
// that windows, stored records and plug-in paths use, or any code page asked
// for. The one place in the program that calls the system's conversions
// (scripts/chores.txt holds to it).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kinovane {

// Whole texts in the ANSI code page. Characters the code page lacks come out
// as the system replaces them; a text the system refuses comes out empty.
// Throws std::bad_alloc.
std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);
// Null-terminated texts; a null pointer reads as "".
std::string WideToAnsi(const wchar_t* text);
std::wstring AnsiToWide(const char* text);
// A BSTR by its stored length, nulls inside kept; a null BSTR reads as "".
std::string BstrToAnsi(BSTR text);

// A new BSTR of the ANSI bytes: "" for no bytes or bytes the system refuses;
// null only when it cannot be allocated.
BSTR AnsiToBstr(std::string_view bytes) noexcept;

// The ANSI text into a buffer of `capacity` wide characters: cut to fit and
// always terminated (nothing is written when capacity is 0). Returns the
// characters stored before the terminator.
std::size_t AnsiToWide(std::string_view text, wchar_t* buffer, std::size_t capacity) noexcept;

// Checked conversions in a chosen code page. ToCodePage: E_FAIL when the code
// page cannot take the text at all (bytes then empty). FromCodePage: a new
// BSTR, null for no bytes; E_FAIL when they cannot be converted. Both return
// E_OUTOFMEMORY when memory runs out.
HRESULT ToCodePage(std::wstring_view text, UINT codePage, std::string& bytes) noexcept;
HRESULT FromCodePage(std::string_view bytes, UINT codePage, BSTR& result) noexcept;
// ToCodePage's bytes appended to `bytes`, which a failure leaves as it was.
HRESULT AppendToCodePage(std::wstring_view text, UINT codePage, std::vector<unsigned char>& bytes) noexcept;

} // namespace kinovane
