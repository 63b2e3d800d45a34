// Texts between the wide strings of automation and the ANSI code page that
// the library's windows and stored bytes use.
#pragma once

#include <oleauto.h>

#include <cstddef>
#include <string>

namespace kinovane {

// The first `length` wide characters in the ANSI code page; empty for none.
std::string ToAnsi(const wchar_t* text, std::size_t length);
// A BSTR in the ANSI code page; empty for a null BSTR.
std::string ToAnsi(BSTR text);
// A new BSTR of `count` ANSI bytes; null when it cannot be allocated.
BSTR FromAnsi(const char* bytes, std::size_t count);

} // namespace kinovane
