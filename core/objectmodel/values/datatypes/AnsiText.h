// Texts in a code page (the ANSI forms that numbers are read from and that
// text records hold).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <string>
#include <string_view>

namespace kinovane::datatypes {

// The text in the code page, every character that it cannot hold replaced as
// the system does; E_FAIL when the code page cannot take it at all.
HRESULT ToCodePage(std::wstring_view text, UINT codePage, std::string& bytes) noexcept;

// The bytes of a code page as a new BSTR (null for no bytes); E_FAIL when they
// cannot be converted.
HRESULT FromCodePage(std::string_view bytes, UINT codePage, BSTR& result) noexcept;

} // namespace kinovane::datatypes
