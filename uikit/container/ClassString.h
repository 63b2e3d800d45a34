// The class strings that name a COM control to host: "local@<dll>/<class>"
// takes the class from a library in the program's folder without the
// registry; any other string is a class on its own. A class is a CLSID in
// registry form ("{...}") or a ProgID.
#pragma once

#include <objbase.h>
#include <string>

namespace kinovane {

// Longest class string accepted, in characters.
inline constexpr size_t kMaxClassString = 1023;

struct ClassString {
    bool local = false;     // began with "local@", in any case
    std::wstring library;   // the library's file name, for a local string
    std::wstring classPart; // what names the class
};

// Splits a class string. E_INVALIDARG for a null or too long string, E_FAIL
// for a "local@" string without "/".
HRESULT SplitClassString(const wchar_t* text, ClassString& parts) noexcept;

// The CLSID of a class part: parsed when it begins with "{", else looked up
// as a ProgID; the HRESULT of the parse or look-up on failure.
HRESULT ClassIdOf(const std::wstring& classPart, CLSID& clsid) noexcept;

} // namespace kinovane
